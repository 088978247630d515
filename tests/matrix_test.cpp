/*
 * Checks Matrix at compile time and at run time, mostly by turning results and expected values
 * into Models, rows of wide integers, and comparing those. Random operands travel two ways:
 * through the operator under test, and as Models through elementwise or reference::product.
 * Hand-worked cases are written as text, which sample parses and make turns into a Matrix. The
 * remaining tests look at what values alone don't show: row addresses after moves and copies,
 * printed output, and the assertions that stop misuse.
 */
#include "matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "forced_kernel.h"
#include "random_matrix.h"
#include "reference_model.h"
#include "shown.h"

namespace {

using reference::low16;
using reference::model;
using reference::Model;
using reference::reduce;

// The trait asks about implicit conversion only, so the explicit Matrix(3) used further down still
// compiles.
static_assert(!std::is_convertible_v<std::int16_t, Matrix>,
              "an integer must never turn silently into a matrix: a + 1 adds a scalar");

// What does not compile, as the guide explains it: the in-place operators and assignment return
// nothing to use further, and the operators with a number are members, so the matrix comes first.
template <class M>
concept in_place_gives_a_value = requires(M a, M x) {
  x = (a *= 2);
};
template <class M>
concept assignments_chain = requires(M a, M b, M c) {
  // This groups as a = (b = c), so it needs the inner assignment to yield something assignable.
  a = b = c;
};
template <class M>
concept number_first = requires(M a) {
  1 + a;
};
// The expressions are tested through templated concepts because there an ill-formed expression
// makes the concept false; written directly in ordinary code it would stop the build.
static_assert(!in_place_gives_a_value<Matrix> && !assignments_chain<Matrix> &&
              !number_first<Matrix>);

// The width comes from the first row, so the other rows must be as long: a shorter one would be
// read past its end. An empty model gives 0 x 0, and a shape such as 0 x 3 can't be expressed this
// way.
Matrix make(const Model& r) {
  Matrix a(static_cast<std::int16_t>(r.size()),
           static_cast<std::int16_t>(r.empty() ? 0 : r[0].size()));
  for (std::int16_t i = 0; i < a.rows(); ++i)
    for (std::int16_t j = 0; j < a.cols(); ++j)
      a[i][j] = low16(r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
  return a;
}

// Element by element, with the other operand's element or the scalar.
Model elementwise(const Model& a, const Model& b,
                  const std::function<long long(long long, long long)>& f) {
  // Copying a gives the result its shape, so b must be at least as large. The arithmetic runs in
  // long long and is reduced only at the end: 32767 + 1 is held exactly as 32768 until then.
  Model r = a;
  for (std::size_t i = 0; i < r.size(); ++i)
    for (std::size_t j = 0; j < r[i].size(); ++j) r[i][j] = f(a[i][j], b[i][j]);
  return reduce(r);
}

Model elementwise(const Model& a, long long s,
                  const std::function<long long(long long, long long)>& f) {
  Model r = a;
  for (auto& row : r)
    for (auto& v : row) v = f(v, s);
  return reduce(r);
}

Matrix sample(const char* rows) {  // "1 2 / 3 4"
  // Parsing starts with one empty row already open, so "" yields 1 x 0, not 0 x 0, and each '/'
  // opens another row.
  Model r(1);
  std::string s(rows);
  for (std::size_t pos = 0; pos < s.size();) {
    if (s[pos] == '/') {
      r.emplace_back();
      ++pos;
    } else if (s[pos] == ' ') {
      ++pos;
    } else {
      std::size_t used = 0;
      // stoll takes the sign with the digits and stops at the first character that isn't part of
      // the number; used then tells how far to advance. In "-4 0" it reads -4 and reports 2.
      r.back().push_back(std::stoll(s.substr(pos), &used));
      pos += used;
    }
  }
  return make(r);
}

// Runs twelve operator forms on each of 300 random sets of operands. The kind of an entry decides
// both which right operand it gets and how the expected result is computed.
TEST(Matrix, OperatorsAgreeWithTheReferenceModel) {
  enum Kind { kSameShape, kScalar, kProduct };
  struct Op {
    const char* name;
    Kind kind;
    // The operands arrive as const references, so the in-place entries copy a first and return the
    // changed copy. That lets them share the later check that a itself is untouched.
    std::function<Matrix(const Matrix&, const Matrix&, std::int16_t)> apply;
    std::function<long long(long long, long long)> element;  // unused for products
  };
  using M = const Matrix&;
  using S = std::int16_t;
  const std::plus<long long> add;
  const std::minus<long long> sub;
  const std::multiplies<long long> mul;
  const Op ops[] = {
      {"a + b", kSameShape, [](M a, M b, S) { return a + b; }, add},
      {"a - b", kSameShape, [](M a, M b, S) { return a - b; }, sub},
      {"a * b", kProduct, [](M a, M b, S) { return a * b; }, {}},
      {"a + s", kScalar, [](M a, M, S s) { return a + s; }, add},
      {"a - s", kScalar, [](M a, M, S s) { return a - s; }, sub},
      {"a * s", kScalar, [](M a, M, S s) { return a * s; }, mul},
      {"a += b", kSameShape,
       [](M a, M b, S) {
         Matrix r = a;
         r += b;
         return r;
       },
       add},
      {"a -= b", kSameShape,
       [](M a, M b, S) {
         Matrix r = a;
         r -= b;
         return r;
       },
       sub},
      {"a *= b",
       kProduct,
       [](M a, M b, S) {
         Matrix r = a;
         r *= b;
         return r;
       },
       {}},
      {"a += s", kScalar,
       [](M a, M, S s) {
         Matrix r = a;
         r += s;
         return r;
       },
       add},
      {"a -= s", kScalar,
       [](M a, M, S s) {
         Matrix r = a;
         r -= s;
         return r;
       },
       sub},
      {"a *= s", kScalar,
       [](M a, M, S s) {
         Matrix r = a;
         r *= s;
         return r;
       },
       mul},
  };

  // The fixed seed makes a failing trial repeat from run to run with the same standard library.
  std::mt19937 rng(20261222);
  // Zero is in the range so that empty shapes are drawn too, including an inner dimension of 0.
  std::uniform_int_distribution<int> size(0, 6);
  for (int trial = 0; trial < 300; ++trial) {
    const auto n = static_cast<std::int16_t>(size(rng));
    const auto m = static_cast<std::int16_t>(size(rng));
    const auto l = static_cast<std::int16_t>(size(rng));
    const Matrix a = random_matrix(rng, n, m);
    const Matrix same = random_matrix(rng, n, m);
    const Matrix conforming = random_matrix(rng, m, l);
    const std::int16_t s = random_element(rng);
    for (const Op& op : ops) {
      const Matrix& b = op.kind == kProduct ? conforming : same;
      SCOPED_TRACE(testing::Message()
                   << op.name << " with a " << n << "x" << m << ", b " << b.rows() << "x"
                   << b.cols() << ", s " << s << ", trial " << trial);
      const Model before_a = model(a);
      const Model before_b = model(b);
      const Matrix r = op.apply(a, b, s);
      // The width l is passed separately because a Model without rows can't hold one: when m is 0,
      // before_b is empty, yet the product is still n x l, all zeros.
      const Model want = op.kind == kProduct
                             ? reference::product(before_a, before_b, static_cast<std::size_t>(l))
                         : op.kind == kScalar ? elementwise(before_a, s, op.element)
                                              : elementwise(before_a, before_b, op.element);
      // The shape is checked apart from the elements, since two results with no rows compare equal
      // as Models whatever their widths.
      EXPECT_EQ(r.rows(), n);
      EXPECT_EQ(r.cols(), op.kind == kProduct ? l : m);
      EXPECT_EQ(model(r), want);
      // Comparing with the snapshots taken before the call catches an operator that writes into
      // its operands.
      EXPECT_EQ(model(a), before_a);
      EXPECT_EQ(model(b), before_b);
    }
  }
}

// Expected values are the exact results modulo 65536, brought into the signed range. 32767 * 2 =
// 65534 becomes -2; 181 * 181 * 2 = 65522 becomes -14; 32767 squared leaves 1, so two such terms
// leave 2.
TEST(Matrix, ArithmeticWrapsAtTheSixteenBitLimits) {
  const struct {
    const char* expr;
    Matrix got;
    const char* want;
  } cases[] = {
      {"32767 + 1", sample("32767") + 1, "-32768"},
      {"-32768 - 1", sample("-32768") - 1, "32767"},
      {"32767 * 2", sample("32767") * 2, "-2"},
      {"-32768 * -1", sample("-32768") * -1, "-32768"},
      {"[32767 -32768] + [1 -1]", sample("32767 -32768") + sample("1 -1"), "-32768 32767"},
      {"[-32768] - [1]", sample("-32768") - sample("1"), "32767"},
      // Each term is 2^30: an int accumulator would overflow on the second one.
      {"[-32768 -32768] * [-32768 / -32768]", sample("-32768 -32768") * sample("-32768 / -32768"),
       "0"},
      {"[-32768 -32768 -32768] * [..]",
       sample("-32768 -32768 -32768") * sample("-32768 / -32768 / -32768"), "0"},
      {"[32767 32767] * [32767 / 32767]", sample("32767 32767") * sample("32767 / 32767"), "2"},
      {"[181 181] * [181 / 181]", sample("181 181") * sample("181 / 181"), "-14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(model(c.got), model(sample(c.want)));
  }
}

TEST(Matrix, InPlaceOperatorsMayTakeTheirOwnLeftOperand) {
  Matrix b = sample("2 0 / 1 3");
  b += b;
  EXPECT_EQ(model(b), model(sample("4 0 / 2 6")));
  // The right side is a temporary computed from b before the subtraction starts: 4 - 8 = -4, 2 - 4
  // = -2, 6 - 12 = -6.
  b -= b * 2;
  EXPECT_EQ(model(b), model(sample("-4 0 / -2 -6")));
  const Matrix& same_b = b;  // spelled apart only to keep compilers from warning of `b -= b`
  b -= same_b;
  EXPECT_EQ(model(b), model(sample("0 0 / 0 0")));

  Matrix d = sample("2 3 / 4 5");
  // Every element of d is needed for more than one result. Storing 16 in d[0][0] too early would
  // turn the next sum, 2*3 + 3*5 = 21, into 16*3 + 3*5 = 63.
  d *= d;
  EXPECT_EQ(model(d), model(sample("16 21 / 28 37")));

  Matrix e = sample("1 2 / 3 4");
  e = e * e;
  EXPECT_EQ(model(e), model(sample("7 10 / 15 22")));
  const Matrix& same_e = e;
  // Self-assignment must leave the elements alone; releasing the target's rows before reading the
  // source would lose them.
  e = same_e;
  EXPECT_EQ(model(e), model(sample("7 10 / 15 22")));
}

TEST(Matrix, ProductDependsOnOrderAndInPlaceProductTakesTheTrueShape) {
  const Matrix a = sample("1 2 / 3 4");
  const Matrix b = sample("2 0 / 1 3");
  EXPECT_EQ(model(a * b), model(sample("4 6 / 10 12")));
  EXPECT_EQ(model(b * a), model(sample("2 4 / 10 14")));

  // An in-place product keeps the left row count and takes the right column count, so here the
  // target narrows from three columns to two, and below column widens from one to three.
  Matrix wide = sample("1 2 3 / 4 5 6");  // 2 x 3
  wide *= sample("1 0 / 0 1 / 1 1");      // 3 x 2
  EXPECT_EQ(model(wide), model(sample("4 5 / 10 11")));
  Matrix column = sample("1 / 2");  // 2 x 1
  column *= sample("3 4 5");        // 1 x 3
  EXPECT_EQ(model(column), model(sample("3 4 5 / 6 8 10")));
}

// One argument makes a square. A zero dimension doesn't collapse the other: Matrix(4, 0) still
// reports four rows.
TEST(Matrix, ConstructorsMakeTheShapeAsked) {
  const struct {
    const char* what;
    Matrix a;
    std::int16_t rows, cols;
  } cases[] = {
      {"Matrix(3)", Matrix(3), 3, 3},       {"Matrix(1)", Matrix(1), 1, 1},
      {"Matrix(0)", Matrix(0), 0, 0},       {"Matrix(2, 5)", Matrix(2, 5), 2, 5},
      {"Matrix(5, 2)", Matrix(5, 2), 5, 2}, {"Matrix(4, 0)", Matrix(4, 0), 4, 0},
      {"Matrix(0, 3)", Matrix(0, 3), 0, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.rows(), c.rows) << c.what;
    EXPECT_EQ(c.a.cols(), c.cols) << c.what;
  }
}

TEST(Matrix, CopiesAreIndependent) {
  // The source lives on the heap so that it can be destroyed before the copy is read again; a copy
  // sharing its rows would then be reading freed memory.
  auto source = std::make_unique<Matrix>(sample("1 2 / 3 4"));
  Matrix copy = *source;
  copy[0][1] = 9;
  EXPECT_EQ(model(*source), model(sample("1 2 / 3 4")));
  (*source)[1][0] = 8;
  EXPECT_EQ(model(copy), model(sample("1 9 / 3 4")));
  source.reset();
  EXPECT_EQ(model(copy), model(sample("1 9 / 3 4")));

  Matrix assigned(2, 2);
  {
    // The inner scope ends the source's life before assigned is checked, the same test for
    // assignment.
    const Matrix temporary = sample("5 6 / 7 8");
    assigned = temporary;
  }
  EXPECT_EQ(model(assigned), model(sample("5 6 / 7 8")));
}

// What the guide reads in the roads: a move hands over the rows themselves, and so does the move
// assignment that ends d *= d, so that d ends with the rows of the product it built apart; a
// copy assignment of the same shape copies the elements into the rows the target has.
TEST(Matrix, MovesHandOverTheRowsAndCopiesKeepTheirOwn) {
  const Matrix a = sample("1 2 / 3 4");
  Matrix t = a + a;
  // Subscripting yields a pointer to the row, so these addresses identify the storage itself and
  // can be compared after each hand-over.
  const std::int16_t* const rows[] = {t[0], t[1]};
  Matrix moved = std::move(t);
  EXPECT_EQ(moved[0], rows[0]);
  EXPECT_EQ(moved[1], rows[1]);
  Matrix h(2, 2);
  h = std::move(moved);
  EXPECT_EQ(h[0], rows[0]);
  EXPECT_EQ(h[1], rows[1]);
  EXPECT_EQ(model(h), model(sample("2 4 / 6 8")));

  // The shapes match, so the addresses must stay those first allocated for t while the values
  // become a's.
  h = a;
  EXPECT_EQ(h[0], rows[0]);
  EXPECT_EQ(h[1], rows[1]);
  EXPECT_EQ(model(h), model(a));

  Matrix d = sample("2 3 / 4 5");
  const std::int16_t* const old[] = {d[0], d[1]};
  d *= d;  // the product's rows were allocated while d's were still its own
  EXPECT_NE(d[0], old[0]);
  EXPECT_NE(d[1], old[1]);
  EXPECT_EQ(model(d), model(sample("16 21 / 28 37")));
}

TEST(Matrix, AssignmentTakesTheSourceShape) {
  const struct {
    const char* target;
    const char* source;
  } cases[] = {
      {"1 2 / 3 4", "5 6 / 7 8"},         // same shape
      {"1 2 / 3 4", "5 6 7"},             // fewer rows, more columns
      {"1 2 / 3 4", "5 6 7 / 8 9 10"},    // more columns only
      {"1 2 3 / 4 5 6", "7 / 8"},         // fewer columns only
      {"1 2 / 3 4", "5 6 / 7 8 / 9 10"},  // more rows only
      {"1 2 / 3 4 / 5 6", "7 8"},         // fewer rows only
      {"1", "1 2 / 3 4 / 5 6"},           // larger
      {"1 2 / 3 4", ""},                  // to 1 x 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " = " << c.source);
    Matrix target = sample(c.target);
    const Matrix source = sample(c.source);
    target = source;
    EXPECT_EQ(target.rows(), source.rows());
    EXPECT_EQ(target.cols(), source.cols());
    EXPECT_EQ(model(target), model(source));
    // The "" case leaves a 1 x 0 target with no element to write. Elsewhere, 99 occurs in none of
    // the sources, so it would show up in source if the two shared rows.
    if (target.cols() > 0) {
      target[0][0] = 99;
      EXPECT_EQ(model(source), model(sample(c.source)));
    }
  }
  Matrix empty(0, 0);
  empty = sample("1 2");
  EXPECT_EQ(model(empty), model(sample("1 2")));
  Matrix moved = std::move(empty);
  EXPECT_EQ(model(moved), model(sample("1 2")));
  empty = moved;  // a moved-from matrix can be assigned again
  EXPECT_EQ(model(empty), model(sample("1 2")));
}

TEST(Matrix, ShowWritesTheCaptionThenOneLinePerRow) {
  // These two are built directly; sample can't produce 0 x 0, as its text always has a first row.
  Matrix none(0, 0);
  Matrix no_columns(2, 0);
  const struct {
    const char* what;
    Matrix a;
    const char* caption;
    const char* want;
  } cases[] = {
      {"2 x 2", sample("1 2 / 3 4"), "C=B+A", "C=B+A\n1 2 \n3 4 \n"},
      {"negative", sample("-4 0 / -2 -6"), "B-=B*2", "B-=B*2\n-4 0 \n-2 -6 \n"},
      {"limits", sample("-32768 32767"), "", "\n-32768 32767 \n"},
      {"0 x 0", none, "empty", "empty\n"},
      {"2 x 0", no_columns, "flat", "flat\n\n\n"},
      {"code page 866 caption", sample("1"), "\x87\xA0 %d", "\x87\xA0 %d\n1 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each number is followed by a space, the last one included, so a row without columns prints
    // as a bare newline. The "%d" must come out unchanged, which holds the caption to being text,
    // not a format.
    EXPECT_EQ(shown(c.a, c.caption), c.want);
  }
}

TEST(MatrixDeathTest, ShapeAndSubscriptMisuseIsCaughtWithAssertionsOn) {
#if defined(NDEBUG)
  // NDEBUG turns assert into nothing, so the statements below would run on with invalid shapes or
  // subscripts instead of dying.
  GTEST_SKIP() << "assertions are off in this build";
#elif !GTEST_HAS_DEATH_TEST
  GTEST_SKIP() << "GoogleTest has no death tests on this platform";
#else
  // The shapes are chosen to differ for + and -, and to make a * a fail with three columns against
  // two rows; a * b would be valid.
  const Matrix a(2, 3);
  const Matrix b(3, 2);
  Matrix t(2, 3);
  // The second argument is a pattern sought in the dying process's error output, here the text of
  // the failed condition. Rewording an asserted condition or renaming its variables therefore
  // means changing these strings too.
  EXPECT_DEATH(a + b, "same_shape");
  EXPECT_DEATH(a - b, "same_shape");
  EXPECT_DEATH(t += b, "same_shape");
  EXPECT_DEATH(t -= b, "same_shape");
  EXPECT_DEATH(a * a, "m == p.n");
  EXPECT_DEATH(t *= a, "m == p.n");
  // With two rows, 2 is the first subscript past the end and -1 the first before the start, so
  // each bound is tested at its edge.
  EXPECT_DEATH(a[2], "i < n");
  EXPECT_DEATH(a[-1], "i >= 0");
  EXPECT_DEATH(Matrix(-1, 2), "n0 >= 0");
#endif
}

}  // namespace
