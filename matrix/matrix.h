#pragma once

#include <cassert>
#include <cstdint>

// Matrix: a rectangular matrix of 16-bit signed integers, rows() by cols(), whose rows are
// allocated one by one on the free store.
//
// Values: copies are deep and never share a row; assignment gives the target the source's shape
// and elements. A moved-from matrix is valid, with a shape and elements left unspecified.
//
// Arithmetic is that of 16-bit two's complement: every sum, difference and product of elements
// keeps its low 16 bits, so results wrap instead of overflowing. The plain operators leave both
// operands alone and return a new matrix; the in-place operators change the left operand and
// return nothing. Both are exact when the right operand is the left one itself: `b += b` doubles
// b, `b -= b * 2` subtracts the complete temporary, `d *= d` squares d.
//
// Callers keep to the shapes: equal shapes for + and - (plain and in place), p.rows() == cols()
// for a product, whose result is rows() x p.cols(), and subscripts in range. Builds with
// assertions on check these; others do not, as with a standard container's operator[].
//
// Allocation failure throws std::bad_alloc and leaks nothing. A copy assignment or in-place
// product that fails leaves its target as it was. A plain operator allocates only its result;
// the element-wise in-place operators allocate nothing. A product, plain or in place, may also
// take one scratch block of at most product::kMaxScratchBytes, whatever the shapes, for copies
// of blocks of p, and releases it before it returns; product::uses_scratch(rows(), cols(),
// p.cols()) says when.
//
// The product lives in product/product.h, which says how its kernel is chosen; its parameters
// in product/params.h.
class Matrix {
  std::int16_t** c;
  std::int16_t n;
  std::int16_t m;

 public:
  explicit Matrix(std::int16_t r);  // r x r
  Matrix(std::int16_t n0, std::int16_t m0);
  Matrix(const Matrix& p);
  Matrix(Matrix&& p) noexcept;
  ~Matrix();

  // Like the in-place operators, assignment returns nothing and cannot be chained.
  void operator=(const Matrix& p);
  void operator=(Matrix&& p) noexcept;

  void operator+=(const Matrix& p);
  void operator-=(const Matrix& p);
  void operator*=(const Matrix& p);
  void operator+=(std::int16_t p);
  void operator-=(std::int16_t p);
  void operator*=(std::int16_t p);

  Matrix operator+(const Matrix& p) const;
  Matrix operator-(const Matrix& p) const;
  Matrix operator*(const Matrix& p) const;
  Matrix operator+(std::int16_t p) const;
  Matrix operator-(std::int16_t p) const;
  Matrix operator*(std::int16_t p) const;

  // Row i, so that a[i][j] is element (i, j).
  std::int16_t* operator[](std::int16_t i) { return row(i); }
  const std::int16_t* operator[](std::int16_t i) const { return row(i); }

  std::int16_t rows() const { return n; }
  std::int16_t cols() const { return m; }

  // Writes the caption `s` (a NUL-terminated byte string) and a newline, then one line per row:
  // each element in decimal followed by a space, then a newline.
  void show(const unsigned char* s) const;

 private:
  std::int16_t* row(std::int16_t i) const {
    assert(i >= 0 && i < n);
    return c[i];
  }
  bool same_shape(const Matrix& p) const { return n == p.n && m == p.m; }
  void swap(Matrix& p) noexcept;
  void release() noexcept;
};
