// The runtime's own code, linked into every program built in the page, with the C++ runtime's
// libraries (runtime-build.mjs).
//
// An exception that leaves main: the linker sends the program's entry, __main_void, here
// (--wrap=__main_void, web/shared/toolchain.mjs), and the exception goes to std::terminate as a
// handler's, so that libc++abi's terminate handler writes "terminating due to uncaught exception of
// type std::runtime_error: ..." as a native program's does; unwinding past the entry, the
// exception would reach the page with no message.
//
// An exception that leaves a noexcept function: the instrumentation's pad of terminate catches it
// and hands it here, for the same message (web/shared/instrument.mjs).
#include <exception>

extern "C" {
int __real___main_void();
void* __cxa_begin_catch(void* exception) noexcept;

int __wrap___main_void() {
  try {
    return __real___main_void();
  } catch (...) {
    std::terminate();
  }
}

[[noreturn]] void __opdemo_terminate(void* exception) noexcept {
  __cxa_begin_catch(exception);
  std::terminate();
}
}
