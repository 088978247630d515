// vpdpwssd multiplies the 16-bit lanes of two registers and adds the two products of each pair of
// lanes into the 32-bit lane they share. With (a(i, 2q), a(i, 2q + 1)) broadcast to every pair
// and (b(2q, j), b(2q + 1, j)) in the pair of column j, one instruction takes two steps of the
// sum for 16 columns. Its 32-bit sums wrap, and their low 16 bits are the sums modulo 2^16: the
// accumulators are narrowed only when a tile is stored, and each element is the textbook loop's
// to the bit. An odd depth pairs its last step with zeros.
//
// A product of fewer than kPackFromRows rows, or whose b has fewer than kPackFrom elements, reads
// b straight from its rows, in tiles of kRows x kInPlaceCols; each pair of rows of b is
// interleaved in registers, within 128-bit lanes, and the columns put back in order as the tile
// is stored. Larger ones go through the packed driver (packed.h), with panels of kPanelCols
// columns interleaved once, in order, for every tile of kRows rows that passes them. The edges
// are masked: nothing past a row's end is read or written.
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
// The in-place tiles' sums in column order: unpacking took the pairs of columns 8t to 8t + 3 of
// each 128-bit lane t of 32 columns into one accumulator, lo, and those of 8t + 4 to 8t + 7 into
// the other, hi; narrowed side by side, lo then hi, they hold their columns in 64-bit groups of
// four, which _mm512_permutexvar_epi64 puts in this order.
constexpr std::int64_t kInPlaceOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};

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

// Rows x and y of b, 32 columns from x and y under mask, interleaved as pairs within each 128-bit
// lane: the pairs of columns 8t to 8t + 3 of lane t in lo, of 8t + 4 to 8t + 7 in hi.
struct Interleaved {
  __m512i lo, hi;
};

[[gnu::always_inline]] inline Interleaved pairs_of(const std::int16_t* x, const std::int16_t* y,
                                                   Mask mask) {
  const __m512i first_row = _mm512_maskz_loadu_epi16(mask, x);
  const __m512i second_row = _mm512_maskz_loadu_epi16(mask, y);
  return {_mm512_unpacklo_epi16(first_row, second_row),
          _mm512_unpackhi_epi16(first_row, second_row)};
}

// An in-place tile row's two accumulators += the pairs in x times two interleaved rows of b.
[[gnu::always_inline]] inline void add2(__m512i& c0, __m512i& c1, __m512i x, const Interleaved& b) {
  c0 = dot(c0, x, b.lo);
  c1 = dot(c1, x, b.hi);
}

// The packed tiles' sums as the loops leave them, in 32-bit lanes: a row's four registers of 16
// columns. The loops only store them, and finish narrows them: with more done after the loop,
// g++ kept accumulators on the stack within it.
using Sums = __m512i[kRows][4];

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

