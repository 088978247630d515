# Included by the test folders: add_transcript_test(NAME PROGRAM GOLDEN [EMULATOR]) adds the test
# NAME, which runs PROGRAM as a user would, under the emulator when cross-compiled (or under
# EMULATOR, a command line), and holds its output to the transcript GOLDEN, byte for byte, but for
# the platform's newline: on Windows CR LF, which the test puts in, and there also when cmd, under
# Wine, redirects the output (tests/transcript.cmake). Each test runs in a folder of its own,
# where it writes its files, as tests of the same program may run at once. Sets `emulator`, the
# emulator as one command line, for the other tests that run programs.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
set(transcript_newline "")
if(WIN32)
  set(transcript_newline -DNEWLINE=CRLF)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND transcript_newline -DCMD=ON)
  endif()
endif()
function(add_transcript_test name program golden)
  set(run_under "${emulator}")
  if(ARGC GREATER 3)
    set(run_under "${ARGV3}")
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/transcript-runs/${name})
  file(MAKE_DIRECTORY ${folder})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${program} "-DEMULATOR=${run_under}" -DGOLDEN=${golden}
            ${transcript_newline} -P ${PROJECT_SOURCE_DIR}/tests/transcript.cmake
    WORKING_DIRECTORY ${folder})
endfunction()
