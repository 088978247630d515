#include "rvalue_sum.h"

#include <utility>

Matrix operator+(Matrix&& t, const Matrix& p) {
  t += p;
  return std::move(t);  // t is a reference: returned by name, it would be copied
}
