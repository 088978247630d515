/*
 * Steps a Point in place, copying it first in the postfix forms so the old value can be returned,
 * and combines or prints Points.
 */
#include "point.h"

#include <cstdio>

Point Point::operator++(int) {
  const Point old = *this;
  y += 1.0;
  x += 1.0;
  return old;
}

Point Point::operator--(int) {
  const Point old = *this;
  y -= 1.0;
  x -= 1.0;
  return old;
}

Point operator++(Point& p) {
  p.y += 1.0;
  p.x += 1.0;
  return p;
}

Point operator--(Point& p) {
  p.y -= 1.0;
  p.x -= 1.0;
  return p;
}

Point Point::operator+(const Point& p) const { return {x + p.x, y + p.y}; }

Point Point::operator-(const Point& p) const { return {x - p.x, y - p.y}; }

// A zero coordinate becomes -0.0, which show prints as -0.00.
Point Point::operator-() const { return {-x, -y}; }

void Point::show(const unsigned char* s) const {
  std::puts(reinterpret_cast<const char*>(s));
  std::printf("x=%.2lf,y=%.2lf\n", x, y);
}
