/*
 * Checks the samples that Comparator and Rectify put out against hand-worked values. A feeder
 * sends blocks into the module's input pin, and a capture on the output pin holds the result as
 * soon as the send returns. The Comparator tests share one fixture and call tick after setting a
 * parameter, before they run samples; the Rectify test wires a new graph for each table row.
 */
#include "modules/Comparator.h"

#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace comparator_test {

class ComparatorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    src.out->connect(cmp.getMonoInputs()[0]);
    cmp.getMonoOutputs()[0]->connect(cap.in);
  }
  // Only the capture is emptied here, so the comparator's state carries over from one call to the
  // next. Input goes out in pieces of at most 128: 1000 samples make seven full blocks and one of
  // 104.
  std::vector<float> run(const std::vector<float>& x) {
    cap.blocks.clear();
    for (size_t at = 0; at < x.size(); at += 128) {
      const int n = static_cast<int>(std::min<size_t>(128, x.size() - at));
      src.out->send(x.data() + at, n, 0, false);
    }
    return cap.samples();
  }
  ut::Root root;
  Comparator cmp{155, "Comparator", 44100.0, &root};
  ut::Feeder src{&root};
  ut::Capture cap{&root};
};

TEST_F(ComparatorFixture, SquaresAroundTheThreshold) {
  cmp.tick(128);
  // NaN fails every ordered comparison, so its expected 1 means that only a sample found below the
  // threshold gives -1.
  EXPECT_EQ(run({0.0f, -0.0001f, 0.3f, NAN}), (std::vector<float>{1, -1, 1, 1}));
  cmp.findParam("Threshold")->setValue(0.5f, 1);
  cmp.tick(128);
  EXPECT_EQ(run({0.4f, 0.5f, 0.6f}), (std::vector<float>{-1, 1, 1}));
}

TEST_F(ComparatorFixture, DividesTheFrequencyOfASine) {
  cmp.findParam("Divide by")->setValue(2.0f, 1);
  cmp.tick(128);
  // 100 samples per period, starting just above zero: rising crossings at 0, 100, ...
  std::vector<float> x(1000);
  for (int i = 0; i < 1000; ++i) x[i] = std::sin(2.0f * 3.14159265f * (i + 0.5f) / 100.0f);
  const std::vector<float> y = run(x);
  EXPECT_EQ(y[0], 1.0f);     // first crossing (upwards) only counts
  EXPECT_EQ(y[49], 1.0f);
  EXPECT_EQ(y[50], -1.0f);   // second crossing flips
  EXPECT_EQ(y[149], -1.0f);
  EXPECT_EQ(y[150], 1.0f);   // a period of 200 samples: half the frequency
  EXPECT_EQ(y[350], 1.0f);
}

TEST_F(ComparatorFixture, DivideByThreeFlipsEveryThirdCrossingAndResetClears) {
  cmp.findParam("Divide by")->setValue(3.0f, 1);
  cmp.tick(128);
  // Samples 0, 1 and 2 each cross, so the output flips at 2; the next three crossings end at 5.
  // The closing zeros equal the threshold, count as high and add no crossing.
  const std::vector<float> y = run({1, -1, 1, -1, 1, -1, 1, 0, 0});
  EXPECT_EQ(y, (std::vector<float>{1, 1, -1, -1, -1, 1, 1, 1, 1}));
  cmp.reset();  // until the next tick, every crossing flips
  EXPECT_EQ(run({-1, 1, -1}), (std::vector<float>{1, -1, 1}));
}

TEST_F(ComparatorFixture, SilenceBecomesASilentBlock) {
  src.out->send(nullptr, 128, 5, true);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_TRUE(cap.blocks[0].silent);
  EXPECT_EQ(cap.blocks[0].tag, 0);
}

TEST(RectifyTest, FoldsAboutTheThreshold) {
  struct Case {
    float threshold, in, out;
  } cases[] = {{0, -0.5f, 0.5f}, {0, 0.5f, 0.5f}, {0, 0.0f, 0.0f},
               {-0.5f, -0.8f, -0.2f}, {-0.5f, -0.3f, -0.3f}, {-0.5f, -0.5f, -0.5f}};
  for (const Case& c : cases) {
    ut::Root root;
    Rectify r(146, "Rectify", 44100.0, true, &root);
    ut::Feeder src(&root);
    ut::Capture cap(&root);
    src.outS->connect(r.getStereoInputs()[0]);
    r.getStereoOutputs()[0]->connect(cap.inS);
    r.findParam("Threshold")->setValue(c.threshold, 1);
    r.tick(128);
    const float l[1] = {c.in}, rr[1] = {-c.in};
    src.outS->send(l, rr, 1, 0, false);
    EXPECT_FLOAT_EQ(cap.blocks[0].left[0], c.out) << c.threshold << " " << c.in;
    // The right input is -in, so its fold 2 * threshold - x becomes 2 * threshold + in.
    EXPECT_FLOAT_EQ(cap.blocks[0].right[0], -c.in > c.threshold ? -c.in : 2 * c.threshold + c.in);
    src.outS->send(nullptr, nullptr, 128, 0, true);
    EXPECT_TRUE(cap.blocks[1].silent);
  }
}

}  // namespace comparator_test
