# tolvane_add_signatures(<name> SRECORD <file> C_FILE <out.c>
#                        [JSON_FILE <out.json>] [MAP_FILE <out.txt>]
#                        OPTIONS <tool options...>)
#
# Adds a custom command that runs tolvane::tolvane with the OPTIONS (the settings: -t, -m,
# -ba, -lo and so on), the S-record file and the output files, and a custom target <name>
# that depends on its outputs. A relative SRECORD is taken from the current source directory,
# relative output paths lie in the current binary directory. The command runs again when the
# S-record file, the tool or any argument changes: the arguments are kept in a file that
# changes only when they do, and the command depends on it. Every file is an OUTPUT, so that a
# missing one is made again and other rules may depend on it; the command leaves no byproduct
# (its temporary files are renamed onto the outputs), and naming one that does not exist after
# a run would make Ninja run the command on every build.
function(tolvane_add_signatures name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SRECORD;C_FILE;JSON_FILE;MAP_FILE" "OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolvane_add_signatures(${name}): unknown arguments: "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required IN ITEMS SRECORD C_FILE)
    if(NOT arg_${required})
      message(FATAL_ERROR "tolvane_add_signatures(${name}): ${required} is required")
    endif()
  endforeach()
  # The function names the files itself; a second name for them in OPTIONS would win or lose
  # against it by position alone.
  list(LENGTH arg_OPTIONS option_count)
  set(index 0)
  while(index LESS option_count)
    list(GET arg_OPTIONS ${index} option)
    if(option MATCHES "^(-s|--srecord-file|--c-file|--json-file|--map-file)$")
      message(FATAL_ERROR "tolvane_add_signatures(${name}): give the files as SRECORD, C_FILE, "
                          "JSON_FILE and MAP_FILE, not as ${option} in OPTIONS")
    endif()
    math(EXPR index "${index} + 2")
  endwhile()

  get_filename_component(srecord "${arg_SRECORD}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(outputs "")
  set(output_dirs "")
  set(file_args "")
  foreach(kind IN ITEMS C_FILE JSON_FILE MAP_FILE)
    if(arg_${kind})
      get_filename_component(path "${arg_${kind}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
      string(TOLOWER "${kind}" option)
      string(REPLACE "_" "-" option "--${option}")
      get_filename_component(dir "${path}" DIRECTORY)
      list(APPEND outputs "${path}")
      list(APPEND output_dirs "${dir}")
      list(APPEND file_args "${option}" "${path}")
    endif()
  endforeach()
  set(args ${arg_OPTIONS} -s "${srecord}" ${file_args})

  # One argument a line; file(CONFIGURE) leaves the file alone while its content stays the same.
  string(REPLACE ";" "\n" args_text "${args}")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/tolvane/${name}.args")
  file(CONFIGURE OUTPUT "${stamp}" CONTENT "@args_text@\n" @ONLY)

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory ${output_dirs}
    COMMAND tolvane::tolvane ${args}
    DEPENDS "${srecord}" "${stamp}" "$<TARGET_FILE:tolvane::tolvane>"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "tolvane: MISR signatures of ${arg_SRECORD}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${outputs})
endfunction()
