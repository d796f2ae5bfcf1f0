/*
 * Feeds one source into all eight inputs of a Solo module and gives every output its own capture,
 * then checks which outputs receive blocks and which are told they are idle. The fixture's
 * setSolo() changes one channel's parameter and ticks the module before any sending. After that,
 * sounding() sends a short block and lists the channels that passed it, while flags() reads the
 * latest idle flag of each output.
 */
#include "modules/Solo.h"

#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace solo_test {

class SoloFixture : public ::testing::Test {
 protected:
  // Each Capture sits behind a unique_ptr, so it keeps its address, and its connected pin stays
  // valid, while the vector grows.
  void SetUp() override {
    for (int n = 0; n < 8; ++n) {
      caps.push_back(std::make_unique<ut::Capture>(&root));
      solo.getMonoOutputs()[n]->connect(caps.back()->in);
      src.out->connect(solo.getMonoInputs()[n]);
    }
    solo.tick(128);
  }
  void setSolo(int channel, float v) {
    solo.findParam("Solo " + std::to_string(channel))->setValue(v, 1);
    solo.tick(128);
  }
  // Old blocks are cleared first, so only the block sent here counts. The result holds channel
  // numbers from 1, matching the "Solo n" parameter names.
  std::vector<int> sounding() {
    for (auto& c : caps) c->blocks.clear();
    const float x[2] = {0.5f, -0.5f};
    src.out->send(x, 2, 0, false);
    std::vector<int> got;
    for (int n = 0; n < 8; ++n)
      if (!caps[n]->blocks.empty()) got.push_back(n + 1);
    return got;
  }
  // Gives 1 for idle, 0 for active and -1 for an output that was never told. Unlike sounding(), it
  // clears nothing.
  std::vector<int> flags() {
    std::vector<int> f;
    for (auto& c : caps) f.push_back(c->lastFlag());
    return f;
  }

  // Declared first so that it is built before, and destroyed after, the modules that hold its
  // address.
  ut::Root root;
  Solo solo{186, "Solo", 44100.0, &root, false};
  ut::Feeder src{&root};
  std::vector<std::unique_ptr<ut::Capture>> caps;
};

TEST_F(SoloFixture, SoloStatesTable) {
  EXPECT_EQ(sounding(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  setSolo(3, 1);
  EXPECT_EQ(sounding(), (std::vector<int>{3}));
  EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0, 1, 1, 1, 1, 1}));
  setSolo(5, 1);
  EXPECT_EQ(sounding(), (std::vector<int>{3, 5}));
  EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0, 1, 0, 1, 1, 1}));
  setSolo(3, 0);
  setSolo(5, 0);
  EXPECT_EQ(sounding(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(flags(), (std::vector<int>(8, 0)));
}

// A feeder drives the parameter pin to get a fractional value in: 0.5 leaves every channel
// unsoloed, while 1.0 solos channel 2.
TEST_F(SoloFixture, OnlyExactlyOneCountsAsOn) {
  ut::Feeder signal(&root);
  signal.out->connect(solo.findParam("Solo 2"));
  const float half[1] = {0.5f};
  signal.out->send(half, 1, 0, false);
  solo.tick(128);
  EXPECT_FALSE(solo.isAnySolo());
  const float one[1] = {1.0f};
  signal.out->send(one, 1, 0, false);
  solo.tick(128);
  EXPECT_EQ(sounding(), (std::vector<int>{2}));
}

TEST_F(SoloFixture, MutedChannelsReturnTheArgumentAndPassingOnesForwardSilence) {
  setSolo(1, 1);
  ut::Feeder one(&root), two(&root);
  one.out->connect(solo.getMonoInputs()[0]);
  two.out->connect(solo.getMonoInputs()[1]);
  caps[0]->blocks.clear();
  // Channel 2 is muted by the solo on channel 1, so its send hands back the 42 it was given and
  // forwards nothing.
  EXPECT_EQ(two.out->send(nullptr, 128, 42, true), 42);
  EXPECT_EQ(one.out->send(nullptr, 128, 42, true), 0);
  ASSERT_EQ(caps[0]->blocks.size(), 1u);
  EXPECT_TRUE(caps[0]->blocks[0].silent);
  EXPECT_EQ(caps[0]->blocks[0].tag, 42);
}

TEST_F(SoloFixture, InputIdleFlagsReachOnlyTheirOwnOutput) {
  // Dropping the flags from SetUp lets an empty list prove that an output was not told anything.
  for (auto& c : caps) c->flags.clear();
  solo.propagateFlag(solo.getMonoInputs()[1], true);
  EXPECT_EQ(caps[1]->lastFlag(), 1);
  for (int n = 0; n < 8; ++n) {
    if (n != 1) {
      EXPECT_TRUE(caps[n]->flags.empty());
    }
  }
  setSolo(2, 1);
  EXPECT_EQ(caps[1]->lastFlag(), 1);  // soloed but its input is idle
  solo.propagateFlag(solo.getMonoInputs()[1], false);
  EXPECT_EQ(caps[1]->lastFlag(), 0);
  solo.propagateFlag(solo.getMonoOutputs()[0], true);  // not one of the inputs
  EXPECT_EQ(caps[0]->lastFlag(), 1);
}

TEST(SoloTest, StereoChannelsPassBothSides) {
  ut::Root root;
  Solo solo(187, "Solo", 44100.0, &root, true);
  ut::Feeder src(&root);
  ut::Capture cap(&root);
  src.outS->connect(solo.getStereoInputs()[7]);
  solo.getStereoOutputs()[7]->connect(cap.inS);
  solo.tick(128);
  // Opposite signs show that the right side is carried separately and not copied from the left.
  const float l[1] = {1}, r[1] = {-1};
  src.outS->send(l, r, 1, 0, false);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].right[0], -1.0f);
  EXPECT_EQ(solo.getStereoOutputs()[7]->getName(), "Out 8");
}

}  // namespace solo_test
