#pragma once

#include <cstdint>

// CopyOnlyMatrix: a matrix of 16-bit integers with rows allocated one by one, as Matrix, written
// as books before C++11 write such a class: the rule of three, a copy constructor, a copy
// assignment and a destructor, and no move operations. So wherever a result is not built in
// its destination, it reaches it as a deep copy: new rows, every element copied.
//
// Only what the examples use: construction, copies, + and row access.
//
// clang-tidy asks for the moves, which this class leaves out on purpose, and for a default
// member initialiser, which C++ before C++11 did not have.
// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions)
class CopyOnlyMatrix {
  std::int16_t** c;  // NOLINT(modernize-use-default-member-init)
  std::int16_t n;
  std::int16_t m;

 public:
  CopyOnlyMatrix(std::int16_t n0, std::int16_t m0);
  CopyOnlyMatrix(const CopyOnlyMatrix& p);
  ~CopyOnlyMatrix();
  // Copy and swap: safe for x = x, and a failed copy leaves the target as it was.
  CopyOnlyMatrix& operator=(const CopyOnlyMatrix& p);

  CopyOnlyMatrix operator+(const CopyOnlyMatrix& p) const;  // shapes must agree

  std::int16_t* operator[](std::int16_t i) { return c[i]; }

 private:
  void release() noexcept;
};
