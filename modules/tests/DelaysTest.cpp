#include "modules/Delays.h"

#include "engine/kernel/ParamKinds.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace delays_test {

using rtk::Capture;
using rtk::pushMono;
using rtk::pushStereo;

// Frames at which a signal is not zero.
std::vector<size_t> nonZero(const std::vector<float>& x) {
  std::vector<size_t> at;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != 0.0f) at.push_back(i);
  return at;
}

void selectUnit(ADspModule& m, int index) {
  static_cast<EnumParam*>(m.findParam("Unit"))->setSelectedIndex(index);
}

void interpolate(ADspModule& m, bool on) {
  static_cast<EnumParam*>(m.findParam("Interpolate"))->setSelectedIndex(on ? 1 : 0);
}

struct TempoCase {
  double hostTempo;  // 0: the host gives none
  float ownTempo;
  int unit;  // 0 "1/16" .. 5 "1/2"
  float stepsL, stepsR;
  uint32_t delayL, delayR;
};

// Delays by tempo at 44100 Hz: samplesPerBeat x steps / divisor, truncated.
TEST(TempoDelTest, DelayLengthsByTempoUnitAndSteps) {
  const TempoCase cases[] = {
      {120, 60, 0, 3, 5, 4134, 6890},   {120, 60, 3, 1, 2, 5512, 11025},
      {90, 60, 1, 5, 7, 18375, 25725},  {0, 100, 5, 2, 1, 26460, 13230},
      {0, 140, 2, 4, 3, 12600, 9450},   {0, 75, 4, 1, 32, 11760, 376320},
  };
  for (const TempoCase& c : cases) {
    rtk::Root root;
    root.engine().getHostTimeInfo().setTempo(c.hostTempo);
    TempoDel m(56, "Tempo Delay", 44100.0, true, &root);
    rtk::setParam(m, "Tempo", c.ownTempo);
    selectUnit(m, c.unit);
    rtk::setParam(m, "Delay L", c.stepsL);
    rtk::setParam(m, "Delay R", c.stepsR);
    root.engine().getParamClock().tick(128);
    EXPECT_EQ(m.getDelayL(), c.delayL) << c.hostTempo << " " << c.ownTempo << " " << c.unit;
    EXPECT_EQ(m.getDelayR(), c.delayR) << c.hostTempo << " " << c.ownTempo << " " << c.unit;
    // The "Tempo" parameter shows the tempo in use.
    EXPECT_EQ(m.findParam("Tempo")->valueAt(0), c.hostTempo > 0 ? c.hostTempo : c.ownTempo);
  }
}

TEST(TempoDelTest, ImpulseLeavesExactlyTheDelayLater) {
  rtk::Root root;
  root.engine().getHostTimeInfo().setTempo(250);
  TempoDel m(56, "Tempo Delay", 44100.0, true, &root);
  rtk::setParam(m, "Delay R", 2);
  m.tick(128);
  ASSERT_EQ(m.getDelayL(), 661u);   // 10584 / 16, truncated
  ASSERT_EQ(m.getDelayR(), 1323u);  // 10584 x 2 / 16
  Capture cap;
  rtk::capture(m, cap);
  rtk::runStereo(m, rtk::impulse(1500, 1.0f), rtk::impulse(1500, -0.5f));
  EXPECT_EQ(nonZero(cap.left()), std::vector<size_t>{661});
  EXPECT_EQ(nonZero(cap.right()), std::vector<size_t>{1323});
  EXPECT_EQ(cap.left()[661], 1.0f);
  EXPECT_EQ(cap.right()[1323], -0.5f);
}

TEST(TempoDelTest, MonoUsesOneDelayParameter) {
  rtk::Root root;
  TempoDel m(55, "Tempo Delay", 44100.0, false, &root);
  ASSERT_NE(m.findParam("Delay"), nullptr);
  EXPECT_EQ(m.findParam("Delay R"), nullptr);
  rtk::setParam(m, "Delay", 4);
  selectUnit(m, 5);
  root.engine().getParamClock().tick(128);
  EXPECT_EQ(m.getDelayL(), 44100u);  // 4 half beats at 120
}

