// Points the content store at the fixture archives of kit_content/ once per test program.
#pragma once

#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

namespace stk {

struct KitContentEnvironment : ::testing::Environment {
  void SetUp() override { useKitContent(); }
};
inline ::testing::Environment* const kKitContentEnvironment =
    ::testing::AddGlobalTestEnvironment(new KitContentEnvironment);

}  // namespace stk
