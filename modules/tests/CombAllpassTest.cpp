#include "modules/CombAllpass.h"

#include "engine/kernel/WideKernels.h"
#include "modules/tests/KernelSetTest.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace comb_allpass_test {

using rtk::Block;
using rtk::Capture;
using rtk::pushMono;
using rtk::pushStereo;

// Every test runs under each set of kernels; each set's paths agree with one another bit
// for bit. In the wide set an allpass puts a fused multiply-add into its line.
bool fused() { return wide_kernels::enabled(); }

class CombTest : public KernelSetTest {};
class CombBankTest : public KernelSetTest {};
class AllPassTest : public KernelSetTest {};
class AllPassBankTest : public KernelSetTest {};
class CombAllpassTest : public KernelSetTest {};
INSTANTIATE_TEST_SUITE_P(KernelSets, CombTest, ::testing::Bool(), kernelSetName);
INSTANTIATE_TEST_SUITE_P(KernelSets, CombBankTest, ::testing::Bool(), kernelSetName);
INSTANTIATE_TEST_SUITE_P(KernelSets, AllPassTest, ::testing::Bool(), kernelSetName);
INSTANTIATE_TEST_SUITE_P(KernelSets, AllPassBankTest, ::testing::Bool(), kernelSetName);
INSTANTIATE_TEST_SUITE_P(KernelSets, CombAllpassTest, ::testing::Bool(), kernelSetName);

struct Echo {
  size_t frame;
  float left, right;
};

// Impulse into a Comb of 500 samples, feedback 0.5, damp 0: echoes every 500 samples,
// each half the last. Left impulse 1, right impulse 0.5.
TEST_P(CombTest, ImpulseEchoesEveryLengthAtFeedbackLevels) {
  rtk::Root root;
  Comb m(117, "Comb", 44100.0, &root, true);
  rtk::setParam(m, "Damp", 0.0f);
  root.engine().getParamClock().tick(128);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runStereo(m, rtk::impulse(2100, 1.0f), rtk::impulse(2100, 0.5f));
  const std::vector<float> l = cap.left(), r = cap.right();
  const Echo table[] = {{0, 0, 0},         {499, 0, 0},        {500, 1.0f, 0.5f},
                        {501, 0, 0},       {1000, 0.5f, 0.25f}, {1500, 0.25f, 0.125f},
                        {2000, 0.125f, 0.0625f}, {2001, 0, 0}};
  for (const Echo& e : table) {
    EXPECT_NEAR(l[e.frame], e.left, 1e-7f) << e.frame;
    EXPECT_NEAR(r[e.frame], e.right, 1e-7f) << e.frame;
  }
  float energyOff = 0.0f;
  for (size_t i = 0; i < l.size(); ++i)
    if (i % 500 != 0) energyOff += l[i] * l[i];
  EXPECT_LT(energyOff, 1e-12f);
}

// Damp 0.5 (the default) low-passes each echo: h = y*0.5 + h*0.5 inside the loop.
TEST_P(CombTest, DampingSmearsTheEchoes) {
  Comb m(19, "Comb", 44100.0, nullptr, false);
  rtk::setParam(m, "Length", 4.0f);
  rtk::setParam(m, "Feedback", 1.0f);
  m.tick(128);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, rtk::impulse(13));
  // The impulse returns at 4; the loop then carries its one-pole smoothed copy.
  const std::vector<float> expected = {0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.25f, 0.125f, 0.0625f, 0.28125f};
  const std::vector<float> out = cap.left();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
}

TEST_P(CombTest, DampingHasItsStartingValueBeforeTheFirstTick) {
  Comb m(19, "Comb", 44100.0, nullptr, false);
  EXPECT_EQ(m.getDamp(), 0.5f);
  EXPECT_EQ(m.getLineLength(), 0u);
  Capture cap;
  rtk::capture(m, cap);
  // Feedback 0 and length 0 until the tick: the line holds the last sample only.
  rtk::runMono(m, std::vector<float>(256, 0.25f));
  const std::vector<float> out = cap.left();
  EXPECT_NEAR(out[0], 0.0f, 1e-18f);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0.25f) << i;
}

TEST_P(CombTest, DampOneFreezesTheLoopFilter) {
  Comb m(19, "Comb", 44100.0, nullptr, false);
  rtk::setParam(m, "Length", 3.0f);
  rtk::setParam(m, "Feedback", 1.0f);
  rtk::setParam(m, "Damp", 1.0f);
  m.tick(128);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, rtk::impulse(10));
  // The impulse comes out once; the loop only carries the filter's old state (0).
  const std::vector<float> out = cap.left();
  EXPECT_EQ(out[3], 1.0f);
  for (size_t i = 4; i < out.size(); ++i) EXPECT_LT(out[i], 1e-18f) << i;
}

