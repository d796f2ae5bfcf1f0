// The kernels of the allpasses and combs of CombAllpass.h: the calls the modules make, each
// picking the kernel set in effect, and the entries of each set. Scalar kernels and the
// dispatch in CombAllpassKernels.cpp, the SSE2 kernels in CombAllpassSse2.cpp, the wide
// kernels (AVX2 with FMA) in CombAllpassAvx2.cpp.
#pragma once

#include "engine/kernel/WideKernels.h"
#include "modules/CombAllpass.h"

#include <cstdint>

namespace routing {

// An allpass line over n samples from index p; returns the index after them. in and out
// may be the same block.
uint32_t allpassLine(float* line, uint32_t p, uint32_t length, float feedback, const float* in,
                     float* out, int n) noexcept;
// The stages of a stereo allpass bank in series from inL and inR into outL and outR.
void allpassesStereo(FilterLine* stages, int count, float feedback, const float* inL,
                     const float* inR, float* outL, float* outR, int n) noexcept;
// The damped combs of stages summed in stage order into out (outL and outR), written from
// scratch.
void combsMono(FilterLine* stages, int count, const CombSettings& comb, const float* in,
               float* out, int n) noexcept;
void combsStereo(FilterLine* stages, int count, const CombSettings& comb, const float* inL,
                 const float* inR, float* outL, float* outR, int n) noexcept;

namespace scalar_lines {

uint32_t runAllpass(float* line, uint32_t p, uint32_t length, float feedback, const float* in,
                    float* out, int n) noexcept;
uint32_t runComb(float* line, uint32_t p, uint32_t length, const CombSettings& comb,
                 float& filter, const float* in, float* out, int n) noexcept;
void runCombsStereo(FilterLine* stages, int count, const CombSettings& comb, const float* inL,
                    const float* inR, float* outL, float* outR, int n) noexcept;

}  // namespace scalar_lines

// Without SSE2 the stages run one frame at a time.
namespace sse2_lines {

// count (one to four) stages of a stereo allpass bank in series.
void runAllpassStages(FilterLine* stages, int count, float feedback, const float* inL,
                      const float* inR, float* outL, float* outR, int n) noexcept;
#if defined(__SSE2__)
// Four damped combs of a stereo bank added to outL and outR (fresh: written there).
void runCombsStereo4(FilterLine* stages, const CombSettings& comb, const float* inL,
                     const float* inR, float* outL, float* outR, int n, bool fresh) noexcept;
#endif

}  // namespace sse2_lines

#if defined(RX_WIDE_KERNELS)
namespace wide_lines {

RX_WIDE_TARGET uint32_t runAllpassWide(float* line, uint32_t p, uint32_t length, float feedback, const float* in,
                        float* out, int n) noexcept;
// count (one to four) stages of a stereo allpass bank in series.
RX_WIDE_TARGET void runAllpassStages(FilterLine* stages, int count, float feedback, const float* inL,
                                     const float* inR, float* outL, float* outR, int n) noexcept;
// The combs of a bank summed in stage order into outL and outR (mono: outL alone).
RX_WIDE_TARGET void runCombBank(bool stereo, FilterLine* stages, int count, const CombSettings& comb,
                                const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

}  // namespace wide_lines
#endif

}  // namespace routing
