#pragma once

#include "matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The reference model: a matrix as nested vectors of exact integers. Its operators compute in
// 64 bits and reduce modulo 2^16 only at the end, so it checks the wrapping as well as the values.
namespace reference {

using Model = std::vector<std::vector<long long>>;

inline std::int16_t low16(long long v) { return static_cast<std::int16_t>(v); }

inline Model model(const Matrix& a) {
  Model r(static_cast<std::size_t>(a.rows()));
  for (std::int16_t i = 0; i < a.rows(); ++i)
    for (std::int16_t j = 0; j < a.cols(); ++j) r[static_cast<std::size_t>(i)].push_back(a[i][j]);
  return r;
}

inline Model reduce(Model r) {
  for (auto& row : r)
    for (auto& v : row) v = low16(v);
  return r;
}

inline Model product(const Model& a, const Model& b, std::size_t cols) {
  Model r(a.size(), std::vector<long long>(cols, 0));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < cols; ++j)
      for (std::size_t k = 0; k < b.size(); ++k) r[i][j] += a[i][k] * b[k][j];
  return reduce(r);
}

inline Matrix uniform(std::int16_t rows, std::int16_t cols, std::int16_t value) {
  Matrix a(rows, cols);
  for (std::int16_t i = 0; i < rows; ++i)
    for (std::int16_t j = 0; j < cols; ++j) a[i][j] = value;
  return a;
}

}  // namespace reference
