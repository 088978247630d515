// conversions: what converts to a type and from it. A constructor that takes one argument
// converts that argument's type to the class wherever the class is wanted, unless it is
// explicit: 0.5 becomes Metres(0.5) in walk + 0.5, a call that the road shows, where Seconds,
// whose constructor is explicit, takes a number only when asked, Seconds(2.0). A conversion
// operator converts the other way: Metres to double only when asked, as it is explicit, and
// Seconds to bool where a condition, !, && or || takes it. It prints nothing: run it under
// tools/roads to see the functions each statement runs.

#include <type_traits>

// Metres: a length. A number converts to Metres, through the constructor, which is not explicit;
// Metres converts to a number only when asked, static_cast<double>(d), as its conversion is.
class Metres {
  double m;

 public:
  Metres(double m0) : m(m0) {}
  explicit operator double() const { return m; }

  friend Metres operator+(const Metres& a, const Metres& b) { return {a.m + b.m}; }
};

// Seconds: a duration. A number becomes Seconds only when asked, Seconds(2.0), as the
// constructor is explicit, so that no number is taken for a duration by accident. It converts to
// bool, whether any time passed, only where asked or where a condition takes it, as a stream
// does: never to a number.
class Seconds {
  double s;

 public:
  explicit Seconds(double s0) : s(s0) {}
  explicit operator bool() const { return s != 0.0; }

  friend Seconds operator+(const Seconds& a, const Seconds& b) { return Seconds(a.s + b.s); }
};

// Both conversions implicit, as Metres would be without its explicit: then d + 0.5 is ambiguous
// between the + of two BothWays and the built-in + of two doubles, each operand converted once.
struct BothWays {
  double m;
  BothWays(double m0) : m(m0) {}
  operator double() const { return m; }
  friend BothWays operator+(const BothWays& a, const BothWays& b) { return {a.m + b.m}; }
};

namespace {

// What compiles: a number on the right of + where a constructor converts it, and only there; and
// each conversion where it is asked for, and where it is implicit.
template <class T>
concept adds_a_number = requires(T a) {
  a + 0.5;
};
static_assert(adds_a_number<Metres> && !adds_a_number<Seconds> && !adds_a_number<BothWays>);
// Implicitly, as in T t = u;, and explicitly, as in T t(u); and static_cast<T>(u).
static_assert(std::is_convertible_v<double, Metres> && !std::is_convertible_v<double, Seconds> &&
              std::is_constructible_v<Seconds, double>);
static_assert(!std::is_convertible_v<Metres, double> && std::is_constructible_v<double, Metres>);
static_assert(!std::is_convertible_v<Seconds, bool> && std::is_constructible_v<bool, Seconds>);
static_assert(std::is_convertible_v<double, BothWays> && std::is_convertible_v<BothWays, double>);

}  // namespace

int main() {
  const Metres walk(1.5);
  const Metres further = walk + 0.5;                 // walk + Metres(0.5)
  const auto metres = static_cast<double>(further);  // asked for

  const Seconds wait(0.0);
  const Seconds longer = wait + Seconds(2.0);  // the number made Seconds by hand
  const bool idle = !wait;                     // !static_cast<bool>(wait)
  const bool both = wait && longer;            // stops at wait, which is false
  return metres == 2.0 && idle && !both ? 0 : 1;
}
