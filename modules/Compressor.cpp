#include "modules/Compressor.h"

#include "modules/CompressorKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

float dbOf(float m) { return static_cast<float>(dynamics::gainToDb(m)); }
float powDb(float db) { return static_cast<float>(std::pow(10.0, double(db) / 20.0)); }

using compressor_kernels::GainStep;
using compressor_kernels::largestOf;
using compressor_kernels::lookUpTargets;
using compressor_kernels::rootOfScaled;
using compressor_kernels::rootsOfScaled;
using compressor_kernels::stepGains;
using compressor_kernels::stereoLevels;

// Whether the gain step towards t leaves g as it is: t is not below g (so the step rises,
// and the hold count restarts), the rise rounds back to g, and g lies outside the guard's
// span. A NaN is not still.
bool risesByNothing(float t, float g, float rise) noexcept {
  return !(t < g || std::fabs(g) < dynamics::kGuardSpan || !(g + (t - g) * rise == g));
}

// Whether the gain step leaves g as it is in each of `frames` (at least one) frames: every
// target is the same t and rises by nothing. A mixed block is not still.
bool gainStandsStill(const float* targets, int frames, float g, float rise) noexcept {
  if (frames <= 0) return false;
  const float t = targets[0];
  if (!risesByNothing(t, g, rise)) return false;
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

bool sameBits(float a, float b) noexcept {
  uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// out[i] = gains[i] * (makeUp * in[i]), the input guarded first where the detector read it
// guarded. Both channels in one pass: an output may be its own or the other input.
template <bool kGuarded>
void applyGains(const float* left, const float* right, const float* gains, float makeUp, float* outLeft,
                float* outRight, int frames) noexcept {
  const float guard = dynamics::kDenormalGuard;
  if (kGuarded && right)
    return compressor_kernels::applyGuardedStereo(left, right, gains, makeUp, outLeft, outRight, frames);
  if (right) {
    for (int i = 0; i < frames; ++i) {
      const float l = kGuarded ? left[i] + guard : left[i];
      const float r = kGuarded ? right[i] + guard : right[i];
      outLeft[i] = gains[i] * (makeUp * l);
      outRight[i] = gains[i] * (makeUp * r);
    }
  } else {
    for (int i = 0; i < frames; ++i)
      outLeft[i] = gains[i] * (makeUp * (kGuarded ? left[i] + guard : left[i]));
  }
}

}  // namespace

// ---- Sensor

Sensor::Sensor(int longest) : ring_(static_cast<size_t>(std::clamp(longest, 1, kCapacity)), 0.0f) {
  length_ = std::min(length_, getCapacity());
  inverseLength_ = 1.0f / static_cast<float>(length_);
}

// Only the first length_ places are ever read: a new length clears those.
void Sensor::setLength(int samples) noexcept {
  if (samples == length_) return;
  length_ = std::clamp(samples, 1, getCapacity());
  reset();
  inverseLength_ = 1.0f / static_cast<float>(length_);
}

void Sensor::reset() noexcept {
  sum_ = 0.0f;
  position_ = 0;
  std::fill(ring_.begin(), ring_.begin() + length_, 0.0f);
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
  // The running sum is serial; the roots of its values run after it.
  sumBlock(values, count);
  rootsOfScaled(values, count, inverseLength_);
}

void Sensor::sumBlock(float* values, int count) noexcept {
  Run r = run();
  for (int i = 0; i < count; ++i) values[i] = r.next(values[i]);
  store(r);
}

float Sensor::levelOf(float sum) const noexcept { return rootOfScaled(sum, inverseLength_); }

// ---- Compressor

Compressor::Compressor(float sampleRate, float thresholdLin, float slope, float attackMs,
                       float releaseMs, float kneeDb, bool autoGain, bool expander,
                       float longestDetectorMs)
    : sampleRate(sampleRate),
      kneeDb(kneeDb),
      thresholdLin(thresholdLin),
      thresholdDb(dbOf(thresholdLin)),
      slope(slope),
      attackMs(attackMs),
      releaseMs(releaseMs),
      autoGain(autoGain),
      expander(expander),
      sensor_(samplesFor(longestDetectorMs)),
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
    int flat = 1;
    while (flat < kSteps && sameBits(gainTable_[flat], gainTable_[0])) ++flat;
    flatSteps_ = flat;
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
  float level[kBlockMax];
  // The detector's input: the plain variants guard the signal first and read it, the
  // keyed ones read the key.
  const float guard = dynamics::kDenormalGuard;
  if (keyLeft) {
    const float* keyR = right ? (keyRight ? keyRight : keyLeft) : nullptr;
    if (keyR) {
      for (int i = 0; i < frames; ++i) level[i] = std::max(std::fabs(keyLeft[i]), std::fabs(keyR[i]));
    } else {
      for (int i = 0; i < frames; ++i) level[i] = std::fabs(keyLeft[i]);
    }
  } else if (right) {
    stereoLevels(left, right, level, frames);
  } else {
    for (int i = 0; i < frames; ++i) level[i] = std::fabs(left[i] + guard);
  }

  stillLast_ = stillLast_ ? stepAfterDetector(level, gains, frames) : stepWithDetector(level, gains, frames);

  if (keyLeft)
    applyGains<false>(left, right, gains, makeUpGain, outLeft, outRight, frames);
  else
    applyGains<true>(left, right, gains, makeUpGain, outLeft, outRight, frames);
}

// The detector over the whole block first, then the gains: where the gain stands still the
// steps are skipped, and where every level selects a step that holds the first step's gain
// the roots and look-ups too.
bool Compressor::stepAfterDetector(float* levels, float* gains, int frames) noexcept {
  sensor_.sumBlock(levels, frames);
  const float g = gain;
  // A level grows with its sum, and its step with it, so the largest sum's step is the
  // block's largest (a NaN sum's level selects step 0).
  bool still = frames > 0 && stepFor(sensor_.levelOf(largestOf(levels, frames))) < flatSteps_ &&
               risesByNothing(gainTable_[0], g, riseCoef);
  if (!still) {
    // The targets do not depend on the gain: they are looked up first, so only the gain's
    // own step stays serial.
    rootsOfScaled(levels, frames, sensor_.inverseLength_);
    lookUpTargets(levels, frames, gainTable_.data(), flatSteps_);
    still = gainStandsStill(levels, frames, g, riseCoef);
  }
  if (still) {
    // Each frame's step rises by nothing: every gain is g, and the hold count restarts.
    std::fill_n(gains, frames, g);
    holdCounter = holdSamples;
    return true;
  }
  GainStep step{g, holdCounter, fallCoef, riseCoef, holdSamples};
  stepGains(step, levels, gains, frames);
  const float before = frames > 1 ? gains[frames - 2] : g;
  gain = step.g;
  holdCounter = step.counter;
  return step.g == before;
}

// The detector's running sum and the gain step are both serial: in one loop, the gain
// steps a few frames behind the detector, their chains overlap.
bool Compressor::stepWithDetector(const float* levels, float* gains, int frames) noexcept {
  Sensor::Run detector = sensor_.run();
  const float inverse = sensor_.inverseLength_;
  const float* const table = gainTable_.data();
  const float g = gain;
  GainStep step{g, holdCounter, fallCoef, riseCoef, holdSamples};
  float targets[kBlockMax];
  compressor_kernels::detectAndStep(detector, step, levels, inverse, table, flatSteps_, targets, gains, frames);
  sensor_.store(detector);
  gain = step.g;
  holdCounter = step.counter;
  return step.g == (frames > 1 ? gains[frames - 2] : g);
}
