#include "modules/Crossfaders.h"

#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace crossfaders_test {

using rtk::Capture;
using rtk::Feeder;
using rtk::pushMono;
using rtk::pushStereo;

struct FadeCase {
  float balance, expected;  // In 1 carries 1.0, In 2 carries 0.5
};

const FadeCase kFades[] = {{1.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 0.75f}, {0.25f, 0.625f}, {0.8f, 0.9f}};

TEST(CrossfaderMTest, CrossfadeValuesWithBothInputsConnected) {
  for (const FadeCase& c : kFades) {
    Feeder f1(nullptr), f2(nullptr);
    CrossfaderM m(6, "Crossfader", 44100.0, nullptr);
    f1.out->connect(m.getMonoInputs()[0]);
    f2.out->connect(m.getMonoInputs()[1]);
    ASSERT_EQ(m.getConnectedCount(), 2);
    Capture cap;
    rtk::capture(m, cap);
    rtk::setParam(m, "Balance", c.balance);
    m.tick(128);
    const std::vector<float> one(4, 1.0f), half(4, 0.5f);
    EXPECT_EQ(f1.out->send(one.data(), 4, 21, false), 21);
    EXPECT_TRUE(cap.blocks.empty());  // waits for the second input
    EXPECT_EQ(f2.out->send(half.data(), 4, 21, false), 21);
    ASSERT_EQ(cap.blocks.size(), 1u);
    EXPECT_EQ(cap.blocks[0].tag, 21);
    for (float v : cap.blocks[0].left) EXPECT_FLOAT_EQ(v, c.expected) << c.balance;
  }
}

TEST(CrossfaderSTest, CrossfadeValuesPerChannel) {
  for (const FadeCase& c : kFades) {
    CrossfaderS m(21, "Crossfader", 44100.0, nullptr);
    Capture cap;
    rtk::capture(m, cap);
    rtk::setParam(m, "Balance", c.balance);
    m.tick(128);
    const std::vector<float> one(4, 1.0f), half(4, 0.5f), minus(4, -1.0f), zero(4, 0.0f);
    pushStereo(m, 1, half.data(), zero.data(), 4);
    pushStereo(m, 0, one.data(), minus.data(), 4);
    ASSERT_EQ(cap.blocks.size(), 1u);
    for (float v : cap.blocks[0].left) EXPECT_FLOAT_EQ(v, c.expected) << c.balance;
    for (float v : cap.blocks[0].right) EXPECT_FLOAT_EQ(v, -c.balance) << c.balance;
  }
}

TEST(CrossfaderMTest, OneConnectedInputSendsEveryCallWithItsGain) {
  Feeder f1(nullptr);
  CrossfaderM m(6, "Crossfader", 44100.0, nullptr);
  f1.out->connect(m.getMonoInputs()[0]);
  Capture cap;
  rtk::capture(m, cap);
  const float x[2] = {1.0f, -0.5f};
  f1.out->send(x, 2, 0, false);
  f1.out->send(x, 2, 0, false);
  ASSERT_EQ(cap.blocks.size(), 2u);
  EXPECT_EQ(cap.blocks[1].left, (std::vector<float>{0.5f, -0.25f}));
}

TEST(CrossfaderMTest, ConnectedCountFollowsAudioInputsOnly) {
  rtk::Root root;
  Feeder f1(&root), f2(&root), lfo(&root);
  CrossfaderM m(6, "Crossfader", 44100.0, &root);
  f1.out->connect(m.getMonoInputs()[0]);
  f2.out->connect(m.getMonoInputs()[1]);
  lfo.out->connect(m.findParam("Balance"));
  m.findParam("Balance")->disconnect();  // a parameter leaving its source
  EXPECT_EQ(m.getConnectedCount(), 2);
  m.getMonoInputs()[1]->disconnect();
  EXPECT_EQ(m.getConnectedCount(), 1);
}

// Two arrivals make a block, so one stereo input alone sends every second call: the
// two blocks it delivered, summed.
TEST(CrossfaderSTest, OneInputAloneSendsEverySecondCall) {
  CrossfaderS m(21, "Crossfader", 44100.0, nullptr);
  Capture cap;
  rtk::capture(m, cap);
  const float a[2] = {1.0f, 0.5f}, b[2] = {0.25f, 0.0f};
  EXPECT_EQ(pushStereo(m, 0, a, b, 2, 3), 3);
  EXPECT_TRUE(cap.blocks.empty());
  EXPECT_EQ(pushStereo(m, 0, b, a, 2, 4), 4);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].tag, 4);
  EXPECT_EQ(cap.blocks[0].left, (std::vector<float>{0.625f, 0.25f}));
  EXPECT_EQ(cap.blocks[0].right, (std::vector<float>{0.625f, 0.25f}));
}

TEST(CrossfaderSTest, OneSilentInputGivesTheOtherTimesItsGainWhicheverComesLast) {
  CrossfaderS m(21, "Crossfader", 44100.0, nullptr);
  Capture cap;
  rtk::capture(m, cap);
  rtk::setParam(m, "Balance", 0.75f);
  m.tick(128);
  const float l[2] = {1.0f, -1.0f}, r[2] = {0.5f, 0.25f};
  pushStereo(m, 0, l, r, 2);
  pushStereo(m, 1, nullptr, nullptr, 2, 0, true);
  pushStereo(m, 1, nullptr, nullptr, 2, 0, true);
  pushStereo(m, 0, l, r, 2);
  ASSERT_EQ(cap.blocks.size(), 2u);
  for (const rtk::Block& blk : cap.blocks) {
    EXPECT_FALSE(blk.silent);
    EXPECT_EQ(blk.left, (std::vector<float>{0.75f, -0.75f}));
    EXPECT_EQ(blk.right, (std::vector<float>{0.375f, 0.1875f}));
  }
}

TEST(CrossfaderMTest, TwoSilentInputsSendOneSilentBlockOfTheCompletingCall) {
  Feeder f1(nullptr), f2(nullptr);
  CrossfaderM m(6, "Crossfader", 44100.0, nullptr);
  f1.out->connect(m.getMonoInputs()[0]);
  f2.out->connect(m.getMonoInputs()[1]);
  Capture cap;
  rtk::capture(m, cap);
  f1.out->send(nullptr, 128, 0, true);
  f2.out->send(nullptr, 64, 9, true);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_TRUE(cap.blocks[0].silent);
  EXPECT_EQ(cap.blocks[0].frames, 64);
  EXPECT_EQ(cap.blocks[0].tag, 9);
}

TEST(CrossfaderMTest, DelayQueriesPassOncePerInputUntilRearm) {
  CrossfaderM m(6, "Crossfader", 44100.0, nullptr);
  Capture cap(nullptr, 55);
  rtk::capture(m, cap);
  EXPECT_EQ(pushMono(m, 0, nullptr, 0, 300), 55);
  EXPECT_EQ(pushMono(m, 0, nullptr, 0, 300), -1);
  EXPECT_EQ(pushMono(m, 1, nullptr, 0, 400), 55);
  m.rearm();
  EXPECT_EQ(pushMono(m, 0, nullptr, 0, 500), 55);
  ASSERT_EQ(cap.blocks.size(), 3u);
  EXPECT_EQ(cap.blocks[0].tag, 300);  // no delay added
  EXPECT_EQ(cap.blocks[1].tag, 400);
  EXPECT_EQ(cap.blocks[2].tag, 500);
  EXPECT_EQ(m.getArrivalCount(), 0);
}

}  // namespace crossfaders_test
