#include "product.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dispatch.h"
#include "portable.h"
#if defined(MATRIX_AVX2_KERNEL) || defined(MATRIX_AVX512VNNI_KERNEL)
#include "params.h"
#endif
#if defined(MATRIX_AVX2_KERNEL)
#include "avx2.h"
#endif
#if defined(MATRIX_AVX512VNNI_KERNEL)
#include "avx512vnni.h"
#endif

namespace product {
namespace {

using dispatch::Cpu;

// A kernel as the dispatch knows it.
struct Entry {
  Kernel kernel = Kernel::portable;
  const char* name = "";
  bool Cpu::*needs = nullptr;  // what the kernel needs of the CPU and system; null for nothing
  const char* needs_said = "";
  // Null where the kernel is not built in.
  void (*multiply)(Rows r, ConstRows a, ConstRows b, int n, int m, int l) = nullptr;
  bool (*uses_scratch)(int n, int m, int l) = nullptr;
  int from_cols = 0;  // narrower products take the portable kernel
};

// clang-format lays out designated initializers badly where preprocessor lines stand among them.
// clang-format off
constexpr Entry kAvx512vnni{
    .kernel = Kernel::avx512vnni,
    .name = "avx512vnni",
#if defined(MATRIX_AVX512VNNI_EMULATED)
    // The tests' build of the kernel, through SIMD Everywhere, runs on any CPU.
    .needs = nullptr,
#else
    .needs = &Cpu::avx512vnni,
#endif
    .needs_said =
        "AVX-512 F, BW, VL and VNNI with the zmm and opmask registers saved by the system",
#if defined(MATRIX_AVX512VNNI_KERNEL)
    .multiply = avx512vnni::multiply,
    .uses_scratch = avx512vnni::uses_scratch,
    .from_cols = avx512vnni::kFromCols,
#endif
};
constexpr Entry kAvx2{
    .kernel = Kernel::avx2,
    .name = "avx2",
    .needs = &Cpu::avx2,
    .needs_said = "AVX2 with the ymm registers saved by the system",
#if defined(MATRIX_AVX2_KERNEL)
    .multiply = avx2::multiply,
    .uses_scratch = avx2::uses_scratch,
    .from_cols = avx2::kFromCols,
#endif
};
// clang-format on
constexpr Entry kPortable{
    .kernel = Kernel::portable,
    .name = "portable",
    .multiply = portable::multiply,
    .uses_scratch = portable::uses_scratch,
};

// Every kernel, the one preferred first.
constexpr std::array kKernels{kAvx512vnni, kAvx2, kPortable};

const Entry& entry(Kernel k) {
  return *std::find_if(kKernels.begin(), kKernels.end(),
                       [k](const Entry& e) { return e.kernel == k; });
}

bool has(const Cpu& cpu, const Entry& e) { return e.needs == nullptr || cpu.*e.needs; }

const Entry& chosen() {
  static const Entry& e =
      entry(dispatch::settle(std::getenv("OPDEMO_PRODUCT_KERNEL"), dispatch::this_cpu()));
  return e;
}

// The kernel that takes a product of l columns.
const Entry& kernel_for(int l) {
  const Entry& k = chosen();
  return l >= k.from_cols ? k : kPortable;
}

}  // namespace

namespace dispatch {

// Allocates only to refuse: the choice is made at the first product, whose allocations the
// tests count.
Choice choose(const char* forced, const Cpu& cpu) {
  if (forced == nullptr || *forced == '\0') {
    const auto runs = [&](const Entry& e) { return e.multiply != nullptr && has(cpu, e); };
    // The portable kernel, the last, runs anywhere.
    return {std::find_if(kKernels.begin(), kKernels.end(), runs)->kernel, {}};
  }
  const auto refuse = [&](const std::string& why) {
    return Choice{{}, std::string("OPDEMO_PRODUCT_KERNEL=") + forced + why};
  };
  for (const Entry& e : kKernels) {
    if (std::strcmp(forced, e.name) != 0) continue;
    if (!has(cpu, e)) return refuse(std::string(": this machine lacks ") + e.needs_said);
    if (e.multiply == nullptr)
      return refuse(std::string(": this build has no ") + e.name + " kernel");
    return {e.kernel, {}};
  }
  std::string names;
  for (const Entry& e : kKernels) names += std::string(names.empty() ? "" : ", ") + e.name;
  return refuse(" names no kernel; the kernels are " + names);
}

Kernel settle(const char* forced, const Cpu& cpu) {
  const Choice c = choose(forced, cpu);
  if (c.refusal.empty()) return c.kernel;
  std::fprintf(stderr, "%s\n", c.refusal.c_str());
  std::exit(EXIT_FAILURE);
}

}  // namespace dispatch

Kernel kernel() { return chosen().kernel; }

void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  const Entry& k = kernel_for(l);
  k.multiply(r, a, b, n, m, l);
}

bool uses_scratch(int n, int m, int l) {
  const Entry& k = kernel_for(l);
  return k.uses_scratch(n, m, l);
}

const char* name(Kernel k) { return entry(k).name; }

}  // namespace product
