#include "modules/Compressor.h"

#include "engine/kernel/WideKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

float dbOf(float m) { return static_cast<float>(dynamics::gainToDb(m)); }
float powDb(float db) { return static_cast<float>(std::pow(10.0, double(db) / 20.0)); }

#if defined(__SSE2__)
// sqrt(max(scale * x + 1e-20, 0)) of four values: the same correctly rounded roots as the
// library's (maxps with 0 first keeps a NaN as std::max does).
inline __m128 rootsOfScaled4(__m128 x, __m128 scale) noexcept {
  const __m128 y = _mm_add_ps(_mm_mul_ps(scale, x), _mm_set1_ps(1e-20f));
  return _mm_sqrt_ps(_mm_max_ps(_mm_setzero_ps(), y));
}

// The bound under which levels take the first `flat` steps (at least one), whose gains are
// the first step's: a level's step lies among them when !(level * 500 >= bound), a NaN's
// too. With the whole table flat the bound is infinite.
inline __m128 flatBoundOf(int flat) noexcept {
  return _mm_set1_ps(flat >= Compressor::kSteps ? std::numeric_limits<float>::infinity()
                                                : static_cast<float>(flat));
}

// table[Compressor::stepFor(level)] of four levels, the steps found by the same rule (the
// last step from 999 up, step 0 for levels of zero, below or NaN); four levels below the
// flat bound take the first step's gain without the look-ups.
inline __m128 targetsOf4(__m128 levels, const float* table, __m128 flatBound) noexcept {
  const __m128 s = _mm_mul_ps(levels, _mm_set1_ps(500.0f));
  if (_mm_movemask_ps(_mm_cmpnge_ps(s, flatBound)) == 0xF) return _mm_set1_ps(table[0]);
  const __m128i high = _mm_castps_si128(_mm_cmpge_ps(s, _mm_set1_ps(float(Compressor::kSteps - 1))));
  const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(s, _mm_setzero_ps()));
  const __m128i below = _mm_and_si128(_mm_cvttps_epi32(s), positive);
  const __m128i lastStep = _mm_set1_epi32(Compressor::kSteps - 1);
  alignas(16) int32_t step[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(step),
                  _mm_or_si128(_mm_andnot_si128(high, below), _mm_and_si128(high, lastStep)));
  return _mm_setr_ps(table[step[0]], table[step[1]], table[step[2]], table[step[3]]);
}
#endif

// values[i] = sqrt(max(scale * values[i] + 1e-20, 0)) over a block. The library's sqrt may
// set errno, which keeps the compiler from running it four at a time: with SSE the vector
// unit takes them.
void rootsOfScaled(float* values, int count, float scale) noexcept {
  int i = 0;
#if defined(__SSE2__)
  const __m128 k = _mm_set1_ps(scale);
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(values + i, rootsOfScaled4(_mm_loadu_ps(values + i), k));
#endif
  for (; i < count; ++i) values[i] = std::sqrt(std::max(scale * values[i] + 1e-20f, 0.0f));
}

// rootsOfScaled() of one value.
inline float rootOfScaled(float value, float scale) noexcept {
#if defined(__SSE2__)
  const __m128 x = _mm_add_ss(_mm_mul_ss(_mm_set_ss(scale), _mm_set_ss(value)), _mm_set_ss(1e-20f));
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_max_ss(_mm_setzero_ps(), x)));
#else
  return std::sqrt(std::max(scale * value + 1e-20f, 0.0f));
#endif
}

// The largest of `count` values, NaNs passed over; -infinity for none.
float largestOf(const float* values, int count) noexcept {
  float m = -std::numeric_limits<float>::infinity();
  int i = 0;
#if defined(__SSE2__)
  // maxps gives its second operand, the running maximum, where either is NaN.
  __m128 m4 = _mm_set1_ps(m);
  for (; i + 4 <= count; i += 4) m4 = _mm_max_ps(_mm_loadu_ps(values + i), m4);
  m4 = _mm_max_ps(m4, _mm_movehl_ps(m4, m4));
  m4 = _mm_max_ss(m4, _mm_shuffle_ps(m4, m4, 1));
  m = _mm_cvtss_f32(m4);
#endif
  for (; i < count; ++i) m = values[i] > m ? values[i] : m;
  return m;
}

// levels[i] = table[Compressor::stepFor(levels[i])] over a block.
void lookUpTargets(float* levels, int count, const float* table, int flat) noexcept {
  int i = 0;
#if defined(__SSE2__)
  const __m128 bound = flatBoundOf(flat);
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(levels + i, targetsOf4(_mm_loadu_ps(levels + i), table, bound));
#else
  (void)flat;
#endif
  for (; i < count; ++i) levels[i] = table[Compressor::stepFor(levels[i])];
}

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

