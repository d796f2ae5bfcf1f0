// The wide block kernels: the loops of BlockKernels.h in 256-bit vectors, each frame's
// operations in the same order, without fused multiply-adds, so the same bits.
#include "modules/BlockKernels.h"

#if defined(RX_WIDE_KERNELS)
#include <immintrin.h>

namespace block_kernels {

// The ring sums as the SSE2 kernel makes them, eight frames a vector.
RX_WIDE_TARGET_EXACT int addToRing(Wide, float* sum, int ring, int pos, const float* in, float gain,
                                   int frames) noexcept {
  // Both constants are broadcast once for the whole call, since gain and guard hold for each run
  // around the ring.
  const __m256 g = _mm256_set1_ps(gain);
  const __m256 k = _mm256_set1_ps(kAntiDenormal);
  // The low lanes of the same broadcasts serve the single-frame tail, so a tail frame gets the
  // same multiply and two adds as a vector lane.
  const __m128 g1 = _mm256_castps256_ps128(g);
  const __m128 k1 = _mm256_castps256_ps128(k);
  for (int done = 0; done < frames;) {
    // With ring 1024, pos 1000 and 64 frames, the first run is 24 frames up to the ring's end, and
    // the second is the other 40 from position 0.
    const int run = std::min(frames - done, ring - pos);
    float* to = sum + pos;
    const float* from = in + done;
    int i = 0;
    for (; i + 16 <= run; i += 16) {
      // The product is rounded before it is added, and k goes in by an add of its own afterwards.
      // Fusing the first two steps, or adding k to the product first, could change the last bit.
      const __m256 a = _mm256_add_ps(_mm256_loadu_ps(to + i), _mm256_mul_ps(_mm256_loadu_ps(from + i), g));
      const __m256 b = _mm256_add_ps(_mm256_loadu_ps(to + i + 8), _mm256_mul_ps(_mm256_loadu_ps(from + i + 8), g));
      _mm256_storeu_ps(to + i, _mm256_add_ps(a, k));
      _mm256_storeu_ps(to + i + 8, _mm256_add_ps(b, k));
    }
    // At most 15 frames are left here, so one group of eight is enough and at most seven go
    // singly: a run of 29 splits into 16, 8 and 5.
    if (i + 8 <= run) {
      const __m256 a = _mm256_add_ps(_mm256_loadu_ps(to + i), _mm256_mul_ps(_mm256_loadu_ps(from + i), g));
      _mm256_storeu_ps(to + i, _mm256_add_ps(a, k));
      i += 8;
    }
    for (; i < run; ++i) {
      const __m128 x = _mm_add_ss(_mm_load_ss(to + i), _mm_mul_ss(_mm_load_ss(from + i), g1));
      _mm_store_ss(to + i, _mm_add_ss(x, k1));
    }
    // The mask wraps only because ring is a power of two: (1000 + 24) & 1023 is 0.
    pos = (pos + run) & (ring - 1);
    done += run;
  }
  return pos;
}

// The shared loop is always_inline, so its body is built under this function's target attributes,
// while the arithmetic stays written in one place.
RX_WIDE_TARGET_EXACT void addToSums(Wide, float* sumL, float* sumR, const float* left, const float* right,
                                    int filled, int frames) noexcept {
  addToSumsLoop(sumL, sumR, left, right, filled, frames);
}

// Under the rules of the SSE2 kernels.
RX_WIDE_TARGET_EXACT void scaleBlock(Wide, const float* in, float* out, float gain, int frames) noexcept {
  const __m256 g = _mm256_set1_ps(gain);
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    // Both groups are loaded before either is stored, which gives the right result when out is in
    // itself.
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

RX_WIDE_TARGET_EXACT void scaleBlock(Wide, const float* inL, const float* inR, float* outL, float* outR,
                                     float gain, int frames) noexcept {
  const __m256 g = _mm256_set1_ps(gain);
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    const __m256 l0 = _mm256_mul_ps(_mm256_loadu_ps(inL + i), g);
    const __m256 l1 = _mm256_mul_ps(_mm256_loadu_ps(inL + i + 8), g);
    _mm256_storeu_ps(outL + i, l0);
    _mm256_storeu_ps(outL + i + 8, l1);
    // The right input is loaded only after the left output is stored. If all four pointers name
    // one block, each frame is scaled twice, as in the frame loop: 1 with gain 0.5 ends as 0.25.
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

// No overlap test is needed here: the plain loop makes no promise that its pointers are distinct,
// so its frame order holds for overlapping blocks too.
RX_WIDE_TARGET_EXACT void accumulateInto(Wide, float* l, float* r, const float* left, const float* right,
                                         int filled, int n) noexcept {
  accumulateLoop(l, r, left, right, filled, n);
}

RX_WIDE_TARGET_EXACT void pan(Wide, const float* left, const float* right, float gainL, float gainR,
                              float* outL, float* outR, int n) noexcept {
  panLoop(left, right, gainL, gainR, outL, outR, n);
}

// The loop's pointers are __restrict, so passing one block as both input and output would break
// its contract.
RX_WIDE_TARGET_EXACT void addPair(Wide, const float* left, const float* right, float* outL, float* outR,
                                  int frames) noexcept {
  addPairLoop(left, right, outL, outR, frames);
}

// Eight frames at a time: the largest (smallest) passing magnitude does not depend on the
// order the frames are compared in.
RX_WIDE_TARGET bool meterStep(Wide, const float* raw, int n, bool down, float& level) noexcept {
  // Frames are compared with the level at the block's start, not a running one. From 0.5 upwards,
  // 0.6, 0.9 and 0.7 all pass here and the maximum is 0.9, which is also where the frame-by-frame
  // scan ends.
  const __m256 start = _mm256_set1_ps(level);
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  // A lane that misses gives this neutral value: infinity cannot lower a minimum, and 0 cannot
  // raise a maximum of magnitudes.
  const __m256 away = _mm256_set1_ps(down ? HUGE_VALF : 0.0f);
  __m256 any = _mm256_setzero_ps();
  __m256 best = away;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 m = _mm256_andnot_ps(signBit, _mm256_loadu_ps(raw + i));
    // The ordered compares are false for NaN, so a NaN lane is replaced by the neutral value and
    // never reaches min or max.
    const __m256 pass = down ? _mm256_cmp_ps(m, start, _CMP_LE_OQ) : _mm256_cmp_ps(m, start, _CMP_GE_OQ);
    any = _mm256_or_ps(any, pass);
    best = down ? _mm256_min_ps(best, _mm256_blendv_ps(away, m, pass))
                : _mm256_max_ps(best, _mm256_blendv_ps(away, m, pass));
  }
  float lanes[8];
  _mm256_storeu_ps(lanes, best);
  // The hit is tracked apart from best, because best may equal the neutral value after a real
  // pass: at level 0, a zero frame passes upwards and leaves best at 0.
  const bool hit = _mm256_movemask_ps(any) != 0;
  float found = lanes[0];
  for (int k = 1; k < 8; ++k) found = down ? std::min(found, lanes[k]) : std::max(found, lanes[k]);
  if (hit) level = found;
  // The last frames, up to seven, go on from the updated level. The call stands left of || so that
  // it runs even when the vectors already had a hit.
  return meterStepFrameByFrame(raw + i, n - i, down, level) || hit;
}

}  // namespace block_kernels

#endif
