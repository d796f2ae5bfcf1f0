#include "modules/Panners.h"

#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "engine/kernel/WideKernels.h"
#include "modules/RoutingCommon.h"

#include <cfloat>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using routing::blockFrames;
using routing::kBlockFrames;

namespace {
// No gain computed yet.
constexpr float kUnset = FLT_MAX;

// outL = gainL times left, outR = gainR times right.
[[gnu::always_inline]] inline void panLoop(const float* left, const float* right, float gainL, float gainR,
                                           float* outL, float* outR, int n) noexcept {
  for (int i = 0; i < n; ++i) {
    outL[i] = gainL * left[i];
    outR[i] = gainR * right[i];
  }
}

#ifdef RX_WIDE_KERNELS
// The same loop in 256-bit vectors.
RX_WIDE_TARGET_EXACT void panWide(const float* left, const float* right, float gainL, float gainR,
                                  float* outL, float* outR, int n) noexcept {
  panLoop(left, right, gainL, gainR, outL, outR, n);
}
#endif

#if defined(__SSE2__)
// The same loop eight frames a pass. The outputs lie apart from the inputs.
void panSse2(const float* left, const float* right, float gainL, float gainR, float* outL, float* outR,
             int n) noexcept {
  const __m128 gl = _mm_set1_ps(gainL), gr = _mm_set1_ps(gainR);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm_storeu_ps(outL + i, _mm_mul_ps(gl, _mm_loadu_ps(left + i)));
    _mm_storeu_ps(outL + i + 4, _mm_mul_ps(gl, _mm_loadu_ps(left + i + 4)));
    _mm_storeu_ps(outR + i, _mm_mul_ps(gr, _mm_loadu_ps(right + i)));
    _mm_storeu_ps(outR + i + 4, _mm_mul_ps(gr, _mm_loadu_ps(right + i + 4)));
  }
  panLoop(left + i, right + i, gainL, gainR, outL + i, outR + i, n - i);
}
#endif

void pan(const float* left, const float* right, float gainL, float gainR, float* outL, float* outR,
         int n) noexcept {
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return panWide(left, right, gainL, gainR, outL, outR, n);
#endif
#if defined(__SSE2__)
  panSse2(left, right, gainL, gainR, outL, outR, n);
#else
  panLoop(left, right, gainL, gainR, outL, outR, n);
#endif
}

}  // namespace

APanner::APanner(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      leftGain_(kUnset),
      lastPosition_(kUnset) {
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&APanner::processStereo>(this), false));
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&APanner::processMono>(this), false));
  }
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  position_ = new ADspParam(this, "Position", 0.0f, 1.0f, 0.5f, false, true);
  addParam(position_);
  tick(1);
  registerSlowTick();
  setQuietTicks();
  setHelpText(stereo ? "PannerS" : "Panner");
  position_->setHelpText(stereo ? "PannerSA" : "PannerA");
}

void APanner::tick(int) {
  const float p = position_->valueAt(0);
  if (p == lastPosition_) return;
  const float old = leftGain_;
  lastPosition_ = p;
  leftGain_ = 1.0f - p;
  if (old != kUnset) {
    rampGain_ = old;
    rampStep_ = (leftGain_ - old) / static_cast<float>(kRampFrames);
    rampCount_ = kRampFrames;
  }
}

// The position "Position" sets, at once: no ramp from before the reset.
void APanner::reset() {
  tick(0);
  rampCount_ = 0;
}

int32_t APanner::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  return processStereo(buffer, buffer, frames, tag, silent);
}

int32_t APanner::processStereo(const float* left, const float* right, int frames, int32_t tag,
                               bool silent) noexcept {
  if (silent) return out_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  if (rampCount_ <= 0) {
    pan(left, right, leftGain_, lastPosition_, outL, outR, n);
  } else {
    for (int i = 0; i < n; ++i) {
      if (rampCount_ > 0) {
        --rampCount_;
        rampGain_ += rampStep_;
      }
      outL[i] = rampGain_ * left[i];
      outR[i] = (1.0f - rampGain_) * right[i];
    }
  }
  return out_->send(outL, outR, n, tag, false);
}

Panner::Panner(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : APanner(typeId, std::move(name), sampleRate, owner, false) {}

PannerS::PannerS(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : APanner(typeId, std::move(name), sampleRate, owner, true) {}
