# cmake -DNODE=<node> -DCHECK=<guide-quotes.mjs> -DGUIDE=<guide> -DSOURCE_DIR=<dir>
#       -DGOLDEN_DIR=<dir> -DPROGRAMS=<name,name...> [-DVALUES=<guide_values_test>]
#       -P guide-edits.cmake
# The guide checks must catch each edit that makes a quote, a heading or a number wrong. Every
# case makes one edit to a copy of the real guide and expects a check to fail, saying what it
# found: the quotes check, or the test of the tables of values where VALUES names it.
cmake_minimum_required(VERSION 3.25)
file(READ "${GUIDE}" GUIDE_TEXT)
set(COPY "${CMAKE_CURRENT_BINARY_DIR}/guide-edited.md")
include(${CMAKE_CURRENT_LIST_DIR}/guide-edit.cmake)

function(expect_caught what from to says)
  write_edited_guide("${what}" "${from}" "${to}")
  execute_process(
    COMMAND "${NODE}" "${CHECK}" --guide "${COPY}" --source-dir "${SOURCE_DIR}"
            --golden-dir "${GOLDEN_DIR}" --programs "${PROGRAMS}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(DEFINED VALUES AND rc EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "OPDEMO_GUIDE=${COPY}" "${VALUES}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE err ERROR_VARIABLE out)
  elseif(NOT DEFINED VALUES AND says MATCHES "in the library")
    return()  # a case for the test of the tables of values, which is not run here
  endif()
  expect_failure("${what}" "${rc}" "${err}" "${says}")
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
expect_caught("a changed road" "this=c (also r of operator+)" "this=temporary 1"
              "is not a run of whole statements of matrixdemo.roads")
expect_caught("a changed road of an example" "afterwards p1 = (-1, 0), p4 = (0, 1)"
              "afterwards p1 = (-1, 0), p4 = (0, 2)"
              "is not a run of whole statements of minepoint.roads")
expect_caught("a road cut inside a statement"
              "      Matrix::release()  this=temporary 1 in operator*=\n```\n" "```\n"
              "is not a run of whole statements of matrixdemo.roads")
expect_caught("a changed byte" " 70 31 20 a8 a7" " 70 31 20 a8 a6"
              "the bytes are not those of line 5 of pointdemo")
expect_caught("a changed caption in a heading" "### `0-p1--`" "### `0-p1-`"
              "the block starting with the caption '0-p1--' is not under a heading that holds it")
expect_caught("a second heading for a caption" "### `B+=B`\n" "### `B+=B`\n\n### `B+=B` again\n"
              "2 headings hold the caption `B+=B`, not one")
expect_caught("a changed number in an equation" "3·0 + 4·3 = 12" "3·0 + 4·3 = 13"
              "'3·0 + 4·3 = 13' does not hold: 12 against 13")
expect_caught("a changed number in a code span" "The x is `0.00` with" "The x is `0.01` with"
              "`0.01` holds a number that no quote holds")
expect_caught("a number that nothing holds" "so `b` doubles." "so `b` doubles, to 8."
              "a number that nothing holds")
expect_caught("a number that starts a line, before a colon" "so `b` doubles."
              "so `b` doubles.\n8: each element."
              "a number that nothing holds in '8: each element.'")
expect_caught("a number in a link's text" "[platforms.md](platforms.md#windows)"
              "[platforms.md, 2](platforms.md#windows)" "a number that nothing holds")
expect_caught("a mistyped marker of values" "<!-- values: matrix -->\n| `m` holds"
              "<!-- values matrix -->\n| `m` holds" "malformed marker")
expect_caught("a changed value in the wrap table" "| 32767 | `m * 2` | -2 |"
              "| 32767 | `m * 2` | -3 |" "`m * 2` gives -2 in the library, the table says -3")
expect_caught("a changed value of a step" "| (1, 2) | `p1--` | (1, 2) | (0, 1) |"
              "| (1, 2) | `p1--` | (0, 1) | (0, 1) |"
              "`p1--` gives x=1.00,y=2.00 in the library, the table says (0, 1)")
expect_caught("a changed operand afterwards" "| (1, 2) | `p1--` | (1, 2) | (0, 1) |"
              "| (1, 2) | `p1--` | (1, 2) | (1, 2) |"
              "`p1--` gives x=0.00,y=1.00 in the library, the table says (1, 2)")
