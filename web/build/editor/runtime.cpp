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
//
// Every allocation made through the global operator new, the program's own and its library's
// (a vector's growth, a long string's), reports itself to the page, which counts them for each
// statement of main (the runner's tracer.mjs): the replaceable operator new, as a program that
// counts its allocations replaces it. The library's array, nothrow and aligned forms end in one
// of the two replaced here.
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>

extern "C" {
[[clang::import_module("opdemo"), clang::import_name("allocate")]] void __opdemo_allocate();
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

namespace {

// What operator new does beside its report: malloc (aligned_alloc where `align` is not 0), the
// new handler where the memory is short and there is one, std::bad_alloc where there is none.
void* allocated(std::size_t size, std::size_t align) {
  __opdemo_allocate();
  // aligned_alloc wants a size that is a multiple of the alignment, and neither wants 0.
  const std::size_t wanted = align ? ((size + align - 1) / align * align) : size;
  for (;;) {
    void* p = align ? std::aligned_alloc(align, wanted ? wanted : align) :
                      std::malloc(wanted ? wanted : 1);
    if (p) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocated(size, 0); }

void* operator new(std::size_t size, std::align_val_t align) {
  return allocated(size, static_cast<std::size_t>(align));
}
