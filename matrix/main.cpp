// matrixdemo: fills two 2 x 2 matrices, derives three more from them with the plain operators,
// changes three with the in-place operators, and prints every input and result.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "matrix.h"
#include "text_stdout.h"

namespace {

const unsigned char* caption(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

}  // namespace

int main() {
  text_stdout();
  Matrix a(2, 2);
  a[0][0] = 1;
  a[0][1] = 2;
  a[1][0] = 3;
  a[1][1] = 4;
  // "Заполнение матрицы A", code page 866
  a.show(caption("\x87\xA0\xAF\xAE\xAB\xAD\xA5\xAD\xA8\xA5 \xAC\xA0\xE2\xE0\xA8\xE6\xEB A"));

  Matrix b(2, 2);
  b[0][0] = 2;
  b[0][1] = 0;
  b[1][0] = 1;
  b[1][1] = 3;
  // "Заполнение матрицы B", code page 866
  b.show(caption("\x87\xA0\xAF\xAE\xAB\xAD\xA5\xAD\xA8\xA5 \xAC\xA0\xE2\xE0\xA8\xE6\xEB B"));

  const Matrix c = b + a;
  c.show(caption("C=B+A"));
  Matrix d = a + 1;
  d.show(caption("D=A+1"));
  const Matrix e = a * b;
  e.show(caption("E=A*B"));

  a *= 2;
  a.show(caption("A*=2"));
  b += b;
  b.show(caption("B+=B"));
  b -= b * 2;
  b.show(caption("B-=B*2"));
  d *= d;
  d.show(caption("D*=D"));

  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "matrixdemo: cannot write standard output: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}
