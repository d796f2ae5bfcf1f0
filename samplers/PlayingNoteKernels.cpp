// A voice's scalar kernels: the plain loops of PlayingNoteKernels.h.
#include "samplers/PlayingNoteKernels.h"

namespace note_kernels {

// Position 10.25 with first 8 reads elements 2 and 3 of each array and adds (x[2] * 0.75 + x[3] *
// 0.25) * gain. The element after a position's frame is read even when the fraction is 0, so the
// arrays must reach that far.
void addInterpolated(Scalar, const double* p, int n, int first, float gain, const float* left,
                     const float* right, float* outL, float* outR) noexcept {
  addInterpolatedLoop(p, n, first, gain, left, right, outL, outR);
}

// frameAt applies kShortScale to each value here, so gain is the plain gain.
void addInterpolated(Scalar, const double* p, int n, int first, float gain, const std::int16_t* left,
                     const std::int16_t* right, float* outL, float* outR) noexcept {
  addInterpolatedLoop(p, n, first, gain, left, right, outL, outR);
}

void addFramesStereo(Scalar, const float* left, const float* right, int n, float gain, float* outL,
                     float* outR) noexcept {
  addFramesLoop(left, n, gain, outL);
  addFramesLoop(right, n, gain, outR);
}

void addFramesStereo(Scalar, const std::int16_t* left, const std::int16_t* right, int n, float gain, float* outL,
                     float* outR) noexcept {
  addFramesLoop(left, n, gain, outL);
  addFramesLoop(right, n, gain, outR);
}

// With at = -100, lo = 100 and hi = 104, frames 0 to 3 land in outputs 100 to 103. An empty range
// adds nothing.
void addShortsStereo(Scalar, const std::int16_t* left, const std::int16_t* right, int at, int lo, int hi,
                     float scaled, float* outL, float* outR) noexcept {
  addShortsLoop(left, at, lo, hi, scaled, outL);
  addShortsLoop(right, at, lo, hi, scaled, outR);
}

void addShortPairsStereo(Scalar, const std::int16_t* const* a, int atA, float scaledA,
                         const std::int16_t* const* b, int atB, float scaledB, int lo, int hi, float* outL,
                         float* outR) noexcept {
  // The order of a and b matters: float addition is not associative, so swapping them could change
  // the last bit and break the match with the other sets.
  addShortPairsLoop(a[0], atA, scaledA, b[0], atB, scaledB, lo, hi, outL);
  addShortPairsLoop(a[1], atA, scaledA, b[1], atB, scaledB, lo, hi, outR);
}

}  // namespace note_kernels
