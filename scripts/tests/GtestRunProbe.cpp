// A GoogleTest program for the runner's verdicts: each test does what its name says; the
// verdicts script picks them with filters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(Probe, Passes) { EXPECT_EQ(2 + 2, 4); }

TEST(Probe, Skips) { GTEST_SKIP() << "skipped as asked"; }

TEST(Probe, Fails) { ADD_FAILURE() << "failed as asked"; }

// Ends the program in the middle of its test with status 0, as a crash under Wine once did.
TEST(Probe, EndsInTheMiddle) {
  std::fflush(nullptr);
  std::_Exit(0);
}

TEST(Probe, DISABLED_Off) {}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
