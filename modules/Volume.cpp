#include "modules/Volume.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "engine/kernel/WideKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#ifdef RX_WIDE_KERNELS
#include <immintrin.h>
#endif

namespace {

using blocks::kBlock;

VolParam* makeVol(ADspModule* owner) {
  auto* vol = new VolParam(owner, "Vol", -100.0f, 100.0f, 0.0f, false, true);
  return vol;
}

// The end of every volume constructor: "Vol" held to +-30 dB, help texts, first gain.
void finishVolume(ADspModule& module, ADspParam& vol) {
  vol.setRange(-30.0f, 30.0f);
  module.setHelpText("Volume");
  vol.setHelpText("VolumeA");
  module.tick(1);
  module.registerSlowTick();
  module.setQuietTicks();
}

// Ramps to a new "Vol" value; nothing while it stays.
void followVol(const ADspParam& vol, float& lastDb, GainRamp& ramp) {
  const float v = vol.valueAt(0);
  if (v == lastDb) return;
  lastDb = v;
  ramp.change(static_cast<float>(dynamics::dbToGain(v)));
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

#ifdef RX_WIDE_KERNELS
// The same products in 256-bit vectors, under the rules of the SSE2 loops below.
RX_WIDE_TARGET_EXACT void scaleBlockWide(const float* in, float* out, float gain, int frames) noexcept {
  const __m256 g = _mm256_set1_ps(gain);
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    const __m256 a = _mm256_mul_ps(_mm256_loadu_ps(in + i), g);
    const __m256 b = _mm256_mul_ps(_mm256_loadu_ps(in + i + 8), g);
    _mm256_storeu_ps(out + i, a);
    _mm256_storeu_ps(out + i + 8, b);
  }
  if (i + 8 <= frames) {
    _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(in + i), g));
    i += 8;
  }
  const __m128 g1 = _mm256_castps256_ps128(g);
  for (; i < frames; ++i) _mm_store_ss(out + i, _mm_mul_ss(_mm_load_ss(in + i), g1));
}
RX_WIDE_TARGET_EXACT void scaleBlockWide(const float* inL, const float* inR, float* outL, float* outR,
                                         float gain, int frames) noexcept {
  const __m256 g = _mm256_set1_ps(gain);
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    const __m256 l0 = _mm256_mul_ps(_mm256_loadu_ps(inL + i), g);
    const __m256 l1 = _mm256_mul_ps(_mm256_loadu_ps(inL + i + 8), g);
    _mm256_storeu_ps(outL + i, l0);
    _mm256_storeu_ps(outL + i + 8, l1);
    const __m256 r0 = _mm256_mul_ps(_mm256_loadu_ps(inR + i), g);
    const __m256 r1 = _mm256_mul_ps(_mm256_loadu_ps(inR + i + 8), g);
    _mm256_storeu_ps(outR + i, r0);
    _mm256_storeu_ps(outR + i + 8, r1);
  }
  if (i + 8 <= frames) {
    _mm256_storeu_ps(outL + i, _mm256_mul_ps(_mm256_loadu_ps(inL + i), g));
    _mm256_storeu_ps(outR + i, _mm256_mul_ps(_mm256_loadu_ps(inR + i), g));
    i += 8;
  }
  const __m128 g1 = _mm256_castps256_ps128(g);
  for (; i < frames; ++i) {
    _mm_store_ss(outL + i, _mm_mul_ss(_mm_load_ss(inL + i), g1));
    _mm_store_ss(outR + i, _mm_mul_ss(_mm_load_ss(inR + i), g1));
  }
}
#endif

