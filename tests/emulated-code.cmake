# cmake -DNM=<nm> -DPROGRAMS=<a;b> -DCONTROL=<test program> -P emulated-code.cmake
#
# The programs hold no code of the emulated AVX-512 VNNI kernel, which only the tests link: none
# of its symbols, which are those of the namespace product::avx512vnni::emulated. CONTROL, a test
# program that links it, shows that nm sees them where they are.
function(emulated_symbols file result)
  execute_process(COMMAND ${NM} -C ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "emulated-code: ${NM} failed on ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]*avx512vnni::emulated::[^\n]*" found "${symbols}")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

emulated_symbols(${CONTROL} found)
if(NOT found)
  message(FATAL_ERROR "emulated-code: nm finds no emulated kernel in ${CONTROL}, which links it")
endif()
foreach(program IN LISTS PROGRAMS)
  emulated_symbols(${program} found)
  if(found)
    list(JOIN found "\n  " found)
    message(FATAL_ERROR "emulated-code: ${program} holds the emulated kernel:\n  ${found}")
  endif()
  message(STATUS "emulated-code: ${program}: none of the emulated kernel")
endforeach()