// The held gain step of one frame, with the state in locals. A target below the gain within
// the hold leaves the gain as it is (adding (t - g) * 0, a signed zero, changes no finite
// gain).
struct GainStep {
  float g;
  int counter;
  const float fall;
  const float rise;
  const int hold;
  // Four-frame groups left to step one by one before riseFour() is tried again.
  int pause = 0;
  float operator()(float t) noexcept {
    if (counter > 0) --counter;
    const bool falls = t < g;
    const float coef = falls ? (counter <= 0 ? fall : 0.0f) : rise;
    counter = falls ? counter : hold;
    g += (t - g) * coef;
    if (std::fabs(g) < dynamics::kGuardSpan) g = g + dynamics::kDenormalGuard;  // else no change
    return g;
  }
};

#if defined(__SSE2__)
// Four frames' steps at once where each rises and moves the gain by the same number of
// floats, as a slow rise does for long stretches: the gains are predicted from the first
// step, and each frame's step is taken from its predicted gain and must give the next, so
// that an accepted prediction is the steps one by one, bit for bit. Returns false, with
// nothing changed, where a frame would fall, take the guard or move by another amount.
bool riseFour(GainStep& step, __m128 targets, float* gains) noexcept {
  const __m128 g = _mm_set1_ps(step.g);
  const __m128 rise = _mm_set1_ps(step.rise);
  const __m128 first = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(_mm_shuffle_ps(targets, targets, 0), g), rise));
  // k floats a step in every lane; the gains predicted are g, g + k, g + 2k and g + 3k.
  const __m128i from = _mm_castps_si128(g);
  const __m128i k = _mm_sub_epi32(_mm_castps_si128(first), from);
  const __m128i ramp = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(k, _mm_setr_epi32(0, -1, -1, -1)),
                                                   _mm_and_si128(k, _mm_setr_epi32(0, 0, -1, -1))),
                                     _mm_and_si128(k, _mm_setr_epi32(0, 0, 0, -1)));
  const __m128i predicted = _mm_add_epi32(from, ramp);
  const __m128i next = _mm_add_epi32(predicted, k);
  const __m128 before = _mm_castsi128_ps(predicted);
  const __m128 after = _mm_add_ps(before, _mm_mul_ps(_mm_sub_ps(targets, before), rise));
  const __m128 magnitude = _mm_and_ps(after, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
  const __m128 rises = _mm_cmpnlt_ps(targets, before);
  const __m128 unguarded = _mm_cmpnlt_ps(magnitude, _mm_set1_ps(dynamics::kGuardSpan));
  const __m128 exact = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(after), next));
  if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(rises, unguarded), exact)) != 0xF) return false;
  _mm_storeu_ps(gains, after);
  step.g = _mm_cvtss_f32(_mm_castsi128_ps(_mm_add_epi32(from, _mm_slli_epi32(k, 2))));
  step.counter = step.hold;
  return true;
}
#endif

// The steps of `frames` frames towards their targets, four at a time where riseFour()
// takes them. Where it does not (a fall, a fast rise), the next groups are likely not to
// go either: two are stepped one by one before it is tried again.
void stepGains(GainStep& step, const float* targets, float* gains, int frames) noexcept {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= frames; i += 4) {
    if (step.pause > 0) {
      --step.pause;
    } else {
      if (riseFour(step, _mm_loadu_ps(targets + i), gains + i)) continue;
      step.pause = 2;
    }
    for (int k = i; k < i + 4; ++k) gains[k] = step(targets[k]);
  }
#endif
  for (; i < frames; ++i) gains[i] = step(targets[i]);
}

// The detector's input of a plain stereo block: the larger magnitude of the guarded pair.
[[gnu::always_inline]] inline void stereoLevelsLoop(const float* left, const float* right, float* level,
                                                    int frames) noexcept {
  const float guard = dynamics::kDenormalGuard;
  for (int i = 0; i < frames; ++i) level[i] = std::max(std::fabs(left[i] + guard), std::fabs(right[i] + guard));
}

// out[i] = gains[i] * (makeUp * (in[i] + guard)) in both channels of a plain stereo block.
[[gnu::always_inline]] inline void applyGuardedStereoLoop(const float* left, const float* right, const float* gains,
                                                          float makeUp, float* outLeft, float* outRight,
                                                          int frames) noexcept {
  const float guard = dynamics::kDenormalGuard;
  for (int i = 0; i < frames; ++i) {
    const float l = left[i] + guard;
    const float r = right[i] + guard;
    outLeft[i] = gains[i] * (makeUp * l);
    outRight[i] = gains[i] * (makeUp * r);
  }
}

#ifdef RX_WIDE_KERNELS
// The same loops in 256-bit vectors, each frame's operations as above.
RX_WIDE_TARGET_EXACT void stereoLevelsWide(const float* left, const float* right, float* level, int frames) noexcept {
  stereoLevelsLoop(left, right, level, frames);
}
RX_WIDE_TARGET_EXACT void applyGuardedStereoWide(const float* left, const float* right, const float* gains,
                                                 float makeUp, float* outLeft, float* outRight, int frames) noexcept {
  applyGuardedStereoLoop(left, right, gains, makeUp, outLeft, outRight, frames);
}
#endif

