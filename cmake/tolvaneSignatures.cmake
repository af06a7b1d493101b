# tolvane_add_signatures(<name> SRECORD <file> C_FILE <out.c> [H_FILE <out.h>]
#                        [JSON_FILE <out.json>] [MAP_FILE <out.txt>] [OUT_FILE <report.txt>]
#                        [CHECKS_FILE <checks.txt> | C_SYMBOL <identifier>]
#                        [PATCHED_SRECORD <out.s19> [INSERT_ADDRESS <hex> | INSERT_SYMBOL <name>]]
#                        [C_FILE_VARIABLE <variable>] [EXPECT <committed file>]
#                        [DEPENDS <targets and files...>] [OPTIONS <tool options...>])
#
# Adds a custom command that runs tolvane::tolvane with the OPTIONS (the settings: -t, -m,
# -ba, -lo and so on), the S-record file and the output files, and a custom target <name>
# that depends on its outputs. With CHECKS_FILE the checks come from that file (each line a
# name and a check's settings, the name being the symbol of its array in the C file) and
# OPTIONS holds only options of the whole run; C_SYMBOL names the array of a single check.
# PATCHED_SRECORD writes the S-record file with the words stored at INSERT_ADDRESS, or at the
# object INSERT_SYMBOL of an ELF input's symbol table (with CHECKS_FILE, at the
# --insert-address or --insert-symbol of each line instead). H_FILE writes the header that
# declares the arrays of the C file. C_FILE_VARIABLE sets that variable, in the caller's
# scope, to the absolute path of the C file. EXPECT names a committed file of the words (a C
# file, a JSON record or a text of words, relative to the current source directory): the
# command fails, and so the build, when the image no longer gives those words.
# A relative SRECORD or CHECKS_FILE is taken from the current source directory, relative
# output paths lie in the current binary directory. SRECORD may be a generator expression
# that gives an absolute path, such as $<TARGET_FILE:fw> for the ELF file of a stage-1 link:
# in that simple form the target fw becomes a dependency, so that it is linked before the
# command runs under every generator; for any other expression name the target that makes the
# file in DEPENDS. DEPENDS adds targets and files that the command waits for and runs again
# after. The command runs again when the S-record
# file, the checks file, the tool or any argument changes: the arguments are kept in a file
# that changes only when they do, and the command depends on it. Every file that the command
# writes is an OUTPUT, so that a missing one is made again and other rules may depend on it;
# the options that name files are keywords of the function and refused in OPTIONS, where
# their files would not be tracked. The command leaves no byproduct (its temporary files are
# renamed onto the outputs), and naming one that does not exist after a run would make Ninja
# run the command on every build. An output whose content stays the same keeps its time stamp,
# and Ninja, which looks at the outputs again after a custom command (restat), then skips what
# depends on it.
function(tolvane_add_signatures name)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "SRECORD;C_FILE;H_FILE;JSON_FILE;MAP_FILE;OUT_FILE;CHECKS_FILE;C_SYMBOL;PATCHED_SRECORD;INSERT_ADDRESS;INSERT_SYMBOL;C_FILE_VARIABLE;EXPECT"
    "OPTIONS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolvane_add_signatures(${name}): unknown arguments: "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required IN ITEMS SRECORD C_FILE)
    if(NOT arg_${required})
      message(FATAL_ERROR "tolvane_add_signatures(${name}): ${required} is required")
    endif()
  endforeach()
  if(arg_CHECKS_FILE AND arg_C_SYMBOL)
    message(FATAL_ERROR "tolvane_add_signatures(${name}): with CHECKS_FILE the names of the "
                        "lines are the symbols; C_SYMBOL is for a single check")
  endif()
  foreach(slot IN ITEMS INSERT_ADDRESS INSERT_SYMBOL)
    if(arg_CHECKS_FILE AND arg_${slot})
      message(FATAL_ERROR "tolvane_add_signatures(${name}): with CHECKS_FILE each line gives "
                          "its own --insert-address or --insert-symbol; ${slot} is for a single "
                          "check")
    endif()
  endforeach()
  if(arg_INSERT_ADDRESS AND arg_INSERT_SYMBOL)
    message(FATAL_ERROR "tolvane_add_signatures(${name}): INSERT_ADDRESS and INSERT_SYMBOL "
                        "name the same slot; give one of them")
  endif()
  if(NOT arg_CHECKS_FILE AND (arg_PATCHED_SRECORD OR arg_INSERT_ADDRESS OR arg_INSERT_SYMBOL)
     AND NOT (arg_PATCHED_SRECORD AND (arg_INSERT_ADDRESS OR arg_INSERT_SYMBOL)))
    message(FATAL_ERROR "tolvane_add_signatures(${name}): PATCHED_SRECORD goes together with "
                        "INSERT_ADDRESS or INSERT_SYMBOL")
  endif()
  # The function names the files itself; a second name for them in OPTIONS would win or lose
  # against it by position alone, and a file named only there would not be an output.
  list(LENGTH arg_OPTIONS option_count)
  set(index 0)
  while(index LESS option_count)
    list(GET arg_OPTIONS ${index} option)
    if(option MATCHES "^(-s|--srecord-file|--c-file|--h-file|--json-file|--map-file|-o|--out-file|--checks-file|--c-symbol|--patched-srecord-file|--insert-address|--insert-symbol|--expect|--explain)$")
      message(FATAL_ERROR "tolvane_add_signatures(${name}): give the files as SRECORD, C_FILE, "
                          "H_FILE, JSON_FILE, MAP_FILE, OUT_FILE, CHECKS_FILE, PATCHED_SRECORD and EXPECT, and "
                          "C_SYMBOL, INSERT_ADDRESS and INSERT_SYMBOL as keywords, not as ${option} in OPTIONS")
    endif()
    math(EXPR index "${index} + 2")
  endwhile()

  set(comment "tolvane: MISR signatures of ${arg_SRECORD}")
  if(arg_SRECORD MATCHES [[\$<]])
    # A generator expression gives its path when the build is generated; made absolute here, it
    # would have the source directory put before the path it gives.
    set(srecord "${arg_SRECORD}")
    set(comment "tolvane: MISR signatures of the input of ${name}")
    if(arg_SRECORD MATCHES [[^\$<TARGET_FILE:([^$<>:,]+)>$]])
      # Naming the target makes it a dependency of the command's targets, and its file one of
      # the command, under every generator: the Makefiles know no rule that makes the file.
      set(inputs "${CMAKE_MATCH_1}")
    else()
      set(inputs "${srecord}")
    endif()
  else()
    get_filename_component(srecord "${arg_SRECORD}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(inputs "${srecord}")
  endif()
  list(APPEND inputs ${arg_DEPENDS})
  set(outputs "")
  set(output_dirs "")
  set(file_args "")
  if(arg_CHECKS_FILE)
    get_filename_component(checks "${arg_CHECKS_FILE}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND inputs "${checks}")
    list(APPEND file_args --checks-file "${checks}")
  endif()
  if(arg_EXPECT)
    get_filename_component(expect "${arg_EXPECT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND inputs "${expect}")
    list(APPEND file_args --expect "${expect}")
  endif()
  set(option_C_FILE --c-file)
  set(option_H_FILE --h-file)
  set(option_JSON_FILE --json-file)
  set(option_MAP_FILE --map-file)
  set(option_OUT_FILE -o)
  set(option_PATCHED_SRECORD --patched-srecord-file)
  foreach(kind IN ITEMS C_FILE H_FILE JSON_FILE MAP_FILE OUT_FILE PATCHED_SRECORD)
    if(arg_${kind})
      get_filename_component(path "${arg_${kind}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
      get_filename_component(dir "${path}" DIRECTORY)
      list(APPEND outputs "${path}")
      list(APPEND output_dirs "${dir}")
      list(APPEND file_args "${option_${kind}}" "${path}")
      if(kind STREQUAL "C_FILE" AND arg_C_FILE_VARIABLE)
        set(${arg_C_FILE_VARIABLE} "${path}" PARENT_SCOPE)
      endif()
    endif()
  endforeach()
  if(arg_C_SYMBOL)
    list(APPEND file_args --c-symbol "${arg_C_SYMBOL}")
  endif()
  if(arg_INSERT_ADDRESS)
    list(APPEND file_args --insert-address "${arg_INSERT_ADDRESS}")
  endif()
  if(arg_INSERT_SYMBOL)
    list(APPEND file_args --insert-symbol "${arg_INSERT_SYMBOL}")
  endif()
  # A build log needs no report: the files carry the words. --quiet false in OPTIONS, which
  # come later, prints it again.
  set(args --quiet true ${arg_OPTIONS} -s "${srecord}" ${file_args})

  # One argument a line; file(CONFIGURE) leaves the file alone while its content stays the same.
  string(REPLACE ";" "\n" args_text "${args}")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/tolvane/${name}.args")
  file(CONFIGURE OUTPUT "${stamp}" CONTENT "@args_text@\n" @ONLY)

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory ${output_dirs}
    COMMAND tolvane::tolvane ${args}
    DEPENDS ${inputs} "${stamp}" "$<TARGET_FILE:tolvane::tolvane>"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${outputs})
endfunction()
