# cmake -DBUILD_DIR=<build tree> -DSTAGE=<empty folder> -P installed-links.cmake
# Installs the build into STAGE and checks that every relative link and image of every installed
# Markdown document leads to an installed file: an installed copy has no broken link.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${err}")
endif()
file(GLOB_RECURSE documents "${STAGE}/*.md")
if(documents STREQUAL "")
  message(FATAL_ERROR "no Markdown document was installed into ${STAGE}")
endif()
set(broken "")
foreach(document IN LISTS documents)
  file(READ "${document}" text)
  get_filename_component(dir "${document}" DIRECTORY)
  # [text](target) and ![text](target); targets with a scheme or only an anchor are not files.
  # Code is no link: fenced blocks and code spans go first. So does the bracket before a
  # target, since CMake lists do not split inside brackets.
  string(REGEX REPLACE "\n```[^`]*\n```" "\n" text "${text}")
  string(REGEX REPLACE "`[^`\n]*`" "" text "${text}")
  string(REPLACE "](" "\n@link@" text "${text}")
  string(REGEX MATCHALL "\n@link@[^)# \n]+" links "${text}")
  foreach(link IN LISTS links)
    string(REPLACE "\n@link@" "" target "${link}")
    if(target MATCHES "^[a-z]+:")
      continue()
    endif()
    if(NOT EXISTS "${dir}/${target}")
      file(RELATIVE_PATH shown "${STAGE}" "${document}")
      string(APPEND broken "  ${shown}: ${target}\n")
    endif()
  endforeach()
endforeach()
if(NOT broken STREQUAL "")
  message(FATAL_ERROR "installed documents link to files that are not installed:\n${broken}")
endif()
