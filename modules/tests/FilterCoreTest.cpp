#include "modules/FilterCore.h"
#include "engine/kernel/WideKernels.h"
#include "modules/tests/DynamicsTestKit.h"
#include "modules/tests/KernelSetTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace filter_core_test {

constexpr float kRate = 44100.0f;

// |H| of the current design at hz, input gain included.
double responseDb(const Filt& f, double hz) {
  const FiltDesign& d = f.getDesign();
  const std::complex<double> z = std::polar(1.0, 2.0 * dyt::kPi * hz / d.sampleRate);
  std::complex<double> top = 0.0, bottom = 0.0, zi = 1.0;
  for (int i = 0; i <= d.zPoleCount; ++i) {
    top += double(d.xCoefficients[i]) * zi;
    bottom += -double(d.yCoefficients[i]) * zi;
    zi *= z;
  }
  return dyt::toDb(d.inputGain * std::abs(top / bottom));
}

// The same measured by running a sine through the block runner.
double measuredDb(Filt& f, double hz) {
  f.reset();
  const int frames = static_cast<int>(kRate * 0.5);
  std::vector<float> s = dyt::sine(hz, kRate, frames);
  for (int i = 0; i < frames; i += 128) f.process(s.data() + i, std::min(128, frames - i));
  return dyt::toDb(dyt::amplitudeAt(s, frames / 2, hz, kRate));
}

struct Kind {
  const char* label;
  int characteristic;
  int type;
  int order;
};

const Kind kKinds[] = {
    {"Butterworth LP 1", Filt::Butterworth, Filt::LowPass, 1},
    {"Butterworth LP 2", Filt::Butterworth, Filt::LowPass, 2},
    {"Butterworth HP 1", Filt::Butterworth, Filt::HighPass, 1},
    {"Butterworth HP 2", Filt::Butterworth, Filt::HighPass, 2},
    {"Butterworth BP 1", Filt::Butterworth, Filt::BandPass, 1},
    {"Butterworth BP 2", Filt::Butterworth, Filt::BandPass, 2},
    {"Butterworth BS 1", Filt::Butterworth, Filt::BandStop, 1},
    {"Butterworth BS 2", Filt::Butterworth, Filt::BandStop, 2},
    {"Chebyshev LP 1", Filt::Chebyshev, Filt::LowPass, 1},
    {"Chebyshev LP 2", Filt::Chebyshev, Filt::LowPass, 2},
    {"Chebyshev HP 1", Filt::Chebyshev, Filt::HighPass, 1},
    {"Chebyshev HP 2", Filt::Chebyshev, Filt::HighPass, 2},
    {"Chebyshev BP 1", Filt::Chebyshev, Filt::BandPass, 1},
    {"Chebyshev BP 2", Filt::Chebyshev, Filt::BandPass, 2},
    {"Chebyshev BS 1", Filt::Chebyshev, Filt::BandStop, 1},
    {"Chebyshev BS 2", Filt::Chebyshev, Filt::BandStop, 2},
};

const double kProbe[] = {100, 500, 1000, 1414, 2000, 5000, 10000};

// Low- and high-pass at 1000 Hz; band designs from 1000 to 2000 Hz; Chebyshev 0.5 dB.
void tune(Filt& f, const Kind& k) {
  if (k.type <= Filt::HighPass) f.setFrequency(1000.0f);
  else f.setBand(1000.0f, 2000.0f);
  if (k.characteristic == Filt::Chebyshev) f.setRipple(-0.5f);
}

TEST(FiltResponse, TableOfMagnitudesPerKindAndOrderMatchesTheRunner) {
  std::printf("\n%-18s", "dB at Hz");
  for (double hz : kProbe) std::printf("%9.0f", hz);
  std::printf("\n");
  for (const Kind& k : kKinds) {
    Filt f(k.characteristic, k.type, k.order, kRate);
    tune(f, k);
    std::printf("%-18s", k.label);
    for (double hz : kProbe) {
      const double designed = responseDb(f, hz);
      const double measured = measuredDb(f, hz);
      std::printf("%9.2f", measured);
      if (designed > -40.0) {
        EXPECT_NEAR(measured, designed, 0.1) << k.label << " at " << hz;
      } else {
        EXPECT_LT(measured, -35.0) << k.label << " at " << hz;
      }
    }
    std::printf("\n");
  }
}

