/*
 * Checks the limiter both as a module in a small graph and as a bare engine working in place on
 * its buffers. The module tests push a signal through the input pin and compare the captured audio
 * with the captured gain, which is lined up with the delayed output. Audio leaves one lookahead
 * plus one 16-sample block late, so the gain can fall before a peak comes out; the offsets of 160
 * and 32 frames come from this.
 */
#include "modules/Limiter.h"
#include "modules/tests/DynamicsTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace limiter_test {

using namespace dyt;

// The root comes first because the other members are built with a pointer to it, and the module
// last because its constructor body connects it to the feeder and captures.
struct Rig {
  explicit Rig(bool stereo, unsigned rate = 44100)
      : root(rate), feeder(&root), out(&root), gain(&root),
        module(stereo ? 10 : 46, "Limiter", double(rate), stereo, &root) {
    if (stereo) {
      feeder.outS->connect(module.getStereoInputs()[0]);
      module.getStereoOutputs()[0]->connect(out.inS);
    } else {
      feeder.out->connect(module.getMonoInputs()[0]);
      module.getMonoOutputs()[0]->connect(out.in);
    }
    // The last mono output is the gain in both forms: the mono limiter has its audio output before
    // it, and the stereo one sends audio on a stereo pin.
    module.getMonoOutputs().back()->connect(gain.in);
  }
  Root root;
  Feeder feeder;
  Capture out;
  Capture gain;
  LimiterModule module;
};

// Builds a signal of silence followed by a constant level; with before = 0 it starts at full
// level.
std::vector<float> step(int before, int after, float level) {
  std::vector<float> s(before, 0.0f);
  s.insert(s.end(), after, level);
  return s;
}

// -6 dB as a linear factor, about 0.5012.
const float kMinus6 = static_cast<float>(std::pow(10.0, -6.0 / 20.0));

TEST(Limiter, HoldsAMinus6DbCeilingOnAFullScaleStepAndReportsLatency160) {
  Rig rig(false);
  setParam(rig.module, "Thresh", -6.0f);
  rig.module.tick(128);
  // A push of no frames asks for the latency: a lookahead of 144 samples plus a block of 16.
  EXPECT_EQ(rig.feeder.out->send(nullptr, 0, 0, false), 160);
  EXPECT_TRUE(rig.gain.blocks.empty());  // "Gain" gets no query

  pushMono(rig.feeder.out, step(1024, 2048, 1.0f));
  const auto out = rig.out.samples();
  const auto gains = rig.gain.samples();
  const int firstFall =
      static_cast<int>(std::find_if(gains.begin(), gains.end(), [](float g) { return g < 1.0f; }) -
                       gains.begin());
  // The gain begins to fall within one 16-sample block of the step's arrival at the input, well
  // before the step leaves at frame 1024 + 160.
  EXPECT_GE(firstFall, 1024);
  EXPECT_LE(firstFall, 1024 + 16);
  EXPECT_EQ(out[1024 + 159], 0.0f);  // still the silence before the step
  EXPECT_NEAR(out[1024 + 160], kMinus6, 1e-4);
  for (float x : out) ASSERT_LE(x, kMinus6 + 1e-4f);
  EXPECT_NEAR(out.back(), kMinus6, 0.005);  // held, give or take the release's recovery
}

TEST(Limiter, ASignalBelowTheThresholdPassesDelayedAndUntouched) {
  Rig rig(false);
  const std::vector<float> in = sine(440, 44100, 2048, 0.3);
  pushMono(rig.feeder.out, in);
  const auto out = rig.out.samples();
  // Exact equality holds only if the gain is exactly 1 and no make-up gain is applied.
  for (size_t i = 0; i + 160 < in.size(); ++i) ASSERT_EQ(out[i + 160], in[i]) << i;
  for (float g : rig.gain.samples()) ASSERT_EQ(g, 1.0f);
}

