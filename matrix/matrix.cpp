#include "matrix.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

using Rows = std::int16_t* const*;
using ConstRows = const std::int16_t* const*;

// Element arithmetic is done in Wide, which holds any product of two elements plus an element
// exactly: at least 32 bits by definition, where int may have only 16. Every operand is widened
// before it takes part, so nothing is computed in int.
using Wide = std::int_least32_t;

constexpr Wide widen(std::int16_t v) { return v; }

// The one place where arithmetic is narrowed to 16 bits: the low 16 bits, read as two's
// complement.
constexpr std::int16_t wrap(Wide v) { return static_cast<std::int16_t>(v); }

// The element-wise operations. Their operands are references, as those of std::plus are: taken by
// value, they make g++ allocate registers differently on i686 for no gain.
constexpr auto add = [](const std::int16_t& x, const std::int16_t& y) {
  return widen(x) + widen(y);
};
constexpr auto subtract = [](const std::int16_t& x, const std::int16_t& y) {
  return widen(x) - widen(y);
};
constexpr auto multiply_by = [](const std::int16_t& x, const std::int16_t& y) {
  return widen(x) * widen(y);
};

// dst(i, j) = src(i, j) over n x m.
void copy_rows(Rows dst, ConstRows src, int n, int m) {
  for (int i = 0; i < n; ++i) std::copy_n(src[i], m, dst[i]);
}

// dst(i, j) = op(a(i, j), b(i, j)) over n x m, with dst distinct from a and b. The rows and
// bounds are locals, so the compiler can tell that storing an element changes none of them, and
// vectorises each row.
template <class Op>
void combine(Rows dst, ConstRows a, ConstRows b, int n, int m, Op op) {
  for (int i = 0; i < n; ++i) {
    std::int16_t* d = dst[i];
    const std::int16_t* x = a[i];
    const std::int16_t* y = b[i];
    for (int j = 0; j < m; ++j) d[j] = wrap(op(x[j], y[j]));
  }
}

// dst(i, j) = op(a(i, j), s) over n x m; dst may be a.
template <class Op>
void combine(Rows dst, ConstRows a, std::int16_t s, int n, int m, Op op) {
  for (int i = 0; i < n; ++i) {
    std::int16_t* d = dst[i];
    const std::int16_t* x = a[i];
    for (int j = 0; j < m; ++j) d[j] = wrap(op(x[j], s));
  }
}

// d(i, j) = op(d(i, j), b(i, j)) over n x m; b may be d. Kept apart from combine(dst, a, b),
// which, called with dst == a, measured about half as fast as this loop.
template <class Op>
void update(Rows d, ConstRows b, int n, int m, Op op) {
  for (int i = 0; i < n; ++i) {
    std::int16_t* x = d[i];
    const std::int16_t* y = b[i];
    for (int j = 0; j < m; ++j) x[j] = wrap(op(x[j], y[j]));
  }
}

// r(i, j) = sum over k of a(i, k) * b(k, j), for i in [i0, i1) and j in [j0, j1): the i-k-j
// loop, which walks rows of b and r contiguously. It serves the edges that the tiles leave.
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

// Where the loader can choose among clones of a function, the product is compiled for AVX2 as
// well as for the baseline, and the AVX2 clone runs on CPUs that have it.
#if !defined(MATRIX_NO_CPU_DISPATCH) && defined(__x86_64__) && defined(__linux__) && \
    (defined(__GNUC__) || defined(__clang__))
#define MATRIX_PRODUCT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MATRIX_PRODUCT_CLONES
#endif

constexpr int kTileCols = 64;