TEST(TempoDelTest, StepsFromASignalAreFloored) {
  rtk::Root root;
  rtk::Feeder lfo(&root);
  TempoDel m(56, "Tempo Delay", 44100.0, true, &root);
  lfo.out->connect(m.findParam("Delay L"));
  const std::vector<float> steps(128, 2.9f);
  lfo.out->send(steps.data(), 128, 0, false);
  m.tick(128);
  EXPECT_EQ(m.getDelayL(), 2756u);  // 2 steps of 1378.125
}

// 32 half beats at 30 bpm is 32 s: cut to the longest delay the line can give.
TEST(TempoDelTest, DelayBeyondTheLineStillDelaysByItsLengthLessOne) {
  rtk::Root root(1000);
  root.engine().getHostTimeInfo().setTempo(0);
  TempoDel m(55, "Tempo Delay", 1000.0, false, &root);
  ASSERT_EQ(m.getMaxLength(), 10000u);
  rtk::setParam(m, "Tempo", 30);
  selectUnit(m, 5);
  rtk::setParam(m, "Delay", 32);
  m.tick(128);
  EXPECT_EQ(m.getDelayL(), 9999u);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, rtk::impulse(10100, 0.75f));
  EXPECT_EQ(nonZero(cap.left()), std::vector<size_t>{9999});
}

struct LengthCase {
  float value;
  size_t frames;
};

TEST(ModDelayTest, ExactDelayLengthsBySamples) {
  const LengthCase cases[] = {{0, 0}, {1, 1}, {100, 100}, {127, 127}, {128, 128}, {300, 300}};
  for (bool interpolated : {false, true}) {
    for (const LengthCase& c : cases) {
      ModDelay m(84, "Delay", 44100.0, 1, nullptr);
      rtk::setParam(m, "Samples", c.value);
      interpolate(m, interpolated);
      Capture cap;
      rtk::capture(m, cap);
      rtk::runMono(m, rtk::impulse(400));
      EXPECT_EQ(nonZero(cap.left()), std::vector<size_t>{c.frames}) << c.value << " " << interpolated;
    }
  }
}

TEST(ModDelayTest, ExactDelayLengthsByTime) {
  const LengthCase cases[] = {{0, 0}, {1, 44}, {2.5f, 110}, {10, 441}, {100, 4410}};
  for (const LengthCase& c : cases) {
    ModDelay m(5, "Delay", 44100.0, 0, nullptr);
    rtk::setParam(m, "Delay", c.value);
    Capture cap;
    rtk::capture(m, cap);
    rtk::runMono(m, rtk::impulse(4500));
    EXPECT_EQ(nonZero(cap.left()), std::vector<size_t>{c.frames}) << c.value;
  }
}

TEST(ModDelayTest, ZeroMillisecondsPassesTheInputThrough) {
  ModDelay m(20, "Delay", 44100.0, 0, nullptr);
  rtk::setParam(m, "Delay", 0);
  Capture cap;
  rtk::capture(m, cap);
  const std::vector<float> x = {0.5f, -0.25f, 0.125f, 1.0f};
  pushMono(m, 0, x.data(), 4, 6);
  EXPECT_EQ(cap.blocks[0].left, x);
  EXPECT_EQ(cap.blocks[0].tag, 6);
}

TEST(ModDelaySTest, BothChannelsShareOneDelay) {
  ModDelayS m(85, "Delay", 44100.0, 1, nullptr);
  rtk::setParam(m, "Samples", 50);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runStereo(m, rtk::impulse(200, 1.0f), rtk::impulse(200, -0.5f, 3));
  EXPECT_EQ(nonZero(cap.left()), std::vector<size_t>{50});
  EXPECT_EQ(nonZero(cap.right()), std::vector<size_t>{53});
  EXPECT_EQ(cap.right()[53], -0.5f);
}

