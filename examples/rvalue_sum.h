#pragma once

#include "matrix.h"

// t + p for a left operand that is an rvalue, a temporary or a matrix handed over with
// std::move: it adds p into t itself and returns it, moved, so that it allocates nothing where
// Matrix's own + allocates a result. b + a + a then allocates one result, not two: the second +
// takes the first one's. A non-member beside Matrix's member +, which takes every other left
// operand: for an rvalue, binding Matrix&& is the better match. It changes t, which a temporary
// does not mind and a matrix handed over with std::move must.
Matrix operator+(Matrix&& t, const Matrix& p);
