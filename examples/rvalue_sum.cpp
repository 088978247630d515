#include "rvalue_sum.h"

Matrix operator+(Matrix&& t, const Matrix& p) {
  t += p;
  return t;  // moved: a returned parameter that is an rvalue reference is moved, as a local is
}
