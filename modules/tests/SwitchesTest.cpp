/*
 * Pushes blocks by hand through three kinds of switch and compares what the captures receive.
 * Switch2 and SwitchN1 let one of several inputs through to a single output, while Switch1N sends
 * one input to one of several outputs and crossfades when the choice changes. The choice is the
 * "State" parameter, and it is followed by a tick before the next send, so the tests set the
 * index, tick and then send. Switch1N also tells its outputs whether they are idle, which the
 * captures record as flags.
 */
#include "modules/Switches.h"

#include "engine/kernel/ParamKinds.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

namespace switches_test {

// The cast is unchecked, so it relies on "State" being an EnumParam in every module passed in.
EnumParam* stateOf(ADspModule& m) { return static_cast<EnumParam*>(m.findParam("State")); }

TEST(Switch2Test, PassesOnlyTheSelectedInputAndForwardsSilenceAsA128FrameBlock) {
  ut::Root root;
  Switch2 sw(90, "2-Way Switch", 44100.0, false, &root);
  ut::Feeder on(&root), off(&root);
  ut::Capture cap(&root);
  // The order is reversed against the state index: state 0 passes input 1, and state 1 passes
  // input 0.
  on.out->connect(sw.getMonoInputs()[0]);
  off.out->connect(sw.getMonoInputs()[1]);
  sw.getMonoOutputs()[0]->connect(cap.in);
  sw.tick(128);

  const float x[4] = {0.1f, -0.2f, 0.3f, -0.4f};
  // A block on the unselected input is dropped and answered with -1, whereas SwitchN1 answers 0 in
  // the same case.
  EXPECT_EQ(on.out->send(x, 4, 7, false), -1);
  EXPECT_TRUE(cap.blocks.empty());
  EXPECT_EQ(off.out->send(x, 4, 7, false), 0);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].left, std::vector<float>(x, x + 4));
  EXPECT_EQ(cap.blocks[0].tag, 7);

  // Silence is forwarded with its own framing: 64 frames with tag 9 arrive as 128 frames with tag
  // 0.
  off.out->send(nullptr, 64, 9, true);
  ASSERT_EQ(cap.blocks.size(), 2u);
  EXPECT_TRUE(cap.blocks[1].silent);
  EXPECT_EQ(cap.blocks[1].frames, 128);
  EXPECT_EQ(cap.blocks[1].tag, 0);

  stateOf(sw)->setSelectedIndex(1);
  sw.tick(128);
  EXPECT_EQ(off.out->send(x, 4, 0, false), -1);
  on.out->send(x, 4, 0, false);
  EXPECT_EQ(cap.blocks.size(), 3u);
}

TEST(Switch2Test, StereoCopiesBothChannels) {
  ut::Root root;
  Switch2 sw(91, "2-Way Switch", 44100.0, true, &root);
  ut::Feeder src(&root);
  ut::Capture cap(&root);
  src.outS->connect(sw.getStereoInputs()[1]);
  sw.getStereoOutputs()[0]->connect(cap.inS);
  sw.tick(128);
  const float l[2] = {1.0f, 2.0f}, r[2] = {-1.0f, -2.0f};
  src.outS->send(l, r, 2, 0, false);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].left, std::vector<float>(l, l + 2));
  EXPECT_EQ(cap.blocks[0].right, std::vector<float>(r, r + 2));
}

// Here the state index is the input index, and silence keeps the sender's 64 frames and tag 5,
// unlike in Switch2.
TEST(SwitchN1Test, OnlyTheSelectedInputPassesAndSilenceKeepsItsFrameCount) {
  ut::Root root;
  SwitchN1 sw(122, "Switch", 44100.0, false, &root, 4);
  ut::Feeder a(&root), c(&root);
  ut::Capture cap(&root);
  a.out->connect(sw.getMonoInputs()[0]);
  c.out->connect(sw.getMonoInputs()[2]);
  sw.getMonoOutputs()[0]->connect(cap.in);
  stateOf(sw)->setSelectedIndex(2);
  sw.tick(128);

  const float x[3] = {1, 2, 3};
  EXPECT_EQ(a.out->send(x, 3, 0, false), 0);
  EXPECT_TRUE(cap.blocks.empty());
  c.out->send(nullptr, 64, 5, true);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].frames, 64);
  EXPECT_EQ(cap.blocks[0].tag, 5);
  EXPECT_TRUE(cap.blocks[0].silent);
  c.out->send(x, 3, 0, false);
  EXPECT_EQ(cap.blocks[1].left, std::vector<float>(x, x + 3));
}

