# cmake -DNODE=<node> -DBUILD_SITE=<web/build/build-site.mjs> -DCMARK_GFM=<cmark-gfm>
#       -DSOURCE_DIR=<dir> -P guide-sections.cmake
# The page links each caption to the heading of its section in docs/transcripts.md, and
# build-site.mjs must refuse a guide in which a caption has none. Every case makes one edit to a
# copy of the real guide and expects the check to fail, naming the caption.
cmake_minimum_required(VERSION 3.25)
file(READ "${SOURCE_DIR}/docs/transcripts.md" GUIDE_TEXT)
set(COPY "${CMAKE_CURRENT_BINARY_DIR}/guide-sections-edited.md")
include(${CMAKE_CURRENT_LIST_DIR}/guide-edit.cmake)

function(expect_caught what from to says)
  write_edited_guide("${what}" "${from}" "${to}")
  execute_process(
    COMMAND "${NODE}" "${BUILD_SITE}" --source-dir "${SOURCE_DIR}" --cmark-gfm "${CMARK_GFM}"
            --guide "${COPY}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_failure("${what}" "${rc}" "${err}" "${says}")
endfunction()

expect_caught("a heading without its backticks" "### `D*=D`" "### D*=D"
              "caption `D*=D` of matrixdemo")
expect_caught("a heading with another caption" "### `0+ ++p1`" "### `0+++p1`"
              "caption `0+ ++p1` of pointdemo")
expect_caught("a Cyrillic letter changed" "### `p1 изменилось`" "### `p1 изменился`"
              "caption `p1 изменилось` of pointdemo")
expect_caught("a caption left only in the text" "### `A*=2`\n" "### Doubling A\n"
              "caption `A*=2` of matrixdemo")
