/*
 * Checks that a mono and a stereo panner apply the same linear gains, the mono one spreading one
 * input over both sides and the stereo one scaling each side by itself. A new Position takes
 * effect at a tick and is then reached by a ramp that only sounding frames advance. The tests of
 * settled gains therefore set, tick and push one block to use up the ramp before comparing the
 * next.
 */
#include "modules/Panners.h"

#include "modules/tests/KernelSetTest.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace panners_test {

using rtk::Capture;
using rtk::pushMono;
using rtk::pushStereo;

// The positions are quarters, which float holds exactly, so results can be compared with EXPECT_EQ
// and no tolerance.
struct LawCase {
  float position, left, right;
};

// Linear law: left 1 - p, right p.
const LawCase kLaw[] = {{0.0f, 1.0f, 0.0f},   {0.25f, 0.75f, 0.25f}, {0.5f, 0.5f, 0.5f},
                        {0.75f, 0.25f, 0.75f}, {1.0f, 0.0f, 1.0f}};

TEST(PannerTest, PanLawValuesOnceTheRampHasRun) {
  for (const LawCase& c : kLaw) {
    Panner m(11, "Panner", 44100.0, nullptr);
    Capture cap;
    rtk::capture(m, cap);
    rtk::setParam(m, "Position", c.position);
    m.tick(128);
    const std::vector<float> ones(128, 1.0f);
    pushMono(m, 0, ones.data(), 128);  // carries the ramp
    pushMono(m, 0, ones.data(), 128);
    const rtk::Block& b = cap.blocks.back();
    EXPECT_EQ(b.left, std::vector<float>(128, c.left)) << c.position;
    EXPECT_EQ(b.right, std::vector<float>(128, c.right)) << c.position;
  }
}

TEST(PannerTest, DefaultCentreGivesHalfOnEachSideWithoutARamp) {
  Panner m(11, "Panner", 44100.0, nullptr);
  EXPECT_EQ(m.getRampCount(), 0);
  Capture cap;
  rtk::capture(m, cap);
  const float x[2] = {1.0f, -0.5f};
  EXPECT_EQ(pushMono(m, 0, x, 2, 31), 0);
  EXPECT_EQ(cap.blocks[0].tag, 31);
  EXPECT_EQ(cap.blocks[0].left, (std::vector<float>{0.5f, -0.25f}));
  EXPECT_EQ(cap.blocks[0].right, (std::vector<float>{0.5f, -0.25f}));
}

// On each kernel set, whole blocks and a length the SSE2 passes of eight do not divide.
class PannerSKernels : public KernelSetTest {};

TEST_P(PannerSKernels, ScalesEachSideAndNeverMovesOneIntoTheOther) {
  // 101 is 12 passes of eight and five frames over, which have to be scaled the same way as the
  // rest.
  for (const int frames : {128, 101}) {
    for (const LawCase& c : kLaw) {
      PannerS m(139, "Panner", 44100.0, nullptr);
      Capture cap;
      rtk::capture(m, cap);
      rtk::setParam(m, "Position", c.position);
      m.tick(128);
      std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
      for (size_t i = 0; i < l.size(); ++i) {
        // The sides carry different slopes of opposite sign, so a share of one leaking into the
        // other changes the result; at Position 0 the right side must be all zeros.
        l[i] = 0.8f - 0.004f * static_cast<float>(i);
        r[i] = -0.4f + 0.002f * static_cast<float>(i);
      }
      pushStereo(m, 0, l.data(), r.data(), frames);
      pushStereo(m, 0, l.data(), r.data(), frames);
      std::vector<float> wantL(l.size()), wantR(r.size());
      for (size_t i = 0; i < l.size(); ++i) {
        wantL[i] = c.left * l[i];
        wantR[i] = c.right * r[i];
      }
      EXPECT_EQ(cap.blocks.back().left, wantL) << c.position << " " << frames;
      EXPECT_EQ(cap.blocks.back().right, wantR) << c.position << " " << frames;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, PannerSKernels, ::testing::Bool(), kernelSetName);

// From 0.5 to 1: the left gain falls by 0.025 a frame to 0 over 20 frames.
TEST(PannerTest, PositionChangeRampsOverTwentyFrames) {
  rtk::Root root;
  Panner m(11, "Panner", 44100.0, &root);
  Capture cap;
  rtk::capture(m, cap);
  rtk::setParam(m, "Position", 1.0f);
  root.engine().getParamClock().tick(128);
  EXPECT_EQ(m.getRampCount(), 20);

  pushMono(m, 0, nullptr, 128, 0, true);  // silence does not advance the ramp
  EXPECT_EQ(m.getRampCount(), 20);
  const std::vector<float> ones(128, 1.0f);
  pushMono(m, 0, ones.data(), 128);
  const rtk::Block& b = cap.blocks.back();
  for (int i = 0; i < 24; ++i) {
    // The gain steps before it is applied: frame 0 already has 0.475, frame 19 reaches 0, and the
    // last four frames stay there.
    const float left = i < 20 ? 0.5f - 0.025f * static_cast<float>(i + 1) : 0.0f;
    EXPECT_NEAR(b.left[i], left, 1e-6f) << i;
    EXPECT_NEAR(b.right[i], 1.0f - left, 1e-6f) << i;
  }
  EXPECT_EQ(m.getRampCount(), 0);
  pushMono(m, 0, ones.data(), 128);
  // No tolerance here: the ramp ends on the target itself, with no rounding left over from its 20
  // steps.
  EXPECT_EQ(cap.blocks.back().left[0], 0.0f);
  EXPECT_EQ(cap.blocks.back().right[0], 1.0f);
}

TEST(PannerTest, SilenceGivesASilentFullPairWithTagZero) {
  Panner m(11, "Panner", 44100.0, nullptr);
  Capture cap;
  rtk::capture(m, cap);
  pushMono(m, 0, nullptr, 17, 5, true);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_TRUE(cap.blocks[0].silent);
  // Neither the 17 frames nor tag 5 carry over, whereas a sounding block keeps both its length and
  // its tag.
  EXPECT_EQ(cap.blocks[0].frames, 128);
  EXPECT_EQ(cap.blocks[0].tag, 0);
}

}  // namespace panners_test
