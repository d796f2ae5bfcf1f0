/*
 * Drives a three-band splitter through its connectors and checks what comes out of its low, mid
 * and high outputs. Each test builds a Rig, which wires one source to the module and one recording
 * sink to each band, so blocks sent by the feeder can be read back per band. Parameter changes go
 * in before a tick and the audio after it. The main property is that the bands add back up to the
 * input.
 */
#include "modules/Crossover3.h"
#include "modules/tests/DynamicsTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace crossover3_test {

using namespace dyt;

struct Rig {
  explicit Rig(bool stereo, int32_t answerL = 0, int32_t answerM = 0, int32_t answerH = 0)
      : feeder(&root), module(stereo ? 39 : 9, "3-way Crossover", 44100.0f, stereo, &root) {
    const int32_t answers[] = {answerL, answerM, answerH};
    for (int b = 0; b < 3; ++b) {
      bands[b] = std::make_unique<Capture>(&root, answers[b]);
      if (stereo) module.getStereoOutputs()[b]->connect(bands[b]->inS);
      else module.getMonoOutputs()[b]->connect(bands[b]->in);
    }
    if (stereo) feeder.outS->connect(module.getStereoInputs()[0]);
    else feeder.out->connect(module.getMonoInputs()[0]);
  }
  // Declared first, so it is built before the members that take its address and destroyed after
  // them.
  Root root;
  Feeder feeder;
  Crossover3Module module;
  std::unique_ptr<Capture> bands[3];
};

// Repeatable pseudo-random samples: the same seed gives the same signal, and unsigned wrap-around
// is well defined. The 16 bits taken map 0 to -1, 32768 to 0 and 65535 to just under 1.
std::vector<float> noise(int frames, unsigned seed) {
  std::vector<float> s(frames);
  for (float& x : s) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<float>((seed >> 8) & 0xffff) / 32768.0f - 1.0f;
  }
  return s;
}

TEST(Crossover3, TheThreeBandsSumToTheInputForAnyCorners) {
  // The last two pairs put F1 above F2 and equal to it; the sum must hold there too.
  const float corners[][2] = {{500, 2000}, {100, 10000}, {3000, 300}, {1000, 1000}};
  for (const auto& c : corners) {
    Rig rig(false);
    setParam(rig.module, "F1", c[0]);
    setParam(rig.module, "F2", c[1]);
    rig.module.tick(128);
    const std::vector<float> in = noise(4096, 7);
    pushMono(rig.feeder.out, in);
    const auto low = rig.bands[0]->samples(), mid = rig.bands[1]->samples(),
               high = rig.bands[2]->samples();
    ASSERT_EQ(low.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
      ASSERT_NEAR(low[i] + mid[i] + high[i], in[i], 2e-6) << c[0] << "/" << c[1] << " @" << i;
  }
}

TEST(Crossover3, StereoSplitsEachChannelAndStillSums) {
  Rig rig(true);
  const std::vector<float> l = noise(1024, 1), r = sine(5000, 44100, 1024, 0.5);
  pushStereo(rig.feeder.outS, l, r);
  const auto lowR = rig.bands[0]->rightSamples(), midR = rig.bands[1]->rightSamples(),
             highR = rig.bands[2]->rightSamples(), lowL = rig.bands[0]->samples();
  for (size_t i = 0; i < r.size(); ++i) ASSERT_NEAR(lowR[i] + midR[i] + highR[i], r[i], 2e-6);
  EXPECT_NE(lowL, lowR);
  // A 5 kHz sine lands mostly in the high band (F2 = 2000 Hz).
  EXPECT_GT(amplitudeAt(highR, 512, 5000, 44100), 0.4);
  // The limits are 80% and 12% of the sine's 0.5 amplitude.
  EXPECT_LT(amplitudeAt(lowR, 512, 5000, 44100), 0.06);
}

TEST(Crossover3, SilenceReachesAllThreeOutputsWithTheSameFrameCount) {
  Rig rig(false);
  EXPECT_EQ(rig.feeder.out->send(nullptr, 64, 3, true), 0);
  for (auto& band : rig.bands) {
    ASSERT_EQ(band->blocks.size(), 1u);
    EXPECT_TRUE(band->blocks[0].silent);
    EXPECT_EQ(band->blocks[0].frames, 64);
    // The block was sent with tag 3, yet each band receives 0.
    EXPECT_EQ(band->blocks[0].tag, 0);
  }
}

TEST(Crossover3, ALatencyQueryAnswersTheSmallestBranch) {
  Rig rig(true, 30, 10, 20);
  // 15 is the query's tag 5 plus the smallest answer, 10; the other bands would give 35 and 25.
  EXPECT_EQ(rig.feeder.outS->send(nullptr, nullptr, 0, 5, false), 15);
  Rig unconnected(false);
  for (auto& band : unconnected.bands) band->in->disconnect();
  EXPECT_EQ(unconnected.feeder.out->send(nullptr, 0, 5, false), -1);
}

TEST(Crossover3, ASampleRateChangeRetunesAndClears) {
  Rig rig(false);
  pushMono(rig.feeder.out, std::vector<float>(256, 1.0f));
  // Shows the filter holds state first, so the zero checked at the end proves the rate change
  // cleared it.
  EXPECT_NE(rig.module.getLowSplit().getDesign().yHistory[0][1], 0.0f);
  rig.module.setSampleRate(48000);
  EXPECT_FLOAT_EQ(rig.module.getLowSplit().getSampleRate(), 48000.0f);
  EXPECT_FLOAT_EQ(rig.module.getHighSplit().getSampleRate(), 48000.0f);
  EXPECT_FLOAT_EQ(rig.module.getLowSplit().getLowerCorner(), 500.0f);
  EXPECT_FLOAT_EQ(rig.module.getHighSplit().getLowerCorner(), 2000.0f);
  EXPECT_EQ(rig.module.getLowSplit().getDesign().yHistory[0][1], 0.0f);
}

}  // namespace crossover3_test
