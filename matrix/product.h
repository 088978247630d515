#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "product_params.h"

// The matrix product on row-pointer storage, kept apart from the Matrix type: a portable kernel,
// and on x86-64 an AVX2 kernel (product_avx2.cpp) that runs where the CPU has AVX2.
//
// multiply(r, a, b, n, m, l) sets r = a * b, for a n x m, b m x l and r n x l, r sharing no row
// with a or b. Each element is the sum of its products modulo 2^16, the textbook loop's result to
// the bit whatever the kernel. Either kernel may take one scratch block of at most
// kMaxScratchBytes with new[] for a copy of part of b (uses_scratch says when); should that fail,
// multiply throws std::bad_alloc before it writes any of r.
//
// The kernel is chosen once, at the first product: AVX2 if it is built in and the CPU and system
// support it, otherwise the portable one. The environment variable OPDEMO_PRODUCT_KERNEL set to
// "portable" at that moment forces the portable kernel, so that tests run both on one machine.
// Products narrower than avx2::kFromCols columns take the portable kernel either way. Parameters
// of both kernels: product_params.h.
namespace product {

using Rows = std::int16_t* const*;
using ConstRows = const std::int16_t* const*;

enum class Kernel { portable, avx2 };

void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l);

// The kernel that multiply uses.
Kernel kernel();

// Whether multiply, with the kernel in use, takes a scratch block for these dimensions.
bool uses_scratch(int n, int m, int l);

// The AVX2 kernel, defined only where it is built in (MATRIX_AVX2_KERNEL); call it only on a CPU
// with AVX2.
void multiply_avx2(Rows r, ConstRows a, ConstRows b, int n, int m, int l);
bool avx2_uses_scratch(int n, int m, int l);

// r(i, j) = sum over k in [0, m) of a(i, k) * b(k, j), for i in [i0, i1) and j in [j0, j1): the
// plain i-k-j loop, which walks rows of b and r contiguously. Both kernels leave it the edges
// that their tiles do not cover.
void multiply_rows(Rows r, ConstRows a, ConstRows b, int m, int i0, int i1, int j0, int j1);

// r(i, j) += a(i, k) * b(k, j) for one k, i in [0, n), j in [0, l): the last step of an odd
// depth, which the kernels' paired steps leave.
void add_step(Rows r, ConstRows a, ConstRows b, int n, int k, int l);

// The depth of each block when `even` steps of the sum, an even number, are split into the
// fewest blocks of at most max_depth: equal blocks, so none is short, each of an even depth.
int block_depth(int even, int max_depth);

// The scratch block: panels of panel_size elements, each starting on a cache line (kLine).
// Loads that straddle two lines measured up to a fifth slower.
class Scratch {
 public:
  Scratch(int panels, int panel_size);
  std::int16_t* panel(int i) const { return &first_[std::ptrdiff_t{i} * panel_size_]; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;  // NOLINT(*-avoid-c-arrays)
  std::ptrdiff_t panel_size_;
  std::int16_t* first_ = nullptr;
};

}  // namespace product