TEST(FiltResponse, CornersAndReferenceGainsFollowTheDesignRules) {
  struct Case {
    Kind kind;
    double hz;
    double db;
    double tolerance;
  };
  const Case cases[] = {
      // Butterworth corners sit 3 dB down; gains are normalised at DC or Nyquist.
      {kKinds[0], 1000, -3.01, 0.02},
      {kKinds[1], 1000, -3.01, 0.02},
      {kKinds[2], 1000, -3.01, 0.02},
      {kKinds[3], 1000, -3.01, 0.02},
      {kKinds[0], 0, 0.0, 1e-4},
      {kKinds[1], 0, 0.0, 1e-4},
      {kKinds[2], 22050, 0.0, 1e-4},
      {kKinds[3], 22050, 0.0, 1e-4},
      // The Chebyshev corner is the ripple edge: -0.5 dB for one pole; two poles are
      // normalised at DC, so the corner lands at 0 dB and the ripple peak at +0.5 dB.
      {kKinds[8], 1000, -0.5, 0.02},
      {kKinds[9], 1000, 0.0, 0.02},
      {kKinds[9], 0, 0.0, 1e-4},
      // Band-pass is normalised at the arithmetic centre, band-stop at sqrt(DC x Nyquist).
      {kKinds[4], 1500, 0.0, 0.01},
      {kKinds[5], 1500, 0.0, 0.01},
      {kKinds[6], 0, 0.0, 1e-4},
      {kKinds[6], 22050, 0.0, 1e-4},
  };
  for (const Case& c : cases) {
    Filt f(c.kind.characteristic, c.kind.type, c.kind.order, kRate);
    tune(f, c.kind);
    EXPECT_NEAR(responseDb(f, c.hz), c.db, c.tolerance) << c.kind.label << " at " << c.hz;
  }

  Filt cheby(Filt::Chebyshev, Filt::LowPass, 2, kRate);
  cheby.setFrequency(1000.0f);
  cheby.setRipple(-0.5f);
  double peak = -100.0;
  for (double hz = 10; hz < 1000; hz += 10) peak = std::max(peak, responseDb(cheby, hz));
  EXPECT_NEAR(peak, 0.5, 0.02);

  Filt notch(Filt::Butterworth, Filt::BandStop, 2, kRate);
  notch.setBand(1000.0f, 2000.0f);
  double deepest = 0.0;
  for (double hz = 1000; hz < 2000; hz += 1) deepest = std::min(deepest, responseDb(notch, hz));
  EXPECT_LT(deepest, -60.0);
}

TEST(FiltDesign, PoleAndZeroCountsFollowTheType) {
  struct Case {
    int type, order, poles, sZeros;
  };
  const Case cases[] = {{Filt::LowPass, 1, 1, 0},  {Filt::LowPass, 2, 2, 0},
                        {Filt::HighPass, 2, 2, 2}, {Filt::BandPass, 1, 2, 1},
                        {Filt::BandPass, 2, 4, 2}, {Filt::BandStop, 2, 4, 4}};
  for (const Case& c : cases) {
    Filt f(Filt::Butterworth, c.type, c.order, kRate);
    f.setBand(500.0f, 900.0f);
    EXPECT_EQ(f.getPoleCount(), c.poles);
    EXPECT_EQ(f.getDesign().sZeroCount, c.sZeros);
    EXPECT_EQ(f.getDesign().zZeroCount, c.poles);
  }
}

TEST(FiltDesign, ANewFilterIsDesignedEvenWhenItsSettersRepeatTheDefaults) {
  Filt f(Filt::Chebyshev, Filt::LowPass, 2, kRate);
  f.setFrequency(30.0f);  // the defaults: nothing changes, nothing to design
  f.setRipple(-20.0f);
  EXPECT_EQ(f.getPoleCount(), 2);
  std::vector<float> dc(static_cast<size_t>(kRate), 1.0f);
  f.process2(dc.data(), static_cast<int>(dc.size()));
  EXPECT_NEAR(dc.back(), 1.0f, 0.05);  // a 30 Hz low-pass, not only the denormal offset
  EXPECT_NEAR(responseDb(f, 0.0), 0.0, 0.1);
}