// r = a * b, with a n x m, b m x l and r n x l, distinct from both.
//
// The textbook loop makes one element at a time, walking b down a column. Here r is made in
// tiles of 4 rows by kTileCols columns that stay in registers while k runs over the whole sum:
// each step reads kTileCols contiguous elements of row k of b and one element of each of the
// tile's rows of a. Tiles go column strip by column strip, so that a strip of b stays in cache
// while every row of a passes it. Each element is still the sum over k of the same products,
// only grouped differently, and a sum modulo 2^16 does not depend on grouping: the result is
// the same to the bit.
//
// The four tile rows are four calls of one fixed-length loop rather than a loop over rows:
// g++ and clang++ both keep a row in registers only when its loop is innermost.
MATRIX_PRODUCT_CLONES void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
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

}  // namespace

Matrix::Matrix(std::int16_t r) : Matrix(r, r) {}

Matrix::Matrix(std::int16_t n0, std::int16_t m0) : c(nullptr), n(n0), m(m0) {
  assert(n0 >= 0 && m0 >= 0);
  c = new std::int16_t*[static_cast<std::size_t>(n)]();  // null rows until allocated
  try {
    for (int i = 0; i < n; ++i) c[i] = new std::int16_t[static_cast<std::size_t>(m)];
  } catch (...) {
    release();
    throw;
  }
}

Matrix::Matrix(const Matrix& p) : Matrix(p.n, p.m) { copy_rows(c, p.c, n, m); }

Matrix::Matrix(Matrix&& p) noexcept
    : c(std::exchange(p.c, nullptr)), n(std::exchange(p.n, 0)), m(std::exchange(p.m, 0)) {}

Matrix::~Matrix() { release(); }

void Matrix::release() noexcept {
  if (c == nullptr) return;
  for (int i = n - 1; i >= 0; --i) delete[] c[i];
  delete[] c;
}

void Matrix::swap(Matrix& p) noexcept {
  std::swap(c, p.c);
  std::swap(n, p.n);
  std::swap(m, p.m);
}

void Matrix::operator=(const Matrix& p) {
  if (this == &p) return;
  if (same_shape(p)) {
    copy_rows(c, p.c, n, m);
    return;
  }
  Matrix t(p);  // may throw, leaving *this as it was
  swap(t);
}

void Matrix::operator=(Matrix&& p) noexcept { swap(p); }

void Matrix::operator+=(const Matrix& p) {
  assert(same_shape(p));
  update(c, p.c, n, m, add);
}

void Matrix::operator-=(const Matrix& p) {
  assert(same_shape(p));
  update(c, p.c, n, m, subtract);
}

// The product is built apart and then takes this matrix's place, so p may be *this.
void Matrix::operator*=(const Matrix& p) { *this = *this * p; }

void Matrix::operator+=(std::int16_t p) { combine(c, c, p, n, m, add); }

void Matrix::operator-=(std::int16_t p) { combine(c, c, p, n, m, subtract); }

void Matrix::operator*=(std::int16_t p) { combine(c, c, p, n, m, multiply_by); }

Matrix Matrix::operator+(const Matrix& p) const {
  assert(same_shape(p));
  Matrix r(n, m);
  combine(r.c, c, p.c, n, m, add);
  return r;
}

Matrix Matrix::operator-(const Matrix& p) const {
  assert(same_shape(p));
  Matrix r(n, m);
  combine(r.c, c, p.c, n, m, subtract);
  return r;
}

Matrix Matrix::operator*(const Matrix& p) const {
  assert(m == p.n);
  Matrix r(n, p.m);
  multiply(r.c, c, p.c, n, m, p.m);
  return r;
}

Matrix Matrix::operator+(std::int16_t p) const {
  Matrix r(n, m);
  combine(r.c, c, p, n, m, add);
  return r;
}

Matrix Matrix::operator-(std::int16_t p) const {
  Matrix r(n, m);
  combine(r.c, c, p, n, m, subtract);
  return r;
}

Matrix Matrix::operator*(std::int16_t p) const {
  Matrix r(n, m);
  combine(r.c, c, p, n, m, multiply_by);
  return r;
}

void Matrix::show(const unsigned char* s) const {
  std::puts(reinterpret_cast<const char*>(s));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) std::printf("%d ", c[i][j]);
    std::printf("\n");
  }
}
