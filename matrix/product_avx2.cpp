// The AVX2 product kernel. This file alone is compiled with -mavx2; product.cpp calls into it
// only on a CPU that has AVX2.
//
// r is made in tiles of 6 rows by 32 columns (two registers of 16 elements per row), whose
// twelve accumulators, two registers of b and one broadcast element of a fit in the sixteen ymm
// registers. Per step k a tile takes 32 elements of row k of b and one element of each of its
// rows of a: twelve vpmullw and twelve vpaddw. The low 16 bits of a product and of a sum are
// those of the exact ones, so the result is the textbook loop's to the bit.
//
// Small products read b straight from its rows. Larger ones copy a block of b, at most kMaxDepth
// rows by kBlockCols columns, into one scratch buffer laid out as panels of 32 columns, each
// kc rows deep and contiguous, padded with zeros past the last column: a panel then stays in L1
// while the tiles of every row of a pass it, and the tiles need no column edge case. The depth
// of the product is split into blocks of equal size, so there is no short last block.
//
// The tile kernels take their accumulators as named variables and stay out of line: g++ spills
// arrays of vector accumulators and kernels inlined into their driver.

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "product.h"
#include "wrap.h"

namespace product {
namespace {

using Rows = std::int16_t* const*;
using ConstRows = const std::int16_t* const*;

constexpr int kRows = 6;
constexpr int kPanel = 32;
constexpr int kMaxDepth = 256;
constexpr int kBlockCols = 128;


// Below this many elements of b, it is read in place.
constexpr long kPackFrom = 16 * 1024;

// Row k of b at column j0, from b's own rows.
struct InPlace {
  ConstRows b;
  int j0;
  const std::int16_t* row(int k) const { return b[k] + j0; }
};

__m256i load(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

void store(std::int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

__m256i madd(__m256i c, __m256i x, __m256i y) {
  return _mm256_add_epi16(c, _mm256_mullo_epi16(x, y));
}

// Where the tile ends before 32 columns, it goes through this buffer.
struct Edge {
  std::int16_t t[kRows][kPanel];
};

// Reads row i of the tile into two registers: out[i][0, cols) when accumulating, else zeros.
void start(std::int16_t* const* out, int i, int cols, bool accumulate, Edge& e, __m256i& lo,
           __m256i& hi) {
  if (!accumulate) {
    lo = _mm256_setzero_si256();
    hi = _mm256_setzero_si256();
    return;
  }
  const std::int16_t* p = out[i];
  if (cols < kPanel) {
    std::memcpy(e.t[i], p, static_cast<std::size_t>(cols) * sizeof(std::int16_t));
    p = e.t[i];
  }
  lo = load(p);
  hi = load(p + 16);
}

void finish(std::int16_t* const* out, int i, int cols, Edge& e, __m256i lo, __m256i hi) {
  if (cols == kPanel) {
    store(out[i], lo);
    store(out[i] + 16, hi);
    return;
  }
  store(e.t[i], lo);
  store(e.t[i] + 16, hi);
  std::memcpy(out[i], e.t[i], static_cast<std::size_t>(cols) * sizeof(std::int16_t));
}

// out[i][0, cols) (+)= sum over k in [0, kc) of a[i][k] * b.row(k)[0, cols), for i in [0, 6),
// adding to out when accumulate is set. b.row(k) has 32 readable elements.
template <class B>
__attribute__((noinline)) void tile6(const std::int16_t* const* a, int k0, B b, int kc,
                                     std::int16_t* const* out, int cols, bool accumulate) {
  Edge e;
  __m256i c00, c01, c10, c11, c20, c21, c30, c31, c40, c41, c50, c51;
  start(out, 0, cols, accumulate, e, c00, c01);
  start(out, 1, cols, accumulate, e, c10, c11);
  start(out, 2, cols, accumulate, e, c20, c21);
  start(out, 3, cols, accumulate, e, c30, c31);
  start(out, 4, cols, accumulate, e, c40, c41);
  start(out, 5, cols, accumulate, e, c50, c51);
  const std::int16_t* a0 = a[0] + k0;
  const std::int16_t* a1 = a[1] + k0;
  const std::int16_t* a2 = a[2] + k0;
  const std::int16_t* a3 = a[3] + k0;
  const std::int16_t* a4 = a[4] + k0;
  const std::int16_t* a5 = a[5] + k0;
  for (int k = 0; k < kc; ++k) {
    const std::int16_t* bk = b.row(k);
    const __m256i b0 = load(bk);
    const __m256i b1 = load(bk + 16);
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
  finish(out, 0, cols, e, c00, c01);
  finish(out, 1, cols, e, c10, c11);
  finish(out, 2, cols, e, c20, c21);
  finish(out, 3, cols, e, c30, c31);
  finish(out, 4, cols, e, c40, c41);
  finish(out, 5, cols, e, c50, c51);
}

// The same for one row, for the rows below the last whole tile.
template <class B>
__attribute__((noinline)) void tile1(const std::int16_t* const* a, int k0, B b, int kc,
                                     std::int16_t* const* out, int cols, bool accumulate) {
  Edge e;
  __m256i c0, c1;
  start(out, 0, cols, accumulate, e, c0, c1);
  const std::int16_t* a0 = a[0] + k0;
  for (int k = 0; k < kc; ++k) {
    const std::int16_t* bk = b.row(k);
    const __m256i x = _mm256_set1_epi16(a0[k]);
    c0 = madd(c0, x, load(bk));
    c1 = madd(c1, x, load(bk + 16));
  }
  finish(out, 0, cols, e, c0, c1);
}

// The packed kernels take the steps k in pairs. A packed panel is 16 columns wide; its row p
// holds rows 2p and 2p + 1 of the block of b interleaved, (b(2p, j), b(2p + 1, j)) for each
// column j. One 32-bit broadcast then puts
// (a(i, 2p), a(i, 2p + 1)) in every pair of lanes, so a vpmullw multiplies 8 columns for two
// steps at once, and a tile row's two accumulators hold 16 columns as pairs of partial sums,
// added together at the end. A 32-bit broadcast from memory costs a load and nothing else,
// where a 16-bit one also takes a shuffle, which competes with the adds.
constexpr int kPairCols = 16;

__m256i broadcast_pair(const std::int16_t* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return _mm256_set1_epi32(v);
}

// The 16 column sums of a tile row, from the partial sums of its two accumulators.
__m256i sums(__m256i lo, __m256i hi) {
  const __m256i low_half = _mm256_set1_epi32(0xffff);
  lo = _mm256_and_si256(_mm256_add_epi16(lo, _mm256_srli_epi32(lo, 16)), low_half);
  hi = _mm256_and_si256(_mm256_add_epi16(hi, _mm256_srli_epi32(hi, 16)), low_half);
  // Lane by lane, packus gives columns 0-3, 8-11, 4-7, 12-15; every value fits, none saturates.
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xd8);
}

// The accumulators of a tile, two per row, as the kernels leave them.
struct Partial {
  std::int16_t v[kRows][2 * kPairCols];
};

void keep(Partial& p, int i, __m256i lo, __m256i hi) {
  store(p.v[i], lo);
  store(p.v[i] + 16, hi);
}

// out[i][0, cols) = (accumulate ? out[i][0, cols) : 0) + the column sums of row i of p, for i
// in [0, rows). Out of line, so that the kernels' loops have every register to themselves: g++
// spills accumulators otherwise.
__attribute__((noinline)) void finish_pairs(const Partial& p, int rows, std::int16_t* const* out,
                                            int cols, bool accumulate) {
  for (int i = 0; i < rows; ++i) {
    const __m256i v = sums(load(p.v[i]), load(p.v[i] + 16));
    std::int16_t t[kPairCols] = {};
    std::int16_t* o = cols == kPairCols ? out[i] : t;
    if (accumulate) {
      if (o == t) std::memcpy(t, out[i], static_cast<std::size_t>(cols) * sizeof(std::int16_t));
      store(o, _mm256_add_epi16(load(o), v));
    } else {
      store(o, v);
    }
    if (o == t) std::memcpy(out[i], t, static_cast<std::size_t>(cols) * sizeof(std::int16_t));
  }
}

// out[i][0, cols) (+)= sum over k in [0, kc) of a[i][k0 + k] * b(k, 0..cols), i in [0, 6), from
// a packed panel; kc is even.
__attribute__((noinline)) void pairs6(const std::int16_t* const* a, int k0, const std::int16_t* panel,
                                      int kc, std::int16_t* const* out, int cols, bool accumulate) {
  __m256i c00 = _mm256_setzero_si256(), c01 = c00, c10 = c00, c11 = c00, c20 = c00, c21 = c00,
          c30 = c00, c31 = c00, c40 = c00, c41 = c00, c50 = c00, c51 = c00;
  const std::int16_t* a0 = a[0] + k0;
  const std::int16_t* a1 = a[1] + k0;
  const std::int16_t* a2 = a[2] + k0;
  const std::int16_t* a3 = a[3] + k0;
  const std::int16_t* a4 = a[4] + k0;
  const std::int16_t* a5 = a[5] + k0;
  for (int k = 0; k < kc; k += 2) {
    const std::int16_t* bk = panel + static_cast<std::ptrdiff_t>(k) * kPairCols;
    const __m256i b0 = load(bk);
    const __m256i b1 = load(bk + 16);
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
  keep(p, 0, c00, c01);
  keep(p, 1, c10, c11);
  keep(p, 2, c20, c21);
  keep(p, 3, c30, c31);
  keep(p, 4, c40, c41);
  keep(p, 5, c50, c51);
  finish_pairs(p, kRows, out, cols, accumulate);
}

// The same for one row, for the rows below the last whole tile.
__attribute__((noinline)) void pairs1(const std::int16_t* const* a, int k0, const std::int16_t* panel,
                                      int kc, std::int16_t* const* out, int cols, bool accumulate) {
  __m256i c0 = _mm256_setzero_si256(), c1 = c0;
  const std::int16_t* a0 = a[0] + k0;
  for (int k = 0; k < kc; k += 2) {
    const std::int16_t* bk = panel + static_cast<std::ptrdiff_t>(k) * kPairCols;
    const __m256i x = broadcast_pair(a0 + k);
    c0 = madd(c0, x, load(bk));
    c1 = madd(c1, x, load(bk + 16));
  }
  Partial p;
  keep(p, 0, c0, c1);
  finish_pairs(p, 1, out, cols, accumulate);
}

// Copies rows [k0, k0 + kc), kc even, and columns [j0, j0 + cols), cols <= 16, of b into a
// panel, with zeros past the last column.
void pack(std::int16_t* panel, ConstRows b, int k0, int kc, int j0, int cols) {
  for (int k = 0; k < kc; k += 2) {
    std::int16_t* dst = panel + static_cast<std::ptrdiff_t>(k) * kPairCols;
    const std::int16_t* first = b[k0 + k] + j0;
    const std::int16_t* second = b[k0 + k + 1] + j0;
    for (int j = 0; j < cols; ++j) {
      dst[2 * j] = first[j];
      dst[2 * j + 1] = second[j];
    }
    std::fill(dst + 2 * cols, dst + 2 * kPairCols, std::int16_t{0});
  }
}

// r(i, j) += a(i, k) * b(k, j) for one k: the last step of an odd depth, which the paired
// kernels leave.
void add_step(Rows r, ConstRows a, ConstRows b, int n, int k, int l) {
  const std::int16_t* bk = b[k];
  for (int i = 0; i < n; ++i) {
    std::int16_t* ri = r[i];
    const std::int_least32_t aik = a[i][k];
    for (int j = 0; j < l; ++j) ri[j] = wrap(std::int_least32_t{ri[j]} + aik * bk[j]);
  }
}

// Every row of r, at columns [j0, j0 + cols), cols <= 32, from rows [k0, k0 + kc) of b.
template <class B>
void strip(Rows r, ConstRows a, B b, int n, int k0, int kc, int j0, int cols, bool accumulate) {
  std::int16_t* out[kRows];
  int i = 0;
  for (; i + kRows <= n; i += kRows) {
    for (int y = 0; y < kRows; ++y) out[y] = r[i + y] + j0;
    tile6(a + i, k0, b, kc, out, cols, accumulate);
  }
  for (; i < n; ++i) {
    out[0] = r[i] + j0;
    tile1(a + i, k0, b, kc, out, cols, accumulate);
  }
}

// r(i, j) = sum over k of a(i, k) * b(k, j) for every i, j in [j0, l).
void multiply_columns(Rows r, ConstRows a, ConstRows b, int n, int m, int j0, int l) {
  for (int i = 0; i < n; ++i) {
    std::int16_t* ri = r[i];
    const std::int16_t* ai = a[i];
    std::fill(ri + j0, ri + l, std::int16_t{0});
    for (int k = 0; k < m; ++k) {
      const std::int_least32_t aik = ai[k];
      const std::int16_t* bk = b[k];
      for (int j = j0; j < l; ++j)
        ri[j] = wrap(std::int_least32_t{ri[j]} + aik * bk[j]);
    }
  }
}

constexpr std::size_t kLine = 64;

static_assert(std::size_t{kMaxDepth} * kBlockCols * sizeof(std::int16_t) + kLine <=
              kMaxScratchBytes);

std::int16_t* aligned(unsigned char* p) {
  const auto skip = (kLine - reinterpret_cast<std::uintptr_t>(p) % kLine) % kLine;
  return reinterpret_cast<std::int16_t*>(p + skip);
}

bool packs(int m, int l) { return static_cast<long>(m) * l >= kPackFrom; }

void multiply_in_place(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  const int full = l - l % kPanel;
  for (int j0 = 0; j0 < full; j0 += kPanel) strip(r, a, InPlace{b, j0}, n, 0, m, j0, kPanel, false);
  multiply_columns(r, a, b, n, m, full, l);
}

void multiply_packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  const int even = m - m % 2;
  const int blocks = (even + kMaxDepth - 1) / kMaxDepth;
  const int depth = blocks == 0 ? 0 : (even / 2 + blocks - 1) / blocks * 2;
  const int panel_size = depth * kPairCols;  // elements
  const int panels = (std::min(l, kBlockCols) + kPairCols - 1) / kPairCols;
  // Panel rows start on cache lines: loads that straddle two lines measured up to a fifth slower.
  const std::size_t bytes = static_cast<std::size_t>(panel_size) *
                            static_cast<std::size_t>(panels) * sizeof(std::int16_t);
  const auto block = std::make_unique_for_overwrite<unsigned char[]>(bytes + kLine);
  std::int16_t* const scratch = aligned(block.get());
  std::int16_t* out[kRows];
  for (int j0 = 0; j0 < l; j0 += kBlockCols) {
    const int jw = std::min(kBlockCols, l - j0);
    const int block_panels = (jw + kPairCols - 1) / kPairCols;
    for (int k0 = 0; k0 < even; k0 += depth) {
      const int kc = std::min(depth, even - k0);
      const bool accumulate = k0 > 0;
      for (int p = 0; p < block_panels; ++p)
        pack(scratch + static_cast<std::ptrdiff_t>(p) * panel_size, b, k0, kc, j0 + p * kPairCols,
             std::min(kPairCols, jw - p * kPairCols));
      int i = 0;
      for (; i + kRows <= n; i += kRows) {
        for (int p = 0; p < block_panels; ++p) {
          const int j = j0 + p * kPairCols;
          for (int y = 0; y < kRows; ++y) out[y] = r[i + y] + j;
          pairs6(a + i, k0, scratch + static_cast<std::ptrdiff_t>(p) * panel_size, kc, out,
                 std::min(kPairCols, l - j), accumulate);
        }
      }
      for (; i < n; ++i) {
        for (int p = 0; p < block_panels; ++p) {
          const int j = j0 + p * kPairCols;
          out[0] = r[i] + j;
          pairs1(a + i, k0, scratch + static_cast<std::ptrdiff_t>(p) * panel_size, kc, out,
                 std::min(kPairCols, l - j), accumulate);
        }
      }
    }
  }
  if (even == m) return;
  if (even == 0)
    for (int i = 0; i < n; ++i) std::fill(r[i], r[i] + l, std::int16_t{0});
  add_step(r, a, b, n, even, l);
}

}  // namespace

bool avx2_uses_scratch(int n, int m, int l) { return n > 0 && l > 0 && m > 0 && packs(m, l); }

void multiply_avx2(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  if (avx2_uses_scratch(n, m, l))
    multiply_packed(r, a, b, n, m, l);
  else
    multiply_in_place(r, a, b, n, m, l);
}

}  // namespace product