// The modules set their corners on every slow tick; a request the design had to clamp
// must not be designed again each time.
TEST(FiltDesign, ARepeatedRequestOutOfRangeIsDesignedOnce) {
  Filt lp(Filt::Chebyshev, Filt::LowPass, 2, 32000.0f);
  Filt band(Filt::Butterworth, Filt::BandPass, 1, 32000.0f);
  lp.setFrequency(40000.0f);
  band.setBand(5.0f, 30000.0f);
  const unsigned lpDesigns = lp.getDesignCount(), bandDesigns = band.getDesignCount();
  for (int tick = 0; tick < 10; ++tick) {
    lp.setFrequency(40000.0f);
    band.setBand(5.0f, 30000.0f);
  }
  EXPECT_EQ(lp.getDesignCount(), lpDesigns);
  EXPECT_EQ(band.getDesignCount(), bandDesigns);
  EXPECT_LT(lp.getLowerCorner(), 16000.0f);

  // The request still holds: at a higher rate it comes within reach.
  lp.setSampleRate(96000.0f);
  EXPECT_FLOAT_EQ(lp.getLowerCorner(), 40000.0f);
  band.setSampleRate(96000.0f);
  EXPECT_FLOAT_EQ(band.getLowerCorner(), 20.0f);
  EXPECT_FLOAT_EQ(band.getUpperCorner(), 30000.0f);
}

TEST(FiltDesign, CornersAreClampedInsideTheUsableRange) {
  Filt band(Filt::Butterworth, Filt::BandPass, 1, kRate);
  band.setBand(5.0f, 30000.0f);
  EXPECT_FLOAT_EQ(band.getLowerCorner(), 20.0f);
  EXPECT_FLOAT_EQ(band.getUpperCorner(), 21950.0f);

  // A low-pass asked for more than Nyquist stays below it and finite.
  for (float hz : {16000.0f, 19500.0f, 40000.0f}) {
    Filt lp(Filt::Chebyshev, Filt::LowPass, 2, 32000.0f);
    lp.setFrequency(hz);
    EXPECT_LT(lp.getLowerCorner(), 16000.0f);
    for (int i = 0; i <= 2; ++i) EXPECT_TRUE(std::isfinite(lp.getDesign().xCoefficients[i]));
    EXPECT_TRUE(std::isfinite(lp.getDesign().inputGain));
    std::vector<float> s = dyt::sine(1000, 32000, 4096);
    lp.process2(s.data(), 4096);
    for (float x : s) ASSERT_TRUE(std::isfinite(x));
  }
  // A band whose corners both lie beyond Nyquist keeps a width and stays finite.
  Filt stop(Filt::Chebyshev, Filt::BandStop, 2, 32000.0f);
  stop.setBand(19000.0f, 20000.0f);
  EXPECT_LT(stop.getLowerCorner(), stop.getUpperCorner());
  std::vector<float> s = dyt::sine(1000, 32000, 4096);
  stop.process4(s.data(), 4096);
  for (float x : s) ASSERT_TRUE(std::isfinite(x));
}

TEST(FiltDesign, SettersDesignOnlyOnARealChange) {
  Filt f(Filt::Butterworth, Filt::LowPass, 1, kRate);
  f.setBand(100.0f, 500.0f);
  f.setFrequency(100.0f);  // same lower corner: nothing, the upper stays
  EXPECT_FLOAT_EQ(f.getUpperCorner(), 500.0f);
  f.setRipple(-3.0f);
  f.setRipple(0.0f);  // ignored
  f.setRipple(2.0f);  // ignored
  EXPECT_FLOAT_EQ(f.getRipple(), -3.0f);
  f.setSampleRate(48000.0f);
  EXPECT_FLOAT_EQ(f.getDesign().nyquist, 24000.0f);
  EXPECT_FLOAT_EQ(f.getLowerCorner(), 100.0f);
}

TEST(FiltRunner, AnOverflowingBlockIsPassedOnAndTheNextStartsCleared) {
  Filt f(Filt::Butterworth, Filt::LowPass, 1, kRate);
  f.setFrequency(1000.0f);
  std::vector<float> block(128, 0.0f);
  block[0] = 1e7f;
  f.process1(block.data(), 128);
  EXPECT_GT(block[0], 65536.0f);
  EXPECT_GT(block[127], 1e-3f);  // the block itself is as computed
  std::vector<float> next(128, 0.0f);
  f.process1(next.data(), 128);
  EXPECT_EQ(next[0], 1e-20f);  // from cleared histories: only the offset
  for (float x : next) EXPECT_LT(x, 1e-18f);
}

