#include "modules/Compressor.h"

#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

float dbOf(float m) { return static_cast<float>(dynamics::gainToDb(m)); }
float powDb(float db) { return static_cast<float>(std::pow(10.0, double(db) / 20.0)); }

// values[i] = sqrt(max(scale * values[i] + 1e-20, 0)) over a block. The library's sqrt may
// set errno, which keeps the compiler from running it four at a time: with SSE the same
// correctly rounded roots are taken by the vector unit (maxps with 0 first keeps a NaN as
// std::max does).
void rootsOfScaled(float* values, int count, float scale) noexcept {
  int i = 0;
#if defined(__SSE2__)
  const __m128 k = _mm_set1_ps(scale), offset = _mm_set1_ps(1e-20f), zero = _mm_setzero_ps();
  for (; i + 4 <= count; i += 4) {
    const __m128 x = _mm_add_ps(_mm_mul_ps(k, _mm_loadu_ps(values + i)), offset);
    _mm_storeu_ps(values + i, _mm_sqrt_ps(_mm_max_ps(zero, x)));
  }
#endif
  for (; i < count; ++i) values[i] = std::sqrt(std::max(scale * values[i] + 1e-20f, 0.0f));
}

// levels[i] = table[Compressor::stepFor(levels[i])] over a block; with SSE the steps are
// found four at a time by the same rule (the last step from 999 up, step 0 for levels of
// zero, below or NaN).
void lookUpTargets(float* levels, int count, const float* table) noexcept {
  int i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(500.0f), zero = _mm_setzero_ps();
  const __m128 last = _mm_set1_ps(static_cast<float>(Compressor::kSteps - 1));
  const __m128i lastStep = _mm_set1_epi32(Compressor::kSteps - 1);
  for (; i + 4 <= count; i += 4) {
    const __m128 s = _mm_mul_ps(_mm_loadu_ps(levels + i), scale);
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(s, last));
    const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(s, zero));
    const __m128i below = _mm_and_si128(_mm_cvttps_epi32(s), positive);
    alignas(16) int32_t step[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(step),
                    _mm_or_si128(_mm_andnot_si128(high, below), _mm_and_si128(high, lastStep)));
    for (int k = 0; k < 4; ++k) levels[i + k] = table[step[k]];
  }
#endif
  for (; i < count; ++i) levels[i] = table[Compressor::stepFor(levels[i])];
}

// Whether the gain step leaves g as it is in each of `frames` (at least one) frames: every
// target is the same t, not below g (so the step rises, and the hold count restarts), the
// rise from g towards t rounds back to g, and g lies outside the guard's span. A NaN or a
// mixed block is not still.
bool gainStandsStill(const float* targets, int frames, float g, float rise) noexcept {
  if (frames <= 0) return false;
  const float t = targets[0];
  if (t < g || std::fabs(g) < dynamics::kGuardSpan || !(g + (t - g) * rise == g)) return false;
  // The same bits (stricter than ==, which a signed zero would pass).
  uint32_t bits, differ = 0;
  std::memcpy(&bits, &t, sizeof bits);
  for (int i = 1; i < frames; ++i) {
    uint32_t other;
    std::memcpy(&other, targets + i, sizeof other);
    differ |= other ^ bits;
  }
  return differ == 0;
}

}  // namespace

// ---- Sensor

Sensor::Sensor() : ring_(kCapacity, 0.0f) {}

void Sensor::setLength(int samples) noexcept {
  if (samples == length_) return;
  length_ = std::clamp(samples, 1, kCapacity);
  sum_ = 0.0f;
  position_ = 0;
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  inverseLength_ = 1.0f / static_cast<float>(length_);
}

void Sensor::reset() noexcept {
  sum_ = 0.0f;
  position_ = 0;
  std::fill(ring_.begin(), ring_.end(), 0.0f);
}

float Sensor::process(float value) noexcept {
  const float old = ring_[position_];
  ring_[position_] = value + 0.0001f;
  sum_ = (ring_[position_] + sum_) - old;
  if (++position_ >= length_) position_ = 0;
  // The running sum can drift a little below zero after loud passages.
  return std::sqrt(std::max(inverseLength_ * sum_ + 1e-20f, 0.0f));
}

