# cmake -DOBJDUMP=<objdump> -DPYTHON=<python3> -DTOOL=<tools/inner-loops> -DOBJECT=<file>
#       "-DFUNCTIONS=<f;g>" -P inner-loops.cmake
# The inner loops of each of FUNCTIONS in OBJECT, as tools/inner-loops reads them from its
# disassembly: the tool fails if one touches the stack, and this if it found none of a function,
# whose name would then have changed.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn -C ${OBJECT}
                COMMAND ${PYTHON} ${TOOL} ${FUNCTIONS}
                OUTPUT_VARIABLE loops RESULTS_VARIABLE results)
message("${loops}")
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "inner-loops: a loop touches the stack, or the disassembly failed")
  endif()
endforeach()
foreach(function IN LISTS FUNCTIONS)
  if(NOT loops MATCHES "::${function}[<:]")
    message(FATAL_ERROR "inner-loops: no loop of ${function} found in ${OBJECT}")
  endif()
endforeach()
