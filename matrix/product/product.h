#pragma once

#include <cstdint>

// The matrix product on row-pointer storage, kept apart from the Matrix type.
//
// multiply(r, a, b, n, m, l) sets r = a * b, for a n x m, b m x l and r n x l, each a table of
// rows, r sharing no row with a or b. Each element is the sum of its products modulo 2^16, the
// textbook loop's result to the bit whatever the kernel. A product may take one scratch block of
// at most kMaxScratchBytes (params.h) with new[] for a copy of part of b, which uses_scratch says
// for the kernel in use; should that fail, multiply throws std::bad_alloc before it writes any
// of r.
//
// The kernel is chosen once, at the first product: AVX2 if it is built in (x86-64 with g++ or
// clang++, unless OPDEMO_CPU_DISPATCH=OFF) and the CPU and system support it, otherwise the
// portable one. The environment variable OPDEMO_PRODUCT_KERNEL set to "portable" at that moment
// forces the portable kernel, so that tests run both on one machine. Products narrower than a
// kernel's tiles take the portable kernel whichever is chosen. The kernels, their tiles and
// thresholds: portable.h, avx2.h, params.h.
namespace product {

enum class Kernel { portable, avx2 };

void multiply(std::int16_t* const* r, const std::int16_t* const* a, const std::int16_t* const* b,
              int n, int m, int l);

// The kernel that multiply uses.
Kernel kernel();

// Whether multiply, with the kernel in use, takes the scratch block for these dimensions.
bool uses_scratch(int n, int m, int l);

}  // namespace product
