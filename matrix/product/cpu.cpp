// What the CPU and the operating system let the kernels use, on x86 from cpuid and xgetbv. The
// system enables a register state by saving it on a switch of threads, which XCR0 shows: an
// instruction set whose registers are not saved must not be used, whatever cpuid says.

#include "dispatch.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>

#include <cstdint>

namespace product::dispatch {
namespace {

// XCR0 bits: the states of xmm registers and of the upper halves of ymm registers; of opmask
// registers, of the upper halves of zmm0-15 and of zmm16-31.
constexpr std::uint64_t kYmmState = 0x2 | 0x4;
constexpr std::uint64_t kZmmState = kYmmState | 0x20 | 0x40 | 0x80;

std::uint64_t saved_state() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return std::uint64_t{high} << 32 | low;
}

}  // namespace

Cpu this_cpu() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  // xgetbv itself exists only where the system has turned on XSAVE (OSXSAVE).
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return {};
  const std::uint64_t state = saved_state();
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return {};
  constexpr unsigned kAvx512 = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
  Cpu cpu;
  cpu.avx2 = (state & kYmmState) == kYmmState && (ebx & bit_AVX2) != 0;
  cpu.avx512vnni =
      (state & kZmmState) == kZmmState && (ebx & kAvx512) == kAvx512 && (ecx & bit_AVX512VNNI) != 0;
  return cpu;
}

}  // namespace product::dispatch

#else

namespace product::dispatch {

Cpu this_cpu() { return {}; }

}  // namespace product::dispatch

#endif
