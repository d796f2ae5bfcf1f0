/*
 * Tests the linear phase FIR filters from the bottom up: the linear equation solver, the designs
 * built on it, and the modules that run the designs on audio. A design fixes the response at
 * evenly spaced points, so N points give 2N - 1 symmetric coefficients and a delay of N - 1
 * frames. The modules' "Taps" parameter is that N. A changed parameter is noticed on a tick, and
 * the new filter then warms up beside the old one before it takes over, so tests that need the new
 * coefficients push audio first.
 */
#include "modules/FirFilters.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace fir_filters_test {

// Defined here because the headers' own constant is not relied on; the checks work out their
// targets from it.
constexpr double kPi = 3.14159265358979323846;

// The amplitude response of the symmetric filter at w.
double response(const FirFilter& f, double w) {
  const int m = f.getCentre();
  double sum = f.coefficient(m);
  // Coefficients at equal distance from the centre are equal, so each pair adds 2c cos(jw) and the
  // plain delay drops out. The result may be negative and holds only for a symmetric filter.
  for (int j = 1; j <= m; ++j) sum += 2.0 * f.coefficient(m + j) * std::cos(j * w);
  return sum;
}

// The same seed gives the same samples, so runs repeat and two channels with different seeds are
// unrelated.
std::vector<float> noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = d(gen);
  return x;
}

TEST(LinearSolverTest, SolvesWithPivotingAndLeavesItsInputs) {
  LinearMatrix a(3, 3);
  // The 0 in the top left corner makes elimination fail unless rows are exchanged. Check of the
  // first row: 0 x 1 + 2 x 2 + 1 x 3 = 7.
  const double values[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a.at(r, c) = values[r][c];
  DoubleVector b(3), x;
  b[0] = 7;  // x = (1, 2, 3)
  b[1] = 6;
  b[2] = 4;
  ASSERT_TRUE(solveLinearSystem(a, x, b));
  ASSERT_EQ(x.size(), 3);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], 2.0, 1e-12);
  EXPECT_NEAR(x[2], 3.0, 1e-12);
  // The solver must work on copies: had it exchanged rows in place, a.at(0, 0) would no longer be
  // 0.
  EXPECT_EQ(a.at(0, 0), 0.0);
  EXPECT_EQ(b[0], 7.0);
  // Column 0 holds 0, 1, 2, so the largest value is in row 2.
  EXPECT_EQ(a.findPivotRow(0, 0), 2);
}

TEST(LinearSolverTest, SingularMatrixIsReported) {
  LinearMatrix a(2, 2);
  // The second row is twice the first, so the determinant is 1 x 4 - 2 x 2 = 0 and no pivot is
  // left for the second column.
  a.at(0, 0) = 1;
  a.at(0, 1) = 2;
  a.at(1, 0) = 2;
  a.at(1, 1) = 4;
  DoubleVector b(2), x;
  EXPECT_FALSE(solveLinearSystem(a, x, b));
  EXPECT_STREQ(fir::kSingularMatrixText, "Singular matrix solving set of linear equations");
}

TEST(LinearSolverTest, ContainersKeepItemsAndStorage) {
  const double source[] = {1, 9, 2, 9, 3};
  DoubleVector v;
  // With room for 8 items, growing to 4 must not move the storage, which the pointer comparison
  // below checks.
  v.reserve(8);
  const double* storage = v.data();
  v.resize(1);
  // Item 0 stays as it was. The three new ones come from source[0], source[2] and source[4], so
  // the 9s are stepped over.
  v.resize(4, source, 2);  // new items from every second value
  EXPECT_EQ(v.data(), storage);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 1.0);
  EXPECT_EQ(v[2], 2.0);
  EXPECT_EQ(v[3], 3.0);
  LinearMatrix m(2, 2);
  m.at(0, 1) = 5;
  m.at(1, 1) = 6;
  m.swapRows(0, 1);
  DoubleVector row;
  m.getRow(1, row);
  EXPECT_EQ(row[1], 5.0);
  EXPECT_EQ(m.at(0, 1), 6.0);
}

