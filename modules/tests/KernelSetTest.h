// KernelSetTest: a fixture whose tests run under each set of kernels, the SSE2 ones and
// then, where the processor has them, the wide ones (AVX2 with FMA).
#pragma once

#include "engine/kernel/WideKernels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

class KernelSetTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !wide_kernels::supported()) GTEST_SKIP() << "no AVX2 with FMA here";
    setting_.emplace(GetParam());
    ASSERT_EQ(wide_kernels::enabled(), GetParam());
  }
  void TearDown() override { setting_.reset(); }

 private:
  std::optional<wide_kernels::ScopedSetting> setting_;
};

// The parameter's name in the tests' names.
inline std::string kernelSetName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Wide" : "Sse2";
}
