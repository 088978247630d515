/* What the C++ runtime of the page's compiler lacks, linked into every program built in the
 * page: it has no exceptions (its libc++abi cannot throw), so a throw says so on standard error
 * and aborts the program there. The definitions are weak, so that a runtime that has them wins. */
#include <stdlib.h>
#include <unistd.h>

static const char message[] =
    "terminate: the program threw an exception, and the C++ runtime of this page has no "
    "exceptions: the throw aborts the program here\n";

__attribute__((weak)) void* __cxa_allocate_exception(unsigned long size) {
  (void)size;
  write(2, message, sizeof message - 1);
  abort();
}

__attribute__((weak)) void __cxa_throw(void* exception, void* type, void (*destroy)(void*)) {
  (void)exception;
  (void)type;
  (void)destroy;
  write(2, message, sizeof message - 1);
  abort();
}

__attribute__((weak)) void* __cxa_begin_catch(void* exception) {
  (void)exception;
  abort();
}
