#include "portable.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "lanes.h"
#include "params.h"
#include "wrap.h"

namespace product::portable {
namespace {

// The textbook loop makes one element at a time, walking b down a column. This kernel hands
// products of at least kFromRows rows and two steps to the packed driver (packed.h) with tiles of
// kRows rows by one panel of kPanelCols columns, whose accumulators stay in registers while k
// runs over a block of b, taking the steps of the sum in pairs: one broadcast of two elements of
// a feeds two steps, where a broadcast of one costs several instructions on most targets. Each
// element is still the sum over k of the same products, only grouped differently, and a sum
// modulo 2^16 does not depend on grouping. Smaller products go through the plain loop.
//
// As in the AVX2 kernel, the accumulators are named variables, one per register, and the tile
// kernels stay out of line, where tools/inner-loops finds their loops; their loop is not
// unrolled, which with clang++ spills accumulators.
using lanes::Vec;

static_assert(kRows == 6 && kPanelCols == kLanes && lanes::kCount == kLanes,
              "pairs6 has 6 rows of two Vecs, each 4 columns of a panel as pairs");

// Row q of a panel (see PackedKernel) in two Vecs, and the broadcast of a that meets it:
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

// PackedKernel::tile.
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

// PackedKernel::row, for the rows below the last whole tile.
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

constexpr PackedKernel kPacked{kRows, kPanelCols, kMaxDepth, kBlockCols,
                               pack,  pairs6,     pairs1,    false};

}  // namespace

bool uses_scratch(int n, int m, int l) { return n >= kFromRows && m >= 2 && l > 0; }

void in_place(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  multiply_rows(r, a, b, m, 0, n, 0, l);
}

void packed(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  multiply_packed(r, a, b, n, m, l, kPacked);
}

void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  if (uses_scratch(n, m, l))
    packed(r, a, b, n, m, l);
  else
    in_place(r, a, b, n, m, l);
}

}  // namespace product::portable
