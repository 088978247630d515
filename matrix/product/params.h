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
// Products with fewer rows go through the plain loop: a copied element of b serves too few rows.
// Packed time over the plain loop's, for b of 256 to a million elements (Route_portable_* in the
// benchmark, on a Zen 3 core, g++ 12 and clang++ 14; docs/performance.md): 0.30 to 0.91 from 6
// rows on; at 5 rows 0.61 to 1.22, losing for 3 of the 12 sizes of b; at 1 row 1.23 to 3.0.
// Measured earlier, from one tile packing was faster at every width, 1 column included.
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
// b is copied into panels for products of at least kPackFromRows rows whose b has at least
// kPackFrom elements; others read b in place, with no scratch block. Packed time over in-place
// time (Route_avx2_* in the benchmark, on a Zen 3 core, g++ 12 and clang++ 14;
// docs/performance.md): for b of 64K to a million elements, 0.62 to 0.92 from 24 rows on, 0.92
// to 1.12 at 12 rows, 1.06 to 1.45 at 6, where the in-place tile is whole, and 1.13 to 2.5 at 1
// to 3 rows; for b of 16K, 0.80 to 1.16 from 24 rows on, losing at a depth of 64; for 4K and
// fewer, 1.14 to 3.1 at every count of rows from 1 to 96.
inline constexpr int kPackFromRows = 4 * kRows;
inline constexpr int kPackFrom = 64 * 1024;
// A panel of 512 rows keeps passes over r few; 256 x 128 measured 1 to 2% slower.
inline constexpr int kMaxDepth = 512;
inline constexpr int kBlockCols = 64;
}  // namespace avx2

namespace avx512vnni {
// 512-bit zmm registers of 16-bit lanes; vpdpwssd adds the two products of each pair of lanes
// into the 32-bit lane they share, so a register of accumulators holds kPairs columns.
inline constexpr int kLanes = 32;
inline constexpr int kPairs = kLanes / 2;
// 6 rows x 4 zmm accumulators, 4 registers of b and a broadcast: 29 of the 32 zmm registers.
inline constexpr int kRows = 6;
// A packed panel's columns: a tile row's 4 accumulators of 16 columns.
inline constexpr int kPanelCols = 4 * kPairs;
// The in-place tiles, whose sums stay in registers over the whole depth: kInPlaceCols columns
// of two rows of b interleaved into 2 registers of pairs a row, or where at most kPairs columns
// are left, 16 in one register, kInPlaceRows rows (16 accumulators, 2 registers of b and a
// broadcast: 19 of the 32 registers); where more than kInPlaceCols columns are left, kWideCols
// in 4 registers a row, kWideRows rows (24 accumulators: 29 registers, as the packed tile).
// Against the one tile of 6 rows by 32 columns before, which left 2 or 4 edge rows at 8 to 128
// rows and filled a quarter of its registers at 8 columns, Product_Rows took 0.48 to 0.65 of the
// time at 8^3 and 16^3, 0.83 to 0.94 at 32^3 to 128^3 and 0.60 to 0.64 at 32 x 32 x 8 (the
// benchmark, on a Zen 5 core, g++ 12 and clang++ 14; docs/performance.md). A loop alone on data
// in L1 ran at 0.92 of the vpdpwssd peak in 8 rows by 32 columns and at 0.98 in 6 by 64.
inline constexpr int kInPlaceCols = kLanes;
inline constexpr int kInPlaceRows = 8;
inline constexpr int kWideCols = 2 * kLanes;
inline constexpr int kWideRows = 6;
// Masked tiles take products of any width: in place, narrower than the AVX2 kernel's tiles (1 to
// 31 columns, 8 to 256 rows), they took 0.12 to 0.56 of the portable kernel's time (Narrow_* in
// the benchmark, on a Zen 5 core, g++ 12 and clang++ 14; docs/performance.md).
inline constexpr int kFromCols = 1;
// b is copied into panels for products of at least kPackFromRows rows whose b has at least
// kPackFrom elements; others read b in place. Packed time over in-place time (Route_avx512vnni_*
// in the benchmark, the same core and compilers), against the in-place tiles above: for b of 64K
// to a million elements, 1.05 to 1.14 at 24 rows, 0.96 to 1.01 at 48, even, 0.92 to 0.95 at 96
// and 0.86 to 0.92 at 960; at 1 to 12 rows 1.26 to 2.4; for b of 16K and fewer, 1.03 to 4.9 at
// every count of rows but 960 with a b of 256 x 64 (0.94). Against the 6 x 32 in-place tiles
// before them, packing paid from 24 rows on.
inline constexpr int kPackFromRows = 8 * kRows;
inline constexpr int kPackFrom = 64 * 1024;
// A panel of at most kNarrowCols columns, the last of a product whose width is no multiple of
// kPanelCols, is packed 4 columns a register, each with kNarrowSteps steps of the sum, where a
// register of the pairs' panel holds 16 columns of 2 steps: up to 12 columns, 3 registers of 8
// steps take fewer vpdpwssd than 1 of 2 steps. At 300 x 517 x 259, whose last panel has 3
// columns, the product's share of the vpdpwssd peak went from 0.80 to 0.83 with g++ 12 and from
// 0.81 to 0.83 with clang++ 14 (the benchmark, on a Zen 5 core; docs/performance.md).
inline constexpr int kNarrowCols = 12;
inline constexpr int kNarrowSteps = 8;
// A block of b, one panel: 320 x 64 is 40 KiB, within L1 (48 KiB on Zen 5). Against 256 (32 KiB)
// it measured 2 to 5% faster where it makes the blocks fewer (depths 320, 517, 600, 640) and the
// same elsewhere (512, 960, 1024).
inline constexpr int kMaxDepth = 320;
inline constexpr int kBlockCols = kPanelCols;
}  // namespace avx512vnni

// The most rows a tile of any kernel has: the packed driver's table of a tile's rows.
inline constexpr int kMaxTileRows = 6;
static_assert(portable::kRows <= kMaxTileRows && avx2::kRows <= kMaxTileRows &&
              avx512vnni::kRows <= kMaxTileRows);

// Each kernel's block of b, two bytes an element, fits the scratch bound, aligned; the kernels
// take the steps of the sum in pairs, so a block's depth is even, and its columns whole panels.
static_assert(std::size_t{portable::kMaxDepth} * portable::kBlockCols * 2 + kLine <=
              kMaxScratchBytes);
static_assert(std::size_t{avx2::kMaxDepth} * avx2::kBlockCols * 2 + kLine <= kMaxScratchBytes);
static_assert(std::size_t{avx512vnni::kMaxDepth} * avx512vnni::kBlockCols * 2 + kLine <=
              kMaxScratchBytes);
static_assert(portable::kMaxDepth % 2 == 0 && avx2::kMaxDepth % 2 == 0 &&
              avx512vnni::kMaxDepth % 2 == 0);
static_assert(portable::kBlockCols % portable::kPanelCols == 0 &&
              avx2::kBlockCols % avx2::kPanelCols == 0 &&
              avx512vnni::kBlockCols % avx512vnni::kPanelCols == 0);

}  // namespace product
