#include "product.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "lanes.h"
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

void add_step(Rows r, ConstRows a, ConstRows b, int n, int k, int l) {
  const std::int16_t* bk = b[k];
  for (int i = 0; i < n; ++i) {
    std::int16_t* ri = r[i];
    const std::int16_t aik = a[i][k];
    for (int j = 0; j < l; ++j) ri[j] = wrap(widen(ri[j]) + widen(aik) * widen(bk[j]));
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

int block_depth(int even, int max_depth) {
  const int blocks = (even + max_depth - 1) / max_depth;
  return blocks == 0 ? 0 : (even / 2 + blocks - 1) / blocks * 2;
}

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

namespace {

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
  assert(k.rows <= kMaxTileRows);
  const int even = m - m % 2;
  const int depth = block_depth(even, k.max_depth);
  const Scratch s((std::min(l, k.block_cols) + k.panel_cols - 1) / k.panel_cols,
                  depth * k.panel_cols);
  for (int j0 = 0; j0 < l; j0 += k.block_cols) {
    const int cols = std::min(k.block_cols, l - j0);
    for (int k0 = 0; k0 < even; k0 += depth) {
      const int kc = std::min(depth, even - k0);
      for (int p = 0; p * k.panel_cols < cols; ++p)
        k.pack(s.panel(p), b, k0, kc, j0 + p * k.panel_cols,
               std::min(k.panel_cols, cols - p * k.panel_cols));
      multiply_block(r, a, s, n, k0, kc, j0, cols, k);
    }
  }
  if (even == m) return;
  if (even == 0)
    for (int i = 0; i < n; ++i) std::fill(r[i], r[i] + l, std::int16_t{0});
  add_step(r, a, b, n, even, l);
}

namespace {

// The portable kernel. The textbook loop makes one element at a time, walking b down a column.
// This one copies b, a block of at most kMaxDepth rows by kBlockCols columns at a time, into
// panels kPanelCols wide (see pack), and makes r in tiles of kRows rows by one panel whose
// accumulators stay in registers while k runs over the block, taking the steps of the sum in
// pairs: one broadcast of two elements of a feeds two steps, where a broadcast of one costs
// several instructions on most targets. Each element is still the sum over k of the same
// products, only grouped differently, and a sum modulo 2^16 does not depend on grouping.
//
// As in the AVX2 kernel, the accumulators are named variables, one per register, and the tile
// kernels stay out of line, where tools/inner-loops finds their loops; their loop is not
// unrolled, which with clang++ spills accumulators.
using lanes::Vec;
using portable::kBlockCols;
using portable::kLanes;
using portable::kMaxDepth;
using portable::kPanelCols;
using portable::kRows;

static_assert(kRows == 6 && kPanelCols == kLanes && lanes::kCount == kLanes,
              "pairs6 has 6 rows of two Vecs, each 4 columns of a panel as pairs");

// Row q of a panel holds rows 2q and 2q + 1 of the block of b, interleaved column by column:
//
//   row 2q of b, from column j0:      x0 x1 x2 x3 x4 x5 x6 x7
//   row 2q + 1:                       y0 y1 y2 y3 y4 y5 y6 y7
//   row q of the panel, two Vecs:     x0 y0 x1 y1 x2 y2 x3 y3 | x4 y4 x5 y5 x6 y6 x7 y7
//                                     interleave_low(x, y)      interleave_high(x, y)
//   broadcast_pair(a(i, 2q)):         s  t  s  t  s  t  s  t  | s  t  s  t  s  t  s  t
//
// with s = a(i, 2q), t = a(i, 2q + 1). So lane 2c of a row's first accumulator sums the even
// steps of column c, lane 2c + 1 the odd ones (see finish). Columns past the last of b are zeros.
void pack(std::int16_t* panel, ConstRows b, int k0, int kc, int j0, int cols) {
  for (int k = 0; k < kc; k += 2) {
    std::int16_t* dst = panel + offset(k, kPanelCols);
    const std::int16_t* first = b[k0 + k] + j0;
    const std::int16_t* second = b[k0 + k + 1] + j0;
    if (cols == kPanelCols) {
      const Vec x = lanes::load(first);
      const Vec y = lanes::load(second);
      lanes::store(dst, lanes::interleave_low(x, y));
      lanes::store(dst + kLanes, lanes::interleave_high(x, y));
      continue;
    }
    interleave_edge(dst, first, second, cols, kPanelCols);
  }
}

// The accumulators of a tile, two Vecs per row, as the kernels leave them.
using Partial = std::array<std::array<std::int16_t, std::size_t{2} * kLanes>, kRows>;

void keep(Partial& p, int y, Vec lo, Vec hi) {
  std::int16_t* row = p.at(static_cast<std::size_t>(y)).data();
  lanes::store(row, lo);
  lanes::store(row + kLanes, hi);
}

// out[y][0, cols) = (accumulate ? out[y][0, cols) : 0) + the column sums of row y of p, for y in
// [0, rows). The sums of a row's two accumulators, pair by pair:
//
//   lo: e0 o0 e1 o1 e2 o2 e3 o3    hi: e4 o4 e5 o5 e6 o6 e7 o7
//   pair_sums(lo, hi):  e0+o0  e1+o1  e2+o2  e3+o3  e4+o4  e5+o5  e6+o6  e7+o7
//
// columns 0 to 7 of the panel, in order.
[[gnu::noinline]] void finish(const Partial& p, int rows, Rows out, int cols, bool accumulate) {
  for (int y = 0; y < rows; ++y) {
    const auto row = static_cast<std::size_t>(y);
    const std::int16_t* partial = p.at(row).data();
    Vec sums = lanes::pair_sums(lanes::load(partial), lanes::load(partial + kLanes));
    std::int16_t* o = out[row];
    if (cols == kPanelCols) {
      if (accumulate) sums = lanes::add(lanes::load(o), sums);
      lanes::store(o, sums);
      continue;
    }
    std::array<std::int16_t, kPanelCols> edge{};
    lanes::store(edge.data(), sums);
    for (std::size_t j = 0; j < static_cast<std::size_t>(cols); ++j)
      o[j] = accumulate ? wrap(widen(o[j]) + widen(edge[j])) : edge[j];
  }
}

// out[y][0, cols) (+)= sum over k in [0, kc) of a[y][k0 + k] * b(k, 0..cols), for y in
// [0, kRows), from a panel of kc rows of b, kc even.
[[gnu::noinline]] void pairs6(ConstRows a, int k0, const std::int16_t* panel, int kc, Rows out,
                              int cols, bool accumulate) {
  Vec c00{};
  Vec c01{};
  Vec c10{};
  Vec c11{};
  Vec c20{};
  Vec c21{};
  Vec c30{};
  Vec c31{};
  Vec c40{};
  Vec c41{};
  Vec c50{};
  Vec c51{};
  const std::int16_t* a0 = a[0] + k0;
  const std::int16_t* a1 = a[1] + k0;
  const std::int16_t* a2 = a[2] + k0;
  const std::int16_t* a3 = a[3] + k0;
  const std::int16_t* a4 = a[4] + k0;
  const std::int16_t* a5 = a[5] + k0;
  for (int k = 0; k < kc; k += 2) {
    const std::int16_t* bk = panel + offset(k, kPanelCols);
    const Vec b0 = lanes::load(bk);
    const Vec b1 = lanes::load(bk + kLanes);
    Vec x = lanes::broadcast_pair(a0 + k);
    c00 = lanes::madd(c00, x, b0);
    c01 = lanes::madd(c01, x, b1);
    x = lanes::broadcast_pair(a1 + k);
    c10 = lanes::madd(c10, x, b0);
    c11 = lanes::madd(c11, x, b1);
    x = lanes::broadcast_pair(a2 + k);
    c20 = lanes::madd(c20, x, b0);
    c21 = lanes::madd(c21, x, b1);
    x = lanes::broadcast_pair(a3 + k);
    c30 = lanes::madd(c30, x, b0);
    c31 = lanes::madd(c31, x, b1);
    x = lanes::broadcast_pair(a4 + k);
    c40 = lanes::madd(c40, x, b0);
    c41 = lanes::madd(c41, x, b1);
    x = lanes::broadcast_pair(a5 + k);
    c50 = lanes::madd(c50, x, b0);
    c51 = lanes::madd(c51, x, b1);
  }
  Partial p;
  keep(p, 0, c00, c01);
  keep(p, 1, c10, c11);
  keep(p, 2, c20, c21);
  keep(p, 3, c30, c31);
  keep(p, 4, c40, c41);
  keep(p, 5, c50, c51);
  finish(p, kRows, out, cols, accumulate);
}

// The same for one row, for the rows below the last whole tile.
[[gnu::noinline]] void pairs1(const std::int16_t* a0, const std::int16_t* panel, int kc, Rows out,
                              int cols, bool accumulate) {
  Vec c0{};
  Vec c1{};
  for (int k = 0; k < kc; k += 2) {
    const std::int16_t* bk = panel + offset(k, kPanelCols);
    const Vec x = lanes::broadcast_pair(a0 + k);
    c0 = lanes::madd(c0, x, lanes::load(bk));
    c1 = lanes::madd(c1, x, lanes::load(bk + kLanes));
  }
  Partial p;
  keep(p, 0, c0, c1);
  finish(p, 1, out, cols, accumulate);
}

bool portable_packs(int n, int m, int l) { return n >= portable::kFromRows && m >= 2 && l > 0; }

constexpr PackedKernel kPortable{kRows, kPanelCols, kMaxDepth, kBlockCols, pack, pairs6, pairs1};

void multiply_portable(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  if (!portable_packs(n, m, l)) {
    multiply_rows(r, a, b, m, 0, n, 0, l);
    return;
  }
  multiply_packed(r, a, b, n, m, l, kPortable);
}

#if defined(MATRIX_AVX2_KERNEL)
bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }
#endif

Kernel choose() {
  const char* forced = std::getenv("OPDEMO_PRODUCT_KERNEL");
  if (forced != nullptr && std::strcmp(forced, "portable") == 0) return Kernel::portable;
#if defined(MATRIX_AVX2_KERNEL)
  if (cpu_has_avx2()) return Kernel::avx2;
#endif
  return Kernel::portable;
}

}  // namespace

Kernel kernel() {
  static const Kernel chosen = choose();
  return chosen;
}

void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
#if defined(MATRIX_AVX2_KERNEL)
  if (kernel() == Kernel::avx2 && l >= avx2::kFromCols) {
    multiply_avx2(r, a, b, n, m, l);
    return;
  }
#endif
  multiply_portable(r, a, b, n, m, l);
}

bool uses_scratch(int n, int m, int l) {
#if defined(MATRIX_AVX2_KERNEL)
  if (kernel() == Kernel::avx2 && l >= avx2::kFromCols) return avx2_uses_scratch(n, m, l);
#endif
  return portable_packs(n, m, l);
}

}  // namespace product
