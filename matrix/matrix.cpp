#include "matrix.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

using Rows = std::int16_t* const*;
using ConstRows = const std::int16_t* const*;

// The one place where arithmetic is narrowed to 16 bits: the low 16 bits, read as two's
// complement. Element arithmetic happens in int, which holds any sum, difference or product
// of two elements exactly, so nothing before this step can overflow.
constexpr std::int16_t wrap(int v) { return static_cast<std::int16_t>(v); }

// dst(i, j) = op(a(i, j), b(i, j)) over n x m. The rows and bounds are locals, so the compiler
// can tell that storing an element changes none of them and vectorises each row. dst may be a
// or b: each element is read just before it is written.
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

// r = a * b, with a n x m, b m x l and r n x l, distinct from both.
void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  for (int i = 0; i < n; ++i) {
    std::int16_t* ri = r[i];
    const std::int16_t* ai = a[i];
    std::fill_n(ri, l, std::int16_t{0});
    for (int k = 0; k < m; ++k) {
      const std::int16_t aik = ai[k];
      const std::int16_t* bk = b[k];
      for (int j = 0; j < l; ++j) ri[j] = wrap(ri[j] + aik * bk[j]);
    }
  }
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

Matrix::Matrix(const Matrix& p) : Matrix(p.n, p.m) {
  for (int i = 0; i < n; ++i) std::copy_n(p.c[i], m, c[i]);
}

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
    for (int i = 0; i < n; ++i) std::copy_n(p.c[i], m, c[i]);
    return;
  }
  Matrix t(p);  // may throw, leaving *this as it was
  swap(t);
}

void Matrix::operator=(Matrix&& p) noexcept { swap(p); }

void Matrix::operator+=(const Matrix& p) {
  assert(same_shape(p));
  combine(c, c, p.c, n, m, std::plus<>{});
}

void Matrix::operator-=(const Matrix& p) {
  assert(same_shape(p));
  combine(c, c, p.c, n, m, std::minus<>{});
}

// The product is built apart and then takes this matrix's place, so p may be *this.
void Matrix::operator*=(const Matrix& p) { *this = *this * p; }

void Matrix::operator+=(std::int16_t p) { combine(c, c, p, n, m, std::plus<>{}); }

void Matrix::operator-=(std::int16_t p) { combine(c, c, p, n, m, std::minus<>{}); }

void Matrix::operator*=(std::int16_t p) { combine(c, c, p, n, m, std::multiplies<>{}); }

Matrix Matrix::operator+(const Matrix& p) const {
  assert(same_shape(p));
  Matrix r(n, m);
  combine(r.c, c, p.c, n, m, std::plus<>{});
  return r;
}

Matrix Matrix::operator-(const Matrix& p) const {
  assert(same_shape(p));
  Matrix r(n, m);
  combine(r.c, c, p.c, n, m, std::minus<>{});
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
  combine(r.c, c, p, n, m, std::plus<>{});
  return r;
}

Matrix Matrix::operator-(std::int16_t p) const {
  Matrix r(n, m);
  combine(r.c, c, p, n, m, std::minus<>{});
  return r;
}

Matrix Matrix::operator*(std::int16_t p) const {
  Matrix r(n, m);
  combine(r.c, c, p, n, m, std::multiplies<>{});
  return r;
}

std::int16_t* Matrix::row(std::int16_t i) const {
  assert(i >= 0 && i < n);
  return c[i];
}

void Matrix::show(const unsigned char* s) const {
  std::puts(reinterpret_cast<const char*>(s));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) std::printf("%d ", c[i][j]);
    std::printf("\n");
  }
}
