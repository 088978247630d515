# Included by guide-edits.cmake and guide-sections.cmake, which hold that the checks of the guide
# catch edits: each case writes a copy of the guide with one edit, runs a check on the copy, and
# expects it to fail, saying what it found. The includer sets GUIDE_TEXT, the real guide, and
# COPY, the file to write the copy to.

# Writes GUIDE_TEXT with `from` replaced by `to` to COPY.
function(write_edited_guide what from to)
  string(FIND "${GUIDE_TEXT}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: the guide no longer holds '${from}'; update this case")
  endif()
  string(REPLACE "${from}" "${to}" edited "${GUIDE_TEXT}")
  file(WRITE "${COPY}" "${edited}")
endfunction()

# Fails unless the check exited with other than 0 (rc) and said `says` in `err`.
function(expect_failure what rc err says)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")  # undo message()'s line wrapping
  string(FIND "${err}" "${says}" found)
  if(rc EQUAL 0 OR found EQUAL -1)
    message(FATAL_ERROR "${what}: the check exited with ${rc}, expected a failure saying "
                        "'${says}'; it said:\n${err}")
  endif()
endfunction()
