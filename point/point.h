#pragma once

// Point: a point, or a displacement, in the plane with double-precision coordinates.
//
// A plain value: copying and assignment are member-wise, and there is nothing else to own.
// Every operator returns a new Point by value and changes only the operand it names:
// the binary forms and unary minus change nothing; ++ and -- move both coordinates by 1.0.
// The postfix forms return the coordinates as they were before the step. The prefix forms
// return a copy of the stepped operand, not a reference to it, so changing that result
// leaves the operand alone (`++p` is an rvalue here, unlike `++i` for a built-in `i`).
class Point {
  double x;
  double y;

 public:
  Point(double x0, double y0) : x(x0), y(y0) {}

  Point operator++(int);
  Point operator--(int);
  Point operator+(const Point& p) const;
  Point operator-(const Point& p) const;
  Point operator-() const;

  // Writes the caption `s` (a NUL-terminated byte string) and a newline, then the coordinates
  // as "x=<x>,y=<y>" with two decimals each, on standard output.
  void show(const unsigned char* s) const;

  friend Point operator++(Point& p);
  friend Point operator--(Point& p);
};