#if defined(__SSE2__)
// The same products four frames at a time. Each output is the same as its input or lies
// apart from every input, so the loops need no overlap checks; a channel's four frames are
// stored before the next channel's are loaded, as the frame loop does. The tails stay in
// single lanes (a vectorised tail would cost every call its register saves).
void scaleBlockSse2(const float* in, float* out, float gain, int frames) noexcept {
  const __m128 g = _mm_set1_ps(gain);
  int i = 0;
  for (; i + 8 <= frames; i += 8) {
    const __m128 a = _mm_mul_ps(_mm_loadu_ps(in + i), g);
    const __m128 b = _mm_mul_ps(_mm_loadu_ps(in + i + 4), g);
    _mm_storeu_ps(out + i, a);
    _mm_storeu_ps(out + i + 4, b);
  }
  for (; i < frames; ++i) _mm_store_ss(out + i, _mm_mul_ss(_mm_load_ss(in + i), g));
}
void scaleBlockSse2(const float* inL, const float* inR, float* outL, float* outR, float gain,
                    int frames) noexcept {
  const __m128 g = _mm_set1_ps(gain);
  int i = 0;
  for (; i + 8 <= frames; i += 8) {
    const __m128 l0 = _mm_mul_ps(_mm_loadu_ps(inL + i), g);
    const __m128 l1 = _mm_mul_ps(_mm_loadu_ps(inL + i + 4), g);
    _mm_storeu_ps(outL + i, l0);
    _mm_storeu_ps(outL + i + 4, l1);
    const __m128 r0 = _mm_mul_ps(_mm_loadu_ps(inR + i), g);
    const __m128 r1 = _mm_mul_ps(_mm_loadu_ps(inR + i + 4), g);
    _mm_storeu_ps(outR + i, r0);
    _mm_storeu_ps(outR + i + 4, r1);
  }
  for (; i < frames; ++i) {
    _mm_store_ss(outL + i, _mm_mul_ss(_mm_load_ss(inL + i), g));
    _mm_store_ss(outR + i, _mm_mul_ss(_mm_load_ss(inR + i), g));
  }
}
#endif

void scaleBlock(const float* in, float* out, float gain, int frames) noexcept {
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return scaleBlockWide(in, out, gain, frames);
#endif
#if defined(__SSE2__)
  scaleBlockSse2(in, out, gain, frames);
#else
  scaleBlockLoop(in, out, gain, frames);
#endif
}
void scaleBlock(const float* inL, const float* inR, float* outL, float* outR, float gain,
                int frames) noexcept {
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return scaleBlockWide(inL, inR, outL, outR, gain, frames);
#endif
#if defined(__SSE2__)
  scaleBlockSse2(inL, inR, outL, outR, gain, frames);
#else
  scaleBlockLoop(inL, inR, outL, outR, gain, frames);
#endif
}

}  // namespace

// ---- GainRamp

void GainRamp::change(float target) {
  const float old = gain;
  gain = target;
  if (old == kUnset) return;
  rampGain = old;
  rampStep = (target - old) / static_cast<float>(kRampFrames);
  rampCount = kRampFrames;
}

void GainRamp::apply(const float* in, float* out, int frames) noexcept {
  if (rampCount <= 0) {
    scaleBlock(in, out, gain, frames);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    if (rampCount > 0) {
      --rampCount;
      rampGain += rampStep;
    }
    out[i] = in[i] * rampGain;
  }
}

void GainRamp::apply(const float* inL, const float* inR, float* outL, float* outR,
                     int frames) noexcept {
  if (rampCount <= 0) {
    scaleBlock(inL, inR, outL, outR, gain, frames);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    if (rampCount > 0) {
      --rampCount;
      rampGain += rampStep;
    }
    outL[i] = inL[i] * rampGain;
    outR[i] = inR[i] * rampGain;
  }
}

// ---- Volume

Volume::Volume(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  vol_ = makeVol(this);
  out_ = new OutputPinM(this, "Out", false);
  in_ = new InputPinM(this, "In", MonoBinding::of<&Volume::process>(this), false);
  addInputPinM(in_);
  addOutputPinM(out_);
  addParam(vol_);
  finishVolume(*this, *vol_);
}

void Volume::tick(int) { followVol(*vol_, lastDb_, ramp_); }

// The gain "Vol" sets, at once: no ramp from before the reset.
void Volume::reset() {
  followVol(*vol_, lastDb_, ramp_);
  ramp_.rampCount = 0;
}

int32_t Volume::process(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return out_->send(nullptr, kBlock, 0, true);
  frames = std::min(frames, kBlock);
  if (buffer) ramp_.apply(buffer, buffer_, frames);
  return out_->send(buffer_, frames, tag, false);
}

// ---- VolumeSt

VolumeSt::VolumeSt(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  in_ = new InputPinS(this, "In", StereoBinding::of<&VolumeSt::process>(this), false);
  out_ = new OutputPinS(this, "Out", false);
  vol_ = makeVol(this);
  addInputPinS(in_);
  addOutputPinS(out_);
  addParam(vol_);
  if (EngineRoot* root = getEngineRoot()) scratch_ = &root->getPushScratch();
  finishVolume(*this, *vol_);
}

