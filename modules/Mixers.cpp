#include "modules/Mixers.h"

#include "engine/graph/CompoundModule.h"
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

// Keeps decaying sums out of the denormal range.
constexpr float kAntiDenormal = 1e-20f;

uint16_t maskOf(int inputs) { return static_cast<uint16_t>((1u << inputs) - 1u); }

// The ring helpers work in runs that do not wrap around the ring (of `ring` floats, a
// power of two), so that each run is a plain vector loop.

// Moves frames from the ring at readPos into block and clears them there; answers the new
// read position.
int drainRing(float* sum, int ring, int readPos, float* block, int frames) noexcept {
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, ring - readPos);
    std::copy_n(sum + readPos, run, block + done);
    std::fill_n(sum + readPos, run, 0.0f);
    readPos = (readPos + run) & (ring - 1);
    done += run;
  }
  return readPos;
}

// Adds gain times the input into the ring at pos; answers the new write position.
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

#ifdef RX_WIDE_KERNELS
// The same loops in 256-bit vectors, each frame's operations in the same order.
// The ring sums as addToRingSse2 makes them, eight frames a vector.
RX_WIDE_TARGET_EXACT int addToRingWide(float* sum, int ring, int pos, const float* in, float gain,
                                       int frames) noexcept {
  const __m256 g = _mm256_set1_ps(gain);
  const __m256 k = _mm256_set1_ps(kAntiDenormal);
  const __m128 g1 = _mm256_castps256_ps128(g);
  const __m128 k1 = _mm256_castps256_ps128(k);
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, ring - pos);
    float* to = sum + pos;
    const float* from = in + done;
    int i = 0;
    for (; i + 16 <= run; i += 16) {
      const __m256 a = _mm256_add_ps(_mm256_loadu_ps(to + i), _mm256_mul_ps(_mm256_loadu_ps(from + i), g));
      const __m256 b = _mm256_add_ps(_mm256_loadu_ps(to + i + 8), _mm256_mul_ps(_mm256_loadu_ps(from + i + 8), g));
      _mm256_storeu_ps(to + i, _mm256_add_ps(a, k));
      _mm256_storeu_ps(to + i + 8, _mm256_add_ps(b, k));
    }
    if (i + 8 <= run) {
      const __m256 a = _mm256_add_ps(_mm256_loadu_ps(to + i), _mm256_mul_ps(_mm256_loadu_ps(from + i), g));
      _mm256_storeu_ps(to + i, _mm256_add_ps(a, k));
      i += 8;
    }
    for (; i < run; ++i) {
      const __m128 x = _mm_add_ss(_mm_load_ss(to + i), _mm_mul_ss(_mm_load_ss(from + i), g1));
      _mm_store_ss(to + i, _mm_add_ss(x, k1));
    }
    pos = (pos + run) & (ring - 1);
    done += run;
  }
  return pos;
}
RX_WIDE_TARGET_EXACT void addToSumsWide(float* sumL, float* sumR, const float* left, const float* right,
                                        int filled, int frames) noexcept {
  addToSumsLoop(sumL, sumR, left, right, filled, frames);
}
#endif

#if defined(__SSE2__)
// The same sums four frames at a time, in the frame loop's order: (sum + in * gain) + k.
// The input never lies in the ring, so the loop needs no overlap checks; the tail stays in
// single lanes (a vectorised tail would cost every call its register saves). Kept apart,
// so that the choice of kernels saves no registers before it is made.
[[gnu::noinline]] int addToRingSse2(float* sum, int ring, int pos, const float* in, float gain, int frames) noexcept {
  const __m128 g = _mm_set1_ps(gain);
  const __m128 k = _mm_set1_ps(kAntiDenormal);
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, ring - pos);
    float* to = sum + pos;
    const float* from = in + done;
    int i = 0;
    for (; i + 8 <= run; i += 8) {
      const __m128 a = _mm_add_ps(_mm_loadu_ps(to + i), _mm_mul_ps(_mm_loadu_ps(from + i), g));
      const __m128 b = _mm_add_ps(_mm_loadu_ps(to + i + 4), _mm_mul_ps(_mm_loadu_ps(from + i + 4), g));
      _mm_storeu_ps(to + i, _mm_add_ps(a, k));
      _mm_storeu_ps(to + i + 4, _mm_add_ps(b, k));
    }
    for (; i < run; ++i) {
      const __m128 x = _mm_add_ss(_mm_load_ss(to + i), _mm_mul_ss(_mm_load_ss(from + i), g));
      _mm_store_ss(to + i, _mm_add_ss(x, k));
    }
    pos = (pos + run) & (ring - 1);
    done += run;
  }
  return pos;
}
#endif

