// The compressor's scalar kernels.
#include "modules/CompressorKernels.h"

#include "modules/Compressor.h"

#include <limits>

namespace compressor_kernels {

void rootsOfScaled(Scalar, float* values, int count, float scale) noexcept {
  // Rounding in the running sum can leave it slightly below zero, so it is clamped before the
  // root; with 0 as the second argument std::max still passes a NaN through.
  for (int i = 0; i < count; ++i) values[i] = std::sqrt(std::max(scale * values[i] + 1e-20f, 0.0f));
}

float rootOfScaled(Scalar, float value, float scale) noexcept {
  return std::sqrt(std::max(scale * value + 1e-20f, 0.0f));
}

float largestOf(Scalar, const float* values, int count) noexcept {
  float m = -std::numeric_limits<float>::infinity();
  // A NaN compares false and leaves m alone, which std::max(values[i], m) would not.
  for (int i = 0; i < count; ++i) m = values[i] > m ? values[i] : m;
  return m;
}

void lookUpTargets(Scalar, float* levels, int count, const float* table, int) noexcept {
  // The flat count goes unused, as a plain look-up gives the same gain: level 0.5 reads step 250.
  for (int i = 0; i < count; ++i) levels[i] = table[Compressor::stepFor(levels[i])];
}

void stepGains(Scalar, GainStep& step, const float* targets, float* gains, int frames) noexcept {
  for (int i = 0; i < frames; ++i) gains[i] = step(targets[i]);
}

void detectAndStep(Scalar, RunningSum& detector, GainStep& step, const float* levels, float scale,
                   const float* table, int, float* targets, float* gains, int frames) noexcept {
  // The gain never feeds back into the detector, so finding all targets first changes no result.
  for (int i = 0; i < frames; ++i)
    targets[i] = table[Compressor::stepFor(rootOfScaled(Scalar{}, detector.next(levels[i]), scale))];
  stepGains(Scalar{}, step, targets, gains, frames);
}

void stereoLevels(Scalar, const float* left, const float* right, float* level, int frames) noexcept {
  stereoLevelsLoop(left, right, level, frames);
}

void applyGuardedStereo(Scalar, const float* left, const float* right, const float* gains, float makeUp,
                        float* outLeft, float* outRight, int frames) noexcept {
  // The SSE2 kernel repeats this loop's arithmetic in its eight-frame passes, so both must change
  // together.
  applyGuardedStereoLoop(left, right, gains, makeUp, outLeft, outRight, frames);
}

}  // namespace compressor_kernels
