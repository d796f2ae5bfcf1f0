/*
 * Checks the noise generator against its shared random sequence and the sample-and-hold against
 * the global clock's count. The generator tests start from the seed or the current shared state,
 * replay the sequence with nextState() and compare, so nothing else may draw from the shared state
 * meanwhile. The sample-and-hold tests begin with the clock already at 1000, set parameters and
 * call tick() to apply them; those that check the output then push blocks and read the capture.
 */
#include "modules/Noise.h"

#include "engine/graph/CompoundModule.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace noise_test {

TEST(NoiseGeneratorTest, SequenceFromTheSeedStartsWithTheKnownValues) {
  uint32_t state = NoiseGenerator::kSeed;
  // The seed itself is not output: the state steps first, then a unit value u maps to -1 + 2u, so
  // 0.54879 comes from u of about 0.7744.
  const float expected[] = {0.54879f, -0.25413f, -0.92435f};
  for (float e : expected) {
    state = NoiseGenerator::nextState(state);
    EXPECT_NEAR(-1.0f + 2.0f * NoiseGenerator::toUnit(state), e, 1e-5f);
  }
}

TEST(NoiseGeneratorTest, BlocksContinueTheSharedSequenceBetweenBounds) {
  struct Case { float min, max; };
  // Min above max is allowed and runs the mapping backwards: with 0.5 and -0.5, u = 0.75 gives
  // -0.25. Equal bounds give a constant.
  const Case cases[] = {{-1.0f, 1.0f}, {0.5f, -0.5f}, {0.25f, 0.25f}};
  NoiseGenerator a(10008, "Noise Generator", 44100.0, nullptr);
  NoiseGenerator b(10008, "Noise Generator", 44100.0, nullptr);
  rtk::Capture ca, cb;
  rtk::capture(a, ca);
  rtk::capture(b, cb);
  for (const Case& c : cases) {
    rtk::setParam(a, "Min", c.min);
    rtk::setParam(a, "Max", c.max);
    rtk::setParam(b, "Min", c.min);
    rtk::setParam(b, "Max", c.max);
    ca.blocks.clear();
    cb.blocks.clear();
    uint32_t state = NoiseGenerator::peekSharedState();
    a.processBlock(128);
    b.processBlock(128);  // two generators draw one run after the other
    std::vector<float> all = ca.left();
    const std::vector<float> second = cb.left();
    all.insert(all.end(), second.begin(), second.end());
    ASSERT_EQ(all.size(), 256u);
    for (float v : all) {
      state = NoiseGenerator::nextState(state);
      ASSERT_FLOAT_EQ(v, c.min + (c.max - c.min) * NoiseGenerator::toUnit(state));
      ASSERT_GE(v, std::min(c.min, c.max));
      ASSERT_LE(v, std::max(c.min, c.max));
    }
    // The shared state moves on by 256 steps in each case, even where equal bounds make the
    // samples identical.
    EXPECT_EQ(NoiseGenerator::peekSharedState(), state);
  }
}

TEST(NoiseGeneratorTest, GeneratorsOnSeveralThreadsDrawDisjointRunsOfOneSequence) {
  constexpr int kThreads = 4;
  constexpr int kBlocks = 300;
  const uint32_t start = NoiseGenerator::peekSharedState();
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&drawn, t] {
      for (int b = 0; b < kBlocks; ++b) {
        // Claims 128 steps of the shared sequence and returns the state before them; the thread
        // then works out the run itself.
        uint32_t s = NoiseGenerator::drawStates(128);
        for (int i = 0; i < 128; ++i) drawn[t].push_back(s = NoiseGenerator::nextState(s));
      }
    });
  for (std::thread& t : threads) t.join();
  std::vector<uint32_t> all;
  for (const auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
  std::vector<uint32_t> serial;
  uint32_t s = start;
  for (size_t i = 0; i < all.size(); ++i) serial.push_back(s = NoiseGenerator::nextState(s));
  // Thread timing decides who gets which run, so only the sorted contents can be compared; a run
  // drawn twice or skipped would make them differ.
  std::sort(all.begin(), all.end());
  std::sort(serial.begin(), serial.end());
  EXPECT_EQ(all, serial);
  EXPECT_EQ(NoiseGenerator::peekSharedState(), s);
}

class SampleAndHoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock().setRunning(true);
    clock().advance(1000);
    sh = new SampleAndHold(65, "Sample & Hold", 44100.0, &root);
    root.addModule(sh);
    rtk::capture(*sh, capture);
  }
  GlobalClock& clock() { return *root.getGlobalClock(); }
  std::vector<float> ramp(int from, int n) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(from + i);
    return x;
  }

  CompoundModule root{20002, "", 44100, nullptr};
  SampleAndHold* sh = nullptr;
  rtk::Capture capture;
};

TEST_F(SampleAndHoldTest, TakesASampleWhereTheGlobalCountMeetsTheHoldLength) {
  rtk::setParam(*sh, "Hold Time", 10.0f);
  sh->tick(128);
  ASSERT_EQ(sh->getHoldLength(), 441u);
  const std::vector<float> in = ramp(0, 3 * 441);
  rtk::runMono(*sh, in);
  const std::vector<float> out = capture.left();
  ASSERT_EQ(out.size(), in.size());
  // Frame i holds the input of the latest frame j <= i with (1000 + j + 1) % 441 == 0.
  float held = 0.0f;
  for (size_t i = 0; i < in.size(); ++i) {
    // The first hit is at i = 322, where 1000 + 322 + 1 = 3 * 441; until then the output is the
    // initial 0.
    if ((1000 + i + 1) % 441 == 0) held = in[i];
    ASSERT_EQ(out[i], held) << i;
  }
}

TEST_F(SampleAndHoldTest, PhaseOffsetUsesThePreviousHoldLength) {
  rtk::setParam(*sh, "Hold Time", 10.0f);
  rtk::setParam(*sh, "Phase", 0.5f);
  sh->tick(128);
  EXPECT_EQ(sh->getOffset(), 500u);  // from the initial 1000
  sh->tick(128);
  // The first tick left a hold length of 441, and half of it, 220.5, is cut to 220.
  EXPECT_EQ(sh->getOffset(), 220u);
}

TEST_F(SampleAndHoldTest, HoldUnderOneSampleTakesEverySample) {
  rtk::setParam(*sh, "Hold Time", 0.01f);  // 0.441 samples
  sh->tick(128);
  // The length does not drop to zero but stays at one, and since each count is a multiple of one,
  // the output equals the input.
  EXPECT_EQ(sh->getHoldLength(), 1u);
  const std::vector<float> in = ramp(5, 300);
  rtk::runMono(*sh, in);
  EXPECT_EQ(capture.left(), in);
}

TEST_F(SampleAndHoldTest, SilentBlockKeepsTheHeldValue) {
  rtk::setParam(*sh, "Hold Time", 0.01f);
  sh->tick(128);
  const std::vector<float> in = ramp(1, 10);
  rtk::runMono(*sh, in);
  const uint32_t counter = sh->getCounter();
  rtk::pushMono(*sh, 0, nullptr, 128, 3, true);
  ASSERT_EQ(capture.blocks.size(), 2u);
  EXPECT_TRUE(capture.blocks[1].silent);
  EXPECT_EQ(capture.blocks[1].frames, 128);
  // The block was pushed with tag 3, yet it is sent on with tag 0.
  EXPECT_EQ(capture.blocks[1].tag, 0);
  // The last value of the ramp 1 to 10, taken before the silent block.
  EXPECT_EQ(sh->getHeld(), 10.0f);
  EXPECT_EQ(sh->getCounter(), counter);
}

}  // namespace noise_test
