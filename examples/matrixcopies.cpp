// matrixcopies: the copies and moves of Matrix, which matrixdemo never makes, beside those of
// CopyOnlyMatrix, which has no move operations; and the usual way to let a number come first,
// 1 + a. It prints nothing: run it under tools/roads to see the functions each statement runs.

#include <cstdint>
#include <utility>

#include "copy_only_matrix.h"
#include "matrix.h"

// 1 + a: a non-member that takes the number first, written through the member a + 1. Matrix
// keeps the form its program gives it and declares none, so it is declared here, in the
// namespace of Matrix, the global one.
Matrix operator+(std::int16_t p, const Matrix& a) { return a + p; }

int main() {
  Matrix a(2, 2);
  a[0][0] = 1;
  a[0][1] = 2;
  a[1][0] = 3;
  a[1][1] = 4;
  Matrix b(2, 2);
  b[0][0] = 2;
  b[0][1] = 0;
  b[1][0] = 1;
  b[1][1] = 3;
  const Matrix c = b + a;

  Matrix f = c;             // a copy
  f = a;                    // a copy assignment, of the same shape
  Matrix g = std::move(f);  // a move into a new matrix
  Matrix h(3);
  h = a;             // a copy assignment, of another shape
  h = std::move(g);  // a move into an existing matrix
  h = a + b;         // a plain result assigned to an existing matrix

  CopyOnlyMatrix a2(2, 2);
  a2[0][0] = 1;
  a2[0][1] = 2;
  a2[1][0] = 3;
  a2[1][1] = 4;
  CopyOnlyMatrix f2 = a2;
  // No move operations: a copy (which clang-tidy says: "no move will actually happen").
  const CopyOnlyMatrix g2 = std::move(f2);  // NOLINT(performance-move-const-arg)
  CopyOnlyMatrix h2(2, 2);
  h2 = a2 + a2;

  const Matrix k = 1 + a;
  return 0;
}
