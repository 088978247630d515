#pragma once

#include <cstdint>

#include "matrix.h"

// A matrix whose element (i, j) is seed + 10 i + j: distinct elements that tell two matrices of
// other seeds apart, for the tests that count what operations allocate.
inline Matrix filled(std::int16_t rows, std::int16_t cols, int seed) {
  Matrix a(rows, cols);
  for (std::int16_t i = 0; i < rows; ++i)
    for (std::int16_t j = 0; j < cols; ++j) a[i][j] = static_cast<std::int16_t>(seed + 10 * i + j);
  return a;
}
