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
// The kernel is chosen once, at the first call of any of these functions: the first of
// avx512vnni, avx2 and portable that is built in and that the CPU and the operating system
// support. The portable kernel runs anywhere; avx2 and avx512vnni are built in on x86-64 with
// g++ or clang++ (unless OPDEMO_CPU_DISPATCH=OFF). The environment variable
// OPDEMO_PRODUCT_KERNEL set to a kernel's name at that moment forces that kernel, so that tests
// run each one on one machine. A name of none, or of a kernel that is not built in or that this
// machine cannot run, is refused: one line on standard error says why, and the program ends with
// EXIT_FAILURE before any product is made. Products narrower than the avx2 kernel's tiles take
// the portable kernel when avx2 is chosen; avx512vnni takes products of any width. The kernels
// and their thresholds: portable.h, avx2.h, avx512vnni.h, params.h.
namespace product {

enum class Kernel { portable, avx2, avx512vnni };

void multiply(std::int16_t* const* r, const std::int16_t* const* a, const std::int16_t* const* b,
              int n, int m, int l);

// The kernel that multiply uses.
Kernel kernel();

// Whether multiply, with the kernel in use, takes the scratch block for these dimensions.
bool uses_scratch(int n, int m, int l);

// A kernel's name, as OPDEMO_PRODUCT_KERNEL takes it: "portable", "avx2", "avx512vnni".
const char* name(Kernel k);

}  // namespace product