// Without interpolation the stereo delay gives, bit for bit, what writing each frame and
// then reading its delay back one frame at a time gives: delays of none, under, at and over
// a block, up to the line's length less one, changed between blocks of many sizes while
// the index wraps round a line of 1000 (100 Hz).
TEST(ModDelaySTest, WholeSampleDelaysMatchTheirFrameByFrameModelBitForBit) {
  const float delays[] = {0, 1, 3, 127, 128, 129, 500, 700, 999};
  ModDelayS m(85, "Delay", 100.0, 1, nullptr);
  ASSERT_EQ(m.getMaxLength(), 1000u);
  interpolate(m, false);
  Capture cap;
  rtk::capture(m, cap);
  std::vector<float> l(6000), r(6000);
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = static_cast<float>(i) + 0.5f;
    r[i] = -static_cast<float>(i) - 0.25f;
  }
  std::vector<float> lineL(1000, 0.0f), lineR(1000, 0.0f), wantL, wantR;
  uint32_t w = 0;
  size_t step = 0;
  for (size_t at = 0, n = 1; at < l.size(); at += n, n = n % 100 + 29, ++step) {
    const float d = delays[step % (sizeof delays / sizeof delays[0])];
    rtk::setParam(m, "Samples", d);
    const int frames = static_cast<int>(std::min(n, l.size() - at));
    rtk::pushStereo(m, 0, l.data() + at, r.data() + at, frames);
    for (int i = 0; i < frames; ++i) {
      const uint32_t back = static_cast<uint32_t>(d);
      const uint32_t from = w >= back ? w - back : w + 1000 - back;
      lineL[w] = l[at + static_cast<size_t>(i)];
      lineR[w] = r[at + static_cast<size_t>(i)];
      wantL.push_back(lineL[from]);
      wantR.push_back(lineR[from]);
      w = (w + 1) % 1000;
    }
  }
  EXPECT_EQ(cap.left(), wantL);
  EXPECT_EQ(cap.right(), wantR);
}

// Blocks of 128 against the frame-by-frame model at 100 Hz (a line of 1000): delays of one
// block and of the line less one block, which go on straight from the line, one frame
// either side of them, which do not, a read that ends at the line's end and a write that
// wraps round it.
TEST(ModDelaySTest, WholeBlocksAtTheLimitsOfReadingStraightFromTheLine) {
  struct Case {
    float delay;
    size_t lead;  // frames pushed first, in blocks of 100, to place the write index
  };
  const Case cases[] = {{128, 0}, {127, 0}, {872, 0}, {873, 0}, {500, 372}, {200, 900}, {999, 950}};
  for (const Case& c : cases) {
    SCOPED_TRACE("delay " + std::to_string(c.delay) + ", lead " + std::to_string(c.lead));
    ModDelayS m(85, "Delay", 100.0, 1, nullptr);
    interpolate(m, false);
    rtk::setParam(m, "Samples", c.delay);
    Capture cap;
    rtk::capture(m, cap);
    const size_t total = c.lead + 24 * 128;
    std::vector<float> l(total), r(total);
    for (size_t i = 0; i < total; ++i) {
      l[i] = static_cast<float>(i) + 0.5f;
      r[i] = -static_cast<float>(i) - 0.25f;
    }
    for (size_t at = 0; at < total;) {
      const size_t n = at < c.lead ? std::min<size_t>(100, c.lead - at) : 128;
      pushStereo(m, 0, l.data() + at, r.data() + at, static_cast<int>(n));
      at += n;
    }
    std::vector<float> lineL(1000, 0.0f), lineR(1000, 0.0f), wantL, wantR;
    const size_t back = static_cast<size_t>(c.delay);
    for (size_t i = 0; i < total; ++i) {
      lineL[i % 1000] = l[i];
      lineR[i % 1000] = r[i];
      wantL.push_back(lineL[(i + 1000 - back) % 1000]);
      wantR.push_back(lineR[(i + 1000 - back) % 1000]);
    }
    EXPECT_EQ(cap.left(), wantL);
    EXPECT_EQ(cap.right(), wantR);
  }
}

