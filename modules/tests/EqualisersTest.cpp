/*
 * Checks the equaliser in two ways: its coefficients are turned into a frequency response, and
 * signals are pushed through it and compared with that response or with a reference biquad. A rig
 * wires a feeder, one equaliser and a capture together. Tests set parameters and then tick,
 * because a parameter change reaches the coefficients only at a tick. A band at 0 dB copies its
 * input bit for bit, and much of the later code checks that copy and the change from it to the
 * running filter.
 */
#include "modules/Equalisers.h"
#include "modules/tests/DynamicsTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <cstdio>
#include <vector>

namespace equalisers_test {

using namespace dyt;

constexpr double kRate = 44100.0;

// Evaluates (b0 + b1/z + b2/z^2) / (1 + a1/z + a2/z^2) on the unit circle. This also works at 0
// Hz, where 1/z is 1, and at half the rate, where it is -1; a sine cannot be measured at either
// end. The feedback terms come first in the array, and their leading 1 is implied.
double responseDb(const EqFilter& eq, double hz, double rate = kRate) {
  float c[5];
  eq.getCoefficients(c);  // a1, a2, b0, b1, b2
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
  const std::complex<double> z2 = z1 * z1;
  return toDb(std::abs((double(c[2]) + double(c[3]) * z1 + double(c[4]) * z2) /
                       (1.0 + double(c[0]) * z1 + double(c[1]) * z2)));
}

// One equaliser between a feeder and a capture, on either the mono or the stereo pins. Both
// shelves are built with id 59, so it is the kind argument that makes the high shelf.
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
  // Gain at one frequency, measured with a sine of amplitude 1, so the output amplitude is the
  // gain. It uses the mono pins and kRate, so it fits only a mono rig at the default rate. The
  // reset and the emptied capture keep the previous probe out of the result, and the first 11025
  // of 22050 frames are skipped while the filter settles. At 30 Hz the rest holds 7.5 periods, of
  // which 7 are used.
  double measuredDb(double hz) {
    capture.blocks.clear();
    eq.reset();
    pushMono(feeder.out, sine(hz, kRate, 22050));
    return toDb(amplitudeAt(capture.samples(), 11025, hz, kRate));
  }
  // The order matters: the root is built first because the others take its address, and it is
  // destroyed last.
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
  // The q column is used for the peaks only, as a shelf has no Q parameter to set.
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
      // The design follows from the coefficients alone and the measurement from the audio path, so
      // a mismatch means that the filter does not run what it reports.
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
  // The end points 0 and 22050 Hz show where a band must have its full gain and where it must have
  // none.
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
    // Neither a gain nor a tick is given, so this covers the default gain and the coefficients set
    // up by the constructor.
    Rig rig(kind);
    for (double hz : {0.0, 100.0, 1000.0, 10000.0, 22050.0})
      EXPECT_NEAR(responseDb(rig.eq, hz), 0.0, 1e-4);
  }
}

TEST(EqFilter, PeakQIsHeldToItsRangeAndOnlyThePeakHasOne) {
  Rig peak(EqFilter::Peak);
  ADspParam* q = param(peak.eq, "Q");
  ASSERT_NE(q, nullptr);
  // The value is held to the upper limit when read back: 30 becomes 10.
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

// The slow list runs on the first block and then on every eighth one after it. The gain is set
// after block 1, blocks 2 to 8 leave the response flat, and block 9 brings the 12 dB.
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
  // A silent block of 40 frames with tag 5 comes out as 128 silent frames with tag 0.
  rig.feeder.outS->send(nullptr, nullptr, 40, 5, true);
  ASSERT_EQ(rig.capture.blocks.size(), 1u);
  EXPECT_TRUE(rig.capture.blocks[0].silent);
  EXPECT_EQ(rig.capture.blocks[0].frames, 128);
  EXPECT_EQ(rig.capture.blocks[0].tag, 0);
  // No buffer and no frames make this a delay query, which the capture answers with the tag it
  // receives. Getting 21 back shows that the equaliser adds no delay of its own.
  EXPECT_EQ(rig.feeder.outS->send(nullptr, nullptr, 0, 21, false), 21);
}

