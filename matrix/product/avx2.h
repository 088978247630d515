#pragma once

#include "packed.h"

// The AVX2 product kernel (avx2.cpp, the one source compiled with -mavx2), built in only on
// x86-64 with g++ or clang++ (MATRIX_AVX2_KERNEL). Call it only on a CPU and system with AVX2.
// Its parameters: avx2:: in params.h.
namespace product::avx2 {

// r = a * b: packed where uses_scratch says, else from b's rows in place.
void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l);

// Whether multiply packs b, taking the scratch block.
bool uses_scratch(int n, int m, int l);

// multiply's two routes, each for any shape, for the benchmark that measures where packing
// starts to pay: b read in place, and b packed (for m >= 2).
void in_place(Rows r, ConstRows a, ConstRows b, int n, int m, int l);
void packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l);

}  // namespace product::avx2
