# The site package, opdemo-<version>-site.zip in the build folder (target `site_package`): one
# folder that any static host serves as it is, under any path, with README.txt at its top, which
# says what a host must do, and the licence texts of what the site ships (make-site-package.cmake).
# Its tests unpack it into a fresh folder and look for those, each licence that README.txt names
# among them, and the page test serves what they unpacked (site_served) under a path that is not
# the root.
set(site_package_name ${PROJECT_NAME}-${PROJECT_VERSION}-site)
set(site_package ${CMAKE_BINARY_DIR}/${site_package_name}.zip)
# What the site ships besides its own code is what Emscripten compiles into each program: its
# runtime and parts of its C and C++ libraries. Debian's emscripten package states their
# licences in its copyright file, which refers to Debian's text of the Apache License for some.
# The editor's compiler brings its own (web/build/editor/licences/), which licences.html shows too.
set(site_licences
  opdemo.txt=${PROJECT_SOURCE_DIR}/LICENSE
  emscripten.txt=/usr/share/doc/emscripten/copyright
  Apache-2.0.txt=/usr/share/common-licenses/Apache-2.0)
file(GLOB editor_licences CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/build/editor/licences/*.txt)
foreach(file IN LISTS editor_licences)
  cmake_path(GET file FILENAME name)
  list(APPEND site_licences ${name}=${file})
endforeach()
set(licence_files "")
foreach(licence IN LISTS site_licences)
  string(REGEX MATCH "^([^=]+)=(.+)$" pair "${licence}")
  if(NOT EXISTS ${CMAKE_MATCH_2})
    message(FATAL_ERROR "The site package ships ${CMAKE_MATCH_2} as licences/${CMAKE_MATCH_1}, "
                        "and it is not here (Debian: emscripten)")
  endif()
  list(APPEND licence_files ${CMAKE_MATCH_2})
endforeach()
set(site_programs ${programs})
list(TRANSFORM site_programs APPEND .js)

set(make ${CMAKE_CURRENT_LIST_DIR}/make-site-package.cmake)
set(readme ${CMAKE_CURRENT_LIST_DIR}/README.txt.in)
add_custom_command(OUTPUT ${site_package}
  COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/site-package
          -DNAME=${site_package_name} -DOUT=${site_package} -DREADME=${readme}
          -DVERSION=${PROJECT_VERSION} -DCOMPILER=${compiler} "-DPROGRAMS=${site_programs}"
          -DEDITOR=${editor_out}/editor.json "-DLICENCES=${site_licences}" -P ${make}
  DEPENDS ${site}/index.html ${editor_out}/editor.json ${make} ${readme} ${licence_files}
  COMMENT "Packing the site into ${site_package}"
  VERBATIM)
add_custom_target(site_package ALL DEPENDS ${site_package})

set(site_unpacked ${CMAKE_CURRENT_BINARY_DIR}/site-unpacked)
set(site_served ${site_unpacked}/${site_package_name})
add_test(NAME site.unpacked
  COMMAND ${CMAKE_COMMAND} -DINTO=${site_unpacked} -DPACKAGE=${site_package}
          -DNEWER_THAN=${site}/index.html -P ${PROJECT_SOURCE_DIR}/tests/package/stage.cmake)
set_tests_properties(site.unpacked PROPERTIES FIXTURES_SETUP site_unpacked)
# The licence texts that the package must hold, listed here rather than taken from site_licences,
# which ships them, so that one left out there fails; and each that README.txt names.
set(site_licences_held opdemo.txt emscripten.txt Apache-2.0.txt llvm.txt wasi-libc.txt
    yowasp-runtime.txt nanotar.txt)
list(TRANSFORM site_licences_held PREPEND licences/)
add_test(NAME site.contents
  COMMAND ${CMAKE_COMMAND} -DTOP=${site_served}
          "-DFILES=index.html;README.txt;licences.html;${site_licences_held}"
          -DNAMED_IN=README.txt "-DNAMED=licences/[A-Za-z0-9._-]+[.]txt"
          -P ${PROJECT_SOURCE_DIR}/tests/package/contents.cmake)
set_tests_properties(site.contents PROPERTIES FIXTURES_REQUIRED site_unpacked)
