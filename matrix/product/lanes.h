#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "params.h"
#include "wrap.h"

// A vector of product::portable::kLanes 16-bit elements and the few operations the portable
// product kernel needs, each lane's arithmetic modulo 2^16. Where the target has 128-bit vectors
// (SSE2, NEON, WebAssembly SIMD) and the compiler has vector extensions with
// __builtin_shufflevector (clang++, g++ 12 or later), Vec is one such vector; elsewhere it is an
// array, and every operation a plain loop over it, with the same results.
namespace product::lanes {

inline constexpr int kCount = portable::kLanes;

#if (defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__)) && \
    (defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12))

// Unsigned lanes: their products and sums wrap, with the bits of the signed ones.
using Vec = std::uint16_t __attribute__((vector_size(2 * kCount)));
using Pairs = std::uint32_t __attribute__((vector_size(2 * kCount)));

inline Vec load(const std::int16_t* p) {
  Vec v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(std::int16_t* p, Vec v) { std::memcpy(p, &v, sizeof v); }

inline Vec madd(Vec c, Vec x, Vec y) { return c + x * y; }

inline Vec add(Vec x, Vec y) { return x + y; }

// (p[0], p[1]) in every pair of lanes.
inline Vec broadcast_pair(const std::int16_t* p) {
  std::uint32_t pair = 0;
  std::memcpy(&pair, p, sizeof pair);
  const Pairs all = Pairs{} + pair;
  Vec v;
  std::memcpy(&v, &all, sizeof v);
  return v;
}

// (x0, y0, x1, y1, x2, y2, x3, y3) and (x4, y4, ..., x7, y7).
inline Vec interleave_low(Vec x, Vec y) {
  return __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline Vec interleave_high(Vec x, Vec y) {
  return __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Lane j: the sum of lanes 2j and 2j + 1 of lo, then of hi: (lo0 + lo1, ..., hi6 + hi7).
inline Vec pair_sums(Vec lo, Vec hi) {
  return __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14) +
         __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
}

#else

struct Vec {
  std::array<std::int16_t, kCount> lane{};
};

inline Vec load(const std::int16_t* p) {
  Vec v;
  std::memcpy(v.lane.data(), p, sizeof v.lane);
  return v;
}

inline void store(std::int16_t* p, const Vec& v) { std::memcpy(p, v.lane.data(), sizeof v.lane); }

inline Vec madd(Vec c, const Vec& x, const Vec& y) {
  for (std::size_t i = 0; i < c.lane.size(); ++i)
    c.lane[i] = wrap(widen(c.lane[i]) + widen(x.lane[i]) * widen(y.lane[i]));
  return c;
}

inline Vec add(Vec x, const Vec& y) {
  for (std::size_t i = 0; i < x.lane.size(); ++i)
    x.lane[i] = wrap(widen(x.lane[i]) + widen(y.lane[i]));
  return x;
}

inline Vec broadcast_pair(const std::int16_t* p) {
  Vec v;
  for (std::size_t i = 0; i < v.lane.size(); ++i) v.lane[i] = p[i % 2];
  return v;
}

inline Vec interleave_low(const Vec& x, const Vec& y) {
  Vec v;
  for (std::size_t i = 0; i < v.lane.size(); ++i) v.lane[i] = (i % 2 == 0 ? x : y).lane[i / 2];
  return v;
}

inline Vec interleave_high(const Vec& x, const Vec& y) {
  Vec v;
  for (std::size_t i = 0; i < v.lane.size(); ++i)
    v.lane[i] = (i % 2 == 0 ? x : y).lane[(v.lane.size() + i) / 2];
  return v;
}

inline Vec pair_sums(const Vec& lo, const Vec& hi) {
  Vec v;
  const std::size_t half = v.lane.size() / 2;
  for (std::size_t i = 0; i < v.lane.size(); ++i) {
    const Vec& from = i < half ? lo : hi;
    const std::size_t j = 2 * (i % half);
    v.lane[i] = wrap(widen(from.lane[j]) + widen(from.lane[j + 1]));
  }
  return v;
}

#endif

}  // namespace product::lanes