// PackedKernel::tile: as many registers a row as the panel's columns fill.
void tile_pairs(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out, int cols,
                bool accumulate) {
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
// and interleaved in column order, the second row zeros where kc is odd.
void pack(std::int16_t* panel, ConstRows b, int k0, int kc, int j0, int cols) {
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

// out[y][j0, j0 + 32) under mask (+)= an in-place tile's sums, s[y][0] and s[y][1] as the loop
// leaves them, narrowed and put back in column order, for y in [0, rows).
[[gnu::noinline]] void finish_in_place(const Sums& s, int rows, Rows out, int j0, Mask mask,
                                       bool accumulate) {
  const __m512i order = loadu(kInPlaceOrder);
  for (int y = 0; y < rows; ++y) {
    const __m512i lo =
        _mm512_inserti64x4(_mm512_setzero_si512(), _mm512_cvtepi32_epi16(s[y][0]), 0);
    const __m512i both = _mm512_inserti64x4(lo, _mm512_cvtepi32_epi16(s[y][1]), 1);
    __m512i v = _mm512_permutexvar_epi64(order, both);
    if (accumulate) v = _mm512_add_epi16(v, _mm512_maskz_loadu_epi16(mask, out[y] + j0));
    _mm512_mask_storeu_epi16(out[y] + j0, mask, v);
  }
}

void keep2(Sums& s, int y, __m512i c0, __m512i c1) {
  _mm512_store_si512(&s[y][0], c0);
  _mm512_store_si512(&s[y][1], c1);
}

// r[y][j0 + c] (+)= sum over k in [0, m) of a[y][k] * b[k][j0 + c], for y in [0, kTileRows)
// and the columns c of mask, m even: a whole tile, or the rows below the last one together,
// whose accumulators then still cover the latency of vpdpwssd.
template <int kTileRows>
[[gnu::noinline]] void in_place_sums(ConstRows a, ConstRows b, int j0, int m, Mask mask, Rows r,
                                     bool accumulate) {
  static_assert(kTileRows >= 1 && kTileRows <= kRows);
  __m512i c00 = _mm512_setzero_si512();
  __m512i c01 = c00;
  __m512i c10 = c00;
  __m512i c11 = c00;
  __m512i c20 = c00;
  __m512i c21 = c00;
  __m512i c30 = c00;
  __m512i c31 = c00;
  __m512i c40 = c00;
  __m512i c41 = c00;
  __m512i c50 = c00;
  __m512i c51 = c00;
  // Rows past kTileRows are never read: a's row table may end before them.
  const std::int16_t* a0 = a[0];
  const std::int16_t* a1 = kTileRows > 1 ? a[1] : a0;
  const std::int16_t* a2 = kTileRows > 2 ? a[2] : a0;
  const std::int16_t* a3 = kTileRows > 3 ? a[3] : a0;
  const std::int16_t* a4 = kTileRows > 4 ? a[4] : a0;
  const std::int16_t* a5 = kTileRows > 5 ? a[5] : a0;
  for (int k = 0; k < m; k += 2) {
    const Interleaved pairs = pairs_of(b[k] + j0, b[k + 1] + j0, mask);
    add2(c00, c01, pair_at(a0 + k), pairs);
    if constexpr (kTileRows > 1) add2(c10, c11, pair_at(a1 + k), pairs);
    if constexpr (kTileRows > 2) add2(c20, c21, pair_at(a2 + k), pairs);
    if constexpr (kTileRows > 3) add2(c30, c31, pair_at(a3 + k), pairs);
    if constexpr (kTileRows > 4) add2(c40, c41, pair_at(a4 + k), pairs);
    if constexpr (kTileRows > 5) add2(c50, c51, pair_at(a5 + k), pairs);
  }
  Sums s;  // NOLINT(*-init-variables): keep2 sets both registers of the rows that finish reads
  keep2(s, 0, c00, c01);
  keep2(s, 1, c10, c11);
  keep2(s, 2, c20, c21);
  keep2(s, 3, c30, c31);
  keep2(s, 4, c40, c41);
  keep2(s, 5, c50, c51);
  finish_in_place(s, kTileRows, r, j0, mask, accumulate);
}

// The last step of an odd depth m in place: pairs (a(i, m - 1), 0) times b's row m - 1 paired
// with itself, which the zeros leave out.
struct LastRowOfB {
  const std::int16_t* rows[2];
};

// r[y][j0, j0 + 32) under mask = the sums for rows y in [0, kTileRows) of a, any depth m.
template <int kTileRows>
void in_place_tile(ConstRows a, ConstRows b, int j0, int m, Mask mask, Rows r) {
  const int even = m - m % 2;
  in_place_sums<kTileRows>(a, b, j0, even, mask, r, false);
  if (even == m) return;
  LastStep last{};
  for (int y = 0; y < kTileRows; ++y) {
    last.pairs[y][0] = a[y][even];
    last.rows[y] = last.pairs[y];
  }
  const LastRowOfB last_b{{b[even], b[even]}};
  in_place_sums<kTileRows>(last.rows, last_b.rows, j0, 2, mask, r, true);
}

// The rows below the last whole tile, fewer than kRows, together.
void in_place_edge(int rows, ConstRows a, ConstRows b, int j0, int m, Mask mask, Rows r) {
  switch (rows) {
    case 1:
      return in_place_tile<1>(a, b, j0, m, mask, r);
    case 2:
      return in_place_tile<2>(a, b, j0, m, mask, r);
    case 3:
      return in_place_tile<3>(a, b, j0, m, mask, r);
    case 4:
      return in_place_tile<4>(a, b, j0, m, mask, r);
    case 5:
      return in_place_tile<5>(a, b, j0, m, mask, r);
    default:
      return;
  }
}

// NOLINTEND(*-avoid-c-arrays, cppcoreguidelines-pro-bounds-array-to-pointer-decay)

}  // namespace

bool uses_scratch(int n, int m, int l) {
  return n >= kPackFromRows && m >= 2 && l > 0 &&
         static_cast<std::ptrdiff_t>(m) * static_cast<std::ptrdiff_t>(l) >= kPackFrom;
}

void in_place(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  for (int j0 = 0; j0 < l; j0 += kInPlaceCols) {
    const Mask mask = first(l - j0);
    int i = 0;
    for (; i + kRows <= n; i += kRows) in_place_tile<kRows>(a + i, b, j0, m, mask, r + i);
    in_place_edge(n - i, a + i, b, j0, m, mask, r + i);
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