// Renaming an input pin updates the matching entry in the state list. The selection is kept as an
// index, so it stays at 1 while the names around it change.
TEST(SwitchN1Test, RenamedInputsBecomeTheStateEntriesWithoutMovingTheSelection) {
  ut::Root root;
  SwitchN1 sw(121, "Switch", 44100.0, false, &root, 3);
  EXPECT_EQ(stateOf(sw)->getEntryList(), (std::vector<std::string>{"In 1", "In 2", "In 3"}));
  stateOf(sw)->setSelectedIndex(1);
  sw.getMonoInputs()[0]->setName("Kick");
  sw.getMonoInputs()[2]->setName("Snare");
  EXPECT_EQ(stateOf(sw)->getEntryList(), (std::vector<std::string>{"Kick", "In 2", "Snare"}));
  EXPECT_EQ(stateOf(sw)->getSelectedIndex(), 1);
}

// Wires one capture to each of three outputs but leaves the first tick to the tests, since that
// tick settles the starting output without a fade.
class Switch1NFade : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int j = 0; j < 3; ++j) sw.getMonoOutputs()[j]->connect(caps[j].in);
    src.out->connect(sw.getMonoInputs()[0]);
  }
  // The input is all ones, so the captured samples are the fade gains themselves.
  void sendOnes() {
    std::vector<float> ones(128, 1.0f);
    src.out->send(ones.data(), 128, 0, false);
  }

  ut::Root root;
  Switch1N sw{103, "Switch", 44100.0, false, &root, 3};
  ut::Feeder src{&root};
  ut::Capture caps[3] = {ut::Capture(&root), ut::Capture(&root), ut::Capture(&root)};
};

TEST_F(Switch1NFade, OutputsAreNumberedFromZero) {
  EXPECT_EQ(sw.getMonoOutputs()[0]->getName(), "Out 0");
  EXPECT_EQ(sw.getMonoOutputs()[2]->getName(), "Out 2");
  EXPECT_EQ(stateOf(sw)->getEntryList()[1], "Out 1");
}

TEST_F(Switch1NFade, CrossfadesOver441FramesThenFlagsTheOldOutputIdle) {
  sw.tick(128);
  EXPECT_EQ(sw.getCurrentOutput(), 0);
  EXPECT_EQ(caps[0].lastFlag(), 0);
  EXPECT_EQ(caps[1].lastFlag(), 1);
  EXPECT_EQ(caps[2].lastFlag(), 1);
  sendOnes();
  EXPECT_EQ(caps[0].blocks.size(), 1u);

  // The default smoothing gives 441 frames, which is 10 ms at 44100 Hz, so the gain moves by 1/441
  // per frame.
  stateOf(sw)->setSelectedIndex(1);
  sw.tick(128);
  EXPECT_EQ(sw.getFadeLength(), 441);
  EXPECT_FLOAT_EQ(sw.getGainStep(), 1.0f / 441.0f);
  EXPECT_EQ(caps[0].lastFlag(), 0);  // still fading out
  EXPECT_EQ(caps[1].lastFlag(), 0);
  EXPECT_EQ(caps[2].lastFlag(), 1);

  // Only the old output has a block from before the change. Clearing it makes index 0 the first
  // frame of the fade in both captures.
  caps[0].blocks.clear();
  // Three blocks cover 384 of the 441 frames, so the old output is still fading and must not be
  // flagged idle yet.
  for (int b = 0; b < 3; ++b) sendOnes();
  EXPECT_EQ(sw.getFadingOutput(), 0);
  EXPECT_EQ(caps[0].lastFlag(), 0);
  sendOnes();  // the fourth block passes frame 441
  EXPECT_EQ(sw.getFadingOutput(), -1);
  EXPECT_EQ(caps[0].lastFlag(), 1);
  EXPECT_EQ(caps[1].lastFlag(), 0);

  const std::vector<float> old = caps[0].samples();
  const std::vector<float> now = caps[1].samples();
  ASSERT_EQ(old.size(), 512u);
  ASSERT_EQ(now.size(), 512u);
  EXPECT_FLOAT_EQ(old[0], 1.0f);
  EXPECT_FLOAT_EQ(now[0], 0.0f);
  EXPECT_NEAR(old[1], 1.0f - 1.0f / 441.0f, 1e-6);
  EXPECT_NEAR(now[1], 1.0f / 441.0f, 1e-6);
  // At frame t the gains are 1 - t/441 and t/441, so they sum to 1; at 220 they are about 0.501
  // and 0.499.
  EXPECT_NEAR(old[220] + now[220], 1.0f, 1e-4);
  // The fade ends inside the fourth block. The remaining 71 frames must be exactly 0 and 1, with
  // no rounding left over from the ramp.
  for (int t = 441; t < 512; ++t) {
    EXPECT_EQ(old[static_cast<size_t>(t)], 0.0f);
    EXPECT_EQ(now[static_cast<size_t>(t)], 1.0f);
  }

  sendOnes();
  EXPECT_EQ(caps[0].blocks.size(), 4u);  // no more blocks for the old output
  EXPECT_EQ(caps[1].blocks.size(), 5u);
}

