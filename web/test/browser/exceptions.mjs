// The table of edits that throw, each a program of programs.json whose files it replaces (`files`
// maps a path below the source tree to its whole new text). A row that runs to exit status 0
// prints each of `prints`, its roads are held to those that tools/roads writes under gdb for the
// same files built natively, and `road` names a call that the road of a statement must show; a
// row that does not shows `result` (a pattern of the run's status), writes `stderr`, exits with
// `status`, or fails to build with `error` among the compiler's messages; `absent` is a call that
// no road may show.

// A C++ text, written below from its first line on.
const cpp = (text) => text.replace(/^\n/, '');

const main = 'matrix/main.cpp';

export const exceptionEdits = [
  {covers: 'a throw caught by const std::exception&, the destructor of a local of the function ' +
    'that threw and one of main\'s, run while unwinding, on the road of the statement that threw',
  program: 'matrixdemo', files: {[main]: cpp(`
#include <cstdio>
#include <stdexcept>

#include "matrix.h"

namespace {

Matrix checked(const Matrix& m) {
  const Matrix twice = m + m;
  if (twice[0][0] > 1) throw std::runtime_error("checked: too large");
  return twice;
}

}  // namespace

int main() {
  Matrix a(2, 2);
  a[0][0] = 1;
  a[0][1] = 2;
  a[1][0] = 3;
  a[1][1] = 4;
  try {
    const Matrix b = a + 1;
    const Matrix c = checked(b);
    std::puts("not thrown");
  } catch (const std::exception& e) {
    std::printf("caught: %s\\n", e.what());
  }
  const Matrix d = a - a;
  return 0;
}
`)},
  prints: ['caught: checked: too large'],
  road: ['const Matrix c = checked(b);',
    'Matrix::~Matrix()  this=c (also twice of (anonymous namespace)::checked)']},

  {covers: 'catch (...) that cleans up and rethrows with throw;, the exception caught again by ' +
    'its type', program: 'matrixdemo', files: {[main]: cpp(`
#include <cstdio>

#include "matrix.h"

int main() {
  const Matrix a(2, 2);
  try {
    try {
      const Matrix t = a * a;
      throw 7;
    } catch (...) {
      std::puts("cleaning up");
      throw;
    }
  } catch (int n) {
    std::printf("rethrown: %d\\n", n);
  }
  return 0;
}
`)},
  prints: ['cleaning up', 'rethrown: 7']},

  {covers: 'std::bad_alloc from a replaced operator new[] that fails at the third row of a + b: ' +
    'the half-built result releases the rows it has, and nothing leaks', program: 'matrixdemo',
  files: {[main]: cpp(`
#include <cstdio>
#include <cstdlib>
#include <new>

#include "matrix.h"

namespace {

int arrays = 0;   // the arrays allocated and not yet released
int failing = 0;  // the allocation that fails, counted down; 0 for none

}  // namespace

void* operator new[](std::size_t size) {
  if (failing > 0 && --failing == 0) throw std::bad_alloc();
  void* p = std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  ++arrays;
  return p;
}

void operator delete[](void* p) noexcept {
  if (p != nullptr) --arrays;
  std::free(p);
}

int main() {
  Matrix a(3, 3);
  Matrix b(3, 3);
  const int before = arrays;
  failing = 4;  // the array of rows, then rows 1, 2 and 3
  try {
    const Matrix c = a + b;
    std::puts("no failure");
  } catch (const std::bad_alloc& e) {
    std::printf("%s, %d arrays leaked\\n", e.what(), arrays - before);
  }
  return 0;
}
`)},
  prints: ['std::bad_alloc, 0 arrays leaked'],
  road: ['const Matrix c = a + b;', 'Matrix::release()  this=c (also r of operator+)']},

  {covers: 'an #include that climbs out of main\'s folder with ..', program: 'matrixdemo',
    files: {[main]: cpp(`
#include "../matrix/matrix.h"

int main() {
  const Matrix a(2, 3);
  return a.rows() == 2 ? 0 : 1;
}
`)},
  prints: []},

  {covers: 'an exception that leaves main: terminate, with its type and what()',
    program: 'matrixdemo', files: {[main]: cpp(`
#include <stdexcept>

#include "matrix.h"

int main() {
  const Matrix a(2, 2);
  throw std::runtime_error("escaped");
}
`)},
  result: /abort\(\)/,
  stderr: 'terminating due to uncaught exception of type std::runtime_error: escaped'},

  {covers: 'a noexcept function that throws: terminate, with the exception\'s type and what()',
    program: 'matrixdemo', files: {[main]: cpp(`
#include <stdexcept>

#include "matrix.h"

namespace {

void promised() noexcept { throw std::logic_error("broken promise"); }

}  // namespace

int main() {
  const Matrix a(2, 2);
  promised();
  return 0;
}
`)},
  result: /abort\(\)/,
  stderr: 'terminating due to uncaught exception of type std::logic_error: broken promise'},

  {covers: 'std::exit in a frame whose local has a destructor, which exit does not run',
    program: 'matrixdemo', files: {[main]: cpp(`
#include <cstdlib>

#include "matrix.h"

int main() {
  const Matrix a(2, 2);
  std::exit(3);
}
`)},
  status: 3, absent: 'Matrix::~Matrix()'},

  {covers: 'catch (...) around a loop that never ends, which catches the page\'s stop when the ' +
    'time is up: the run is stopped all the same', program: 'matrixdemo', files: {[main]: cpp(`
#include <cstdio>

#include "matrix.h"

int main() {
  Matrix a(2, 2);
  for (int round = 0; round < 3; ++round) {
    try {
      for (long i = 0;; ++i) a[0][0] = static_cast<short>(i);
    } catch (...) {
      std::puts("caught the stop");
    }
  }
  return 0;
}
`)},
  result: /stopped after \d+ s/},

  {covers: 'std::thread, refused when it is included', program: 'matrixdemo', files: {[main]: cpp(`
#include <thread>

#include "matrix.h"

int main() {
  std::thread worker([] { const Matrix a(2, 2); });
  worker.join();
  return 0;
}
`)},
  error: 'a program of this page runs on one thread'},

  {covers: 'std::format, which the page\'s compiler cannot build, and says why',
    program: 'matrixdemo', files: {[main]: cpp(`
#include <cstdio>
#include <format>

#include "matrix.h"

int main() {
  const Matrix a(2, 3);
  std::puts(std::format("{} x {}", a.rows(), a.cols()).c_str());
  return 0;
}
`)},
  error: '<format> (std::format, std::print) passes such classes, and cannot be used in this page'},
];

// Whether a row runs to exit status 0, its roads held to gdb's.
export const runsToTheEnd = (row) => !row.result && row.status === undefined && !row.error;