struct DesignCase {
  bool highPass;
  double cutoff;
  // Grid points from 0 to pi, both ends included, not the length of the filter, which is 2 x
  // points - 1.
  int points;
};

TEST(FirDesignTest, ResponseMeetsTheTargetAtEveryGridPoint) {
  // Includes the smallest grid, 2 points, and a cutoff of 30000 Hz, above half the sample rate.
  const DesignCase cases[] = {{false, 1000, 50}, {true, 1000, 50},  {false, 5000, 2},
                              {false, 3000, 100}, {true, 12000, 77}, {false, 30000, 20}};
  for (const DesignCase& c : cases) {
    FirFilter f;
    ASSERT_TRUE(c.highPass ? designHighPassFir(f, c.cutoff, 44100, c.points, 1.0)
                           : designLowPassFir(f, c.cutoff, 44100, c.points, 1.0));
    ASSERT_EQ(f.getTaps(), 2 * c.points - 1);
    ASSERT_EQ(f.getCentre(), c.points - 1);
    const double s = kPi / (c.points - 1);
    const double wc = 2 * kPi * c.cutoff / 44100;
    for (int i = 0; i < c.points; ++i) {
      const double w = i * s;
      // The target falls from 1 to 0 as a half cosine over four grid steps centred on the cutoff:
      // 1 at wc - 2s, 0.5 at wc, 0 at wc + 2s. With 2 points at 5000 Hz, s is pi and the slope
      // covers the whole grid, so even point 0 has a target of only about 0.59.
      double target = w <= wc - 2 * s ? 1.0 : (w >= wc + 2 * s ? 0.0 : (1 + std::cos(kPi * (w - (wc - 2 * s)) / (4 * s))) / 2);
      if (c.highPass) target = 1.0 - target;
      EXPECT_NEAR(response(f, w), target, 2e-5) << c.cutoff << "/" << c.points << " point " << i;
    }
    for (int j = 1; j <= f.getCentre(); ++j)
      ASSERT_EQ(f.coefficient(f.getCentre() - j), f.coefficient(f.getCentre() + j));
  }
}

class FirModuleTest : public ::testing::Test {
 protected:
  // The module joins root, and the tests never delete it themselves. Loops that make one per round
  // take it out again with removeModule.
  template <class M>
  M* make(int stereo) {
    auto* m = new M(0, "fir", 44100.0f, stereo, &root);
    root.addModule(m);
    return m;
  }
  CompoundModule root{20002, "", 44100, nullptr};
};

TEST_F(FirModuleTest, ImpulseResponseIsTheCoefficientsOnBothChannels) {
  // 50 is the initial setting, and 2 and 100 force a redesign. The longest response, 199
  // coefficients, still fits into the 256 frames pushed.
  for (int taps : {50, 2, 100}) {
    LpFir* fir = make<LpFir>(1);
    rtk::setParam(*fir, "Taps", static_cast<float>(taps));
    fir->tick(128);
    ASSERT_EQ(fir->getDelay(), taps - 1);
    // Redesigned: push until the warm-up is over, then clear the history.
    rtk::runStereo(*fir, std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f));
    ASSERT_FALSE(fir->hasPendingFilter());
    // The zeros only served to finish the warm-up, which lasts at most 2 x 100 frames. Clearing
    // the history makes the impulse response start from nothing.
    fir->reset();
    rtk::Capture capture;
    rtk::capture(*fir, capture);
    const std::vector<float> left = rtk::impulse(256, 1.0f, 0);
    const std::vector<float> right = rtk::impulse(256, -0.5f, 3);
    rtk::runStereo(*fir, left, right);
    const std::vector<float> outL = capture.left();
    const std::vector<float> outR = capture.right();
    const FirFilter& f = fir->currentFilter();
    const int n = f.getTaps();
    ASSERT_EQ(n, 2 * taps - 1);
    for (int i = 0; i < 256; ++i) {
      const float c = i < n ? f.coefficient(i) : 0.0f;
      // The right impulse is -0.5 at frame 3, so its response is the coefficients scaled and moved
      // by 3. A mix-up of the channels could not pass both checks.
      const float cr = i >= 3 && i - 3 < n ? -0.5f * f.coefficient(i - 3) : 0.0f;
      // The filter adds 1e-20 to its output. A coefficient of ordinary size swallows it in
      // rounding, but after the response has ended it is the whole output, so it has to be in the
      // expected value.
      ASSERT_EQ(outL[i], c + 1e-20f) << taps << " left " << i;
      ASSERT_EQ(outR[i], cr + 1e-20f) << taps << " right " << i;
    }
    root.removeModule(fir);
  }
}

