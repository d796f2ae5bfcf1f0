// The block loops of the mixers, volumes, panners, output routers and buses, the meter and
// the filters' copies: each entry runs the kernel set in effect (wide_kernels::dispatch).
// The plain loops, which every set reproduces bit for bit, are here; the scalar kernels in
// BlockKernels.cpp, the SSE2 ones in BlockKernelsSse2.cpp, the wide ones (256-bit vectors,
// no fused multiply-adds) in BlockKernelsAvx2.cpp.
#pragma once

#include "engine/kernel/WideKernels.h"

#include <algorithm>
#include <cmath>

namespace block_kernels {

using wide_kernels::Scalar;
using wide_kernels::Sse2;
using wide_kernels::Wide;

// Keeps the mixers' decaying sums out of the denormal range.
constexpr float kAntiDenormal = 1e-20f;

// ---- The loops

// Adds gain times the input into a ring of `ring` floats (a power of two) at pos, in runs
// that do not wrap, so that each run is a plain vector loop; answers the new position.
[[gnu::always_inline]] inline int addToRingLoop(float* sum, int ring, int pos, const float* in, float gain,
                                                int frames) noexcept {
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, ring - pos);
    float* to = sum + pos;
    const float* from = in + done;
    for (int i = 0; i < run; ++i) {
      to[i] += from[i] * gain;
      to[i] += kAntiDenormal;
    }
    pos = (pos + run) & (ring - 1);
    done += run;
  }
  return pos;
}

// Adds a block into the sums, which are zero from `filled` on: there x + k is (0 + x) + k
// bit for bit (a -0 or, with denormals-are-zero, a denormal x gives k either way).
[[gnu::always_inline]] inline void addToSumsLoop(float* sumL, float* sumR, const float* left,
                                                 const float* right, int filled, int frames) noexcept {
  const int added = std::min(frames, filled);
  for (int i = 0; i < added; ++i) {
    sumL[i] += left[i];
    sumL[i] += kAntiDenormal;
    sumR[i] += right[i];
    sumR[i] += kAntiDenormal;
  }
  for (int i = added; i < frames; ++i) {
    sumL[i] = left[i] + kAntiDenormal;
    sumR[i] = right[i] + kAntiDenormal;
  }
}

// out = in times gain, in one channel or two.
[[gnu::always_inline]] inline void scaleBlockLoop(const float* in, float* out, float gain,
                                                  int frames) noexcept {
  for (int i = 0; i < frames; ++i) out[i] = in[i] * gain;
}
[[gnu::always_inline]] inline void scaleBlockLoop(const float* inL, const float* inR, float* outL,
                                                  float* outR, float gain, int frames) noexcept {
  for (int i = 0; i < frames; ++i) {
    outL[i] = inL[i] * gain;
    outR[i] = inR[i] * gain;
  }
}

// Adds a block into the sums l and r. From `filled` on they count as zero: there the same
// sum is made without reading them (0 + -0 is +0).
[[gnu::always_inline]] inline void accumulateLoop(float* l, float* r, const float* left, const float* right,
                                                  int filled, int n) noexcept {
  const int added = std::min(n, filled);
  for (int i = 0; i < added; ++i) {
    l[i] += left[i];
    r[i] += right[i];
  }
  for (int i = added; i < n; ++i) {
    l[i] = 0.0f + left[i];
    r[i] = 0.0f + right[i];
  }
}

// outL = gainL times left, outR = gainR times right.
[[gnu::always_inline]] inline void panLoop(const float* left, const float* right, float gainL, float gainR,
                                           float* outL, float* outR, int n) noexcept {
  for (int i = 0; i < n; ++i) {
    outL[i] = gainL * left[i];
    outR[i] = gainR * right[i];
  }
}

// outL += left, outR += right; the four blocks do not overlap.
[[gnu::always_inline]] inline void addPairLoop(const float* __restrict left, const float* __restrict right,
                                               float* __restrict outL, float* __restrict outR, int frames) noexcept {
  for (int i = 0; i < frames; ++i) {
    outL[i] += left[i];
    outR[i] += right[i];
  }
}

// One block of the meter's scan over n raw frames, frame by frame: a magnitude at or past
// `level` (up: >=, down: <=) becomes the level; true when one did. Magnitudes are never negative and NaN never passes, so the level ends
// as the largest (smallest) passing magnitude, and one passes exactly when the largest
// (smallest) non-NaN magnitude passes the level the block started with.
bool meterStepFrameByFrame(const float* raw, int n, bool down, float& level);

// ---- The kernels of each set

int addToRing(Scalar, float* sum, int ring, int pos, const float* in, float gain, int frames) noexcept;
void addToSums(Scalar, float* sumL, float* sumR, const float* left, const float* right, int filled,
               int frames) noexcept;
void scaleBlock(Scalar, const float* in, float* out, float gain, int frames) noexcept;
void scaleBlock(Scalar, const float* inL, const float* inR, float* outL, float* outR, float gain,
                int frames) noexcept;
void accumulateInto(Scalar, float* l, float* r, const float* left, const float* right, int filled,
                    int n) noexcept;