// At 100 Hz the line holds 1000 samples, and 25 ms is 2.5 samples: the mean of the
// samples 2 and 3 back, also while the write index wraps to the line's start.
TEST(ModDelayTest, InterpolatedHalfSampleIsExactAcrossTheLineStart) {
  ModDelayS m(22, "Delay", 100.0, 0, nullptr);
  ASSERT_EQ(m.getMaxLength(), 1000u);
  rtk::setParam(m, "Delay", 25);
  interpolate(m, true);
  Capture cap;
  rtk::capture(m, cap);
  std::vector<float> l(2200), r(2200);
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = static_cast<float>(i % 251) * 0.25f;
    r[i] = -static_cast<float>(i % 97);
  }
  rtk::runStereo(m, l, r);
  const std::vector<float> outL = cap.left(), outR = cap.right();
  for (size_t n = 3; n < l.size(); ++n) {
    ASSERT_FLOAT_EQ(outL[n], 0.5f * (l[n - 2] + l[n - 3])) << n;
    ASSERT_FLOAT_EQ(outR[n], 0.5f * (r[n - 2] + r[n - 3])) << n;
  }
}

// A signal on "Samples" moves the interpolated delay frame by frame.
TEST(ModDelayTest, ModulatedDelayFollowsTheSignalPerFrame) {
  rtk::Root root;
  rtk::Feeder lfo(&root);
  ModDelay m(84, "Delay", 44100.0, 1, &root);
  interpolate(m, true);
  lfo.out->connect(m.findParam("Samples"));
  Capture cap;
  rtk::capture(m, cap);
  std::vector<float> x(512);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);  // a ramp: y = n - d
  std::vector<float> delays(128);
  for (int block = 0; block < 4; ++block) {
    for (int j = 0; j < 128; ++j) delays[j] = 10.0f + static_cast<float>(j) * 0.25f;
    lfo.out->send(delays.data(), 128, 0, false);
    pushMono(m, 0, x.data() + block * 128, 128);
  }
  const std::vector<float> out = cap.left();
  for (size_t n = 128; n < x.size(); ++n)
    ASSERT_NEAR(out[n], static_cast<float>(n) - delays[n % 128], 1e-3f) << n;
}

// The longest delay is the line's length less one, never a pass-through.
TEST(ModDelayTest, DelayAtTheMaximumStillDelays) {
  for (bool interpolated : {false, true}) {
    ModDelay m(84, "Delay", 100.0, 1, nullptr);
    ASSERT_EQ(m.findParam("Samples")->getMax(), 1000.0f);
    rtk::setParam(m, "Samples", 1000);
    interpolate(m, interpolated);
    Capture cap;
    rtk::capture(m, cap);
    rtk::runMono(m, rtk::impulse(1100));
    EXPECT_EQ(nonZero(cap.left()), std::vector<size_t>{999}) << interpolated;
  }
}

// Milliseconds use the current rate; after a raise the delay is held within the line.
TEST(ModDelayTest, RaisedSampleRateKeepsLongDelaysInsideTheLine) {
  for (bool interpolated : {false, true}) {
    ModDelay m(5, "Delay", 100.0, 0, nullptr);
    m.setSampleRate(1000);
    rtk::setParam(m, "Delay", 10000);  // 10000 samples now, the line holds 1000
    interpolate(m, interpolated);
    Capture cap;
    rtk::capture(m, cap);
    rtk::runMono(m, rtk::impulse(2100, 1.0f, 500));
    EXPECT_EQ(nonZero(cap.left()), std::vector<size_t>{1499}) << interpolated;
  }
}

