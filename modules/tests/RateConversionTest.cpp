/*
 * Checks the zero-stuffing interpolator and the decimator, first alone and then back to back.
 * Blocks are pushed from a feeder through the module into a capture that stores what arrives.
 * Connections are made before the first push, and a Factor written to its parameter takes effect
 * at the next tick. Both modules start at a factor of 2, which the first expectations rely on.
 */
#include "modules/RateConversion.h"

#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

namespace rate_conversion_test {

TEST(InterpolateTest, StuffsZerosIntoFactorBlocks) {
  ut::Root root;
  InterpolateModule up(66, "Interpolate", 44100.0f, false, &root);
  ut::Feeder src(&root);
  ut::Capture cap(&root);
  src.out->connect(up.getMonoInputs()[0]);
  up.getMonoOutputs()[0]->connect(cap.in);
  const float x[4] = {1, 2, 3, 4};
  src.out->send(x, 4, 3, false);
  // At factor 2 the four samples fill eight positions, which go out as two blocks of the input's
  // own length of four.
  ASSERT_EQ(cap.blocks.size(), 2u);
  EXPECT_EQ(cap.blocks[0].left, (std::vector<float>{1, 0, 2, 0}));
  EXPECT_EQ(cap.blocks[1].left, (std::vector<float>{3, 0, 4, 0}));
  EXPECT_EQ(cap.blocks[1].tag, 3);

  up.findParam("Factor")->setValue(3.0f, 1);
  up.tick(128);
  cap.blocks.clear();
  std::vector<float> full(128, 1.0f);
  src.out->send(full.data(), 128, 0, false);
  ASSERT_EQ(cap.blocks.size(), 3u);
  EXPECT_EQ(cap.blocks[2].frames, 128);
  EXPECT_EQ(cap.blocks[1].left[1], 1.0f);  // position 129 = 43 * 3
}

TEST(DecimateTest, KeepsEveryFactorthSampleOfTheCollection) {
  ut::Root root;
  DecimateModule down(69, "Decimate", 44100.0f, true, &root);
  ut::Feeder src(&root);
  ut::Capture cap(&root);
  src.outS->connect(down.getStereoInputs()[0]);
  down.getStereoOutputs()[0]->connect(cap.inS);
  const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  const float ra[4] = {-1, -2, -3, -4}, rb[4] = {-5, -6, -7, -8};
  EXPECT_EQ(src.outS->send(a, ra, 4, 0, false), 0);
  EXPECT_TRUE(cap.blocks.empty());
  src.outS->send(nullptr, nullptr, 128, 0, true);  // silence passes and does not count
  EXPECT_EQ(down.getBlocksCollected(), 1);
  src.outS->send(b, rb, 4, 0, false);
  // The silent block passed at once; the decimated one followed only when the second sounding
  // block completed the collection.
  ASSERT_EQ(cap.blocks.size(), 2u);
  EXPECT_EQ(cap.blocks[1].left, (std::vector<float>{1, 3, 5, 7}));
  EXPECT_EQ(cap.blocks[1].right, (std::vector<float>{-1, -3, -5, -7}));

  src.outS->send(a, ra, 4, 0, false);
  down.findParam("Factor")->setValue(4.0f, 1);
  down.tick(128);  // a new factor drops the partial collection
  EXPECT_EQ(down.getBlocksCollected(), 0);
}

TEST(RateConversionTest, InterpolateThenDecimateGivesTheInputBack) {
  for (int factor = 2; factor <= 8; ++factor) {
    ut::Root root;
    InterpolateModule up(66, "Interpolate", 44100.0f, false, &root);
    DecimateModule down(68, "Decimate", 44100.0f, false, &root);
    ut::Feeder src(&root);
    ut::Capture cap(&root);
    src.out->connect(up.getMonoInputs()[0]);
    up.getMonoOutputs()[0]->connect(down.getMonoInputs()[0]);
    down.getMonoOutputs()[0]->connect(cap.in);
    up.findParam("Factor")->setValue(static_cast<float>(factor), 1);
    down.findParam("Factor")->setValue(static_cast<float>(factor), 1);
    up.tick(128);
    down.tick(128);
    // Each input block becomes factor blocks, which the decimator collects into one again. It
    // keeps positions 0, factor, 2 * factor and so on, where the input samples sit, so the match
    // is exact.
    const std::vector<float> x = ut::ramp(128, 0.5f, 0.01f);
    for (int b = 0; b < 3; ++b) src.out->send(x.data(), 128, 0, false);
    ASSERT_EQ(cap.blocks.size(), 3u) << factor;
    EXPECT_EQ(cap.blocks[2].left, x) << factor;
  }
}

}  // namespace rate_conversion_test
