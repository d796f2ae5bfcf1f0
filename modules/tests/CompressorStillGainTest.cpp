// The block path's shortcuts against the per-frame calls, which remain the reference: outputs,
// gains, hold count and gain stay bit for bit theirs. The targets of a block are looked up as the
// per-frame step looks them up, also past the table's last step and for a NaN level. Blocks in
// which the gain stands still (every target equal, the step rounding back to the gain) skip the
// steps, and those whose levels all select the table's first gain the look-ups too, next to the
// cases that must not skip: a gain inside the guard's span, a falling target, a NaN, a level one
// step further. Slow rises are taken four frames at a time.
#include "modules/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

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

// One block of n frames through both: the per-frame calls on `frame`, the block path on
// `block`. Their gains, outputs, gain and hold count must be the same bit for bit.
void expectBlockMatchesFrames(Compressor& frame, Compressor& block, const float (&in)[2][128], int n,
                              bool stereo) {
  float outA[2][128], outB[2][128], gainA[128], gainB[128];
  for (int i = 0; i < n; ++i) {
    float l = in[0][i], r = in[1][i];
    gainA[i] = stereo ? frame.processStereo(l, r) : frame.processMono(l);
    outA[0][i] = l;
    outA[1][i] = r;
  }
  block.processBlock(in[0], stereo ? in[1] : nullptr, nullptr, nullptr, outB[0], outB[1], gainB, n);
  const size_t bytes = sizeof(float) * static_cast<size_t>(n);
  ASSERT_EQ(std::memcmp(gainA, gainB, bytes), 0);
  ASSERT_EQ(std::memcmp(outA[0], outB[0], bytes), 0);
  if (stereo) {
    ASSERT_EQ(std::memcmp(outA[1], outB[1], bytes), 0);
  }
  ASSERT_EQ(std::memcmp(&frame.gain, &block.gain, sizeof(float)), 0);
  ASSERT_EQ(frame.holdCounter, block.holdCounter);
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
      float in[2][128];
      for (int i = 0; i < n; ++i) {
        for (auto& channel : in) {
          seed = seed * 1664525u + 1013904223u;
          channel[i] = k.inputLevel * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
      }
      ASSERT_NO_FATAL_FAILURE(expectBlockMatchesFrames(*frame, *block, in, n, k.stereo)) << "round " << round;
    }
  }
}

// A block whose levels all select steps of the table's first gain skips the look-ups; a
// level on the first step past them must not, nor one on the last of them be missed. The
// first step past them lies a hair below unity: the gain does not move, but the step falls,
// so the hold count is not restarted.
TEST(CompressorStillGain, LevelsAroundTheFirstStepOffUnityGainMatchTheFrameByFrameStep) {
  const StillCase base{"", 0.0f, 1.0f, 50, 0, false, true};
  const auto reference = makeCompressor(base);
  const float* table = reference->gainTable();
  int firstOff = 1;
  while (firstOff < Compressor::kSteps && table[firstOff] == table[0]) ++firstOff;
  ASSERT_LT(firstOff, Compressor::kSteps);
  for (int step = firstOff - 1; step <= firstOff; ++step) {
    SCOPED_TRACE(step);
    // A steady magnitude a gives a level of about sqrt(a + 0.0001): mid-step here.
    const float level = (static_cast<float>(step) + 0.5f) / 500.0f;
    const float a = level * level - 0.0001f;
    auto frame = makeCompressor(base);
    auto block = makeCompressor(base);
    for (int round = 0; round < 4; ++round) {
      float in[2][128];
      for (int i = 0; i < 128; ++i) {
        in[0][i] = i % 2 ? a : -a;
        in[1][i] = -in[0][i];
      }
      ASSERT_NO_FATAL_FAILURE(expectBlockMatchesFrames(*frame, *block, in, 128, true)) << "round " << round;
    }
    EXPECT_EQ(block->holdCounter, step == firstOff ? 0 : 50);
  }
}