TEST(FiltRunner, StereoRunsTheChannelsApartAsTwoMonoRuns) {
  Filt stereo(Filt::Chebyshev, Filt::BandPass, 2, kRate);
  Filt monoL(Filt::Chebyshev, Filt::BandPass, 2, kRate);
  Filt monoR(Filt::Chebyshev, Filt::BandPass, 2, kRate);
  for (Filt* f : {&stereo, &monoL, &monoR}) f->setBand(300.0f, 3000.0f);
  std::vector<float> l = dyt::sine(440, kRate, 128), r = dyt::sine(2500, kRate, 128, 0.3);
  std::vector<float> ml = l, mr = r;
  stereo.process4Stereo(l.data(), r.data(), 128);
  monoL.process4(ml.data(), 128);
  monoR.process4(mr.data(), 128);
  EXPECT_EQ(l, ml);
  EXPECT_EQ(r, mr);
  EXPECT_NE(l, r);
}

// The two-pole runners' tests, under each set of kernels.
class FiltTwoPoleRunner : public KernelSetTest {};

INSTANTIATE_TEST_SUITE_P(Kernels, FiltTwoPoleRunner, testing::Bool(), kernelSetName);

// The plain two-pole step in double precision on the design's coefficients: the scaled
// input as the design's history holds it, everything after that unrounded.
class DoubleReference {
 public:
  explicit DoubleReference(const FiltDesign& d) : d_(d) {}
  // Going on from the design's histories (channel 0).
  static DoubleReference fromHistories(const FiltDesign& d) {
    DoubleReference r(d);
    std::copy_n(d.xHistory[0], 3, r.x_);
    r.y_[0] = d.yHistory[0][1];
    r.y_[1] = d.yHistory[0][2];
    return r;
  }
  double step(float in) {
    x_[0] = x_[1];
    x_[1] = x_[2];
    x_[2] = d_.inputGain * in;
    double sum = 0.0;
    for (int i = 0; i <= 2; ++i) sum += double(d_.xCoefficients[i]) * x_[i];
    sum += double(d_.yCoefficients[0]) * y_[0] + double(d_.yCoefficients[1]) * y_[1];
    y_[0] = y_[1];
    y_[1] = sum;
    return sum;
  }

 private:
  const FiltDesign& d_;
  float x_[3] = {};
  double y_[2] = {};
};

// The largest difference of `got` from the reference run on `in`, over the reference's peak.
double errorOverPeak(DoubleReference ref, const float* in, const float* got, size_t frames) {
  double peak = 0.0, error = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double want = ref.step(in[i]);
    peak = std::max(peak, std::fabs(want));
    const double e = std::fabs(double(got[i]) - want);
    error = std::isfinite(e) ? std::max(error, e) : HUGE_VAL;
  }
  return peak > 0.0 ? error / peak : HUGE_VAL;
}

double errorOverPeak(const FiltDesign& d, const std::vector<float>& in, const std::vector<float>& got) {
  return errorOverPeak(DoubleReference(d), in.data(), got.data(), in.size());
}

// The two-pole block runners, mono and stereo, give the same as each other bit for bit
// (outputs and histories), for every kind with two poles, over blocks of several sizes and
// signals down to the denormal range; both stay within a millionth of their peak of the
// step in double precision.
TEST_P(FiltTwoPoleRunner, TwoPoleMonoAndStereoBlocksAgreeBitForBitAndFollowTheDoubleStep) {
  struct Kind {
    int characteristic, type;
    float low, high;
  };
  const Kind kinds[] = {{Filt::Butterworth, Filt::LowPass, 4116, 0},   {Filt::Butterworth, Filt::HighPass, 276, 0},
                        {Filt::Chebyshev, Filt::LowPass, 200, 0},      {Filt::Chebyshev, Filt::HighPass, 12000, 0},
                        {Filt::Butterworth, Filt::LowPass, 20, 0}};
  std::vector<float> l(1000), r(1000);
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = static_cast<float>(std::sin(0.07 * static_cast<double>(i)) * std::pow(10.0, -double(i % 45)));
    r[i] = static_cast<float>(std::cos(0.011 * static_cast<double>(i)) * 0.8);
  }
  // Blocks of 1, 38, 75, ... frames (some above a runner's chunk), and of 1, 2 and 3.
  for (const int spread : {128, 3}) {
    for (const Kind& k : kinds) {
      Filt block(k.characteristic, k.type, 2, kRate), blockR(k.characteristic, k.type, 2, kRate);
      Filt stereo(k.characteristic, k.type, 2, kRate);
      for (Filt* f : {&block, &blockR, &stereo}) f->setFrequency(k.low);
      ASSERT_EQ(block.getPoleCount(), 2);
      std::vector<float> mono = l, monoR = r, sl = l, sr = r;
      for (size_t at = 0, n = 1; at < l.size(); at += n, n = spread == 3 ? n % 3 + 1 : n % 128 + 37) {
        const int frames = static_cast<int>(std::min(n, l.size() - at));
        block.process2(mono.data() + at, frames);
        blockR.process2(monoR.data() + at, frames);
        stereo.process2Stereo(sl.data() + at, sr.data() + at, frames);
        // the histories left behind by each block are the same too
        for (int c = 0; c < 2; ++c) {
          const FiltDesign& b = (c ? blockR : block).getDesign();
          const FiltDesign& s = stereo.getDesign();
          ASSERT_EQ(0, std::memcmp(s.yHistory[c], b.yHistory[0], 3 * sizeof(float))) << at;
          ASSERT_EQ(0, std::memcmp(s.xHistory[c], b.xHistory[0], 3 * sizeof(float))) << at;
        }
      }
      EXPECT_EQ(0, std::memcmp(mono.data(), sl.data(), l.size() * sizeof(float))) << k.type << " " << k.low;
      EXPECT_EQ(0, std::memcmp(monoR.data(), sr.data(), r.size() * sizeof(float))) << k.type << " " << k.low;
      EXPECT_LE(errorOverPeak(block.getDesign(), l, mono), 1e-6) << k.type << " " << k.low;
      EXPECT_LE(errorOverPeak(stereo.getDesign(), r, sr), 1e-6) << k.type << " " << k.low;
    }
  }
}

