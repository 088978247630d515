# WebAssembly with Emscripten (Debian: apt-get install emscripten): 32-bit wasm with SIMD128 and
# C++ exceptions, so that allocation failure throws std::bad_alloc as everywhere else. Each program
# is one .js file with its wasm inside, which runs under node (the emulator for the tests) and in
# a browser's web worker; how it is linked for that is in the top CMakeLists.txt.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE emscripten_root
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE emscripten_found)
if(NOT emscripten_found EQUAL 0)
  message(FATAL_ERROR "em-config did not run; is Emscripten installed (Debian: emscripten)?")
endif()
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_CXX_FLAGS_INIT "-msimd128 -fexceptions")

# Emscripten's optimizing link runs node scripts that need acorn. Debian installs it as
# node-acorn among its own node modules, which a node from elsewhere does not search.
execute_process(COMMAND dpkg -L node-acorn OUTPUT_VARIABLE acorn_files ERROR_QUIET)
if(acorn_files MATCHES "(/[^\n]+)/acorn/package.json")
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${CMAKE_MATCH_1})
endif()