TEST_P(CombTest, ShorterLengthReadsTheOldIndexThenWraps) {
  Comb m(19, "Comb", 44100.0, nullptr, false);
  rtk::setParam(m, "Length", 10.0f);
  rtk::setParam(m, "Feedback", 0.0f);
  m.tick(128);
  std::vector<float> ramp(7);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i + 1);
  rtk::runMono(m, ramp);  // index now 7
  rtk::setParam(m, "Length", 4.0f);
  m.tick(128);
  Capture cap;
  rtk::capture(m, cap);
  const float x[2] = {0.0f, 0.0f};
  pushMono(m, 0, x, 2);
  // Index 7 holds nothing yet; then index 0 holds the first sample written.
  EXPECT_NEAR(cap.left()[0], 0.0f, 1e-18f);
  EXPECT_EQ(cap.left()[1], 1.0f);
}

TEST_P(CombBankTest, EqualStagesGiveStageCountTimesOneComb) {
  Comb single(19, "Comb", 44100.0, nullptr, false);
  CombBank bank(142, "Comb Bank", 44100.0, nullptr, false, 4);
  ASSERT_EQ(bank.getStageCount(), 4);
  for (int s = 0; s < 4; ++s) rtk::setParam(bank, "Length" + std::to_string(s), 37.0f);
  rtk::setParam(single, "Length", 37.0f);
  for (ADspModule* m : {static_cast<ADspModule*>(&single), static_cast<ADspModule*>(&bank)}) {
    rtk::setParam(*m, "Feedback", 0.7f);
    rtk::setParam(*m, "Damp", 0.3f);
    m->tick(128);
  }
  Capture a, b;
  rtk::capture(single, a);
  rtk::capture(bank, b);
  std::vector<float> x(600);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>((i * 7919) % 13) / 13.0f - 0.5f;
  rtk::runMono(single, x);
  rtk::runMono(bank, x);
  const std::vector<float> one = a.left(), four = b.left();
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(four[i], 4.0f * one[i], 1e-5f) << i;
}

TEST_P(CombBankTest, StereoStagesOfDifferentLengthsSumTheirEchoes) {
  CombBank bank(143, "Comb Bank", 44100.0, nullptr, true, 4);
  const float lengths[] = {10, 15, 22, 31};
  for (int s = 0; s < 4; ++s) rtk::setParam(bank, "Length" + std::to_string(s), lengths[s]);
  rtk::setParam(bank, "Damp", 0.0f);
  bank.tick(128);
  Capture cap;
  rtk::capture(bank, cap);
  rtk::runStereo(bank, rtk::impulse(64, 1.0f), rtk::impulse(64, -0.25f));
  const std::vector<float> l = cap.left(), r = cap.right();
  // Feedback 0.5: first echoes at 10, 15, 22, 31 at full level; 20 and 30 at half.
  const Echo table[] = {{9, 0, 0},       {10, 1, -0.25f},        {15, 1, -0.25f},
                        {20, 0.5f, -0.125f}, {22, 1, -0.25f},     {30, 0.75f, -0.1875f},
                        {31, 1, -0.25f},  {40, 0.125f, -0.03125f}, {44, 0.5f, -0.125f}};
  for (const Echo& e : table) {
    EXPECT_NEAR(l[e.frame], e.left, 1e-6f) << e.frame;
    EXPECT_NEAR(r[e.frame], e.right, 1e-6f) << e.frame;
  }
}

// Impulse response of the allpass: -x at once, then g^(k-1) after k lengths.
TEST_P(AllPassTest, ImpulseResponseBeforeAnyTickOfTheClock) {
  AllPass m(116, "Allpass", 44100.0, nullptr, true);
  EXPECT_EQ(m.getLineLength(), 500u);  // the line exists from construction
  Capture cap;
  rtk::capture(m, cap);
  rtk::runStereo(m, rtk::impulse(1600, 1.0f), rtk::impulse(1600, 0.5f));
  const std::vector<float> l = cap.left(), r = cap.right();
  const Echo table[] = {{0, -1.0f, -0.5f}, {1, 0, 0},         {500, 1.0f, 0.5f},
                        {501, 0, 0},       {1000, 0.5f, 0.25f}, {1500, 0.25f, 0.125f}};
  for (const Echo& e : table) {
    EXPECT_NEAR(l[e.frame], e.left, 1e-7f) << e.frame;
    EXPECT_NEAR(r[e.frame], e.right, 1e-7f) << e.frame;
  }
}

TEST_P(AllPassTest, LengthOneFeedbackZeroGivesPreviousMinusCurrent) {
  AllPass m(18, "Allpass", 44100.0, nullptr, false);
  rtk::setParam(m, "Length", 1.0f);
  rtk::setParam(m, "Feedback", 0.0f);
  m.tick(128);
  Capture cap;
  rtk::capture(m, cap);
  const std::vector<float> x = {0.5f, -0.25f, 1.0f, 0.125f};
  rtk::runMono(m, x);
  const std::vector<float> out = cap.left();
  EXPECT_EQ(out[0], -0.5f + 1e-20f);
  for (size_t i = 1; i < x.size(); ++i) EXPECT_FLOAT_EQ(out[i], x[i - 1] - x[i]) << i;
}

