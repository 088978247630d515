# cmake -DINSTALLED=<the build installed> -P installed-links.cmake
# Every relative link and image of every Markdown document installed below INSTALLED leads to an
# installed file: an installed copy has no broken link.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE documents "${INSTALLED}/*.md")
if(documents STREQUAL "")
  message(FATAL_ERROR "no Markdown document was installed into ${INSTALLED}")
endif()
set(broken "")
foreach(document IN LISTS documents)
  file(READ "${document}" text)
  get_filename_component(dir "${document}" DIRECTORY)
  # [text](target) and ![text](target); targets with a scheme or only an anchor are not files.
  # Code is no link: fenced blocks and code spans go first, each block from a line that starts
  # with ``` to the next, whatever it holds (a source's comments may hold backticks). So does the
  # bracket before a target, since CMake lists do not split inside brackets.
  string(ASCII 1 fence)
  string(REPLACE "\n```" "${fence}" text "${text}")
  string(REGEX REPLACE "${fence}[^${fence}]*${fence}" "\n" text "${text}")
  string(REGEX REPLACE "`[^`\n]*`" "" text "${text}")
  string(REPLACE "](" "\n@link@" text "${text}")
  string(REGEX MATCHALL "\n@link@[^)# \n]+" links "${text}")
  foreach(link IN LISTS links)
    string(REPLACE "\n@link@" "" target "${link}")
    if(target MATCHES "^[a-z]+:")
      continue()
    endif()
    if(NOT EXISTS "${dir}/${target}")
      file(RELATIVE_PATH shown "${INSTALLED}" "${document}")
      string(APPEND broken "  ${shown}: ${target}\n")
    endif()
  endforeach()
endforeach()
if(NOT broken STREQUAL "")
  message(FATAL_ERROR "installed documents link to files that are not installed:\n${broken}")
endif()
