# Makes one file of a package from a source file, at build time:
#   cmake -DMODE=gzip -DINPUT=<file> -DOUTPUT=<file.gz> -P package_file.cmake
#     compressed with gzip -9n (no name, no time stamp: the same bytes at every build);
#   cmake -DMODE=crlf -DINPUT=<file> -DOUTPUT=<file> -P package_file.cmake
#     a text file with CR LF line ends, as Windows programs write and expect them;
#   cmake -DMODE=man-html -DINPUT=<page.1> -DOUTPUT=<page.html> -P package_file.cmake
#     the manual page as an HTML page for Windows users, with CR LF line ends
#     (cmake/man_html.cmake).
if(MODE STREQUAL "gzip")
  execute_process(COMMAND gzip -9n -c INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${INPUT}: ${status}")
  endif()
  return()
endif()

if(MODE STREQUAL "man-html")
  include(${CMAKE_CURRENT_LIST_DIR}/man_html.cmake)
  return()
elseif(MODE STREQUAL "crlf")
  file(READ "${INPUT}" text)
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
