// A voice's wide kernels: the loops of PlayingNoteKernels.h in 256-bit vectors, the same
// operations in the same order a frame.
#include "samplers/PlayingNoteKernels.h"

#if defined(RX_WIDE_KERNELS)

namespace note_kernels {

// The loop is forced inline, so its body is compiled under this function's target attribute.
// Fusing the product and the sum would round once instead of twice and no longer match the scalar
// kernel.
RX_WIDE_TARGET_EXACT void addFramesStereo(Wide, const float* left, const float* right, int n, float gain,
                                          float* outL, float* outR) noexcept {
  addFramesLoop(left, n, gain, outL);
  addFramesLoop(right, n, gain, outR);
}

// Each value is multiplied by kShortScale and then by gain, with a rounding after each. Folding
// both into one factor could change the last bit.
RX_WIDE_TARGET_EXACT void addFramesStereo(Wide, const std::int16_t* left, const std::int16_t* right, int n,
                                          float gain, float* outL, float* outR) noexcept {
  addFramesLoop(left, n, gain, outL);
  addFramesLoop(right, n, gain, outR);
}

RX_WIDE_TARGET_EXACT void addShortsStereo(Wide, const std::int16_t* left, const std::int16_t* right, int at,
                                          int lo, int hi, float scaled, float* outL, float* outR) noexcept {
  addShortsLoop(left, at, lo, hi, scaled, outL);
  addShortsLoop(right, at, lo, hi, scaled, outR);
}

// The offsets are independent: with lo = 4, atA = 10 and atB = 0, a's frame 14 and b's frame 4
// both go into output 4.
RX_WIDE_TARGET_EXACT void addShortPairsStereo(Wide, const std::int16_t* const* a, int atA, float scaledA,
                                              const std::int16_t* const* b, int atB, float scaledB, int lo,
                                              int hi, float* outL, float* outR) noexcept {
  addShortPairsLoop(a[0], atA, scaledA, b[0], atB, scaledB, lo, hi, outL);
  addShortPairsLoop(a[1], atA, scaledA, b[1], atB, scaledB, lo, hi, outR);
}

}  // namespace note_kernels

#endif
