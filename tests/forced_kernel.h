#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "product/dispatch.h"

// CTest runs each program that makes products once more with OPDEMO_PRODUCT_KERNEL naming each
// kernel (tests/CMakeLists.txt). Where that kernel cannot run here, the first product would end
// the program (product/product.h); a program that includes this header then runs none of its
// tests and prints why, which CTest reports as skipped.
class ForcedKernelRunsHere : public testing::Environment {
 public:
  void SetUp() override {
    const product::dispatch::Choice c = product::dispatch::choose(
        std::getenv("OPDEMO_PRODUCT_KERNEL"), product::dispatch::this_cpu());
    if (!c.refusal.empty()) GTEST_SKIP() << c.refusal << "; the kernel cannot run here";
  }
};

inline testing::Environment* const forced_kernel_runs_here =
    testing::AddGlobalTestEnvironment(new ForcedKernelRunsHere);