TEST_P(AllPassTest, NewLengthClearsTheLine) {
  AllPass m(18, "Allpass", 44100.0, nullptr, false);
  rtk::setParam(m, "Length", 8.0f);
  m.tick(128);
  rtk::runMono(m, std::vector<float>(5, 1.0f));
  rtk::setParam(m, "Length", 6.0f);
  m.tick(128);
  EXPECT_EQ(m.getLineLength(), 6u);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, std::vector<float>(6, 0.0f));
  for (float v : cap.left()) EXPECT_LT(v, 1e-18f);
}

TEST_P(AllPassBankTest, ChangingTheThirdStageClearsEveryStage) {
  AllPassBank m(140, "Allpass Bank", 44100.0, nullptr, false, 4);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(m.getLineLength(s), 500u);
    rtk::setParam(m, "Length" + std::to_string(s), 3.0f + s);
  }
  m.tick(128);
  rtk::runMono(m, std::vector<float>(20, 1.0f));
  rtk::setParam(m, "Length2", 9.0f);
  m.tick(128);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, std::vector<float>(3, 0.0f));
  for (float v : cap.left()) EXPECT_LT(std::abs(v), 1e-18f);
}

// Stages in series: two stages of length 1, feedback 0: y = x[n-2] - 2x[n-1] + x[n].
TEST_P(AllPassBankTest, StagesRunInSeries) {
  AllPassBank m(140, "Allpass Bank", 44100.0, nullptr, false, 2);
  rtk::setParam(m, "Length0", 1.0f);
  rtk::setParam(m, "Length1", 1.0f);
  rtk::setParam(m, "Feedback", 0.0f);
  m.tick(128);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, rtk::impulse(4));
  const std::vector<float> out = cap.left();
  EXPECT_NEAR(out[0], 1.0f, 1e-6f);
  EXPECT_NEAR(out[1], -2.0f, 1e-6f);
  EXPECT_NEAR(out[2], 1.0f, 1e-6f);
  EXPECT_NEAR(out[3], 0.0f, 1e-6f);
}

// a*b + c rounded once to float, whatever the C library's fmaf does (some round twice): the
// product is exact in double, the sum's rounding error exact too, and the sum rounded to odd
// (off an even last bit toward the error) rounds to float as the exact sum would.
float fusedMultiplyAdd(float a, float b, float c) {
  const double product = static_cast<double>(a) * b;
  const double sum = product + c;
  const double back = sum - product;
  const double error = (product - (sum - back)) + (c - back);
  uint64_t bits;
  std::memcpy(&bits, &sum, sizeof bits);
  if (error == 0.0 || (bits & 1u) != 0) return static_cast<float>(sum);
  return static_cast<float>(std::nextafter(sum, error > 0.0 ? HUGE_VAL : -HUGE_VAL));
}

// A sample-by-sample model of the stereo allpass bank, one line after another as the
// module ran them before it overlapped its lines: its output must match it bit for bit.
// Fused: what goes into the line is one fused multiply-add, as in the wide kernels.
struct ModelLine {
  std::vector<float> left = std::vector<float>(2000, 0.0f), right = std::vector<float>(2000, 0.0f);
  uint32_t length = 1, position = 0;
};

void modelAllpasses(std::vector<ModelLine>& lines, float feedback, bool fused, float* blockL,
                    float* blockR, int n) {
  const float guard = 1e-20f;
  for (ModelLine& line : lines) {
    uint32_t start = line.position;
    for (int side = 0; side < 2; ++side) {
      std::vector<float>& data = side ? line.right : line.left;
      float* block = side ? blockR : blockL;
      uint32_t p = start;
      for (int i = 0; i < n; ++i) {
        const float x = block[i];
        const float b = data[p] + guard;
        data[p] = fused ? fusedMultiplyAdd(b, feedback, x) : x + b * feedback;
        block[i] = b - x;
        if (++p >= line.length) p = 0;
      }
      line.position = p;
    }
  }
}

// The damped comb as the textbook step in double precision, one line after another: the
// reference the banks' float output is held to (their damping filters run four frames at
// a time in a look-ahead form, which rounds otherwise). inR null: mono, outR unused.
struct ReferenceLine {
  std::vector<double> left = std::vector<double>(2000, 0.0), right = std::vector<double>(2000, 0.0);
  uint32_t length = 1, position = 0;
  double filterL = 0.0, filterR = 0.0;
};

void referenceCombs(std::vector<ReferenceLine>& lines, double feedback, double damp, const float* inL,
                    const float* inR, double* outL, double* outR, int n) {
  for (ReferenceLine& line : lines) {
    const uint32_t start = line.position;
    for (int side = 0; side < (inR ? 2 : 1); ++side) {
      std::vector<double>& data = side ? line.right : line.left;
      double& f = side ? line.filterR : line.filterL;
      const float* in = side ? inR : inL;
      double* out = side ? outR : outL;
      uint32_t p = start;
      for (int i = 0; i < n; ++i) {
        const double y = data[p];
        f = y * (1.0 - damp) + f * damp;
        data[p] = f * feedback + in[i];
        out[i] += y;
        if (++p >= line.length) p = 0;
      }
      line.position = p;
    }
  }
}

