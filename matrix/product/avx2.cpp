// r is made in tiles of kRows rows, whose accumulators (two registers of kLanes elements per
// row), two registers of b and one broadcast from a fit in the sixteen ymm registers. vpmullw
// and vpaddw keep the low 16 bits of the exact product and sum, so each element is the sum of its
// products modulo 2^16, only grouped differently: the textbook loop's result to the bit.
//
// A product of fewer than kPackFromRows rows, or whose b has fewer than kPackFrom elements, reads
// b straight from its rows, in tiles of kRows x kInPlaceCols; its edges go through the plain
// loop. Larger ones go through the packed driver (packed.h) with this file's tiles of kRows rows
// by one panel of kPanelCols columns.
//
// The tile kernels keep their accumulators in named variables and stay out of line, with their
// stores in a function of their own: g++ spills arrays of vector accumulators, kernels inlined
// into their driver, and accumulators that are still live in a long epilogue.
//
// Compiled for AVX2, this file calls nothing defined in a header but the intrinsics, and keeps
// its own functions in an anonymous namespace: an inline function of a header used here would be
// emitted here as a weak symbol, compiled for AVX2, which the linker may pick for callers on any
// CPU (tests/kernel-objects.cmake holds the object to it).

#include "avx2.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "params.h"

namespace product::avx2 {
namespace {

// The fixed tables and buffers here are plain arrays, which decay to the intrinsics' pointers:
// std::array's members would be emitted in this file (see above).
// NOLINTBEGIN(*-avoid-c-arrays, cppcoreguidelines-pro-bounds-array-to-pointer-decay)

static_assert(kLanes == 16 && kRows == 6 && kInPlaceCols == 2 * kLanes && kPanelCols == kLanes,
              "the tile kernels have 6 rows of two ymm registers of 16 elements");

// count * size as an offset, computed wide: packed.h's offset, which used here would be emitted
// here.
std::ptrdiff_t times(int count, int size) {
  return static_cast<std::ptrdiff_t>(count) * static_cast<std::ptrdiff_t>(size);
}

__m256i load(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

void store(std::int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

__m256i madd(__m256i c, __m256i x, __m256i y) {
  return _mm256_add_epi16(c, _mm256_mullo_epi16(x, y));
}

// r[i][j0, j0 + kInPlaceCols) = sum over k in [0, m) of a[i][k] * b[k][j0, j0 + kInPlaceCols),
// for i in [0, kRows).
[[gnu::noinline]] void tile6(ConstRows a, ConstRows b, int j0, int m, Rows r) {
  __m256i c00 = _mm256_setzero_si256();
  __m256i c01 = c00;
  __m256i c10 = c00;
  __m256i c11 = c00;
  __m256i c20 = c00;
  __m256i c21 = c00;
  __m256i c30 = c00;
  __m256i c31 = c00;
  __m256i c40 = c00;
  __m256i c41 = c00;
  __m256i c50 = c00;
  __m256i c51 = c00;
  const std::int16_t* a0 = a[0];
  const std::int16_t* a1 = a[1];
  const std::int16_t* a2 = a[2];
  const std::int16_t* a3 = a[3];
  const std::int16_t* a4 = a[4];
  const std::int16_t* a5 = a[5];
  for (int k = 0; k < m; ++k) {
    const std::int16_t* bk = b[k] + j0;
    const __m256i b0 = load(bk);
    const __m256i b1 = load(bk + kLanes);
    __m256i x = _mm256_set1_epi16(a0[k]);
    c00 = madd(c00, x, b0);
    c01 = madd(c01, x, b1);
    x = _mm256_set1_epi16(a1[k]);
    c10 = madd(c10, x, b0);
    c11 = madd(c11, x, b1);
    x = _mm256_set1_epi16(a2[k]);
    c20 = madd(c20, x, b0);
    c21 = madd(c21, x, b1);
    x = _mm256_set1_epi16(a3[k]);
    c30 = madd(c30, x, b0);
    c31 = madd(c31, x, b1);
    x = _mm256_set1_epi16(a4[k]);
    c40 = madd(c40, x, b0);
    c41 = madd(c41, x, b1);
    x = _mm256_set1_epi16(a5[k]);
    c50 = madd(c50, x, b0);
    c51 = madd(c51, x, b1);
  }
  store(r[0] + j0, c00);
  store(r[0] + j0 + kLanes, c01);
  store(r[1] + j0, c10);
  store(r[1] + j0 + kLanes, c11);
  store(r[2] + j0, c20);
  store(r[2] + j0 + kLanes, c21);
  store(r[3] + j0, c30);
  store(r[3] + j0 + kLanes, c31);
  store(r[4] + j0, c40);
  store(r[4] + j0 + kLanes, c41);
  store(r[5] + j0, c50);
  store(r[5] + j0 + kLanes, c51);
}

// The same for one row, for the rows below the last whole tile.
[[gnu::noinline]] void tile1(const std::int16_t* a0, ConstRows b, int j0, int m,
                             std::int16_t* out) {
  __m256i c0 = _mm256_setzero_si256();
  __m256i c1 = c0;
  for (int k = 0; k < m; ++k) {
    const std::int16_t* bk = b[k] + j0;
    const __m256i x = _mm256_set1_epi16(a0[k]);
    c0 = madd(c0, x, load(bk));
    c1 = madd(c1, x, load(bk + kLanes));
  }
  store(out, c0);
  store(out + kLanes, c1);
}

// The packed tiles take the steps of the sum in pairs. Row q of a panel (see PackedKernel),
// its 16 columns in 32 elements, in two registers:
//
//   x0 y0 x1 y1 ... x7 y7 | x8 y8 ... x15 y15      x = b(2q, j0 + c), y = b(2q + 1, j0 + c)
//
// One 32-bit broadcast puts (a(i, 2q), a(i, 2q + 1)) in every pair of lanes, so one vpmullw
// multiplies 8 columns for two steps, and the two accumulators of a tile row hold its 16 columns
// as pairs of partial sums, added together at the end (see column_sums). A 32-bit broadcast
// from memory is a load and nothing more, where a 16-bit one also takes a shuffle, which
// competes with the adds.

__m256i broadcast_pair(const std::int16_t* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return _mm256_set1_epi32(v);
}

// The accumulators of a tile, two registers per row, as the kernels leave them.
using Partial = std::int16_t[kRows][2 * kPanelCols];

// Row i of a Partial, the two accumulators of a tile row.
void keep(std::int16_t* row, __m256i lo, __m256i hi) {
  store(row, lo);
  store(row + kLanes, hi);
}

// The 16 column sums of a tile row, from the pairs of partial sums in its two accumulators: e
// the sum of a column's even steps, o of its odd ones, S = e + o, "|" between 128-bit lanes.
//
//   lo, 16-bit lanes:        e0 o0 e1 o1 e2 o2 e3 o3 | e4 o4 e5 o5 e6 o6 e7 o7
//   s0, 32-bit lanes:        S0    S1    S2    S3    | S4    S5    S6    S7
//   s1, from hi:             S8    S9    S10   S11   | S12   S13   S14   S15
//   packus_epi32(s0, s1):    S0-S3  S8-S11           | S4-S7  S12-S15     (per 128-bit lane)
//   permute4x64 0xd8, the quarters in the order 0 2 1 3:
//                            S0-S3  S4-S7            | S8-S11  S12-S15
//
// The low half of each 32-bit lane is the sum, the high half zero, so packus saturates nothing.
__m256i column_sums(const std::int16_t* partial) {
  const __m256i low_half = _mm256_set1_epi32(0xffff);
  const __m256i lo = load(partial);
  const __m256i hi = load(partial + kLanes);
  const __m256i s0 = _mm256_and_si256(_mm256_add_epi16(lo, _mm256_srli_epi32(lo, 16)), low_half);
  const __m256i s1 = _mm256_and_si256(_mm256_add_epi16(hi, _mm256_srli_epi32(hi, 16)), low_half);
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(s0, s1), 0xd8);
}

// out[i][0, cols) = (accumulate ? out[i][0, cols) : 0) + the column sums of row i of p, for i
// in [0, rows).
[[gnu::noinline]] void finish(const Partial& p, int rows, Rows out, int cols, bool accumulate) {
  const bool whole = cols == kPanelCols;
  const auto bytes = static_cast<std::size_t>(cols) * sizeof(std::int16_t);
  for (int y = 0; y < rows; ++y) {
    __m256i v = column_sums(p[y]);
    std::int16_t edge[kPanelCols] = {};
    std::int16_t* o = whole ? out[y] : edge;
    if (!whole && accumulate) std::memcpy(o, out[y], bytes);
    if (accumulate) v = _mm256_add_epi16(load(o), v);
    store(o, v);
    if (!whole) std::memcpy(out[y], o, bytes);
  }
}

// PackedKernel::tile.
[[gnu::noinline]] void pairs6(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out,
                              int cols, bool accumulate) {
  __m256i c00 = _mm256_setzero_si256();
  __m256i c01 = c00;
  __m256i c10 = c00;
  __m256i c11 = c00;
  __m256i c20 = c00;
  __m256i c21 = c00;
  __m256i c30 = c00;
  __m256i c31 = c00;
  __m256i c40 = c00;
  __m256i c41 = c00;
  __m256i c50 = c00;
  __m256i c51 = c00;
  const std::int16_t* a0 = a[0] + k0;
  const std::int16_t* a1 = a[1] + k0;
  const std::int16_t* a2 = a[2] + k0;
  const std::int16_t* a3 = a[3] + k0;
  const std::int16_t* a4 = a[4] + k0;
  const std::int16_t* a5 = a[5] + k0;
  // Unrolled once: with clang++, the best of 12 runs rose by 2 to 4 points of the peak on a core
  // with two vpmullw a cycle, and by up to 1% on one with one.
#pragma GCC unroll 2
  for (int k = 0; k < kc; k += 2) {
    const std::int16_t* bk = panel + times(k, kPanelCols);
    const __m256i b0 = load(bk);
    const __m256i b1 = load(bk + kLanes);
    __m256i x = broadcast_pair(a0 + k);
    c00 = madd(c00, x, b0);
    c01 = madd(c01, x, b1);
    x = broadcast_pair(a1 + k);
    c10 = madd(c10, x, b0);
    c11 = madd(c11, x, b1);
    x = broadcast_pair(a2 + k);
    c20 = madd(c20, x, b0);
    c21 = madd(c21, x, b1);
    x = broadcast_pair(a3 + k);
    c30 = madd(c30, x, b0);
    c31 = madd(c31, x, b1);
    x = broadcast_pair(a4 + k);
    c40 = madd(c40, x, b0);
    c41 = madd(c41, x, b1);
    x = broadcast_pair(a5 + k);
    c50 = madd(c50, x, b0);
    c51 = madd(c51, x, b1);
  }
  Partial p;
  keep(p[0], c00, c01);
  keep(p[1], c10, c11);
  keep(p[2], c20, c21);
  keep(p[3], c30, c31);
  keep(p[4], c40, c41);
  keep(p[5], c50, c51);
  finish(p, kRows, out, cols, accumulate);
}

// PackedKernel::row, for the rows below the last whole tile.
[[gnu::noinline]] void pairs1(const std::int16_t* a0, const std::int16_t* panel, int kc, Rows out,
                              int cols, bool accumulate) {
  __m256i c0 = _mm256_setzero_si256();
  __m256i c1 = c0;
  for (int k = 0; k < kc; k += 2) {
    const std::int16_t* bk = panel + times(k, kPanelCols);
    const __m256i x = broadcast_pair(a0 + k);
    c0 = madd(c0, x, load(bk));
    c1 = madd(c1, x, load(bk + kLanes));
  }
  Partial p;
  keep(p[0], c0, c1);
  finish(p, 1, out, cols, accumulate);
}

// PackedKernel::pack.
void pack(std::int16_t* panel, ConstRows b, int k0, int kc, int j0, int cols) {
  for (int k = 0; k < kc; k += 2) {
    std::int16_t* dst = panel + times(k, kPanelCols);
    const std::int16_t* first = b[k0 + k] + j0;
    const std::int16_t* second = b[k0 + k + 1] + j0;
    if (cols == kPanelCols) {
      // x, y: rows k0 + k and k0 + k + 1 of b, columns 0 to 15 of the panel; "|" between
      // 128-bit lanes, which unpack interleaves separately:
      //
      //   unpacklo(x, y):        x0 y0 .. x3 y3     | x8 y8 .. x11 y11
      //   unpackhi(x, y):        x4 y4 .. x7 y7     | x12 y12 .. x15 y15
      //   permute2x128 0x20, lo's low lane, hi's low lane:
      //                          x0 y0 .. x3 y3     | x4 y4 .. x7 y7       columns 0-7
      //   permute2x128 0x31, lo's high lane, hi's high lane:
      //                          x8 y8 .. x11 y11   | x12 y12 .. x15 y15   columns 8-15
      const __m256i x = load(first);
      const __m256i y = load(second);
      const __m256i lo = _mm256_unpacklo_epi16(x, y);
      const __m256i hi = _mm256_unpackhi_epi16(x, y);
      store(dst, _mm256_permute2x128_si256(lo, hi, 0x20));
      store(dst + kLanes, _mm256_permute2x128_si256(lo, hi, 0x31));
      continue;
    }
    interleave_edge(dst, first, second, cols, kPanelCols);
  }
}

constexpr PackedKernel kPacked{kRows, kPanelCols, kMaxDepth, kBlockCols,
                               pack,  pairs6,     pairs1,    false};

// NOLINTEND(*-avoid-c-arrays, cppcoreguidelines-pro-bounds-array-to-pointer-decay)

}  // namespace

bool uses_scratch(int n, int m, int l) {
  return n >= kPackFromRows && m >= 2 && l > 0 && times(m, l) >= kPackFrom;
}

void in_place(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  const int full = l - l % kInPlaceCols;
  for (int j0 = 0; j0 < full; j0 += kInPlaceCols) {
    int i = 0;
    for (; i + kRows <= n; i += kRows) tile6(a + i, b, j0, m, r + i);
    for (; i < n; ++i) tile1(a[i], b, j0, m, r[i] + j0);
  }
  multiply_rows(r, a, b, m, 0, n, full, l);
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

}  // namespace product::avx2
