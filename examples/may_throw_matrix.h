#pragma once

#include <utility>

#include "matrix.h"

// MayThrowMatrix: a Matrix whose move constructor is written by hand without noexcept, as moves
// are where their author does not say that they cannot throw. It moves as Matrix does; only
// what the compiler knows of it differs: std::is_nothrow_move_constructible is false, so
// std::move_if_noexcept copies it, and a std::vector that grows copies its elements instead of
// moving them.
//
// clang-tidy asks for noexcept, which this class leaves out on purpose.
class MayThrowMatrix : public Matrix {
 public:
  explicit MayThrowMatrix(const Matrix& p) : Matrix(p) {}
  MayThrowMatrix(const MayThrowMatrix& p) = default;
  // NOLINTNEXTLINE(performance-noexcept-move-constructor,cppcoreguidelines-noexcept-move-operations)
  MayThrowMatrix(MayThrowMatrix&& p) : Matrix(std::move(p)) {}
  ~MayThrowMatrix() = default;
  MayThrowMatrix& operator=(const MayThrowMatrix&) = delete;
  MayThrowMatrix& operator=(MayThrowMatrix&&) = delete;
};

// MoveOnlyMatrix: a MayThrowMatrix that cannot be copied. With no copy to take instead,
// std::move_if_noexcept moves it, though its move is not noexcept, and so does a std::vector
// that grows; a move that threw would then leave the vector in a state that the standard leaves
// unspecified.
class MoveOnlyMatrix : public Matrix {
 public:
  explicit MoveOnlyMatrix(const Matrix& p) : Matrix(p) {}
  MoveOnlyMatrix(const MoveOnlyMatrix&) = delete;
  // NOLINTNEXTLINE(performance-noexcept-move-constructor,cppcoreguidelines-noexcept-move-operations)
  MoveOnlyMatrix(MoveOnlyMatrix&& p) : Matrix(std::move(p)) {}
  ~MoveOnlyMatrix() = default;
  MoveOnlyMatrix& operator=(const MoveOnlyMatrix&) = delete;
  MoveOnlyMatrix& operator=(MoveOnlyMatrix&&) = delete;
};
