#pragma once

#include <cstddef>

// Every parameter of the matrix product, with what it was measured against or what it must fit.
// Code, contract comments and tests take them from here; the tests build their boundary shapes
// from them, so a changed value moves its tests with it. The benchmark: docs/performance.md.
namespace product {

// The one scratch block a product may take, for a copy of part of b, in bytes.
inline constexpr std::size_t kLine = 64;  // a cache line: panels start on one
inline constexpr std::size_t kMaxScratchBytes =
    std::size_t{64} * 1024 + kLine;  // a block of any kernel, with room to align it

namespace portable {
// 128-bit vectors (SSE2, NEON, WebAssembly SIMD) of 16-bit lanes.
inline constexpr int kLanes = 8;
// 6 rows x 2 vectors of accumulators, 2 vectors of b, a broadcast and a product: the 16 xmm
// registers of baseline x86-64 (aarch64 has 32).
inline constexpr int kRows = 6;
// A panel's columns: each of a tile row's 2 accumulators holds 4 columns as pairs of steps.
inline constexpr int kPanelCols = kLanes;
// Products with fewer rows go through the plain loop: a copied element of b serves too few rows
// (1 x 1000 x 1000 measured 2.4 to 2.8 times slower packed). From one tile, packing measured
// faster at every width, 1 column included.
inline constexpr int kFromRows = kRows;
// Blocks of b: 512 x 64 fills the 64 KiB bound; 256 x 128 measured 2% slower at 512^3 and 1024^3,
// 128 x 256 3 to 4%.
inline constexpr int kMaxDepth = 512;
inline constexpr int kBlockCols = 64;
}  // namespace portable

namespace avx2 {
// 256-bit ymm registers of 16-bit lanes.
inline constexpr int kLanes = 16;
// 6 rows x 2 ymm accumulators, 2 registers of b and a broadcast: 15 of the 16 ymm registers.
inline constexpr int kRows = 6;
// The in-place tile: 2 ymm registers per row.
inline constexpr int kInPlaceCols = 2 * kLanes;
// A packed panel's columns: each of a tile row's 2 accumulators holds 8 columns as pairs of steps.
inline constexpr int kPanelCols = kLanes;
// Narrower products have no whole in-place tile, and the portable kernel measured 2 to 6 times
// faster on them than the AVX2 kernel's edge loop.
inline constexpr int kFromCols = kInPlaceCols;
// b is copied into panels once it has this many elements; smaller ones are read in place, with
// no scratch block. The value is older than the measurements here: on a core with one vpmullw a
// cycle, in-place tiles ran as fast as packed ones but where packing spares a column edge.
inline constexpr int kPackFrom = 16 * 1024;
// A panel of 512 rows keeps passes over r few; 256 x 128 measured 1 to 2% slower.
inline constexpr int kMaxDepth = 512;
inline constexpr int kBlockCols = 64;
}  // namespace avx2

// The most rows a tile of any kernel has: the packed driver's table of a tile's rows.
inline constexpr int kMaxTileRows = portable::kRows > avx2::kRows ? portable::kRows : avx2::kRows;

// Each kernel's block of b, two bytes an element, fits the scratch bound, aligned; the kernels
// take the steps of the sum in pairs, so a block's depth is even, and its columns whole panels.
static_assert(std::size_t{portable::kMaxDepth} * portable::kBlockCols * 2 + kLine <=
              kMaxScratchBytes);
static_assert(std::size_t{avx2::kMaxDepth} * avx2::kBlockCols * 2 + kLine <= kMaxScratchBytes);
static_assert(portable::kMaxDepth % 2 == 0 && avx2::kMaxDepth % 2 == 0);
static_assert(portable::kBlockCols % portable::kPanelCols == 0 &&
              avx2::kBlockCols % avx2::kPanelCols == 0);

}  // namespace product
