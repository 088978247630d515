# cmake -DPAGE=<page.1> -DGOLDEN=<transcript> -DGROFF=<groff> -P man-page.cmake
# A manual page renders without a single warning, and what it says of the transcript holds: the
# number of lines and of captions, and the example, a run of lines of the golden transcript.
cmake_minimum_required(VERSION 3.25)
get_filename_component(name "${PAGE}" NAME)
execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${name}: groff -man -ww said (${rc}):\n${err}")
endif()

file(READ "${PAGE}" page)
file(READ "${GOLDEN}" golden_text)  # the example is ASCII, so the golden lines need no decoding
string(REGEX REPLACE "\n$" "" golden "${golden_text}")
string(REPLACE "\n" ";" golden "${golden}")
list(LENGTH golden lines)
set(captions 0)
foreach(line IN LISTS golden)
  if(NOT line MATCHES "^x=" AND NOT line MATCHES "^(-?[0-9]+ )+$")
    math(EXPR captions "${captions} + 1")
  endif()
endforeach()

if(NOT page MATCHES "is ([0-9]+) lines: ([0-9]+) captions")
  message(FATAL_ERROR "${name}: no \"is N lines: M captions\" in the OUTPUT section")
endif()
if(NOT CMAKE_MATCH_1 EQUAL lines OR NOT CMAKE_MATCH_2 EQUAL captions)
  message(FATAL_ERROR "${name} says ${CMAKE_MATCH_1} lines and ${CMAKE_MATCH_2} captions; "
                      "the transcript has ${lines} and ${captions}")
endif()

# The first no-fill block is the example of the output.
if(NOT page MATCHES "\n\\.nf\n([^.][^\n]*\n([^.][^\n]*\n)*)\\.fi\n")
  message(FATAL_ERROR "${name}: no example (.nf ... .fi) of the output")
endif()
string(REPLACE "\\-" "-" example "${CMAKE_MATCH_1}")
string(REPLACE "\\e" "\\" example "${example}")
string(FIND "\n${golden_text}" "\n${example}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${name}: the example is not a run of lines of ${GOLDEN}:\n${example}")
endif()
