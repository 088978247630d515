// comparisons: == and <=>, defaulted and written by hand, and the candidates that C++20 rewrites
// and reverses: a != b runs a == b, a < b runs a <=> b, and 1 == f runs f == 1. It prints
// nothing: each result is kept in a bool, whose value the roads show after the calls. Run it under
// tools/roads to see the functions each statement runs.

#include <compare>
#include <cstdint>

// Date: ordered as its members are, the year first. The defaulted <=> compares them in the order
// they are declared; and as Date declares no == of its own, the defaulted <=> declares with itself
// a defaulted ==, which compares them all.
struct Date {
  int year;
  int month;
  int day;
  // clang-tidy 14 takes the 0 that a defaulted <=> is compared with for a null pointer.
  auto operator<=>(const Date& p) const = default;  // NOLINT(modernize-use-nullptr)
};

// Fraction: n/d with d > 0, kept as it is made, not reduced. 1/2 and 2/4 are one value held in
// other members, so its comparisons are written by hand, on the value: defaulted, they would
// compare the members and call them unequal. Its order is weak, which is its author's word that
// two equivalent fractions may yet be told apart, as they would be by members that gave out n and
// d. Each comparison with a number is written once, with the number on the right; the compiler
// runs it for the number on the left too, with its operands reversed. The cross products are
// taken in std::int64_t, which holds the product of any two ints: in int they overflow for large
// terms, and that is undefined behaviour.
class Fraction {
  int n;
  int d;

 public:
  Fraction(int n0, int d0) : n(n0), d(d0) {}

  bool operator==(const Fraction& p) const {
    return std::int64_t{n} * p.d == std::int64_t{p.n} * d;
  }
  bool operator==(int k) const { return n == std::int64_t{k} * d; }
  std::weak_ordering operator<=>(const Fraction& p) const {
    return std::int64_t{n} * p.d <=> std::int64_t{p.n} * d;
  }
  std::weak_ordering operator<=>(int k) const { return n <=> std::int64_t{k} * d; }
};

namespace {

// A fraction compared as defaulted comparisons compare: member by member.
struct MemberWise {
  int n;
  int d;
  bool operator==(const MemberWise& p) const = default;
};
static_assert(!(MemberWise{1, 2} == MemberWise{2, 4}));

// What compiles: a <=> written by hand brings no ==, a defaulted one does; and the reversed
// candidates take the number on the left.
struct OrderOnly {
  int k;
  std::strong_ordering operator<=>(const OrderOnly& p) const { return k <=> p.k; }
};
template <class T>
concept ordered = requires(T a, T b) {
  a < b;
};
template <class T>
concept equal_comparable = requires(T a, T b) {
  a == b;
  a != b;
};
template <class T>
concept number_on_the_left = requires(T f) {
  1 == f;
  1 < f;
};
// A defaulted <=> beside an == of the class's own, here one that compares with a year: the <=>
// declares no ==, and two Stamps cannot be compared for equality.
struct Stamp {
  int year;
  int day;
  auto operator<=>(const Stamp& p) const = default;  // NOLINT(modernize-use-nullptr)
  bool operator==(int y) const { return year == y; }
};
static_assert(ordered<Date> && equal_comparable<Date>);
static_assert(ordered<OrderOnly> && !equal_comparable<OrderOnly>);
static_assert(ordered<Stamp> && !equal_comparable<Stamp>);
static_assert(ordered<Fraction> && equal_comparable<Fraction> && number_on_the_left<Fraction>);

}  // namespace

int main() {
  // Not const: the compiler would compare two constants while it compiles, with no call.
  Date d1{2024, 12, 31};
  Date d2{2025, 1, 1};
  const bool before = d1 < d2;  // (d1 <=> d2) < 0
  const bool same = d1 == d2;   // the defaulted ==, not <=>
  const bool apart = d1 != d2;  // !(d1 == d2)

  const Fraction half(1, 2);
  const Fraction two_quarters(2, 4);
  const bool equal = half == two_quarters;    // one value, other members
  const bool unequal = half != two_quarters;  // !(half == two_quarters)
  const bool one = 1 == half;                 // half == 1, reversed
  const bool more = 1 > half;                 // 0 > (half <=> 1), reversed
  const bool larger = Fraction(3, 4) > half;  // (Fraction(3, 4) <=> half) > 0

  // Cross products past what an int holds: 1 * 2000000000 <=> 1500000000 * 2.
  const bool smaller = half < Fraction(1500000000, 2000000000);
  return before && !same && apart && equal && !unequal && !one && more && larger && smaller ? 0 : 1;
}
