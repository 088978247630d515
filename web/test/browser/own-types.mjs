// The table of programs with types of their own, each a program of programs.json whose files it
// replaces: `files` maps a path below the source tree (the example's main, and for mytype its
// header and source too) to its whole new text, and the program's other files stay. Each row
// builds as the program does and runs to exit status 0, and its road shows the calls of its own
// types as tools/roads finds them: the types declared in the file of main and the headers it
// includes, whatever their names. `order` marks a row whose statements leave an order to the
// compiler, where g++ and clang++ may take two roads; no row needs it yet.
// The page test builds each row in the page and natively, and holds the two roads to each other.

// A C++ text, written below from its first line on.
const cpp = (text) => text.replace(/^\n/, '');

// mytype's source, for a row that changes only its header and main: the header alone.
const justTheHeader = cpp(`
#include "my_type.h"
`);

export const ownTypes = [
  {covers: 'a struct at namespace scope in main\'s file, with free operators +, * and ==',
    program: 'comparisons', files: {'examples/comparisons.cpp': cpp(`
struct Vec {
  int x;
  int y;
};

Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(int k, const Vec& v) { return {k * v.x, k * v.y}; }
bool operator==(const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y; }

int main() {
  const Vec u{1, 2};
  const Vec v{3, 4};
  const Vec w = u + v;
  const Vec t = 2 * w;
  const bool same = t == Vec{8, 12};
  return same ? 0 : 1;
}
`)}},

  {covers: 'a class local to main, with member operators', program: 'comparisons',
    files: {'examples/comparisons.cpp': cpp(`
int main() {
  struct Tally {
    int n;
    Tally& operator+=(int k) {
      n += k;
      return *this;
    }
    Tally operator+(const Tally& t) const { return Tally{n + t.n}; }
    bool operator<(const Tally& t) const { return n < t.n; }
  };
  Tally a{1};
  a += 2;
  const Tally b = a + a;
  const bool less = a < b;
  return less ? 0 : 1;
}
`)}},

  {covers: 'a type in the program\'s header, with members and hidden friends, and two functions ' +
    'of one name', program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

// Angle: a direction in whole degrees, from 0 up to 360, turned by adding.
class Angle {
  int degrees;

 public:
  explicit Angle(int d);

  Angle& operator+=(const Angle& a);
  Angle operator-() const;

  friend Angle operator+(const Angle& a, const Angle& b) {
    Angle r = a;
    r += b;
    return r;
  }
  friend Angle operator-(const Angle& a, const Angle& b) { return a + -b; }
  friend bool operator==(const Angle& a, const Angle& b) { return a.degrees == b.degrees; }
};
`),
    'examples/my_type.cpp': cpp(`
#include "my_type.h"

Angle::Angle(int d) : degrees((d % 360 + 360) % 360) {}

Angle& Angle::operator+=(const Angle& a) {
  degrees = (degrees + a.degrees) % 360;
  return *this;
}

Angle Angle::operator-() const { return Angle(360 - degrees); }
`),
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  const Angle east(90);
  const Angle west(270);
  const Angle turn = east + west;
  const Angle back = east - west;
  const bool north = turn == Angle(0);
  return north && back == Angle(180) ? 0 : 1;
}
`)}},

  {covers: 'a defaulted <=>, and the comparisons it rewrites: <, >, <= to <=>, != to ==',
    program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

#include <compare>

// Release: ordered as its members are, the number first.
struct Release {
  int number;
  int patch;
  auto operator<=>(const Release& r) const = default;
};
`),
    'examples/my_type.cpp': justTheHeader,
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  // Not const: the compiler would compare two constants while it compiles.
  Release a{1, 2};
  Release b{1, 10};
  const bool older = a < b;
  const bool newer = a > b;
  const bool at_most = a <= b;
  const bool same = a == b;
  const bool other = a != b;
  return older && !newer && at_most && !same && other ? 0 : 1;
}
`)}},

  {covers: 'conversions: an explicit operator bool, and a number converted through a constructor',
    program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

// Meters: a length. A number converts to it, through the constructor, which is not explicit;
// it converts to bool only where asked to, or where a condition takes it.
class Meters {
  double value;

 public:
  Meters(double v);
  explicit operator bool() const;

  friend Meters operator+(const Meters& a, const Meters& b) { return {a.value + b.value}; }
};
`),
    'examples/my_type.cpp': cpp(`
#include "my_type.h"

Meters::Meters(double v) : value(v) {}

Meters::operator bool() const { return value != 0.0; }
`),
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  const Meters walk(1.5);
  const Meters more = walk + 2.5;
  const bool moved = static_cast<bool>(more);
  const bool still = !Meters(0.0);
  return moved && still ? 0 : 1;
}
`)}},

  {covers: 'a class template, used with two arguments', program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

// Pair: two values of one type, added member by member.
template <class T>
class Pair {
  T first;
  T second;

 public:
  Pair(T a, T b) : first(a), second(b) {}

  Pair& operator+=(const Pair& p) {
    first += p.first;
    second += p.second;
    return *this;
  }
  T sum() const { return first + second; }

  friend Pair operator+(const Pair& a, const Pair& b) {
    Pair r = a;
    r += b;
    return r;
  }
};
`),
    'examples/my_type.cpp': justTheHeader,
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  Pair<int> a(1, 2);
  const Pair<double> b(0.5, 1.5);
  a += a;
  const Pair<int> c = a + a;
  const double s = b.sum();
  return c.sum() == 12 && s == 2.0 ? 0 : 1;
}
`)}},

  {covers: 'a type in an anonymous namespace, with its operators there', program: 'comparisons',
    files: {'examples/comparisons.cpp': cpp(`
namespace {

struct Score {
  int points;
  Score& operator+=(int k) {
    points += k;
    return *this;
  }
};

Score operator+(const Score& s, int k) {
  Score r = s;
  r += k;
  return r;
}

}  // namespace

int main() {
  Score s{3};
  s += 4;
  const Score t = s + 5;
  return t.points == 12 ? 0 : 1;
}
`)}},

  {covers: 'a type in a named namespace, with an operator in that namespace, found by its operands',
    program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

namespace geo {

// Vec: a displacement in the plane.
struct Vec {
  double x;
  double y;
  Vec operator-() const;
};

Vec operator+(const Vec& a, const Vec& b);

}  // namespace geo
`),
    'examples/my_type.cpp': cpp(`
#include "my_type.h"

namespace geo {

Vec Vec::operator-() const { return {-x, -y}; }

Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace geo
`),
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  const geo::Vec a{1.0, 2.0};
  const geo::Vec b = a + a;
  const geo::Vec c = -b + a;
  return c.x == -1.0 ? 0 : 1;
}
`)}},

  {covers: 'a compound assignment that returns *this, chained and used by a plain operator that ' +
    'takes its left operand by value', program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

// Stock: a count of items, taken away with -= and -.
class Stock {
  int items;

 public:
  explicit Stock(int n) : items(n) {}

  Stock& operator-=(const Stock& s) {
    items -= s.items;
    return *this;
  }
  // The usual form: the left operand copied into the parameter, changed and returned.
  friend Stock operator-(Stock a, const Stock& b) {
    a -= b;
    return a;
  }
  bool operator==(const Stock& s) const = default;
};
`),
    'examples/my_type.cpp': justTheHeader,
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  Stock shelf(10);
  const Stock sold(3);
  (shelf -= sold) -= sold;
  const Stock left = shelf - sold;
  return left == Stock(1) ? 0 : 1;
}
`)}},

  {covers: 'prefix ++ that returns a reference, postfix ++ that returns a copy', program: 'mytype',
    files: {
    'examples/my_type.h': cpp(`
#pragma once

// Step: a counter that steps by one.
class Step {
  int n;

 public:
  explicit Step(int n0) : n(n0) {}

  Step& operator++() {
    ++n;
    return *this;
  }
  Step operator++(int) {
    const Step old = *this;
    ++*this;
    return old;
  }
  bool operator==(const Step& s) const = default;
};
`),
    'examples/my_type.cpp': justTheHeader,
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  Step s(1);
  ++s;
  const Step old = s++;
  ++++s;
  const bool moved = s == Step(5);
  return moved && old == Step(2) ? 0 : 1;
}
`)}},

  {covers: 'hundreds of calls in one statement: the road is cut, and says how many it left out',
    program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

// Count: a number that grows one by one.
struct Count {
  int n;
  Count& operator+=(int k) {
    n += k;
    return *this;
  }
};

Count count_to(int last);
`),
    'examples/my_type.cpp': cpp(`
#include "my_type.h"

Count count_to(int last) {
  Count c{0};
  for (int i = 0; i < last; ++i) c += 1;
  return c;
}
`),
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  const Count c = count_to(300);
  return c.n == 300 ? 0 : 1;
}
`)}},

  {covers: 'a recursion that calls an operator, in a member and in a free function',
    program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

// Big: a whole number, multiplied.
struct Big {
  long long v;
  Big& operator*=(long long k) {
    v *= k;
    return *this;
  }
  // The n-th power, as this times the power before it.
  Big power(int n) const { return n == 0 ? Big{1} : *this * power(n - 1); }

  friend Big operator*(const Big& a, const Big& b) {
    Big r = a;
    r *= b.v;
    return r;
  }
};

Big factorial(int n);
`),
    'examples/my_type.cpp': cpp(`
#include "my_type.h"

Big factorial(int n) { return n <= 1 ? Big{1} : factorial(n - 1) * Big{n}; }
`),
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  const Big two{2};
  const Big eight = two.power(3);
  const Big f = factorial(4);
  return eight.v == 8 && f.v == 24 ? 0 : 1;
}
`)}},

  {covers: 'a lambda that calls an operator: its own call is not shown, the operator\'s is',
    program: 'mytype', files: {'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  const auto twice = [](const Money& m) { return m + m; };
  const Money t = twice(Money(20));
  const Money u = [&t] { return t * 3; }();
  return u == Money(120) ? 0 : 1;
}
`)}},

  {covers: 'a lambda inside a member, calling an operator of its class', program: 'comparisons',
    files: {'examples/comparisons.cpp': cpp(`
struct Coin {
  int v;
  Coin& operator+=(const Coin& c) {
    v += c.v;
    return *this;
  }
  Coin doubled() const {
    const auto add = [](const Coin& a, const Coin& b) {
      Coin r = a;
      r += b;
      return r;
    };
    return add(*this, *this);
  }
};

int main() {
  const Coin c{2};
  const Coin d = c.doubled();
  return d.v == 4 ? 0 : 1;
}
`)}},

  {covers: 'an enumeration of one\'s own, with operators that take it', program: 'comparisons',
    files: {'examples/comparisons.cpp': cpp(`
enum class Light { red, amber, green };

Light& operator++(Light& l) {
  l = l == Light::green ? Light::red : static_cast<Light>(static_cast<int>(l) + 1);
  return l;
}
bool operator<(Light a, Light b) { return static_cast<int>(a) < static_cast<int>(b); }

int main() {
  Light l = Light::red;
  ++l;
  const bool before = Light::red < l;
  return before ? 0 : 1;
}
`)}},

  {covers: 'a type that owns memory, with a copy constructor and a move constructor: copies and ' +
    'moves shown', program: 'mytype', files: {
    'examples/my_type.h': cpp(`
#pragma once

// Tape: a row of cells that it owns, copied cell by cell, moved by handing the row over.
class Tape {
  int* cells;
  int size;

 public:
  explicit Tape(int n);
  Tape(const Tape& t);
  Tape(Tape&& t) noexcept;
  Tape& operator=(Tape t) noexcept;
  ~Tape();

  void swap(Tape& t) noexcept;
  Tape& operator+=(const Tape& t);

  friend Tape operator+(const Tape& a, const Tape& b) {
    Tape r(a);
    r += b;
    return r;
  }
};
`),
    'examples/my_type.cpp': cpp(`
#include "my_type.h"

#include <algorithm>
#include <utility>

Tape::Tape(int n) : cells(new int[n]{}), size(n) {}

Tape::Tape(const Tape& t) : cells(new int[t.size]), size(t.size) {
  std::copy(t.cells, t.cells + t.size, cells);
}

Tape::Tape(Tape&& t) noexcept
    : cells(std::exchange(t.cells, nullptr)), size(std::exchange(t.size, 0)) {}

Tape& Tape::operator=(Tape t) noexcept {
  swap(t);
  return *this;
}

Tape::~Tape() { delete[] cells; }

void Tape::swap(Tape& t) noexcept {
  std::swap(cells, t.cells);
  std::swap(size, t.size);
}

Tape& Tape::operator+=(const Tape& t) {
  for (int i = 0; i < size && i < t.size; ++i) cells[i] += t.cells[i];
  return *this;
}
`),
    'examples/mytype.cpp': cpp(`
#include <utility>

#include "my_type.h"

int main() {
  Tape a(3);
  const Tape b = a;
  Tape c = std::move(a);
  const Tape d = b + c;
  a = d;
  return 0;
}
`)}},

  {covers: 'a type declared in the source alone, which main cannot name: its calls not shown',
    program: 'mytype', files: {'examples/my_type.cpp': cpp(`
#include "my_type.h"

namespace {

// Cents: what Money adds, known to this file alone.
struct Cents {
  int n;
  Cents& operator+=(const Cents& c) {
    n += c.n;
    return *this;
  }
};

}  // namespace

Money::Money(int c) : cents(c) {}

Money& Money::operator+=(const Money& m) {
  Cents sum{cents};
  sum += Cents{m.cents};
  cents = sum.n;
  return *this;
}

Money& Money::operator*=(int k) {
  cents *= k;
  return *this;
}
`)}},

  {covers: 'the subscript and call operators, and a member that is no operator', program: 'mytype',
    files: {
    'examples/my_type.h': cpp(`
#pragma once

// Grid: three rows of three numbers, read and written by place. Its constructor is written, not
// left to the compiler with a default member initializer, which g++ runs in place and clang++
// as a call of Grid::Grid().
class Grid {
  int cells[9];

 public:
  Grid();
  int& operator[](int i) { return cells[i]; }
  int operator()(int row, int column) const { return cells[3 * row + column]; }
  int total() const;
};
`),
    'examples/my_type.cpp': cpp(`
#include "my_type.h"

Grid::Grid() : cells{} {}

int Grid::total() const {
  int t = 0;
  for (const int c : cells) t += c;
  return t;
}
`),
    'examples/mytype.cpp': cpp(`
#include "my_type.h"

int main() {
  Grid g;
  g[4] = 7;
  const int middle = g(1, 1);
  const int all = g.total();
  return middle == 7 && all == 7 ? 0 : 1;
}
`)}},
];