TEST(Limiter, AutoGainBringsALimitedSineToFullScaleAndNeverBeyond) {
  Rig rig(true);
  setParam(rig.module, "Thresh", -6.0f);
  selectEntry(rig.module, "AutoGain", 1);
  rig.module.tick(128);
  const std::vector<float> l = sine(220, 44100, 22050, 1.0), r = sine(330, 44100, 22050, 0.2);
  pushStereo(rig.feeder.outS, l, r);
  const auto out = rig.out.samples();
  float peak = 0.0f;
  // The first quarter second is left out so that the gain can settle; the full-scale bound below
  // covers every frame.
  for (size_t i = 11025; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_NEAR(peak, 1.0f, 0.01f);
  for (float x : out) ASSERT_LE(std::fabs(x), 1.0f);
  // One shared gain: the quiet right channel is pulled down with the left.
  const auto outR = rig.out.rightSamples();
  const auto gains = rig.gain.samples();
  // The make-up gain undoes the threshold: 1 / 0.5012 is about 1.995, so a left peak held at
  // 0.5012 comes out near 1.
  const double makeUp = 1.0 / kMinus6;
  for (size_t i = 11025; i < outR.size(); i += 101)
    EXPECT_NEAR(outR[i], r[i - 160] * makeUp * gains[i], 1e-4);
}

TEST(Limiter, LookaheadRoundsUpToWholeBlocksAndSetsTheLatency) {
  struct Case {
    unsigned rate;
    float ms;
    int samples;
  };
  // Lookahead goes up to a multiple of 16: 0.5 ms at 44100 is 22.05 samples, so 32; 10 ms is 441,
  // so 448. 1 ms at 48000 is exactly 48 and stays.
  const Case cases[] = {{44100, 0.5f, 32}, {44100, 3.0f, 144}, {44100, 10.0f, 448},
                        {22050, 0.5f, 16}, {48000, 1.0f, 48}};
  for (const Case& c : cases) {
    Rig rig(true, c.rate);
    setParam(rig.module, "Lookahead", c.ms);
    // The tag of 1000 comes back raised by the limiter's latency, so delays along a chain add up.
    EXPECT_EQ(rig.feeder.outS->send(nullptr, nullptr, 0, 1000, false), 1000 + c.samples + 16);
    EXPECT_EQ(rig.module.engine().lookaheadSamples, c.samples);
    EXPECT_EQ(rig.module.engine().releaseSamples, static_cast<int>(0.1 * c.rate));
  }
}

TEST(Limiter, AOneBlockLookaheadStillAttacks) {
  Rig rig(false, 22050);
  setParam(rig.module, "Thresh", -6.0f);
  setParam(rig.module, "Lookahead", 0.5f);
  rig.module.tick(128);
  ASSERT_EQ(rig.module.engine().lookaheadBlocks, 1);
  pushMono(rig.feeder.out, step(512, 1024, 1.0f));
  const auto out = rig.out.samples();
  for (float x : out) ASSERT_LE(x, kMinus6 + 1e-4f);
  // At 22050 the 16-sample lookahead and the extra block make a delay of 32.
  EXPECT_NEAR(out[512 + 32], kMinus6, 1e-4);
}

TEST(Limiter, TheGainNeverFallsBelowZeroAndUncaughtSamplesAreClipped) {
  Limiter e(44100.0);
  e.thresholdLin = 0.001;
  e.recompute();
  // The step is a million times the threshold, so the gain is driven hard towards 0 and must not
  // overshoot into negative values, which would invert the signal.
  std::vector<float> s = step(64, 1024, 1000.0f), gains(s.size());
  e.processMono(s.data(), static_cast<int>(s.size()), gains.data());
  for (float g : gains) ASSERT_GE(g, 0.0f);

  Limiter loud(44100.0);
  loud.recompute();
  loud.makeUpGain = 4.0;  // more gain than the analysis knows of
  std::vector<float> l(512, 0.5f), r(512, -0.5f), g(512);
  loud.processStereo(l.data(), r.data(), 512, g.data());
  // 0.5 x 4 = 2 is cut to full scale. Only the last sample is checked, since the output starts
  // with the delay line's silence.
  EXPECT_EQ(l.back(), 1.0f);
  EXPECT_EQ(r.back(), -1.0f);
}

TEST(Limiter, NonFiniteInputLeavesOnlyFiniteOutput) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {nan, inf, -inf}) {
    Limiter e(44100.0);
    e.recompute();
    std::vector<float> l(2048, 0.25f), r(2048, -0.25f), g(2048);
    // The bad run spans several 16-sample blocks. The output is checked to its end, because a
    // non-finite value kept in the gain or the lines would spoil later samples too.
    for (int i = 300; i < 340; ++i) l[i] = r[i] = bad;
    e.processStereo(l.data(), r.data(), 2048, g.data());
    for (size_t i = 0; i < l.size(); ++i) {
      ASSERT_TRUE(std::isfinite(l[i])) << bad << " at " << i;
      ASSERT_TRUE(std::isfinite(r[i])) << bad << " at " << i;
      ASSERT_LE(std::fabs(l[i]), 1.0f);
    }
  }
}

// A reset limiter starts as a new one: lines empty, unity gain, positions at the start.
TEST(Limiter, ResetClearsTheLinesAndTheGainAsInANewLimiter) {
  Rig rig(false);
  setParam(rig.module, "Thresh", -12.0f);
  rig.module.tick(128);
  pushMono(rig.feeder.out, step(0, 1024, 1.0f));
  ASSERT_LT(rig.module.engine().gain, 0.5);
  rig.module.reset();
  EXPECT_EQ(rig.module.engine().gain, 1.0);
  EXPECT_EQ(rig.module.engine().readIndex, 0);
  EXPECT_EQ(rig.module.engine().gainIndex, 0);
  // samples() would otherwise still include the loud blocks from before the reset.
  rig.out.blocks.clear();
  // 128 frames are fewer than the 160 of delay, so what comes out is what the lines held after the
  // reset.
  pushMono(rig.feeder.out, std::vector<float>(128, 0.0f));
  for (float x : rig.out.samples()) EXPECT_EQ(x, 0.0f);
}

TEST(Limiter, SilenceGoesOnAsSilenceWithoutAGainBlock) {
  Rig rig(true);
  EXPECT_EQ(rig.module.getStereoOutputs()[0]->getHelpText(), "LimiterModuleA");
  EXPECT_EQ(rig.module.getMonoOutputs()[0]->getHelpText(), "LimiterModuleB");
  EXPECT_EQ(rig.module.getParamList()[3]->getHelpText(), "LimiterModuleH");
  // The silent push carries tag 6, but the silence passed on has tag 0.
  rig.feeder.outS->send(nullptr, nullptr, 128, 6, true);
  ASSERT_EQ(rig.out.blocks.size(), 1u);
  EXPECT_TRUE(rig.out.blocks[0].silent);
  EXPECT_EQ(rig.out.blocks[0].tag, 0);
  EXPECT_TRUE(rig.gain.blocks.empty());
}

}  // namespace limiter_test
