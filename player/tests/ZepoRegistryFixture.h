// A GoogleTest suite with the ZEPO test drivers registered for its run.
#pragma once

#include <gtest/gtest.h>

#include "player/tests/ZepoTestSupport.h"

namespace zepo_test_support {

class RegistryFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(registerDrivers()); }
  static void TearDownTestSuite() { unregisterDrivers(); }
};

}  // namespace zepo_test_support
