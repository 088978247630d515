// usualpoint: pointdemo's statements on UsualPoint, the point written in the usual forms, which
// print pointdemo's transcript byte for byte; then the statements where the two forms differ, on
// a Point and a UsualPoint side by side. Run it under tools/roads to see the functions each
// statement runs.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "point.h"
#include "text_stdout.h"
#include "usual_point.h"

namespace {

const unsigned char* caption(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// What compiles: the usual prefix returns its operand, so it can be stepped again; a non-member
// + takes the number first; += returns its left operand, so it chains. Point, which has no +=,
// takes neither of the first two, and no number on either side of its +.
template <class T>
concept prefix_of_prefix = requires(T p) {
  ++(++p);
};
template <class T>
concept number_first = requires(T p) {
  1 + p;
};
template <class T>
concept number_second = requires(T p) {
  p + 1.0;
};
template <class T>
concept in_place_chains = requires(T p, T q) {
  (p += q) += q;
};
static_assert(prefix_of_prefix<UsualPoint> && number_first<UsualPoint> &&
              number_second<UsualPoint> && in_place_chains<UsualPoint>);
static_assert(!prefix_of_prefix<Point> && !number_first<Point> && !number_second<Point>);

}  // namespace

int main() {
  text_stdout();
  const UsualPoint origin(0.0, 0.0);
  UsualPoint p1(1.0, 2.0);
  p1.show(caption("p1"));

  UsualPoint p2 = origin + p1++;
  p2.show(caption("0+p1++"));
  p1.show(
      caption("p1 \xA8\xA7\xAC\xA5\xAD\xA8\xAB\xAE\xE1\xEC"));  // "p1 изменилось", code page 866

  p1--;
  p2 = origin + ++p1;
  p2.show(caption("0+ ++p1"));

  p1 = UsualPoint(1.0, 2.0);
  p1.show(caption("New p1"));
  p2 = origin - p1--;
  p2.show(caption("0-p1--"));

  p1++;
  p2 = origin - --p1;
  p2.show(caption("0- --p1"));

  const UsualPoint p3 = -UsualPoint(1.0, -4.0);
  p3.show(caption("-(1,-4)"));

  // Where the two differ, on a Point p and a UsualPoint q that start alike.
  Point p(1.0, 2.0);
  UsualPoint q(1.0, 2.0);
  (++p)++;  // the postfix step changes the copy that ++p returned: p moves once
  (++q)++;  // ++q is q itself: q moves twice
  ++ ++q;
  q = 1 + q;

  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "usualpoint: cannot write standard output: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}
