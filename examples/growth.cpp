// growth: a std::vector of matrices that grows. Its new storage takes the elements by a move
// where their move constructor is noexcept, as Matrix's is, and by a copy where it is not and
// they can be copied, as MayThrowMatrix's: a move that threw halfway would leave some elements
// moved away, and push_back promises that a push_back that fails leaves the vector as it was (the
// strong exception guarantee). Elements that cannot be copied are moved all the same, and the
// promise is then kept only where no move throws. std::move_if_noexcept makes the same choice
// for one object. It prints nothing: run it under tools/roads to see the functions each statement
// runs.

#include <type_traits>
#include <utility>
#include <vector>

#include "matrix.h"
#include "may_throw_matrix.h"

static_assert(std::is_nothrow_move_constructible_v<Matrix> &&
              !std::is_nothrow_move_constructible_v<MayThrowMatrix>);
// What std::move_if_noexcept gives: an rvalue, to move from, where the move cannot throw or no copy
// can be made; else a reference to const, to copy from.
static_assert(std::is_same_v<decltype(std::move_if_noexcept(std::declval<Matrix&>())), Matrix&&> &&
              std::is_same_v<decltype(std::move_if_noexcept(std::declval<MayThrowMatrix&>())),
                             const MayThrowMatrix&> &&
              std::is_same_v<decltype(std::move_if_noexcept(std::declval<MoveOnlyMatrix&>())),
                             MoveOnlyMatrix&&>);

int main() {
  Matrix a(1, 1);
  a[0][0] = 1;

  std::vector<Matrix> v;
  v.push_back(a);  // room for one
  v.push_back(a);  // new room for two: the first element moves there

  MayThrowMatrix t(a);
  std::vector<MayThrowMatrix> w;
  w.push_back(t);
  w.push_back(t);  // new room for two: the first element is copied there

  const Matrix m = std::move_if_noexcept(a);          // a move
  const MayThrowMatrix u = std::move_if_noexcept(t);  // a copy
  return 0;
}