// A filter stepped a sample at a time and then run in blocks goes on from where the steps
// left it.
TEST_P(FiltTwoPoleRunner, BlocksGoOnFromTheSampleSteps) {
  Filt stepped(Filt::Chebyshev, Filt::HighPass, 2, kRate);
  stepped.setFrequency(276.0f);
  const std::vector<float> in = dyt::sine(180, kRate, 2000, 0.7);
  std::vector<float> out = in;
  for (size_t i = 0; i < 700; ++i) stepped.processSample2(out[i]);
  const DoubleReference ref = DoubleReference::fromHistories(stepped.getDesign());
  stepped.process2(out.data() + 700, 1300);
  EXPECT_LE(errorOverPeak(ref, in.data() + 700, out.data() + 700, 1300), 1e-6);
}

// The three runners of a two-pole design (mono, stereo and either stage of a series) give
// the same, bit for bit, and stay within a millionth of their peak of the step in double
// precision, over two seconds at 44.1 and 192 kHz: the content's reverb filters, the
// lowest and highest corners, ripples from the least to the most the modules ask for, and
// the band designs of two poles. A long silence at the end settles without drift.
TEST_P(FiltTwoPoleRunner, TwoPoleRunnersFollowTheDoubleStepWithinAMillionthOfThePeak) {
  struct Case {
    int characteristic, type, order;
    float low, high;  // high: 0 for low- and high-pass
    float ripple;     // dB
  };
  const Case cases[] = {
      {Filt::Chebyshev, Filt::HighPass, 2, 276, 0, -0.5f},   {Filt::Chebyshev, Filt::LowPass, 2, 4116, 0, -0.5f},
      {Filt::Chebyshev, Filt::HighPass, 2, 276, 0, -20},     {Filt::Chebyshev, Filt::LowPass, 2, 20, 0, -0.01f},
      {Filt::Chebyshev, Filt::LowPass, 2, 20, 0, -100},      {Filt::Chebyshev, Filt::HighPass, 2, 20, 0, -100},
      {Filt::Chebyshev, Filt::LowPass, 2, 20000, 0, -100},   {Filt::Chebyshev, Filt::HighPass, 2, 20000, 0, -100},
      {Filt::Chebyshev, Filt::LowPass, 2, 1e6f, 0, -0.01f},  {Filt::Butterworth, Filt::LowPass, 2, 20, 0, -20},
      {Filt::Butterworth, Filt::HighPass, 2, 20000, 0, -20}, {Filt::Chebyshev, Filt::BandPass, 1, 20, 21, -100},
      {Filt::Chebyshev, Filt::BandPass, 1, 19000, 20000, -100}, {Filt::Chebyshev, Filt::BandStop, 1, 20, 40, -100},
      {Filt::Butterworth, Filt::BandStop, 1, 20, 20000, -20},
  };
  for (const float rate : {44100.0f, 192000.0f}) {
    const size_t frames = static_cast<size_t>(2 * rate), silent = static_cast<size_t>(rate / 2);
    // Noise swelling and fading with a sine at the corner on the left; the right different.
    std::vector<float> noise(frames + silent, 0.0f), r(frames + silent, 0.0f);
    uint32_t seed = 1;
    for (size_t i = 0; i < frames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double n = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
      const double t = static_cast<double>(i);
      noise[i] = static_cast<float>(n * (0.5 + 0.5 * std::sin(t * 3e-4)));
      r[i] = static_cast<float>(0.8 * std::sin(t * 0.05) - 0.3 * n);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.type << " " << c.low << " " << c.ripple << " at " << rate);
      auto make = [&] {
        auto f = std::make_unique<Filt>(c.characteristic, c.type, c.order, rate);
        if (c.high > 0) f->setBand(c.low, c.high);
        else f->setFrequency(c.low);
        f->setRipple(c.ripple);
        return f;
      };
      std::vector<float> l = noise;
      for (size_t i = 0; i < frames; ++i) l[i] += static_cast<float>(0.3 * std::sin(6.283185307 * c.low * double(i) / rate));
      auto mono = make(), stereo = make(), first = make(), second = make();
      auto other = std::make_unique<Filt>(Filt::Chebyshev, Filt::LowPass, 2, rate);
      other->setFrequency(4116.0f);
      ASSERT_EQ(mono->getPoleCount(), 2);
      std::vector<float> m = l, sl = l, sr = r, al(l.size()), ar(l.size()), bl(l.size()), br(l.size());
      std::vector<float> cl(l.size()), cr(l.size()), dl(l.size()), dr(l.size());
      for (size_t at = 0, n = 1; at < l.size(); at += n, n = n % 256 + 61) {
        const int count = static_cast<int>(std::min(n, l.size() - at));
        mono->process2(m.data() + at, count);
        stereo->process2Stereo(sl.data() + at, sr.data() + at, count);
        // as the first stage of a series, and as the second after another
        Filt::processStereoSeries(*first, *other, l.data() + at, r.data() + at, al.data() + at, ar.data() + at,
                                  bl.data() + at, br.data() + at, count);
        Filt::processStereoSeries(*other, *second, l.data() + at, r.data() + at, cl.data() + at, cr.data() + at,
                                  dl.data() + at, dr.data() + at, count);
      }
      for (const std::vector<float>* same : {&sl, &al}) EXPECT_EQ(0, std::memcmp(same->data(), m.data(), m.size() * sizeof(float)));
      EXPECT_EQ(0, std::memcmp(sr.data(), ar.data(), m.size() * sizeof(float)));
      const FiltDesign& d = mono->getDesign();
      EXPECT_LE(errorOverPeak(d, l, m), 1e-6);
      EXPECT_LE(errorOverPeak(d, r, sr), 1e-6);
      EXPECT_LE(errorOverPeak(d, cl, dl), 1e-6);
      EXPECT_LE(errorOverPeak(d, cr, dr), 1e-6);
    }
  }
}

