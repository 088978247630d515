# cmake -DPROGRAM=<demo> [-DEMULATOR=<command line>] -P write-failure.cmake
# A transcript that cannot be written is a failure: exit status 1 and one line on standard
# error that names the program.
get_filename_component(name "${PROGRAM}" NAME_WE)
if(NOT EXISTS /dev/full)
  message("/dev/full is missing; nothing to check")
  return()
endif()
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} "${PROGRAM}" OUTPUT_FILE /dev/full ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "${name} writing to a full device exited with '${rc}', expected 1")
endif()
if(NOT err MATCHES "^${name}: [^\n]+\n$")
  message(FATAL_ERROR "${name} writing to a full device said '${err}', expected one line naming it")
endif()
