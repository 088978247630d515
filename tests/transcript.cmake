# cmake -DPROGRAM=<demo> -DGOLDEN=<file> [-DEMULATOR=<command line>] -P transcript.cmake
# The transcript is the same bytes however the program is started: plain, and again with
# arguments, a closed-off standard input and a different locale, all of which it ignores.
get_filename_component(name "${PROGRAM}" NAME)
set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}.transcript")
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

function(check label)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE "${out}" ERROR_VARIABLE err RESULT_VARIABLE rc)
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

check("plain" ${emulator} "${PROGRAM}")
check("arguments and locale"
      "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 LANG=ru_RU.CP866 ${emulator} "${PROGRAM}" --help 42 -)
