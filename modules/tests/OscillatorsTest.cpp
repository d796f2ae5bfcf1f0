/*
 * Exercises a table-driven oscillator core on its own, then through the modules that feed it, and
 * last through the factory that builds those modules. Modulator holds one cycle of a shape and
 * cuts the table to fit the period, stretching points over several samples when the period is
 * longer than the table. DspModulator2 instead keeps 8000 points and changes how far it steps per
 * sample. In the module tests parameters are set first and reach the core at a tick, so the tick
 * comes before the core is read or blocks are played.
 */
#include "modules/Oscillators.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace oscillators_test {

constexpr double kPi = 3.14159265358979323846;

// Runs n blocks of processBlock and returns everything "Out" sent.
std::vector<float> play(ADspModule& m, rtk::Capture& c, int blocks) {
  c.blocks.clear();
  for (int b = 0; b < blocks; ++b) m.processBlock(128);
  return c.left();
}

// Frames at which a sequence returns to its first value after leaving it.
std::vector<int> cycleStarts(const std::vector<float>& x, float top) {
  // The comparison is exact, and a held top value counts only at its first frame: {1, 1, 0.5, 1,
  // 1} gives {3}. A sequence that opens on the top gets no entry for frame 0, which has no
  // predecessor.
  std::vector<int> starts;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i] == top && x[i - 1] != top) starts.push_back(static_cast<int>(i));
  return starts;
}

struct ShapeCase {
  int shape;
  int length;  // table length from the frequency
  std::vector<double> expected;
};

TEST(ModulatorTest, TablesFollowEachShapeAtWidthHalf) {
  // B = 0.5, w = 0.5.
  const double s = kPi / 5.0;
  std::vector<double> sine;
  for (int m = 0; m < 5; ++m) sine.push_back(0.5 + (std::sin(m * s + kPi / 2) + 1) * 0.25);
  for (int m = 0; m < 5; ++m) sine.push_back(0.5 + (std::sin(m * s + 1.5 * kPi) + 1) * 0.25);
  const std::vector<ShapeCase> cases = {
      {osc::kSine, 10, sine},
      {osc::kSquare, 10, {1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5}},
      {osc::kTriangle, 10, {1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.6, 0.7, 0.8, 0.9}},
      {osc::kSawUp, 5, {0.5, 0.625, 0.75, 0.875, 1.0}},
      {osc::kSawDown, 5, {1.0, 0.875, 0.75, 0.625, 0.5}},
      // Odd length: the triangle's last point continues the rising edge to the top.
      {osc::kTriangle, 9, {1, 0.875, 0.75, 0.625, 0.5, 0.625, 0.75, 0.875, 1.0}},
  };
  for (const ShapeCase& c : cases) {
    Modulator m;
    m.setShape(osc::kSawDown);  // leaves other values behind the table end
    // Lowering the frequency by 0.001 Hz leaves the period a hair above a whole number of samples,
    // so cutting it down to an integer gives c.length and not one less.
    m.setFrequency(44100.0 / c.length - 1e-3);
    m.setWidth(0.5);
    m.setShape(c.shape);
    ASSERT_EQ(m.getTableLength(), c.length);
    for (int i = 0; i < c.length; ++i)
      EXPECT_NEAR(m.getTable()[i], c.expected[i], 1e-12) << "shape " << c.shape << " point " << i;
  }
}

TEST(ModulatorTest, SineTablesOfEveryLengthStayWithinMinus120DecibelsOfTheSineFormula) {
  // Lengths of a swept kick (falling, then back), odd and even, the full table included.
  const int lengths[] = {8000, 7999, 4410, 1001, 882, 881, 882, 441, 128, 127, 10, 3, 2, 1, 882};
  for (double width : {1.0, 0.35}) {
    Modulator m;
    m.setWidth(width);
    for (int length : lengths) {
      // Half a sample extra keeps the cut to an integer away from rounding: 882 asks for 882.5
      // samples and gets 882 points. 2 Hz asks for 22050 samples, which the table limit holds to
      // 8000.
      m.setFrequency(length >= 8000 ? 2.0 : 44100.0 / (length + 0.5));
      ASSERT_EQ(m.getTableLength(), length);
      const int half = static_cast<int>(length * 0.5);
      const double step = kPi / (length * 0.5);
      double worst = 0.0;
      for (int i = 0; i < length; ++i) {
        // For odd lengths the first half is the shorter one: length 3 has one point in it and two
        // in the second. With length 1 half is 0, so the only point is the bottom, 1 - width.
        const double x = i < half ? i * step + kPi / 2 : (i - half) * step + 1.5 * kPi;
        const double expected = 1.0 - width + (std::sin(x) + 1.0) * 0.5 * width;
        worst = std::max(worst, std::fabs(m.getTable()[i] - expected));
      }
      EXPECT_LT(worst, 1e-6 * width) << "length " << length << " width " << width;
    }
  }
}

