#pragma once

#include <cstddef>
#include <cstdint>

// What the product's kernels stand on: the row tables they read and write, the plain loop, and
// the driver of packed products, which copies blocks of b into panels and walks the tiles of r
// with the functions that a kernel hands it. Nothing here knows a kernel; each kernel calls down
// to it.
namespace product {

// The rows of a matrix, as Matrix keeps them: r[i] is row i.
using Rows = std::int16_t* const*;
using ConstRows = const std::int16_t* const*;

// count * size as an offset into a row or panel, computed wide.
inline std::ptrdiff_t offset(int count, int size) {
  return static_cast<std::ptrdiff_t>(count) * static_cast<std::ptrdiff_t>(size);
}

// r(i, j) = sum over k in [0, m) of a(i, k) * b(k, j), for i in [i0, i1) and j in [j0, j1): the
// plain i-k-j loop, which walks rows of b and r contiguously. The kernels leave it the products
// too small for their tiles and the edges that their tiles do not cover.
void multiply_rows(Rows r, ConstRows a, ConstRows b, int m, int i0, int i1, int j0, int j1);

// A kernel that packs b: its panel and block sizes and its tile functions, which
// multiply_packed drives. A panel's row q holds rows 2q and 2q + 1 of a block of b, interleaved
// column by column, (b(2q, j), b(2q + 1, j)) for each of its columns j, so that a tile takes the
// steps of the sum in pairs. A block's depth kc is even, but for the last block of an odd depth
// where the kernel takes odd depths: then the panel's last row pairs row kc - 1 of the block
// with zeros, and the tiles read nothing of a past its last step.
struct PackedKernel {
  int rows;        // of a whole tile, at most kMaxTileRows
  int panel_cols;  // of a panel
  int max_depth;   // of a block of b, in steps of the sum, even
  int block_cols;  // of a block of b, whole panels
  // Copies rows [k0, k0 + kc) and columns [j0, j0 + cols), cols <= panel_cols, of b into a
  // panel, with zeros past the last column.
  void (*pack)(std::int16_t* panel, ConstRows b, int k0, int kc, int j0, int cols);
  // out[y][0, cols) (+)= sum over k in [0, kc) of a[y][k0 + k] * b(k, 0..cols), for y in
  // [0, rows), from a panel of kc rows; accumulate says whether out is added to or set.
  void (*tile)(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out, int cols,
               bool accumulate);
  // The same for the one row a0, already at k0, into out[0].
  void (*row)(const std::int16_t* a0, const std::int16_t* panel, int kc, Rows out, int cols,
              bool accumulate);
  // Whether the functions above take a block of odd depth; if not, multiply_packed adds the
  // last step of an odd depth apart.
  bool odd_depth;
};

// r = a * b with kernel k, for m >= 2. b is copied, a block of at most k.max_depth rows by
// k.block_cols columns at a time, into one scratch block of panels with new[] (so it may throw
// std::bad_alloc, before it writes any of r); each panel starts on a cache line (kLine), as loads
// that straddle two lines measured up to a fifth slower. The depth is split into blocks of equal
// size, so no block is short. r is made in tiles of k.rows rows by one panel, rows of tiles
// outside and panels inside, so that a tile's rows of a stay in L1 while the block's panels,
// more than L1 holds, pass them (panels outside measured 1 to 2% slower at 1024^3). The last
// step of an odd depth is the last block's, or added apart (PackedKernel::odd_depth).
void multiply_packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l, const PackedKernel& k);

// The columns [0, cols) of two rows of b, interleaved into a panel row of panel_cols columns,
// with zeros past cols: the packing of a panel's last, narrower columns.
void interleave_edge(std::int16_t* dst, const std::int16_t* first, const std::int16_t* second,
                     int cols, int panel_cols);

}  // namespace product
