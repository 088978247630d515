#include "matrix.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "product/product.h"
#include "wrap.h"

namespace {

using Rows = std::int16_t* const*;
using ConstRows = const std::int16_t* const*;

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

// dst(i, j) = src(i, j) over n x m. By memcpy rather than std::copy_n, which compiles to the
// same: <algorithm> takes the compiler of the page more than half a second to read, which every
// build of an edit of this file would wait for.
void copy_rows(Rows dst, ConstRows src, int n, int m) {
  for (int i = 0; i < n; ++i) {
    std::memcpy(dst[i], src[i], sizeof(std::int16_t) * static_cast<std::size_t>(m));
  }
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
  product::multiply(r.c, c, p.c, n, m, p.m);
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
