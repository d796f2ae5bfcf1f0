// Output routers, the output bus, volume modules and the bit crusher.
#include "modules/tests/GraphTestKit.h"

#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/PushScratch.h"
#include "modules/BitCrusher.h"
#include "modules/OutputBus.h"
#include "modules/OutputRouters.h"
#include "modules/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace routing_io_test {

// ---- routers and bus

// A router whose first two stereo inputs a driver feeds, its first pair recorded.
struct TwoInputRouter {
  // The inputs are connected before onEffectLoaded, after which the router waits for both of them
  // before it sends a block. Each case below makes a new instance, so no half-summed block carries
  // over to the next case.
  TwoInputRouter() {
    driver.stereo[0]->connect(router.getStereoInputs()[0]);
    driver.stereo[1]->connect(router.getStereoInputs()[1]);
    router.getStereoOutputs()[0]->connect(pair0.inS);
    router.onEffectLoaded();
  }
  MultiChannelOut4Stereo router{167, "Audio Out", 44100.0, nullptr};
  gt::Driver driver{nullptr, 2};
  gt::Recorder pair0;
};

// Channels are counted as two per stereo pair, so 9 outputs give 18. The routers are made by type
// number, so the modules are registered before addModuleOfType is called.
TEST(OutputRouter, OutputChannelCountFollowsNumOuts) {
  struct Case {
    int id;
    const char* numOuts;
    int channels;
  };
  const Case cases[] = {{177, "9", 18}, {179, "7", 14}, {180, "12", 24}, {1, nullptr, 2}, {166, nullptr, 2}};
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  registerAllModules();
  for (const Case& c : cases) {
    ASSERT_NE(root.addModuleOfType(c.id), nullptr);
    auto* router = dynamic_cast<MultiChannelOut*>(root.getChildren().back());
    ASSERT_NE(router, nullptr);
    if (c.numOuts) router->getNumOuts()->selectText(c.numOuts);
    EXPECT_EQ(router->getOutputChannelCount(), c.channels) << c.id;
  }
}

// A count of 13 is refused above the 12 in use and leaves NumOuts alone. A count of 4 is accepted
// and pulls the route at output 9 down to the last one left, 4, without a tick; the route at 3 is
// still in range and stays.
TEST(OutputRouter, SetOutputCountLowersNumOutsAndRoutes) {
  MultiChannelOut24Stereo router(180, "Audio Out", 44100.0, nullptr);
  router.getNumOuts()->selectText("12");
  router.syncRoutes();
  router.getRoute(0)->selectText("Output 9");
  router.getRoute(1)->selectText("Output 3");
  EXPECT_FALSE(router.setOutputCount(13));
  EXPECT_EQ(router.getNumOuts()->getSelectedText(), "12");
  EXPECT_TRUE(router.setOutputCount(4));
  EXPECT_EQ(router.getNumOuts()->getSelectedText(), "4");
  EXPECT_EQ(router.getRoute(0)->getSelectedText(), "Output 4");
  EXPECT_EQ(router.getRoute(1)->getSelectedText(), "Output 3");
}

// Lowering NumOuts to 2 rewrites the route's own choice from Output 3 to Output 2 at the next
// tick. The earlier choice is not remembered, so raising NumOuts to 4 again does not bring Output
// 3 back.
TEST(OutputRouter, RouteLoweredByNumOutsStaysLowered) {
  MultiChannelOut8Stereo router(169, "Audio Out", 44100.0, nullptr);
  router.getNumOuts()->selectText("4");
  router.syncRoutes();
  router.getRoute(0)->selectText("Output 3");
  router.getNumOuts()->selectText("2");
  router.tick(128);
  EXPECT_EQ(router.getRoute(0)->getSelectedText(), "Output 2");
  EXPECT_EQ(router.getRouteTable().getDestination(0), 2);
  router.getNumOuts()->selectText("4");
  router.tick(128);
  EXPECT_EQ(router.getRoute(0)->getSelectedText(), "Output 2");
}

