#pragma once

#include "packed.h"

// The portable product kernel, for any CPU and compiler: 128-bit vectors where the target has
// them (lanes.h), plain loops elsewhere. Its parameters: portable:: in params.h.
namespace product::portable {

// r = a * b: packed where uses_scratch says, else through the plain loop.
void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l);

// Whether multiply packs b, taking the scratch block.
bool uses_scratch(int n, int m, int l);

}  // namespace product::portable
