#pragma once

#include <cstdint>
#include <string>

#include "product.h"

// How the dispatch chooses the product's kernel, apart from the environment and the CPU, so that
// its tests can put any machine to it.
namespace product::dispatch {

// What the CPU and the operating system let a kernel use: an instruction set counts only where
// the system saves the registers it needs (XCR0), so that they survive a switch of threads.
struct Cpu {
  bool avx2 = false;        // AVX2, with the ymm registers saved
  bool avx512vnni = false;  // AVX-512 F, BW, VL and VNNI, with the zmm and opmask registers saved
};

// What x86's cpuid and xgetbv report, as far as the kernels care.
struct CpuReport {
  bool osxsave = false;         // leaf 1, ecx bit 27: the system has turned on xgetbv
  std::uint64_t xcr0 = 0;       // the register states that the system saves; read only with osxsave
  bool has_leaf7 = false;       // the highest leaf is 7 or more
  std::uint32_t leaf7_ebx = 0;  // leaf 7, subleaf 0
  std::uint32_t leaf7_ecx = 0;
};

// The Cpu of a report: an instruction set counts where cpuid has it and XCR0 holds the states
// of its registers (ymm for AVX2; ymm, opmask and both halves of zmm for AVX-512).
Cpu cpu_of(const CpuReport& report);

// This machine's, cpu_of the report of cpuid and xgetbv (cpu.cpp); nothing where the target is
// not x86 or the compiler neither g++ nor clang++.
Cpu this_cpu();

// The kernel for `forced`, the value of OPDEMO_PRODUCT_KERNEL (null or empty when it is unset):
// unless forced, the first of avx512vnni, avx2 and portable that is built in and that `cpu`
// supports; if forced, the kernel of that name, or a refusal, one line that says why: the name
// is none of theirs, `cpu` lacks what the kernel needs, or the kernel is not built in.
struct Choice {
  Kernel kernel = Kernel::portable;
  std::string refusal;  // empty unless refused
};
Choice choose(const char* forced, const Cpu& cpu);

// choose's kernel; on a refusal, writes it on standard error and ends the program with
// EXIT_FAILURE, so that no product runs with a kernel other than the one asked for.
Kernel settle(const char* forced, const Cpu& cpu);

}  // namespace product::dispatch
