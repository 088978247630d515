#pragma once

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

// This machine's, from cpuid and xgetbv (cpu.cpp); nothing where the target is not x86 or the
// compiler neither g++ nor clang++.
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
