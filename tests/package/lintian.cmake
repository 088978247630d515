# cmake -DLINTIAN=<lintian or empty> -DDEB=<glob> -P lintian.cmake
# Debian's own checker finds neither an error nor a warning in the .deb.
cmake_minimum_required(VERSION 3.25)
if(NOT LINTIAN)
  message("package test skipped: lintian is not installed (Debian: lintian)")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/deb-file.cmake)
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning "${debs}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian found errors or warnings (${rc}):\n${out}${err}")
endif()
message("lintian: no errors, no warnings in ${debs}\n${out}")