TEST(EqFilter, StereoKeepsTheChannelsApart) {
  Rig stereo(EqFilter::LowShelf, true), monoL(EqFilter::LowShelf), monoR(EqFilter::LowShelf);
  for (Rig* r : {&stereo, &monoL, &monoR}) {
    setParam(r->eq, "Gain", 9.0f);
    r->eq.tick(128);
  }
  // The channels differ in pitch and level, so a swap or a leak between them would break the exact
  // match with the two mono rigs.
  const std::vector<float> l = sine(100, kRate, 384), r = sine(4000, kRate, 384, 0.2);
  pushStereo(stereo.feeder.outS, l, r);
  pushMono(monoL.feeder.out, l);
  pushMono(monoR.feeder.out, r);
  EXPECT_EQ(stereo.capture.samples(), monoL.capture.samples());
  EXPECT_EQ(stereo.capture.rightSamples(), monoR.capture.samples());
}

// Left and right differ, with values down to the denormal range (where the biquad's guard
// against denormals would show).
std::vector<float> testSignal(int frames, int channel) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    // The level falls tenfold per frame, from 1 to 1e-39, and starts again every 40 frames. The
    // smallest normal float is about 1.18e-38, so the last two frames of each run are denormal.
    const double v = std::sin(0.013 * (i + 1) * (channel + 1)) * std::pow(10.0, -(i % 40));
    s[static_cast<size_t>(i)] = static_cast<float>(channel ? -v : v);
  }
  return s;
}

// Compares bytes, not values, so that 0 and -0 count as different.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The biquad as designed, from its coefficients: direct form I in double, the denormal
// guard added to each output. `history` holds x[n-1], x[n-2], y[n-1], y[n-2].
std::vector<float> referenceBiquad(const EqFilter& eq, const std::vector<float>& in, size_t from,
                                   float history[4]) {
  float c[5];
  eq.getCoefficients(c);  // a1, a2, b0, b1, b2
  std::vector<float> out;
  // The history is only read, so a caller that wants to continue has to supply new values.
  float x1 = history[0], x2 = history[1], y1 = history[2], y2 = history[3];
  for (size_t i = from; i < in.size(); ++i) {
    const double y = double(c[2]) * in[i] + double(c[3]) * x1 + double(c[4]) * x2 - double(c[0]) * y1 -
                     double(c[1]) * y2;
    // The sum is rounded to float before the guard is added, and this guarded float, not the
    // double, is fed back as y[n-1]. Bit equality depends on both.
    const float o = static_cast<float>(y) + 1e-20f;
    out.push_back(o);
    x2 = x1;
    x1 = in[i];
    y2 = y1;
    y1 = o;
  }
  return out;
}

struct Band {
  int kind;
  float freq, q;
};
// Includes both ends of the Q range in use, 0.1 and 10, and corners from 20 Hz to 20000 Hz.
const Band kBands[] = {{EqFilter::LowShelf, 100, 1},   {EqFilter::HighShelf, 8000, 1}, {EqFilter::Peak, 1000, 1},
                       {EqFilter::Peak, 60, 0.1f},     {EqFilter::Peak, 15000, 10},    {EqFilter::LowShelf, 20, 1},
                       {EqFilter::HighShelf, 20000, 1}};

// A biquad with flat coefficients would not pass this: its 1e-20 guard would swamp the smallest
// samples. Blocks of 100 frames split the 640 into six full blocks and one of 40, so block lengths
// other than 128 are covered too.
TEST(EqFilter, AFlatBandPassesItsInputThroughBitForBit) {
  const std::vector<float> l = testSignal(640, 0), r = testSignal(640, 1);
  for (const Band& band : kBands) {
    for (bool stereo : {false, true}) {
      SCOPED_TRACE(testing::Message() << band.kind << " at " << band.freq << (stereo ? " stereo" : " mono"));
      Rig rig(band.kind, stereo);
      setParam(rig.eq, "Freq", band.freq);
      if (band.kind == EqFilter::Peak) setParam(rig.eq, "Q", band.q);
      rig.eq.tick(128);
      EXPECT_TRUE(rig.eq.isFlat());
      if (stereo) pushStereo(rig.feeder.outS, l, r, 100);
      else pushMono(rig.feeder.out, l, 100);
      EXPECT_TRUE(sameBits(rig.capture.samples(), l));
      if (stereo) {
        EXPECT_TRUE(sameBits(rig.capture.rightSamples(), r));
      }
    }
  }
}

