// subscripts: operator[] in its usual form, a pair of members: one returns a reference to the
// element, through which t[i] = x stores, and one, const, runs on a const object and returns a
// reference to const, through which nothing can be stored. t[i][j] is (t[i])[j], two calls here:
// Table's [] gives a Row, whose own [] gives the element (where matrixdemo's a[i][j] is one call,
// whose result, a pointer to a row, takes the built-in [j]). And the left operand of [] is
// evaluated before the right one, since C++17. It prints nothing: run it under tools/roads to see
// the functions each statement runs.

#include <array>
#include <concepts>
#include <cstddef>
#include <utility>

// Row: three numbers, each read and written by its place, 0 to 2.
class Row {
  std::array<int, 3> cells;

 public:
  int& operator[](int j) { return cells.at(static_cast<std::size_t>(j)); }
  const int& operator[](int j) const { return cells.at(static_cast<std::size_t>(j)); }
};

// Table: n rows, in one block on the free store, each 0 0 0 to start with. It owns them and
// deletes them when it is destroyed. A copy or a move would need a function of its own, as
// Matrix's do; it has none.
class Table {
  Row* rows;
  int n;

 public:
  explicit Table(int n0) : rows(new Row[static_cast<std::size_t>(n0)]()), n(n0) {}
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  Table(Table&&) = delete;
  Table& operator=(Table&&) = delete;
  ~Table() { delete[] rows; }

  Row& operator[](int i) { return rows[i]; }
  const Row& operator[](int i) const { return rows[i]; }
  int size() const { return n; }
};

namespace {

// What compiles: an element of a Table is stored through the reference that [] returns, and one
// of a const Table is not, since its [] is the const one, whose reference is to const.
template <class T>
concept stores = requires(T& t) {
  t[0][0] = 1;
};
static_assert(stores<Table> && !stores<const Table>);
static_assert(std::same_as<decltype(std::declval<Table&>()[0]), Row&> &&
              std::same_as<decltype(std::declval<const Table&>()[0]), const Row&>);

}  // namespace

int main() {
  Table t(3);
  t[0][0] = 1;               // (t.operator[](0)).operator[](0) = 1
  t[1][2] = 7;               // the same, on row 1
  const Table& view = t;     // t, seen as const
  const int x = view[1][2];  // the const overloads

  const int corner = t[2][t.size() - 1];  // t[2] first, then t.size() - 1
  return x == 7 && corner == 0 ? 0 : 1;
}
