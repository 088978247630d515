# The part of the site that lets a learner edit a program and build and run it in the page
# (build.mjs beside this file says what it builds), included by web/CMakeLists.txt: the npm
# packages it is built from, installed into the build folder by the committed lockfile with
# install scripts off; the description of each program's build, from the targets that build
# it here; and the build of the editor's files, in editor/ of the build folder, which
# build-site.mjs puts into the site.
find_program(NPM_EXECUTABLE npm)
if(NOT NPM_EXECUTABLE)
  message(FATAL_ERROR "The site's editor is built from npm packages (Debian: npm).")
endif()

set(editor_npm ${CMAKE_BINARY_DIR}/editor-npm)
foreach(file IN ITEMS package.json package-lock.json)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${file} ${editor_npm}/${file} COPYONLY)
endforeach()
add_custom_command(OUTPUT ${editor_npm}/node_modules/.package-lock.json
  COMMAND ${NPM_EXECUTABLE} ci --prefix ${editor_npm} --ignore-scripts --no-audit --no-fund
          --loglevel=error
  DEPENDS ${editor_npm}/package-lock.json
  COMMENT "Installing the editor's npm packages by web/build/editor/package-lock.json"
  VERBATIM)

# The sources of the C++ runtime that the page's programs are linked with, from Debian's source
# package of LLVM at the version pinned here (runtime-source.mjs fetches it with an apt of its own,
# keeps the download in the build folder and unpacks what build.mjs compiles).
set(runtime_package llvm-toolchain-22)
set(runtime_version 1:22.1.8-1~deb12u1)
set(runtime_sha256 b49b9277aef97616320b2da259e1f8174c65b0ce2fbe2e8629644a97693402fe)
set(runtime_cache ${CMAKE_BINARY_DIR}/runtime-download)
set(runtime_source ${CMAKE_BINARY_DIR}/runtime-source)
add_custom_command(OUTPUT ${runtime_cache}/unpacked.stamp
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/runtime-source.mjs
          --package ${runtime_package} --version ${runtime_version} --sha256 ${runtime_sha256}
          --cache ${runtime_cache} --out ${runtime_source} --stamp ${runtime_cache}/unpacked.stamp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/runtime-source.mjs ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Fetching and unpacking the C++ runtime's sources: Debian's ${runtime_package} ${runtime_version}"
  VERBATIM)

# The targets that a target links, and those that they link, each once.
function(opdemo_linked target var)
  set(found "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${current} ${property})
      foreach(library IN LISTS libraries)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
        if(TARGET ${library} AND NOT library IN_LIST found)
          list(APPEND found ${library})
          list(APPEND queue ${library})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# A target's sources and its compile, as JSON members: the options, definitions and include
# directories read through $<TARGET_PROPERTY>, which adds those of the targets it links, each list
# joined with "|".
function(opdemo_compile_json target var)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(files "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
    list(APPEND files "\"${source}\"")
  endforeach()
  list(JOIN files ", " files)
  set(${var} "\"name\": \"${target}\", \"sources\": [${files}], \
\"options\": \"$<JOIN:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,|>\", \
\"definitions\": \"$<JOIN:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,|>\", \
\"includes\": \"$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,|>\"" PARENT_SCOPE)
endfunction()

set(editor_programs "")
set(editor_libraries "")
set(described "")
foreach(name IN LISTS opdemo_programs opdemo_examples)
  if(NOT TARGET ${name})
    continue()
  endif()
  opdemo_compile_json(${name} json)
  opdemo_linked(${name} linked)
  set(static "")
  foreach(library IN LISTS linked)
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND static "\"${library}\"")
      if(NOT library IN_LIST described)
        list(APPEND described ${library})
        opdemo_compile_json(${library} library_json)
        list(APPEND editor_libraries "{${library_json}}")
      endif()
    endif()
  endforeach()
  list(JOIN static ", " static)
  list(APPEND editor_programs
       "{${json}, \"main\": \"${PROJECT_SOURCE_DIR}/${opdemo_${name}_main}\", \"libraries\": [${static}]}")
endforeach()
list(JOIN editor_programs ",\n  " editor_programs)
list(JOIN editor_libraries ",\n  " editor_libraries)
set(editor_builds ${CMAKE_CURRENT_BINARY_DIR}/editor-builds.json)
file(GENERATE OUTPUT ${editor_builds} CONTENT
  "{\"programs\": [\n  ${editor_programs}\n],\n\"libraries\": [\n  ${editor_libraries}\n]}\n")

set(editor_out ${CMAKE_BINARY_DIR}/editor)
add_custom_command(OUTPUT ${editor_out}/editor.json
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/build.mjs
          --npm-prefix ${editor_npm} --source-dir ${PROJECT_SOURCE_DIR} --builds ${editor_builds}
          --out ${editor_out} --runtime-source ${runtime_source}
          --depfile ${CMAKE_CURRENT_BINARY_DIR}/editor.d
  DEPENDS ${editor_npm}/node_modules/.package-lock.json ${editor_builds}
          ${runtime_cache}/unpacked.stamp
  DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/editor.d
  COMMENT "Building the editor: the compiler in the page and the libraries' objects"
  VERBATIM)