// After loud blocks, a silent input settles at the level the guard holds it at, the same
// in every runner: guard / (1 - d0 - d1) for the first stage, and on that the second's own,
// never a denormal and never drifting off.
TEST_P(FiltTwoPoleRunner, ASilentTailSettlesAtTheGuardsLevelWithoutDenormals) {
  Filt lowCut(Filt::Chebyshev, Filt::HighPass, 2, kRate), highCut(Filt::Chebyshev, Filt::LowPass, 2, kRate);
  Filt mono(Filt::Chebyshev, Filt::HighPass, 2, kRate);
  lowCut.setFrequency(276.0f);
  mono.setFrequency(276.0f);
  highCut.setFrequency(4116.0f);
  const int frames = 4 * static_cast<int>(kRate);
  std::vector<float> l(static_cast<size_t>(frames), 0.0f), r = l, a(l.size()), ar(l.size()), c(l.size()), cr(l.size());
  for (size_t i = 0; i < 4410; ++i) l[i] = r[i] = 0.9f * std::sin(0.05f * static_cast<float>(i));
  std::vector<float> m = l;
  for (int at = 0; at < frames; at += 128) {
    Filt::processStereoSeries(lowCut, highCut, l.data() + at, r.data() + at, a.data() + at, ar.data() + at,
                              c.data() + at, cr.data() + at, std::min(128, frames - at));
    mono.process2(m.data() + at, std::min(128, frames - at));
  }
  EXPECT_EQ(0, std::memcmp(a.data(), m.data(), m.size() * sizeof(float)));
  for (const std::vector<float>* out : {&a, &c})
    for (float x : *out) ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL);
  // The levels a constant input u settles at: (gain u (c0 + c1 + c2) + guard) / (1 - d0 - d1).
  const auto level = [](const FiltDesign& d, float u) {
    const double x = d.inputGain * u;
    const double terms = (double(d.xCoefficients[0]) + d.xCoefficients[1] + d.xCoefficients[2]) * x + 1e-20;
    return terms / (1.0 - double(d.yCoefficients[0]) - double(d.yCoefficients[1]));
  };
  const float first = a.back();
  EXPECT_NEAR(first, level(lowCut.getDesign(), 0.0f), 1e-6 * level(lowCut.getDesign(), 0.0f));
  EXPECT_NEAR(c.back(), level(highCut.getDesign(), first), 1e-6 * level(highCut.getDesign(), first));
  EXPECT_GT(first, 1e-30f);  // no denormal or zero in sight either
}

