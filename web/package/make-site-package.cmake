# cmake -DSITE=<folder> -DWORK=<folder> -DNAME=<name> -DOUT=<file.zip> -DREADME=<template>
#       -DVERSION=<version> -DCOMPILER=<text> "-DPROGRAMS=<file>..." -DEDITOR=<editor.json>
#       "-DLICENCES=<name>=<file>..." -P make-site-package.cmake
# The site package: in a fresh folder WORK, the folder NAME, holding the site built in SITE as it
# is, README.txt at its top, made from README with the compiler's sizes that EDITOR gives
# (web/build/editor/build.mjs), what a host sends of it and its largest file, and the licence
# texts LICENCES in licences/, each under its name; zipped into OUT. README.txt gives the type
# that a host must serve each kind of file of the site with, for each extension that the site's
# files have, from the table here.
cmake_minimum_required(VERSION 3.25)
set(types
  .a "application/octet-stream"
  .css "text/css"
  .gz "application/gzip"
  .html "text/html"
  .js "text/javascript"
  .json "application/json"
  .mjs "text/javascript"
  .o "application/octet-stream"
  .tar "application/x-tar"
  .wasm "application/wasm")

file(REMOVE_RECURSE "${WORK}")
set(top "${WORK}/${NAME}")
file(COPY "${SITE}/" DESTINATION "${top}")

file(GLOB_RECURSE files RELATIVE "${SITE}" "${SITE}/*")
set(extensions "")
foreach(file IN LISTS files)
  if(NOT file MATCHES "(\\.[a-z0-9]+)$")
    message(FATAL_ERROR "${SITE}/${file}: a host serves a file by its extension; it has none")
  endif()
  list(FIND types "${CMAKE_MATCH_1}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SITE}/${file}: no type known for ${CMAKE_MATCH_1}; add it to the "
                        "table of ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  list(APPEND extensions ${CMAKE_MATCH_1})
endforeach()
list(REMOVE_DUPLICATES extensions)
list(SORT extensions)
set(TYPES "")
foreach(extension IN LISTS extensions)
  list(FIND types "${extension}" at)
  math(EXPR at "${at} + 1")
  list(GET types ${at} type)
  string(LENGTH "${extension}" length)
  math(EXPR pad "7 - ${length}")
  string(REPEAT " " ${pad} spaces)
  string(APPEND TYPES "      ${extension}${spaces}${type}\n")
endforeach()
string(REGEX REPLACE "\n$" "" TYPES "${TYPES}")
list(JOIN PROGRAMS ", " PROGRAMS)
# The editor's compiler: its folder, named by its version, the bytes it is sent as (its files as
# the site ships them, most gzipped) and its largest file's.
file(GLOB COMPILER_FOLDER LIST_DIRECTORIES true RELATIVE "${SITE}" "${SITE}/clang/*")
if(NOT COMPILER_FOLDER MATCHES "^clang/[^;]+$")
  message(FATAL_ERROR "${SITE}/clang/ holds no one folder of a compiler: '${COMPILER_FOLDER}'")
endif()
set(COMPILER_FOLDER "${COMPILER_FOLDER}/")
file(READ "${EDITOR}" editor)
string(JSON compiler_bytes GET "${editor}" clang sent)
string(JSON count LENGTH "${editor}" clang files)
math(EXPR last "${count} - 1")
set(largest 0)
foreach(i RANGE ${last})
  string(JSON size GET "${editor}" clang files ${i} sent)
  if(size GREATER largest)
    set(largest ${size})
  endif()
endforeach()
math(EXPR COMPILER_MB "(${compiler_bytes} + 500000) / 1000000")
# The editor's other files, which the service worker keeps with the compiler, in tenths of a MB.
file(GLOB_RECURSE editor_files "${SITE}/editor/*")
set(editor_bytes 0)
foreach(file IN LISTS editor_files)
  file(SIZE "${file}" size)
  math(EXPR editor_bytes "${editor_bytes} + ${size}")
endforeach()
math(EXPR tenths "(${editor_bytes} + 50000) / 100000")
math(EXPR whole "${tenths} / 10")
math(EXPR tenth "${tenths} % 10")
set(EDITOR_MB "${whole}.${tenth}")
math(EXPR LARGEST "(${largest} + 999999) / 1000000")
configure_file("${README}" "${top}/README.txt" @ONLY)

foreach(licence IN LISTS LICENCES)
  string(REGEX MATCH "^([^=]+)=(.+)$" pair "${licence}")
  file(MAKE_DIRECTORY "${top}/licences")
  file(COPY_FILE "${CMAKE_MATCH_2}" "${top}/licences/${CMAKE_MATCH_1}")
endforeach()

file(REMOVE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}" --format=zip "${NAME}"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zipping ${top} into ${OUT} failed")
endif()
