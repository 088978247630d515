// streams: output with <<, which UsualPoint defines as a hidden friend, found through its
// operands: std::cout << p is operator<<(std::cout, p), and std::cout << p << q is two calls, the
// second handed the stream that the first returned. It prints a line for each statement that
// writes; run it under tools/roads to see the functions each statement runs.

#include <cerrno>
#include <concepts>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "point.h"
#include "text_stdout.h"
#include "usual_point.h"

namespace {

// What compiles: << returns the stream it is given, so that another << can follow; Point, which
// declares no <<, cannot be written so.
template <class T>
concept writes = requires(std::ostream& os, const T& p) {
  { os << p << p } -> std::same_as<std::ostream&>;
};
static_assert(writes<UsualPoint> && !writes<Point>);

}  // namespace

int main() {
  text_stdout();
  const UsualPoint p(1.0, 2.0);
  const UsualPoint q(3.0, -4.0);
  std::cout << p << '\n';
  std::cout << p << q << '\n';                      // (std::cout << p) << q
  operator<<(operator<<(std::cout, p), q) << '\n';  // the same two calls, written out
  std::cout << p + q << ' ' << -q << '\n';          // + and unary - bind tighter than <<

  if (!std::cout.flush()) {
    const int error = errno;
    std::fprintf(stderr, "streams: cannot write standard output: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}