void Sensor::processBlock(float* values, int count) noexcept {
  float* const ring = ring_.data();
  const int length = length_;
  const float inverse = inverseLength_;
  float sum = sum_;
  int position = position_;
  // The running sum is serial; the roots of its values run after it.
  for (int i = 0; i < count; ++i) {
    const float old = ring[position];
    const float in = values[i] + 0.0001f;
    ring[position] = in;
    sum = (in + sum) - old;
    if (++position >= length) position = 0;
    values[i] = sum;
  }
  rootsOfScaled(values, count, inverse);
  sum_ = sum;
  position_ = position;
}

// ---- Compressor

Compressor::Compressor(float sampleRate, float thresholdLin, float slope, float attackMs,
                       float releaseMs, float kneeDb, bool autoGain, bool expander)
    : sampleRate(sampleRate),
      kneeDb(kneeDb),
      thresholdLin(thresholdLin),
      thresholdDb(dbOf(thresholdLin)),
      slope(slope),
      attackMs(attackMs),
      releaseMs(releaseMs),
      autoGain(autoGain),
      expander(expander),
      gainTable_(kSteps, 1.0f),
      levelDbTable_(kSteps, 0.0f) {
  float m = 0.0f;
  for (int i = 0; i < kSteps; ++i) {
    levelDbTable_[i] = dbOf(m);
    m += 0.002f;
  }
  recompute();
}

int Compressor::samplesFor(float ms) const noexcept {
  const float n = ms * sampleRate / 1000.0f;
  return n >= 2147483647.0f ? 2147483647 : (n > 0.0f ? static_cast<int>(n) : 0);
}

void Compressor::recompute() noexcept {
  sensor_.setLength(samplesFor(detectorMs));
  holdSamples = samplesFor(holdMs);
  makeUpGain = autoGain ? powDb(0.0f - (thresholdDb - slope * thresholdDb)) : 1.0f;

  // A time that gives 0 samples makes the gain jump, as an attack of exactly 0 does.
  auto coefficient = [](int samples) { return samples > 0 ? 1.0f / float(samples) : 1.0f; };
  if (!expander) {
    fallSamples = attackMs == 0.0f ? 0 : samplesFor(attackMs);
    fallCoef = coefficient(fallSamples);
    riseSamples = samplesFor(releaseMs);
    riseCoef = coefficient(riseSamples);
  } else {
    riseSamples = samplesFor(attackMs);
    riseCoef = coefficient(riseSamples);
    fallSamples = samplesFor(releaseMs);
    fallCoef = coefficient(fallSamples);
  }

  const Curve curve{thresholdDb, thresholdLin, slope, kneeDb, expander};
  if (!built_ || !(curve == builtFor_)) {
    builtFor_ = curve;
    built_ = true;
    buildTable();
  }
}

void Compressor::buildTable() noexcept {
  ++tableBuilds_;
  const float T = thresholdDb;
  const float R = slope;
  if (expander) {
    const float invR = static_cast<float>(1.0 / (double(R) + 1e-24));
    float m = 1e-20f;
    for (int i = 0; i < kSteps; ++i) {
      if (m >= thresholdLin) {
        gainTable_[i] = 1.0f;
      } else {
        const float out = T + (dbOf(m) - T) * invR;
        gainTable_[i] = powDb(out) / m;
      }
      m += 0.002f;
    }
    return;
  }

  const float K = kneeDb == 0.0f ? 0.1f : kneeDb;
  const float lo = T - K / 2.0f;
  const float hi = T + K / 2.0f;
  const float loLin = powDb(lo);
  const float hiLin = powDb(hi);
  const float outHi = T + (hi - T) * R;
  const float span = outHi - lo;
  const float invK = 1.0f / K;
  float m = 0.0f;
  for (int i = 0; i < kSteps; ++i) {
    const float L = levelDbTable_[i];
    if (m <= loLin) {
      gainTable_[i] = 1.0f;
    } else if (m <= hiLin) {
      const float t = (L - lo) * invK;
      const float u = lo + span * t;
      const float out = u + (L - u) * (1.0f - t);
      gainTable_[i] = powDb(out) / m;
    } else {
      const float out = T + (L - T) * R;
      gainTable_[i] = powDb(out) / m;
    }
    m += 0.002f;
  }
}

inline float Compressor::target(float detectorInput) noexcept {
  return gainTable_[stepFor(sensor_.process(detectorInput))];
}

