// The kernels of the compressor's block path (Compressor.h): the detector's roots and gain
// look-ups, the held gain step and the stereo level and gain loops. Each entry runs the
// kernel set in effect (wide_kernels::dispatch); the scalar kernels are in
// CompressorKernels.cpp, the SSE2 ones in CompressorKernelsSse2.cpp, the wide ones (256-bit
// vectors, no fused multiply-adds) in CompressorKernelsAvx2.cpp. Every set gives the bits
// of the scalar one.
#pragma once

#include "engine/kernel/WideKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>

namespace compressor_kernels {

using wide_kernels::Scalar;
using wide_kernels::Sse2;
using wide_kernels::Wide;

// The detector's running sum (Sensor) with its state in locals for a block's loop.
struct RunningSum {
  float* ring;
  int length;
  float sum;
  int position;
  float next(float value) noexcept {
    const float old = ring[position];
    const float in = value + 0.0001f;
    ring[position] = in;
    sum = (in + sum) - old;
    if (++position >= length) position = 0;
    return sum;
  }
};

// The held gain step of one frame, with the state in locals. A target below the gain within
// the hold leaves the gain as it is (adding (t - g) * 0, a signed zero, changes no finite
// gain).
struct GainStep {
  float g;
  int counter;
  const float fall;
  const float rise;
  const int hold;
  // Four-frame groups left to step one by one before the SSE2 kernel tries four at once again.
  int pause = 0;
  float operator()(float t) noexcept {
    if (counter > 0) --counter;
    const bool falls = t < g;
    const float coef = falls ? (counter <= 0 ? fall : 0.0f) : rise;
    counter = falls ? counter : hold;
    g += (t - g) * coef;
    if (std::fabs(g) < dynamics::kGuardSpan) g = g + dynamics::kDenormalGuard;  // else no change
    return g;
  }
};

// The detector's input of a plain stereo block: the larger magnitude of the guarded pair.
[[gnu::always_inline]] inline void stereoLevelsLoop(const float* left, const float* right, float* level,
                                                    int frames) noexcept {
  const float guard = dynamics::kDenormalGuard;
  for (int i = 0; i < frames; ++i) level[i] = std::max(std::fabs(left[i] + guard), std::fabs(right[i] + guard));
}

// out[i] = gains[i] * (makeUp * (in[i] + guard)) in both channels of a plain stereo block.
[[gnu::always_inline]] inline void applyGuardedStereoLoop(const float* left, const float* right, const float* gains,
                                                          float makeUp, float* outLeft, float* outRight,
                                                          int frames) noexcept {
  const float guard = dynamics::kDenormalGuard;
  for (int i = 0; i < frames; ++i) {
    const float l = left[i] + guard;
    const float r = right[i] + guard;
    outLeft[i] = gains[i] * (makeUp * l);
    outRight[i] = gains[i] * (makeUp * r);
  }
}

// ---- The kernels of each set

void rootsOfScaled(Scalar, float* values, int count, float scale) noexcept;
float rootOfScaled(Scalar, float value, float scale) noexcept;
float largestOf(Scalar, const float* values, int count) noexcept;
void lookUpTargets(Scalar, float* levels, int count, const float* table, int flat) noexcept;
void detectAndStep(Scalar, RunningSum& detector, GainStep& step, const float* levels, float scale,
                   const float* table, int flat, float* targets, float* gains, int frames) noexcept;
void stepGains(Scalar, GainStep& step, const float* targets, float* gains, int frames) noexcept;
void stereoLevels(Scalar, const float* left, const float* right, float* level, int frames) noexcept;
void applyGuardedStereo(Scalar, const float* left, const float* right, const float* gains, float makeUp,
                        float* outLeft, float* outRight, int frames) noexcept;

#if defined(__SSE2__)
void rootsOfScaled(Sse2, float* values, int count, float scale) noexcept;
float rootOfScaled(Sse2, float value, float scale) noexcept;
float largestOf(Sse2, const float* values, int count) noexcept;
void lookUpTargets(Sse2, float* levels, int count, const float* table, int flat) noexcept;
void detectAndStep(Sse2, RunningSum& detector, GainStep& step, const float* levels, float scale,
                   const float* table, int flat, float* targets, float* gains, int frames) noexcept;
void stepGains(Sse2, GainStep& step, const float* targets, float* gains, int frames) noexcept;
void stereoLevels(Sse2, const float* left, const float* right, float* level, int frames) noexcept;
void applyGuardedStereo(Sse2, const float* left, const float* right, const float* gains, float makeUp,
                        float* outLeft, float* outRight, int frames) noexcept;
#endif

#if defined(RX_WIDE_KERNELS)
RX_WIDE_TARGET_EXACT void stereoLevels(Wide, const float* left, const float* right, float* level,
                                       int frames) noexcept;
RX_WIDE_TARGET_EXACT void applyGuardedStereo(Wide, const float* left, const float* right, const float* gains,
                                             float makeUp, float* outLeft, float* outRight, int frames) noexcept;
#endif

// ---- The entries the compressor calls

// values[i] = sqrt(max(scale * values[i] + 1e-20, 0)) over a block. The library's sqrt may
// set errno, which keeps the compiler from running it four at a time: with SSE the vector
// unit takes them.
inline void rootsOfScaled(float* values, int count, float scale) noexcept {
  wide_kernels::dispatch([&](auto set) { rootsOfScaled(set, values, count, scale); });
}
// rootsOfScaled() of one value.
inline float rootOfScaled(float value, float scale) noexcept {
  return wide_kernels::dispatch([&](auto set) { return rootOfScaled(set, value, scale); });
}
// The largest of `count` values, NaNs passed over; -infinity for none.
inline float largestOf(const float* values, int count) noexcept {
  return wide_kernels::dispatch([&](auto set) { return largestOf(set, values, count); });
}
// levels[i] = table[Compressor::stepFor(levels[i])] over a block, the table of
// Compressor::kSteps gains. The first `flat` steps (at least one) hold the first step's gain.
inline void lookUpTargets(float* levels, int count, const float* table, int flat) noexcept {
  wide_kernels::dispatch([&](auto set) { lookUpTargets(set, levels, count, table, flat); });
}
// The detector's running sums and the gain steps of a block in one loop: each level's sum
// through rootsOfScaled() and lookUpTargets() to its target (in targets, room for `frames`),
// and the gain stepped towards it into gains. The steps trail the sums by a few frames, so
// that their chains overlap.
inline void detectAndStep(RunningSum& detector, GainStep& step, const float* levels, float scale,
                          const float* table, int flat, float* targets, float* gains, int frames) noexcept {
  wide_kernels::dispatch([&](auto set) {
    detectAndStep(set, detector, step, levels, scale, table, flat, targets, gains, frames);
  });
}
// The steps of `frames` frames towards their targets, as step() one by one.
inline void stepGains(GainStep& step, const float* targets, float* gains, int frames) noexcept {
  wide_kernels::dispatch([&](auto set) { stepGains(set, step, targets, gains, frames); });
}
// See stereoLevelsLoop.
inline void stereoLevels(const float* left, const float* right, float* level, int frames) noexcept {
  wide_kernels::dispatch([&](auto set) { stereoLevels(set, left, right, level, frames); });
}
// See applyGuardedStereoLoop. Each output is the same as its input or lies apart from every
// input.
inline void applyGuardedStereo(const float* left, const float* right, const float* gains, float makeUp,
                               float* outLeft, float* outRight, int frames) noexcept {
  wide_kernels::dispatch(
      [&](auto set) { applyGuardedStereo(set, left, right, gains, makeUp, outLeft, outRight, frames); });
}

}  // namespace compressor_kernels
