# cmake -DINTO=<folder> (-DBUILD_DIR=<build folder> | -DPACKAGE=<.tar.gz or .zip>
#       -DNEWER_THAN=<file>...) -P stage.cmake
# Puts the programs as they ship into the fresh folder INTO: installed from the build folder as
# `cmake --install` installs them, or unpacked from the package, which must be newer than each
# of the files NEWER_THAN names (the programs it packs), so that a package made before the last
# build is not taken for the build's.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${INTO}")
file(MAKE_DIRECTORY "${INTO}")
if(DEFINED BUILD_DIR)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${INTO}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed (${rc}):\n${err}")
  endif()
  return()
endif()
get_filename_component(name "${PACKAGE}" NAME)
if(NOT EXISTS "${PACKAGE}")
  message(FATAL_ERROR "there is no ${name}: make the packages first (cpack in the build folder, "
                      "as the package workflows do)")
endif()
foreach(file IN LISTS NEWER_THAN)
  if(NOT "${PACKAGE}" IS_NEWER_THAN "${file}")
    message(FATAL_ERROR "${name} is older than ${file}: make the packages again (cpack)")
  endif()
endforeach()
file(ARCHIVE_EXTRACT INPUT "${PACKAGE}" DESTINATION "${INTO}")
