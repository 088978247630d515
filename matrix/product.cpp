#include "product.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "wrap.h"

namespace product {

void multiply_rows(Rows r, ConstRows a, ConstRows b, int m, int i0, int i1, int j0, int j1) {
  for (int i = i0; i < i1; ++i) {
    std::int16_t* ri = r[i];
    const std::int16_t* ai = a[i];
    std::fill(ri + j0, ri + j1, std::int16_t{0});
    for (int k = 0; k < m; ++k) {
      const std::int16_t aik = ai[k];
      const std::int16_t* bk = b[k];
      for (int j = j0; j < j1; ++j) ri[j] = wrap(widen(ri[j]) + widen(aik) * widen(bk[j]));
    }
  }
}

namespace {

constexpr int kTileCols = 64;

// The portable kernel. The textbook loop makes one element at a time, walking b down a column.
// Here r is made in tiles of 4 rows by kTileCols columns that stay in registers while k runs over
// the whole sum: each step reads kTileCols contiguous elements of row k of b and one element of
// each of the tile's rows of a. Tiles go column strip by column strip, so that a strip of b stays
// in cache while every row of a passes it. Each element is still the sum over k of the same
// products, only grouped differently, and a sum modulo 2^16 does not depend on grouping.
//
// The four tile rows are four calls of one fixed-length loop rather than a loop over rows:
// g++ and clang++ both keep a row in registers only when its loop is innermost.
void multiply_portable(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  const int full_rows = n - n % 4;
  const int full_cols = l - l % kTileCols;
  for (int j0 = 0; j0 < full_cols; j0 += kTileCols) {
    for (int i0 = 0; i0 < full_rows; i0 += 4) {
      const std::int16_t* a0 = a[i0];
      const std::int16_t* a1 = a[i0 + 1];
      const std::int16_t* a2 = a[i0 + 2];
      const std::int16_t* a3 = a[i0 + 3];
      std::array<std::int16_t, kTileCols> t0{};
      std::array<std::int16_t, kTileCols> t1{};
      std::array<std::int16_t, kTileCols> t2{};
      std::array<std::int16_t, kTileCols> t3{};
      for (int k = 0; k < m; ++k) {
        const std::int16_t* bk = b[k] + j0;
        const auto add_scaled = [bk](std::array<std::int16_t, kTileCols>& t, std::int16_t s) {
          for (std::size_t y = 0; y < t.size(); ++y)
            t[y] = wrap(widen(t[y]) + widen(s) * widen(bk[y]));
        };
        add_scaled(t0, a0[k]);
        add_scaled(t1, a1[k]);
        add_scaled(t2, a2[k]);
        add_scaled(t3, a3[k]);
      }
      std::copy(t0.begin(), t0.end(), r[i0] + j0);
      std::copy(t1.begin(), t1.end(), r[i0 + 1] + j0);
      std::copy(t2.begin(), t2.end(), r[i0 + 2] + j0);
      std::copy(t3.begin(), t3.end(), r[i0 + 3] + j0);
    }
  }
  multiply_rows(r, a, b, m, 0, full_rows, full_cols, l);
  multiply_rows(r, a, b, m, full_rows, n, 0, l);
}

#if defined(MATRIX_AVX2_KERNEL)
// Narrower products have no whole tile of the AVX2 kernel; the portable kernel's plain loop,
// compiled for the baseline, measured faster on them.
constexpr int kAvx2FromCols = 32;

bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }
#endif

Kernel choose() {
  const char* forced = std::getenv("OPDEMO_PRODUCT_KERNEL");
  if (forced != nullptr && std::strcmp(forced, "portable") == 0) return Kernel::portable;
#if defined(MATRIX_AVX2_KERNEL)
  if (cpu_has_avx2()) return Kernel::avx2;
#endif
  return Kernel::portable;
}

}  // namespace

Kernel kernel() {
  static const Kernel chosen = choose();
  return chosen;
}

void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
#if defined(MATRIX_AVX2_KERNEL)
  if (kernel() == Kernel::avx2 && l >= kAvx2FromCols) {
    multiply_avx2(r, a, b, n, m, l);
    return;
  }
#endif
  multiply_portable(r, a, b, n, m, l);
}

bool uses_scratch([[maybe_unused]] int n, [[maybe_unused]] int m, [[maybe_unused]] int l) {
#if defined(MATRIX_AVX2_KERNEL)
  if (kernel() == Kernel::avx2 && l >= kAvx2FromCols) return avx2_uses_scratch(n, m, l);
#endif
  return false;
}

}  // namespace product