TEST_F(Switch1NFade, SilentBlocksGoToTheCurrentOutputOnlyAndHoldTheFade) {
  sw.tick(128);
  stateOf(sw)->setSelectedIndex(2);
  sw.tick(128);
  const int before = sw.getRemainingFadeFrames();
  // Silence carries no samples to fade, so the remaining frame count must not move and the old
  // output receives nothing.
  src.out->send(nullptr, 128, 0, true);
  EXPECT_EQ(sw.getRemainingFadeFrames(), before);
  EXPECT_TRUE(caps[0].blocks.empty());
  ASSERT_EQ(caps[2].blocks.size(), 1u);
  EXPECT_TRUE(caps[2].blocks[0].silent);
}

TEST_F(Switch1NFade, HeldIdleFlagMarksEveryOutputIdle) {
  sw.tick(128);
  sw.propagateFlag(sw.getMonoInputs()[0], true);
  for (auto& cap : caps) EXPECT_EQ(cap.lastFlag(), 1);
  // Lifting the idle flag wakes only the current output; the unselected ones stay idle.
  sw.propagateFlag(sw.getMonoInputs()[0], false);
  EXPECT_EQ(caps[0].lastFlag(), 0);
  EXPECT_EQ(caps[1].lastFlag(), 1);
}

TEST_F(Switch1NFade, ZeroSmoothSwitchesAtOnceAndResetEndsAFade) {
  sw.findParam("Smooth")->setValue(0.0f, 1);
  sw.tick(128);
  stateOf(sw)->setSelectedIndex(1);
  sw.tick(128);
  EXPECT_EQ(sw.getRemainingFadeFrames(), 0);
  sendOnes();
  EXPECT_TRUE(caps[0].blocks.empty());
  EXPECT_EQ(caps[1].samples(), std::vector<float>(128, 1.0f));

  // The new smoothing time and the new state are picked up by the same tick, giving the full 441
  // frames.
  sw.findParam("Smooth")->setValue(10.0f, 1);
  stateOf(sw)->setSelectedIndex(2);
  sw.tick(128);
  EXPECT_EQ(sw.getRemainingFadeFrames(), 441);
  // The reset drops the running fade, and the next tick settles on output 2 without starting
  // another.
  sw.reset();
  sw.tick(128);
  EXPECT_EQ(sw.getRemainingFadeFrames(), 0);
}

TEST(Switch1NTest, StereoFadeUsesOneGainPairForBothChannels) {
  ut::Root root;
  Switch1N sw(109, "Switch", 44100.0, true, &root, 2);
  ut::Feeder src(&root);
  ut::Capture a(&root), b(&root);
  src.outS->connect(sw.getStereoInputs()[0]);
  sw.getStereoOutputs()[0]->connect(a.inS);
  sw.getStereoOutputs()[1]->connect(b.inS);
  sw.tick(128);
  stateOf(sw)->setSelectedIndex(1);
  sw.tick(128);
  std::vector<float> l(128, 1.0f), r(128, -0.5f);
  src.outS->send(l.data(), r.data(), 128, 0, false);
  ASSERT_EQ(b.blocks.size(), 1u);
  // At frame 100 the new gain is 100/441, about 0.227. The right side, fed with -0.5, gives about
  // -0.113 on the new output and -0.387 on the old one.
  EXPECT_NEAR(b.blocks[0].left[100], 100.0f / 441.0f, 1e-5);
  EXPECT_NEAR(b.blocks[0].right[100], -0.5f * 100.0f / 441.0f, 1e-5);
  EXPECT_NEAR(a.blocks[0].right[100], -0.5f * (1.0f - 100.0f / 441.0f), 1e-5);
}

}  // namespace switches_test