int addToRing(float* sum, int ring, int pos, const float* in, float gain, int frames) noexcept {
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return addToRingWide(sum, ring, pos, in, gain, frames);
#endif
#if defined(__SSE2__)
  return addToRingSse2(sum, ring, pos, in, gain, frames);
#else
  return addToRingLoop(sum, ring, pos, in, gain, frames);
#endif
}

#if defined(__SSE2__)
// addToSumsLoop eight frames a pass. An input is a sum or lies apart from both sums, and a
// pass loads all it reads before it stores, so the loops need no overlap checks.
void addToSumsSse2(float* sumL, float* sumR, const float* left, const float* right, int filled,
                   int frames) noexcept {
  const __m128 k = _mm_set1_ps(kAntiDenormal);
  const int added = std::max(0, std::min(frames, filled));
  int i = 0;
  for (; i + 8 <= added; i += 8) {
    const __m128 l0 = _mm_add_ps(_mm_loadu_ps(sumL + i), _mm_loadu_ps(left + i));
    const __m128 l1 = _mm_add_ps(_mm_loadu_ps(sumL + i + 4), _mm_loadu_ps(left + i + 4));
    const __m128 r0 = _mm_add_ps(_mm_loadu_ps(sumR + i), _mm_loadu_ps(right + i));
    const __m128 r1 = _mm_add_ps(_mm_loadu_ps(sumR + i + 4), _mm_loadu_ps(right + i + 4));
    _mm_storeu_ps(sumL + i, _mm_add_ps(l0, k));
    _mm_storeu_ps(sumL + i + 4, _mm_add_ps(l1, k));
    _mm_storeu_ps(sumR + i, _mm_add_ps(r0, k));
    _mm_storeu_ps(sumR + i + 4, _mm_add_ps(r1, k));
  }
  addToSumsLoop(sumL + i, sumR + i, left + i, right + i, added - i, added - i);
  for (i = added; i + 8 <= frames; i += 8) {
    const __m128 l0 = _mm_add_ps(_mm_loadu_ps(left + i), k);
    const __m128 l1 = _mm_add_ps(_mm_loadu_ps(left + i + 4), k);
    const __m128 r0 = _mm_add_ps(_mm_loadu_ps(right + i), k);
    const __m128 r1 = _mm_add_ps(_mm_loadu_ps(right + i + 4), k);
    _mm_storeu_ps(sumL + i, l0);
    _mm_storeu_ps(sumL + i + 4, l1);
    _mm_storeu_ps(sumR + i, r0);
    _mm_storeu_ps(sumR + i + 4, r1);
  }
  addToSumsLoop(sumL + i, sumR + i, left + i, right + i, 0, frames - i);
}
#endif

void addToSums(float* sumL, float* sumR, const float* left, const float* right, int filled,
               int frames) noexcept {
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return addToSumsWide(sumL, sumR, left, right, filled, frames);
#endif
#if defined(__SSE2__)
  addToSumsSse2(sumL, sumR, left, right, filled, frames);
#else
  addToSumsLoop(sumL, sumR, left, right, filled, frames);
#endif
}

}  // namespace

// ---- AMixer

AMixer::AMixer(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
               bool volumes)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, false),
      inputCount_(std::clamp(inputs, 1, kMaxInputs)) {
  hasData_ = false;
  fullMask_ = maskOf(inputCount_);
  out_ = new OutputPinM(this, "Out", false);
  addOutputPinM(out_);
  if (volumes) {
    volumeCount_ = inputCount_;
    for (int k = 0; k < volumeCount_; ++k) {
      auto* vol = new VolParam(this, "Vol " + std::to_string(k + 1), -60.0f, 0.0f, 0.0f, false, true);
      vol->setHelpText("AMixerA");
      vol_[static_cast<size_t>(k)] = vol;
      addParam(vol);
    }
    registerSlowTick();
    setQuietTicks();
  }
  gain_.fill(1.0f);
  lastDb_.fill(-1.0f);  // no gain derived yet: the first tick derives them all
  AMixer::reset();
  setHelpText("AMixer");
}

