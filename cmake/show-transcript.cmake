# cmake -DPROGRAM=<demo> [-DEMULATOR=<command line>] [-DICONV=<iconv>] -P show-transcript.cmake
# Runs a demonstration program (under the emulator when cross-compiled) and shows its code page
# 866 transcript as UTF-8.
get_filename_component(name "${PROGRAM}" NAME)
message("---- ${name}")
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
if(ICONV)
  execute_process(COMMAND ${emulator} "${PROGRAM}" COMMAND "${ICONV}" -f CP866 -t UTF-8
                  RESULTS_VARIABLE results)
else()
  message("(iconv not found: showing the raw code page 866 bytes)")
  execute_process(COMMAND ${emulator} "${PROGRAM}" RESULTS_VARIABLE results)
endif()
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the transcript could not be shown (${results})")
  endif()
endforeach()
