// Allocation behaviour of Matrix, observed through replacements of the global allocation
// functions (allocation_watch.h): how many blocks each operation takes, and what happens when any
// one of them fails.

#include "matrix.h"
#include "product/params.h"
#include "product/product.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "allocation_watch.h"
#include "filled_matrix.h"
#include "forced_kernel.h"

namespace {

std::vector<std::vector<int>> elements(const Matrix& a) {
  std::vector<std::vector<int>> r;
  for (std::int16_t i = 0; i < a.rows(); ++i) {
    r.emplace_back();
    for (std::int16_t j = 0; j < a.cols(); ++j) r.back().push_back(a[i][j]);
  }
  return r;
}

TEST(MatrixAllocation, OperationsTakeOnlyTheBlocksOfTheirResult) {
  Matrix a = filled(3, 4, 1);
  const Matrix b = filled(3, 4, 2);
  const Matrix tall = filled(4, 5, 3);
  const Matrix wide = filled(3, 6, 6);
  Matrix square = filled(3, 3, 4);
  Matrix target = filled(3, 4, 5);
  Matrix reshaped = filled(3, 4, 7);
  Matrix moved_to = filled(2, 2, 8);
  Matrix moved_from = filled(3, 5, 9);
  const struct {
    const char* what;
    std::function<void()> run;
    long allocations;  // a 3-row result is a row table and 3 rows
  } cases[] = {
      {"Matrix(3, 4)", [] { const Matrix r(3, 4); }, 4},
      {"Matrix(3)", [] { const Matrix r(3); }, 4},
      {"copy", [&] { const Matrix r = a; }, 4},
      {"a + b", [&] { const Matrix r = a + b; }, 4},
      {"a - b", [&] { const Matrix r = a - b; }, 4},
      {"a * 2", [&] { const Matrix r = a * 2; }, 4},
      {"a * tall", [&] { const Matrix r = a * tall; }, 4},
      {"a += b", [&] { a += b; }, 0},
      {"a -= b", [&] { a -= b; }, 0},
      {"a += 2", [&] { a += 2; }, 0},
      {"a *= 3", [&] { a *= 3; }, 0},
      {"target = b, same shape", [&] { target = b; }, 0},
      {"target = wide, same rows", [&] { target = wide; }, 4},
      {"target = a + b", [&] { target = a + b; }, 4},
      {"moved_to = move(moved_from), another shape", [&] { moved_to = std::move(moved_from); }, 0},
      {"square *= square", [&] { square *= square; }, 4},
      {"reshaped *= tall, 3x4 to 3x5", [&] { reshaped *= tall; }, 4},
  };
  for (const auto& c : cases) {
    long allocations = 0;
    {
      const Watch watch;
      c.run();
      allocations = tally.allocations;
    }
    EXPECT_EQ(allocations, c.allocations) << c.what;
  }
}

// Each case owns every matrix it makes, so whatever it allocates must be released by its end,
// whatever the operation did with the blocks in between.
TEST(MatrixAllocation, EveryBlockIsReleasedByTheEndOfItsScope) {
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"copy assignment, another shape",
       [] {
         Matrix t = filled(2, 2, 1);
         const Matrix s = filled(3, 4, 2);
         t = s;
       }},
      {"copy assignment, same shape",
       [] {
         Matrix t = filled(3, 4, 1);
         const Matrix s = filled(3, 4, 2);
         t = s;
       }},
      {"copy assignment to itself",
       [] {
         Matrix t = filled(3, 4, 1);
         const Matrix& same = t;
         t = same;
       }},
      {"move construction",
       [] {
         Matrix s = filled(3, 4, 2);
         const Matrix t = std::move(s);
       }},
      {"move assignment",
       [] {
         Matrix t = filled(2, 2, 1);
         Matrix s = filled(3, 4, 2);
         t = std::move(s);
       }},
      {"move assignment of a result, then from a moved-from matrix",
       [] {
         Matrix t = filled(2, 2, 1);
         t = filled(3, 4, 2) + filled(3, 4, 3);
         Matrix u = std::move(t);
         u = std::move(t);
       }},
      {"in-place product, same shape",
       [] {
         Matrix d = filled(3, 3, 1);
         d *= d;
       }},
      {"in-place product, another shape",
       [] {
         Matrix d = filled(3, 4, 1);
         d *= filled(4, 6, 2);
       }},
      {"b -= b * 2",
       [] {
         Matrix b = filled(3, 4, 1);
         b -= b * 2;
       }},
  };
  for (const auto& c : cases) {
    Tally seen;
    {
      const Watch watch;
      c.run();
      seen = tally;
    }
    EXPECT_GT(seen.allocations, 0) << c.what;
    EXPECT_EQ(seen.releases, seen.allocations) << c.what << ": blocks leaked";
  }
}

