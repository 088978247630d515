# Shared by the Windows toolchain files, which set CROSS_TRIPLE (the GNU triple of Debian's
# MinGW-w64 compiler). The posix thread model's compiler is the one whose libstdc++ has
# std::mutex, which GoogleTest needs. Programs run here under Wine, through cmake/wine-run, in a
# Wine prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH cmake_dir)
set(CMAKE_CROSSCOMPILING_EMULATOR ${cmake_dir}/wine-run ${CMAKE_BINARY_DIR}/wine)
