// limits: what overloading an operator cannot change. The function is the author's; its
// precedence, its number of operands and the order of evaluation that the language fixes for
// it are the built-in operator's: a ^ 2 + 1 is a ^ (2 + 1), whatever ^ means. What no function
// can do is lost: && and || overloaded run both operands, where the built-in ones may stop after
// the first. And where the language fixes no order, as between the operands of +, compilers
// differ: g++ and clang++ run p++ + q++ in two orders, and both are right. It prints nothing:
// run it under tools/roads to see the functions each statement runs.

#include <sstream>

#include "matrix.h"
#include "usual_point.h"

// Flag: a bool with a constructor and a conversion that a road shows, and an && of its own.
class Flag {
  bool on;

 public:
  explicit Flag(bool on0) : on(on0) {}
  explicit operator bool() const { return on; }
  // Both operands are evaluated before the call, as for any function.
  friend Flag operator&&(const Flag& a, const Flag& b) { return Flag(a.on && b.on); }
};

// a ^ k: a to the power k, for k >= 1, as some libraries spell it. ^ keeps the precedence of
// exclusive or, below + and *.
Matrix operator^(const Matrix& a, int k) {
  Matrix r = a;
  for (int i = 1; i < k; ++i) r *= a;
  return r;
}

int main() {
  Matrix a(1, 1);
  a[0][0] = 2;
  const Matrix cube = a ^ 2 + 1;    // a ^ (2 + 1)
  const Matrix plus = (a ^ 2) + 1;  // what was meant

  const bool built_in = static_cast<bool>(Flag(false)) && static_cast<bool>(Flag(true));
  const bool overloaded = static_cast<bool>(Flag(false) && Flag(true));  // both made first

  UsualPoint p(1.0, 2.0);
  UsualPoint q(5.0, 5.0);
  std::ostringstream out;  // a stream of the standard library that writes into a string
  out << p++ + q++;        // the operands of + in either order
  out << p++ << q++;       // left to right, since C++17
  ++p += q++;              // right to left, since C++17: q++ first
  return built_in || overloaded ? 1 : 0;
}