// Two filters run as a series give, bit for bit, what the first's run followed by the
// second's run on a copy of its output gives: outputs and histories, for pairs of two-pole
// kinds (the reverb's low and high cut among them), blocks of many sizes, signals down to
// the denormal range and a block that overflows; pairs that are not both
// two-pole designs take the plain runs. A series that reads its input from other buffers
// gives the same as one in place.
TEST_P(FiltTwoPoleRunner, ASeriesOfTwoFiltersMatchesTheirRunsOneAfterTheOtherBitForBit) {
  struct Stage {
    int characteristic, type, poles;
    float hz;
  };
  struct Pair {
    Stage first, second;
  };
  const Pair pairs[] = {{{Filt::Chebyshev, Filt::HighPass, 2, 276}, {Filt::Chebyshev, Filt::LowPass, 2, 4116}},
                        {{Filt::Butterworth, Filt::LowPass, 2, 200}, {Filt::Chebyshev, Filt::HighPass, 2, 12000}},
                        {{Filt::Chebyshev, Filt::LowPass, 2, 20}, {Filt::Butterworth, Filt::LowPass, 2, 20}},
                        {{Filt::Chebyshev, Filt::HighPass, 1, 500}, {Filt::Chebyshev, Filt::LowPass, 2, 3000}},
                        {{Filt::Chebyshev, Filt::LowPass, 2, 800}, {Filt::Chebyshev, Filt::BandPass, 2, 300}},
                        // a low pass (c0 = c2 = 1) with a two-pole band pass (c0 = -c2, c1 = 0)
                        {{Filt::Chebyshev, Filt::LowPass, 2, 800}, {Filt::Butterworth, Filt::BandPass, 1, 300}}};
  // Inputs: a left channel that keeps falling to tiny values (outputs within the guard's
  // span in most blocks), or both channels loud and then silent (blocks without such
  // outputs, then the decay into the span), the right's silence negative zeros (after the
  // overflow's reset, steps whose terms are all zeros).
  for (const bool loudThenSilent : {false, true}) {
    std::vector<float> l(1500), r(1500);
    for (size_t i = 0; i < l.size(); ++i) {
      const double t = static_cast<double>(i);
      if (loudThenSilent) {
        l[i] = i < 900 ? static_cast<float>(std::sin(0.07 * t) * 0.5) : 0.0f;
        r[i] = i < 700 ? static_cast<float>(std::cos(0.011 * t) * 0.8) : -0.0f;
      } else {
        l[i] = static_cast<float>(std::sin(0.07 * t) * std::pow(10.0, -double(i % 45)));
        r[i] = static_cast<float>(std::cos(0.011 * t) * 0.8);
      }
    }
    // Blocks of 1, 38, 75, ... frames, and of 1 to 11 frames from frame 1200 on; one
    // starts with a value that overflows both filters.
    std::vector<std::pair<size_t, int>> blocks;
    for (size_t at = 0, n = 1; at < l.size(); at += n, n = at < 1200 ? n % 150 + 37 : n % 11 + 1)
      blocks.emplace_back(at, static_cast<int>(std::min(n, l.size() - at)));
    const size_t spike = blocks[blocks.size() / 2].first;
    l[spike] = 1e30f;
    for (const Pair& p : pairs) {
      SCOPED_TRACE(p.first.type * 10 + p.second.type + (loudThenSilent ? 100 : 0));
      auto make = [](const Stage& s) {
        auto f = std::make_unique<Filt>(s.characteristic, s.type, s.poles, kRate);
        f->setFrequency(s.hz);
        return f;
      };
      auto seriesA = make(p.first), seriesB = make(p.second), plainA = make(p.first), plainB = make(p.second);
      auto fromA = make(p.first), fromB = make(p.second);
      std::vector<float> sl = l, sr = r, s2l(l.size()), s2r(r.size()), pl = l, pr = r;
      std::vector<float> fl(l.size()), fr(r.size()), f2l(l.size()), f2r(r.size());
      for (const auto& [at, frames] : blocks) {
        Filt::processStereoSeries(*seriesA, *seriesB, sl.data() + at, sr.data() + at, s2l.data() + at,
                                  s2r.data() + at, frames);
        Filt::processStereoSeries(*fromA, *fromB, l.data() + at, r.data() + at, fl.data() + at, fr.data() + at,
                                  f2l.data() + at, f2r.data() + at, frames);
        plainA->processStereo(pl.data() + at, pr.data() + at, frames);
        std::vector<float> ql(pl.begin() + static_cast<std::ptrdiff_t>(at), pl.begin() + static_cast<std::ptrdiff_t>(at) + frames);
        std::vector<float> qr(pr.begin() + static_cast<std::ptrdiff_t>(at), pr.begin() + static_cast<std::ptrdiff_t>(at) + frames);
        plainB->processStereo(ql.data(), qr.data(), frames);
        ASSERT_EQ(0, std::memcmp(sl.data() + at, pl.data() + at, sizeof(float) * static_cast<size_t>(frames))) << at;
        ASSERT_EQ(0, std::memcmp(sr.data() + at, pr.data() + at, sizeof(float) * static_cast<size_t>(frames))) << at;
        ASSERT_EQ(0, std::memcmp(s2l.data() + at, ql.data(), sizeof(float) * static_cast<size_t>(frames))) << at;
        ASSERT_EQ(0, std::memcmp(s2r.data() + at, qr.data(), sizeof(float) * static_cast<size_t>(frames))) << at;
        for (const auto& [series, plain] : {std::pair<Filt*, Filt*>{seriesA.get(), plainA.get()}, {seriesB.get(), plainB.get()}}) {
          const FiltDesign& a = series->getDesign();
          const FiltDesign& b = plain->getDesign();
          ASSERT_EQ(0, std::memcmp(a.xHistory, b.xHistory, sizeof a.xHistory)) << at;
          ASSERT_EQ(0, std::memcmp(a.yHistory, b.yHistory, sizeof a.yHistory)) << at;
        }
      }
      for (const auto& [apart, inPlace] : {std::pair<const std::vector<float>*, const std::vector<float>*>{&fl, &sl},
                                           {&fr, &sr}, {&f2l, &s2l}, {&f2r, &s2r}})
        EXPECT_EQ(0, std::memcmp(apart->data(), inPlace->data(), l.size() * sizeof(float)));
      // The spike's block left its filters cleared.
      const int resets = (std::fabs(sl[spike]) > 65536.0f) + (std::fabs(s2l[spike]) > 65536.0f);
      EXPECT_GE(resets, 1);
    }
  }
}