void AMixer::addInputs() {
  for (int k = 0; k < inputCount_; ++k) {
    slots_[static_cast<size_t>(k)] = {this, k};
    addInputPinM(new InputPinM(this, "In " + std::to_string(k + 1),
                               monoSlotBinding<&AMixer::onInput>(&slots_[static_cast<size_t>(k)]), false));
  }
}

// The gains stay as the volumes set them.
void AMixer::reset() {
  readPos_ = 0;
  hasData_ = false;
  std::fill(std::begin(sum_), std::end(sum_), 0.0f);
  writePos_.fill(kBlockFrames);
  probeMask_ = arrivedMask_ = fullMask_;
}

void AMixer::rearm() { probeMask_ = fullMask_; }

void AMixer::tick(int) {
  for (int k = 0; k < volumeCount_; ++k) {
    const float v = vol_[static_cast<size_t>(k)]->valueAt(0);
    if (v == lastDb_[static_cast<size_t>(k)]) continue;
    lastDb_[static_cast<size_t>(k)] = v;
    gain_[static_cast<size_t>(k)] = static_cast<float>(dynamics::dbToGain(v));
  }
}

int32_t AMixer::onInput(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  const auto bit = static_cast<uint16_t>(1u << k);
  if (frames <= 0) {
    if (!(probeMask_ & bit)) return -1;
    probeMask_ = static_cast<uint16_t>(probeMask_ & ~bit);
    return out_->send(nullptr, 0, tag + kBlockFrames, silent);
  }
  frames = std::min(frames, kBlockFrames);
  if (arrivedMask_ & bit) {
    if (hasData_) {
      // A run that does not wrap goes out straight from the ring: nothing pushes back
      // into the mixer while it sends.
      if (readPos_ + frames <= kRing) {
        out_->send(sum_ + readPos_, frames, tag, false);
        std::fill_n(sum_ + readPos_, frames, 0.0f);
        readPos_ = (readPos_ + frames) & (kRing - 1);
      } else {
        readPos_ = drainRing(sum_, kRing, readPos_, block_, frames);
        out_->send(block_, frames, tag, false);
      }
      hasData_ = false;
    } else {
      out_->send(nullptr, frames, tag, true);
    }
    arrivedMask_ = 0;
  }
  if (!silent && buffer) {
    const float gain = gain_[static_cast<size_t>(k)];
    int& pos = writePos_[static_cast<size_t>(k)];
    pos = addToRing(sum_, kRing, pos, buffer, gain, frames);
    hasData_ = true;
  }
  arrivedMask_ |= bit;
  return tag;
}

// ---- AMixerS

AMixerS::AMixerS(int typeId, std::string name, double sampleRate, int inputs,
                 CompoundModule* owner, bool volumes, int volumeCount)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, false),
      volumes_(volumes),
      inputCount_(std::clamp(inputs, 1, kMaxInputs)),
      volumeCount_(volumes ? std::clamp(volumeCount, 0, inputCount_) : 0) {
  fullMask_ = maskOf(inputCount_);
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  if (volumes_) {
    for (int k = 0; k < volumeCount_; ++k) {
      auto* vol = new VolParam(this, "Vol " + std::to_string(k + 1), -60.0f, 0.0f, 0.0f, false, true);
      vol->setHelpText("AMixerSA");
      vol_[static_cast<size_t>(k)] = vol;
      addParam(vol);
    }
    registerSlowTick();
    setQuietTicks();
  }
  gain_.fill(1.0f);
  lastDb_.fill(-1.0f);  // no gain derived yet: the first tick derives them all
  AMixerS::reset();
  setHelpText("AMixerS");
}

void AMixerS::addInputs() {
  for (int k = 0; k < inputCount_; ++k) {
    slots_[static_cast<size_t>(k)] = {this, k};
    inputs_[static_cast<size_t>(k)] =
        new InputPinS(this, "In " + std::to_string(k + 1),
                      stereoSlotBinding<&AMixerS::onInput>(&slots_[static_cast<size_t>(k)]), false);
    addInputPinS(inputs_[static_cast<size_t>(k)]);
  }
}

// The gains stay as the volumes set them.
void AMixerS::reset() {
  readPos_ = 0;
  hasData_ = false;
  std::fill(std::begin(sumLeft_), std::end(sumLeft_), 0.0f);
  std::fill(std::begin(sumRight_), std::end(sumRight_), 0.0f);
  writePos_.fill(kBlockFrames);
  probeMask_ = arrivedMask_ = fullMask_;
  arrivalCount_ = 0;
  filled_ = 0;
}

