// rvalues: a + whose left operand is an rvalue, Matrix&& (rvalue_sum.h), which adds into that
// operand instead of allocating a result: in b + a + a the second + reuses the first one's
// result, and the statement builds one matrix, not two. And a matrix handed over with std::move:
// the same + takes it, changes it and moves its rows away, leaving it valid and empty. It prints
// nothing: run it under tools/roads to see the functions each statement runs.

#include <concepts>
#include <utility>

#include "matrix.h"
#include "rvalue_sum.h"

// Which + a left operand takes where a member + and a non-member stand side by side, on four
// small types: a member + and a non-member that takes its left operand as rvalue_sum.h's does, as
// const T&& or by value. Each non-member returns int, so that the type of a sum says which was
// taken. None is defined: only the concepts below ask for them.
struct ConstMember {
  ConstMember operator+(const ConstMember& p) const;
};
int operator+(ConstMember&& t, const ConstMember& p);
struct MutableMember {
  MutableMember operator+(const MutableMember& p);  // without const
};
int operator+(MutableMember&& t, const MutableMember& p);
struct ConstRvalue {
  ConstRvalue operator+(const ConstRvalue& p) const;
};
int operator+(const ConstRvalue&& t, const ConstRvalue& p);
struct ByValue {
  ByValue operator+(const ByValue& p) const;
};
int operator+(ByValue t, const ByValue& p);

namespace {

template <class T>
concept temporary_takes_the_non_member = requires(const T& p) {
  { T() + p } -> std::same_as<int>;
};
template <class T>
concept adds_to_a_temporary = requires(const T& p) {
  T() + p;
};
template <class T>
concept named_takes_the_member = requires(T a, const T& p) {
  { a + p } -> std::same_as<T>;
};
template <class T>
concept adds_to_a_named = requires(T a, const T& p) {
  a + p;
};
// The T&& beside a const member is taken for a temporary; beside a member without const, or as
// const T&&, it is as good a match as the member, and the sum is ambiguous. By value, it is as
// good a match as the member for a named operand.
static_assert(temporary_takes_the_non_member<ConstMember> && named_takes_the_member<ConstMember>);
static_assert(!adds_to_a_temporary<MutableMember> && named_takes_the_member<MutableMember>);
static_assert(!adds_to_a_temporary<ConstRvalue> && named_takes_the_member<ConstRvalue>);
static_assert(!adds_to_a_named<ByValue>);

}  // namespace

int main() {
  Matrix a(2, 2);
  a[0][0] = 1;
  a[0][1] = 2;
  a[1][0] = 3;
  a[1][1] = 4;
  Matrix b(2, 2);
  b[0][0] = 2;
  b[0][1] = 0;
  b[1][0] = 1;
  b[1][1] = 3;
  const Matrix c = b + a;  // two lvalues: Matrix's member

  const Matrix f = b + a + a;         // (b + a) + a: the second + takes an rvalue
  const Matrix g = std::move(b) + a;  // b handed over, changed and emptied
  b = a;                              // a moved-from matrix can be given a value again
  return 0;
}
