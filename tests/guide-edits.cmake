# cmake -DCHECK=<guide-quotes.cmake> -DGUIDE=<guide> -DSOURCE_DIR=<dir> -DGOLDEN_DIR=<dir>
#       -DPROGRAMS=<name,name...> -P guide-edits.cmake
# The guide check must catch each edit that makes a quote wrong. Every case makes one
# edit to a copy of the real guide and expects the check to fail, saying what it found.
cmake_minimum_required(VERSION 3.25)
file(READ "${GUIDE}" guide)
set(copy "${CMAKE_CURRENT_BINARY_DIR}/guide-edited.md")

function(expect_caught what from to says)
  string(FIND "${guide}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: the guide no longer holds '${from}'; update this case")
  endif()
  string(REPLACE "${from}" "${to}" edited "${guide}")
  file(WRITE "${copy}" "${edited}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DGUIDE=${copy}" "-DSOURCE_DIR=${SOURCE_DIR}"
            "-DGOLDEN_DIR=${GOLDEN_DIR}" "-DPROGRAMS=${PROGRAMS}" -P "${CHECK}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")  # undo message()'s line wrapping
  string(FIND "${err}" "${says}" found)
  if(rc EQUAL 0 OR found EQUAL -1)
    message(FATAL_ERROR "${what}: the check exited with ${rc}, expected a failure saying "
                        "'${says}'; it said:\n${err}")
  endif()
endfunction()

expect_caught("a changed value" "0+p1++\nx=1.00,y=2.00" "0+p1++\nx=1.00,y=2.01"
              "'x=1.00,y=2.01' is not line 4 of pointdemo")
expect_caught("a changed Cyrillic letter" "```text\np1 изменилось" "```text\np1 изменился"
              "'p1 изменился' is not line 5 of pointdemo")
expect_caught("a trailing space dropped" "1 2 \n3 4 \n```" "1 2 \n3 4\n```"
              "'3 4' is not line 3 of matrixdemo")
expect_caught("two lines swapped" "-4 0 \n-2 -6 \n" "-2 -6 \n-4 0 \n"
              "'-2 -6 ' is not line 23 of matrixdemo")
expect_caught("a line the program never prints" "A*=2\n2 4 \n" "A*=2\nA=A*2\n2 4 \n"
              "'A=A*2' is not line 17 of matrixdemo")
expect_caught("a caption left out" "<!-- transcript: matrixdemo, lines 25-27 -->\n" ""
              "line 25 of matrixdemo, 'D*=D', is not quoted")
expect_caught("a mistyped marker" "<!-- transcript: pointdemo, lines 3-4 -->"
              "<!-- transcript: pointdemo lines 3-4 -->" "malformed marker")
expect_caught("a changed line of code" "  b -= b * 2;\n" "  b -= b + b;\n"
              "the block is not a run of lines of matrix/main.cpp")
