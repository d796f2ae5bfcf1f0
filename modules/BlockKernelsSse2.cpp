// The SSE2 block kernels: the loops of BlockKernels.h four frames a vector, each frame's
// operations in the same order, so the same bits. The tails stay in single lanes (a
// vectorised tail would cost every call its register saves).
#include "modules/BlockKernels.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace block_kernels {

namespace {

// Whether the n floats from a and those from b share no place.
bool blocksApart(const float* a, const float* b, int n) noexcept {
  const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = sizeof(float) * static_cast<std::uintptr_t>(n);
  return x + bytes <= y || y + bytes <= x;
}

}  // namespace

// (sum + in * gain) + k, as the frame loop. The input never lies in the ring, so the loop
// needs no overlap checks. Kept apart, so that the choice of kernels saves no registers
// before it is made.
[[gnu::noinline]] int addToRing(Sse2, float* sum, int ring, int pos, const float* in, float gain,
                                int frames) noexcept {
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

// Eight frames a pass. An input is a sum or lies apart from both sums, and a pass loads all
// it reads before it stores, so the loops need no overlap checks.
void addToSums(Sse2, float* sumL, float* sumR, const float* left, const float* right, int filled,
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

// A channel's frames are stored before the next channel's are loaded, as the frame loop does.
void scaleBlock(Sse2, const float* in, float* out, float gain, int frames) noexcept {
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

void scaleBlock(Sse2, const float* inL, const float* inR, float* outL, float* outR, float gain,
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

// Eight frames of each channel a pass; the same sums.
void accumulateInto(Sse2, float* l, float* r, const float* left, const float* right, int filled,
                    int n) noexcept {
  // A sum may add to itself; sums that read what another wrote keep to the loop's order.
  if (!(blocksApart(l, r, n) && blocksApart(l, right, n) && blocksApart(r, left, n) &&
        (l == left || blocksApart(l, left, n)) && (r == right || blocksApart(r, right, n))))
    return accumulateLoop(l, r, left, right, filled, n);
  const int added = std::min(n, filled);
  int i = 0;
  for (; i + 8 <= added; i += 8) {
    const __m128 l0 = _mm_add_ps(_mm_loadu_ps(l + i), _mm_loadu_ps(left + i));
    const __m128 l1 = _mm_add_ps(_mm_loadu_ps(l + i + 4), _mm_loadu_ps(left + i + 4));
    const __m128 r0 = _mm_add_ps(_mm_loadu_ps(r + i), _mm_loadu_ps(right + i));
    const __m128 r1 = _mm_add_ps(_mm_loadu_ps(r + i + 4), _mm_loadu_ps(right + i + 4));
    _mm_storeu_ps(l + i, l0);
    _mm_storeu_ps(l + i + 4, l1);
    _mm_storeu_ps(r + i, r0);
    _mm_storeu_ps(r + i + 4, r1);
  }
  for (; i < added; ++i) {
    l[i] += left[i];
    r[i] += right[i];
  }
  const __m128 zero = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_ps(l + i, _mm_add_ps(zero, _mm_loadu_ps(left + i)));
    _mm_storeu_ps(r + i, _mm_add_ps(zero, _mm_loadu_ps(right + i)));
  }
  for (; i < n; ++i) {
    l[i] = 0.0f + left[i];
    r[i] = 0.0f + right[i];
  }
}

void pan(Sse2, const float* left, const float* right, float gainL, float gainR, float* outL, float* outR,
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

// Four frames at a time: the largest (smallest) passing magnitude does not depend on the
// order the frames are compared in.
bool meterStep(Sse2, const float* raw, int n, bool down, float& level) noexcept {
  const __m128 start = _mm_set1_ps(level);
  const __m128 signBit = _mm_set1_ps(-0.0f);
  const __m128 away = _mm_set1_ps(down ? HUGE_VALF : 0.0f);  // what a frame that misses gives
  __m128 any = _mm_setzero_ps();
  __m128 best = away;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 m = _mm_andnot_ps(signBit, _mm_loadu_ps(raw + i));
    const __m128 pass = down ? _mm_cmple_ps(m, start) : _mm_cmpge_ps(m, start);
    any = _mm_or_ps(any, pass);
    const __m128 value = _mm_or_ps(_mm_and_ps(pass, m), _mm_andnot_ps(pass, away));
    best = down ? _mm_min_ps(best, value) : _mm_max_ps(best, value);
  }
  float lanes[4];
  _mm_storeu_ps(lanes, best);
  bool hit = _mm_movemask_ps(any) != 0;
  float found = lanes[0];
  for (int k = 1; k < 4; ++k) found = down ? std::min(found, lanes[k]) : std::max(found, lanes[k]);
  if (hit) level = found;
  // The frames after the last group of four go on from there, as frame by frame.
  return meterStepFrameByFrame(raw + i, n - i, down, level) || hit;
}

void copyFrames(Sse2, float* to, const float* from, int n) noexcept {
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
  for (; i < n; ++i) to[i] = from[i];
}

}  // namespace block_kernels

#endif
