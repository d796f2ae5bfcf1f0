// The scalar block kernels: the plain loops of BlockKernels.h.
#include "modules/BlockKernels.h"

namespace block_kernels {

// Moves level to each magnitude at or beyond it, so it ends as the smallest (down) or largest of
// its old value and the block. Going up from 0.5, the samples 0.2, -0.7 and 0.6 leave 0.7. An
// equal magnitude also counts as a hit; with n of 0 the result is false and level is unchanged.
bool meterStepFrameByFrame(const float* raw, int n, bool down, float& level) {
  bool hit = false;
  for (int i = 0; i < n; ++i) {
    const float m = std::fabs(raw[i]);
    if (down ? m <= level : m >= level) {
      level = m;
      hit = true;
    }
  }
  return hit;
}

// The unnamed Scalar argument only selects this overload; the loop does the work, and its result
// is returned as it is.
int addToRing(Scalar, float* sum, int ring, int pos, const float* in, float gain, int frames) noexcept {
  return addToRingLoop(sum, ring, pos, in, gain, frames);
}

void addToSums(Scalar, float* sumL, float* sumR, const float* left, const float* right, int filled,
               int frames) noexcept {
  addToSumsLoop(sumL, sumR, left, right, filled, frames);
}

void scaleBlock(Scalar, const float* in, float* out, float gain, int frames) noexcept {
  scaleBlockLoop(in, out, gain, frames);
}

void scaleBlock(Scalar, const float* inL, const float* inR, float* outL, float* outR, float gain,
                int frames) noexcept {
  scaleBlockLoop(inL, inR, outL, outR, gain, frames);
}

void accumulateInto(Scalar, float* l, float* r, const float* left, const float* right, int filled,
                    int n) noexcept {
  accumulateLoop(l, r, left, right, filled, n);
}

void pan(Scalar, const float* left, const float* right, float gainL, float gainR, float* outL, float* outR,
         int n) noexcept {
  panLoop(left, right, gainL, gainR, outL, outR, n);
}

void addPair(Scalar, const float* left, const float* right, float* outL, float* outR, int frames) noexcept {
  addPairLoop(left, right, outL, outR, frames);
}

bool meterStep(Scalar, const float* raw, int n, bool down, float& level) noexcept {
  return meterStepFrameByFrame(raw, n, down, level);
}

// Copies upward from index 0, so overlapping ranges keep their values only when to lies below
// from.
void copyFrames(Scalar, float* to, const float* from, int n) noexcept {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace block_kernels
