# cmake -DCXX=<compiler> -DINSTALLED=<the build installed> -DCATALOGUE=<programs.json>
#       -DWORK=<folder> [-DSKIP=<reason>] -P guide-experiments.cmake
# The experiments of docs/transcripts.md, done as a reader does them in a copy of the installed
# documents: in a copy of INSTALLED's documentation folder, examples/experiments.sh builds each
# example and the worked example with the compiler alone (CXX, as `c++`), runs tools/roads on
# them and compares their roads with the golden ones. Every example of the catalogue is one of
# them: the script traces each and compares its roads with those the catalogue names, for an
# example whose roads differ with the compiler those of the compiler that runs it. And
# tools/roads, given a program it cannot trace there, advises what the copy can do.
cmake_minimum_required(VERSION 3.25)
file(READ "${INSTALLED}/share/doc/opdemo/examples/experiments.sh" script)
file(READ "${CATALOGUE}" catalogue)
string(JSON count LENGTH "${catalogue}" examples)
math(EXPR last "${count} - 1")
set(missing "")
foreach(i RANGE ${last})
  string(JSON name GET "${catalogue}" examples ${i} name)
  string(JSON roads GET "${catalogue}" examples ${i} roads)
  # An example whose roads differ with the compiler is compared with those of the compiler that
  # the script finds: <name>-clang.roads when $clang is -clang.
  string(JSON clang_roads ERROR_VARIABLE none GET "${catalogue}" examples ${i} clang-roads)
  if(none STREQUAL "NOTFOUND")
    string(REGEX REPLACE "\\.roads$" "" stem "${roads}")
    if(NOT clang_roads STREQUAL "${stem}-clang.roads")
      message(FATAL_ERROR "${CATALOGUE}: the clang-roads of ${name} are not ${stem}-clang.roads")
    endif()
    set(roads "${stem}$clang.roads")
  endif()
  string(FIND "${script}" "\nbash tools/roads ./${name} | diff ${roads} -\n" at)
  if(at EQUAL -1)
    string(APPEND missing "  bash tools/roads ./${name} | diff ${roads} -\n")
  endif()
endforeach()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "examples/experiments.sh does not trace every example of "
                      "${CATALOGUE}; it lacks:\n${missing}")
endif()

if(DEFINED SKIP AND NOT SKIP STREQUAL "")
  message("roads: skipped: ${SKIP}")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(COPY "${INSTALLED}/share/doc/opdemo/" DESTINATION "${WORK}/copy")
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

# tools/roads on an installed program, which has no debugging information, says how to build one
# that has, with what the copy holds: not with a workflow of the source tree.
execute_process(COMMAND bash tools/roads "${INSTALLED}/bin/matrixdemo"
                WORKING_DIRECTORY "${WORK}/copy" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "-g -O0" OR err MATCHES "cmake")
  message(FATAL_ERROR "tools/roads on the installed matrixdemo, in an installed copy, ended with "
                      "${rc} and said:\n${err}")
endif()
