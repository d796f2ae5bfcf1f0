/*
 * Checks the two saturation curves against fixed points and the way their drive follows the
 * parameters. A Rig puts one mono or stereo module between a feeder and a capture, and run() sends
 * a signal through the mono path. Parameter changes reach the drive at a slow tick, so the tests
 * call tick() or clock the root before they look at the result.
 */
#include "modules/Saturation.h"
#include "modules/tests/DynamicsTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace saturation_test {

using namespace dyt;

struct Rig {
  explicit Rig(bool stereo)
      : feeder(&root), capture(&root), module(stereo ? 40 : 28, "Saturation", 44100.0, stereo, &root) {
    if (stereo) {
      feeder.outS->connect(module.getStereoInputs()[0]);
      module.getStereoOutputs()[0]->connect(capture.inS);
    } else {
      feeder.out->connect(module.getMonoInputs()[0]);
      module.getMonoOutputs()[0]->connect(capture.in);
    }
  }
  std::vector<float> run(const std::vector<float>& in) {
    capture.blocks.clear();
    pushMono(feeder.out, in);
    return capture.samples();
  }
  // Members are built in declaration order, so root must stay first: the others receive its
  // address.
  Root root;
  Feeder feeder;
  Capture capture;
  Saturate module;
};

TEST(Saturation, CurvesAAndBAtChosenPoints) {
  const std::vector<float> points = {-1.0f, -0.5f, -0.1f, 0.0f, 0.05f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f};
  struct Row {
    int type;
    float amount;
    std::vector<float> expected;  // nan: only printed
  };
  const float n = std::nanf("");
  // The expected values at 0.5 fit x(1 + d) / (1 + d|x|) with d = 10 for type 0, and x(1 + d|x|) /
  // (1 + dx²) with d = 40 for type 1. For x = 0.1 that gives 1.1 / 2 = 0.55 and 0.5 / 1.4 =
  // 0.35714.
  const Row rows[] = {
      {0, 0.0f, points},
      {1, 0.0f, points},
      {0, 0.5f, {-1.0f, -0.91667f, -0.55f, 0.0f, 0.36667f, 0.55f, 0.78571f, 0.91667f, 0.99f, 1.0f}},
      {1, 0.5f, {-1.0f, -0.95455f, -0.35714f, 0.0f, n, 0.35714f, n, 0.95455f, n, 1.0f}},
      {0, 0.999f, {-1.0f, n, n, 0.0f, n, n, n, n, n, 1.0f}},
      {1, 0.999f, {-1.0f, n, n, 0.0f, n, n, n, n, n, 1.0f}},
  };
  std::printf("\n%-12s", "type/amount");
  for (float x : points) std::printf("%9.3f", x);
  std::printf("\n");
  for (const Row& row : rows) {
    Rig rig(false);
    setParam(rig.module, "Amount", row.amount);
    selectEntry(rig.module, "Type", row.type);
    // Without this tick the module would still shape with its previous drive.
    rig.module.tick(128);
    const std::vector<float> out = rig.run(points);
    std::printf("%s %-10.3f", row.type ? "B" : "A", row.amount);
    for (size_t i = 0; i < points.size(); ++i) {
      std::printf("%9.4f", out[i]);
      if (!std::isnan(row.expected[i])) {
        EXPECT_NEAR(out[i], row.expected[i], 1e-4) << i;
      }
      // The bound and the order check also cover the points marked nan. The order check relies on
      // points being ascending.
      EXPECT_LE(std::fabs(out[i]), 1.0f + 1e-6f);
      if (i > 0) {
        EXPECT_GE(out[i], out[i - 1]);  // monotonic
      }
    }
    std::printf("\n");
  }
}

TEST(Saturation, DriveFollowsAmountAndTypeAtTheNextSlowTick) {
  Rig rig(false);
  rig.root.clockBlock();
  EXPECT_EQ(rig.module.getDrive(), 0.0f);
  setParam(rig.module, "Amount", 0.5f);
  EXPECT_EQ(rig.module.getDrive(), 0.0f);
  // A slow tick falls within these eight blocks; the read just before shows that setting the
  // parameter alone changes nothing.
  for (int i = 0; i < 8; ++i) rig.root.clockBlock();
  EXPECT_FLOAT_EQ(rig.module.getDrive(), 10.0f);
  selectEntry(rig.module, "Type", 1);  // without moving "Amount"
  rig.module.tick(128);
  EXPECT_FLOAT_EQ(rig.module.getDrive(), 40.0f);
  setParam(rig.module, "Amount", 0.999f);
  rig.module.tick(128);
  // The value fits 40 * 0.999 / (1 - 0.999) = 39960. The small divisor magnifies float rounding,
  // hence the tolerance of 1.
  EXPECT_NEAR(rig.module.getDrive(), 39960.0f, 1.0f);
}

TEST(Saturation, StereoShapesBothChannelsAndSilencePassesSilent) {
  Rig rig(true);
  setParam(rig.module, "Amount", 0.5f);
  rig.module.tick(128);
  const std::vector<float> l = {0.1f, -0.5f}, r = {-0.1f, 0.25f};
  rig.feeder.outS->send(l.data(), r.data(), 2, 11, false);
  ASSERT_EQ(rig.capture.blocks.size(), 1u);
  EXPECT_EQ(rig.capture.blocks[0].tag, 11);
  EXPECT_NEAR(rig.capture.samples()[0], 0.55f, 1e-6);
  EXPECT_NEAR(rig.capture.rightSamples()[0], -0.55f, 1e-6);
  EXPECT_NEAR(rig.capture.rightSamples()[1], 0.78571f, 1e-5);
  rig.feeder.outS->send(nullptr, nullptr, 128, 3, true);
  EXPECT_TRUE(rig.capture.blocks[1].silent);
  // The silent block went in with tag 3 but comes out with 0, whereas the audible one kept its 11.
  EXPECT_EQ(rig.capture.blocks[1].tag, 0);
  EXPECT_EQ(rig.feeder.outS->send(nullptr, nullptr, 0, 13, false), 13);
  EXPECT_EQ(rig.module.getHelpText(), "Saturate");
  EXPECT_EQ(rig.module.getParamList()[1]->getHelpText(), "SaturateB");
}

}  // namespace saturation_test
