// Crossfaders: the blend, input counting per engine block, mutes, zero-frame calls.
#include "modules/Crossfaders.h"

#include "modules/tests/GraphTestKit.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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
    gt::Driver driver(nullptr, 2);
    driver.stereo[0]->connect(m.getStereoInputs()[0]);
    driver.stereo[1]->connect(m.getStereoInputs()[1]);
    Capture cap;
    rtk::capture(m, cap);
    rtk::setParam(m, "Balance", c.balance);
    m.tick(128);
    const std::vector<float> one(4, 1.0f), half(4, 0.5f), minus(4, -1.0f), zero(4, 0.0f);
    pushStereo(m, 1, half.data(), zero.data(), 4);
    EXPECT_TRUE(cap.blocks.empty());  // waits for the second input
    pushStereo(m, 0, one.data(), minus.data(), 4);
    ASSERT_EQ(cap.blocks.size(), 1u);
    for (float v : cap.blocks[0].left) EXPECT_FLOAT_EQ(v, c.expected) << c.balance;
    for (float v : cap.blocks[0].right) EXPECT_FLOAT_EQ(v, -c.balance) << c.balance;
  }
}

// Either kind with one input connected sends each block of it at once, with that input's
// weight (a stereo crossfader waited for two arrivals: every second block, two summed).
TEST(Crossfaders, OneConnectedInputSendsEachBlockWithItsGain) {
  for (int typeId : {6, 21}) {
    for (int input : {0, 1}) {
      SCOPED_TRACE("type " + std::to_string(typeId) + ", In " + std::to_string(input + 1));
      std::unique_ptr<ADspModule> m;
      if (typeId == 6) m = std::make_unique<CrossfaderM>(6, "Crossfader", 44100.0, nullptr);
      else m = std::make_unique<CrossfaderS>(21, "Crossfader", 44100.0, nullptr);
      const bool mono = m->getStereoInputs().empty();
      gt::Driver driver(nullptr, 2);
      if (mono) driver.mono[static_cast<size_t>(input)]->connect(m->getMonoInputs()[static_cast<size_t>(input)]);
      else driver.stereo[static_cast<size_t>(input)]->connect(m->getStereoInputs()[static_cast<size_t>(input)]);
      Capture cap;
      rtk::capture(*m, cap);
      rtk::setParam(*m, "Balance", 0.75f);
      m->tick(128);
      const float x[2] = {1.0f, -0.5f};
      for (int block = 0; block < 3; ++block) {
        if (mono) driver.mono[static_cast<size_t>(input)]->send(x, 2, block, false);
        else driver.stereo[static_cast<size_t>(input)]->send(x, x, 2, block, false);
        ASSERT_EQ(cap.blocks.size(), static_cast<size_t>(block + 1));
        EXPECT_EQ(cap.blocks.back().tag, block);
        const float g = input == 0 ? 0.75f : 0.25f;
        EXPECT_EQ(cap.blocks.back().left, (std::vector<float>{g, -0.5f * g}));
      }
    }
  }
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

TEST(CrossfaderSTest, OneSilentInputGivesTheOtherTimesItsGainWhicheverComesLast) {
  CrossfaderS m(21, "Crossfader", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  driver.stereo[0]->connect(m.getStereoInputs()[0]);
  driver.stereo[1]->connect(m.getStereoInputs()[1]);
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

// Each engine block's output is the blend of that block's pushes, whatever pins are quiet or
// mute or unmute in it (a kit woken by a note after the other input pushed), and nothing
// waits for a later block; at a balance whose weights differ, so a push weighted by the
// other input's gain shows.
TEST(Crossfaders, APinQuietMutedOrUnmutedWithinABlockDelaysNothing) {
  for (int typeId : {6, 21}) {
    for (const gt::BlockRoundCase& c : gt::blockRoundCases()) {
      SCOPED_TRACE(std::string(typeId == 6 ? "CrossfaderM: " : "CrossfaderS: ") + c.what);
      gt::BlockRounds rig(typeId);
      rtk::setParam(*rig.module, "Balance", 0.75f);
      rig.module->tick(128);
      EXPECT_EQ(rig.run(c.blocks), rig.expected(c.blocks, gt::BlockRounds::weighted({gt::BlockRounds::Pair{0.75f, 0.25f}, {0.75f, 0.25f}})));
    }
  }
}

// Downstream, a crossfader is quiet only while every input it counts is.
TEST(Crossfaders, TheOutputIsMutedOnlyWhileEveryConnectedInputIs) {
  for (int typeId : {6, 21}) {
    SCOPED_TRACE(typeId);
    gt::BlockRounds rig(typeId);
    EXPECT_EQ(rig.outputFlags(), (std::vector<bool>{false, true, false, true, false}));
  }
}

// Through the engine's block loop: a stereo crossfader with In 2 quiet gives the blend of
// In 1 in every host block, none empty and none doubled; In 2 woken in block 4, after In 1
// has pushed, joins in that same block.
TEST(Crossfaders, InARootGraphAQuietOrWakingInputLosesNoBlock) {
  gt::RootGraph g(1, 2, 128, -1);  // the pass-through router
  auto* one = new gt::ConstSource(g.root.get(), 0.5f, -0.25f);
  auto* two = new gt::WakingSource(g.root.get(), 0.25f, 1.0f, 4);
  g.root->addModule(one);
  g.root->addModule(two);
  ADspModule* fader = g.root->addModuleOfType(21);
  ASSERT_NE(fader, nullptr);
  one->out->connect(fader->getStereoInputs()[0]);
  two->out->connect(fader->getStereoInputs()[1]);
  fader->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  rtk::setParam(*fader, "Balance", 0.75f);
  g.start();
  two->out->propagateFlag(true);
  const std::vector<float> zero(128, 0.0f);
  for (int block = 0; block < 8; ++block) {
    SCOPED_TRACE(block);
    const auto out = g.run(zero, zero, 2);
    const float left = block < 4 ? 0.375f : 0.4375f;  // 0.75 x 0.5 (+ 0.25 x 0.25)
    const float right = block < 4 ? -0.1875f : 0.0625f;  // 0.75 x -0.25 (+ 0.25 x 1)
    EXPECT_EQ(out[0], std::vector<float>(128, left));
    EXPECT_EQ(out[1], std::vector<float>(128, right));
  }
}

}  // namespace crossfaders_test
