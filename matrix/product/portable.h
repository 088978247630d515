#pragma once

#include "packed.h"

// The portable product kernel, for any CPU and compiler: 128-bit vectors where the target has
// them (lanes.h), plain loops elsewhere. Its parameters: portable:: in params.h.
namespace product::portable {

// r = a * b: packed where uses_scratch says, else through the plain loop.
void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l);

// Whether multiply packs b, taking the scratch block.
bool uses_scratch(int n, int m, int l);

// multiply's two routes, each for any shape, for the benchmark that measures where packing
// starts to pay: b read in place by the plain loop, and b packed (for m >= 2).
void in_place(Rows r, ConstRows a, ConstRows b, int n, int m, int l);
void packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l);

}  // namespace product::portable
