// The product's kernels on each side of each of their boundaries, against the reference model.
// The shapes are computed from the parameters in product/params.h, and each row names the route
// it was chosen for with each kernel, which the test holds it to: what uses_scratch says, and
// how many blocks the product allocates. CTest runs this program once with each kernel the
// machine has, and once with the emulated avx512vnni kernel where it is built. It counts blocks
// through allocation_watch.h.

#include "product/product.h"
#include "matrix.h"
#include "product/dispatch.h"
#include "product/params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "allocation_watch.h"
#include "forced_kernel.h"
#include "random_matrix.h"
#include "reference_model.h"

namespace {

using reference::model;
using reference::Model;

namespace P = product::portable;
namespace A = product::avx2;
namespace V = product::avx512vnni;
namespace D = product::dispatch;

enum class Route { plain, packed, avx2_in_place, avx2_packed, vnni_in_place, vnni_packed };

const char* name(Route r) {
  switch (r) {
    case Route::plain:
      return "portable kernel, plain loop";
    case Route::packed:
      return "portable kernel, packed";
    case Route::avx2_in_place:
      return "AVX2 kernel, in place";
    case Route::avx2_packed:
      return "AVX2 kernel, packed";
    case Route::vnni_in_place:
      return "AVX-512 VNNI kernel, in place";
    case Route::vnni_packed:
      return "AVX-512 VNNI kernel, packed";
  }
  return "?";
}

bool takes_scratch(Route r) {
  return r == Route::packed || r == Route::avx2_packed || r == Route::vnni_packed;
}

int rounded_up(long count, int size) { return static_cast<int>((count + size - 1) / size); }

// The least even depth that the kernels split into `blocks` blocks of at most max_depth steps,
// and that, split in single steps instead of pairs, would give blocks of an odd depth.
int odd_split(int blocks, int max_depth) {
  int even = (blocks - 1) * max_depth + 2;
  while ((even + blocks - 1) / blocks % 2 == 0) even += 2;
  return even;
}

// A depth and a width whose product is `count`, the width the least of at least min_cols.
struct Dims {
  int m, l;
};
Dims with_elements(long count, int min_cols) {
  long l = min_cols;
  while (count % l != 0) ++l;
  return {static_cast<int>(count / l), static_cast<int>(l)};
}

// The blocks of a product's result: its row table and its rows.
long result_blocks(int n) { return 1 + n; }

// a * b and a *= b against the model.
void expect_agrees(const Matrix& a, const Matrix& b) {
  const Model want = reference::product(model(a), model(b), static_cast<std::size_t>(b.cols()));
  EXPECT_EQ(model(a * b), want);
  Matrix in_place = a;
  in_place *= b;
  EXPECT_EQ(model(in_place), want);
}

// The same, and both held to the route.
void expect_product(const Matrix& a, const Matrix& b, Route route) {
  const int n = a.rows();
  const int m = a.cols();
  const int l = b.cols();
  const Model want = reference::product(model(a), model(b), static_cast<std::size_t>(l));
  EXPECT_EQ(product::uses_scratch(n, m, l), takes_scratch(route));
  const long blocks = result_blocks(n) + (takes_scratch(route) ? 1 : 0);

  {
    const Watch watch;
    const Matrix r = a * b;
    EXPECT_EQ(tally.allocations, blocks) << "a * b";
    EXPECT_EQ(model(r), want) << "a * b";
  }

  Matrix in_place = a;
  {
    const Watch watch;
    in_place *= b;
    EXPECT_EQ(tally.allocations, blocks) << "a *= b";
  }
  EXPECT_EQ(model(in_place), want) << "a *= b";
}

TEST(Product, AgreesWithTheModelOnEachSideOfEachBoundary) {
  using enum Route;
  const int rows = P::kRows + 1;  // a whole tile of either kernel and an edge row
  static_assert(P::kRows == A::kRows && A::kPackFromRows % A::kRows == 0);
  const int a_rows = A::kPackFromRows + 1;  // the same, and enough rows for AVX2 to pack
  const int edge = P::kPanelCols + 3;       // a narrow last panel, and too few columns for AVX2
  const int a_edge = 2 * A::kPanelCols + 3;
  const auto packs = [](int l) { return rounded_up(A::kPackFrom, l); };  // depth for b to pack
  // Two column blocks and a narrow one, and wide enough for b to pack a block less a step deep.
  const int deep = 2 * A::kBlockCols + 3;
  static_assert((A::kMaxDepth - 1) * (2 * A::kBlockCols + 3) >= A::kPackFrom);
  const Dims short_of = with_elements(A::kPackFrom - 1, A::kFromCols + 1);
  const Dims at = with_elements(A::kPackFrom, A::kFromCols + 1);
  // The AVX-512 VNNI kernel packs b of as many elements as the AVX2 kernel does, from more rows,
  // so that its in-place route takes the AVX2 rows that pack.
  static_assert(V::kPackFromRows > A::kPackFromRows + A::kRows && V::kPackFrom == A::kPackFrom &&
                V::kFromCols == 1 && V::kRows == A::kRows);
  const int v_rows = V::kPackFromRows + 1;  // whole tiles and an edge row, packed
  const int vr = V::kInPlaceRows;           // the rows of the in-place tiles
  const int wr = V::kWideRows;
  static_assert(V::kWideRows < P::kFromRows + 1 && V::kInPlaceRows > P::kFromRows &&
                    V::kInPlaceCols == A::kFromCols,
                "the routes of the other kernels below hold for these rows");
  const auto v_packs = [](int l) { return rounded_up(V::kPackFrom, l); };
  // Whole panels and a narrow one of one register, wide enough for b to pack a block less a
  // step deep.
  const int v_deep = 4 * V::kPanelCols + 3;
  static_assert(3 <= V::kNarrowCols && V::kNarrowCols + 1 < V::kPairs);
  static_assert((V::kMaxDepth - 1) * (4 * V::kPanelCols + 3) >= V::kPackFrom);
  const struct {
    const char* what;
    int n, m, l;
    Route portable, avx2, vnni;  // the route with each kernel
  } cases[] = {
      // The portable kernel's; the AVX2 kernel hands it the products narrower than its own.
      {"portable: a row fewer than a tile", P::kRows - 1, 9, edge, plain, plain, vnni_in_place},
      {"portable: one tile of rows", P::kRows, 9, edge, packed, packed, vnni_in_place},
      {"portable: a tile and a row", rows, 9, edge, packed, packed, vnni_in_place},
      {"portable: two tiles less a row", 2 * P::kRows - 1, 9, edge, packed, packed, vnni_in_place},
      {"portable: one column", rows, 9, 1, packed, packed, vnni_in_place},
      {"portable: a panel less a column", rows, 10, P::kPanelCols - 1, packed, packed,
       vnni_in_place},
      {"portable: one panel", rows, 10, P::kPanelCols, packed, packed, vnni_in_place},
      {"portable: a panel and a column", rows, 10, P::kPanelCols + 1, packed, packed,
       vnni_in_place},
      {"portable: a column block less a column", rows, 11, P::kBlockCols - 1, packed, avx2_in_place,
       vnni_in_place},
      {"portable: one column block", rows, 11, P::kBlockCols, packed, avx2_in_place, vnni_in_place},
      {"portable: a column block and a column", rows, 11, P::kBlockCols + 1, packed, avx2_in_place,
       vnni_in_place},
      {"portable: two column blocks and a column", rows, 4, 2 * P::kBlockCols + 1, packed,
       avx2_in_place, vnni_in_place},
      {"portable: a block less a step, odd", rows, P::kMaxDepth - 1, edge, packed, packed,
       vnni_in_place},
      {"portable: one block deep", rows, P::kMaxDepth, edge, packed, packed, vnni_in_place},
      {"portable: one block and a step, odd", rows, P::kMaxDepth + 1, edge, packed, packed,
       vnni_in_place},
      {"portable: two blocks deep, the least", rows, P::kMaxDepth + 2, edge, packed, packed,
       vnni_in_place},
      {"portable: two blocks, odd in single steps", rows, odd_split(2, P::kMaxDepth), edge, packed,
       packed, vnni_in_place},
      {"portable: the same and a step, odd", rows, odd_split(2, P::kMaxDepth) + 1, edge, packed,
       packed, vnni_in_place},
      {"portable: three blocks, odd in single steps", rows, odd_split(3, P::kMaxDepth), edge,
       packed, packed, vnni_in_place},
      {"portable: the same and a step, odd", rows, odd_split(3, P::kMaxDepth) + 1, edge, packed,
       packed, vnni_in_place},
      {"portable: one step", rows, 1, edge, plain, plain, vnni_in_place},
      {"portable: two steps", rows, 2, edge, packed, packed, vnni_in_place},
      {"portable: no steps", rows, 0, edge, plain, plain, vnni_in_place},
      {"portable: no rows", 0, 5, edge, plain, plain, vnni_in_place},
      {"portable: no columns", rows, 5, 0, plain, plain, vnni_in_place},

      // The AVX2 kernel's.
      {"AVX2: a column short of its threshold", rows, 3, A::kFromCols - 1, packed, packed,
       vnni_in_place},
      {"AVX2: at its column threshold", rows, 3, A::kFromCols, packed, avx2_in_place,
       vnni_in_place},
      {"AVX2: a column short, b large", rows, packs(A::kFromCols - 1), A::kFromCols - 1, packed,
       packed, vnni_in_place},
      {"AVX2: at the threshold, b large", a_rows, packs(A::kFromCols), A::kFromCols, packed,
       avx2_packed, vnni_in_place},
      {"AVX2: a row fewer than a tile", A::kRows - 1, 5, A::kInPlaceCols + 1, plain, avx2_in_place,
       vnni_in_place},
      {"AVX2: one tile of rows", A::kRows, 5, A::kInPlaceCols + 1, packed, avx2_in_place,
       vnni_in_place},
      {"AVX2: a tile and a row", rows, 5, A::kInPlaceCols + 1, packed, avx2_in_place,
       vnni_in_place},
      {"AVX2: two tiles wide less a column", rows, 7, 2 * A::kInPlaceCols - 1, packed,
       avx2_in_place, vnni_in_place},
      {"AVX2: two tiles wide", rows, 7, 2 * A::kInPlaceCols, packed, avx2_in_place, vnni_in_place},
      {"AVX2: b an element short of packing", a_rows, short_of.m, short_of.l, packed, avx2_in_place,
       vnni_in_place},
      {"AVX2: b at the packing threshold", a_rows, at.m, at.l, packed, avx2_packed, vnni_in_place},
      {"AVX2: a row short of packing, b large", A::kPackFromRows - 1, at.m, at.l, packed,
       avx2_in_place, vnni_in_place},
      {"AVX2: at the row threshold, b large", A::kPackFromRows, at.m, at.l, packed, avx2_packed,
       vnni_in_place},
      {"AVX2 packed: a row fewer than whole tiles", A::kPackFromRows + A::kRows - 1, packs(a_edge),
       a_edge, packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: a narrow last panel, narrower than a block", a_rows, packs(a_edge), a_edge,
       packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: three panels less a column", a_rows, packs(3 * A::kPanelCols - 1),
       3 * A::kPanelCols - 1, packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: three panels", a_rows, packs(3 * A::kPanelCols), 3 * A::kPanelCols, packed,
       avx2_packed, vnni_in_place},
      {"AVX2 packed: three panels and a column", a_rows, packs(3 * A::kPanelCols + 1),
       3 * A::kPanelCols + 1, packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: a column block less a column", a_rows, packs(A::kBlockCols - 1),
       A::kBlockCols - 1, packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: one column block", a_rows, packs(A::kBlockCols), A::kBlockCols, packed,
       avx2_packed, vnni_in_place},
      {"AVX2 packed: a column block and a column", a_rows, packs(A::kBlockCols + 1),
       A::kBlockCols + 1, packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: two column blocks and a column", a_rows, packs(2 * A::kBlockCols + 1),
       2 * A::kBlockCols + 1, packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: a block less a step, odd", a_rows, A::kMaxDepth - 1, deep, packed, avx2_packed,
       vnni_in_place},
      {"AVX2 packed: one block deep", a_rows, A::kMaxDepth, deep, packed, avx2_packed,
       vnni_in_place},
      {"AVX2 packed: one block and a step, odd", a_rows, A::kMaxDepth + 1, deep, packed,
       avx2_packed, vnni_in_place},
      {"AVX2 packed: two blocks deep, the least", a_rows, A::kMaxDepth + 2, deep, packed,
       avx2_packed, vnni_in_place},
      {"AVX2 packed: two blocks, odd in single steps", a_rows, odd_split(2, A::kMaxDepth), deep,
       packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: the same and a step, odd", a_rows, odd_split(2, A::kMaxDepth) + 1, deep,
       packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: three blocks, odd in single steps", a_rows, odd_split(3, A::kMaxDepth), deep,
       packed, avx2_packed, vnni_in_place},
      {"AVX2 packed: the same and a step, odd", a_rows, odd_split(3, A::kMaxDepth) + 1, deep,
       packed, avx2_packed, vnni_in_place},
      {"AVX2: one step", a_rows, 1, a_edge, plain, avx2_in_place, vnni_in_place},
      {"AVX2: no rows", 0, 5, A::kInPlaceCols, plain, avx2_in_place, vnni_in_place},
      {"AVX2: no steps", rows, 0, A::kInPlaceCols, plain, avx2_in_place, vnni_in_place},

      // The AVX-512 VNNI kernel's: in place, the rows below the last tile together, each count
      // of them; packed, the registers that a narrow last panel fills, and its blocks of b.
      {"VNNI in place: two rows, odd depth", 2, 9, V::kInPlaceCols + 8, plain, avx2_in_place,
       vnni_in_place},
      {"VNNI in place: three rows", 3, 10, V::kInPlaceCols + 8, plain, avx2_in_place,
       vnni_in_place},
      {"VNNI in place: four rows, odd depth", 4, 11, V::kInPlaceCols + 8, plain, avx2_in_place,
       vnni_in_place},
      {"VNNI: a row short of packing, b large", V::kPackFromRows - 1, at.m, at.l, packed,
       avx2_packed, vnni_in_place},
      {"VNNI: at the row threshold, b large", V::kPackFromRows, at.m, at.l, packed, avx2_packed,
       vnni_packed},
      {"VNNI: b an element short of packing", v_rows, short_of.m, short_of.l, packed, avx2_in_place,
       vnni_in_place},
      {"VNNI: b at the packing threshold", v_rows, at.m, at.l, packed, avx2_packed, vnni_packed},
      // In place, each width of tile on each side of its columns and rows: one register of
      // pairs a row (up to kPairs columns), two (up to kInPlaceCols), four (kWideCols at a
      // time, fewer rows), and what follows a wide tile.
      {"VNNI in place: one register, a tile of rows less one, odd depth", vr - 1, 9, V::kPairs,
       packed, packed, vnni_in_place},
      {"VNNI in place: one register and a column, a tile of rows", vr, 10, V::kPairs + 1, packed,
       packed, vnni_in_place},
      {"VNNI in place: two registers, a tile and a row, odd depth", vr + 1, 11, V::kInPlaceCols,
       packed, avx2_in_place, vnni_in_place},
      {"VNNI in place: two registers, two tiles less a row", 2 * vr - 1, 12, V::kInPlaceCols,
       packed, avx2_in_place, vnni_in_place},
      {"VNNI in place: a column past two registers, a wide tile less a row, odd depth", wr - 1, 13,
       V::kInPlaceCols + 1, plain, avx2_in_place, vnni_in_place},
      {"VNNI in place: one wide tile", wr, 14, V::kWideCols, packed, avx2_in_place, vnni_in_place},
      {"VNNI in place: a wide tile less a column, and a row, odd depth", wr + 1, 15,
       V::kWideCols - 1, packed, avx2_in_place, vnni_in_place},
      {"VNNI in place: a wide tile and a column", 2 * wr - 1, 8, V::kWideCols + 1, packed,
       avx2_in_place, vnni_in_place},
      {"VNNI in place: a wide tile and one register", vr, 7, V::kWideCols + V::kPairs, packed,
       avx2_in_place, vnni_in_place},
      {"VNNI in place: a wide tile, two registers and a column, odd depth", 3, 5,
       V::kWideCols + V::kPairs + 1, plain, avx2_in_place, vnni_in_place},
      {"VNNI in place: two wide tiles and a narrower wide one", 2 * wr + 1, 6,
       2 * V::kWideCols + V::kInPlaceCols + 1, packed, avx2_in_place, vnni_in_place},
      {"VNNI in place: one row, one step, a wide tile", 1, 1, V::kWideCols, plain, avx2_in_place,
       vnni_in_place},
      {"VNNI packed: one register of columns", v_rows, v_packs(V::kPairs), V::kPairs, packed,
       packed, vnni_packed},
      {"VNNI packed: a register and a column", v_rows, v_packs(V::kPairs + 1), V::kPairs + 1,
       packed, packed, vnni_packed},
      {"VNNI packed: a last panel of one register", v_rows, v_packs(V::kPanelCols + V::kPairs),
       V::kPanelCols + V::kPairs, packed, avx2_packed, vnni_packed},
      {"VNNI packed: a last panel of a register and a column", v_rows,
       v_packs(V::kPanelCols + V::kPairs + 1), V::kPanelCols + V::kPairs + 1, packed, avx2_packed,
       vnni_packed},
      {"VNNI packed: a last panel of half a panel", v_rows, v_packs(V::kPanelCols + 2 * V::kPairs),
       V::kPanelCols + 2 * V::kPairs, packed, avx2_packed, vnni_packed},
      // A narrow last panel, packed 4 columns a register with 8 steps each; the depths above
      // and below give it blocks of every depth modulo 8.
      {"VNNI packed: a last panel of one column", v_rows, v_packs(V::kPanelCols + 1),
       V::kPanelCols + 1, packed, avx2_packed, vnni_packed},
      {"VNNI packed: a last panel of a register of narrow columns and one more", v_rows,
       v_packs(V::kPanelCols + 5), V::kPanelCols + 5, packed, avx2_packed, vnni_packed},
      {"VNNI packed: the widest narrow last panel", v_rows, v_packs(V::kPanelCols + V::kNarrowCols),
       V::kPanelCols + V::kNarrowCols, packed, avx2_packed, vnni_packed},
      {"VNNI packed: a last panel a column wider than narrow", v_rows,
       v_packs(V::kPanelCols + V::kNarrowCols + 1), V::kPanelCols + V::kNarrowCols + 1, packed,
       avx2_packed, vnni_packed},
      {"VNNI packed: a narrow product", v_rows, v_packs(V::kNarrowCols), V::kNarrowCols, packed,
       packed, vnni_packed},
      {"VNNI packed: a block less a step, odd", v_rows, V::kMaxDepth - 1, v_deep, packed,
       avx2_packed, vnni_packed},
      {"VNNI packed: one block deep", v_rows, V::kMaxDepth, v_deep, packed, avx2_packed,
       vnni_packed},
      {"VNNI packed: one block and a step, odd", v_rows, V::kMaxDepth + 1, v_deep, packed,
       avx2_packed, vnni_packed},
      {"VNNI packed: two blocks deep, the least", v_rows, V::kMaxDepth + 2, v_deep, packed,
       avx2_packed, vnni_packed},
      {"VNNI packed: two blocks, odd in single steps", v_rows, odd_split(2, V::kMaxDepth), v_deep,
       packed, avx2_packed, vnni_packed},
      {"VNNI packed: the same and a step, odd", v_rows, odd_split(2, V::kMaxDepth) + 1, v_deep,
       packed, avx2_packed, vnni_packed},
      {"VNNI packed: three blocks, odd in single steps", v_rows, odd_split(3, V::kMaxDepth), v_deep,
       packed, avx2_packed, vnni_packed},
      {"VNNI packed: the same and a step, odd", v_rows, odd_split(3, V::kMaxDepth) + 1, v_deep,
       packed, avx2_packed, vnni_packed},

      // Both at once: three blocks deep with an odd last step, three column blocks, edge rows;
      // and a single long sum.
      {"three blocks of everything", v_rows, 1031, 161, packed, avx2_packed, vnni_packed},
      {"one row by one column", 1, 300, 1, plain, plain, vnni_in_place},
  };
  const product::Kernel kernel = product::kernel();
  std::mt19937 rng(12);
  for (const auto& c : cases) {
    const Route route = kernel == product::Kernel::avx512vnni ? c.vnni
                        : kernel == product::Kernel::avx2     ? c.avx2
                                                              : c.portable;
    SCOPED_TRACE(testing::Message() << c.what << ": " << c.n << "x" << c.m << " * " << c.m << "x"
                                    << c.l << ", " << name(route));
    const auto n = static_cast<std::int16_t>(c.n);
    const auto m = static_cast<std::int16_t>(c.m);
    const auto l = static_cast<std::int16_t>(c.l);
    expect_product(random_matrix(rng, n, m), random_matrix(rng, m, l), route);
  }
}

// Shapes drawn at random around the blocks and the thresholds, and, smaller, around the
// in-place tiles of the AVX-512 VNNI kernel: their rows, widths and odd depths.
TEST(Product, AgreesWithTheModelOnRandomShapes) {
  const struct {
    int rows, depth, cols, trials;
  } ranges[] = {
      {V::kPackFromRows + 2 * V::kRows, 600, 300, 12},
      {2 * V::kInPlaceRows + 1, 2 * V::kInPlaceCols + 1, 2 * V::kWideCols + V::kPairs + 1, 24},
  };
  std::mt19937 rng(12);
  for (const auto& range : ranges) {
    std::uniform_int_distribution<int> rows(1, range.rows);
    std::uniform_int_distribution<int> depth(1, range.depth);
    std::uniform_int_distribution<int> cols(1, range.cols);
    for (int trial = 0; trial < range.trials; ++trial) {
      const auto n = static_cast<std::int16_t>(rows(rng));
      const auto m = static_cast<std::int16_t>(depth(rng));
      const auto l = static_cast<std::int16_t>(cols(rng));
      SCOPED_TRACE(testing::Message() << n << "x" << m << " * " << m << "x" << l);
      expect_agrees(random_matrix(rng, n, m), random_matrix(rng, m, l));
    }
  }
}

// -32768 squared is 2^30, the largest product of two elements; sums of them are where
// arithmetic wider than 16 bits would overflow first, the 32-bit sums of vpdpwssd at the first
// pair, and of the 8 steps that a narrow panel's lanes sum. Depths: in place, and a block and a
// step of each kernel; the width, whole panels and a narrow one, packs b at each of these
// depths but the first.
TEST(Product, OfMostNegativeElementsWraps) {
  static_assert(V::kPackFromRows >= A::kPackFromRows && 3 <= V::kNarrowCols &&
                (P::kMaxDepth + 1) * (4 * V::kPanelCols + 3) >= V::kPackFrom &&
                (V::kMaxDepth + 1) * (4 * V::kPanelCols + 3) >= A::kPackFrom);
  const auto cols = static_cast<std::int16_t>(4 * V::kPanelCols + 3);
  for (const int m : {3, P::kMaxDepth + 1, A::kMaxDepth + 1, V::kMaxDepth + 1}) {
    SCOPED_TRACE(testing::Message() << "depth " << m);
    const auto depth = static_cast<std::int16_t>(m);
    const auto rows = static_cast<std::int16_t>(V::kPackFromRows + 1);
    expect_agrees(reference::uniform(rows, depth, -32768), reference::uniform(depth, cols, -32768));
  }
}

// What __builtin_cpu_supports, the compiler's runtime, says of this machine's AVX-512 VNNI.
bool runtime_has_avx512vnni() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vnni");
#else
  return false;
#endif
}

