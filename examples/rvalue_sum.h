#pragma once

#include "matrix.h"

// t + p for a left operand that is an rvalue, a temporary or a matrix handed over with
// std::move: it adds p into t itself and returns it, moved, so that it allocates nothing where
// Matrix's own + allocates a result. b + a + a then allocates one result, not two: the second +
// takes the first one's. A non-member beside Matrix's member +, which takes every other left
// operand. For an rvalue both fit, and this one is taken because the member is const: Matrix&&
// binds a less qualified type than the member's const Matrix&. (The rule that prefers an rvalue
// reference for an rvalue does not reach the object of a member; a const Matrix&& here would tie
// with the member.) It changes t, which a temporary does not mind and a matrix handed over with
// std::move must.
Matrix operator+(Matrix&& t, const Matrix& p);
