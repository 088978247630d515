#pragma once

#include <ostream>

// UsualPoint: Point written in the forms that most C++ code gives these operators, so that the
// two can be set side by side (usualpoint.cpp runs pointdemo's statements on it).
//
// The same value as Point: two double coordinates, copied and assigned member-wise by the
// implicit, trivial functions (the rule of zero). Where the forms differ:
//   - ++p and --p are members that step the point and return it, a reference, as ++i does for a
//     built-in i; p++ and p-- are written through them and return the point as it was.
//   - += and -= change the left operand and return it, a reference, so they can be chained.
//   - + and - are written through += and -=, and they and the operators with a number are
//     hidden friends: non-members, found only through their operands (argument-dependent
//     lookup), so that either operand may come first: 1 + p as well as p + 1.
//   - It writes itself on a stream with <<, a hidden friend too, as "(x, y)", with the stream's
//     own settings, and returns the stream, so that outputs chain: std::cout << p << q.
class UsualPoint {
  double x;
  double y;

 public:
  UsualPoint(double x0, double y0) : x(x0), y(y0) {}

  UsualPoint& operator++();
  UsualPoint operator++(int);
  UsualPoint& operator--();
  UsualPoint operator--(int);

  UsualPoint& operator+=(const UsualPoint& p);
  UsualPoint& operator-=(const UsualPoint& p);
  UsualPoint& operator+=(double d);  // both coordinates

  UsualPoint operator-() const;

  // As Point::show: the caption `s` and a newline, then "x=<x>,y=<y>" with two decimals each.
  void show(const unsigned char* s) const;

  // Each builds its result r from a copy of the point and an in-place operator.
  friend UsualPoint operator+(const UsualPoint& a, const UsualPoint& b) {
    UsualPoint r = a;
    r += b;
    return r;
  }
  friend UsualPoint operator-(const UsualPoint& a, const UsualPoint& b) {
    UsualPoint r = a;
    r -= b;
    return r;
  }
  friend UsualPoint operator+(const UsualPoint& p, double d) {
    UsualPoint r = p;
    r += d;
    return r;
  }
  friend UsualPoint operator+(double d, const UsualPoint& p) { return p + d; }

  friend std::ostream& operator<<(std::ostream& os, const UsualPoint& p) {
    return os << '(' << p.x << ", " << p.y << ')';
  }
};