#if defined(MATRIX_AVX2_KERNEL)
constexpr bool kAvx2BuiltIn = true;
#else
constexpr bool kAvx2BuiltIn = false;
#endif
#if defined(MATRIX_AVX512VNNI_KERNEL)
constexpr bool kAvx512vnniBuiltIn = true;
#else
constexpr bool kAvx512vnniBuiltIn = false;
#endif

// CTest runs this program as it is and with OPDEMO_PRODUCT_KERNEL set to each kernel's name
// (tests/CMakeLists.txt); where the kernel cannot run here, forced_kernel.h skips the run.
TEST(Product, KernelIsTheOneAskedFor) {
  const char* forced = std::getenv("OPDEMO_PRODUCT_KERNEL");
  if (forced != nullptr && *forced != '\0') {
    EXPECT_STREQ(product::name(product::kernel()), forced);
    return;
  }
  product::Kernel want = product::Kernel::portable;
#if defined(MATRIX_AVX2_KERNEL)
  if (__builtin_cpu_supports("avx2")) want = product::Kernel::avx2;
#endif
  if (kAvx512vnniBuiltIn && runtime_has_avx512vnni()) want = product::Kernel::avx512vnni;
  EXPECT_EQ(product::kernel(), want);
}

// The choice on machines with and without each instruction set, unforced and forced. (The tests'
// build with the emulated avx512vnni kernel, which runs on any CPU, leaves these out.)
TEST(Dispatch, ChoosesTheFirstKernelThatRunsHereOrTheOneForced) {
  using product::Kernel;
  const D::Cpu none{};
  const D::Cpu avx2{true, false};
  const D::Cpu both{true, true};
  const Kernel best_of_avx2 = kAvx2BuiltIn ? Kernel::avx2 : Kernel::portable;
  const Kernel best = kAvx512vnniBuiltIn ? Kernel::avx512vnni : best_of_avx2;
  const struct {
    const char* forced;
    D::Cpu cpu;
    Kernel kernel;
    const char* refusal;  // what follows "OPDEMO_PRODUCT_KERNEL=<forced>", if refused
  } cases[] = {
      {nullptr, none, Kernel::portable, nullptr},
      {nullptr, avx2, best_of_avx2, nullptr},
      {nullptr, both, best, nullptr},
      {"", both, best, nullptr},
      {"portable", both, Kernel::portable, nullptr},
      {"avx2", avx2, Kernel::avx2, kAvx2BuiltIn ? nullptr : ": this build has no avx2 kernel"},
      {"avx2", both, Kernel::avx2, kAvx2BuiltIn ? nullptr : ": this build has no avx2 kernel"},
      {"avx2", none, Kernel::portable, ": this machine lacks AVX2 with the ymm registers saved"},
      {"avx512vnni", avx2, Kernel::portable,
       ": this machine lacks AVX-512 F, BW, VL and VNNI with the zmm and opmask registers saved"},
      {"avx512vnni", both, Kernel::avx512vnni,
       kAvx512vnniBuiltIn ? nullptr : ": this build has no avx512vnni kernel"},
      {"AVX2", both, Kernel::portable,
       " names no kernel; the kernels are avx512vnni, avx2, portable"},
      {"portable ", none, Kernel::portable, " names no kernel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "forced " << (c.forced == nullptr ? "(unset)" : c.forced) << ", AVX2 "
                 << c.cpu.avx2 << ", AVX-512 VNNI " << c.cpu.avx512vnni);
    const D::Choice got = D::choose(c.forced, c.cpu);
    if (c.refusal == nullptr) {
      EXPECT_EQ(got.refusal, "");
      EXPECT_EQ(got.kernel, c.kernel);
    } else {
      const std::string want = std::string("OPDEMO_PRODUCT_KERNEL=") + c.forced + c.refusal;
      EXPECT_EQ(got.refusal.substr(0, want.size()), want);
    }
  }
}

