// The meter's block scan in groups (four frames, or eight on the wide kernels) against the
// frame-by-frame walk.
#include "modules/BlockKernels.h"
#include "modules/tests/KernelSetTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace meter_step_test {

using block_kernels::meterStep;
using block_kernels::meterStepFrameByFrame;

// Compares floats by representation: a NaN matches the same NaN, and -0 differs from +0, where a
// plain float comparison would say the opposite in both cases.
uint32_t bitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

struct Block {
  const char* what;
  std::vector<float> frames;
};

// Most lengths are not multiples of four or eight, so both the grouped part and the leftover
// frames get exercised; the empty block covers a count of zero.
std::vector<Block> blocks() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Block> list = {
      {"empty", {}},
      {"three frames only", {0.2f, -0.7f, 0.1f}},
      {"zeros of both signs", {0.0f, -0.0f, 0.0f, -0.0f, -0.0f}},
      {"NaN among values", {0.3f, nan, -0.9f, nan, 0.05f, nan, nan, nan, 0.4f}},
      {"all NaN", {nan, nan, nan, nan, nan, nan, nan, nan}},
      {"infinities", {0.5f, -inf, 0.25f, inf, 0.0f, 1.0f, 2.0f, -3.0f}},
      {"peak in the leftover frames", {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, -0.95f}},
      {"equal magnitudes", {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f}},
  };
  Block ramp{"a 128-frame swell and fade", {}};
  // The sine runs through about one full turn (0.05 * 127 = 6.35) while the sign flips on every
  // frame, so neighbouring frames differ in sign as well as in size.
  for (int i = 0; i < 128; ++i) ramp.frames.push_back((i % 2 ? -1.0f : 1.0f) * std::sin(0.05f * i) * 0.8f);
  list.push_back(ramp);
  // Flushing denormals to zero in one walk but not in the other would show up here.
  Block tiny{"denormals", {1e-40f, -2e-40f, 0.0f, 3e-41f, -1e-45f}};
  list.push_back(tiny);
  // Eight and more: the peak in each lane of a group, and after the last group.
  Block wide{"a peak in each of eight lanes", {}};
  for (int i = 0; i < 21; ++i) wide.frames.push_back(i % 9 == 4 ? -0.6f - 0.01f * i : 0.05f * (i % 5));
  list.push_back(wide);
  Block nans{"NaN in every lane but one", {}};
  // The first eight frames are all NaN; the one number, frame 13, sits in lane 5 of the second
  // group of eight, or lane 1 of the fourth group of four.
  for (int i = 0; i < 16; ++i) nans.frames.push_back(i == 13 ? 0.7f : std::numeric_limits<float>::quiet_NaN());
  list.push_back(nans);
  return list;
}

class MeterStep : public KernelSetTest {};

TEST_P(MeterStep, GroupsMatchTheFrameByFrameWalkBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The starting levels lie below, equal to and above the block peaks, and include negative,
  // infinite and NaN states.
  const float starts[] = {0.0f, -0.0f, 0.3f, 0.5f, 0.9f, 1.0f, 5.0f, 1e-40f, inf, -1.0f, nan};
  for (const Block& b : blocks())
    for (bool down : {false, true})
      for (float start : starts) {
        // Each walk updates its level in place, so each needs its own copy of the same start.
        float expected = start, got = start;
        const int n = static_cast<int>(b.frames.size());
        const bool expectedHit = meterStepFrameByFrame(b.frames.data(), n, down, expected);
        const bool hit = meterStep(b.frames.data(), n, down, got);
        EXPECT_EQ(hit, expectedHit) << b.what << (down ? " down" : " up") << " from " << start;
        EXPECT_EQ(bitsOf(got), bitsOf(expected)) << b.what << (down ? " down" : " up") << " from " << start;
      }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, MeterStep, ::testing::Values(false, true), kernelSetName);

}  // namespace meter_step_test
