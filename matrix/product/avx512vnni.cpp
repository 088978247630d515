// vpdpwssd multiplies the 16-bit lanes of two registers and adds the two products of each pair of
// lanes into the 32-bit lane they share. With (a(i, 2q), a(i, 2q + 1)) broadcast to every pair
// and (b(2q, j), b(2q + 1, j)) in the pair of column j, one instruction takes two steps of the
// sum for 16 columns. Its 32-bit sums wrap, and their low 16 bits are the sums modulo 2^16: the
// accumulators are narrowed only when a tile is stored, and each element is the textbook loop's
// to the bit. An odd depth pairs its last step with zeros.
//
// A product of fewer than kPackFromRows rows, or whose b has fewer than kPackFrom elements, reads
// b straight from its rows, in tiles of kWideRows x kWideCols, kInPlaceRows x kInPlaceCols or
// kInPlaceRows x kPairs whose sums stay in registers over the whole depth; each pair of rows of
// b is interleaved in registers, within 128-bit lanes, and the columns put back in order as the
// tile is stored. Larger ones go through the packed driver (packed.h), with panels of
// kPanelCols columns interleaved once, in order, for every tile of kRows rows that passes them,
// and a narrow last panel of 4 columns a register with 8 steps each. The edges are masked:
// nothing past a row's end is read or written.
//
// Compiled for AVX-512, this file calls nothing defined in a header but the intrinsics, and
// keeps its own functions in an anonymous namespace: an inline function of a header used here
// would be emitted here as a weak symbol, compiled for AVX-512, which the linker may pick for
// callers on any CPU. A test holds the object to it (tests/kernel-objects.cmake). As in
// avx2.cpp, the tiles keep their accumulators in named variables and their stores in a function
// of their own, so that no accumulator is spilled.

#include "avx512vnni.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "params.h"
#include "simd512.h"