// One loud frame in an otherwise quiet block lowers the gain wherever it falls: the block
// path must see it among the levels it skims for a still block.
TEST(CompressorStillGain, ALoneLoudFrameAnywhereInTheBlockLowersTheGain) {
  struct Spike {
    int frames, at;
  };
  const Spike spikes[] = {{128, 0},   {128, 3}, {128, 64}, {128, 124}, {128, 127},
                          {127, 126}, {6, 5},   {3, 2},    {1, 0}};
  for (const Spike& k : spikes) {
    SCOPED_TRACE(std::to_string(k.frames) + " frames, loud at " + std::to_string(k.at));
    const StillCase base{"", 0.0f, 1.0f, 0, 0, false, true};
    auto frame = makeCompressor(base);
    auto block = makeCompressor(base);
    float in[2][128];
    for (int i = 0; i < k.frames; ++i) {
      in[0][i] = i % 2 ? 0.01f : -0.01f;
      in[1][i] = 0.005f;
    }
    // Above the knee even when averaged over the detector's 44 frames.
    in[1][k.at] = 20.0f;
    ASSERT_NO_FATAL_FAILURE(expectBlockMatchesFrames(*frame, *block, in, k.frames, true));
    EXPECT_LT(block->gain, 1.0f);
  }
}

// Slow rises, which the block path takes four frames at a time where the gain moves by the
// same number of floats in each, give the per-frame calls' bits too: over stretches where
// that amount changes, across a power of two, towards targets that vary, after a fall and
// with a hold count running; in uneven block sizes, so the four-frame groups shift.
TEST(CompressorStillGain, SlowRisesMatchTheFrameByFrameStepBitForBit) {
  struct RiseCase {
    const char* name;
    float gain;
    float riseCoef;      // 0 keeps the one the release gives
    float amplitude[3];  // of the input, round after round: quiet inputs aim at a target of one
    int holdSamples, holdCounter;
    bool stereo;
  };
  const float belowHalf = 0.5f - 40 * 0x1p-25f;  // 40 floats below one half
  const RiseCase cases[] = {
      {"a few floats a step", 0.999f, 0.0f, {0.01f, 0.01f, 0.01f}, 0, 0, true},
      {"tens of floats a step", 0.99f, 0.0f, {0.01f, 0.01f, 0.01f}, 0, 0, true},
      {"hundreds of floats a step", 0.9f, 0.0f, {0.01f, 0.01f, 0.01f}, 0, 0, false},
      {"from deep down", 0.3f, 0.0f, {0.01f, 0.01f, 0.01f}, 0, 0, true},
      {"across one half", belowHalf, 1e-6f, {0.01f, 0.01f, 0.01f}, 0, 0, true},
      {"towards targets below one that vary", 0.3f, 0.0f, {1.5f, 1.2f, 2.5f}, 0, 0, true},
      {"falls on loud rounds, rises on quiet ones", 1.0f, 0.0f, {1.5f, 0.01f, 0.01f}, 0, 0, true},
      {"a hold count running", 0.99f, 0.0f, {0.01f, 0.01f, 0.01f}, 50, 7, false},
      {"a hold through loud and quiet rounds", 0.9f, 0.0f, {0.01f, 2.0f, 0.01f}, 30, 0, true},
  };
  const int sizes[] = {128, 4, 3, 128, 5, 128, 64, 1, 127, 128};
  for (const RiseCase& k : cases) {
    SCOPED_TRACE(k.name);
    auto make = [&k] {
      auto c = makeCompressor({k.name, 0.0f, k.gain, k.holdSamples, k.holdCounter, false, k.stereo});
      if (k.riseCoef > 0.0f) c->riseCoef = k.riseCoef;
      return c;
    };
    auto frame = make();
    auto block = make();
    unsigned seed = 4242;
    for (int round = 0; round < 40; ++round) {
      const int n = sizes[round % 10];
      const float amplitude = k.amplitude[round % 3];
      float in[2][128];
      for (int i = 0; i < n; ++i) {
        for (auto& channel : in) {
          seed = seed * 1664525u + 1013904223u;
          channel[i] = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
      }
      ASSERT_NO_FATAL_FAILURE(expectBlockMatchesFrames(*frame, *block, in, n, k.stereo)) << "round " << round;
    }
    // The gain moved in every case.
    EXPECT_NE(block->gain, k.gain);
  }
}

}  // namespace compressor_still_gain_test
