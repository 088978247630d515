# cmake -DNM=<nm> -DOBJDUMP=<objdump> -DOBJECTS=<a;b> [-DSANITIZED=ON] [-DWINDOWS=ON]
#       -P kernel-objects.cmake
#
# An object compiled for instructions that not every CPU has (a kernel of the product) must hold
# only code that the dispatch calls once it has checked the CPU. So it defines no weak or unique
# symbol: those are the out-of-line copies of a header's inline functions and templates, which
# the linker may keep for callers compiled for any CPU; and it has no constructor that would run
# before main. An object of the sanitizers' builds has a constructor of theirs, which is let be.
#
# A Windows object (COFF, WINDOWS) keeps such copies in sections of their own, which this does
# not read. There, g++ does not align the stack beyond 16 bytes for the vectors it spills (GCC bug
# 54412): no aligned vector move may address the stack, where it would fault.
foreach(object IN LISTS OBJECTS)
  get_filename_component(name ${object} NAME)
  if(WINDOWS)
    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object}
                    OUTPUT_VARIABLE code RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "kernel-objects: ${OBJDUMP} failed on ${object}")
    endif()
    string(REGEX MATCHALL "[^\n]*vmov(dqa|dqa32|dqa64|aps|apd)[ \t][^\n]*\(%r[sb]p\)[^\n]*"
           aligned "${code}")
    if(aligned)
      list(JOIN aligned "\n  " aligned)
      message(FATAL_ERROR "kernel-objects: ${name} moves vectors to or from the stack as "
                          "aligned:\n  ${aligned}")
    endif()
    message(STATUS "kernel-objects: ${name}: no aligned vector move on the stack")
    continue()
  endif()
  execute_process(COMMAND ${NM} --defined-only -C ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "kernel-objects: ${NM} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*" shared "${symbols}")
  if(shared)
    list(JOIN shared "\n  " shared)
    message(FATAL_ERROR "kernel-objects: ${name} defines symbols that code for any CPU may "
                        "link to:\n  ${shared}")
  endif()
  execute_process(COMMAND ${OBJDUMP} -h ${object} OUTPUT_VARIABLE sections)
  if(sections MATCHES "[ \t](\\.init_array|\\.ctors)[ \t\n]" AND NOT SANITIZED)
    message(FATAL_ERROR "kernel-objects: ${name} has code that runs before main "
                        "(${CMAKE_MATCH_1})")
  endif()
  message(STATUS "kernel-objects: ${name}: no weak or unique symbol, no constructor")
endforeach()