// A band with gain runs its biquad exactly as designed, also when it was flat before: it
// goes on from the signal that passed through.
TEST(EqFilter, ABandWithGainRunsItsBiquadAndTakesOverFromAFlatPass) {
  const std::vector<float> l = testSignal(1024, 0), r = testSignal(1024, 1);
  for (const Band& band : kBands) {
    // Even 0.01 dB must count as gain and start the filter.
    for (float gain : {0.01f, -0.5f, 12.0f}) {
      SCOPED_TRACE(testing::Message() << band.kind << " at " << band.freq << ", " << gain << " dB");
      {
        Rig fromStart(band.kind, true);
        setParam(fromStart.eq, "Freq", band.freq);
        if (band.kind == EqFilter::Peak) setParam(fromStart.eq, "Q", band.q);
        setParam(fromStart.eq, "Gain", gain);
        fromStart.eq.tick(128);
        pushStereo(fromStart.feeder.outS, l, r, 100);
        // Nothing was played before, so the reference starts from zeros.
        float none[4] = {0, 0, 0, 0};
        EXPECT_TRUE(sameBits(fromStart.capture.samples(), referenceBiquad(fromStart.eq, l, 0, none)));
        float noneR[4] = {0, 0, 0, 0};
        EXPECT_TRUE(sameBits(fromStart.capture.rightSamples(), referenceBiquad(fromStart.eq, r, 0, noneR)));
      }
      Rig rig(band.kind, true);
      setParam(rig.eq, "Freq", band.freq);
      if (band.kind == EqFilter::Peak) setParam(rig.eq, "Q", band.q);
      rig.eq.tick(128);
      const std::vector<float> firstL(l.begin(), l.begin() + 256), firstR(r.begin(), r.begin() + 256);
      pushStereo(rig.feeder.outS, firstL, firstR);
      setParam(rig.eq, "Gain", gain);
      // Ticking between two pushes puts the change exactly at frame 256.
      rig.eq.tick(128);
      EXPECT_FALSE(rig.eq.isFlat());
      const std::vector<float> restL(l.begin() + 256, l.end()), restR(r.begin() + 256, r.end());
      pushStereo(rig.feeder.outS, restL, restR);
      // While the band was flat its output equalled its input, so the past outputs are the same
      // two samples as the past inputs: frames 255 and 254.
      float historyL[4] = {l[255], l[254], l[255], l[254]};
      float historyR[4] = {r[255], r[254], r[255], r[254]};
      const std::vector<float> wantL = referenceBiquad(rig.eq, l, 256, historyL);
      const std::vector<float> wantR = referenceBiquad(rig.eq, r, 256, historyR);
      const std::vector<float> gotL = rig.capture.samples(), gotR = rig.capture.rightSamples();
      ASSERT_EQ(gotL.size(), l.size());
      EXPECT_TRUE(sameBits(std::vector<float>(gotL.begin() + 256, gotL.end()), wantL));
      EXPECT_TRUE(sameBits(std::vector<float>(gotR.begin() + 256, gotR.end()), wantR));
    }
  }
}

TEST(EqFilter, ACornerAboveNyquistStaysStable) {
  Rig rig(EqFilter::Peak, false, 32000);
  setParam(rig.eq, "Freq", 20000.0f);
  setParam(rig.eq, "Q", 0.1f);
  rig.eq.tick(128);
  pushMono(rig.feeder.out, sine(1000, 32000, 32000, 0.5));
  // A NaN fails this comparison too, just as a sample of 2 or more does.
  for (float x : rig.capture.samples()) ASSERT_LT(std::fabs(x), 2.0f);
}

}  // namespace equalisers_test
