// product_time [n] [repetitions]: times the product of two n x n matrices (n = 512 unless given)
// with the kernel that the library picks, and prints one line: the kernel, n, the best time of
// the repetitions (5 unless given), that time as multiply-adds per second, and a checksum of the
// product. It needs nothing but the library, so that the same source builds for every target,
// WebAssembly included: tools/wasm-speed sets its WebAssembly build under node against the
// native one. The matrices are drawn as the tests draw theirs (tests/random_matrix.h), the same
// in every build, so every build must print the same checksum.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "matrix.h"
#include "product/product.h"
#include "random_matrix.h"

namespace {

std::uint32_t checksum(const Matrix& r) {
  std::uint32_t sum = 2166136261U;  // FNV-1a over the elements' bit patterns
  for (std::int16_t i = 0; i < r.rows(); ++i)
    for (std::int16_t j = 0; j < r.cols(); ++j)
      sum = (sum ^ static_cast<std::uint16_t>(r[i][j])) * 16777619U;
  return sum;
}

int argument(int argc, char** argv, int at, int fallback, int most) {
  if (argc <= at) return fallback;
  const long v = std::strtol(argv[at], nullptr, 10);
  if (v < 1 || v > most) {
    std::fprintf(stderr, "product_time: argument %d must be from 1 to %d\n", at, most);
    std::exit(2);
  }
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  const auto n = static_cast<std::int16_t>(argument(argc, argv, 1, 512, 4096));
  const int repetitions = argument(argc, argv, 2, 5, 1000);
  std::mt19937 rng(2024);
  const Matrix a = random_matrix(rng, n, n);
  const Matrix b = random_matrix(rng, n, n);
  const std::uint32_t sum = checksum(a * b);  // also warms the caches and picks the kernel
  double best = 1e300;
  for (int k = 0; k < repetitions; ++k) {
    const auto start = std::chrono::steady_clock::now();
    const Matrix r = a * b;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    if (checksum(r) != sum) {
      std::fprintf(stderr, "product_time: the product changed between runs\n");
      return 1;
    }
  }
  const double multiply_adds = static_cast<double>(n) * n * n;
  std::printf("kernel=%s n=%d best_s=%.6f gmacs=%.3f checksum=%08x\n",
              product::name(product::kernel()), n, best, multiply_adds / best / 1e9,
              static_cast<unsigned>(sum));
  return 0;
}
