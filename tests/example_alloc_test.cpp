// The blocks that the examples' forms allocate and release (allocation_watch.h): the + that takes
// its left operand as an rvalue (examples/rvalue_sum.h), and a std::vector of matrices that
// grows, whose elements move or are copied as their move constructor is noexcept or not, and
// move where they cannot be copied (examples/may_throw_matrix.h). The tour's lessons quote these
// counts (docs/lessons/).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "allocation_watch.h"
#include "filled_matrix.h"
#include "matrix.h"
#include "may_throw_matrix.h"
#include "rvalue_sum.h"

namespace {

// Each case returns the tally while what it made is still alive, so that the blocks of its
// result are counted as allocated and not yet released.
TEST(ExampleAllocation, ReusedTemporariesAndGrowingVectors) {
  const Matrix a = filled(3, 4, 1);
  const Matrix b = filled(3, 4, 2);
  std::vector<Matrix> v(1, a);
  std::vector<Matrix> reserved;
  reserved.reserve(2);
  reserved.push_back(a);
  std::vector<MayThrowMatrix> w(1, MayThrowMatrix(a));
  const MayThrowMatrix t(a);
  std::vector<MoveOnlyMatrix> x;
  x.emplace_back(a);
  const struct {
    const char* what;
    std::function<Tally()> run;
    long allocations;  // a 3-row matrix is a row table and 3 rows
    long releases;
  } cases[] = {
      {"b + a + a, Matrix's + twice",
       [&] {
         const Matrix r = static_cast<const Matrix&>(b + a) + a;
         return tally;
       },
       8, 4},
      {"b + a + a, the second + taking the first one's result",
       [&] {
         const Matrix r = b + a + a;
         return tally;
       },
       4, 0},
      {"v.push_back(a), Matrix, the one element moved to new storage",
       [&] {
         v.push_back(a);
         return tally;
       },
       1 + 4, 1},
      {"w.push_back(t), MayThrowMatrix, the one element copied to new storage",
       [&] {
         w.push_back(t);
         return tally;
       },
       1 + 4 + 4, 1 + 4},
      {"x.emplace_back(a), MoveOnlyMatrix, the one element moved though its move may throw",
       [&] {
         x.emplace_back(a);
         return tally;
       },
       1 + 4, 1},
      {"reserved.push_back(a), room reserved for two",
       [&] {
         reserved.push_back(a);
         return tally;
       },
       4, 0},
  };
  for (const auto& c : cases) {
    Tally seen;
    {
      const Watch watch;
      seen = c.run();
    }
    EXPECT_EQ(seen.allocations, c.allocations) << c.what;
    EXPECT_EQ(seen.releases, c.releases) << c.what;
  }
}

}  // namespace
