// pointdemo: sets prefix increment and decrement of Point against their postfix forms, by
// feeding each result into an addition or subtraction, and prints every value it makes.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "point.h"
#include "text_stdout.h"

namespace {

const unsigned char* caption(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

}  // namespace

int main() {
  text_stdout();
  const Point origin(0.0, 0.0);
  Point p1(1.0, 2.0);
  p1.show(caption("p1"));

  Point p2 = origin + p1++;
  p2.show(caption("0+p1++"));
  p1.show(
      caption("p1 \xA8\xA7\xAC\xA5\xAD\xA8\xAB\xAE\xE1\xEC"));  // "p1 изменилось", code page 866

  p1--;
  p2 = origin + ++p1;
  p2.show(caption("0+ ++p1"));

  p1 = Point(1.0, 2.0);
  p1.show(caption("New p1"));
  p2 = origin - p1--;
  p2.show(caption("0-p1--"));

  p1++;
  p2 = origin - --p1;
  p2.show(caption("0- --p1"));

  const Point p3 = -Point(1.0, -4.0);
  p3.show(caption("-(1,-4)"));

  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "pointdemo: cannot write standard output: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}