TEST(OutputRouter, SilentInputCountsButAddsNothingAndFlushesOnlyPairsWithData) {
  MultiChannelOut4Stereo router(167, "Audio Out", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  gt::Recorder pair0, pair1;
  driver.stereo[0]->connect(router.getStereoInputs()[0]);
  driver.stereo[1]->connect(router.getStereoInputs()[1]);
  router.getStereoOutputs()[0]->connect(pair0.inS);
  router.getStereoOutputs()[1]->connect(pair1.inS);
  router.onEffectLoaded();
  EXPECT_EQ(router.getExpectedCount(), 2);
  std::vector<float> l(128, 0.5f), r(128, -0.25f);
  driver.stereo[0]->send(l.data(), r.data(), 128, 3, false);
  EXPECT_TRUE(pair0.blocks.empty());  // waits for the second input
  // A silent push has no sample data but still counts as an arrival, so it completes the block,
  // which then holds the first input alone.
  driver.stereo[1]->send(nullptr, nullptr, 128, 3, true);
  ASSERT_EQ(pair0.blocks.size(), 1u);
  EXPECT_EQ(pair0.blocks[0].left[0], 0.5f);
  EXPECT_EQ(pair0.blocks[0].right[127], -0.25f);
  EXPECT_EQ(pair0.blocks[0].tag, 3);
  EXPECT_TRUE(pair1.blocks.empty());
  // Both inputs report silence: nothing is expected, every call flushes.
  router.propagateFlag(router.getStereoInputs()[0], true);
  router.propagateFlag(router.getStereoInputs()[1], true);
  EXPECT_EQ(router.getExpectedCount(), 0);
  // With nothing expected there is no input to wait for, so this single push goes out by itself as
  // the second block.
  driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);
  EXPECT_EQ(pair0.blocks.size(), 2u);
}

