#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "matrix.h"
#include "wrap.h"

// Random elements and matrices for the tests and the benchmark. They take std::mt19937's own
// output, which the standard fixes, and no distribution, whose algorithm it leaves to each
// library: so every build, for every target, draws the same matrices from the same seed.

// Half of the time one of the values at the ends of the range or around 0, where wrapping
// happens; otherwise any value.
inline std::int16_t random_element(std::mt19937& rng) {
  static constexpr std::array<std::int16_t, 9> kEdges = {-32768, -32767, -2,  -1,   0,
                                                         1,      2,      181, 32767};
  const auto bits = static_cast<std::uint32_t>(rng());  // 32 bits by definition
  if (bits % 2 == 0) return kEdges[(bits >> 1) % kEdges.size()];
  return wrap(static_cast<Wide>(bits >> 16));
}

inline Matrix random_matrix(std::mt19937& rng, std::int16_t rows, std::int16_t cols) {
  Matrix a(rows, cols);
  for (std::int16_t i = 0; i < rows; ++i)
    for (std::int16_t j = 0; j < cols; ++j) a[i][j] = random_element(rng);
  return a;
}