// A product large enough for either kernel to copy part of b takes one scratch block besides
// its result, and never more than kMaxScratchBytes of it, however deep and wide the product.
TEST(MatrixAllocation, ProductScratchIsOneBoundedBlock) {
  constexpr int n = std::max(product::portable::kFromRows, product::avx2::kPackFromRows);
  constexpr int m = 2 * std::max(product::portable::kMaxDepth, product::avx2::kMaxDepth) + 1;
  constexpr int l = 1024;  // rows of 2 KiB, the largest block besides the scratch
  const Matrix a = filled(n, m, 1);
  const Matrix wide = filled(m, l, 2);
  ASSERT_TRUE(product::uses_scratch(n, m, l));
  Tally seen;
  {
    const Watch watch;
    const Matrix r = a * wide;
    seen = tally;
  }
  EXPECT_EQ(seen.allocations, 1 + n + 1);
  EXPECT_LE(seen.largest, product::kMaxScratchBytes);
}

#if defined(__EMSCRIPTEN__)
// Under Emscripten memory ends at a limit that a test can reach (at most 4 GiB, the address space
// of wasm32), so there the failure can be a real one: matrices of 1 GiB each must, by the fifth,
// make allocation throw std::bad_alloc rather than abort the program, and every row taken must be
// released. Elsewhere no such limit is in reach of a test.
TEST(MatrixAllocation, ExhaustedMemoryThrowsAndLeaksNothing) {
  bool threw = false;
  {
    const Watch watch;
    std::vector<Matrix> held;
    held.reserve(5);
    try {
      for (int k = 0; k < 5; ++k) held.emplace_back(32767, 16384);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
  }
  EXPECT_TRUE(threw);
  EXPECT_GT(tally.allocations, 32767) << "memory ran out before a whole matrix";
  EXPECT_EQ(tally.releases, tally.allocations) << "a failed attempt leaked";
}
#endif

// Runs `op` with each of its allocations failing in turn, and once with none failing. Every
// failure must arrive as std::bad_alloc and release all that the attempt had taken; `check`
// then looks at what the failed attempt left behind.
void fail_each_allocation(
    const char* what, const std::function<void()>& op, const std::function<void()>& check = [] {}) {
  for (long k = 0;; ++k) {
    SCOPED_TRACE(testing::Message() << what << ", allocation " << k << " fails");
    bool threw = false;
    Tally seen;
    {
      const Watch watch(k);
      try {
        op();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      seen = tally;
    }
    if (!threw) {
      EXPECT_EQ(seen.allocations, k) << "every allocation was made to fail in turn";
      return;
    }
    EXPECT_EQ(seen.allocations, k);
    EXPECT_EQ(seen.releases, seen.allocations) << "a failed attempt leaked";
    check();
    ASSERT_LT(k, 100) << "no end to the allocations";
  }
}

TEST(MatrixAllocation, FailureAtAnyAllocationLeaksNothingAndLeavesTargetsAlone) {
  const Matrix a = filled(3, 4, 1);
  const Matrix b = filled(3, 4, 2);
  const Matrix tall = filled(4, 2, 3);
  fail_each_allocation("Matrix(3, 4)", [] { const Matrix r(3, 4); });
  fail_each_allocation("Matrix(5)", [] { const Matrix r(5); });
  fail_each_allocation("copy", [&] { const Matrix r = a; });
  fail_each_allocation("a + b", [&] { const Matrix r = a + b; });
  fail_each_allocation("a * tall", [&] { const Matrix r = a * tall; });
  fail_each_allocation("a - 1", [&] { const Matrix r = a - 1; });

  // Assignment to another shape, and the in-place product, build apart before taking over.
  Matrix target = filled(2, 2, 7);
  const auto before = elements(target);
  fail_each_allocation(
      "target = a", [&] { target = a; }, [&] { EXPECT_EQ(elements(target), before); });
  EXPECT_EQ(elements(target), elements(a));

  Matrix d = filled(3, 3, 1);
  const auto d_before = elements(d);
  fail_each_allocation(
      "d *= d", [&] { d *= d; }, [&] { EXPECT_EQ(elements(d), d_before); });
  EXPECT_EQ(elements(d), elements(filled(3, 3, 1) * filled(3, 3, 1)));

  // Products that take a scratch block with either kernel, plain, and in place changing shape.
  constexpr int rows = std::max(product::portable::kFromRows, product::avx2::kPackFromRows);
  constexpr int depth = product::avx2::kPackFrom / 4096;
  const Matrix wide = filled(depth, 4096, 5);
  ASSERT_TRUE(product::uses_scratch(rows, depth, 4096));
  const Matrix left = filled(rows, depth, 6);
  fail_each_allocation("left * wide", [&] { const Matrix r = left * wide; });
  Matrix e = left;
  fail_each_allocation(
      "e *= wide", [&] { e *= wide; }, [&] { EXPECT_EQ(elements(e), elements(left)); });
  EXPECT_EQ(elements(e), elements(left * wide));
}

}  // namespace