// Two inputs routed to the first pair, block after block; each sent block is the frame by
// frame sum of what arrived in it, zero where nothing did (0 + -0 is +0).
TEST(OutputRouter, EachBlockIsTheSumOfItsOwnArrivalsOnly) {
  struct Arrival {
    int frames;
    float value;  // left; right is minus it
    bool silent;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<Arrival, Arrival>> blocks;
    // The last block sent: its frames and its left channel at frames 0, 63, 64 and last.
    int frames;
    float at0, at63, at64, atLast;
  };
  // The block sent has the length of the arrival that completes it: 128 then 64 frames gives 64,
  // while 64 then 128 gives 128, with 0.5 + 0.25 = 0.75 up to frame 63 and 0.25 alone from frame
  // 64. In the two-block case the first sum is 6, and none of it may show in the second block.
  const std::vector<Case> cases{
      {"both whole", {{{128, 0.5f, false}, {128, 0.25f, false}}}, 128, 0.75f, 0.75f, 0.75f, 0.75f},
      {"second shorter", {{{128, 0.5f, false}, {64, 0.25f, false}}}, 64, 0.75f, 0.75f, 0.0f, 0.75f},
      {"first shorter", {{{64, 0.5f, false}, {128, 0.25f, false}}}, 128, 0.75f, 0.75f, 0.25f, 0.25f},
      {"short after a silent whole block", {{{64, 0.5f, false}, {128, 0.0f, true}}}, 128, 0.5f, 0.5f,
       0.0f, 0.0f},
      {"nothing left of the block before",
       {{{128, 2.0f, false}, {128, 4.0f, false}}, {{64, 0.5f, false}, {128, 0.0f, true}}},
       128, 0.5f, 0.5f, 0.0f, 0.0f},
      {"negative zeros", {{{128, -0.0f, false}, {96, -0.0f, false}}}, 96, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoInputRouter io;
    for (const auto& block : c.blocks) {
      for (int input = 0; input < 2; ++input) {
        const Arrival& a = input == 0 ? block.first : block.second;
        // The buffers hold the value in all 128 frames whatever length is announced, so a read
        // past a.frames would give 0.75 instead of 0.25 at frame 64 of the "first shorter" case.
        std::vector<float> l(128, a.value), r(128, -a.value);
        io.driver.stereo[static_cast<size_t>(input)]->send(l.data(), r.data(), a.frames, 0, a.silent);
      }
    }
    ASSERT_EQ(io.pair0.blocks.size(), c.blocks.size());
    const auto& last = io.pair0.blocks.back();
    ASSERT_EQ(last.frames, c.frames);
    // Floating-point equality takes +0 and -0 as the same, so the bit patterns are compared to
    // tell them apart.
    const auto bits = [](float x) {
      uint32_t u;
      std::memcpy(&u, &x, sizeof u);
      return u;
    };
    const int at[] = {0, 63, 64, c.frames - 1};
    const float expected[] = {c.at0, c.at63, c.at64, c.atLast};
    for (int j = 0; j < 4; ++j) {
      // Positions past the end of a short block are skipped, so the 64-frame case never compares
      // its at64 value.
      if (at[j] >= c.frames) continue;
      const auto i = static_cast<size_t>(at[j]);
      EXPECT_EQ(bits(last.left[i]), bits(expected[j])) << "frame " << at[j];
      // The right channel is minus the left, but 0.0f - 0.0f is +0 where a plain negation would
      // give -0, and a zero sum is expected to be +0.
      EXPECT_EQ(bits(last.right[i]), bits(0.0f - expected[j])) << "frame " << at[j];
    }
  }
}

// A block of which one input had arrived when the graph was reset (or its path fell
// silent): the next block waits for both inputs again and is their sum alone.
TEST(OutputRouter, AResetDropsAHalfArrivedBlock) {
  // Both calls must drop the samples and the arrival count. A count left at 1 would send at the
  // 0.5 push, and samples left behind would make the result 2 + 0.5 + 0.25 = 2.75 instead of 0.75.
  for (bool viaSilence : {false, true}) {
    SCOPED_TRACE(viaSilence ? "silenced" : "reset");
    TwoInputRouter io;
    std::vector<float> loud(128, 2.0f), half(128, 0.5f), quarter(128, 0.25f);
    io.driver.stereo[0]->send(loud.data(), loud.data(), 128, 0, false);
    ASSERT_TRUE(io.pair0.blocks.empty());  // the second input has not arrived
    if (viaSilence)
      io.router.silenced();
    else
      io.router.reset();
    io.driver.stereo[0]->send(half.data(), half.data(), 128, 0, false);
    EXPECT_TRUE(io.pair0.blocks.empty()) << "sent before the second input arrived";
    io.driver.stereo[1]->send(quarter.data(), quarter.data(), 128, 0, false);
    ASSERT_EQ(io.pair0.blocks.size(), 1u);
    EXPECT_EQ(io.pair0.blocks[0].left, std::vector<float>(128, 0.75f));
    EXPECT_EQ(io.pair0.blocks[0].right, std::vector<float>(128, 0.75f));
  }
}

// Pair p writes to channels 2p and 2p + 1, so the four buffers serve the first two pairs and the
// pushes of the other ten are dropped. Each buffer holds two blocks of 128 frames, and the write
// offset picks the half.
TEST(OutputBus, DropsPairsWithoutBufferAndWritesAtTheOffset) {
  MCODestinationBus24Stereo bus;
  gt::Driver driver(nullptr, 12);
  for (int p = 0; p < 12; ++p) driver.stereo[static_cast<size_t>(p)]->connect(bus.getStereoInputs()[static_cast<size_t>(p)]);
  std::vector<std::vector<float>> channels(4, std::vector<float>(256, 0.0f));
  float* buffers[4] = {channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data()};
  bus.setOutputBuffers(buffers, 4);
  std::vector<float> l(128, 1.0f), r(128, 2.0f);
  for (int p = 0; p < 12; ++p) driver.stereo[static_cast<size_t>(p)]->send(l.data(), r.data(), 128, 0, false);
  bus.setWriteOffset(128);
  driver.stereo[1]->send(l.data(), r.data(), 128, 0, false);
  driver.stereo[1]->send(l.data(), r.data(), 128, 0, true);  // silent: not added
  EXPECT_EQ(channels[0][0], 1.0f);
  EXPECT_EQ(channels[1][127], 2.0f);
  EXPECT_EQ(channels[0][128], 0.0f);
  // Still 1 after the silent push of the same data, which would have made it 2 had it been added.
  EXPECT_EQ(channels[2][128], 1.0f);
  EXPECT_EQ(channels[3][255], 2.0f);
  EXPECT_EQ(bus.getStereoInputs()[0]->getName(), "In 1");
  MCODestinationBus2Stereo two;
  EXPECT_EQ(two.getStereoInputs()[0]->getName(), "In 1+2");
}

// ---- volume

// A stereo volume between a driver and a recorder.
struct StereoVolumeRig {
  StereoVolumeRig() {
    driver.stereo[0]->connect(volume.getStereoInputs()[0]);
    volume.getStereoOutputs()[0]->connect(rec.inS);
  }
  VolumeSt volume{3, "Vol Stereo", 44100.0, nullptr};
  gt::Driver driver;
  gt::Recorder rec;
};

// The new target gain is 10^(-6/20) = 0.50118723, and the block after the tick moves to it in 20
// equal steps. Its first frame is already one step in, at 1 - 0.49881277 / 20 = 0.97506, and frame
// 19 reaches the target.
TEST(VolumeModules, ChangeRampsLinearlyOver20Frames) {
  StereoVolumeRig rig;
  VolumeSt& volume = rig.volume;
  gt::Driver& driver = rig.driver;
  gt::Recorder& rec = rig.rec;
  std::vector<float> l(128, 1.0f), r(128, 0.5f);
  driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);
  EXPECT_EQ(rec.blocks[0].left[0], 1.0f);  // 0 dB from the first block, no fade-in
  volume.findParam("Vol")->setValue(-6.0f, 1);
  volume.tick(128);
  driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);
  const float g = 0.50118723f;
  for (int k = 1; k <= 20; ++k) {
    EXPECT_NEAR(rec.blocks[1].left[static_cast<size_t>(k - 1)], 1.0f + k * (g - 1.0f) / 20.0f, 1e-6f) << k;
    EXPECT_NEAR(rec.blocks[1].right[static_cast<size_t>(k - 1)], 0.5f * (1.0f + k * (g - 1.0f) / 20.0f), 1e-6f) << k;
  }
  for (int i = 20; i < 128; ++i) EXPECT_NEAR(rec.blocks[1].left[static_cast<size_t>(i)], g, 1e-6f);
  driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);
  EXPECT_FLOAT_EQ(rec.blocks[2].left[0], g);
}