TEST_F(FirModuleTest, InitialLowPassPassesDcAtUnitGainWithDelayTapsLessOne) {
  LpFir* fir = make<LpFir>(0);
  const FirFilter& f = fir->currentFilter();
  EXPECT_EQ(f.getTaps(), 99);
  EXPECT_EQ(f.getCentre(), 49);
  // The sum of the coefficients is the gain at DC.
  double sum = 0;
  for (int i = 0; i < 99; ++i) sum += f.coefficient(i);
  EXPECT_NEAR(sum, 1.0, 1e-5);
  // 2205 frames are 50 ms at 44100 Hz.
  EXPECT_EQ(fir->getCheckInterval(), 2205);
}

TEST_F(FirModuleTest, CrossoverBandsAddUpToTheDelayedInput) {
  for (int stereo : {0, 1}) {
    FirCrossover* x = make<FirCrossover>(stereo);
    rtk::setParam(*x, "Taps", 37.0f);
    rtk::setParam(*x, "Freq", 2500.0f);
    x->tick(128);
    rtk::Capture low, high;
    rtk::capture(*x, low, 0);
    rtk::capture(*x, high, 1);
    const std::vector<float> inL = noise(1024, 1), inR = noise(1024, 2);
    if (stereo) rtk::runStereo(*x, inL, inR);
    else rtk::runMono(*x, inL);
    // The warm-up of the new design ends at frame 2 x 37 - 1; from then on its history
    // holds the input, so the bands sum to the input 36 frames earlier.
    const std::vector<float> lowL = low.left(), highL = high.left();
    // Starts at 110, so the first pair compared is output 110 and input 74. The 36 is Taps less
    // one.
    for (size_t i = 2 * 37 + 36; i < inL.size(); ++i) {
      ASSERT_NEAR(lowL[i] + highL[i], inL[i - 36], 2e-6) << stereo << " " << i;
      if (stereo) {
        ASSERT_NEAR(low.right()[i] + high.right()[i], inR[i - 36], 2e-6) << i;
      }
    }
    root.removeModule(x);
  }
}

TEST_F(FirModuleTest, DelayQueryAddsTapsLessOneOnEveryOutput) {
  LpFir* lp = make<LpFir>(0);
  rtk::Capture c;
  rtk::capture(*lp, c);
  // The 0 frames make this a delay query with tag 10. The filter adds 50 - 1 = 49, so 59 arrives,
  // while the return value is the answer of the receiver, 0 for this capture.
  EXPECT_EQ(rtk::pushMono(*lp, 0, nullptr, 0, 10), 0);
  ASSERT_EQ(c.blocks.size(), 1u);
  EXPECT_EQ(c.blocks[0].tag, 59);
  EXPECT_EQ(c.blocks[0].frames, 0);

  FirCrossover* x = make<FirCrossover>(1);
  rtk::Capture low(nullptr, 7);
  rtk::capture(*x, low, 0);  // "Out H" unconnected: its -1 never wins
  // The 7 given to the capture is its answer to the query. Once the second output is connected
  // too, answers 7 and 3 give 3.
  EXPECT_EQ(rtk::pushStereo(*x, 0, nullptr, nullptr, 0, 10), 7);
  EXPECT_EQ(low.blocks[0].tag, 59);
  rtk::Capture high(nullptr, 3);
  rtk::capture(*x, high, 1);
  EXPECT_EQ(rtk::pushStereo(*x, 0, nullptr, nullptr, 0, 10), 3);
}