// A bank's output against the reference: within 1e-6 of the reference's peak over the
// whole run (no drift), finite, and never a denormal.
void expectNearReference(const std::vector<float>& out, const std::vector<double>& want) {
  ASSERT_EQ(out.size(), want.size());
  double peak = 0.0, error = 0.0;
  size_t worst = 0, subnormals = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_TRUE(std::isfinite(out[i])) << i;
    if (std::fpclassify(out[i]) == FP_SUBNORMAL) ++subnormals;
    peak = std::max(peak, std::fabs(want[i]));
    const double e = std::fabs(static_cast<double>(out[i]) - want[i]);
    if (e > error) {
      error = e;
      worst = i;
    }
  }
  EXPECT_GT(peak, 0.0);
  EXPECT_LE(error, 1e-6 * peak) << "frame " << worst << " of " << out.size() << ", peak " << peak;
  EXPECT_EQ(subnormals, 0u);
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A noisy signal, left and right different.
std::vector<float> noise(size_t frames, unsigned seed) {
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
  }
  return v;
}

// Block sizes that start the banks' groups of four frames anywhere in their lines.
const int kBlockSizes[] = {128, 100, 37, 4, 1, 127, 128, 66};

// A second of noise, then a quarter of it silent, through a bank of the given lengths,
// against the reference: the content's settings at 44.1 and 192 kHz, mono and stereo,
// feedback and damping at their ends and next to them, lengths at theirs (lines shorter
// than a group of four, the longest line), stage counts beside four, and lines shortened
// and lengthened while running (an index past a new end reads there once).
TEST_P(CombBankTest, BanksStayWithinAMillionthOfTheDoubleReference) {
  struct Case {
    const char* name;
    double rate;
    std::vector<float> lengths;
    float feedback, damp;
    bool stereo;
    float rescale;  // every length's scale from halfway through
  };
  const std::vector<float> content = {1116, 1188, 1277, 1356};
  const Case cases[] = {
      {"content", 44100.0, content, 0.75f, 0.375f, true, 1.0f},
      {"content at 192 kHz", 192000.0, content, 0.75f, 0.375f, true, 1.0f},
      {"content, mono", 44100.0, content, 0.75f, 0.375f, false, 1.0f},
      {"feedback 0", 44100.0, content, 0.0f, 0.375f, true, 1.0f},
      {"feedback 1", 44100.0, content, 1.0f, 0.375f, true, 1.0f},
      {"damp 0", 44100.0, content, 0.75f, 0.0f, true, 1.0f},
      {"damp 1", 44100.0, content, 0.75f, 1.0f, true, 1.0f},
      {"feedback 1, damp 0", 44100.0, content, 1.0f, 0.0f, true, 1.0f},
      {"feedback 1, damp 1", 44100.0, content, 1.0f, 1.0f, true, 1.0f},
      {"feedback 0, damp 0", 44100.0, content, 0.0f, 0.0f, true, 1.0f},
      {"damp below the guard's span", 44100.0, content, 0.75f, 1e-13f, true, 1.0f},
      {"damp just below 1", 44100.0, content, 0.75f, 0.99999994f, true, 1.0f},
      {"lengths at the ends", 44100.0, {1, 2, 2000, 3}, 0.84f, 0.2f, true, 1.0f},
      {"lengths at the ends, mono at 192 kHz", 192000.0, {2000, 1, 4, 5}, 0.84f, 0.2f, false, 1.0f},
      {"lengths around a group", 44100.0, {4, 5, 6, 7}, 0.84f, 0.9f, true, 1.0f},
      {"six stages, shortened", 44100.0, {1116, 7, 1277, 128, 1, 129}, 0.84f, 0.2f, true, 1.0f / 3.0f},
      {"eight stages, lengthened", 44100.0, {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}, 0.84f,
       0.2f, true, 1.5f},
      {"two stages at 192 kHz", 192000.0, {1999, 2000}, 0.97f, 0.05f, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int stages = static_cast<int>(c.lengths.size());
    CombBank bank(143, "Room", c.rate, nullptr, c.stereo, stages);
    std::vector<ReferenceLine> reference(c.lengths.size());
    auto setLengths = [&](float scale) {
      for (int s = 0; s < stages; ++s) {
        const float length = std::clamp(c.lengths[static_cast<size_t>(s)] * scale, 1.0f, 2000.0f);
        rtk::setParam(bank, "Length" + std::to_string(s), length);
        reference[static_cast<size_t>(s)].length = static_cast<uint32_t>(std::trunc(length));
      }
      bank.tick(128);
    };
    rtk::setParam(bank, "Feedback", c.feedback);
    rtk::setParam(bank, "Damp", c.damp);
    setLengths(1.0f);
    Capture cap;
    rtk::capture(bank, cap);
    const size_t frames = static_cast<size_t>(c.rate);
    std::vector<float> l = noise(frames, 11u), r = noise(frames, 12u);
    std::fill(l.begin() + static_cast<long>(frames * 3 / 4), l.end(), 0.0f);
    std::fill(r.begin() + static_cast<long>(frames * 3 / 4), r.end(), 0.0f);
    std::vector<double> wantL, wantR;
    bool rescaled = false;
    size_t at = 0;
    for (size_t block = 0; at < frames; ++block) {
      if (!rescaled && at >= frames / 2) {
        setLengths(c.rescale);
        rescaled = true;
      }
      const int n = static_cast<int>(std::min(static_cast<size_t>(kBlockSizes[block % std::size(kBlockSizes)]), frames - at));
      if (c.stereo) pushStereo(bank, 0, l.data() + at, r.data() + at, n);
      else pushMono(bank, 0, l.data() + at, n);
      std::vector<double> outL(static_cast<size_t>(n), 0.0), outR(static_cast<size_t>(n), 0.0);
      referenceCombs(reference, c.feedback, c.damp, l.data() + at, c.stereo ? r.data() + at : nullptr,
                     outL.data(), outR.data(), n);
      wantL.insert(wantL.end(), outL.begin(), outL.end());
      wantR.insert(wantR.end(), outR.begin(), outR.end());
      at += static_cast<size_t>(n);
    }
    expectNearReference(cap.left(), wantL);
    if (c.stereo) expectNearReference(cap.right(), wantR);
  }
}

// Every stage count a bank groups its lines by (one to eight: two groups of four), lengths
// around and below a block, and lines shortened while running (the index past the new end
// reads there once), against the reference.
TEST_P(CombBankTest, StereoBanksStayNearTheirLineByLineReference) {
  const float lengths[] = {1116, 7, 1277, 128, 1, 129, 40, 1422};
  for (int stages = 1; stages <= 8; ++stages) {
    SCOPED_TRACE(stages);
    CombBank bank(143, "Comb Bank", 44100.0, nullptr, true, stages);
    std::vector<ReferenceLine> reference(static_cast<size_t>(stages));
    for (int s = 0; s < stages; ++s) {
      rtk::setParam(bank, "Length" + std::to_string(s), lengths[s]);
      reference[static_cast<size_t>(s)].length = static_cast<uint32_t>(lengths[s]);
    }
    rtk::setParam(bank, "Feedback", 0.84f);
    rtk::setParam(bank, "Damp", 0.2f);
    bank.tick(128);
    Capture cap;
    rtk::capture(bank, cap);
    const std::vector<float> l = noise(2560, 1u + static_cast<unsigned>(stages)), r = noise(2560, 99u);
    std::vector<double> wantL, wantR;
    for (size_t at = 0; at < l.size(); at += 128) {
      if (at == 1280) {  // shorten every line
        for (int s = 0; s < stages; ++s) {
          const float shorter = std::max(1.0f, lengths[s] / 3.0f);
          rtk::setParam(bank, "Length" + std::to_string(s), shorter);
          reference[static_cast<size_t>(s)].length = static_cast<uint32_t>(std::trunc(shorter));
        }
        bank.tick(128);
      }
      rtk::pushStereo(bank, 0, l.data() + at, r.data() + at, 128);
      double outL[128] = {}, outR[128] = {};
      referenceCombs(reference, 0.84f, 0.2f, l.data() + at, r.data() + at, outL, outR, 128);
      wantL.insert(wantL.end(), outL, outL + 128);
      wantR.insert(wantR.end(), outR, outR + 128);
    }
    expectNearReference(cap.left(), wantL);
    expectNearReference(cap.right(), wantR);
  }
}

// One comb computes the same whichever way it runs: in a stereo bank four side by side or
// fewer, in a mono bank, or alone in a Comb. A bank's output is its lines' Combs' outputs
// summed in stage order, bit for bit, also with lines shortened while running.
TEST_P(CombBankTest, EveryPathGivesTheSingleCombsSumBitForBit) {
  const float lengths[] = {1116, 7, 1277, 128, 1, 129, 40, 1422};
  for (int stages = 1; stages <= 8; ++stages) {
    SCOPED_TRACE(stages);
    CombBank stereo(143, "Comb Bank", 44100.0, nullptr, true, stages);
    CombBank mono(142, "Comb Bank", 44100.0, nullptr, false, stages);
    std::vector<std::unique_ptr<Comb>> singles;
    std::vector<std::unique_ptr<Capture>> singleOut;
    for (int s = 0; s < stages; ++s) {
      singles.push_back(std::make_unique<Comb>(117, "Comb", 44100.0, nullptr, true));
      singleOut.push_back(std::make_unique<Capture>());
      rtk::capture(*singles.back(), *singleOut.back());
    }
    auto setLengths = [&](float scale) {
      for (int s = 0; s < stages; ++s) {
        const float length = std::max(1.0f, lengths[s] * scale);
        rtk::setParam(stereo, "Length" + std::to_string(s), length);
        rtk::setParam(mono, "Length" + std::to_string(s), length);
        rtk::setParam(*singles[static_cast<size_t>(s)], "Length", length);
      }
      for (ADspModule* m : {static_cast<ADspModule*>(&stereo), static_cast<ADspModule*>(&mono)}) m->tick(128);
      for (auto& single : singles) single->tick(128);
    };
    rtk::setParam(stereo, "Feedback", 0.84f);
    rtk::setParam(mono, "Feedback", 0.84f);
    rtk::setParam(stereo, "Damp", 0.2f);
    rtk::setParam(mono, "Damp", 0.2f);
    for (auto& single : singles) {
      rtk::setParam(*single, "Feedback", 0.84f);
      rtk::setParam(*single, "Damp", 0.2f);
    }
    setLengths(1.0f);
    Capture stereoOut, monoOut;
    rtk::capture(stereo, stereoOut);
    rtk::capture(mono, monoOut);
    const std::vector<float> l = noise(5000, 1u + static_cast<unsigned>(stages)), r = noise(5000, 99u);
    size_t at = 0;
    for (size_t block = 0; at + 128 <= l.size(); ++block) {
      if (block == 40) setLengths(1.0f / 3.0f);
      const int n = kBlockSizes[block % std::size(kBlockSizes)];
      pushStereo(stereo, 0, l.data() + at, r.data() + at, n);
      pushMono(mono, 0, l.data() + at, n);
      for (auto& single : singles) pushStereo(*single, 0, l.data() + at, r.data() + at, n);
      at += static_cast<size_t>(n);
    }
    std::vector<float> sumL(at, 0.0f), sumR(at, 0.0f);
    for (const auto& out : singleOut) {
      const std::vector<float> left = out->left(), right = out->right();
      for (size_t i = 0; i < at; ++i) {
        sumL[i] += left[i];
        sumR[i] += right[i];
      }
    }
    EXPECT_TRUE(sameBits(stereoOut.left(), sumL));
    EXPECT_TRUE(sameBits(stereoOut.right(), sumR));
    EXPECT_TRUE(sameBits(monoOut.left(), sumL));
  }
}

TEST_P(AllPassBankTest, StereoBanksMatchTheirLineByLineModelBitForBit) {
  const float lengths[] = {556, 441, 1, 128, 129, 7};
  for (int stages = 1; stages <= 6; ++stages) {
    SCOPED_TRACE(stages);
    AllPassBank bank(141, "Allpass Bank", 44100.0, nullptr, true, stages);
    std::vector<ModelLine> model(static_cast<size_t>(stages));
    for (int s = 0; s < stages; ++s) {
      rtk::setParam(bank, "Length" + std::to_string(s), lengths[s]);
      model[static_cast<size_t>(s)].length = static_cast<uint32_t>(lengths[s]);
    }
    rtk::setParam(bank, "Feedback", 0.5f);
    bank.tick(128);
    Capture cap;
    rtk::capture(bank, cap);
    const std::vector<float> l = noise(2500, 7u + static_cast<unsigned>(stages)), r = noise(2500, 3u);
    std::vector<float> wantL, wantR;
    // Blocks of 100 frames: the stretches between wraps start anywhere.
    for (size_t at = 0; at < l.size(); at += 100) {
      rtk::pushStereo(bank, 0, l.data() + at, r.data() + at, 100);
      std::vector<float> blockL(l.begin() + static_cast<long>(at), l.begin() + static_cast<long>(at) + 100);
      std::vector<float> blockR(r.begin() + static_cast<long>(at), r.begin() + static_cast<long>(at) + 100);
      modelAllpasses(model, 0.5f, fused(), blockL.data(), blockR.data(), 100);
      wantL.insert(wantL.end(), blockL.begin(), blockL.end());
      wantR.insert(wantR.end(), blockR.begin(), blockR.end());
    }
    EXPECT_TRUE(sameBits(cap.left(), wantL));
    EXPECT_TRUE(sameBits(cap.right(), wantR));
  }
}

// Every allpass path, at a feedback whose products round: a stereo and a mono bank, and
// single AllPass modules in series, stereo and mono, all match the model bit for bit, with
// lines shorter than a vector, two vectors, a group or a block, and blocks that start
// anywhere.
TEST_P(AllPassBankTest, EveryPathMatchesTheModelBitForBit) {
  const float lengths[] = {556, 441, 9, 128, 129, 16, 7, 1};
  const float feedback = 0.7f;
  for (int stages = 1; stages <= 8; ++stages) {
    SCOPED_TRACE(stages);
    AllPassBank stereo(141, "Allpass Bank", 44100.0, nullptr, true, stages);
    AllPassBank mono(140, "Allpass Bank", 44100.0, nullptr, false, stages);
    std::vector<std::unique_ptr<AllPass>> stereoSingles, monoSingles;
    std::vector<ModelLine> model(static_cast<size_t>(stages));
    for (int s = 0; s < stages; ++s) {
      stereoSingles.push_back(std::make_unique<AllPass>(116, "Allpass", 44100.0, nullptr, true));
      monoSingles.push_back(std::make_unique<AllPass>(18, "Allpass", 44100.0, nullptr, false));
      for (ADspModule* m : {static_cast<ADspModule*>(stereoSingles.back().get()),
                            static_cast<ADspModule*>(monoSingles.back().get())}) {
        rtk::setParam(*m, "Length", lengths[s]);
        rtk::setParam(*m, "Feedback", feedback);
        m->tick(128);
      }
      if (s > 0) {
        stereoSingles[static_cast<size_t>(s) - 1]->getStereoOutputs()[0]->connect(
            stereoSingles.back()->getStereoInputs()[0]);
        monoSingles[static_cast<size_t>(s) - 1]->getMonoOutputs()[0]->connect(
            monoSingles.back()->getMonoInputs()[0]);
      }
      for (AllPassBank* bank : {&stereo, &mono})
        rtk::setParam(*bank, "Length" + std::to_string(s), lengths[s]);
      model[static_cast<size_t>(s)].length = static_cast<uint32_t>(lengths[s]);
    }
    for (AllPassBank* bank : {&stereo, &mono}) {
      rtk::setParam(*bank, "Feedback", feedback);
      bank->tick(128);
    }
    Capture stereoOut, monoOut, stereoSinglesOut, monoSinglesOut;
    rtk::capture(stereo, stereoOut);
    rtk::capture(mono, monoOut);
    rtk::capture(*stereoSingles.back(), stereoSinglesOut);
    rtk::capture(*monoSingles.back(), monoSinglesOut);
    const std::vector<float> l = noise(3000, 17u + static_cast<unsigned>(stages)), r = noise(3000, 4u);
    std::vector<float> wantL, wantR;
    size_t at = 0;
    for (size_t block = 0; at + 128 <= l.size(); ++block) {
      const int n = kBlockSizes[block % std::size(kBlockSizes)];
      pushStereo(stereo, 0, l.data() + at, r.data() + at, n);
      pushMono(mono, 0, l.data() + at, n);
      pushStereo(*stereoSingles.front(), 0, l.data() + at, r.data() + at, n);
      pushMono(*monoSingles.front(), 0, l.data() + at, n);
      std::vector<float> blockL(l.begin() + static_cast<long>(at), l.begin() + static_cast<long>(at) + n);
      std::vector<float> blockR(r.begin() + static_cast<long>(at), r.begin() + static_cast<long>(at) + n);
      modelAllpasses(model, feedback, fused(), blockL.data(), blockR.data(), n);
      wantL.insert(wantL.end(), blockL.begin(), blockL.end());
      wantR.insert(wantR.end(), blockR.begin(), blockR.end());
      at += static_cast<size_t>(n);
    }
    EXPECT_TRUE(sameBits(stereoOut.left(), wantL));
    EXPECT_TRUE(sameBits(stereoOut.right(), wantR));
    EXPECT_TRUE(sameBits(monoOut.left(), wantL));
    EXPECT_TRUE(sameBits(stereoSinglesOut.left(), wantL));
    EXPECT_TRUE(sameBits(stereoSinglesOut.right(), wantR));
    EXPECT_TRUE(sameBits(monoSinglesOut.left(), wantL));
  }
}

// The room of the default content's reverb: four combs of stereo lines into four
// allpasses, in blocks of sizes that start the banks' groups of four frames anywhere,
// lines shortened and lengthened while running, and a tail that decays to where the
// denormal guard counts. The room stays within the double reference's bound; the
// diffusion matches its model on the room's output bit for bit, apart and connected (a
// twin of the room gives its output there).
TEST_P(CombAllpassTest, ReverbRoomMatchesItsReferenceAndTheAllpassModel) {
  struct Case {
    float combs[4];
    float allpasses[4];
    float feedback;
    size_t sounding;  // frames of noise before silence
    size_t frames;
  };
  const Case cases[] = {
      {{1116, 1188, 1277, 1356}, {556, 441, 341, 225}, 0.75f, 12000, 12000},
      {{130, 131, 5, 2000}, {3, 129, 64, 1}, 0.75f, 12000, 12000},
      {{1116, 1188, 1277, 1356}, {556, 441, 341, 225}, 0.1f, 3000, 30000},
  };
  for (size_t run = 0; run < 2 * std::size(cases); ++run) {
    const Case& c = cases[run % std::size(cases)];
    const bool connected = run >= std::size(cases);
    SCOPED_TRACE(std::string(connected ? "connected, " : "apart, ") + std::to_string(c.combs[0]) +
                 ", feedback " + std::to_string(c.feedback));
    CombBank room(143, "Room", 44100.0, nullptr, true, 4);
    CombBank twin(143, "Room", 44100.0, nullptr, true, 4);
    AllPassBank diffusion(141, "Diffusion", 44100.0, nullptr, true, 4);
    std::vector<ReferenceLine> combReference(4);
    std::vector<ModelLine> allpassModel(4);
    auto setLengths = [&](float scale) {
      for (int s = 0; s < 4; ++s) {
        const float comb = std::clamp(c.combs[s] * scale, 1.0f, 2000.0f);
        const float allpass = std::clamp(c.allpasses[s] * scale, 1.0f, 2000.0f);
        rtk::setParam(room, "Length" + std::to_string(s), comb);
        rtk::setParam(twin, "Length" + std::to_string(s), comb);
        rtk::setParam(diffusion, "Length" + std::to_string(s), allpass);
        combReference[static_cast<size_t>(s)].length = static_cast<uint32_t>(std::trunc(comb));
        ModelLine& line = allpassModel[static_cast<size_t>(s)];
        const uint32_t length = static_cast<uint32_t>(std::trunc(allpass));
        if (length != line.length) {  // a new allpass length clears every stage
          for (ModelLine& other : allpassModel) {
            std::fill(other.left.begin(), other.left.end(), 0.0f);
            std::fill(other.right.begin(), other.right.end(), 0.0f);
            other.position = 0;
          }
        }
        line.length = length;
      }
      room.tick(128);
      twin.tick(128);
      diffusion.tick(128);
    };
    for (CombBank* bank : {&room, &twin}) {
      rtk::setParam(*bank, "Feedback", c.feedback);
      rtk::setParam(*bank, "Damp", 0.375f);
    }
    rtk::setParam(diffusion, "Feedback", 0.5f);
    setLengths(1.0f);
    Capture roomOut, diffusionOut;
    if (connected) {
      room.getStereoOutputs()[0]->connect(diffusion.getStereoInputs()[0]);
      rtk::capture(twin, roomOut);
    } else {
      rtk::capture(room, roomOut);
    }
    rtk::capture(diffusion, diffusionOut);
    std::vector<float> l = noise(c.frames, 5u), r = noise(c.frames, 6u);
    std::fill(l.begin() + static_cast<long>(c.sounding), l.end(), 0.0f);
    std::fill(r.begin() + static_cast<long>(c.sounding), r.end(), 0.0f);
    std::vector<double> wantRoomL, wantRoomR;
    std::vector<float> wantL, wantR;
    size_t at = 0;
    for (int block = 0; at + 128 <= l.size(); ++block) {
      if (c.sounding == c.frames && block == 40) setLengths(0.5f);
      if (c.sounding == c.frames && block == 70) setLengths(1.5f);
      const int n = kBlockSizes[static_cast<size_t>(block) % std::size(kBlockSizes)];
      rtk::pushStereo(room, 0, l.data() + at, r.data() + at, n);
      if (connected) rtk::pushStereo(twin, 0, l.data() + at, r.data() + at, n);
      std::vector<double> outL(static_cast<size_t>(n), 0.0), outR(static_cast<size_t>(n), 0.0);
      referenceCombs(combReference, c.feedback, 0.375, l.data() + at, r.data() + at, outL.data(), outR.data(), n);
      wantRoomL.insert(wantRoomL.end(), outL.begin(), outL.end());
      wantRoomR.insert(wantRoomR.end(), outR.begin(), outR.end());
      // Apart, the diffusion takes the room's own output, as in the graph.
      const Block& fromRoom = roomOut.blocks.back();
      if (!connected) rtk::pushStereo(diffusion, 0, fromRoom.left.data(), fromRoom.right.data(), n);
      std::vector<float> blockL = fromRoom.left, blockR = fromRoom.right;
      modelAllpasses(allpassModel, 0.5f, fused(), blockL.data(), blockR.data(), n);
      wantL.insert(wantL.end(), blockL.begin(), blockL.end());
      wantR.insert(wantR.end(), blockR.begin(), blockR.end());
      at += static_cast<size_t>(n);
    }
    expectNearReference(roomOut.left(), wantRoomL);
    expectNearReference(roomOut.right(), wantRoomR);
    EXPECT_TRUE(sameBits(diffusionOut.left(), wantL));
    EXPECT_TRUE(sameBits(diffusionOut.right(), wantR));
    if (c.sounding < c.frames) {  // the tail reached the guard's span
      const float last = std::fabs(roomOut.left().back());
      EXPECT_LT(last, 0x1p-40f);
      EXPECT_GT(last, 0.0f);
    }
  }
}

// Silence leaves every line and index as it was: the echo keeps its place.
TEST_P(CombAllpassTest, SilentBlocksPassAsFullSilenceAndKeepTheState) {
  Comb comb(19, "Comb", 44100.0, nullptr, false);
  AllPass ap(18, "Allpass", 44100.0, nullptr, false);
  for (ADspModule* m : {static_cast<ADspModule*>(&comb), static_cast<ADspModule*>(&ap)}) {
    rtk::setParam(*m, "Length", 200.0f);
    rtk::setParam(*m, "Feedback", 0.5f);
    m->tick(128);
    Capture cap;
    rtk::capture(*m, cap);
    rtk::runMono(*m, rtk::impulse(128));
    pushMono(*m, 0, nullptr, 50, 8, true);
    rtk::runMono(*m, std::vector<float>(128, 0.0f));
    ASSERT_EQ(cap.blocks.size(), 3u);
    EXPECT_TRUE(cap.blocks[1].silent);
    EXPECT_EQ(cap.blocks[1].frames, 128);
    EXPECT_EQ(cap.blocks[1].tag, 0);
    EXPECT_NEAR(cap.blocks[2].left[72], 1.0f, 1e-6f);  // frame 200 of the sounding blocks
  }
}

}  // namespace comb_allpass_test