TEST(ModulatorTest, FrequencySetsTableLengthAndPointDuration) {
  Modulator m;
  EXPECT_EQ(m.getTableLength(), 8000);
  EXPECT_DOUBLE_EQ(m.getSamplesPerPoint(), 2.75625);  // 2 Hz: 22050 samples over 8000 points
  m.setFrequency(20000.0);
  EXPECT_EQ(m.getTableLength(), 2);
  // The period is 2.205 samples, but a table just cut to its period plays one point per sample, so
  // the cycle really lasts 2 samples.
  EXPECT_DOUBLE_EQ(m.getSamplesPerPoint(), 1.0);
}

TEST(ModulatorTest, PeriodOnlyShrinksTheTable) {
  Modulator m;
  m.setPeriodSamples(5512.5);
  EXPECT_EQ(m.getTableLength(), 5512);
  EXPECT_DOUBLE_EQ(m.getSamplesPerPoint(), 1.0);
  m.setPeriodSamples(11025.0);
  EXPECT_EQ(m.getTableLength(), 5512);
  EXPECT_DOUBLE_EQ(m.getSamplesPerPoint(), 11025.0 / 5512.0);
}

TEST(ModulatorTest, IndexBeyondAShrunkTableWrapsAtTheNextStep) {
  Modulator m;
  m.setFrequency(44100.0 / 100.0);  // 100 points, one per sample
  for (int i = 0; i < 90; ++i) m.advance();
  m.setPeriodSamples(50.0);
  ASSERT_EQ(m.getIndex(), 90);
  // Shrinking leaves index 90 past the new end of 50 points. The next step notices this and goes
  // to 0, not to 91 - 50 = 41.
  m.advance();
  EXPECT_EQ(m.getIndex(), 0);
}

TEST(ShapeFromValueTest, FiveShapesShareTheRangeEvenly) {
  const std::vector<std::pair<float, int>> cases = {
      {0.0f, 0}, {0.19f, 0}, {0.2f, 1}, {0.5f, 2}, {0.79f, 3}, {0.8f, 4}, {0.999f, 4}, {1.0f, 4}};
  // Each shape covers 0.2 of the range, so 0.2 already belongs to shape 1; 1.0 would give 5 and is
  // held at 4.
  for (const auto& c : cases) EXPECT_EQ(osc::shapeFromValue(c.first), c.second) << c.first;
  // The six entries of "Type" by index: sine, square, triangle, triangle, saw up, saw down.
  const int expected[] = {0, 1, 2, 2, 3, 4};
  // Taking the middle of each sixth, entries 2 and 3 give 0.417 and 0.583, both between 0.4 and
  // 0.6, which is why triangle appears twice.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(osc::shapeFromValue((i + 0.5f) / 6.0f), expected[i]);
}

class OscillatorModuleTest : public ::testing::Test {
 protected:
  rtk::Root root;
  rtk::Capture capture{&root};
};

