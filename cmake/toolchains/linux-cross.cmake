# Shared by the cross toolchain files, which set CROSS_TRIPLE (the GNU triple of the compiler),
# CROSS_MULTIARCH (Debian's library directory for the target) and CROSS_QEMU (the qemu-user
# binary that runs the target's programs here). Libraries come from Debian's multiarch packages,
# e.g. libgtest-dev:arm64; the C++ runtime from the cross compiler's own tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_MULTIARCH})
set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU} -L /usr/${CROSS_TRIPLE})
