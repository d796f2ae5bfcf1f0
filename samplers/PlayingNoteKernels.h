// The kernels of a voice's layers (PlayingNote.h): frames added into the outputs at step 1,
// in 16-bit values through a scaled gain, and between frames by linear interpolation. Each
// entry runs the kernel set in effect (wide_kernels::dispatch); the plain loops, which every
// set reproduces bit for bit, are here; the scalar kernels in PlayingNoteKernels.cpp, the
// SSE2 ones in PlayingNoteKernelsSse2.cpp, the wide ones (256-bit vectors, no fused
// multiply-adds) in PlayingNoteKernelsAvx2.cpp.
#pragma once

#include "engine/kernel/WideKernels.h"
#include "samplers/DecodedSound.h"

#include <cstdint>

namespace note_kernels {

using wide_kernels::Scalar;
using wide_kernels::Sse2;
using wide_kernels::Wide;

// Frame i of a channel as a float.
inline float frameAt(const float* frames, int i) noexcept { return frames[i]; }
inline float frameAt(const std::int16_t* frames, int i) noexcept {
  return static_cast<float>(frames[i]) * kShortScale;
}

// ---- The loops

// out[j] += frame j + at times scaled, for j in lo..hi: 16-bit values through a gain that
// carries kShortScale.
[[gnu::always_inline]] inline void addShortsLoop(const std::int16_t* frames, int at, int lo, int hi,
                                                 float scaled, float* out) noexcept {
  const std::int16_t* __restrict x = frames + (lo + at);
  float* __restrict d = out + lo;
  for (int m = 0; m < hi - lo; ++m) d[m] += static_cast<float>(x[m]) * scaled;
}

// The same for two layers' frames in one pass: each frame adds a's, then b's.
[[gnu::always_inline]] inline void addShortPairsLoop(const std::int16_t* a, int atA, float scaledA,
                                                     const std::int16_t* b, int atB, float scaledB, int lo,
                                                     int hi, float* out) noexcept {
  const std::int16_t* x = a + (lo + atA);
  const std::int16_t* y = b + (lo + atB);
  float* d = out + lo;
  for (int m = 0; m < hi - lo; ++m)
    d[m] = (d[m] + static_cast<float>(x[m]) * scaledA) + static_cast<float>(y[m]) * scaledB;
}

// out[m] += frame m times gain, for m below n.
template <class T>
[[gnu::always_inline]] inline void addFramesLoop(const T* __restrict x, int n, float gain,
                                                 float* out) noexcept {
  for (int m = 0; m < n; ++m) out[m] += frameAt(x, m) * gain;
}

// Adds frames at positions p[0..n) (each at least 0, its frames k and k + 1 handed out,
// k - first counted into the arrays) into the outputs: (a (1 - frac) + b frac) gain, frame
// by frame.
template <class T>
inline void addInterpolatedLoop(const double* p, int n, int first, float gain, const T* left, const T* right,
                                float* outL, float* outR) noexcept {
  for (int i = 0; i < n; ++i) {
    const int k = static_cast<int>(p[i]);
    const float frac = static_cast<float>(p[i] - static_cast<double>(k));
    const T* l = left + (k - first);
    const T* r = right + (k - first);
    outL[i] += (frameAt(l, 0) * (1.0f - frac) + frameAt(l, 1) * frac) * gain;
    outR[i] += (frameAt(r, 0) * (1.0f - frac) + frameAt(r, 1) * frac) * gain;
  }
}

// ---- The kernels of each set

void addInterpolated(Scalar, const double* p, int n, int first, float gain, const float* left,
                     const float* right, float* outL, float* outR) noexcept;
void addInterpolated(Scalar, const double* p, int n, int first, float gain, const std::int16_t* left,
                     const std::int16_t* right, float* outL, float* outR) noexcept;
void addFramesStereo(Scalar, const float* left, const float* right, int n, float gain, float* outL,
                     float* outR) noexcept;
void addFramesStereo(Scalar, const std::int16_t* left, const std::int16_t* right, int n, float gain, float* outL,
                     float* outR) noexcept;
void addShortsStereo(Scalar, const std::int16_t* left, const std::int16_t* right, int at, int lo, int hi,
                     float scaled, float* outL, float* outR) noexcept;
void addShortPairsStereo(Scalar, const std::int16_t* const* a, int atA, float scaledA,
                         const std::int16_t* const* b, int atB, float scaledB, int lo, int hi, float* outL,
                         float* outR) noexcept;

#if defined(__SSE2__)
void addInterpolated(Sse2, const double* p, int n, int first, float gain, const float* left,
                     const float* right, float* outL, float* outR) noexcept;
void addInterpolated(Sse2, const double* p, int n, int first, float gain, const std::int16_t* left,
                     const std::int16_t* right, float* outL, float* outR) noexcept;
void addFramesStereo(Sse2, const float* left, const float* right, int n, float gain, float* outL,
                     float* outR) noexcept;
void addShortsStereo(Sse2, const std::int16_t* left, const std::int16_t* right, int at, int lo, int hi,
                     float scaled, float* outL, float* outR) noexcept;
void addShortPairsStereo(Sse2, const std::int16_t* const* a, int atA, float scaledA,
                         const std::int16_t* const* b, int atB, float scaledB, int lo, int hi, float* outL,
                         float* outR) noexcept;
#endif

#if defined(RX_WIDE_KERNELS)
RX_WIDE_TARGET_EXACT void addFramesStereo(Wide, const float* left, const float* right, int n, float gain,
                                          float* outL, float* outR) noexcept;
RX_WIDE_TARGET_EXACT void addFramesStereo(Wide, const std::int16_t* left, const std::int16_t* right, int n,
                                          float gain, float* outL, float* outR) noexcept;
RX_WIDE_TARGET_EXACT void addShortsStereo(Wide, const std::int16_t* left, const std::int16_t* right, int at,
                                          int lo, int hi, float scaled, float* outL, float* outR) noexcept;
RX_WIDE_TARGET_EXACT void addShortPairsStereo(Wide, const std::int16_t* const* a, int atA, float scaledA,
                                              const std::int16_t* const* b, int atB, float scaledB, int lo,
                                              int hi, float* outL, float* outR) noexcept;
#endif

// ---- The entries a voice calls

// See addInterpolatedLoop.
template <class T>
inline void addInterpolated(const double* p, int n, int first, float gain, const T* left, const T* right,
                            float* outL, float* outR) noexcept {
  wide_kernels::dispatch([&](auto set) { addInterpolated(set, p, n, first, gain, left, right, outL, outR); });
}
// Both channels of a layer: frame m of each channel times gain into its output, m below n.
template <class T>
inline void addFramesStereo(const T* left, const T* right, int n, float gain, float* outL, float* outR) noexcept {
  wide_kernels::dispatch([&](auto set) { addFramesStereo(set, left, right, n, gain, outL, outR); });
}
// Both channels of a layer (see addShortsLoop): left into outL, right into outR.
inline void addShortsStereo(const std::int16_t* left, const std::int16_t* right, int at, int lo, int hi,
                            float scaled, float* outL, float* outR) noexcept {
  wide_kernels::dispatch([&](auto set) { addShortsStereo(set, left, right, at, lo, hi, scaled, outL, outR); });
}
// Two layers into both channels (see addShortPairsLoop): a[0] and b[0] into outL, a[1] and
// b[1] into outR.
inline void addShortPairsStereo(const std::int16_t* const* a, int atA, float scaledA, const std::int16_t* const* b,
                                int atB, float scaledB, int lo, int hi, float* outL, float* outR) noexcept {
  wide_kernels::dispatch(
      [&](auto set) { addShortPairsStereo(set, a, atA, scaledA, b, atB, scaledB, lo, hi, outL, outR); });
}

}  // namespace note_kernels
