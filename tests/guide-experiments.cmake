# cmake -DCXX=<compiler> -DBUILD_DIR=<build tree> -DWORK=<folder> -DGOLDEN_DIR=<dir>
#       [-DSKIP=<reason>] -P guide-experiments.cmake
# The experiments of docs/transcripts.md, done as a reader does them in a copy of the installed
# documents: the build installed into WORK, its documentation folder copied; there, each example
# built with the compiler alone, by the guide's command, and so is the worked example, a copy of
# matrix/main.cpp with one statement added; and `bash tools/roads` run on each. Their roads are
# the golden ones, which the guide quotes.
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
set(copy "${WORK}/copy")

# The statement the guide adds, on a line of its own after the one it names.
set(after "  e.show(caption(\"E=A*B\"));\n")
set(statement "  const Matrix f = b + a + a;\n")
file(READ "${copy}/matrix/main.cpp" main)
string(FIND "${main}" "${after}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "matrix/main.cpp no longer has the line '${after}' that the guide names")
endif()
string(REPLACE "${after}" "${after}${statement}" main "${main}")
file(WRITE "${copy}/mine.cpp" "${main}")

# Each program built in the copy with the guide's command for it. The four commands of one
# execute_process run at once, as a pipeline's do (they read and write no standard stream).
set(programs matrixcopies usualpoint noelide mine)
set(options -std=c++20 -g -O0)
execute_process(
  COMMAND "${CXX}" ${options} -I matrix examples/matrixcopies.cpp examples/copy_only_matrix.cpp
          matrix/matrix.cpp matrix/product.cpp -o matrixcopies
  COMMAND "${CXX}" ${options} -I point -I console examples/usualpoint.cpp
          examples/usual_point.cpp point/point.cpp -o usualpoint
  COMMAND "${CXX}" ${options} -fno-elide-constructors -I matrix examples/noelide.cpp
          examples/copy_only_matrix.cpp matrix/matrix.cpp matrix/product.cpp -o noelide
  COMMAND "${CXX}" ${options} -I matrix -I console mine.cpp matrix/matrix.cpp matrix/product.cpp
          -o mine
  WORKING_DIRECTORY "${copy}" RESULTS_VARIABLE results ERROR_VARIABLE err)
foreach(program rc IN ZIP_LISTS programs results)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the guide's command does not build ${program} (${rc}):\n${err}")
  endif()
endforeach()

set(failed "")
foreach(program IN LISTS programs)
  execute_process(COMMAND bash tools/roads ./${program} WORKING_DIRECTORY "${copy}"
                  OUTPUT_VARIABLE got ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(rc EQUAL 77)
    string(REGEX REPLACE "^roads: |\n$" "" err "${err}")
    message("roads: skipped: ${err}")
    return()
  elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "bash tools/roads ./${program} failed (${rc}):\n${err}")
  endif()
  file(READ "${GOLDEN_DIR}/${program}.roads" want)
  if(NOT got STREQUAL want)
    file(WRITE "${WORK}/${program}.roads" "${got}")
    execute_process(COMMAND diff -u "${GOLDEN_DIR}/${program}.roads" "${WORK}/${program}.roads")
    list(APPEND failed ${program})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the roads of ${failed}, built in an installed copy, differ from the golden "
                      "ones, as above")
endif()
