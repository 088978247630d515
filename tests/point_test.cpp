#include "point.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

#include "shown.h"

namespace {

// Just the coordinate line, without its newline.
std::string coords(const Point& p) {
  std::string s = shown(p);
  return s.substr(1, s.size() - 2);
}

// Point declares none of the five special members (the rule of zero): its copies, moves and
// destructor are the implicit ones, and all are trivial, so that a copy is made in place, with no
// call. A copy assignment declared, even as `= default`, would take away the implicit move
// assignment, which the first assertion finds by its address.
template <class T>
concept implicit_move_assignment = requires {
  static_cast<T& (T::*)(T &&)>(&T::operator=);
};
static_assert(implicit_move_assignment<Point>);
static_assert(std::is_trivially_copy_constructible_v<Point> &&
              std::is_trivially_move_constructible_v<Point> &&
              std::is_trivially_copy_assignable_v<Point> &&
              std::is_trivially_move_assignable_v<Point> &&
              std::is_trivially_destructible_v<Point>);

struct StepCase {
  const char* expr;
  std::function<Point(Point&)> apply;
  const char* result;   // the value the expression yields
  const char* operand;  // the operand afterwards
};

TEST(Point, OperatorsYieldTheirValueAndChangeOnlyWhatTheyStep) {
  const Point q(0.5, -3.0);
  const StepCase cases[] = {
      {"p++", [](Point& p) { return p++; }, "x=1.00,y=2.00", "x=2.00,y=3.00"},
      {"p--", [](Point& p) { return p--; }, "x=1.00,y=2.00", "x=0.00,y=1.00"},
      {"++p", [](Point& p) { return ++p; }, "x=2.00,y=3.00", "x=2.00,y=3.00"},
      {"--p", [](Point& p) { return --p; }, "x=0.00,y=1.00", "x=0.00,y=1.00"},
      {"p + q", [&](Point& p) { return p + q; }, "x=1.50,y=-1.00", "x=1.00,y=2.00"},
      {"p - q", [&](Point& p) { return p - q; }, "x=0.50,y=5.00", "x=1.00,y=2.00"},
      {"q - p", [&](Point& p) { return q - p; }, "x=-0.50,y=-5.00", "x=1.00,y=2.00"},
      {"-p", [](Point& p) { return -p; }, "x=-1.00,y=-2.00", "x=1.00,y=2.00"},
      {"p + p", [](Point& p) { return p + p; }, "x=2.00,y=4.00", "x=1.00,y=2.00"},
      {"p - p", [](Point& p) { return p - p; }, "x=0.00,y=0.00", "x=1.00,y=2.00"},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.expr);
    Point p(1.0, 2.0);
    const Point r = c.apply(p);
    EXPECT_EQ(coords(r), c.result);
    EXPECT_EQ(coords(p), c.operand);
  }
  EXPECT_EQ(coords(q), "x=0.50,y=-3.00");
}

TEST(Point, PrefixResultIsACopyNotTheOperand) {
  Point p(1.0, 2.0);
  auto&& inc = ++p;  // would bind to p itself if ++ returned a reference
  inc = Point(7.0, 7.0);
  EXPECT_EQ(coords(p), "x=2.00,y=3.00");

  auto&& dec = --p;
  dec = Point(7.0, 7.0);
  EXPECT_EQ(coords(p), "x=1.00,y=2.00");
}

// What compiles of a step of a step, as the guide explains it. The prefix forms return a new
// Point, a temporary, which their Point& parameter cannot take; the postfix forms are members,
// which run on a temporary as well. For a built-in int, whose ++i is i itself, only the last fails.
template <class T>
concept prefix_of_prefix = requires(T p) {
  ++(++p);
};
template <class T>
concept postfix_of_prefix = requires(T p) {
  (++p)++;
};
template <class T>
concept postfix_of_postfix = requires(T p) {
  p++ ++;
};
static_assert(!prefix_of_prefix<Point> && postfix_of_prefix<Point> && postfix_of_postfix<Point>);
static_assert(prefix_of_prefix<int> && postfix_of_prefix<int> && !postfix_of_postfix<int>);

// Such a step compiles but changes only the temporary: the operand moves once.
TEST(Point, StepOfAStepResultLeavesTheOperandAlone) {
  Point p(1.0, 2.0);
  (++p)++;
  EXPECT_EQ(coords(p), "x=2.00,y=3.00");
  p++ ++;
  EXPECT_EQ(coords(p), "x=3.00,y=4.00");
  (--p)--;
  p-- --;
  EXPECT_EQ(coords(p), "x=1.00,y=2.00");
}

TEST(Point, StepResultsFeedArithmeticDirectly) {
  const Point origin(0.0, 0.0);
  Point p(1.0, 2.0);
  EXPECT_EQ(coords(origin + p++), "x=1.00,y=2.00");
  EXPECT_EQ(coords(origin + ++p), "x=3.00,y=4.00");
  EXPECT_EQ(coords(origin - p--), "x=-3.00,y=-4.00");
  EXPECT_EQ(coords(origin - --p), "x=-1.00,y=-2.00");
  EXPECT_EQ(coords(p), "x=1.00,y=2.00");
}

TEST(Point, ShowsTwoDecimalsWithSignOnlyWhereNegative) {
  const struct {
    Point p;
    const char* line;
  } cases[] = {
      {Point(1.0, 2.0), "x=1.00,y=2.00"},
      {Point(0.0, 0.0) - Point(0.0, 1.0), "x=0.00,y=-1.00"},  // 0.0 - 0.0 is +0.0
      {-Point(1.0, -4.0), "x=-1.00,y=4.00"},
      {Point(1234567.891, -0.5), "x=1234567.89,y=-0.50"},
      {Point(-2.004, 2.996), "x=-2.00,y=3.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(coords(c.p), c.line);
  }
}

TEST(Point, ShowWritesTheCaptionBytesVerbatim) {
  // "p1 изменилось" in code page 866, and bytes that are not valid UTF-8.
  EXPECT_EQ(shown(Point(1.0, 2.0), "p1 \xA8\xA7\xAC\xA5\xAD\xA8\xAB\xAE\xE1\xEC"),
            "p1 \xA8\xA7\xAC\xA5\xAD\xA8\xAB\xAE\xE1\xEC\nx=1.00,y=2.00\n");
  EXPECT_EQ(shown(Point(0.0, 0.0), "\xFF\x80 %d %s"), "\xFF\x80 %d %s\nx=0.00,y=0.00\n");
  EXPECT_EQ(shown(Point(0.0, 0.0), ""), "\nx=0.00,y=0.00\n");
}

}  // namespace
