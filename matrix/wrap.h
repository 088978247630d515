#pragma once

#include <cstdint>

// Element arithmetic is done in Wide, which holds any product of two elements plus an element
// exactly: at least 32 bits by definition, where int may have only 16. Every operand is widened
// before it takes part, so nothing is computed in int.
using Wide = std::int_least32_t;

constexpr Wide widen(std::int16_t v) { return v; }

// The one place where a Wide result is narrowed to 16 bits: the low 16 bits, read as two's
// complement. The product's vector kernels compute in 16-bit lanes instead (the vectors of
// product/lanes.h, the registers of the AVX2 kernel), whose arithmetic keeps the low 16 bits by
// itself; lanes.h's plain-loop fallback narrows through wrap.
constexpr std::int16_t wrap(Wide v) { return static_cast<std::int16_t>(v); }
