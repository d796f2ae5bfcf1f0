// The compressor's wide kernels: the stereo loops in 256-bit vectors, each frame's
// operations as in the scalar loops.
#include "modules/CompressorKernels.h"

#if defined(RX_WIDE_KERNELS)

namespace compressor_kernels {

RX_WIDE_TARGET_EXACT void stereoLevels(Wide, const float* left, const float* right, float* level,
                                       int frames) noexcept {
  stereoLevelsLoop(left, right, level, frames);
}

RX_WIDE_TARGET_EXACT void applyGuardedStereo(Wide, const float* left, const float* right, const float* gains,
                                             float makeUp, float* outLeft, float* outRight, int frames) noexcept {
  applyGuardedStereoLoop(left, right, gains, makeUp, outLeft, outRight, frames);
}

}  // namespace compressor_kernels

#endif
