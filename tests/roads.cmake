# cmake -DROADS=<tools/roads> -DPROGRAM=<demo> -DGOLDEN=<file> [-DALLOCATIONS=<file>]
#       [-DSKIP=<reason>] -P roads.cmake
# The road of each statement of the program, as tools/roads shows it under gdb, is the golden
# one, line for line: what runs, on which objects; with ALLOCATIONS, the allocations that
# tools/roads counts for the first run of each statement are those of that file, as JSON. A test
# that cannot run here (SKIP given, or no gdb to run the program under) says why and is counted
# as skipped, not passed.
function(skip reason)
  string(REGEX REPLACE "^roads: |\n$" "" reason "${reason}")
  message("roads: skipped: ${reason}")
endfunction()

if(DEFINED SKIP AND NOT SKIP STREQUAL "")
  skip("${SKIP}")
  return()
endif()
get_filename_component(name "${PROGRAM}" NAME)
set(counts "${CMAKE_CURRENT_BINARY_DIR}/${name}.allocations.json")
set(asked "")
if(DEFINED ALLOCATIONS)
  set(asked "OPDEMO_ROADS_ALLOCATIONS=${counts}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${asked} "${ROADS}" "${PROGRAM}"
                OUTPUT_VARIABLE got ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 77)
  skip("${err}")
  return()
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "tools/roads ${PROGRAM} failed (${rc}):\n${err}")
endif()
file(READ "${GOLDEN}" want)
if(NOT got STREQUAL want)
  set(fresh "${CMAKE_CURRENT_BINARY_DIR}/${name}.roads")
  file(WRITE "${fresh}" "${got}")
  execute_process(COMMAND diff -u "${GOLDEN}" "${fresh}")  # to the test's output as it is
  message(FATAL_ERROR "the roads of ${name} differ from ${GOLDEN}, as above; a fresh run is in "
                      "${fresh}")
endif()
if(DEFINED ALLOCATIONS)
  file(READ "${counts}" got)
  file(READ "${ALLOCATIONS}" want)
  string(JSON equal EQUAL "${got}" "${want}")
  if(NOT equal)
    message(FATAL_ERROR "the allocations of ${name}'s statements, ${counts}, are not those of "
                        "${ALLOCATIONS}")
  endif()
endif()
