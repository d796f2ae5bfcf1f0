// A GoogleTest suite with the ZEPO test drivers registered for its run (taking its turn with
// other programs that register them).
#pragma once

#include <gtest/gtest.h>

#include "player/tests/ZepoTestSupport.h"

namespace zepo_test_support {

class RegistryFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    hold_ = new RegistryHold;
    ASSERT_TRUE(hold_->registered());
  }
  static void TearDownTestSuite() {
    delete hold_;
    hold_ = nullptr;
  }

 private:
  static inline RegistryHold* hold_ = nullptr;
};

}  // namespace zepo_test_support
