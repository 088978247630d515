# What `cmake --install` installs and the packages hold: the programs, stripped; on Linux their
# manual pages; the README, the documents, the licence, and the sources of the programs and of the
# examples, at the same paths below the documentation folder as in the source tree, so that the
# source files the documents name are found in an installed copy too. Then the packages: a .tar.gz
# and a .deb on Linux, a .zip with a readme for the console at its top on Windows.
include(GNUInstallDirs)

# Programs are installed without their symbols, as `cmake --install --strip` would, unless the
# caller decides (CMAKE_INSTALL_DO_STRIP set either way). The install script runs this first.
install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP TRUE)\nendif()")
install(TARGETS ${opdemo_programs})

install(FILES README.md LICENSE TYPE DOC)
install(FILES docs/transcripts.md docs/building.md docs/platforms.md docs/performance.md
              docs/ci.md docs/product-share-of-peak.svg
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY docs/lessons DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")
install(DIRECTORY point matrix console examples DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp" PATTERN "*.sh")
# What the guide's experiments need besides: the golden roads, and tools/roads with the modules
# that it runs under node (the rules of roads and the reader of main's statements), installed as
# documents (without the executable bit,
# which Debian keeps for examples/), so that `bash tools/roads` runs it. The golden transcripts,
# in code page 866, stay out: Debian wants documents in UTF-8.
install(DIRECTORY tests/golden DESTINATION ${CMAKE_INSTALL_DOCDIR}/tests
        FILES_MATCHING PATTERN "*.roads")
install(FILES tools/roads tools/roads.py tools/roads-cli.mjs tools/roads.mjs tools/statements.mjs
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/tools)

list(TRANSFORM opdemo_programs PREPEND ${PROJECT_SOURCE_DIR}/man/ OUTPUT_VARIABLE manual_pages)
list(TRANSFORM manual_pages APPEND .1)
if(NOT WIN32)
  # Compressed as Debian wants them (gzip -9n, no name or time stamp), where gzip is at hand.
  find_program(GZIP_EXECUTABLE gzip)
  if(GZIP_EXECUTABLE)
    set(compressed "")
    foreach(page IN LISTS manual_pages)
      get_filename_component(name ${page} NAME)
      set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND ${GZIP_EXECUTABLE} -9n -c ${page} > ${out}
        DEPENDS ${page} VERBATIM)
      list(APPEND compressed ${out})
    endforeach()
    add_custom_target(manual_pages ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  # The Debian package's own documents: its copyright and changelog, in Debian's formats.
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(GZIP_EXECUTABLE)
    set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    add_custom_command(OUTPUT ${changelog}
      COMMAND ${GZIP_EXECUTABLE} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
    add_custom_target(changelog ALL DEPENDS ${changelog})
    install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
else()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(OPDEMO_WINDOWS_BITS 64)
  else()
    set(OPDEMO_WINDOWS_BITS 32)
  endif()
  # In Windows' line ends, and marked as UTF-8 by a byte order mark, so Notepad reads it right
  # on any version of Windows.
  file(READ packaging/windows-readme.txt.in text)
  string(ASCII 239 187 191 bom)
  file(CONFIGURE OUTPUT README.txt CONTENT "${bom}${text}" @ONLY NEWLINE_STYLE CRLF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/windows-readme.txt.in)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
endif()

set(CPACK_PACKAGE_VENDOR "The opdemo authors")
set(CPACK_PACKAGE_CONTACT "The opdemo authors <opdemo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "user-defined arithmetic operators of C++ at work")
# In lines of at most 80 characters, as Debian's package tools show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two console programs that each run a fixed script and print every value it"
  "makes under a caption naming the expression. pointdemo adds, subtracts and"
  "negates points in the plane, and sets prefix increment and decrement against"
  "their postfix forms. matrixdemo adds, subtracts and multiplies matrices of"
  "16-bit integers with each other and with numbers, in plain and in-place form."
  "Captions in Russian are written in code page 866, as for an MS-DOS console.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win${OPDEMO_WINDOWS_BITS})
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  # The .deb's dependencies are computed by Debian's own tool, so there is one only where it is.
  find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS_EXECUTABLE)
    list(APPEND CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION education)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    message(STATUS "dpkg-shlibdeps not found (Debian: dpkg-dev): the package workflow makes no .deb")
  endif()
endif()
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
# For the tests of the packages (tests/package): once CPack is included, its variables are those
# of the source package.
set(opdemo_package_file_name ${CPACK_PACKAGE_FILE_NAME})
set(opdemo_package_generators ${CPACK_GENERATOR})
include(CPack)