TEST_F(FirModuleTest, SilentBlockLeavesSilentAndKeepsTheHistory) {
  HpFir* hp = make<HpFir>(0);
  // The reference never sees the silent block. If the two agree afterwards, the silence was not
  // run through the history.
  HpFir* reference = make<HpFir>(0);
  rtk::Capture c, r;
  rtk::capture(*hp, c);
  rtk::capture(*reference, r);
  const std::vector<float> x = noise(128, 3);
  rtk::pushMono(*hp, 0, x.data(), 128);
  rtk::pushMono(*reference, 0, x.data(), 128);
  rtk::pushMono(*hp, 0, nullptr, 128, 5, true);
  ASSERT_EQ(c.blocks.size(), 2u);
  EXPECT_TRUE(c.blocks[1].silent);
  EXPECT_EQ(c.blocks[1].frames, 128);
  EXPECT_EQ(c.blocks[1].tag, 0);
  EXPECT_FALSE(c.blocks[1].hadBuffer);
  rtk::pushMono(*hp, 0, x.data(), 128);
  rtk::pushMono(*reference, 0, x.data(), 128);
  // Block 2 of the one is block 1 of the other, because of the silent block in between.
  EXPECT_EQ(c.blocks[2].left, r.blocks[1].left);

  FirCrossover* xo = make<FirCrossover>(0);
  rtk::Capture low, high;
  rtk::capture(*xo, low, 0);
  rtk::capture(*xo, high, 1);
  rtk::pushMono(*xo, 0, nullptr, 64, 4, true);  // passed on unchanged to both
  EXPECT_EQ(low.blocks[0].frames, 64);
  EXPECT_EQ(high.blocks[0].tag, 4);
  EXPECT_TRUE(high.blocks[0].silent);
}

TEST(FirDesignTest, CutoffPastNyquistOnlyDelaysOrSilences) {
  // 30000 Hz with 10 points: the transition starts above pi.
  FirFilter lp, hp;
  ASSERT_TRUE(designLowPassFir(lp, 30000.0, 44100.0, 10, 1.0));
  ASSERT_TRUE(designHighPassFir(hp, 30000.0, 44100.0, 10, 1.0));
  for (int i = 0; i < lp.getTaps(); ++i) {
    // With every target at 1 the design is a single 1 at the centre, coefficient 9 of 19, which is
    // a pure delay of 9 frames. The high pass targets are all 0, which gives exact zeros.
    EXPECT_NEAR(lp.coefficient(i), i == 9 ? 1.0f : 0.0f, 1e-6) << i;
    EXPECT_EQ(hp.coefficient(i), 0.0f) << i;
  }
  const std::vector<float> x = noise(64, 4);
  for (size_t i = 0; i < x.size(); ++i) {
    const float y = lp.filterMono(x[i]);
    if (i >= 9) {
      ASSERT_NEAR(y, x[i - 9], 1e-6) << i;
    }
    ASSERT_EQ(hp.filterMono(x[i]), 1e-20f);
  }
}

TEST(FirDesignTest, SingularLastPivotAbandonsTheDesign) {
  // Both points have the same frequency, so their equations are identical and the second pivot is
  // 0.
  std::vector<FirPoint> points = {{0.0, 1.0}, {0.0, 1.0}};  // two equal rows
  FirFilter f;
  FirDesignWork work(2);
  EXPECT_FALSE(designFirFromPoints(f, points, work));
  // A failed design leaves the filter as it was built, with one tap.
  EXPECT_EQ(f.getTaps(), 1);
}

