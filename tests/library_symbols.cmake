# The library never ends the process, never writes to standard output or standard error and
# keeps no mutable state of its own: no object of it refers to exit or to the standard
# streams, and none defines a writable or thread-local variable (scratch memory belongs to
# the caller's context) but the CPU feature word, set once. Run as
#   cmake -DNM=<nm> -DOBJDUMP=<objdump> -DLIBRARY=<libtolvane_core.a> -P library_symbols.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -u ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
set(forbidden exit _exit _Exit quick_exit stdout stderr _ZSt4cout _ZSt4cerr _ZSt4clog printf puts
    putchar perror vprintf)
string(REPLACE "\n" ";" lines "${listing}")
set(object "")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.*):$")
    set(object "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ +U ([^ ]+)$")
    # glibc versions a symbol as name@VERSION in some listings.
    string(REGEX REPLACE "@.*$" "" symbol "${CMAKE_MATCH_1}")
    if(symbol IN_LIST forbidden)
      string(APPEND found "  ${object}: ${symbol}\n")
    endif()
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "Objects of the library that end the process or print:\n${found}")
endif()

# Writable data: .data, .bss and the thread-local .tdata and .tbss (.data.rel.ro is read-only
# once loaded). Each variable has a section of its own (-fdata-sections).
execute_process(COMMAND ${OBJDUMP} -t ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+\\.o):")
    set(object "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[0-9a-f]+ (.......) (\\.t?bss|\\.t?data)([^\t]*)\t[0-9a-f]+ +(.+)$")
    set(flags "${CMAKE_MATCH_1}")
    set(section "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
    set(symbol "${CMAKE_MATCH_4}")
    # Section names, read-only data after relocation, the guards of local statics, the
    # exception personality and the one word set once.
    if(flags MATCHES "d" OR section MATCHES "^\\.data\\.rel\\.ro" OR symbol MATCHES "^_ZGV"
       OR symbol MATCHES "DW\\.ref\\." OR symbol MATCHES "cpuFeaturesInUse")
      continue()
    endif()
    string(APPEND found "  ${object}: ${symbol}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "Objects of the library that keep mutable state:\n${found}")
endif()
