# cmake -DPROGRAM=<demo> [-DEMULATOR=<command line>] -P write-failure.cmake
# A transcript that cannot be written is a failure: exit status 1 and one line on standard error
# that names the program and says why, here that the device is full.
get_filename_component(name "${PROGRAM}" NAME_WE)
if(NOT EXISTS /dev/full)
  message("/dev/full is missing; nothing to check")
  return()
endif()
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} "${PROGRAM}" INPUT_FILE /dev/null OUTPUT_FILE /dev/full
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "${name} writing to a full device exited with '${rc}', expected 1")
endif()
set(reason "No space left on device")
if(NOT err MATCHES "^${name}: [^\n]*: ${reason}\n$")
  message(FATAL_ERROR "${name} writing to a full device said '${err}', expected one line naming "
                      "it and ending with ': ${reason}'")
endif()
string(STRIP "${err}" err)
message("${name} on a full device: exit status 1, '${err}'")
