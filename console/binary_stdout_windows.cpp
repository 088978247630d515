#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "binary_stdout.h"

// _setmode fails only when standard output is not open, and then the program's own check of its
// writes reports the failure.
void binary_stdout() { static_cast<void>(_setmode(_fileno(stdout), _O_BINARY)); }