void AMixerS::rearm() { probeMask_ = fullMask_; }

void AMixerS::tick(int) {
  for (int k = 0; k < volumeCount_; ++k) {
    const float v = vol_[static_cast<size_t>(k)]->valueAt(0);
    if (v == lastDb_[static_cast<size_t>(k)]) continue;
    lastDb_[static_cast<size_t>(k)] = v;
    gain_[static_cast<size_t>(k)] = static_cast<float>(dynamics::dbToGain(v));
  }
}

// Only the stereo inputs count; parameters are never inputs of the sum.
void AMixerS::onEffectLoaded() {
  expectedCount_ = 0;
  for (int k = 0; k < inputCount_; ++k) {
    if (!inputs_[static_cast<size_t>(k)] || !inputs_[static_cast<size_t>(k)]->isConnected()) continue;
    connected_[static_cast<size_t>(k)] = true;
    if (!muted_[static_cast<size_t>(k)]) ++expectedCount_;
  }
}

void AMixerS::propagateFlag(ADspConnectable* input, bool muted) {
  expectedCount_ = 0;
  for (int k = 0; k < inputCount_; ++k) {
    if (inputs_[static_cast<size_t>(k)] == input) muted_[static_cast<size_t>(k)] = muted;
    if (connected_[static_cast<size_t>(k)] && !muted_[static_cast<size_t>(k)]) ++expectedCount_;
  }
  out_->propagateFlag(expectedCount_ == 0);
}

int32_t AMixerS::onInput(int k, const float* left, const float* right, int frames, int32_t tag,
                         bool silent) noexcept {
  if (frames <= 0) {
    const auto bit = static_cast<uint16_t>(1u << k);
    if (!(probeMask_ & bit)) return -1;
    probeMask_ = static_cast<uint16_t>(probeMask_ & ~bit);
    return out_->send(nullptr, nullptr, 0, tag + kBlockFrames, silent);
  }
  frames = std::min(frames, kBlockFrames);
  if (!left || !right) silent = true;
  return volumes_ ? delayScheme(k, left, right, frames, tag, silent)
                  : countingScheme(left, right, frames, tag, silent);
}

int32_t AMixerS::delayScheme(int k, const float* left, const float* right, int frames, int32_t tag,
                             bool silent) noexcept {
  const auto bit = static_cast<uint16_t>(1u << k);
  if (arrivedMask_ & bit) {
    if (hasData_) {
      if (readPos_ + frames <= kRing) {  // straight from the ring, as in AMixer
        out_->send(sumLeft_ + readPos_, sumRight_ + readPos_, frames, tag, false);
        std::fill_n(sumLeft_ + readPos_, frames, 0.0f);
        std::fill_n(sumRight_ + readPos_, frames, 0.0f);
        readPos_ = (readPos_ + frames) & (kRing - 1);
      } else {
        drainRing(sumLeft_, kRing, readPos_, blockLeft_, frames);
        readPos_ = drainRing(sumRight_, kRing, readPos_, blockRight_, frames);
        out_->send(blockLeft_, blockRight_, frames, tag, false);
      }
      hasData_ = false;
    } else {
      out_->send(nullptr, nullptr, frames, tag, true);
    }
    arrivedMask_ = 0;
  }
  if (!silent) {
    const float gain = gain_[static_cast<size_t>(k)];
    int& pos = writePos_[static_cast<size_t>(k)];
    addToRing(sumLeft_, kRing, pos, left, gain, frames);
    pos = addToRing(sumRight_, kRing, pos, right, gain, frames);
    hasData_ = true;
  }
  arrivedMask_ |= bit;
  return tag;
}

int32_t AMixerS::countingScheme(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  if (!silent) {
    addToSums(sumLeft_, sumRight_, left, right, filled_, frames);
    filled_ = std::max(filled_, frames);
    hasData_ = true;
  }
  if (++arrivalCount_ < expectedCount_) return tag;
  if (hasData_) {
    out_->send(sumLeft_, sumRight_, frames, tag, false);
    if (filled_ > frames) {  // frames beyond this block's stay in the sum
      std::fill(sumLeft_, sumLeft_ + frames, 0.0f);
      std::fill(sumRight_, sumRight_ + frames, 0.0f);
    } else {
      filled_ = 0;
    }
    hasData_ = false;
  } else {
    out_->send(nullptr, nullptr, frames, tag, true);
  }
  arrivalCount_ = 0;
  return tag;
}
