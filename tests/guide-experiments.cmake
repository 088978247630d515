# cmake -DCXX=<compiler> -DBUILD_DIR=<build tree> -DWORK=<folder> [-DSKIP=<reason>]
#       -P guide-experiments.cmake
# The experiments of docs/transcripts.md, done as a reader does them in a copy of the installed
# documents: the build installed into WORK and its documentation folder copied, where
# examples/experiments.sh builds each example and the worked example with the compiler alone
# (CXX, as `c++`), runs tools/roads on them and compares their roads with the golden ones.
cmake_minimum_required(VERSION 3.25)
if(DEFINED SKIP AND NOT SKIP STREQUAL "")
  message("roads: skipped: ${SKIP}")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK}/installed"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${err}")
endif()
file(COPY "${WORK}/installed/share/doc/opdemo/" DESTINATION "${WORK}/copy")
file(MAKE_DIRECTORY "${WORK}/bin")
file(CREATE_LINK "${CXX}" "${WORK}/bin/c++" SYMBOLIC)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${WORK}/bin:$ENV{PATH}"
                        sh examples/experiments.sh
                WORKING_DIRECTORY "${WORK}/copy" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sh examples/experiments.sh in an installed copy failed (${rc}):\n"
                      "${out}${err}")
endif()