TEST(ModDelayTest, SilenceWritesNothingSoTheEchoResumesAfterIt) {
  ModDelay m(84, "Delay", 44100.0, 1, nullptr);
  rtk::setParam(m, "Samples", 200);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, rtk::impulse(128));
  pushMono(m, 0, nullptr, 128, 4, true);
  rtk::runMono(m, std::vector<float>(128, 0.0f));
  ASSERT_EQ(cap.blocks.size(), 3u);
  EXPECT_TRUE(cap.blocks[1].silent);
  EXPECT_EQ(cap.blocks[1].frames, 128);
  EXPECT_EQ(cap.blocks[1].tag, 0);
  EXPECT_EQ(nonZero(cap.blocks[2].left), std::vector<size_t>{72});
}

struct BoundsCase {
  int variant;  // 0 milliseconds, 1 samples
  double rate;
  float max;
  unsigned newRate;  // 0: the rate stays
  uint32_t length;   // the longest delay, rounded up, and the frame written
};

// The line follows the delay parameter's bounds and the rate, not ten seconds, up to ten
// seconds at the construction rate.
TEST(ModDelaySTest, LineIsAsLongAsTheBoundsNeed) {
  const BoundsCase cases[] = {
      {0, 44100.0, 256, 0, 11291},     // 11289.6 samples
      {0, 44100.0, 256, 96000, 24577},  // the rate raised: 24576
      {0, 44100.0, 10000, 0, 441000},  // the default bounds: the whole ten seconds
      {0, 44100.0, 10000, 96000, 441000},
      {1, 44100.0, 300, 0, 301},
      {1, 100.0, 0, 0, 1},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.variant) + " " + std::to_string(c.max) + " " + std::to_string(c.newRate));
    ModDelayS m(c.variant ? 85 : 22, "Delay", c.rate, c.variant, nullptr);
    m.getParamList()[0]->setMax(c.max);
    m.onEffectLoaded();
    if (c.newRate) m.setSampleRate(c.newRate);
    m.reset();
    EXPECT_EQ(m.getMaxLength(), c.length);
  }
}

// At the top of its bounds the delay reads exactly that far back: the line's last sample,
// whole or interpolated between the last two.
TEST(ModDelaySTest, DelayAtTheTopOfItsBoundsReadsTheLastSampleOfTheLine) {
  struct Case {
    int variant;
    double rate;
    float max;
    bool interpolated;
    std::vector<size_t> at;  // frames the impulse comes out at
    uint32_t length;
  };
  const Case cases[] = {
      {1, 44100.0, 300, false, {300}, 301}, {1, 44100.0, 300, true, {300}, 301},
      {0, 1000.0, 250, false, {250}, 251},  {0, 1000.0, 250, true, {250}, 251},
      {0, 100.0, 25.5f, true, {2, 3}, 4},   {0, 100.0, 25.5f, false, {2}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max) + (c.interpolated ? " interpolated" : ""));
    ModDelayS m(c.variant ? 85 : 22, "Delay", c.rate, c.variant, nullptr);
    m.getParamList()[0]->setMax(c.max);
    m.onEffectLoaded();
    m.reset();
    ASSERT_EQ(m.getMaxLength(), c.length);
    m.getParamList()[0]->setValue(c.max, NotifyCode::ValueChanged);
    interpolate(m, c.interpolated);
    Capture cap;
    rtk::capture(m, cap);
    rtk::runStereo(m, rtk::impulse(700, 1.0f, 10), rtk::impulse(700, -0.5f, 10));
    std::vector<size_t> want;
    for (size_t at : c.at) want.push_back(at + 10);
    EXPECT_EQ(nonZero(cap.left()), want);
    EXPECT_EQ(nonZero(cap.right()), want);
    const std::vector<float> out = cap.left();
    EXPECT_FLOAT_EQ(std::accumulate(out.begin(), out.end(), 0.0f), 1.0f);
  }
}

