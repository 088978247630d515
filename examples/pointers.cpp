// pointers: * and ->, the operators of what points at an object. SpotPtr owns a Spot on the free
// store, as std::unique_ptr does: *p is the Spot, and p->x is (p.operator->())->x, the built-in ->
// applied to the pointer that operator-> returns. Countdown is a range with an iterator of its
// own, which a range-for steps through as it does through a container: begin() and end() once,
// then ==, * and ++ for each element. It prints nothing: run it under tools/roads to see the
// functions each statement runs.

#include <cmath>
#include <iterator>

// Spot: a point to point at.
struct Spot {
  double x;
  double y;
  double length() const { return std::sqrt(x * x + y * y); }
};

// SpotPtr: the one owner of a Spot, which it makes on the free store and deletes when it is
// destroyed. A copy would delete it twice, so it has none; std::unique_ptr moves instead. Its * and
// -> are const, as std::unique_ptr's are: a const SpotPtr always points at the same Spot, and
// the Spot may still change.
class SpotPtr {
  Spot* p;

 public:
  SpotPtr(double x, double y) : p(new Spot{x, y}) {}
  SpotPtr(const SpotPtr&) = delete;
  SpotPtr& operator=(const SpotPtr&) = delete;
  SpotPtr(SpotPtr&&) = delete;
  SpotPtr& operator=(SpotPtr&&) = delete;
  ~SpotPtr() { delete p; }

  Spot& operator*() const { return *p; }
  Spot* operator->() const { return p; }
};

// Countdown: the numbers from a start down to 1, made as they are asked for. Its iterator holds
// the next number: * reads it, ++ steps down, and the range ends where it reaches 0. Only == is
// written: the range-for's != is rewritten as !(a == b).
class Countdown {
  int from;

 public:
  class Iterator {
    int k;

   public:
    explicit Iterator(int k0) : k(k0) {}
    int operator*() const { return k; }
    Iterator& operator++() {
      --k;
      return *this;
    }
    bool operator==(const Iterator& p) const = default;
  };

  explicit Countdown(int n) : from(n) {}
  Iterator begin() const { return Iterator(from); }
  // A member, as the range-for calls it, beside begin(); clang-tidy would have it static.
  // NOLINTNEXTLINE(readability-convert-member-functions-to-static)
  Iterator end() const { return Iterator(0); }
};

// What a range-for asks of an iterator is less than what the standard's algorithms ask: Countdown's
// has no postfix ++ and does not name its difference_type and value_type, so it is no
// std::input_iterator.
static_assert(!std::input_iterator<Countdown::Iterator>);

int main() {
  const SpotPtr ptr(3.0, 0.0);
  ptr->y = 4.0;                         // (ptr.operator->())->y
  const double length = ptr->length();  // (ptr.operator->())->length()
  const Spot copy = *ptr;               // ptr.operator*(), copied

  const Countdown three(3);
  int total = 0;                         // the sum of the numbers of the range
  for (const int k : three) total += k;  // 3 + 2 + 1
  return length == 5.0 && copy.y == 4.0 && total == 6 ? 0 : 1;
}