inline void Compressor::heldUpdate(float t) noexcept {
  if (holdCounter > 0) --holdCounter;
  if (t < gain && holdCounter <= 0) {
    gain += (t - gain) * fallCoef;
  } else if (t >= gain) {
    holdCounter = holdSamples;
    gain += (t - gain) * riseCoef;
  }
  gain = gain + dynamics::kDenormalGuard;
}

float Compressor::processMono(float& x) noexcept {
  x += dynamics::kDenormalGuard;
  heldUpdate(target(std::fabs(x)));
  x = gain * (makeUpGain * x);
  return gain;
}

float Compressor::processStereo(float& left, float& right) noexcept {
  left += dynamics::kDenormalGuard;
  right += dynamics::kDenormalGuard;
  heldUpdate(target(std::max(std::fabs(left), std::fabs(right))));
  left = gain * (makeUpGain * left);
  right = gain * (makeUpGain * right);
  return gain;
}

// The keyed variants hold as the plain ones do, so a keyed expander's "Hold" works too;
// with no hold set the rule is the plain rise-or-fall step.
float Compressor::processSidechainMono(float& x, float key) noexcept {
  heldUpdate(target(std::fabs(key)));
  x = gain * (makeUpGain * x);
  return gain;
}

float Compressor::processSidechainStereo(float& left, float& right, float keyLeft,
                                         float keyRight) noexcept {
  heldUpdate(target(std::max(std::fabs(keyLeft), std::fabs(keyRight))));
  left = gain * (makeUpGain * left);
  right = gain * (makeUpGain * right);
  return gain;
}

void Compressor::processBlock(const float* left, const float* right, const float* keyLeft,
                              const float* keyRight, float* outLeft, float* outRight,
                              float* gains, int frames) noexcept {
  frames = std::clamp(frames, 0, kBlockMax);
  float l[kBlockMax], r[kBlockMax], level[kBlockMax];
  // The detector's input: the plain variants guard the signal first and read it, the
  // keyed ones read the key.
  const float guard = keyLeft ? 0.0f : dynamics::kDenormalGuard;
  if (right) {
    for (int i = 0; i < frames; ++i) {
      l[i] = keyLeft ? left[i] : left[i] + guard;
      r[i] = keyLeft ? right[i] : right[i] + guard;
    }
    const float* keyL = keyLeft ? keyLeft : l;
    const float* keyR = keyLeft ? (keyRight ? keyRight : keyLeft) : r;
    for (int i = 0; i < frames; ++i) level[i] = std::max(std::fabs(keyL[i]), std::fabs(keyR[i]));
  } else {
    for (int i = 0; i < frames; ++i) l[i] = keyLeft ? left[i] : left[i] + guard;
    const float* keyL = keyLeft ? keyLeft : l;
    for (int i = 0; i < frames; ++i) level[i] = std::fabs(keyL[i]);
  }
  sensor_.processBlock(level, frames);

  // The targets do not depend on the gain: they are looked up first, so only the gain's
  // own step stays serial. A target below the gain within the hold leaves the gain as it is
  // (adding (t - g) * 0, a signed zero, changes no finite gain).
  lookUpTargets(level, frames, gainTable_.data());
  const float fall = fallCoef;
  const float rise = riseCoef;
  const int hold = holdSamples;
  int counter = holdCounter;
  float g = gain;
  if (gainStandsStill(level, frames, g, rise)) {
    // Each frame's step rises by nothing: every gain is g, and the hold count restarts.
    std::fill_n(gains, frames, g);
    counter = hold;
  } else {
    for (int i = 0; i < frames; ++i) {
      const float t = level[i];
      if (counter > 0) --counter;
      const bool falls = t < g;
      const float coef = falls ? (counter <= 0 ? fall : 0.0f) : rise;
      counter = falls ? counter : hold;
      g += (t - g) * coef;
      if (std::fabs(g) < dynamics::kGuardSpan) g = g + dynamics::kDenormalGuard;  // else no change
      gains[i] = g;
    }
  }
  holdCounter = counter;
  gain = g;

  const float makeUp = makeUpGain;
  for (int i = 0; i < frames; ++i) outLeft[i] = gains[i] * (makeUp * l[i]);
  if (right)
    for (int i = 0; i < frames; ++i) outRight[i] = gains[i] * (makeUp * r[i]);
}
