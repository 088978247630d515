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

// count * size as an offset into a row or panel, computed wide.
inline std::ptrdiff_t offset(int count, int size) {
  return static_cast<std::ptrdiff_t>(count) * static_cast<std::ptrdiff_t>(size);
}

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

// The most rows a tile of either kernel has.
inline constexpr int kMaxTileRows = portable::kRows > avx2::kRows ? portable::kRows : avx2::kRows;

// A kernel that packs b: its panel and block sizes and its tile functions, which
// multiply_packed drives.
struct PackedKernel {
  int rows;        // of a whole tile
  int panel_cols;  // of a panel
  int max_depth;   // of a block of b, in steps of the sum
  int block_cols;  // of a block of b
  // Copies rows [k0, k0 + kc), kc even, and columns [j0, j0 + cols), cols <= panel_cols, of b
  // into a panel, rows 2q and 2q + 1 interleaved in its row q, with zeros past the last column.
  void (*pack)(std::int16_t* panel, ConstRows b, int k0, int kc, int j0, int cols);
  // out[y][0, cols) (+)= sum over k in [0, kc) of a[y][k0 + k] * b(k, 0..cols), for y in
  // [0, rows), from a panel of kc rows; accumulate says whether out is added to or set.
  void (*tile)(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out, int cols,
               bool accumulate);
  // The same for the one row a0, already at k0, into out[0].
  void (*row)(const std::int16_t* a0, const std::int16_t* panel, int kc, Rows out, int cols,
              bool accumulate);
};

// r = a * b with kernel k, for m > 0: b is copied, a block of at most k.max_depth rows by
// k.block_cols columns at a time, into one Scratch of panels; r is made in tiles of k.rows rows
// by one panel, rows of tiles outside and panels inside, so that a tile's rows of a stay in L1
// while the block's panels pass them (panels outside measured 1 to 2% slower at 1024^3). An odd
// last step of the sum is added apart.
void multiply_packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l, const PackedKernel& k);

// The columns [0, cols) of two rows of b, interleaved into a panel row of panel_cols columns,
// with zeros past cols: the packing of a panel's last, narrower columns.
void interleave_edge(std::int16_t* dst, const std::int16_t* first, const std::int16_t* second,
                     int cols, int panel_cols);

}  // namespace product
