#include "product.h"

#include <cstdlib>
#include <cstring>

#include "portable.h"
#if defined(MATRIX_AVX2_KERNEL)
#include "avx2.h"
#include "params.h"
#endif

namespace product {
namespace {

// A kernel as the dispatch sees it.
struct Entry {
  Kernel kernel;
  void (*multiply)(Rows r, ConstRows a, ConstRows b, int n, int m, int l);
  bool (*uses_scratch)(int n, int m, int l);
  int from_cols;  // narrower products take the portable kernel
};

constexpr Entry kPortable{Kernel::portable, portable::multiply, portable::uses_scratch, 0};
#if defined(MATRIX_AVX2_KERNEL)
constexpr Entry kAvx2{Kernel::avx2, avx2::multiply, avx2::uses_scratch, avx2::kFromCols};
#endif

const Entry& choose() {
  const char* forced = std::getenv("OPDEMO_PRODUCT_KERNEL");
  if (forced != nullptr && std::strcmp(forced, "portable") == 0) return kPortable;
#if defined(MATRIX_AVX2_KERNEL)
  if (__builtin_cpu_supports("avx2")) return kAvx2;
#endif
  return kPortable;
}

const Entry& chosen() {
  static const Entry& entry = choose();
  return entry;
}

// The kernel that takes a product of l columns.
const Entry& kernel_for(int l) {
  const Entry& k = chosen();
  return l >= k.from_cols ? k : kPortable;
}

}  // namespace

Kernel kernel() { return chosen().kernel; }

void multiply(Rows r, ConstRows a, ConstRows b, int n, int m, int l) {
  const Entry& k = kernel_for(l);
  k.multiply(r, a, b, n, m, l);
}

bool uses_scratch(int n, int m, int l) {
  const Entry& k = kernel_for(l);
  return k.uses_scratch(n, m, l);
}

}  // namespace product