TEST_F(OscillatorModuleTest, FreeOscillatorRunsTwoHertzBetweenHalfAndFull) {
  DspModulator osc(10000, "Oscillator", 44100.0, nullptr);
  rtk::capture(osc, capture);
  osc.tick(128);  // Width 0.5, Min 0, Max 1
  // 346 blocks are 44288 frames, just over two cycles of 22050, enough for two returns to the top.
  const std::vector<float> out = play(osc, capture, 2 * 22050 / 128 + 2);
  float lo = 2, hi = -1;
  for (float v : out) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_NEAR(lo, 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(hi, 1.0f);
  const std::vector<int> starts = cycleStarts(out, 1.0f);
  ASSERT_GE(starts.size(), 2u);
  EXPECT_NEAR(starts[1] - starts[0], 22050, 1);
}

TEST_F(OscillatorModuleTest, TwentyKilohertzAlternatesBetweenMinAndMax) {
  DspModulator osc(10000, "Oscillator", 44100.0, nullptr);
  rtk::capture(osc, capture);
  rtk::setParam(osc, "Speed", 20000.0f);
  rtk::setParam(osc, "Width", 1.0f);
  rtk::setParam(osc, "Min", -3.0f);
  rtk::setParam(osc, "Max", 5.0f);
  osc.tick(128);
  const std::vector<float> out = play(osc, capture, 1);
  ASSERT_EQ(out.size(), 128u);
  // Two points at one sample each put the output on the other extreme at every frame, low point
  // first.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], i % 2 == 0 ? -3.0f : 5.0f) << i;
}

TEST_F(OscillatorModuleTest, TempoOscillatorPeriodFollowsTempoAndUnit) {
  TempoModulator osc(10003, "Oscillator", 44100.0, nullptr);
  rtk::capture(osc, capture);
  static_cast<EnumParam*>(osc.findParam("Unit"))->selectText("1/4");
  rtk::setParam(osc, "Width", 1.0f);
  osc.tick(128);
  EXPECT_EQ(osc.core().getTableLength(), 5512);  // 22050 / 4 = 5512.5 samples
  const std::vector<int> starts = cycleStarts(play(osc, capture, 3 * 5512 / 128 + 2), 1.0f);
  ASSERT_GE(starts.size(), 2u);
  EXPECT_EQ(starts[1] - starts[0], 5512);

  rtk::setParam(osc, "Period", 2.0f);  // longer: same table, stretched points
  osc.tick(128);
  EXPECT_EQ(osc.core().getTableLength(), 5512);
  EXPECT_DOUBLE_EQ(osc.core().getSamplesPerPoint(), 11025.0 / 5512.0);

  rtk::setParam(osc, "Tempo", 60.0f);
  static_cast<EnumParam*>(osc.findParam("Unit"))->selectText("1/16");
  // Left at 2, the period would be 5512.5 samples and the table would keep its 5512 points.
  rtk::setParam(osc, "Period", 1.0f);
  osc.tick(128);  // 44100 / 16 = 2756.25 samples: shrinks again
  EXPECT_EQ(osc.core().getTableLength(), 2756);
}

TEST_F(OscillatorModuleTest, PeriodOscillatorPlaysItsPeriodInMilliseconds) {
  DspModulator2 osc(10007, "Oscillator", 44100.0, nullptr);
  rtk::capture(osc, capture);
  osc.tick(128);  // 100 ms
  EXPECT_FLOAT_EQ(osc.core().getPeriodSamples(), 4410.0f);
  EXPECT_FLOAT_EQ(osc.core().getIncrement(), 8000.0f / 4410.0f);
  const std::vector<float> out = play(osc, capture, 4 * 4410 / 128 + 2);
  float lo = 2, hi = -1;
  for (float v : out) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_NEAR(lo, 0.0f, 1e-6);  // Width 1: min to max
  EXPECT_NEAR(hi, 1.0f, 1e-6);
  // The read position wraps once every 4410 samples.
  std::vector<int> wraps;
  float last = osc.core().getPosition();
  // The position climbs within a cycle, so a drop marks a wrap. The bound of three periods ends
  // the loop if the wraps fail to come.
  for (int i = 0; i < 3 * 4410 && wraps.size() < 2; ++i) {
    osc.core().advance();
    if (osc.core().getPosition() < last) wraps.push_back(i);
    last = osc.core().getPosition();
  }
  ASSERT_EQ(wraps.size(), 2u);
  EXPECT_NEAR(wraps[1] - wraps[0], 4410, 1);
}

TEST_F(OscillatorModuleTest, PulseWidthSplitsTheSquare) {
  DspModulator2 osc(10007, "Oscillator", 44100.0, nullptr);
  static_cast<EnumParam*>(osc.findParam("Type"))->selectText("Square");
  rtk::setParam(osc, "Pulsewidth", 0.25f);
  osc.tick(128);
  const float* t = osc.core().getTable();
  EXPECT_FLOAT_EQ(t[0], 1.0f);
  EXPECT_FLOAT_EQ(t[1999], 1.0f);
  // 0.25 * 8000 = 2000 points are high, so 1999 is the last high one and 2000 the first low one.
  EXPECT_FLOAT_EQ(t[2000], 0.0f);
  EXPECT_FLOAT_EQ(t[7999], 0.0f);
}

TEST_F(OscillatorModuleTest, TriggerRestartsOnRisingCrossingsOfOneHalf) {
  DspModulator2 osc(10007, "Oscillator", 44100.0, nullptr);
  rtk::setParam(osc, "Phase", 0.5f);
  osc.tick(128);
  // Phase is scaled by the last index, 7999, and not by the length, which gives 3999.5.
  const float restart = 7999.0f * 0.5f;
  auto push = [&](std::vector<float> x) { return rtk::pushMono(osc, 0, x.data(), static_cast<int>(x.size())); };
  // Carries the position about 181 points away, so finding it at restart afterwards proves a
  // restart and not a position left in place.
  auto moveOn = [&] { for (int i = 0; i < 100; ++i) osc.core().advance(); };

  moveOn();
  EXPECT_EQ(push({0.0f, 0.6f}), 0);
  EXPECT_FLOAT_EQ(osc.core().getPosition(), restart);
  moveOn();
  push({0.6f, 0.4f});  // held high, then falling: no restart
  EXPECT_NE(osc.core().getPosition(), restart);
  // The previous push ended low at 0.4 and that state outlives the block, so a single high frame
  // is a rising crossing.
  push({0.7f});
  EXPECT_FLOAT_EQ(osc.core().getPosition(), restart);
  moveOn();
  push({0.4f, 0.5f, 0.5f, 0.4f});  // exactly 0.5 is neither high nor low
  EXPECT_NE(osc.core().getPosition(), restart);
  // A silent push answers 0 despite its tag, while a push of no frames hands back tag 7.
  EXPECT_EQ(rtk::pushMono(osc, 0, nullptr, 128, 7, true), 0);
  EXPECT_EQ(rtk::pushMono(osc, 0, nullptr, 0, 7, false), 7);
}

TEST(OscillatorSyncTest, SyncLocksThePositionToTheGlobalClock) {
  CompoundModule root(20002, "", 44100, nullptr);
  auto* osc = new DspModulator2(10007, "Oscillator", 44100.0, &root);
  root.addModule(osc);
  GlobalClock& clock = *root.getGlobalClock();
  clock.setRunning(true);
  clock.advance(100000);
  static_cast<EnumParam*>(osc->findParam("Sync"))->selectText("ON");
  rtk::setParam(*osc, "Period", 1000.0f);
  rtk::setParam(*osc, "Phase", 0.25f);
  osc->tick(128);
  osc->tick(128);  // the first tick synced with the old period
  const float t = std::fmod(100000.0f, 44100.0f);
  // 100000 mod 44100 is 11800 samples into the cycle, or 2140.59 points. The phase adds 1999.75,
  // giving 4140.34, which is still below 8000, so no wrap enters the formula.
  const float expected = std::trunc(t) * (8000.0f / 44100.0f) + 7999.0f * 0.25f;
  EXPECT_NEAR(osc->core().getPosition(), expected, 0.01f);
}

TEST(OscillatorFactoryTest, IdsBuildTheThreeOscillators) {
  registerAllModules();
  CompoundModule root(20002, "", 44100, nullptr);
  const std::pair<int, const char*> ids[] = {{10000, "DspModulator"}, {10003, "TempoModulator"},
                                             {10007, "DspModulator2"}};
  for (const auto& id : ids) {
    std::unique_ptr<ADspModule> m(DspModuleFactory::instance().createModule(&root, id.first, 48000));
    ASSERT_TRUE(m) << id.first;
    // All three share one name, so the type id is what tells them apart.
    EXPECT_EQ(m->getName(), "Oscillator");
    EXPECT_EQ(m->getTypeId(), id.first);
    EXPECT_TRUE(m->wantsBlockProcessing());
    EXPECT_EQ(m->getSampleRate(), 48000.0);
  }
  std::unique_ptr<ADspModule> a(DspModuleFactory::instance().createModule(&root, 10000, 44100));
  EXPECT_NE(dynamic_cast<DspModulator*>(a.get()), nullptr);
  std::unique_ptr<ADspModule> b(DspModuleFactory::instance().createModule(&root, 10007, 44100));
  ASSERT_NE(dynamic_cast<DspModulator2*>(b.get()), nullptr);
  EXPECT_EQ(b->getMonoInputs()[0]->getName(), "Trig");
  EXPECT_EQ(b->findParam("Type")->getHelpText(), "DspModulator2F");
}

}  // namespace oscillators_test
