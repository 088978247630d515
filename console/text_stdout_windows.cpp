#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "text_stdout.h"

// A console is what GetConsoleMode accepts; _isatty would take NUL and every other character
// device for one. _setmode fails only when standard output is not open, and then the program's
// own check of its writes reports the failure.
void text_stdout() {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0) {
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
  }
}
