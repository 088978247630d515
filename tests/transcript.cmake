# cmake -DPROGRAM=<demo> -DGOLDEN=<file> [-DEMULATOR=<command line>] -P transcript.cmake
# The transcript is the same bytes however the program is started: with an empty standard input,
# and again with arguments, text on standard input and a different locale, all of which it
# ignores. Neither run inherits the caller's standard input, which under CTest may be a terminal
# or a pipe (transcript-input.cmake shows it).
get_filename_component(name "${PROGRAM}" NAME)
set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}.transcript")
set(text "${CMAKE_CURRENT_BINARY_DIR}/${name}.input")
file(WRITE "${text}" "42\n-\n")
if(CMAKE_HOST_WIN32)
  set(empty NUL)
else()
  set(empty /dev/null)
endif()
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

function(check label input)
  execute_process(COMMAND ${ARGN} INPUT_FILE "${input}" OUTPUT_FILE "${out}" ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name} (${label}) exited with ${rc}: ${err}")
  endif()
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "${name} (${label}) wrote to standard error: ${err}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${out}" "${GOLDEN}"
                  RESULT_VARIABLE differs)
  if(differs)
    file(READ "${out}" got HEX)
    message(FATAL_ERROR "${name} (${label}): transcript differs from ${GOLDEN}; got (hex):\n${got}")
  endif()
endfunction()

check("plain" "${empty}" ${emulator} "${PROGRAM}")
check("arguments, input and locale" "${text}"
      "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 LANG=ru_RU.CP866 ${emulator} "${PROGRAM}" --help 42 -)
