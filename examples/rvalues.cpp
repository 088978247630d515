// rvalues: a + whose left operand is an rvalue, Matrix&& (rvalue_sum.h), which adds into that
// operand instead of allocating a result: in b + a + a the second + reuses the first one's
// result, and the statement builds one matrix, not two. And a matrix handed over with std::move:
// the same + takes it, changes it and moves its rows away, leaving it valid and empty. It prints
// nothing: run it under tools/roads to see the functions each statement runs.

#include <utility>

#include "matrix.h"
#include "rvalue_sum.h"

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
  const Matrix c = b + a;  // two lvalues: Matrix's member

  const Matrix f = b + a + a;         // (b + a) + a: the second + takes an rvalue
  const Matrix g = std::move(b) + a;  // b handed over, changed and emptied
  b = a;                              // a moved-from matrix can be given a value again
  return 0;
}
