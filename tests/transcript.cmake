# cmake -DPROGRAM=<demo> -DGOLDEN=<file> [-DEMULATOR=<command line>] [-DNEWLINE=CRLF] [-DCMD=ON]
#       -P transcript.cmake
# The transcript is the golden one with the platform's newline at the end of every line: LF, as
# the golden file has it, or where NEWLINE is CRLF (Windows) CR LF, made from it here. It is that
# however the program is started: to a file with an empty standard input; through a pipe; with
# arguments, text on standard input and a different locale, all of which it ignores; and where
# CMD is set, to a file that Windows' console, cmd, redirects it to. No run inherits the caller's
# standard input, which under CTest may be a terminal or a pipe (transcript-input.cmake shows
# it). For each way, the test shows the bytes that end each line.
get_filename_component(name "${PROGRAM}" NAME)
set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
set(out "${base}.transcript")
set(text "${base}.input")
file(WRITE "${text}" "42\n-\n")
if(CMAKE_HOST_WIN32)
  set(empty NUL)
else()
  set(empty /dev/null)
endif()
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
set(want "${GOLDEN}")
if(NEWLINE STREQUAL "CRLF")
  set(want "${base}.crlf")
  file(READ "${GOLDEN}" golden)  # no CR in it, which file(READ) would drop
  string(REPLACE "\n" "\r\n" golden "${golden}")
  file(WRITE "${want}" "${golden}")
endif()

# The bytes that end each line of the file, in hexadecimal: "0d 0a" or "0a".
function(line_ends file result)
  file(READ "${file}" bytes HEX)
  string(REGEX REPLACE "(..)" " \\1" bytes "${bytes}")
  string(REGEX MATCHALL "( 0d)? 0a" ends "${bytes}")
  list(TRANSFORM ends STRIP)
  list(JOIN ends ", " ends)
  set(${result} "${ends}" PARENT_SCOPE)
endfunction()

# Runs the program as the execute_process arguments that follow `output` say, its standard input
# from `input` and, unless `output` names the file that the command itself writes, its output
# to a file; the transcript must be the one wanted, and standard error empty.
function(check label input dir output)
  set(redirect "")
  if(output STREQUAL "")
    set(output "${out}")
    set(redirect OUTPUT_FILE "${out}")
  endif()
  file(REMOVE "${output}")
  execute_process(${ARGN} ${redirect} INPUT_FILE "${input}" WORKING_DIRECTORY "${dir}"
                  ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name} (${label}) exited with ${rc}: ${err}")
  endif()
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "${name} (${label}) wrote to standard error: ${err}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${output}" "${want}"
                  RESULT_VARIABLE differs)
  if(differs)
    file(READ "${output}" got HEX)
    message(FATAL_ERROR "${name} (${label}): transcript differs from ${want}; got (hex):\n${got}")
  endif()
  line_ends("${output}" ends)
  message("${label}: the lines end with ${ends}")
endfunction()

set(here "${CMAKE_CURRENT_BINARY_DIR}")
check("to a file" "${empty}" "${here}" "" COMMAND ${emulator} "${PROGRAM}")
find_program(CAT cat)
if(CAT)
  check("through a pipe" "${empty}" "${here}" "" COMMAND ${emulator} "${PROGRAM}" COMMAND "${CAT}")
else()
  message("through a pipe: not run, for want of cat to read the pipe")
endif()
check("arguments, input and locale" "${text}" "${here}" ""
      COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 LANG=ru_RU.CP866 ${emulator} "${PROGRAM}"
              --help 42 -)
if(CMD)
  # Wine's drive Z: is the root of the file system.
  string(REPLACE "/" "\\" windows_program "Z:${PROGRAM}")
  check("redirected by cmd to a file" "${empty}" "${here}" "${out}"
        COMMAND ${emulator} cmd /c "${windows_program}" ">" "${name}.transcript")
endif()
