/*
 * In-place operators change both coordinates and return the object itself; postfix steps and unary
 * minus return new points.
 */
#include "usual_point.h"

#include <cstdio>

UsualPoint& UsualPoint::operator++() {
  y += 1.0;
  x += 1.0;
  return *this;
}

UsualPoint UsualPoint::operator++(int) {
  const UsualPoint old = *this;
  // The copy comes first: from (1, 2) the caller gets (1, 2).
  ++*this;
  return old;
}

UsualPoint& UsualPoint::operator--() {
  y -= 1.0;
  x -= 1.0;
  return *this;
}

UsualPoint UsualPoint::operator--(int) {
  const UsualPoint old = *this;
  --*this;
  return old;
}

UsualPoint& UsualPoint::operator+=(const UsualPoint& p) {
  x += p.x;
  y += p.y;
  return *this;
}

UsualPoint& UsualPoint::operator-=(const UsualPoint& p) {
  // p may be *this: each line reads only its own coordinate.
  x -= p.x;
  y -= p.y;
  return *this;
}

UsualPoint& UsualPoint::operator+=(double d) {
  x += d;
  y += d;
  return *this;
}

// A coordinate of 0.0 becomes -0.0, which show prints as -0.00.
UsualPoint UsualPoint::operator-() const { return {-x, -y}; }

void UsualPoint::show(const unsigned char* s) const {
  std::puts(reinterpret_cast<const char*>(s));
  std::printf("x=%.2lf,y=%.2lf\n", x, y);
}
