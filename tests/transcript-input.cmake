# cmake -DTRANSCRIPT=<transcript.cmake> -DGOLDEN=<file> -P transcript-input.cmake
# transcript.cmake gives the program a standard input of its own in each run, never the caller's:
# it is run here, with a file as its own standard input, on a stand-in for the program (this
# script again, with LOG set) that writes the golden transcript and notes which file its
# standard input is. Each run must have had /dev/null but one, which has the text that
# transcript.cmake writes, and none the caller's file.
if(DEFINED LOG)
  file(READ_SYMLINK /proc/self/fd/0 input)
  file(APPEND "${LOG}" "${input}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${GOLDEN}")
  return()
endif()

if(NOT IS_DIRECTORY /proc/self/fd)
  message("transcript-input: skipped: no /proc/self/fd here to tell which file is standard input")
  return()
endif()
set(log "${CMAKE_CURRENT_BINARY_DIR}/transcript-input.log")
set(caller "${CMAKE_CURRENT_BINARY_DIR}/transcript-input.caller")
file(REMOVE "${log}")
file(WRITE "${caller}" "what the caller's standard input holds\n")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DPROGRAM=stand-in "-DGOLDEN=${GOLDEN}"
          "-DEMULATOR=${CMAKE_COMMAND} -DLOG=${log} -DGOLDEN=${GOLDEN} -P ${CMAKE_CURRENT_LIST_FILE} --"
          -P "${TRANSCRIPT}"
  INPUT_FILE "${caller}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "transcript.cmake failed on the stand-in (${rc}):\n${err}")
endif()
file(STRINGS "${log}" inputs)
set(others "${inputs}")
list(FILTER others EXCLUDE REGEX "^/dev/null$")
list(LENGTH inputs runs)
if(runs LESS 2 OR NOT others MATCHES "^[^;]*/stand-in\\.input$")
  message(FATAL_ERROR "the runs' standard inputs were '${inputs}'; expected /dev/null for each "
                      "but one, which has stand-in.input")
endif()
message("standard input of the runs: ${inputs}")
