# cmake -DCXX=<compiler> -DSOURCE_DIR=<dir> -DWORK=<empty folder> -DGOLDEN=<file> [-DSKIP=<reason>]
#       -P worked-example.cmake
# The worked example that ends docs/transcripts.md, done as a reader does it in a copy of the
# installed documents: the sources of matrix/ and console/ and tools/roads, copied; a statement
# added to a copy of matrix/main.cpp; that copy built with the compiler alone, with the guide's
# command; and tools/roads run on it. Its roads are the golden ones, which the guide quotes.
cmake_minimum_required(VERSION 3.25)
if(DEFINED SKIP AND NOT SKIP STREQUAL "")
  message("roads: skipped: ${SKIP}")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
foreach(dir matrix console)
  file(GLOB sources "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp")
  file(COPY ${sources} DESTINATION "${WORK}/${dir}")
endforeach()
file(COPY "${SOURCE_DIR}/tools/roads" "${SOURCE_DIR}/tools/roads.py" DESTINATION "${WORK}/tools")

# The statement the guide adds, on a line of its own after the one it names.
set(after "  e.show(caption(\"E=A*B\"));\n")
set(statement "  const Matrix f = b + a + a;\n")
file(READ "${WORK}/matrix/main.cpp" main)
string(FIND "${main}" "${after}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "matrix/main.cpp no longer has the line '${after}' that the guide names")
endif()
string(REPLACE "${after}" "${after}${statement}" main "${main}")
file(WRITE "${WORK}/mine.cpp" "${main}")

execute_process(COMMAND "${CXX}" -std=c++20 -g -O0 -I matrix -I console mine.cpp matrix/matrix.cpp
                        matrix/product.cpp -o mine
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the guide's command does not build the copy (${rc}):\n${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DROADS=${WORK}/tools/roads -DPROGRAM=${WORK}/mine
                        -DGOLDEN=${GOLDEN} -P ${CMAKE_CURRENT_LIST_DIR}/roads.cmake
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the roads of the copy are not the golden ones")
endif()
