// Throughput of Matrix against what a user would pick instead: the textbook i-j-k product on the
// same row-by-row storage, and Eigen's row-major 16-bit matrices. Products report multiply-adds
// per second; element-wise operations and copies report the bytes of their result per second.

#include "matrix.h"

#include <benchmark/benchmark.h>
#include <Eigen/Core>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using EigenMatrix = Eigen::Matrix<std::int16_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

Matrix random_matrix(std::int16_t rows, std::int16_t cols, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(-32768, 32767);
  Matrix a(rows, cols);
  for (std::int16_t i = 0; i < rows; ++i)
    for (std::int16_t j = 0; j < cols; ++j) a[i][j] = static_cast<std::int16_t>(value(rng));
  return a;
}

EigenMatrix to_eigen(const Matrix& a) {
  EigenMatrix e(a.rows(), a.cols());
  for (std::int16_t i = 0; i < a.rows(); ++i)
    for (std::int16_t j = 0; j < a.cols(); ++j) e(i, j) = a[i][j];
  return e;
}

// The loop from the textbook: one dot product per element, walking b down a column.
Matrix textbook_product(const Matrix& a, const Matrix& b) {
  Matrix r(a.rows(), b.cols());
  for (std::int16_t i = 0; i < a.rows(); ++i)
    for (std::int16_t j = 0; j < b.cols(); ++j) {
      std::int16_t sum = 0;
      for (std::int16_t k = 0; k < a.cols(); ++k)
        sum = static_cast<std::int16_t>(sum + a[i][k] * b[k][j]);
      r[i][j] = sum;
    }
  return r;
}

bool same(const Matrix& a, const EigenMatrix& e) {
  if (a.rows() != e.rows() || a.cols() != e.cols()) return false;
  for (std::int16_t i = 0; i < a.rows(); ++i)
    for (std::int16_t j = 0; j < a.cols(); ++j)
      if (a[i][j] != e(i, j)) return false;
  return true;
}

std::int16_t size_of(const benchmark::State& state) {
  return static_cast<std::int16_t>(state.range(0));
}

void count_multiply_adds(benchmark::State& state) {
  const double n = static_cast<double>(state.range(0));
  state.counters["MAC/s"] =
      benchmark::Counter(n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

void count_bytes(benchmark::State& state) {
  const auto n = state.range(0);
  state.SetBytesProcessed(state.iterations() * n * n *
                          static_cast<std::int64_t>(sizeof(std::int16_t)));
}

void Product_Matrix(benchmark::State& state) {
  const Matrix a = random_matrix(size_of(state), size_of(state), 1);
  const Matrix b = random_matrix(size_of(state), size_of(state), 2);
  for (auto _ : state) {
    Matrix r = a * b;
    benchmark::DoNotOptimize(r[0]);
  }
  count_multiply_adds(state);
}

void Product_Textbook(benchmark::State& state) {
  const Matrix a = random_matrix(size_of(state), size_of(state), 1);
  const Matrix b = random_matrix(size_of(state), size_of(state), 2);
  for (auto _ : state) {
    Matrix r = textbook_product(a, b);
    benchmark::DoNotOptimize(r[0]);
  }
  count_multiply_adds(state);
}

void Product_Eigen(benchmark::State& state) {
  const EigenMatrix a = to_eigen(random_matrix(size_of(state), size_of(state), 1));
  const EigenMatrix b = to_eigen(random_matrix(size_of(state), size_of(state), 2));
  for (auto _ : state) {
    EigenMatrix r = a * b;
    benchmark::DoNotOptimize(r.data());
  }
  count_multiply_adds(state);
}

void Add_Matrix(benchmark::State& state) {
  const Matrix a = random_matrix(size_of(state), size_of(state), 1);
  const Matrix b = random_matrix(size_of(state), size_of(state), 2);
  for (auto _ : state) {
    Matrix r = a + b;
    benchmark::DoNotOptimize(r[0]);
  }
  count_bytes(state);
}

void Add_Eigen(benchmark::State& state) {
  const EigenMatrix a = to_eigen(random_matrix(size_of(state), size_of(state), 1));
  const EigenMatrix b = to_eigen(random_matrix(size_of(state), size_of(state), 2));
  for (auto _ : state) {
    EigenMatrix r = a + b;
    benchmark::DoNotOptimize(r.data());
  }
  count_bytes(state);
}

void AddInPlace_Matrix(benchmark::State& state) {
  Matrix a = random_matrix(size_of(state), size_of(state), 1);
  const Matrix b = random_matrix(size_of(state), size_of(state), 2);
  for (auto _ : state) {
    a += b;
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}

void AddInPlace_Eigen(benchmark::State& state) {
  EigenMatrix a = to_eigen(random_matrix(size_of(state), size_of(state), 1));
  const EigenMatrix b = to_eigen(random_matrix(size_of(state), size_of(state), 2));
  for (auto _ : state) {
    a += b;
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}

void ScaleInPlace_Matrix(benchmark::State& state) {
  Matrix a = random_matrix(size_of(state), size_of(state), 1);
  for (auto _ : state) {
    a *= 3;
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}

void ScaleInPlace_Eigen(benchmark::State& state) {
  EigenMatrix a = to_eigen(random_matrix(size_of(state), size_of(state), 1));
  for (auto _ : state) {
    a *= std::int16_t{3};
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}

void Copy_Matrix(benchmark::State& state) {
  const Matrix a = random_matrix(size_of(state), size_of(state), 1);
  for (auto _ : state) {
    Matrix r = a;
    benchmark::DoNotOptimize(r[0]);
  }
  count_bytes(state);
}

void Copy_Eigen(benchmark::State& state) {
  const EigenMatrix a = to_eigen(random_matrix(size_of(state), size_of(state), 1));
  for (auto _ : state) {
    EigenMatrix r = a;
    benchmark::DoNotOptimize(r.data());
  }
  count_bytes(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {8, 64, 256, 512, 1024}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Product_Matrix)->Apply(sizes);
BENCHMARK(Product_Textbook)->Apply(sizes);
BENCHMARK(Product_Eigen)->Apply(sizes);
BENCHMARK(Add_Matrix)->Apply(sizes);
BENCHMARK(Add_Eigen)->Apply(sizes);
BENCHMARK(AddInPlace_Matrix)->Apply(sizes);
BENCHMARK(AddInPlace_Eigen)->Apply(sizes);
BENCHMARK(ScaleInPlace_Matrix)->Apply(sizes);
BENCHMARK(ScaleInPlace_Eigen)->Apply(sizes);
BENCHMARK(Copy_Matrix)->Apply(sizes);
BENCHMARK(Copy_Eigen)->Apply(sizes);

// The three products must agree before any of them is worth timing; the shapes are odd on
// purpose, so that no dimension is a multiple of a block.
bool products_agree() {
  const Matrix a = random_matrix(67, 45, 3);
  const Matrix b = random_matrix(45, 53, 4);
  const Matrix r = a * b;
  const EigenMatrix e = to_eigen(a) * to_eigen(b);
  return same(r, e) && same(textbook_product(a, b), e);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // glibc raises its trim and mmap thresholds the first time it frees a large block, which an
  // Eigen matrix is and a row of a Matrix never is. Until then, freeing a large Matrix hands its
  // pages back to the system and the next one faults them in again. Fixing the thresholds keeps
  // every result from depending on which benchmark happened to run first.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  if (!products_agree()) {
    std::fputs("matrix_bench: the products disagree; nothing timed\n", stderr);
    return EXIT_FAILURE;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