// Bounds raised from the editor while the delay plays: the next idle call makes a longer
// line, the next block takes it over with the samples it had, and the delay then reaches
// the new top. Compared frame by frame with a delay that keeps everything, over the
// frames the old line still held.
TEST(ModDelaySTest, BoundsRaisedWhilePlayingKeepPlayingAndReachTheNewTop) {
  for (bool interpolated : {false, true}) {
    SCOPED_TRACE(interpolated ? "interpolated" : "whole samples");
    ModDelayS m(85, "Delay", 44100.0, 1, nullptr);
    ADspParam* samples = m.getParamList()[0];
    samples->setMax(200);
    m.onEffectLoaded();
    m.reset();
    ASSERT_EQ(m.getMaxLength(), 201u);
    interpolate(m, interpolated);
    Capture cap;
    rtk::capture(m, cap);
    const size_t total = 128 * 80;
    std::vector<float> l(total), r(total);
    for (size_t i = 0; i < total; ++i) {
      l[i] = static_cast<float>(i) + 0.5f;
      r[i] = -static_cast<float>(i) - 0.25f;
    }
    std::vector<float> delays(total / 128);
    const size_t grownAt = 128 * 10;  // the first block on the new line
    for (size_t block = 0; block < delays.size(); ++block) {
      const size_t at = block * 128;
      delays[block] = at < grownAt + 128 * 5 ? 150.0f : 5000.0f;
      if (at == grownAt) {
        samples->setMax(5000);  // the value (150) stays, so nothing is notified
        m.onTimer();
      }
      samples->setValue(delays[block], NotifyCode::ValueChanged);
      pushStereo(m, 0, l.data() + at, r.data() + at, 128);
      if (at == grownAt) {
        EXPECT_EQ(m.getMaxLength(), 5001u);
      }
    }
    const std::vector<float> outL = cap.left(), outR = cap.right();
    ASSERT_EQ(outL.size(), total);
    size_t compared = 0;
    for (size_t i = 0; i < total; ++i) {
      const size_t d = static_cast<size_t>(delays[i / 128]);
      if (i < d) {
        ASSERT_EQ(outL[i], 0.0f) << i;
        continue;
      }
      // Samples older than the old line's reach at the handover were never kept.
      if (i >= grownAt && i - d < grownAt - 201) continue;
      ASSERT_EQ(outL[i], l[i - d]) << i;
      ASSERT_EQ(outR[i], r[i - d]) << i;
      ++compared;
    }
    EXPECT_GT(compared, total - 5000 - 128 * 5);
  }
}

TEST(DelayQueryTest, SamplesVariantAddsItsDelayOthersPassTheTag) {
  ModDelay samples(84, "Delay", 44100.0, 1, nullptr);
  ModDelayS samplesS(85, "Delay", 44100.0, 1, nullptr);
  ModDelay ms(5, "Delay", 44100.0, 0, nullptr);
  rtk::Root root;
  TempoDel tempo(55, "Tempo Delay", 44100.0, false, &root);
  rtk::setParam(samplesS, "Samples", 2000);
  Capture a, b, c, d;
  rtk::capture(samples, a);
  rtk::capture(samplesS, b);
  rtk::capture(ms, c);
  rtk::capture(tempo, d);
  pushMono(samples, 0, nullptr, 0, 128);
  pushStereo(samplesS, 0, nullptr, nullptr, 0, 128);
  pushMono(ms, 0, nullptr, 0, 128);
  pushMono(tempo, 0, nullptr, 0, 128);
  EXPECT_EQ(a.blocks.at(0).tag, 228);
  EXPECT_EQ(b.blocks.at(0).tag, 2128);
  EXPECT_EQ(c.blocks.at(0).tag, 128);
  EXPECT_EQ(d.blocks.at(0).tag, 128);
  for (const Capture* cap : {&a, &b, &c, &d}) {
    EXPECT_EQ(cap->blocks[0].frames, 0);
    EXPECT_FALSE(cap->blocks[0].silent);
  }
}

}  // namespace delays_test