// Back at 0 dB once the ramp is over, every sample leaves as it came, signs of zeros and
// the smallest normal values included.
TEST(VolumeModules, StereoAtUnityGainPassesTheInputBitForBit) {
  StereoVolumeRig rig;
  VolumeSt& volume = rig.volume;
  gt::Driver& driver = rig.driver;
  gt::Recorder& rec = rig.rec;
  std::vector<float> l(128), r(128);
  const float values[] = {-0.0f, 0.0f, 1.17549435e-38f, -3.3f, 0.75f, 1e30f, -1e-30f};
  for (size_t i = 0; i < 128; ++i) {
    l[i] = values[i % 7];
    // The right channel is negated and three values ahead, so at no frame do both channels hold
    // the same value and a swap of the two would show.
    r[i] = -values[(i + 3) % 7];
  }
  const auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
  };
  ADspParam* vol = volume.findParam("Vol");
  const float steps[] = {0.0f, -6.0f, 0.0f};  // unity, a ramp down, a ramp back up
  for (float db : steps) {
    vol->setValue(db, 1);
    volume.tick(128);
    driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);  // the ramp
    driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);  // settled
  }
  ASSERT_EQ(rec.blocks.size(), 6u);
  // Each step sent two blocks: 0 and 1 at the starting 0 dB, 2 ramping down, 3 settled at -6 dB, 4
  // ramping up and 5 settled at 0 dB. Blocks 2 to 4 are scaled and so left out.
  for (size_t b : {0u, 1u, 5u}) {
    EXPECT_TRUE(sameBits(rec.blocks[b].left, l)) << b;
    EXPECT_TRUE(sameBits(rec.blocks[b].right, r)) << b;
  }
  EXPECT_EQ(rec.blocks[3].left[4], 0.50118723f * 0.75f);
}