namespace product::avx512vnni {
#if defined(MATRIX_AVX512VNNI_EMULATED)
inline namespace emulated {
#endif
namespace {

// The fixed tables and buffers here are plain arrays, which decay to the intrinsics' pointers:
// std::array's members would be emitted in this file (see above).
// NOLINTBEGIN(*-avoid-c-arrays, cppcoreguidelines-pro-bounds-array-to-pointer-decay)

static_assert(kLanes == 32 && kPairs == 16 && kRows == 6 && kPanelCols == 4 * kPairs &&
                  kInPlaceCols == kLanes && kBlockCols == kPanelCols,
              "the tiles have 6 rows of 4 registers of 16 pairs, or of 2 in place");

// __mmask32, which is std::uint32_t natively, and which SIMDe names otherwise.
using Mask = std::uint32_t;

// Offsets in elements: a register's lanes, and a panel's row of kPanelCols pairs.
constexpr std::ptrdiff_t kRegister = kLanes;
constexpr std::ptrdiff_t kPanelRow = std::ptrdiff_t{2} * kPanelCols;

// The lanes [0, count) of a register of 16-bit lanes, for any count.
Mask first(int count) {
  if (count <= 0) return 0;
  return count >= kLanes ? ~Mask{0} : (Mask{1} << count) - 1;
}

__m512i load(const std::int16_t* p) { return _mm512_load_si512(p); }

__m512i loadu(const void* p) { return _mm512_loadu_si512(p); }

// (p[0], p[1]) in every pair of lanes.
__m512i pair_at(const std::int16_t* p) {
  std::int32_t pair = 0;
  std::memcpy(&pair, p, sizeof pair);
  return _mm512_set1_epi32(pair);
}

// Lane indices for the permutes, constant-initialized: no code runs before main in this file.
//
// A panel row's pairs, in column order, from 32 columns of two rows x and y of b, the first 16
// columns and then the next 16: _mm512_permutex2var_epi16 takes lane i of its result from lane
// index[i] of (x, y), those of y from 32.
constexpr std::int16_t kPairsFirst[kLanes] = {0,  32, 1,  33, 2,  34, 3,  35, 4,  36, 5,
                                              37, 6,  38, 7,  39, 8,  40, 9,  41, 10, 42,
                                              11, 43, 12, 44, 13, 45, 14, 46, 15, 47};
constexpr std::int16_t kPairsSecond[kLanes] = {16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21,
                                               53, 22, 54, 23, 55, 24, 56, 25, 57, 26, 58,
                                               27, 59, 28, 60, 29, 61, 30, 62, 31, 63};
__m512i dot(__m512i c, __m512i x, __m512i y) { return _mm512_dpwssd_epi32(c, x, y); }

// The first kRegs registers of 16 columns of a panel's row: 4 for a whole panel, fewer for the
// narrow last one of a product, whose columns past the product's edge are zeros that need no
// work. The others are never used.
struct PanelRow {
  __m512i b0, b1, b2, b3;
};

template <int kRegs>
[[gnu::always_inline]] inline PanelRow panel_row(const std::int16_t* bq) {
  const __m512i b0 = load(bq);
  return {b0, kRegs > 1 ? load(bq + kRegister) : b0, kRegs > 2 ? load(bq + 2 * kRegister) : b0,
          kRegs > 3 ? load(bq + 3 * kRegister) : b0};
}

// A tile row's accumulators += the pairs in x times those registers of a panel row.
template <int kRegs>
[[gnu::always_inline]] inline void add_pairs(__m512i& c0, __m512i& c1, __m512i& c2, __m512i& c3,
                                             __m512i x, const PanelRow& b) {
  c0 = dot(c0, x, b.b0);
  if constexpr (kRegs > 1) c1 = dot(c1, x, b.b1);
  if constexpr (kRegs > 2) c2 = dot(c2, x, b.b2);
  if constexpr (kRegs > 3) c3 = dot(c3, x, b.b3);
}

// The packed tiles' sums as the loops leave them, in 32-bit lanes: a row's four registers of 16
// columns. The loops only store them, and finish narrows them: with more done after the loop,
// g++ kept accumulators on the stack within it.
using Sums = __m512i[kInPlaceRows][4];

void keep(Sums& s, int y, __m512i c0, __m512i c1, __m512i c2, __m512i c3) {
  _mm512_store_si512(&s[y][0], c0);
  _mm512_store_si512(&s[y][1], c1);
  _mm512_store_si512(&s[y][2], c2);
  _mm512_store_si512(&s[y][3], c3);
}

// The lanes [0, count) of a register of 16 lanes of 16 bits, for any count.
std::uint16_t first16(int count) {
  if (count <= 0) return 0;
  return count >= kPairs ? std::uint16_t{0xffff}
                         : static_cast<std::uint16_t>((1U << static_cast<unsigned>(count)) - 1);
}

// out[y][0, cols) = (accumulate ? out[y][0, cols) : 0) + the sums of row y of s, narrowed, for y
// in [0, rows).
[[gnu::noinline]] void finish(const Sums& s, int rows, Rows out, int cols, bool accumulate) {
  for (int y = 0; y < rows; ++y) {
    for (int t = 0; t < 4 && t * kPairs < cols; ++t) {
      std::int16_t* o = out[y] + static_cast<std::ptrdiff_t>(t) * kPairs;
      const std::uint16_t mask = first16(cols - t * kPairs);
      __m256i v = _mm512_cvtepi32_epi16(s[y][t]);
      if (accumulate) v = _mm256_add_epi16(v, _mm256_maskz_loadu_epi16(mask, o));
      _mm256_mask_storeu_epi16(o, mask, v);
    }
  }
}

// The tile functions below for an even depth kc, from the panel's kc / 2 rows, for columns
// [0, 16 kRegs) of the panel.
template <int kRegs>
[[gnu::noinline]] void pairs6(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out,
                              int cols, bool accumulate) {
  __m512i c00 = _mm512_setzero_si512();
  __m512i c01 = c00;
  __m512i c02 = c00;
  __m512i c03 = c00;
  __m512i c10 = c00;
  __m512i c11 = c00;
  __m512i c12 = c00;
  __m512i c13 = c00;
  __m512i c20 = c00;
  __m512i c21 = c00;
  __m512i c22 = c00;
  __m512i c23 = c00;
  __m512i c30 = c00;
  __m512i c31 = c00;
  __m512i c32 = c00;
  __m512i c33 = c00;
  __m512i c40 = c00;
  __m512i c41 = c00;
  __m512i c42 = c00;
  __m512i c43 = c00;
  __m512i c50 = c00;
  __m512i c51 = c00;
  __m512i c52 = c00;
  __m512i c53 = c00;
  const std::int16_t* a0 = a[0] + k0;
  const std::int16_t* a1 = a[1] + k0;
  const std::int16_t* a2 = a[2] + k0;
  const std::int16_t* a3 = a[3] + k0;
  const std::int16_t* a4 = a[4] + k0;
  const std::int16_t* a5 = a[5] + k0;
  const std::int16_t* bq = panel;
  for (int k = 0; k < kc; k += 2, bq += kPanelRow) {
    const PanelRow b = panel_row<kRegs>(bq);
    add_pairs<kRegs>(c00, c01, c02, c03, pair_at(a0 + k), b);
    add_pairs<kRegs>(c10, c11, c12, c13, pair_at(a1 + k), b);
    add_pairs<kRegs>(c20, c21, c22, c23, pair_at(a2 + k), b);
    add_pairs<kRegs>(c30, c31, c32, c33, pair_at(a3 + k), b);
    add_pairs<kRegs>(c40, c41, c42, c43, pair_at(a4 + k), b);
    add_pairs<kRegs>(c50, c51, c52, c53, pair_at(a5 + k), b);
  }
  Sums s;  // NOLINT(*-init-variables): keep sets every element
  keep(s, 0, c00, c01, c02, c03);
  keep(s, 1, c10, c11, c12, c13);
  keep(s, 2, c20, c21, c22, c23);
  keep(s, 3, c30, c31, c32, c33);
  keep(s, 4, c40, c41, c42, c43);
  keep(s, 5, c50, c51, c52, c53);
  finish(s, kRows, out, cols, accumulate);
}

template <int kRegs>
[[gnu::noinline]] void pairs1(const std::int16_t* a0, const std::int16_t* panel, int kc, Rows out,
                              int cols, bool accumulate) {
  __m512i c0 = _mm512_setzero_si512();
  __m512i c1 = c0;
  __m512i c2 = c0;
  __m512i c3 = c0;
  const std::int16_t* bq = panel;
  for (int k = 0; k < kc; k += 2, bq += kPanelRow)
    add_pairs<kRegs>(c0, c1, c2, c3, pair_at(a0 + k), panel_row<kRegs>(bq));
  Sums s;  // NOLINT(*-init-variables): keep sets row 0, the one finish reads
  keep(s, 0, c0, c1, c2, c3);
  finish(s, 1, out, cols, accumulate);
}

// The last step k of an odd depth, as pairs (a(i, k), 0): the panel's last row pairs b's row k
// with zeros, and nothing past a row of a is read. Its own pass over the tile keeps the loops
// above to whole pairs, which g++ then keeps in registers.
struct LastStep {
  std::int16_t pairs[kRows][2];
  const std::int16_t* rows[kRows];
};

// Any depth kc, through the functions above for its even part, and for an odd last step the
// same over a panel row of that step alone.
template <int kRegs>
void tile_of(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out, int cols,
             bool accumulate) {
  const int even = kc - kc % 2;
  pairs6<kRegs>(a, k0, panel, even, out, cols, accumulate);
  if (even == kc) return;
  LastStep last{};
  for (int y = 0; y < kRows; ++y) {
    last.pairs[y][0] = a[y][k0 + even];
    last.rows[y] = last.pairs[y];
  }
  pairs6<kRegs>(last.rows, 0, panel + static_cast<std::ptrdiff_t>(even / 2) * kPanelRow, 2, out,
                cols, true);
}

template <int kRegs>
void row_of(const std::int16_t* a0, const std::int16_t* panel, int kc, Rows out, int cols,
            bool accumulate) {
  const int even = kc - kc % 2;
  pairs1<kRegs>(a0, panel, even, out, cols, accumulate);
  if (even == kc) return;
  LastStep last{};
  last.pairs[0][0] = a0[even];
  pairs1<kRegs>(last.pairs[0], panel + static_cast<std::ptrdiff_t>(even / 2) * kPanelRow, 2, out,
                cols, true);
}

// A narrow panel, of at most kNarrowCols columns, is packed otherwise: each register holds 4
// columns, one a 128-bit lane, and in each column's lane kNarrowSteps steps of the sum as 4 pairs,
// so that one vpdpwssd takes 8 steps for 4 columns where a register of the pairs' panel would
// take 2 for 16, most of them past the edge, with too few accumulators to cover its latency. A
// broadcast of 8 elements of a row of a to every 128-bit lane meets them. The lanes of a
// column's sum are added when the tile is stored.
constexpr int kQuad = 4;  // columns a register
static_assert(kNarrowSteps == 8 && kNarrowCols <= 3 * kQuad);

int quad_regs(int cols) { return (cols + kQuad - 1) / kQuad; }

// The steps [0, count) of kNarrowSteps, for any count.
std::uint8_t steps_of(int count) {
  return count >= kNarrowSteps
             ? std::uint8_t{0xff}
             : static_cast<std::uint8_t>((1U << static_cast<unsigned>(count)) - 1);
}

// a[k, k + 8) under mask, in every 128-bit lane.
__m512i eight_at(const std::int16_t* a, std::uint8_t mask) {
  return _mm512_broadcast_i32x4(_mm_maskz_loadu_epi16(mask, a));
}

// PackedKernel::pack for a narrow panel: rows [k0, k0 + kc) of the columns [j0, j0 + cols), 8 steps
// of a column side by side, 4 columns a register, zeros past kc and cols.
void pack_narrow(std::int16_t* panel, ConstRows b, int k0, int kc, int j0, int cols) {
  const int width = quad_regs(cols) * kQuad;
  std::int16_t* dst = panel;
  for (int k = 0; k < kc; k += kNarrowSteps, dst += std::ptrdiff_t{width} * kNarrowSteps) {
    for (int j = 0; j < width; ++j) {
      for (int step = 0; step < kNarrowSteps; ++step) {
        const bool inside = j < cols && k + step < kc;
        dst[std::ptrdiff_t{j} * kNarrowSteps + step] =
            inside ? b[k0 + k + step][j0 + j] : std::int16_t{0};
      }
    }
  }
}

// out[y][0, cols) = (accumulate ? out[y][0, cols) : 0) + the sums of row y of s, narrowed, for y
// in [0, rows): the four 32-bit lanes of column j's 128-bit lane added, by value, modulo 2^16.
[[gnu::noinline]] void finish_narrow(const Sums& s, int rows, Rows out, int cols, bool accumulate) {
  for (int y = 0; y < rows; ++y) {
    for (int j = 0; j < cols; ++j) {
      std::uint32_t lanes[kQuad];  // NOLINT(*-init-variables): memcpy sets them
      const char* lane = reinterpret_cast<const char*>(&s[y][j / kQuad]);
      std::memcpy(&lanes[0], lane + sizeof lanes * static_cast<unsigned>(j % kQuad), sizeof lanes);
      std::uint32_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
      if (accumulate) sum += static_cast<std::uint16_t>(out[y][j]);
      out[y][j] = static_cast<std::int16_t>(static_cast<std::uint16_t>(sum));
    }
  }
}

// The tile functions of a narrow panel, any depth kc: kRegs registers a row, 4 columns each.
template <int kRegs>
[[gnu::noinline]] void narrow6(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out,
                               int cols, bool accumulate) {
  __m512i c00 = _mm512_setzero_si512();
  __m512i c01 = c00;
  __m512i c02 = c00;
  __m512i c10 = c00;
  __m512i c11 = c00;
  __m512i c12 = c00;
  __m512i c20 = c00;
  __m512i c21 = c00;
  __m512i c22 = c00;
  __m512i c30 = c00;
  __m512i c31 = c00;
  __m512i c32 = c00;
  __m512i c40 = c00;
  __m512i c41 = c00;
  __m512i c42 = c00;
  __m512i c50 = c00;
  __m512i c51 = c00;
  __m512i c52 = c00;
  const std::int16_t* a0 = a[0] + k0;
  const std::int16_t* a1 = a[1] + k0;
  const std::int16_t* a2 = a[2] + k0;
  const std::int16_t* a3 = a[3] + k0;
  const std::int16_t* a4 = a[4] + k0;
  const std::int16_t* a5 = a[5] + k0;
  const std::int16_t* bq = panel;
  for (int k = 0; k < kc; k += kNarrowSteps, bq += kRegs * kRegister) {
    const std::uint8_t mask = steps_of(kc - k);
    const PanelRow b = panel_row<kRegs>(bq);
    add_pairs<kRegs>(c00, c01, c02, c02, eight_at(a0 + k, mask), b);
    add_pairs<kRegs>(c10, c11, c12, c12, eight_at(a1 + k, mask), b);
    add_pairs<kRegs>(c20, c21, c22, c22, eight_at(a2 + k, mask), b);
    add_pairs<kRegs>(c30, c31, c32, c32, eight_at(a3 + k, mask), b);
    add_pairs<kRegs>(c40, c41, c42, c42, eight_at(a4 + k, mask), b);
    add_pairs<kRegs>(c50, c51, c52, c52, eight_at(a5 + k, mask), b);
  }
  Sums s;  // NOLINT(*-init-variables): keep sets every register that finish_narrow reads
  keep(s, 0, c00, c01, c02, c02);
  keep(s, 1, c10, c11, c12, c12);
  keep(s, 2, c20, c21, c22, c22);
  keep(s, 3, c30, c31, c32, c32);
  keep(s, 4, c40, c41, c42, c42);
  keep(s, 5, c50, c51, c52, c52);
  finish_narrow(s, kRows, out, cols, accumulate);
}

template <int kRegs>
[[gnu::noinline]] void narrow1(const std::int16_t* a0, const std::int16_t* panel, int kc, Rows out,
                               int cols, bool accumulate) {
  __m512i c0 = _mm512_setzero_si512();
  __m512i c1 = c0;
  __m512i c2 = c0;
  const std::int16_t* bq = panel;
  for (int k = 0; k < kc; k += kNarrowSteps, bq += kRegs * kRegister)
    add_pairs<kRegs>(c0, c1, c2, c2, eight_at(a0 + k, steps_of(kc - k)), panel_row<kRegs>(bq));
  Sums s;  // NOLINT(*-init-variables): keep sets row 0, the one finish_narrow reads
  keep(s, 0, c0, c1, c2, c2);
  finish_narrow(s, 1, out, cols, accumulate);
}

// PackedKernel::tile: as many registers a row as the panel's columns fill.
void tile_pairs(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out, int cols,
                bool accumulate) {
  if (cols <= kNarrowCols) {
    switch (quad_regs(cols)) {
      case 1:
        return narrow6<1>(a, k0, panel, kc, out, cols, accumulate);
      case 2:
        return narrow6<2>(a, k0, panel, kc, out, cols, accumulate);
      default:
        return narrow6<3>(a, k0, panel, kc, out, cols, accumulate);
    }
  }
  switch ((cols + kPairs - 1) / kPairs) {
    case 1:
      return tile_of<1>(a, k0, panel, kc, out, cols, accumulate);
    case 2:
      return tile_of<2>(a, k0, panel, kc, out, cols, accumulate);
    case 3:
      return tile_of<3>(a, k0, panel, kc, out, cols, accumulate);
    default:
      return tile_of<4>(a, k0, panel, kc, out, cols, accumulate);
  }
}

// PackedKernel::row, for the rows below the last whole tile.
void row_pairs(const std::int16_t* a0, const std::int16_t* panel, int kc, Rows out, int cols,
               bool accumulate) {
  if (cols <= kNarrowCols) {
    switch (quad_regs(cols)) {
      case 1:
        return narrow1<1>(a0, panel, kc, out, cols, accumulate);
      case 2:
        return narrow1<2>(a0, panel, kc, out, cols, accumulate);
      default:
        return narrow1<3>(a0, panel, kc, out, cols, accumulate);
    }
  }
  switch ((cols + kPairs - 1) / kPairs) {
    case 1:
      return row_of<1>(a0, panel, kc, out, cols, accumulate);
    case 2:
      return row_of<2>(a0, panel, kc, out, cols, accumulate);
    case 3:
      return row_of<3>(a0, panel, kc, out, cols, accumulate);
    default:
      return row_of<4>(a0, panel, kc, out, cols, accumulate);
  }
}

// PackedKernel::pack: each pair of rows of b, 64 columns in two halves of 32, read under masks
// and interleaved in column order, the second row zeros where kc is odd; a narrow panel as
// pack_narrow packs it.
void pack(std::int16_t* panel, ConstRows b, int k0, int kc, int j0, int cols) {
  if (cols <= kNarrowCols) return pack_narrow(panel, b, k0, kc, j0, cols);
  const Mask low = first(cols);
  const Mask high = first(cols - kLanes);
  const __m512i order_first = loadu(kPairsFirst);
  const __m512i order_second = loadu(kPairsSecond);
  const __m512i zero = _mm512_setzero_si512();
  std::int16_t* dst = panel;
  for (int k = 0; k < kc; k += 2, dst += kPanelRow) {
    const std::int16_t* x = b[k0 + k] + j0;
    const std::int16_t* y = k + 1 < kc ? b[k0 + k + 1] + j0 : nullptr;
    const __m512i x0 = _mm512_maskz_loadu_epi16(low, x);
    const __m512i y0 = y != nullptr ? _mm512_maskz_loadu_epi16(low, y) : zero;
    __m512i x1 = zero;
    __m512i y1 = zero;
    if (high != 0) {
      x1 = _mm512_maskz_loadu_epi16(high, x + kLanes);
      if (y != nullptr) y1 = _mm512_maskz_loadu_epi16(high, y + kLanes);
    }
    _mm512_store_si512(dst, _mm512_permutex2var_epi16(x0, order_first, y0));
    _mm512_store_si512(dst + kLanes, _mm512_permutex2var_epi16(x0, order_second, y0));
    _mm512_store_si512(dst + 2 * kRegister, _mm512_permutex2var_epi16(x1, order_first, y1));
    _mm512_store_si512(dst + 3 * kRegister, _mm512_permutex2var_epi16(x1, order_second, y1));
  }
}

constexpr PackedKernel kPacked{kRows, kPanelCols, kMaxDepth, kBlockCols,
                               pack,  tile_pairs, row_pairs, true};

// The pairs of steps of an in-place tile from rows x and y of b (y null for a row of zeros), as
// the registers of pairs of a panel row: for one register, 16 columns as pairs in column order;
// for two, 32 columns interleaved within 128-bit lanes (vpunpcklwd, vpunpckhwd): the pairs of
// columns 8t to 8t + 3 of lane t in the first, 8t + 4 to 8t + 7 in the second; for four, the
// same for the next 32 columns in the other two. The masks take the columns past the edge.
template <int kRegs>
[[gnu::always_inline]] inline PanelRow in_place_pairs(const std::int16_t* x, const std::int16_t* y,
                                                      Mask low, Mask high, __m512i first16) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i x0 = _mm512_maskz_loadu_epi16(low, x);
  const __m512i y0 = y != nullptr ? _mm512_maskz_loadu_epi16(low, y) : zero;
  if constexpr (kRegs == 1) return {_mm512_permutex2var_epi16(x0, first16, y0), zero, zero, zero};
  const __m512i b0 = _mm512_unpacklo_epi16(x0, y0);
  const __m512i b1 = _mm512_unpackhi_epi16(x0, y0);
  if constexpr (kRegs == 2) return {b0, b1, zero, zero};
  const __m512i x1 = _mm512_maskz_loadu_epi16(high, x + kLanes);
  const __m512i y1 = y != nullptr ? _mm512_maskz_loadu_epi16(high, y + kLanes) : zero;
  return {b0, b1, _mm512_unpacklo_epi16(x1, y1), _mm512_unpackhi_epi16(x1, y1)};
}

// (v, 0) in every pair of lanes: the last step of an odd depth, built in memory as pair_at reads
// it, so that nothing past a row of a is read.
[[gnu::always_inline]] inline __m512i last_pair(std::int16_t v) {
  const std::int16_t pair[2] = {v, 0};
  return pair_at(pair);
}

// The low 16 bits of the 32-bit lanes of x and y, by value (an and), packed side by side within
// each 128-bit lane: those of x's lane t, then those of y's. In place, that is 8t to 8t + 3 and
// 8t + 4 to 8t + 7, 32 columns in order, where two vpmovdw, an insert and a vpermq were.
[[gnu::always_inline]] inline __m512i narrow_pairs(__m512i x, __m512i y) {
  const __m512i low = _mm512_set1_epi32(0xffff);
  return _mm512_packus_epi32(_mm512_and_si512(x, low), _mm512_and_si512(y, low));
}

void keep1(Sums& s, int y, __m512i c0) { _mm512_store_si512(&s[y][0], c0); }

void keep2(Sums& s, int y, __m512i c0, __m512i c1) {
  _mm512_store_si512(&s[y][0], c0);
  _mm512_store_si512(&s[y][1], c1);
}

// A row of an in-place tile's sums, as the loop leaves them in kRegs registers.
template <int kRegs>
[[gnu::always_inline]] inline void keep_row(Sums& s, int y, __m512i c0, __m512i c1, __m512i c2,
                                            __m512i c3) {
  if constexpr (kRegs == 1) keep1(s, y, c0);
  if constexpr (kRegs == 2) keep2(s, y, c0, c1);
  if constexpr (kRegs == 4) keep(s, y, c0, c1, c2, c3);
}

// r[y][j0, j0 + 16 kRegs) under the masks = an in-place tile's sums, narrowed, for y in
// [0, rows). One register's are in column order already.
template <int kRegs>
[[gnu::noinline]] void finish_in_place(const Sums& s, int rows, Rows r, int j0, Mask low,
                                       Mask high) {
  for (int y = 0; y < rows; ++y) {
    std::int16_t* out = r[y] + j0;
    if constexpr (kRegs == 1) {
      _mm256_mask_storeu_epi16(out, static_cast<std::uint16_t>(low),
                               _mm512_cvtepi32_epi16(s[y][0]));
    } else {
      _mm512_mask_storeu_epi16(out, low, narrow_pairs(s[y][0], s[y][1]));
      if constexpr (kRegs == 4)
        _mm512_mask_storeu_epi16(out + kLanes, high, narrow_pairs(s[y][2], s[y][3]));
    }
  }
}

// The rows of an in-place tile of kRegs registers a row: the most whose accumulators, with
// kRegs registers of b and a broadcast, fit the 32 registers.
template <int kRegs>
constexpr int kTileRowsOf = kRegs == 4 ? kWideRows : kInPlaceRows;

// A row of an in-place tile: its accumulators, as many as the tile's registers a row, and its
// row of a.
struct TileRow {
  __m512i c0, c1, c2, c3;
  // cppcheck-suppress unusedStructMember ; add_row reads it, in a template cppcheck leaves out
  const std::int16_t* a;
};

// The tile's rows += their pairs of steps k and k + 1 of a times those of b in p; for the last
// step of an odd depth, kLast, (a(y, k), 0).
template <int kRegs, bool kLast>
[[gnu::always_inline]] inline void add_row(TileRow& t, int k, const PanelRow& p) {
  add_pairs<kRegs>(t.c0, t.c1, t.c2, t.c3, kLast ? last_pair(t.a[k]) : pair_at(t.a + k), p);
}

template <int kTileRows, int kRegs, bool kLast>
[[gnu::always_inline]] inline void add_rows(TileRow& t0, TileRow& t1, TileRow& t2, TileRow& t3,
                                            TileRow& t4, TileRow& t5, TileRow& t6, TileRow& t7,
                                            int k, const PanelRow& p) {
  add_row<kRegs, kLast>(t0, k, p);
  if constexpr (kTileRows > 1) add_row<kRegs, kLast>(t1, k, p);
  if constexpr (kTileRows > 2) add_row<kRegs, kLast>(t2, k, p);
  if constexpr (kTileRows > 3) add_row<kRegs, kLast>(t3, k, p);
  if constexpr (kTileRows > 4) add_row<kRegs, kLast>(t4, k, p);
  if constexpr (kTileRows > 5) add_row<kRegs, kLast>(t5, k, p);
  if constexpr (kTileRows > 6) add_row<kRegs, kLast>(t6, k, p);
  if constexpr (kTileRows > 7) add_row<kRegs, kLast>(t7, k, p);
}

// r[y][j0 + c] = sum over k in [0, m) of a[y][k] * b[k][j0 + c], for y in [0, kTileRows) and c
// in [0, cols), cols at most 16 kRegs, any depth m: a tile in place, whose sums stay in
// registers over the whole depth. The rows below the last whole tile go together in a tile of
// their own, whose accumulators still cover the latency of vpdpwssd where one row at a time did
// not.
template <int kTileRows, int kRegs>
[[gnu::noinline]] void in_place_tile(ConstRows a, ConstRows b, int j0, int m, int cols, Rows r) {
  static_assert(kTileRows >= 1 && kTileRows <= kTileRowsOf<kRegs> && kInPlaceRows == 8);
  static_assert(kRegs == 1 || kRegs == 2 || kRegs == 4);
  const Mask low = first(cols);
  const Mask high = first(cols - kLanes);
  const __m512i zero = _mm512_setzero_si512();
  // Rows past kTileRows are never read: a's row table may end before them.
  const auto row = [&](int y) {
    return TileRow{zero, zero, zero, zero, y < kTileRows ? a[y] : a[0]};
  };
  TileRow t0 = row(0);
  TileRow t1 = row(1);
  TileRow t2 = row(2);
  TileRow t3 = row(3);
  TileRow t4 = row(4);
  TileRow t5 = row(5);
  TileRow t6 = row(6);
  TileRow t7 = row(7);
  const __m512i first16 = loadu(kPairsFirst);
  const int even = m - m % 2;
  if (even != m) {
    // The last step of an odd depth, first: b's row m - 1 paired with zeros, (a(y, m - 1), 0).
    // Taken before the loop rather than after it, g++ keeps the accumulators in registers.
    const PanelRow p = in_place_pairs<kRegs>(b[even] + j0, nullptr, low, high, first16);
    add_rows<kTileRows, kRegs, true>(t0, t1, t2, t3, t4, t5, t6, t7, even, p);
  }
  for (int k = 0; k < even; k += 2) {
    const PanelRow p = in_place_pairs<kRegs>(b[k] + j0, b[k + 1] + j0, low, high, first16);
    add_rows<kTileRows, kRegs, false>(t0, t1, t2, t3, t4, t5, t6, t7, k, p);
  }
  Sums s;  // NOLINT(*-init-variables): keep_row sets the registers of the rows that finish reads
  keep_row<kRegs>(s, 0, t0.c0, t0.c1, t0.c2, t0.c3);
  keep_row<kRegs>(s, 1, t1.c0, t1.c1, t1.c2, t1.c3);
  keep_row<kRegs>(s, 2, t2.c0, t2.c1, t2.c2, t2.c3);
  keep_row<kRegs>(s, 3, t3.c0, t3.c1, t3.c2, t3.c3);
  keep_row<kRegs>(s, 4, t4.c0, t4.c1, t4.c2, t4.c3);
  keep_row<kRegs>(s, 5, t5.c0, t5.c1, t5.c2, t5.c3);
  keep_row<kRegs>(s, 6, t6.c0, t6.c1, t6.c2, t6.c3);
  keep_row<kRegs>(s, 7, t7.c0, t7.c1, t7.c2, t7.c3);
  finish_in_place<kRegs>(s, kTileRows, r, j0, low, high);
}

// The rows [0, rows) of a tile in place, rows fewer than kTileRowsOf<kRegs>: the edge's tile.
template <int kRegs>
void in_place_edge(int rows, ConstRows a, ConstRows b, int j0, int m, int cols, Rows r) {
  constexpr int kTile = kTileRowsOf<kRegs>;
  static_assert(kTile <= 8);
  switch (rows) {
    case 1:
      return in_place_tile<1, kRegs>(a, b, j0, m, cols, r);
    case 2:
      return in_place_tile<2, kRegs>(a, b, j0, m, cols, r);
    case 3:
      return in_place_tile<3, kRegs>(a, b, j0, m, cols, r);
    case 4:
      return in_place_tile<4, kRegs>(a, b, j0, m, cols, r);
    case 5:
      return in_place_tile<5, kRegs>(a, b, j0, m, cols, r);
    case 6:
      if constexpr (kTile > 6) return in_place_tile<6, kRegs>(a, b, j0, m, cols, r);
      return;
    case 7:
      if constexpr (kTile > 7) return in_place_tile<7, kRegs>(a, b, j0, m, cols, r);
      return;
    default:
      return;
  }
}

// The columns [j0, j0 + cols) of r, cols at most 16 kRegs, every row.
template <int kRegs>
void in_place_cols(Rows r, ConstRows a, ConstRows b, int n, int m, int j0, int cols) {
  constexpr int kTile = kTileRowsOf<kRegs>;
  int i = 0;
  for (; i + kTile <= n; i += kTile) in_place_tile<kTile, kRegs>(a + i, b, j0, m, cols, r + i);
  in_place_edge<kRegs>(n - i, a + i, b, j0, m, cols, r + i);
}

// NOLINTEND(*-avoid-c-arrays, cppcoreguidelines-pro-bounds-array-to-pointer-decay)

}  // namespace

bool uses_scratch(int n, int m, int l) {
  return n >= kPackFromRows && m >= 2 && l > 0 &&
         static_cast<std::ptrdiff_t>(m) * static_cast<std::ptrdiff_t>(l) >= kPackFrom;
}

void in_place(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  for (int j0 = 0; j0 < l;) {
    const int cols = l - j0;
    if (cols > kInPlaceCols) {
      in_place_cols<4>(r, a, b, n, m, j0, cols < kWideCols ? cols : kWideCols);
      j0 += kWideCols;
    } else {
      if (cols > kPairs)
        in_place_cols<2>(r, a, b, n, m, j0, cols);
      else
        in_place_cols<1>(r, a, b, n, m, j0, cols);
      return;
    }
  }
}

void packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  multiply_packed(r, a, b, n, m, l, kPacked);
}

void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  if (uses_scratch(n, m, l))
    packed(r, a, b, n, m, l);
  else
    in_place(r, a, b, n, m, l);
}

#if defined(MATRIX_AVX512VNNI_EMULATED)
}  // namespace emulated
#endif
}  // namespace product::avx512vnni
