#include "modules/Equalisers.h"
#include "modules/tests/DynamicsTestKit.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <vector>

namespace equalisers_test {

using namespace dyt;

constexpr double kRate = 44100.0;

double responseDb(const EqFilter& eq, double hz, double rate = kRate) {
  float c[5];
  eq.getCoefficients(c);  // a1, a2, b0, b1, b2
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
  const std::complex<double> z2 = z1 * z1;
  return toDb(std::abs((double(c[2]) + double(c[3]) * z1 + double(c[4]) * z2) /
                       (1.0 + double(c[0]) * z1 + double(c[1]) * z2)));
}

struct Rig {
  Rig(int kind, bool stereo = false, unsigned rate = 44100)
      : root(rate), feeder(&root), capture(&root),
        eq(kind == EqFilter::Peak ? 61 : 59, "eq", float(rate), stereo, kind, &root) {
    if (stereo) {
      feeder.outS->connect(eq.getStereoInputs()[0]);
      eq.getStereoOutputs()[0]->connect(capture.inS);
    } else {
      feeder.out->connect(eq.getMonoInputs()[0]);
      eq.getMonoOutputs()[0]->connect(capture.in);
    }
  }
  double measuredDb(double hz) {
    capture.blocks.clear();
    eq.reset();
    pushMono(feeder.out, sine(hz, kRate, 22050));
    return toDb(amplitudeAt(capture.samples(), 11025, hz, kRate));
  }
  Root root;
  Feeder feeder;
  Capture capture;
  EqFilter eq;
};

TEST(EqFilter, TableOfMagnitudesForShelvesAndPeak) {
  struct Setting {
    const char* label;
    int kind;
    float freq, gain, q;
  };
  const Setting settings[] = {
      {"Low shelf +12 @200", EqFilter::LowShelf, 200, 12, 1},
      {"Low shelf -12 @200", EqFilter::LowShelf, 200, -12, 1},
      {"High shelf +12 @5k", EqFilter::HighShelf, 5000, 12, 1},
      {"High shelf -12 @5k", EqFilter::HighShelf, 5000, -12, 1},
      {"Peak +6 @1k Q1", EqFilter::Peak, 1000, 6, 1},
      {"Peak -12 @1k Q4", EqFilter::Peak, 1000, -12, 4},
      {"Peak 0 dB", EqFilter::Peak, 1000, 0, 1},
  };
  const double probes[] = {30, 100, 200, 500, 1000, 2000, 5000, 10000, 18000};
  std::printf("\n%-20s", "dB at Hz");
  for (double hz : probes) std::printf("%8.0f", hz);
  std::printf("\n");
  for (const Setting& s : settings) {
    Rig rig(s.kind);
    setParam(rig.eq, "Freq", s.freq);
    setParam(rig.eq, "Gain", s.gain);
    if (s.kind == EqFilter::Peak) setParam(rig.eq, "Q", s.q);
    rig.eq.tick(128);
    std::printf("%-20s", s.label);
    for (double hz : probes) {
      const double designed = responseDb(rig.eq, hz);
      const double measured = rig.measuredDb(hz);
      std::printf("%8.2f", measured);
      EXPECT_NEAR(measured, designed, 0.1) << s.label << " at " << hz;
    }
    std::printf("\n");
  }
}

TEST(EqFilter, ShelvesAndPeakReachTheirGainsWhereTheyShould) {
  struct Case {
    int kind;
    float freq, gain;
    double hz, db, tolerance;
  };
  const Case cases[] = {
      {EqFilter::LowShelf, 200, 12, 0, 12.0, 1e-3},
      {EqFilter::LowShelf, 200, 12, 22050, 0.0, 1e-3},
      {EqFilter::LowShelf, 200, 12, 200, 6.0, 0.01},  // half the shelf at the corner
      {EqFilter::HighShelf, 5000, 12, 22050, 12.0, 1e-3},
      {EqFilter::HighShelf, 5000, 12, 0, 0.0, 1e-3},
      {EqFilter::Peak, 1000, 6, 1000, 6.0, 1e-3},
      {EqFilter::Peak, 1000, 6, 0, 0.0, 1e-3},
      {EqFilter::Peak, 1000, 6, 22050, 0.0, 1e-3},
  };
  for (const Case& c : cases) {
    Rig rig(c.kind);
    setParam(rig.eq, "Freq", c.freq);
    setParam(rig.eq, "Gain", c.gain);
    rig.eq.tick(128);
    EXPECT_NEAR(responseDb(rig.eq, c.hz), c.db, c.tolerance) << c.kind << " at " << c.hz;
  }
  // At 0 dB every band is flat.
  for (int kind : {EqFilter::LowShelf, EqFilter::HighShelf, EqFilter::Peak}) {
    Rig rig(kind);
    for (double hz : {0.0, 100.0, 1000.0, 10000.0, 22050.0})
      EXPECT_NEAR(responseDb(rig.eq, hz), 0.0, 1e-4);
  }
}

TEST(EqFilter, PeakQIsHeldToItsRangeAndOnlyThePeakHasOne) {
  Rig peak(EqFilter::Peak);
  ADspParam* q = param(peak.eq, "Q");
  ASSERT_NE(q, nullptr);
  q->setValue(30.0f, 1);
  EXPECT_FLOAT_EQ(q->valueAt(0), 10.0f);
  EXPECT_EQ(q->getHelpText(), "EqFilterC");
  EXPECT_EQ(peak.eq.getHelpText(), "EqFilter3");
  Rig shelf(EqFilter::LowShelf);
  EXPECT_EQ(param(shelf.eq, "Q"), nullptr);
  EXPECT_EQ(shelf.eq.getHelpText(), "EqFilter1");
  EXPECT_EQ(param(shelf.eq, "Freq")->getHelpText(), "EqFilterA");
  EXPECT_EQ(param(shelf.eq, "Gain")->getHelpText(), "EqFilterB");
}

TEST(EqFilter, AGainChangeTakesEffectAtTheNextSlowTick) {
  Rig rig(EqFilter::Peak);
  rig.root.clockBlock();  // the first block runs the slow list
  setParam(rig.eq, "Gain", 12.0f);
  EXPECT_NEAR(responseDb(rig.eq, 1000), 0.0, 1e-4);
  for (int i = 0; i < 7; ++i) rig.root.clockBlock();
  EXPECT_NEAR(responseDb(rig.eq, 1000), 0.0, 1e-4);
  rig.root.clockBlock();  // the eighth block after the first
  EXPECT_NEAR(responseDb(rig.eq, 1000), 12.0, 1e-3);
}

TEST(EqFilter, SilenceAndLatencyQueriesPassThrough) {
  Rig rig(EqFilter::HighShelf, true);
  rig.feeder.outS->send(nullptr, nullptr, 40, 5, true);
  ASSERT_EQ(rig.capture.blocks.size(), 1u);
  EXPECT_TRUE(rig.capture.blocks[0].silent);
  EXPECT_EQ(rig.capture.blocks[0].frames, 128);
  EXPECT_EQ(rig.capture.blocks[0].tag, 0);
  EXPECT_EQ(rig.feeder.outS->send(nullptr, nullptr, 0, 21, false), 21);
}

TEST(EqFilter, StereoKeepsTheChannelsApart) {
  Rig stereo(EqFilter::LowShelf, true), monoL(EqFilter::LowShelf), monoR(EqFilter::LowShelf);
  for (Rig* r : {&stereo, &monoL, &monoR}) {
    setParam(r->eq, "Gain", 9.0f);
    r->eq.tick(128);
  }
  const std::vector<float> l = sine(100, kRate, 384), r = sine(4000, kRate, 384, 0.2);
  pushStereo(stereo.feeder.outS, l, r);
  pushMono(monoL.feeder.out, l);
  pushMono(monoR.feeder.out, r);
  EXPECT_EQ(stereo.capture.samples(), monoL.capture.samples());
  EXPECT_EQ(stereo.capture.rightSamples(), monoR.capture.samples());
}

TEST(EqFilter, ACornerAboveNyquistStaysStable) {
  Rig rig(EqFilter::Peak, false, 32000);
  setParam(rig.eq, "Freq", 20000.0f);
  setParam(rig.eq, "Q", 0.1f);
  rig.eq.tick(128);
  pushMono(rig.feeder.out, sine(1000, 32000, 32000, 0.5));
  for (float x : rig.capture.samples()) ASSERT_LT(std::fabs(x), 2.0f);
}

}  // namespace equalisers_test
