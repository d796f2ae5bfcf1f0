/*
 * Feeds constant signals through the envelope follower and compares the result with the closed
 * form of a one-pole smoother. With a coefficient c per frame, the envelope moves to env * c + (1
 * - c) * |x| while rising and to env * c on zero samples, where c = exp(-1000 / (ms * rate)). Each
 * test builds its own follower, so no envelope carries over from one test to another.
 */
#include "modules/EnvFollower.h"

#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace env_follower_test {

using rtk::Capture;
using rtk::pushMono;

// 10 ms attack at 44100 Hz.
const double kAttack10ms = std::exp(-1000.0 / (10.0 * 44100.0));
// 100 ms release at 44100 Hz.
const double kRelease100ms = std::exp(-1000.0 / (100.0 * 44100.0));

// No parameter is set and no block or tick has run, so this also pins the defaults of 10 ms and
// 100 ms. At 44100 Hz, 10 ms is 441 frames and the coefficient is exp(-1/441), about 0.9977.
TEST(EnvFollowerTest, CoefficientsExistBeforeTheFirstBlock) {
  EnvFollower m(10001, "Envelope Follower", 44100.0, nullptr);
  EXPECT_FLOAT_EQ(m.getAttackCoef(), static_cast<float>(kAttack10ms));
  EXPECT_FLOAT_EQ(m.getReleaseCoef(), static_cast<float>(kRelease100ms));
}

// A constant 1.0 rises as 1 - c^n and stays below 1.
TEST(EnvFollowerTest, AttackRisesAsOneMinusCToTheN) {
  EnvFollower m(10001, "Envelope Follower", 44100.0, nullptr);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, std::vector<float>(4410, 1.0f));
  const std::vector<float> out = cap.left();
  ASSERT_EQ(out.size(), 4410u);
  const int frames[] = {1, 2, 10, 100, 441, 1000, 4409};
  for (int n : frames) {
    EXPECT_NEAR(out[n - 1], 1.0 - std::pow(kAttack10ms, n), 1e-4) << n;
    EXPECT_LT(out[n - 1], 1.0f) << n;
  }
  // 441 frames is one time constant.
  EXPECT_NEAR(out[440], 1.0 - std::exp(-1.0), 1e-4);
}

TEST(EnvFollowerTest, ReleaseDecaysByTheReleaseCoefficientPerFrame) {
  EnvFollower m(10001, "Envelope Follower", 44100.0, nullptr);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, std::vector<float>(44100, 1.0f));  // settle near 1
  // The decay is measured from the level really reached, not from 1, and the capture is emptied so
  // that out[0] is the first frame of the release.
  const float start = m.getEnvelope();
  cap.blocks.clear();
  rtk::runMono(m, std::vector<float>(2048, 0.0f));
  const std::vector<float> out = cap.left();
  const int frames[] = {1, 10, 100, 1000, 2048};
  for (int n : frames)
    EXPECT_NEAR(out[n - 1], start * std::pow(kRelease100ms, n), 1e-4) << n;
}

TEST(EnvFollowerTest, NegativeSamplesAreRectified) {
  EnvFollower pos(10001, "Envelope Follower", 44100.0, nullptr);
  EnvFollower neg(10001, "Envelope Follower", 44100.0, nullptr);
  Capture a, b;
  rtk::capture(pos, a);
  rtk::capture(neg, b);
  rtk::runMono(pos, std::vector<float>(300, 0.5f));
  rtk::runMono(neg, std::vector<float>(300, -0.5f));
  // Exact equality is fair here: rectifying changes only the sign, so both followers do the same
  // arithmetic.
  EXPECT_EQ(a.left(), b.left());
}

// A block flagged silent freezes the envelope instead of releasing it, unlike a block of zero
// samples. It is passed on as 128 frames with tag 0, though 64 frames and tag 3 went in.
TEST(EnvFollowerTest, SilentBlockKeepsTheEnvelopeForTheNextBlock) {
  EnvFollower m(10001, "Envelope Follower", 44100.0, nullptr);
  Capture cap;
  rtk::capture(m, cap);
  rtk::runMono(m, std::vector<float>(128, 1.0f));
  const float before = m.getEnvelope();
  pushMono(m, 0, nullptr, 64, 3, true);
  EXPECT_EQ(m.getEnvelope(), before);
  ASSERT_EQ(cap.blocks.size(), 2u);
  EXPECT_TRUE(cap.blocks[1].silent);
  EXPECT_EQ(cap.blocks[1].frames, 128);
  EXPECT_EQ(cap.blocks[1].tag, 0);
  const float one = 1.0f;
  pushMono(m, 0, &one, 1);
  const float c = m.getAttackCoef();
  EXPECT_FLOAT_EQ(cap.blocks[2].left[0], before * c + (1.0f - c));
}

// Nothing runs between the rate change and the checks, so setSampleRate itself has to do both.
TEST(EnvFollowerTest, SampleRateChangeRecomputesAndClears) {
  EnvFollower m(10001, "Envelope Follower", 44100.0, nullptr);
  rtk::runMono(m, std::vector<float>(128, 1.0f));
  m.setSampleRate(48000);
  EXPECT_EQ(m.getEnvelope(), 0.0f);
  EXPECT_FLOAT_EQ(m.getAttackCoef(), static_cast<float>(std::exp(-1000.0 / (10.0 * 48000.0))));
  EXPECT_FLOAT_EQ(m.getReleaseCoef(), static_cast<float>(std::exp(-1000.0 / (100.0 * 48000.0))));
}

// The gain asked for and the gain applied, which is held between 0.01 and 100.
struct GainCase {
  float set, effective;
};

TEST(EnvFollowerTest, GainScalesAndIsHeldToItsRange) {
  const GainCase cases[] = {{2.0f, 2.0f}, {1000.0f, 100.0f}, {0.001f, 0.01f}, {0.01f, 0.01f}};
  for (const GainCase& c : cases) {
    EnvFollower m(10001, "Envelope Follower", 44100.0, nullptr);
    Capture cap;
    rtk::capture(m, cap);
    rtk::setParam(m, "Gain", c.set);
    // At 0.1 ms the time constant is 4.41 frames, so 512 frames bring the envelope to 0.5.
    // getEnvelope reads it before the gain: with 1000 asked for, the output is 100 * 0.5 = 50.
    rtk::setParam(m, "Attack", 0.1f);
    m.tick(128);
    rtk::runMono(m, std::vector<float>(512, 0.5f));
    EXPECT_FLOAT_EQ(cap.left().back(), c.effective * m.getEnvelope()) << c.set;
    EXPECT_NEAR(m.getEnvelope(), 0.5f, 1e-5f);
  }
}

}  // namespace env_follower_test