TEST_F(FirModuleTest, NewDesignTakesOverAfterItsWarmUp) {
  LpFir* fir = make<LpFir>(0);
  rtk::Capture c;
  rtk::capture(*fir, c);
  const int designs = fir->getDesignCount();
  // 40 ticks make 5120 frames, which passes the check interval of 2205 twice, so the parameters
  // were compared and found equal.
  for (int i = 0; i < 40; ++i) fir->tick(128);  // unchanged: no design
  EXPECT_EQ(fir->getDesignCount(), designs);

  // The check comes every 2205 frames: after a check, 17 ticks of 128 do not reach the next.
  rtk::setParam(*fir, "Freq", 4000.0f);
  rtk::setParam(*fir, "Taps", 20.0f);
  int ticks = 0;
  while (!fir->hasPendingFilter()) {
    fir->tick(128);
    // 17 x 128 = 2176 falls short of 2205 and 18 x 128 = 2304 passes it, so the design must come
    // by the 18th tick.
    ASSERT_LE(++ticks, 18);
  }
  EXPECT_EQ(fir->getDesignCount(), designs + 1);
  // The warm-up is twice Taps, 2 x 20 = 40 frames. The delay already reports the new design's 19,
  // although the old filter still makes the output.
  EXPECT_EQ(fir->getWarmUpCount(), 40);
  EXPECT_EQ(fir->getDelay(), 19);

  // Copied before any audio has run, so the copy starts with the same history as the module's
  // filter and can predict its output sample by sample.
  FirFilter oldFilter = fir->currentFilter();
  FirFilter newFilter;
  ASSERT_TRUE(designLowPassFir(newFilter, 4000.0, 44100.0, 20, 1.0));
  const std::vector<float> x = noise(256, 5);
  c.blocks.clear();
  rtk::runMono(*fir, x);
  const std::vector<float> out = c.left();
  for (int i = 0; i < 39; ++i) ASSERT_EQ(out[i], oldFilter.filterMono(x[i])) << i;
  // Frame 39 ends the warm-up and is fed to the new filter a second time.
  for (int i = 0; i < 39; ++i) newFilter.filterMono(x[i]);
  // Only primes the history; the loop below feeds x[39] again and checks that second result.
  // Without this extra call the expected history would be one frame short from here on.
  newFilter.filterMono(x[39]);
  for (int i = 39; i < 256; ++i) ASSERT_EQ(out[i], newFilter.filterMono(x[i])) << i;
  EXPECT_FALSE(fir->hasPendingFilter());
}

TEST(FirFactoryTest, IdsBuildMonoAndStereoFilters) {
  // Has to come before the factory is asked for ids.
  registerAllModules();
  CompoundModule root(20002, "", 44100, nullptr);
  struct Case { int id; const char* name; bool stereo; int outputs; };
  const Case cases[] = {{29, "Linear Phase LP", false, 1}, {38, "Linear Phase LP", true, 1},
                        {82, "Linear Phase HP", false, 1}, {83, "Linear Phase HP", true, 1},
                        {53, "2-way Crossover", false, 2}, {54, "2-way Crossover", true, 2}};
  for (const Case& c : cases) {
    // The caller owns what the factory returns. The pointer is declared after root, so the module
    // is deleted while root still exists.
    std::unique_ptr<ADspModule> m(DspModuleFactory::instance().createModule(&root, c.id, 44100));
    auto* fir = dynamic_cast<FirModule*>(m.get());
    ASSERT_NE(fir, nullptr) << c.id;
    EXPECT_EQ(m->getName(), c.name);
    EXPECT_EQ(fir->isStereo(), c.stereo);
    EXPECT_EQ(static_cast<int>(c.stereo ? m->getStereoOutputs().size() : m->getMonoOutputs().size()),
              c.outputs);
    EXPECT_EQ(m->getParamList()[0]->getName(), "Freq");
    EXPECT_EQ(m->getParamList()[1]->getName(), "Taps");
  }
  std::unique_ptr<ADspModule> x(DspModuleFactory::instance().createModule(&root, 53, 44100));
  EXPECT_EQ(x->getHelpText(), "FirCrossover");
  EXPECT_EQ(x->findParam("Taps")->getHelpText(), "FirCrossoverB");
  EXPECT_EQ(x->getMonoOutputs()[1]->getName(), "Out H");
}

}  // namespace fir_filters_test