TEST(VolumeModules, SilentBlockGivesSilentBlockAndRampWaits) {
  Volume volume(2, "Vol Mono", 44100.0, nullptr);
  gt::Driver driver;
  gt::Recorder rec;
  driver.mono[0]->connect(volume.getMonoInputs()[0]);
  volume.getMonoOutputs()[0]->connect(rec.in);
  volume.findParam("Vol")->setValue(-40.0f, 1);  // held at -30 dB
  volume.tick(128);
  EXPECT_NEAR(volume.getGain(), std::pow(10.0f, -1.5f), 1e-7f);
  driver.mono[0]->send(nullptr, 64, 9, true);
  ASSERT_EQ(rec.blocks.size(), 1u);
  EXPECT_TRUE(rec.blocks[0].silent);
  // The silent block goes out with 128 frames and tag 0, not with the 64 frames and tag 9 it came
  // in with.
  EXPECT_EQ(rec.blocks[0].frames, 128);
  EXPECT_EQ(rec.blocks[0].tag, 0);
  std::vector<float> one(128, 1.0f);
  driver.mono[0]->send(one.data(), 128, 0, false);
  // The first sounding frame is one step away from a gain of 1, at about 0.9516, so the silent
  // block used up none of the ramp's 20 frames.
  EXPECT_NEAR(rec.blocks[1].left[0], 1.0f + (std::pow(10.0f, -1.5f) - 1.0f) / 20.0f, 1e-6f);
}

// Scaled copies go out in the engine's pairs, one per push in progress: the first volume's
// second receiver still finds its block as it was written after the first receiver pushed
// on through a second volume, and every pair is free again once the push returns.
TEST(VolumeModules, StereoScaledCopiesUseTheEnginesPairsOnePerNestedPush) {
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  PushScratch& scratch = root.getEngineRoot()->getPushScratch();
  VolumeSt first{3, "first", 44100.0, &root};
  VolumeSt second{3, "second", 44100.0, &root};
  gt::Driver driver;
  mtk::PointerTap afterSecond, afterFirst;
  driver.stereo[0]->connect(first.getStereoInputs()[0]);
  first.getStereoOutputs()[0]->connect(second.getStereoInputs()[0]);  // pushed first
  // Connected after the second volume, so this tap gets its block when the nested push is over.
  // The other way round, a pair overwritten by the second volume would go unnoticed.
  first.getStereoOutputs()[0]->connect(afterFirst.in);
  second.getStereoOutputs()[0]->connect(afterSecond.in);
  first.findParam("Vol")->setValue(-6.0f, 1);
  first.tick(128);
  second.findParam("Vol")->setValue(6.0f, 1);
  second.tick(128);
  const float a = first.getGain(), b = second.getGain();
  std::vector<float> l(128, 0.25f), r(128, -0.5f);
  driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);  // the ramps
  driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);  // settled

  ASSERT_EQ(afterFirst.lefts.size(), 2u);
  ASSERT_EQ(afterSecond.lefts.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(scratch.holds(afterFirst.lefts[k])) << k;
    EXPECT_TRUE(scratch.holds(afterSecond.lefts[k])) << k;
    // The first volume's pair is still lent while the second writes its copy, so the two must
    // differ.
    EXPECT_NE(afterFirst.lefts[k], afterSecond.lefts[k]) << k;
  }
  // Index 1 is the second push, when both ramps are over. The products are written in the order in
  // which the volumes multiply, so exact equality can be asked for.
  EXPECT_EQ(afterFirst.firstLeft[1], 0.25f * a);
  EXPECT_EQ(afterFirst.firstRight[1], -0.5f * a);
  EXPECT_EQ(afterSecond.firstLeft[1], 0.25f * a * b);
  EXPECT_EQ(afterSecond.firstRight[1], -0.5f * a * b);
  EXPECT_EQ(scratch.getLent(), 0);
}

// AbsVol is the gain itself and Vol the same in dB, and a change to either is carried over to the
// other. A Vol of 6 dB would be a gain of 1.995, which AbsVol holds at 1; after a second tick Vol
// is back at 0 dB to match. An AbsVol of 0.5 gives 20 * log10(0.5) = -6.0206 dB after one tick.
TEST(VolumeModules, Volume12StKeepsVolAndAbsVolInStep) {
  Volume12St volume(189, "Vol 12 Stereo", 44100.0, nullptr);
  ADspParam* vol = volume.findParam("Vol");
  ADspParam* absVol = volume.findParam("AbsVol");
  vol->setValue(6.0f, 1);
  volume.tick(128);
  EXPECT_EQ(absVol->getValue(), 1.0f);  // held at its bound
  volume.tick(128);
  EXPECT_EQ(volume.getGain(), 1.0f);
  EXPECT_NEAR(vol->getValue(), 0.0f, 1e-5f);
  absVol->setValue(0.5f, 1);
  volume.tick(128);
  EXPECT_EQ(volume.getGain(), 0.5f);
  EXPECT_NEAR(vol->getValue(), -6.0206f, 1e-3f);
}