#if defined(__SSE2__)
// The same loops eight frames a pass. Each output is the same as its input or lies apart
// from every input, and a pass loads all it reads before it stores, so the loops need no
// overlap checks. The gains are read once a pass.
void stereoLevelsSse2(const float* left, const float* right, float* level, int frames) noexcept {
  const __m128 guard = _mm_set1_ps(dynamics::kDenormalGuard);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  int i = 0;
  for (; i + 8 <= frames; i += 8) {
    const __m128 l0 = _mm_and_ps(_mm_add_ps(_mm_loadu_ps(left + i), guard), magnitude);
    const __m128 l1 = _mm_and_ps(_mm_add_ps(_mm_loadu_ps(left + i + 4), guard), magnitude);
    const __m128 r0 = _mm_and_ps(_mm_add_ps(_mm_loadu_ps(right + i), guard), magnitude);
    const __m128 r1 = _mm_and_ps(_mm_add_ps(_mm_loadu_ps(right + i + 4), guard), magnitude);
    // (r > l) ? r : l, which is std::max(l, r), a NaN on the left kept.
    _mm_storeu_ps(level + i, _mm_max_ps(r0, l0));
    _mm_storeu_ps(level + i + 4, _mm_max_ps(r1, l1));
  }
  stereoLevelsLoop(left + i, right + i, level + i, frames - i);
}

void applyGuardedStereoSse2(const float* left, const float* right, const float* gains, float makeUp,
                            float* outLeft, float* outRight, int frames) noexcept {
  const __m128 guard = _mm_set1_ps(dynamics::kDenormalGuard);
  const __m128 m = _mm_set1_ps(makeUp);
  int i = 0;
  for (; i + 8 <= frames; i += 8) {
    const __m128 l0 = _mm_add_ps(_mm_loadu_ps(left + i), guard);
    const __m128 l1 = _mm_add_ps(_mm_loadu_ps(left + i + 4), guard);
    const __m128 r0 = _mm_add_ps(_mm_loadu_ps(right + i), guard);
    const __m128 r1 = _mm_add_ps(_mm_loadu_ps(right + i + 4), guard);
    const __m128 g0 = _mm_loadu_ps(gains + i);
    const __m128 g1 = _mm_loadu_ps(gains + i + 4);
    _mm_storeu_ps(outLeft + i, _mm_mul_ps(g0, _mm_mul_ps(m, l0)));
    _mm_storeu_ps(outLeft + i + 4, _mm_mul_ps(g1, _mm_mul_ps(m, l1)));
    _mm_storeu_ps(outRight + i, _mm_mul_ps(g0, _mm_mul_ps(m, r0)));
    _mm_storeu_ps(outRight + i + 4, _mm_mul_ps(g1, _mm_mul_ps(m, r1)));
  }
  applyGuardedStereoLoop(left + i, right + i, gains + i, makeUp, outLeft + i, outRight + i, frames - i);
}
#endif

void stereoLevels(const float* left, const float* right, float* level, int frames) noexcept {
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return stereoLevelsWide(left, right, level, frames);
#endif
#if defined(__SSE2__)
  stereoLevelsSse2(left, right, level, frames);
#else
  stereoLevelsLoop(left, right, level, frames);
#endif
}

// out[i] = gains[i] * (makeUp * in[i]), the input guarded first where the detector read it
// guarded. Both channels in one pass: an output may be its own or the other input.
template <bool kGuarded>
void applyGains(const float* left, const float* right, const float* gains, float makeUp, float* outLeft,
                float* outRight, int frames) noexcept {
  const float guard = dynamics::kDenormalGuard;
#ifdef RX_WIDE_KERNELS
  if (kGuarded && right && wide_kernels::enabled())
    return applyGuardedStereoWide(left, right, gains, makeUp, outLeft, outRight, frames);
#endif
#if defined(__SSE2__)
  if (kGuarded && right) return applyGuardedStereoSse2(left, right, gains, makeUp, outLeft, outRight, frames);
#endif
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
  int i = 0, done = 0;
#if defined(__SSE2__)
  // The gain steps trail the detector by a few frames, so that each finds its targets ready.
  constexpr int kLag = 8;
  const __m128 scale = _mm_set1_ps(inverse);
  const __m128 bound = flatBoundOf(flatSteps_);
  for (; i + 4 <= frames; i += 4) {
    const float s0 = detector.next(levels[i]);
    const float s1 = detector.next(levels[i + 1]);
    const float s2 = detector.next(levels[i + 2]);
    const float s3 = detector.next(levels[i + 3]);
    _mm_storeu_ps(targets + i, targetsOf4(rootsOfScaled4(_mm_setr_ps(s0, s1, s2, s3), scale), table, bound));
    if (i < kLag) continue;
    stepGains(step, targets + done, gains + done, 4);
    done += 4;
  }
#endif
  for (; i < frames; ++i) targets[i] = table[stepFor(rootOfScaled(detector.next(levels[i]), inverse))];
  stepGains(step, targets + done, gains + done, frames - done);
  sensor_.store(detector);
  gain = step.g;
  holdCounter = step.counter;
  return step.g == (frames > 1 ? gains[frames - 2] : g);
}
