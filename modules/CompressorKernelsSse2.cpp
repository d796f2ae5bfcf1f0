// The compressor's SSE2 kernels.
#include "modules/CompressorKernels.h"

#include "modules/Compressor.h"

#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace compressor_kernels {

namespace {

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

// Four at a time where riseFour() takes them. Where it does not (a fall, a fast rise), the
// next groups are likely not to go either: two are stepped one by one before it is tried
// again.
[[gnu::always_inline]] inline void stepGainsInline(GainStep& step, const float* targets, float* gains,
                                                    int frames) noexcept {
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    if (step.pause > 0) {
      --step.pause;
    } else {
      if (riseFour(step, _mm_loadu_ps(targets + i), gains + i)) continue;
      step.pause = 2;
    }
    for (int k = i; k < i + 4; ++k) gains[k] = step(targets[k]);
  }
  for (; i < frames; ++i) gains[i] = step(targets[i]);
}

}  // namespace

void rootsOfScaled(Sse2, float* values, int count, float scale) noexcept {
  int i = 0;
  const __m128 k = _mm_set1_ps(scale);
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(values + i, rootsOfScaled4(_mm_loadu_ps(values + i), k));
  for (; i < count; ++i) values[i] = std::sqrt(std::max(scale * values[i] + 1e-20f, 0.0f));
}

float rootOfScaled(Sse2, float value, float scale) noexcept {
  const __m128 x = _mm_add_ss(_mm_mul_ss(_mm_set_ss(scale), _mm_set_ss(value)), _mm_set_ss(1e-20f));
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_max_ss(_mm_setzero_ps(), x)));
}

float largestOf(Sse2, const float* values, int count) noexcept {
  float m = -std::numeric_limits<float>::infinity();
  int i = 0;
  // maxps gives its second operand, the running maximum, where either is NaN.
  __m128 m4 = _mm_set1_ps(m);
  for (; i + 4 <= count; i += 4) m4 = _mm_max_ps(_mm_loadu_ps(values + i), m4);
  m4 = _mm_max_ps(m4, _mm_movehl_ps(m4, m4));
  m4 = _mm_max_ss(m4, _mm_shuffle_ps(m4, m4, 1));
  m = _mm_cvtss_f32(m4);
  for (; i < count; ++i) m = values[i] > m ? values[i] : m;
  return m;
}

void lookUpTargets(Sse2, float* levels, int count, const float* table, int flat) noexcept {
  int i = 0;
  const __m128 bound = flatBoundOf(flat);
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(levels + i, targetsOf4(_mm_loadu_ps(levels + i), table, bound));
  for (; i < count; ++i) levels[i] = table[Compressor::stepFor(levels[i])];
}

void detectAndStep(Sse2, RunningSum& detectorState, GainStep& stepState, const float* levels, float scale,
                   const float* table, int flat, float* targets, float* gains, int frames) noexcept {
  // The states in locals, which no store through targets or gains can reach.
  RunningSum detector = detectorState;
  GainStep step = stepState;
  int i = 0, done = 0;
  constexpr int kLag = 8;
  const __m128 k = _mm_set1_ps(scale);
  const __m128 bound = flatBoundOf(flat);
  for (; i + 4 <= frames; i += 4) {
    const float s0 = detector.next(levels[i]);
    const float s1 = detector.next(levels[i + 1]);
    const float s2 = detector.next(levels[i + 2]);
    const float s3 = detector.next(levels[i + 3]);
    _mm_storeu_ps(targets + i, targetsOf4(rootsOfScaled4(_mm_setr_ps(s0, s1, s2, s3), k), table, bound));
    if (i < kLag) continue;
    stepGainsInline(step, targets + done, gains + done, 4);
    done += 4;
  }
  for (; i < frames; ++i)
    targets[i] = table[Compressor::stepFor(rootOfScaled(Sse2{}, detector.next(levels[i]), scale))];
  stepGainsInline(step, targets + done, gains + done, frames - done);
  detectorState = detector;
  stepState.g = step.g;
  stepState.counter = step.counter;
  stepState.pause = step.pause;
}

void stepGains(Sse2, GainStep& step, const float* targets, float* gains, int frames) noexcept {
  stepGainsInline(step, targets, gains, frames);
}

// Eight frames a pass. Each output is the same as its input or lies apart from every input,
// and a pass loads all it reads before it stores, so the loops need no overlap checks.
void stereoLevels(Sse2, const float* left, const float* right, float* level, int frames) noexcept {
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

// Eight frames a pass, the gains read once a pass.
void applyGuardedStereo(Sse2, const float* left, const float* right, const float* gains, float makeUp,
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

}  // namespace compressor_kernels

#endif