void VolumeSt::tick(int) { followVol(*vol_, lastDb_, ramp_); }

void VolumeSt::reset() {
  followVol(*vol_, lastDb_, ramp_);
  ramp_.rampCount = 0;
}

int32_t VolumeSt::process(const float* left, const float* right, int frames, int32_t tag,
                          bool silent) noexcept {
  if (silent) return out_->send(nullptr, nullptr, kBlock, 0, true);
  frames = std::min(frames, kBlock);
  // At unity the product is the input itself (under flush-to-zero no arithmetic makes a
  // denormal for denormals-are-zero to change), so the input goes on as it is.
  if (left && right && ramp_.rampCount <= 0 && ramp_.gain == 1.0f)
    return out_->send(left, right, frames, tag, false);
  if (!left || !right) return out_->send(left_, right_, frames, tag, false);
  // The scaled copy goes out in a pair the engine lends for this push.
  const PushScratch::Lease lease(scratch_);
  float* const outL = lease ? lease.left() : left_;
  float* const outR = lease ? lease.right() : right_;
  ramp_.apply(left, right, outL, outR, frames);
  return out_->send(outL, outR, frames, tag, false);
}

// ---- Volume12St

Volume12St::Volume12St(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  for (int k = 0; k < kPairs; ++k) {
    slots_[static_cast<size_t>(k)] = {this, k};
    in_[static_cast<size_t>(k)] =
        new InputPinS(this, "In " + std::to_string(k + 1),
                      stereoSlotBinding<&Volume12St::process>(&slots_[static_cast<size_t>(k)]), false);
    addInputPinS(in_[static_cast<size_t>(k)]);
  }
  for (int k = 0; k < kPairs; ++k) {
    out_[static_cast<size_t>(k)] = new OutputPinS(this, "Out " + std::to_string(k + 1), false);
    addOutputPinS(out_[static_cast<size_t>(k)]);
  }
  vol_ = makeVol(this);
  addParam(vol_);
  absVol_ = new ADspParam(this, "AbsVol", 0.0f, 1.0f, 1.0f, false, true);
  addParam(absVol_);
  finishVolume(*this, *vol_);
}

void Volume12St::startRamp(float old) {
  for (GainRamp& ramp : ramps_) {
    ramp.gain = old;
    ramp.change(gain_);
  }
}

void Volume12St::tick(int) {
  const float old = gain_;
  const float v = vol_->valueAt(0);
  if (v != lastDb_) {
    lastDb_ = v;
    gain_ = static_cast<float>(dynamics::dbToGain(v));
    absVol_->setValue(gain_, NotifyCode::ValueChanged);
  } else {
    const float a = absVol_->valueAt(0);
    if (a == gain_) return;
    gain_ = a;
    lastDb_ = static_cast<float>(dynamics::gainToDb(a));
    vol_->setValue(lastDb_, NotifyCode::ValueChanged);
    // "Vol" may hold the value inside its range; the next tick reads it back.
  }
  startRamp(old);
}

void Volume12St::reset() {
  tick(0);
  for (GainRamp& ramp : ramps_) {
    ramp.gain = gain_;
    ramp.rampCount = 0;
  }
}

void Volume12St::propagateFlag(ADspConnectable* input, bool muted) {
  for (int k = 0; k < kPairs; ++k)
    if (in_[static_cast<size_t>(k)] == input) out_[static_cast<size_t>(k)]->propagateFlag(muted);
}

int32_t Volume12St::process(int pair, const float* left, const float* right, int frames,
                            int32_t tag, bool silent) noexcept {
  OutputPinS* out = out_[static_cast<size_t>(pair)];
  if (silent) return out->send(nullptr, nullptr, kBlock, 0, true);
  GainRamp& ramp = ramps_[static_cast<size_t>(pair)];
  if (ramp.rampCount <= 0 && gain_ == 0.0f) return out->send(nullptr, nullptr, frames, tag, true);
  frames = std::min(frames, kBlock);
  if (left && right) ramp.apply(left, right, left_, right_, frames);
  return out->send(left_, right_, frames, tag, false);
}
