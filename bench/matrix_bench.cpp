// Throughput of Matrix against what a user would pick instead: the textbook i-j-k product on the
// same row-by-row storage, and Eigen's row-major 16-bit matrices. Products report multiply-adds
// per second and, on x86-64, that rate as a share of two peaks of the core; element-wise
// operations and copies report the bytes of their result per second.
//
// The peaks are loops of independent multiplies of 16-bit lanes, measured in the same process
// right before each product: vpmullw on ymm registers, 16 multiplies each, where the CPU has AVX2
// (of_peak), and pmullw on xmm registers, 8 each, which every x86-64 has (of_peak128): the
// ceiling of the AVX2 kernel and that of the portable kernel, whose vectors are 128 bits wide.
// A product needs an add besides each multiply, which on some cores competes with it.

#include "matrix.h"

#include <benchmark/benchmark.h>
#include <Eigen/Core>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/resource.h>
#endif

#include "product/params.h"
#include "product/portable.h"
#include "product/product.h"
#include "random_matrix.h"
#if defined(MATRIX_AVX2_KERNEL)
#include "product/avx2.h"
#endif
#if defined(MATRIX_AVX512VNNI_KERNEL)
#include "product/avx512vnni.h"
#endif

namespace {

using EigenMatrix = Eigen::Matrix<std::int16_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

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

std::int16_t size_of(const benchmark::State& state, std::size_t i = 0) {
  return static_cast<std::int16_t>(state.range(i));
}

// Multiply-adds per second of the two peak loops, or 0 where there is none.
struct Peaks {
  double zmm = 0;
  double ymm = 0;
  double xmm = 0;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
constexpr double kPeak512MultiplyAddsPerRound = 12 * 32;
constexpr double kPeakMultipliesPerRound = 12 * 16;
constexpr double kPeak128MultipliesPerRound = 12 * 8;

// Twelve independent chains of vpdpwssd on zmm registers, each instruction 32 multiply-adds:
// enough to cover its latency at two per cycle.
void peak512_rounds(long rounds) {
  asm volatile(
      "1:\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm0\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm1\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm2\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm3\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm4\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm5\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm6\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm7\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm8\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm9\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm10\n\t"
      "vpdpwssd %%zmm15, %%zmm14, %%zmm11\n\t"
      "dec %0\n\t"
      "jnz 1b\n\t"
      "vzeroupper"
      : "+r"(rounds)
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
        "xmm11", "xmm14", "xmm15", "cc");
}

// Twelve independent chains of vpmullw, enough to cover its latency at two per cycle.
void peak_rounds(long rounds) {
  asm volatile(
      "1:\n\t"
      "vpmullw %%ymm15, %%ymm0, %%ymm0\n\t"
      "vpmullw %%ymm15, %%ymm1, %%ymm1\n\t"
      "vpmullw %%ymm15, %%ymm2, %%ymm2\n\t"
      "vpmullw %%ymm15, %%ymm3, %%ymm3\n\t"
      "vpmullw %%ymm15, %%ymm4, %%ymm4\n\t"
      "vpmullw %%ymm15, %%ymm5, %%ymm5\n\t"
      "vpmullw %%ymm15, %%ymm6, %%ymm6\n\t"
      "vpmullw %%ymm15, %%ymm7, %%ymm7\n\t"
      "vpmullw %%ymm15, %%ymm8, %%ymm8\n\t"
      "vpmullw %%ymm15, %%ymm9, %%ymm9\n\t"
      "vpmullw %%ymm15, %%ymm10, %%ymm10\n\t"
      "vpmullw %%ymm15, %%ymm11, %%ymm11\n\t"
      "dec %0\n\t"
      "jnz 1b\n\t"
      "vzeroupper"
      : "+r"(rounds)
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
        "xmm11", "xmm15", "cc");
}

// The same with pmullw on xmm registers, SSE2 encoded, as a baseline x86-64 build compiles the
// portable kernel's vectors.
void peak128_rounds(long rounds) {
  asm volatile(
      "1:\n\t"
      "pmullw %%xmm15, %%xmm0\n\t"
      "pmullw %%xmm15, %%xmm1\n\t"
      "pmullw %%xmm15, %%xmm2\n\t"
      "pmullw %%xmm15, %%xmm3\n\t"
      "pmullw %%xmm15, %%xmm4\n\t"
      "pmullw %%xmm15, %%xmm5\n\t"
      "pmullw %%xmm15, %%xmm6\n\t"
      "pmullw %%xmm15, %%xmm7\n\t"
      "pmullw %%xmm15, %%xmm8\n\t"
      "pmullw %%xmm15, %%xmm9\n\t"
      "pmullw %%xmm15, %%xmm10\n\t"
      "pmullw %%xmm15, %%xmm11\n\t"
      "dec %0\n\t"
      "jnz 1b"
      : "+r"(rounds)
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
        "xmm11", "xmm15", "cc");
}

bool peak_runs() { return __builtin_cpu_supports("avx2"); }

bool peak512_runs() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vnni");
}

// Multiply-adds per second of a peak loop: the best of a few runs of about 2 ms each.
template <class Loop>
double best_rate(Loop loop, double multiplies_per_round) {
  constexpr long kRounds = 200'000;
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    loop(kRounds);
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
    best = std::max(best, kRounds * multiplies_per_round / t.count());
  }
  return best;
}

