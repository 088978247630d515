#pragma once

#include "packed.h"

// The AVX-512 VNNI product kernel (avx512vnni.cpp), built in only on x86-64 with g++ or clang++
// (MATRIX_AVX512VNNI_KERNEL). Call it only on a CPU and system with AVX-512 F, BW, VL and VNNI.
// Its parameters: avx512vnni:: in params.h.
//
// The tests link a second build of the same source instead, through SIMD Everywhere, which runs
// on any CPU (simd512.h): with MATRIX_AVX512VNNI_EMULATED its functions are those of the inline
// namespace `emulated`, so that the two builds never share a symbol.
namespace product::avx512vnni {
#if defined(MATRIX_AVX512VNNI_EMULATED)
inline namespace emulated {
#endif

// r = a * b: packed where uses_scratch says, else from b's rows in place.
void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l);

// Whether multiply packs b, taking the scratch block.
bool uses_scratch(int n, int m, int l);

// multiply's two routes, each for any shape, for the benchmark that measures where packing
// starts to pay: b read in place, and b packed (for m >= 2).
void in_place(Rows r, ConstRows a, ConstRows b, int n, int m, int l);
void packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l);

#if defined(MATRIX_AVX512VNNI_EMULATED)
}  // namespace emulated
#endif
}  // namespace product::avx512vnni