// The module carries separate pairs side by side. A flag on the input at index 2 reaches what is
// connected to the output at index 2, and the neighbour at index 3 stays unmuted.
TEST(VolumeModules, Volume12StPassesAFlagToItsOwnPairOnly) {
  Volume12St volume(189, "Vol 12 Stereo", 44100.0, nullptr);
  gt::Recorder r3, r4;
  volume.getStereoOutputs()[2]->connect(r3.inS);
  volume.getStereoOutputs()[3]->connect(r4.inS);
  volume.propagateFlag(volume.getStereoInputs()[2], true);
  EXPECT_TRUE(r3.inS->isMuted());
  EXPECT_FALSE(r4.inS->isMuted());
}

// ---- bit crusher

TEST(BitCrusherModule, RoundsToTheGridWithHalvesAwayFromZero) {
  struct Case {
    float bits;
    float in;
    float out;
  };
  // The grid step is 1 / 2^(bits - 1). At 16 bits 0.3 * 32768 = 9830.4 becomes 9830. At 8 bits
  // 0.00390625 is exactly half a step of 1/128 and goes up to a whole one, while 0.0039 * 128 =
  // 0.4992 goes to 0. At 1 bit the step is 1 and 1.6 becomes 2, so results are not held within -1
  // and 1.
  const Case cases[] = {
      {16, 0.3f, 9830.0f / 32768.0f}, {8, 0.00390625f, 0.0078125f}, {8, -0.00390625f, -0.0078125f},
      {8, 0.0039f, 0.0f},             {1, 0.7f, 1.0f},              {1, -0.2f, 0.0f},
      {1, 1.6f, 2.0f},                {1, 0.5f, 1.0f},              {1, -0.5f, -1.0f},
      {12.9f, 0.1f, 205.0f / 2048.0f},
  };
  BitCrusher crusher(135, "Bit Crusher", true, 44100.0, nullptr);
  gt::Driver driver;
  gt::Recorder rec;
  driver.stereo[0]->connect(crusher.getStereoInputs()[0]);
  crusher.getStereoOutputs()[0]->connect(rec.inS);
  for (const Case& c : cases) {
    crusher.findParam("Bits")->setValue(c.bits, 1);
    crusher.tick(128);
    std::vector<float> l(128, c.in), r(128, -c.in);
    driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);
    EXPECT_EQ(rec.blocks.back().left[0], c.out) << c.bits << " bits, " << c.in;
    // Rounding is symmetric about zero, so the negated input gives the negated output. The sign of
    // a zero result is not checked, since the comparison takes both zeros as equal.
    EXPECT_EQ(rec.blocks.back().right[5], -c.out) << c.bits << " bits, " << -c.in;
  }
  EXPECT_EQ(crusher.crush(1e30f), crusher.crush(1e31f));  // far outside: held, no overflow
  driver.stereo[0]->send(nullptr, nullptr, 128, 4, true);
  EXPECT_TRUE(rec.blocks.back().silent);
  EXPECT_EQ(rec.blocks.back().tag, 0);
}

// Each engine block's output holds that block's inputs, whatever pins mute or unmute in it
// (a kit woken by a note while the others have pushed), and nothing waits for a later block.
TEST(OutputRouter, APinMutedOrUnmutedWithinABlockDelaysNothing) {
  // Each case gets its own rig, so mutes and arrivals from one cannot reach the next. The run and
  // the expectation both work from the same c.blocks.
  for (const gt::BlockRoundCase& c : gt::blockRoundCases()) {
    SCOPED_TRACE(c.what);
    gt::BlockRounds rig(167);  // MultiChannelOut4Stereo
    EXPECT_EQ(rig.run(c.blocks), rig.expected(c.blocks, gt::BlockRounds::summed()));
  }
}

}  // namespace routing_io_test