void pan(Scalar, const float* left, const float* right, float gainL, float gainR, float* outL, float* outR,
         int n) noexcept;
void addPair(Scalar, const float* left, const float* right, float* outL, float* outR, int frames) noexcept;
bool meterStep(Scalar, const float* raw, int n, bool down, float& level) noexcept;
void copyFrames(Scalar, float* to, const float* from, int n) noexcept;

#if defined(__SSE2__)
int addToRing(Sse2, float* sum, int ring, int pos, const float* in, float gain, int frames) noexcept;
void addToSums(Sse2, float* sumL, float* sumR, const float* left, const float* right, int filled,
               int frames) noexcept;
void scaleBlock(Sse2, const float* in, float* out, float gain, int frames) noexcept;
void scaleBlock(Sse2, const float* inL, const float* inR, float* outL, float* outR, float gain,
                int frames) noexcept;
// Blocks that overlap other than a sum adding to itself take the loop.
void accumulateInto(Sse2, float* l, float* r, const float* left, const float* right, int filled,
                    int n) noexcept;
void pan(Sse2, const float* left, const float* right, float gainL, float gainR, float* outL, float* outR,
         int n) noexcept;
bool meterStep(Sse2, const float* raw, int n, bool down, float& level) noexcept;
void copyFrames(Sse2, float* to, const float* from, int n) noexcept;
#endif

#if defined(RX_WIDE_KERNELS)
RX_WIDE_TARGET_EXACT int addToRing(Wide, float* sum, int ring, int pos, const float* in, float gain,
                                   int frames) noexcept;
RX_WIDE_TARGET_EXACT void addToSums(Wide, float* sumL, float* sumR, const float* left, const float* right,
                                    int filled, int frames) noexcept;
RX_WIDE_TARGET_EXACT void scaleBlock(Wide, const float* in, float* out, float gain, int frames) noexcept;
RX_WIDE_TARGET_EXACT void scaleBlock(Wide, const float* inL, const float* inR, float* outL, float* outR,
                                     float gain, int frames) noexcept;
RX_WIDE_TARGET_EXACT void accumulateInto(Wide, float* l, float* r, const float* left, const float* right,
                                         int filled, int n) noexcept;
RX_WIDE_TARGET_EXACT void pan(Wide, const float* left, const float* right, float gainL, float gainR,
                              float* outL, float* outR, int n) noexcept;
RX_WIDE_TARGET_EXACT void addPair(Wide, const float* left, const float* right, float* outL, float* outR,
                                  int frames) noexcept;
RX_WIDE_TARGET bool meterStep(Wide, const float* raw, int n, bool down, float& level) noexcept;
#endif

// ---- The entries the modules call

// Adds gain times the input into the ring at pos (see addToRingLoop); answers the new
// write position. The input never lies in the ring.
inline int addToRing(float* sum, int ring, int pos, const float* in, float gain, int frames) noexcept {
  return wide_kernels::dispatch([&](auto set) { return addToRing(set, sum, ring, pos, in, gain, frames); });
}
// See addToSumsLoop. An input is a sum or lies apart from both sums.
inline void addToSums(float* sumL, float* sumR, const float* left, const float* right, int filled,
                      int frames) noexcept {
  wide_kernels::dispatch([&](auto set) { addToSums(set, sumL, sumR, left, right, filled, frames); });
}
// Each output is the same as its input or lies apart from every input.
inline void scaleBlock(const float* in, float* out, float gain, int frames) noexcept {
  wide_kernels::dispatch([&](auto set) { scaleBlock(set, in, out, gain, frames); });
}
inline void scaleBlock(const float* inL, const float* inR, float* outL, float* outR, float gain,
                       int frames) noexcept {
  wide_kernels::dispatch([&](auto set) { scaleBlock(set, inL, inR, outL, outR, gain, frames); });
}
// See accumulateLoop.
inline void accumulateInto(float* l, float* r, const float* left, const float* right, int filled,
                           int n) noexcept {
  wide_kernels::dispatch([&](auto set) { accumulateInto(set, l, r, left, right, filled, n); });
}
// See panLoop. The outputs lie apart from the inputs.
inline void pan(const float* left, const float* right, float gainL, float gainR, float* outL, float* outR,
                int n) noexcept {
  wide_kernels::dispatch([&](auto set) { pan(set, left, right, gainL, gainR, outL, outR, n); });
}
// See addPairLoop.
inline void addPair(const float* left, const float* right, float* outL, float* outR, int frames) noexcept {
  wide_kernels::dispatch([&](auto set) { addPair(set, left, right, outL, outR, frames); });
}
// The meter's step over a block, as meterStepFrameByFrame leaves it; true when a frame passed.
inline bool meterStep(const float* raw, int n, bool down, float& level) noexcept {
  return wide_kernels::dispatch([&](auto set) { return meterStep(set, raw, n, down, level); });
}
// Copies a block of at most 128 frames into a filter's buffer. A plain vector loop: the
// compiler's inline string copy for such short runs costs more than the runs themselves.
inline void copyFrames(float* to, const float* from, int n) noexcept {
  wide_kernels::dispatch([&](auto set) { copyFrames(set, to, from, n); });
}

}  // namespace block_kernels
