/*
 * Copying, assignment and + all obtain their rows through the sizing constructor, which leaves the
 * elements unset for its caller to fill; release frees the rows.
 */
#include "copy_only_matrix.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "wrap.h"

CopyOnlyMatrix::CopyOnlyMatrix(std::int16_t n0, std::int16_t m0) : c(nullptr), n(n0), m(m0) {
  c = new std::int16_t*[static_cast<std::size_t>(n)]();  // null rows until allocated
  try {
    for (int i = 0; i < n; ++i) c[i] = new std::int16_t[static_cast<std::size_t>(m)];
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so the rows made so far are freed
    // here; delete[] ignores the null ones.
    release();
    throw;
  }
}

// By memcpy, as Matrix copies its rows, for the time the page's compiler takes to read
// <algorithm>.
CopyOnlyMatrix::CopyOnlyMatrix(const CopyOnlyMatrix& p) : CopyOnlyMatrix(p.n, p.m) {
  for (int i = 0; i < n; ++i) {
    std::memcpy(c[i], p.c[i], sizeof(std::int16_t) * static_cast<std::size_t>(m));
  }
}

CopyOnlyMatrix::~CopyOnlyMatrix() { release(); }

void CopyOnlyMatrix::release() noexcept {
  for (int i = n - 1; i >= 0; --i) delete[] c[i];
  delete[] c;
}

CopyOnlyMatrix& CopyOnlyMatrix::operator=(const CopyOnlyMatrix& p) {
  CopyOnlyMatrix t(p);
  std::swap(c, t.c);
  // n travels with c, since t's destructor counts the old rows by it.
  std::swap(n, t.n);
  std::swap(m, t.m);
  return *this;
}

CopyOnlyMatrix CopyOnlyMatrix::operator+(const CopyOnlyMatrix& p) const {
  CopyOnlyMatrix r(n, m);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) r.c[i][j] = wrap(widen(c[i][j]) + widen(p.c[i][j]));
  return r;
}
