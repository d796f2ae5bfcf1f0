// The targets of a block are looked up as the per-frame step looks them up, also past the
// table's last step and for a NaN level. Blocks in which the compressor's gain stands still (every target equal, the step rounding
// back to the gain) skip the per-frame steps; outputs, gains, hold count and gain stay bit
// for bit those of the per-frame calls, which remain the reference, also next to the cases
// that must not skip: a gain inside the guard's span, a falling target, a NaN.
#include "modules/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace compressor_still_gain_test {

struct StillCase {
  const char* name;
  float inputLevel;  // peak of the noise fed in
  float gain;        // the gain the block starts from
  int holdSamples;
  int holdCounter;
  bool zeroRise;  // riseCoef 0: every rising step rounds back to the gain
  bool stereo;
};

std::unique_ptr<Compressor> makeCompressor(const StillCase& k) {
  // A peak catcher as the kit slots use it: -3 dB, ratio 2, 10 ms attack, 100 ms release.
  auto c = std::make_unique<Compressor>(44100.0f, static_cast<float>(std::pow(10.0, -3.0 / 20.0)),
                                        0.5f, 10.0f, 100.0f, 6.0f, false, false);
  c->recompute();
  c->gain = k.gain;
  c->holdSamples = k.holdSamples;
  c->holdCounter = k.holdCounter;
  if (k.zeroRise) c->riseCoef = 0.0f;
  return c;
}

TEST(CompressorStillGain, BlocksMatchTheFrameByFrameStepBitForBit) {
  const float belowOne = std::nextafter(1.0f, 0.0f);
  const StillCase cases[] = {
      {"quiet input, gain at one", 0.01f, 1.0f, 0, 0, false, true},
      {"quiet mono input, gain at one", 0.01f, 1.0f, 0, 0, false, false},
      {"gain one step below its target, too slow to reach it", 0.01f, belowOne, 0, 0, false, true},
      {"a running hold count restarts", 0.01f, 1.0f, 50, 7, false, true},
      {"no rise, gain inside the guard's span", 0.01f, 1e-30f, 0, 0, true, true},
      {"no rise, gain of zero", 0.01f, 0.0f, 0, 0, true, true},
      {"no rise, gain of minus zero", 0.01f, -0.0f, 0, 0, true, false},
      {"no rise, gain just above the guard's span", 0.01f, 0x1p-39f, 0, 0, true, true},
      {"loud input: targets fall below the gain", 1.5f, 1.0f, 0, 0, false, true},
      {"NaN gain", 0.01f, std::numeric_limits<float>::quiet_NaN(), 0, 0, false, true},
      {"levels past the table's last step", 6.0f, 1.0f, 0, 0, false, true},
      {"an infinite input: the detector turns NaN", std::numeric_limits<float>::infinity(), 1.0f, 0, 0,
       false, false},
  };
  const int sizes[] = {128, 1, 37, 128, 128, 64, 128, 5};
  for (const StillCase& k : cases) {
    SCOPED_TRACE(k.name);
    auto frame = makeCompressor(k);
    auto block = makeCompressor(k);
    unsigned seed = 777;
    for (int round = 0; round < 24; ++round) {
      const int n = sizes[round % 8];
      float in[2][128], outA[2][128], outB[2][128], gainA[128], gainB[128];
      for (int i = 0; i < n; ++i) {
        for (auto& channel : in) {
          seed = seed * 1664525u + 1013904223u;
          channel[i] = k.inputLevel * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
      }
      // The reference: one step a frame.
      for (int i = 0; i < n; ++i) {
        float l = in[0][i], r = in[1][i];
        gainA[i] = k.stereo ? frame->processStereo(l, r) : frame->processMono(l);
        outA[0][i] = l;
        outA[1][i] = r;
      }
      block->processBlock(in[0], k.stereo ? in[1] : nullptr, nullptr, nullptr, outB[0], outB[1],
                          gainB, n);
      ASSERT_EQ(std::memcmp(gainA, gainB, sizeof(float) * n), 0) << "round " << round;
      ASSERT_EQ(std::memcmp(outA[0], outB[0], sizeof(float) * n), 0) << "round " << round;
      if (k.stereo) {
        ASSERT_EQ(std::memcmp(outA[1], outB[1], sizeof(float) * n), 0) << "round " << round;
      }
      ASSERT_EQ(std::memcmp(&frame->gain, &block->gain, sizeof(float)), 0) << "round " << round;
      ASSERT_EQ(frame->holdCounter, block->holdCounter) << "round " << round;
    }
  }
}

}  // namespace compressor_still_gain_test
