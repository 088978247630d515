// What the CPU and the operating system let the kernels use, on x86 from cpuid and xgetbv. The
// system enables a register state by saving it on a switch of threads, which XCR0 shows: an
// instruction set whose registers are not saved must not be used, whatever cpuid says.

#include "dispatch.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define MATRIX_READS_CPUID
#include <cpuid.h>
#endif

namespace product::dispatch {
namespace {

// XCR0 bits: the states of xmm registers and of the upper halves of ymm registers; of opmask
// registers, of the upper halves of zmm0-15 and of zmm16-31.
constexpr std::uint64_t kYmmState = 0x2 | 0x4;
constexpr std::uint64_t kZmmState = kYmmState | 0x20 | 0x40 | 0x80;

// Leaf 7's bits: AVX2 in ebx; AVX-512 F, BW and VL in ebx, VNNI in ecx.
constexpr std::uint32_t kAvx2 = 1U << 5;
constexpr std::uint32_t kAvx512 = 1U << 16 | 1U << 30 | 1U << 31;
constexpr std::uint32_t kAvx512Vnni = 1U << 11;

}  // namespace

Cpu cpu_of(const CpuReport& report) {
  if (!report.osxsave || !report.has_leaf7) return {};
  Cpu cpu;
  cpu.avx2 = (report.xcr0 & kYmmState) == kYmmState && (report.leaf7_ebx & kAvx2) != 0;
  cpu.avx512vnni = (report.xcr0 & kZmmState) == kZmmState &&
                   (report.leaf7_ebx & kAvx512) == kAvx512 && (report.leaf7_ecx & kAvx512Vnni) != 0;
  return cpu;
}

#if defined(MATRIX_READS_CPUID)

Cpu this_cpu() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  CpuReport report;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return {};
  report.osxsave = (ecx & bit_OSXSAVE) != 0;
  // xgetbv itself exists only where the system has turned on XSAVE.
  if (report.osxsave) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    report.xcr0 = std::uint64_t{high} << 32 | low;
  }
  report.has_leaf7 = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0;
  if (report.has_leaf7) {
    report.leaf7_ebx = ebx;
    report.leaf7_ecx = ecx;
  }
  return cpu_of(report);
}

#else

Cpu this_cpu() { return {}; }

#endif

}  // namespace product::dispatch
