// calls: operator(), the call operator, which makes an object callable as a function is: a
// function object. Nearer, a comparator, and Above, a predicate, each hold the number they
// compare with; Tally holds what it has counted. The standard algorithms call them: as many times
// as the standard says, each call on the road. An algorithm takes its function object by value
// and calls its own copy; std::cref and std::ref hand it a reference instead, so that each call
// runs on the object of main, and what Tally counts stays in main's tally. It prints nothing: run
// it under tools/roads to see the functions each statement runs.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

// Nearer: whether a is nearer to the target than b, as std::min_element asks of a comparator.
struct Nearer {
  int target;
  bool operator()(int a, int b) const { return std::abs(a - target) < std::abs(b - target); }
};

// Above: whether k is above the limit, as std::find_if and std::count_if ask of a predicate.
struct Above {
  int limit;
  bool operator()(int k) const { return k > limit; }
};

// Tally: how many numbers it was called with, and their sum.
struct Tally {
  int count;
  int sum;
  constexpr void operator()(int k) {
    ++count;
    sum += k;
  }
};

namespace {

// What a function object passed by value counts is lost with the algorithm's copy; passed by
// std::ref, it stays. std::for_each returns its copy.
constexpr int counted_by_value() {
  const std::array<int, 2> numbers{1, 2};
  Tally tally{0, 0};
  std::for_each(numbers.begin(), numbers.end(), tally);
  return tally.count;
}
constexpr int counted_by_reference() {
  const std::array<int, 2> numbers{1, 2};
  Tally tally{0, 0};
  std::for_each(numbers.begin(), numbers.end(), std::ref(tally));
  return tally.count;
}
constexpr int counted_by_the_copy() {
  const std::array<int, 2> numbers{1, 2};
  return std::for_each(numbers.begin(), numbers.end(), Tally{0, 0}).count;
}
static_assert(counted_by_value() == 0 && counted_by_reference() == 2 && counted_by_the_copy() == 2);

}  // namespace

int main() {
  const std::array<int, 4> marks{4, 13, 8, 11};  // the numbers the algorithms go through
  const Nearer near_ten{10};
  const bool nearer = near_ten(8, 13);  // near_ten.operator()(8, 13)

  // The element nearest to 10: one comparison fewer than there are elements.
  const int nearest = *std::min_element(marks.begin(), marks.end(), std::cref(near_ten));

  // The first element above 10, and how many are: find_if stops at it, count_if reads them all.
  const Above above_ten{10};
  const int first = *std::find_if(marks.begin(), marks.end(), std::cref(above_ten));
  const auto above = std::count_if(marks.begin(), marks.end(), std::cref(above_ten));

  // Every element, in order, counted and summed in tally itself.
  Tally tally{0, 0};
  std::for_each(marks.begin(), marks.end(), std::ref(tally));
  return nearer && nearest == 11 && first == 13 && above == 2 && tally.sum == 36 ? 0 : 1;
}