// The reading of cpuid and xgetbv, on reports that no one machine gives: an instruction set
// counts only where cpuid has every part of it and XCR0 saves every register state it uses. The
// bits are those of the processor manuals.
TEST(Dispatch, TakesAnInstructionSetOnlyWhereCpuidAndXcr0BothHaveIt) {
  constexpr std::uint64_t kXmm = 1U << 1;
  constexpr std::uint64_t kYmm = 1U << 2;
  constexpr std::uint64_t kOpmask = 1U << 5;
  constexpr std::uint64_t kZmmHigh = 1U << 6;  // the upper halves of zmm0-15
  constexpr std::uint64_t kZmm16 = 1U << 7;    // zmm16-31
  constexpr std::uint64_t kAllStates = 1 | kXmm | kYmm | kOpmask | kZmmHigh | kZmm16;
  constexpr std::uint32_t kAvx2 = 1U << 5;
  constexpr std::uint32_t kF = 1U << 16;
  constexpr std::uint32_t kBw = 1U << 30;
  constexpr std::uint32_t kVl = 1U << 31;
  constexpr std::uint32_t kAllEbx = kAvx2 | kF | kBw | kVl | 1U << 3;  // and BMI1, unread
  constexpr std::uint32_t kVnni = 1U << 11;
  const D::CpuReport everything{true, kAllStates, true, kAllEbx, kVnni};
  const auto but = [&](auto change) {
    D::CpuReport r = everything;
    change(r);
    return r;
  };
  const struct {
    const char* what;
    D::CpuReport report;
    bool avx2, avx512vnni;
  } cases[] = {
      {"everything", everything, true, true},
      {"nothing", D::CpuReport{}, false, false},
      {"OSXSAVE off", but([](D::CpuReport& r) { r.osxsave = false; }), false, false},
      {"no leaf 7", but([](D::CpuReport& r) { r.has_leaf7 = false; }), false, false},
      {"XCR0 without the ymm state", but([&](D::CpuReport& r) { r.xcr0 &= ~kYmm; }), false, false},
      {"XCR0 without the xmm state", but([&](D::CpuReport& r) { r.xcr0 &= ~kXmm; }), false, false},
      {"XCR0 with the ymm state alone", but([&](D::CpuReport& r) { r.xcr0 = 1 | kXmm | kYmm; }),
       true, false},
      {"XCR0 without the opmask state", but([&](D::CpuReport& r) { r.xcr0 &= ~kOpmask; }), true,
       false},
      {"XCR0 without the upper halves of zmm0-15",
       but([&](D::CpuReport& r) { r.xcr0 &= ~kZmmHigh; }), true, false},
      {"XCR0 without zmm16-31", but([&](D::CpuReport& r) { r.xcr0 &= ~kZmm16; }), true, false},
      {"no AVX2", but([&](D::CpuReport& r) { r.leaf7_ebx &= ~kAvx2; }), false, true},
      {"no AVX-512 F", but([&](D::CpuReport& r) { r.leaf7_ebx &= ~kF; }), true, false},
      {"no AVX-512 BW", but([&](D::CpuReport& r) { r.leaf7_ebx &= ~kBw; }), true, false},
      {"no AVX-512 VL", but([&](D::CpuReport& r) { r.leaf7_ebx &= ~kVl; }), true, false},
      {"no AVX-512 VNNI", but([](D::CpuReport& r) { r.leaf7_ecx = 0; }), true, false},
      {"AVX-VNNI's bit, not AVX-512's", but([](D::CpuReport& r) { r.leaf7_ecx = 1U << 4; }), true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const D::Cpu cpu = D::cpu_of(c.report);
    EXPECT_EQ(cpu.avx2, c.avx2);
    EXPECT_EQ(cpu.avx512vnni, c.avx512vnni);
  }
}

// cpu.cpp reads cpuid and xgetbv itself; the compiler's runtime, which does so its own way, must
// agree with it.
TEST(Dispatch, SeesWhatThisMachineHas) {
  const D::Cpu cpu = D::this_cpu();
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  EXPECT_EQ(cpu.avx2, __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(cpu.avx2);
#endif
  EXPECT_EQ(cpu.avx512vnni, runtime_has_avx512vnni());
}

// A refused kernel ends the program before any product, with its reason on standard error.
TEST(DispatchDeathTest, ARefusedKernelEndsTheProgram) {
#if !GTEST_HAS_DEATH_TEST
  GTEST_SKIP() << "GoogleTest has no death tests on this platform";
#else
  EXPECT_EXIT(D::settle("avx2", D::Cpu{}), testing::ExitedWithCode(EXIT_FAILURE),
              "OPDEMO_PRODUCT_KERNEL=avx2: this machine lacks AVX2");
  EXPECT_EXIT(D::settle("avx512vnni", D::Cpu{true, false}), testing::ExitedWithCode(EXIT_FAILURE),
              "OPDEMO_PRODUCT_KERNEL=avx512vnni: this machine lacks AVX-512");
  EXPECT_EQ(D::settle(nullptr, D::Cpu{}), product::Kernel::portable);
#endif
}

}  // namespace