Peaks measure_peaks() {
  Peaks p;
  if (peak512_runs()) p.zmm = best_rate(peak512_rounds, kPeak512MultiplyAddsPerRound);
  if (peak_runs()) p.ymm = best_rate(peak_rounds, kPeakMultipliesPerRound);
  p.xmm = best_rate(peak128_rounds, kPeak128MultipliesPerRound);
  return p;
}

void Peak_vpdpwssd(benchmark::State& state) {
  constexpr long kRounds = 10'000;
  for (auto _ : state) peak512_rounds(kRounds);
  state.counters["MAC/s"] = benchmark::Counter(kRounds * kPeak512MultiplyAddsPerRound,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void Peak_vpmullw(benchmark::State& state) {
  constexpr long kRounds = 10'000;
  for (auto _ : state) peak_rounds(kRounds);
  state.counters["MAC/s"] = benchmark::Counter(kRounds * kPeakMultipliesPerRound,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void Peak_pmullw(benchmark::State& state) {
  constexpr long kRounds = 10'000;
  for (auto _ : state) peak128_rounds(kRounds);
  state.counters["MAC/s"] = benchmark::Counter(kRounds * kPeak128MultipliesPerRound,
                                               benchmark::Counter::kIsIterationInvariantRate);
}
#else
Peaks measure_peaks() { return {}; }
#endif

// A product's benchmark has the arguments n, m, l of an n x m by m x l product. The peaks it is
// compared with are measured just before the product is timed, so that all see the core in the
// same state.
void count_multiply_adds(benchmark::State& state, const Peaks& peaks) {
  const double work = static_cast<double>(state.range(0)) * static_cast<double>(state.range(1)) *
                      static_cast<double>(state.range(2));
  state.counters["MAC/s"] = benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate);
  if (peaks.zmm > 0)
    state.counters["of_peak512"] =
        benchmark::Counter(work / peaks.zmm, benchmark::Counter::kIsIterationInvariantRate);
  if (peaks.ymm > 0)
    state.counters["of_peak"] =
        benchmark::Counter(work / peaks.ymm, benchmark::Counter::kIsIterationInvariantRate);
  if (peaks.xmm > 0)
    state.counters["of_peak128"] =
        benchmark::Counter(work / peaks.xmm, benchmark::Counter::kIsIterationInvariantRate);
}

void count_bytes(benchmark::State& state) {
  const auto n = state.range(0);
  state.SetBytesProcessed(state.iterations() * n * n *
                          static_cast<std::int64_t>(sizeof(std::int16_t)));
}

// Page faults of this process so far, where the system counts them.
long minor_faults() {
#ifdef __GLIBC__
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
#else
  return 0;
#endif
}

void Product_Matrix(benchmark::State& state) {
  std::mt19937 rng(1);
  const Matrix a = random_matrix(rng, size_of(state, 0), size_of(state, 1));
  const Matrix b = random_matrix(rng, size_of(state, 1), size_of(state, 2));
  const Peaks peaks = measure_peaks();
  const long faults = minor_faults();
  for (auto _ : state) {
    Matrix r = a * b;
    benchmark::DoNotOptimize(r[0]);
  }
  count_multiply_adds(state, peaks);
  state.counters["faults"] = benchmark::Counter(static_cast<double>(minor_faults() - faults),
                                                benchmark::Counter::kAvgIterations);
}

// The row tables of a product's operands and of its result, made beforehand, as Matrix hands
// them to the product.
struct RowTables {
  std::vector<const std::int16_t*> a;
  std::vector<const std::int16_t*> b;
  std::vector<std::int16_t*> r;
  RowTables(const Matrix& a_matrix, const Matrix& b_matrix, Matrix& r_matrix) {
    for (std::int16_t i = 0; i < a_matrix.rows(); ++i) a.push_back(a_matrix[i]);
    for (std::int16_t k = 0; k < b_matrix.rows(); ++k) b.push_back(b_matrix[k]);
    for (std::int16_t i = 0; i < r_matrix.rows(); ++i) r.push_back(r_matrix[i]);
  }
};

// The same product with its result made beforehand: the kernel's share without the
// allocation of the result's rows.
void Product_Rows(benchmark::State& state) {
  std::mt19937 rng(1);
  const Matrix a = random_matrix(rng, size_of(state, 0), size_of(state, 1));
  const Matrix b = random_matrix(rng, size_of(state, 1), size_of(state, 2));
  Matrix r(a.rows(), b.cols());
  const RowTables rows(a, b, r);
  const Peaks peaks = measure_peaks();
  for (auto _ : state) {
    product::multiply(rows.r.data(), rows.a.data(), rows.b.data(), a.rows(), a.cols(), b.cols());
    benchmark::ClobberMemory();
  }
  count_multiply_adds(state, peaks);
}

// The result alone, made and freed as a product makes and frees it (its row table and its n
// rows): the allocation's share of Product_Matrix.
void Result_Alloc(benchmark::State& state) {
  for (auto _ : state) {
    Matrix r(size_of(state, 0), size_of(state, 2));
    benchmark::DoNotOptimize(r[0]);
  }
  count_multiply_adds(state, measure_peaks());
}

void Product_Textbook(benchmark::State& state) {
  std::mt19937 rng(1);
  const Matrix a = random_matrix(rng, size_of(state, 0), size_of(state, 1));
  const Matrix b = random_matrix(rng, size_of(state, 1), size_of(state, 2));
  const Peaks peaks = measure_peaks();
  for (auto _ : state) {
    Matrix r = textbook_product(a, b);
    benchmark::DoNotOptimize(r[0]);
  }
  count_multiply_adds(state, peaks);
}

void Product_Eigen(benchmark::State& state) {
  std::mt19937 rng(1);
  const EigenMatrix a = to_eigen(random_matrix(rng, size_of(state, 0), size_of(state, 1)));
  const EigenMatrix b = to_eigen(random_matrix(rng, size_of(state, 1), size_of(state, 2)));
  const Peaks peaks = measure_peaks();
  for (auto _ : state) {
    EigenMatrix r = a * b;
    benchmark::DoNotOptimize(r.data());
  }
  count_multiply_adds(state, peaks);
}

void Add_Matrix(benchmark::State& state) {
  std::mt19937 rng(1);
  const Matrix a = random_matrix(rng, size_of(state), size_of(state));
  const Matrix b = random_matrix(rng, size_of(state), size_of(state));
  for (auto _ : state) {
    Matrix r = a + b;
    benchmark::DoNotOptimize(r[0]);
  }
  count_bytes(state);
}

void Add_Eigen(benchmark::State& state) {
  std::mt19937 rng(1);
  const EigenMatrix a = to_eigen(random_matrix(rng, size_of(state), size_of(state)));
  const EigenMatrix b = to_eigen(random_matrix(rng, size_of(state), size_of(state)));
  for (auto _ : state) {
    EigenMatrix r = a + b;
    benchmark::DoNotOptimize(r.data());
  }
  count_bytes(state);
}

void AddInPlace_Matrix(benchmark::State& state) {
  std::mt19937 rng(1);
  Matrix a = random_matrix(rng, size_of(state), size_of(state));
  const Matrix b = random_matrix(rng, size_of(state), size_of(state));
  for (auto _ : state) {
    a += b;
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}

void AddInPlace_Eigen(benchmark::State& state) {
  std::mt19937 rng(1);
  EigenMatrix a = to_eigen(random_matrix(rng, size_of(state), size_of(state)));
  const EigenMatrix b = to_eigen(random_matrix(rng, size_of(state), size_of(state)));
  for (auto _ : state) {
    a += b;
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}

void ScaleInPlace_Matrix(benchmark::State& state) {
  std::mt19937 rng(1);
  Matrix a = random_matrix(rng, size_of(state), size_of(state));
  for (auto _ : state) {
    a *= 3;
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}

void ScaleInPlace_Eigen(benchmark::State& state) {
  std::mt19937 rng(1);
  EigenMatrix a = to_eigen(random_matrix(rng, size_of(state), size_of(state)));
  for (auto _ : state) {
    a *= std::int16_t{3};
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}

void Copy_Matrix(benchmark::State& state) {
  std::mt19937 rng(1);
  const Matrix a = random_matrix(rng, size_of(state), size_of(state));
  for (auto _ : state) {
    Matrix r = a;
    benchmark::DoNotOptimize(r[0]);
  }
  count_bytes(state);
}

void Copy_Eigen(benchmark::State& state) {
  std::mt19937 rng(1);
  const EigenMatrix a = to_eigen(random_matrix(rng, size_of(state), size_of(state)));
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

// Square products, a narrow and a flat one, and one whose dimensions are neither equal nor
// multiples of any block.
void shapes(benchmark::internal::Benchmark* b) {
  for (const int n : {8, 16, 32, 64, 128, 256, 512, 1024}) b->Args({n, n, n});
  b->Args({32, 32, 8});
  b->Args({6, 64, 64});
  b->Args({300, 517, 259});
  b->ArgNames({"n", "m", "l"});
  b->Unit(benchmark::kMicrosecond);
}

// The small ones among them, whose time the result's allocation and the path to the kernel's
// loop take much of.
void small_shapes(benchmark::internal::Benchmark* b) {
  for (const int n : {8, 16, 32, 64, 128}) b->Args({n, n, n});
  b->Args({32, 32, 8});
  b->Args({6, 64, 64});
  b->ArgNames({"n", "m", "l"});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Product_Matrix)->Apply(shapes);
BENCHMARK(Product_Rows)->Apply(shapes);
BENCHMARK(Result_Alloc)->Apply(small_shapes);
BENCHMARK(Product_Textbook)->Apply(shapes);
// Built with -march=native (matrix_bench_native), Eigen's product is Product_EigenNative; Matrix's
// code is the library's, compiled without -march, in both programs.
#if defined(OPDEMO_BENCH_NATIVE)
BENCHMARK(Product_Eigen)->Name("Product_EigenNative")->Apply(shapes);
#else
BENCHMARK(Product_Eigen)->Apply(shapes);
#endif
BENCHMARK(Add_Matrix)->Apply(sizes);
BENCHMARK(Add_Eigen)->Apply(sizes);
BENCHMARK(AddInPlace_Matrix)->Apply(sizes);
BENCHMARK(AddInPlace_Eigen)->Apply(sizes);
BENCHMARK(ScaleInPlace_Matrix)->Apply(sizes);
BENCHMARK(ScaleInPlace_Eigen)->Apply(sizes);
BENCHMARK(Copy_Matrix)->Apply(sizes);
BENCHMARK(Copy_Eigen)->Apply(sizes);

// A kernel's two routes, b read in place and b packed, each on shapes on both sides of the
// threshold that picks one (portable::kFromRows, avx2::kPackFrom in product/params.h), called
// below the dispatch with the result made beforehand: what packing costs and saves, alone.
using Route = void (*)(product::Rows, product::ConstRows, product::ConstRows, int, int, int);

void Route_Kernel(benchmark::State& state, Route route) {
  std::mt19937 rng(1);
  const Matrix a = random_matrix(rng, size_of(state, 0), size_of(state, 1));
  const Matrix b = random_matrix(rng, size_of(state, 1), size_of(state, 2));
  Matrix r(a.rows(), b.cols());
  const RowTables rows(a, b, r);
  for (auto _ : state) {
    route(rows.r.data(), rows.a.data(), rows.b.data(), a.rows(), a.cols(), b.cols());
    benchmark::ClobberMemory();
  }
  count_multiply_adds(state, {});
}

// Rows below, at and above a tile, up to 16 tiles, and b of 256 to a million elements, square,
// deep or wide; each shape with both routes, one after the other. The AVX2 kernel takes only
// products of at least avx2::kFromCols columns.
struct Depth_Width {
  int m, l;
};
constexpr Depth_Width kRouteShapes[] = {{16, 16},   {64, 32},    {32, 64},   {64, 64},
                                        {256, 64},  {128, 128},  {64, 256},  {512, 128},
                                        {256, 256}, {1024, 256}, {512, 512}, {1000, 1000}};

void register_routes(const char* kernel, Route in_place, Route packed, int min_cols) {
  for (const int n : {1, 2, 3, 4, 5, 6, 8, 12, 24, 48, 96, 960})
    for (const auto& [m, l] : kRouteShapes) {
      if (l < min_cols) continue;
      for (const auto& [route, f] : {std::pair{"in_place", in_place}, {"packed", packed}})
        benchmark::RegisterBenchmark((std::string("Route_") + kernel + "_" + route).c_str(),
                                     Route_Kernel, f)
            ->Args({n, m, l})
            ->ArgNames({"n", "m", "l"})
            ->Unit(benchmark::kMicrosecond);
    }
}

// Products of 1 to 31 columns, narrower than the AVX2 kernel's tiles, which it hands to the
// portable kernel: that kernel's multiply against the AVX-512 VNNI kernel's, which takes them,
// called as Route_Kernel calls a route.
void register_narrow(const char* kernel, Route multiply) {
  for (const int n : {8, 64, 256})
    for (const int l : {1, 4, 8, 16, 31})
      benchmark::RegisterBenchmark((std::string("Narrow_") + kernel).c_str(), Route_Kernel,
                                   multiply)
          ->Args({n, n, l})
          ->ArgNames({"n", "m", "l"})
          ->Unit(benchmark::kMicrosecond);
}

// The AVX-512 VNNI kernel's multiply on the small shapes, called as Product_Rows calls the
// product, with the peaks measured as there: Product_Rows without the dispatch.
void Kernel_Direct(benchmark::State& state, Route multiply) {
  std::mt19937 rng(1);
  const Matrix a = random_matrix(rng, size_of(state, 0), size_of(state, 1));
  const Matrix b = random_matrix(rng, size_of(state, 1), size_of(state, 2));
  Matrix r(a.rows(), b.cols());
  const RowTables rows(a, b, r);
  const Peaks peaks = measure_peaks();
  for (auto _ : state) {
    multiply(rows.r.data(), rows.a.data(), rows.b.data(), a.rows(), a.cols(), b.cols());
    benchmark::ClobberMemory();
  }
  count_multiply_adds(state, peaks);
}

void register_routes() {
#if defined(MATRIX_AVX512VNNI_KERNEL)
  if (peak512_runs()) {
    benchmark::RegisterBenchmark("Kernel_avx512vnni", Kernel_Direct, product::avx512vnni::multiply)
        ->Apply(small_shapes);
    register_narrow("portable", product::portable::multiply);
    register_narrow("avx512vnni", product::avx512vnni::multiply);
  }
#endif
  register_routes("portable", product::portable::in_place, product::portable::packed, 1);
#if defined(MATRIX_AVX2_KERNEL)
  if (__builtin_cpu_supports("avx2"))
    register_routes("avx2", product::avx2::in_place, product::avx2::packed,
                    product::avx2::kFromCols);
#endif
#if defined(MATRIX_AVX512VNNI_KERNEL)
  if (peak512_runs())
    register_routes("avx512vnni", product::avx512vnni::in_place, product::avx512vnni::packed,
                    product::avx512vnni::kFromCols);
#endif
}

// The three products must agree before any of them is worth timing; the shapes are odd on
// purpose, so that no dimension is a multiple of a block.
bool products_agree() {
  std::mt19937 rng(3);
  const Matrix a = random_matrix(rng, 67, 45);
  const Matrix b = random_matrix(rng, 45, 53);
  const Matrix r = a * b;
  const EigenMatrix e = to_eigen(a) * to_eigen(b);
  return same(r, e) && same(textbook_product(a, b), e);
}

}  // namespace

int main(int argc, char** argv) {
  // --default_malloc leaves glibc's thresholds as they are, to show what that costs.
  const bool default_malloc = argc > 1 && std::strcmp(argv[1], "--default_malloc") == 0;
  if (default_malloc) {
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
#ifdef __GLIBC__
  // glibc raises its trim and mmap thresholds the first time it frees a large block, which an
  // Eigen matrix is and a row of a Matrix never is. Until then, freeing a large Matrix hands its
  // pages back to the system and the next one faults them in again. Fixing the thresholds keeps
  // every result from depending on which benchmark happened to run first.
  if (!default_malloc) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  }
#endif
  if (!products_agree()) {
    std::fputs("matrix_bench: the products disagree; nothing timed\n", stderr);
    return EXIT_FAILURE;
  }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (peak512_runs()) benchmark::RegisterBenchmark("Peak_vpdpwssd", Peak_vpdpwssd);
  if (peak_runs()) benchmark::RegisterBenchmark("Peak_vpmullw", Peak_vpmullw);
  benchmark::RegisterBenchmark("Peak_pmullw", Peak_pmullw);
#endif
  register_routes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