TEST(FiltRunner, SplitSampleHalvesAlwaysSumToTheInput) {
  Filt f(Filt::Butterworth, Filt::LowPass, 1, kRate);
  f.setFrequency(700.0f);
  std::vector<float> s = dyt::sine(350, kRate, 512);
  for (float x : s) {
    float y = x, high = 0.0f;
    f.splitSample(y, high);
    EXPECT_NEAR(y + high, x, 1e-7);
  }
}

TEST(FiltComplex, HelpersFollowTheirDefinitions) {
  const Complex q = complexDivide({1.0, 2.0}, {3.0, -4.0});
  EXPECT_NEAR(q.re, -0.2, 1e-12);
  EXPECT_NEAR(q.im, 0.4, 1e-12);
  const Complex r = complexSqrt({-4.0, -0.0});
  EXPECT_NEAR(r.re, 0.0, 1e-12);
  EXPECT_NEAR(std::fabs(r.im), 2.0, 1e-12);
  const Complex roots[] = {{1.0, 0.0}, {-2.0, 0.0}};
  Complex c[3];
  polyFromRoots(roots, 2, c);  // (z - 1)(z + 2) = z^2 + z - 2
  EXPECT_DOUBLE_EQ(c[0].re, -2.0);
  EXPECT_DOUBLE_EQ(c[1].re, 1.0);
  EXPECT_DOUBLE_EQ(c[2].re, 1.0);
  const Complex v = polyEvaluate(c, 2, {3.0, 0.0});
  EXPECT_DOUBLE_EQ(v.re, 10.0);
}

}  // namespace filter_core_test
