#include "packed.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <memory>

#include "params.h"
#include "wrap.h"

namespace product {

void multiply_rows(Rows r, ConstRows a, ConstRows b, int m, int i0, int i1, int j0, int j1) {
  for (int i = i0; i < i1; ++i) {
    std::int16_t* ri = r[i];
    const std::int16_t* ai = a[i];
    std::fill(ri + j0, ri + j1, std::int16_t{0});
    for (int k = 0; k < m; ++k) {
      const std::int16_t aik = ai[k];
      const std::int16_t* bk = b[k];
      for (int j = j0; j < j1; ++j) ri[j] = wrap(widen(ri[j]) + widen(aik) * widen(bk[j]));
    }
  }
}

void interleave_edge(std::int16_t* dst, const std::int16_t* first, const std::int16_t* second,
                     int cols, int panel_cols) {
  for (int j = 0; j < cols; ++j) {
    dst[offset(j, 2)] = first[j];
    dst[offset(j, 2) + 1] = second[j];
  }
  std::fill(dst + offset(cols, 2), dst + offset(panel_cols, 2), std::int16_t{0});
}

namespace {

// r(i, j) += a(i, k) * b(k, j) for one k, i in [0, n), j in [0, l): the last step of an odd
// depth, which the paired steps leave.
void add_step(Rows r, ConstRows a, ConstRows b, int n, int k, int l) {
  const std::int16_t* bk = b[k];
  for (int i = 0; i < n; ++i) {
    std::int16_t* ri = r[i];
    const std::int16_t aik = a[i][k];
    for (int j = 0; j < l; ++j) ri[j] = wrap(widen(ri[j]) + widen(aik) * widen(bk[j]));
  }
}

// The depth of each block when `even` steps of the sum, an even number, are split into the
// fewest blocks of at most max_depth: equal blocks, so none is short, each of an even depth.
int block_depth(int even, int max_depth) {
  const int blocks = (even + max_depth - 1) / max_depth;
  return blocks == 0 ? 0 : (even / 2 + blocks - 1) / blocks * 2;
}

// The scratch block: panels of panel_size elements, each starting on a cache line.
class Scratch {
 public:
  Scratch(int panels, int panel_size);
  std::int16_t* panel(int i) const { return &first_[std::ptrdiff_t{i} * panel_size_]; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;  // NOLINT(*-avoid-c-arrays)
  std::ptrdiff_t panel_size_;
  std::int16_t* first_ = nullptr;
};

// new[] itself: make_unique would zero the block, and make_unique_for_overwrite is missing from
// some standard libraries still in use (Emscripten 3.1's).
Scratch::Scratch(int panels, int panel_size)
    : bytes_(new unsigned char[static_cast<std::size_t>(panels) *  // NOLINT(*-make-unique)
                                   static_cast<std::size_t>(panel_size) * sizeof(std::int16_t) +
                               kLine]),
      panel_size_(panel_size) {
  unsigned char* p = bytes_.get();
  p += (kLine - reinterpret_cast<std::uintptr_t>(p) % kLine) % kLine;
  first_ = reinterpret_cast<std::int16_t*>(p);
}

// r(i, j) (+)= sum over k in [k0, k0 + kc) of a(i, k) * b(k, j) for j in [j0, j0 + cols), from
// the panels of that block of b.
void multiply_block(Rows r, ConstRows a, const Scratch& s, int n, int k0, int kc, int j0, int cols,
                    const PackedKernel& k) {
  const bool accumulate = k0 > 0;
  const int panels = (cols + k.panel_cols - 1) / k.panel_cols;
  const auto width = [&](int p) { return std::min(k.panel_cols, cols - p * k.panel_cols); };
  int i = 0;
  for (; i + k.rows <= n; i += k.rows) {
    for (int p = 0; p < panels; ++p) {
      std::array<std::int16_t*, kMaxTileRows> out{};
      for (int y = 0; y < k.rows; ++y)
        out.at(static_cast<std::size_t>(y)) = r[i + y] + j0 + offset(p, k.panel_cols);
      k.tile(a + i, k0, s.panel(p), kc, out.data(), width(p), accumulate);
    }
  }
  for (; i < n; ++i) {
    for (int p = 0; p < panels; ++p) {
      std::int16_t* const out = r[i] + j0 + offset(p, k.panel_cols);
      k.row(a[i] + k0, s.panel(p), kc, &out, width(p), accumulate);
    }
  }
}

}  // namespace

void multiply_packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l, const PackedKernel& k) {
  assert(k.rows <= kMaxTileRows && m >= 2);
  const int steps = k.odd_depth ? m : m - m % 2;  // those that the tiles take
  const int depth = block_depth(steps + steps % 2, k.max_depth);
  const Scratch s((std::min(l, k.block_cols) + k.panel_cols - 1) / k.panel_cols,
                  depth * k.panel_cols);
  for (int j0 = 0; j0 < l; j0 += k.block_cols) {
    const int cols = std::min(k.block_cols, l - j0);
    for (int k0 = 0; k0 < steps; k0 += depth) {
      const int kc = std::min(depth, steps - k0);
      for (int p = 0; p * k.panel_cols < cols; ++p)
        k.pack(s.panel(p), b, k0, kc, j0 + p * k.panel_cols,
               std::min(k.panel_cols, cols - p * k.panel_cols));
      multiply_block(r, a, s, n, k0, kc, j0, cols, k);
    }
  }
  if (steps != m) add_step(r, a, b, n, steps, l);
}

}  // namespace product
