// noelide: the road of `c = b + a` as many books tell it, in which operator+ builds its result r,
// returns it by value, c receives a copy of it and r is destroyed. This program is built with
// -fno-elide-constructors, which keeps the compiler from building r in c itself, as it does
// everywhere else (matrixdemo's road). Matrix then moves r into c; CopyOnlyMatrix, which has no
// move operations, copies it, deeply. Run it under tools/roads to see both.

#include "copy_only_matrix.h"
#include "matrix.h"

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
  Matrix d(2, 2);
  d = b + a;

  CopyOnlyMatrix a2(2, 2);
  a2[0][0] = 1;
  a2[0][1] = 2;
  a2[1][0] = 3;
  a2[1][1] = 4;
  CopyOnlyMatrix b2(2, 2);
  b2[0][0] = 2;
  b2[0][1] = 0;
  b2[1][0] = 1;
  b2[1][1] = 3;
  const CopyOnlyMatrix c2 = b2 + a2;
  CopyOnlyMatrix d2(2, 2);
  d2 = b2 + a2;
  return 0;
}
