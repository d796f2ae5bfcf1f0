#include "modules/FilterCoreKernels.h"

#if defined(RX_WIDE_KERNELS)
#include <immintrin.h>

#include <utility>

namespace filter_kernels {

// ---- The wide kernels (AVX2 with FMA), in every two-pole runner while
// wide_kernels::enabled(). A lane's step, the same in each of them: x, the scaled input
// (a float product) in double; the terms of the two older inputs and the guard,
// fma(c1, x1, c0 x0) + guard, formed a step ahead; terms = fma(c2, x, older); the output
// fma(d1, q, fma(d0, p, terms)), so that the chain on the newest output q is one fused
// step; rounded to float. With c0 and c2 of 1 the products are skipped for the same bits
// (c0 x0 is x0, and fma(1, x, older) rounds x + older once).

RX_WIDE_TARGET inline __m128d wideMul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
RX_WIDE_TARGET inline __m256d wideMul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
RX_WIDE_TARGET inline __m128d wideAdd(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
RX_WIDE_TARGET inline __m256d wideAdd(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
RX_WIDE_TARGET inline __m128d wideFma(__m128d a, __m128d b, __m128d c) { return _mm_fmadd_pd(a, b, c); }
RX_WIDE_TARGET inline __m256d wideFma(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
// One design in every lane, or (four lanes) the first's in the low two and the second's in
// the high two.
RX_WIDE_TARGET inline void wideSet(__m128d& v, double first, double) { v = _mm_set1_pd(first); }
RX_WIDE_TARGET inline void wideSet(__m256d& v, double first, double second) {
  v = _mm256_set_pd(second, second, first, first);
}

template <int kLanes>
struct WideLanes;
template <>
struct WideLanes<2> {
  typedef __m128d Vector;
};
template <>
struct WideLanes<4> {
  typedef __m256d Vector;
};

template <int kLanes>
struct WideDesign {
  typedef typename WideLanes<kLanes>::Vector D;
  D c0, c1, c2, d0, d1, guard;
  RX_WIDE_TARGET WideDesign(const TwoPoleRun& first, const TwoPoleRun& second) noexcept {
    wideSet(c0, first.c0, second.c0);
    wideSet(c1, first.c1, second.c1);
    wideSet(c2, first.c2, second.c2);
    wideSet(d0, first.d0, second.d0);
    wideSet(d1, first.d1, second.d1);
    wideSet(guard, kGuard, kGuard);
  }
};

// The terms of the scaled inputs x0 (older) and x1, and the guard.
template <bool kUnit, class K, class D>
RX_WIDE_TARGET inline D wideOlderTerms(const K& k, D x0, D x1) noexcept {
  if constexpr (kUnit) return wideAdd(wideFma(k.c1, x1, x0), k.guard);
  else return wideAdd(wideFma(k.c1, x1, wideMul(k.c0, x0)), k.guard);
}

// All input terms of a step whose newest scaled input is x.
template <bool kUnit, class K, class D>
RX_WIDE_TARGET inline D wideTerms(const K& k, D older, D x) noexcept {
  if constexpr (kUnit) return wideAdd(older, x);
  else return wideFma(k.c2, x, older);
}

// A step's output, unrounded, on the last two outputs p (older) and q.
template <class K, class D>
RX_WIDE_TARGET inline D wideOutput(const K& k, D p, D q, D terms) noexcept {
  return wideFma(k.d1, q, wideFma(k.d0, p, terms));
}

// The input terms of n <= kChunk steps of one channel, as TwoPoleRun::inputTerms: four
// steps a vector, the rest a lane at a time.
template <bool kUnit>
RX_WIDE_TARGET void wideInputTerms(const TwoPoleRun& run, TwoPoleRun::History& h, const float* in, double* terms,
                                   int n) noexcept {
  float x[TwoPoleRun::kChunk + 2];
  x[0] = h.x1;
  x[1] = h.x2;
  const float g = run.gain;
  const __m256 gain = _mm256_set1_ps(g);
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(x + 2 + i, _mm256_mul_ps(gain, _mm256_loadu_ps(in + i)));
  for (; i < n; ++i) x[i + 2] = g * in[i];
  const WideDesign<4> k4(run, run);
  const WideDesign<2> k2(run, run);
  i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x0 = _mm256_cvtps_pd(_mm_loadu_ps(x + i));
    const __m256d x1 = _mm256_cvtps_pd(_mm_loadu_ps(x + i + 1));
    const __m256d x2 = _mm256_cvtps_pd(_mm_loadu_ps(x + i + 2));
    _mm256_storeu_pd(terms + i, wideTerms<kUnit>(k4, wideOlderTerms<kUnit>(k4, x0, x1), x2));
  }
  for (; i < n; ++i) {
    const __m128d older = wideOlderTerms<kUnit>(k2, _mm_set_sd(x[i]), _mm_set_sd(x[i + 1]));
    _mm_store_sd(terms + i, wideTerms<kUnit>(k2, older, _mm_set_sd(x[i + 2])));
  }
  h.x0 = x[n - 1];
  h.x1 = x[n];
  h.x2 = x[n + 1];
}

RX_WIDE_TARGET inline void wideInputTerms(const TwoPoleRun& run, TwoPoleRun::History& h, const float* in,
                                          double* terms, int n) noexcept {
  if (run.c0 == 1.0 && run.c2 == 1.0) wideInputTerms<true>(run, h, in, terms, n);
  else wideInputTerms<false>(run, h, in, terms, n);
}

// TwoPoleRun::run with the wide kernels' steps.
RX_WIDE_TARGET void wideRun(const TwoPoleRun& run, TwoPoleRun::History& h, float* buffer, int frames) noexcept {
  const WideDesign<2> k(run, run);
  double terms[TwoPoleRun::kChunk];
  for (int start = 0; start < frames; start += TwoPoleRun::kChunk) {
    const int n = std::min(TwoPoleRun::kChunk, frames - start);
    float* b = buffer + start;
    wideInputTerms(run, h, b, terms, n);
    __m128d p = _mm_set_sd(h.p), q = _mm_set_sd(h.q);
    for (int i = 0; i < n; ++i) {
      const __m128d y = wideOutput(k, p, q, _mm_load_sd(terms + i));
      p = q;
      q = y;
      b[i] = _mm_cvtss_f32(_mm_cvtpd_ps(y));
    }
    h.p = _mm_cvtsd_f64(p), h.q = _mm_cvtsd_f64(q);
    TwoPoleRun::keepOutputs(h, b, n);
  }
}

// TwoPoleRun::runStereo with the wide kernels' steps.
RX_WIDE_TARGET void wideRunStereo(const TwoPoleRun& run, TwoPoleRun::History& l, TwoPoleRun::History& r,
                                  float* left, float* right, int frames) noexcept {
  const WideDesign<2> k(run, run);
  double termsLeft[TwoPoleRun::kChunk], termsRight[TwoPoleRun::kChunk];
  for (int start = 0; start < frames; start += TwoPoleRun::kChunk) {
    const int n = std::min(TwoPoleRun::kChunk, frames - start);
    float* bl = left + start;
    float* br = right + start;
    wideInputTerms(run, l, bl, termsLeft, n);
    wideInputTerms(run, r, br, termsRight, n);
    __m128d lp = _mm_set_sd(l.p), lq = _mm_set_sd(l.q), rp = _mm_set_sd(r.p), rq = _mm_set_sd(r.q);
    for (int i = 0; i < n; ++i) {
      const __m128d yl = wideOutput(k, lp, lq, _mm_load_sd(termsLeft + i));
      const __m128d yr = wideOutput(k, rp, rq, _mm_load_sd(termsRight + i));
      lp = lq, lq = yl, rp = rq, rq = yr;
      bl[i] = _mm_cvtss_f32(_mm_cvtpd_ps(yl));
      br[i] = _mm_cvtss_f32(_mm_cvtpd_ps(yr));
    }
    l.p = _mm_cvtsd_f64(lp), l.q = _mm_cvtsd_f64(lq), r.p = _mm_cvtsd_f64(rp), r.q = _mm_cvtsd_f64(rq);
    TwoPoleRun::keepOutputs(l, bl, n);
    TwoPoleRun::keepOutputs(r, br, n);
  }
}

// How many steps the second stage of a wide series runs behind the first: the first's
// output reaches the second's next output through two conversions, a product and three
// sums, and the lag covers that path at a step's pace.
constexpr int kWideLag = 12;

// Both stages of a series in one register: first left, first right, second left, second
// right. The second's input is the first's output of kWideLag steps before, read back from
// where it was stored. Like SseRegisters, two pairs of registers take turns in their roles
// over an even and an odd step.
template <bool kUnit>
struct WideSeries {
  WideDesign<4> k;
  __m128 gain;
  __m256d x[2];   // the last scaled input at x[0] before an even step
  __m256d older;  // the older inputs' terms of the next step
  __m256d y[2];   // the last two outputs, the older at y[0] before an even step
  __m256d startX, startOlder, startY0, startY1;

  RX_WIDE_TARGET WideSeries(const TwoPoleRun& first, const TwoPoleRun& second, const TwoPoleRun::History* h) noexcept
      : k(first, second), gain(_mm_set_ps(second.gain, second.gain, first.gain, first.gain)) {
    const __m256d x1 = _mm256_set_pd(h[3].x1, h[2].x1, h[1].x1, h[0].x1);
    x[0] = x[1] = _mm256_set_pd(h[3].x2, h[2].x2, h[1].x2, h[0].x2);
    older = wideOlderTerms<kUnit>(k, x1, x[0]);
    y[0] = _mm256_set_pd(h[3].p, h[2].p, h[1].p, h[0].p);
    y[1] = _mm256_set_pd(h[3].q, h[2].q, h[1].q, h[0].q);
    startX = x[0], startOlder = older, startY0 = y[0], startY1 = y[1];
  }

  // Step i on the input pair at in + 2 i and the first's output pair at a + 2 (i - kWideLag);
  // the outputs to a + 2 i and b + 2 (i - kWideLag).
  template <int kOdd>
  RX_WIDE_TARGET inline void step(const float* in, float* a, float* b, int i) noexcept {
    __m128 pairs = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i)));
    pairs = _mm_loadh_pi(pairs, reinterpret_cast<const __m64*>(a + 2 * (i - kWideLag)));
    const __m256d next = _mm256_cvtps_pd(_mm_mul_ps(gain, pairs));
    const __m256d terms = wideTerms<kUnit>(k, older, next);
    older = wideOlderTerms<kUnit>(k, x[kOdd], next);
    x[1 - kOdd] = next;
    y[kOdd] = wideOutput(k, y[kOdd], y[1 - kOdd], terms);
    const __m128 out = _mm256_cvtpd_ps(y[kOdd]);
    _mm_storel_pi(reinterpret_cast<__m64*>(a + 2 * i), out);
    _mm_storeh_pi(reinterpret_cast<__m64*>(b + 2 * (i - kWideLag)), out);
  }

  // Steps i..end - 1, back in the roles of an even step.
  RX_WIDE_TARGET inline void run(const float* in, float* a, float* b, int& i, int end) noexcept {
    for (; i + 1 < end; i += 2) {
      step<0>(in, a, b, i);
      step<1>(in, a, b, i + 1);
    }
    if (i < end) {
      step<0>(in, a, b, i++);
      std::swap(x[0], x[1]);
      std::swap(y[0], y[1]);
    }
  }

  // Before the second's first step: its lanes as they started.
  RX_WIDE_TARGET void restartSecond() noexcept {
    x[0] = _mm256_blend_pd(x[0], startX, 0xc);
    older = _mm256_blend_pd(older, startOlder, 0xc);
    y[0] = _mm256_blend_pd(y[0], startY0, 0xc);
    y[1] = _mm256_blend_pd(y[1], startY1, 0xc);
  }

  // The outputs fed back of lanes from and from + 1 into h[from] and h[from + 1].
  RX_WIDE_TARGET void keep(TwoPoleRun::History* h, int from) const noexcept {
    double p[4], q[4];
    _mm256_storeu_pd(p, y[0]);
    _mm256_storeu_pd(q, y[1]);
    for (int c = from; c < from + 2; ++c) h[c].p = p[c], h[c].q = q[c];
  }
};

// One chunk of a wide series, n <= TwoPoleRun::kChunk steps, the outputs as pairs into
// a[0..n - 1] and b[0..n - 1]; a has room for kWideLag pairs after them and kWideLag zeros
// before, b room for kWideLag before. Moves the fed back outputs of h on.
template <bool kUnit>
RX_WIDE_TARGET void wideSeriesChunk(const TwoPoleRun& first, const TwoPoleRun& second, TwoPoleRun::History* h,
                                    const float* left, const float* right, float* a, float* b, int n) noexcept {
  // The inputs as pairs, zeros after them for the steps of the second alone.
  float in[2 * (TwoPoleRun::kChunk + kWideLag)];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 l = _mm_loadu_ps(left + i), r = _mm_loadu_ps(right + i);
    _mm_storeu_ps(in + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(in + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
  for (; i < n; ++i) in[2 * i] = left[i], in[2 * i + 1] = right[i];
  for (; i < n + kWideLag; ++i) in[2 * i] = in[2 * i + 1] = 0.0f;

  WideSeries<kUnit> s(first, second, h);
  // The first's steps are 0..n - 1, the second's kWideLag..n + kWideLag - 1; outside
  // them a stage's lanes run on and are put back or left. One loop over the three
  // stretches keeps the code small.
  const int stops[3] = {std::min(n, kWideLag), std::max(n, kWideLag), n + kWideLag};
  i = 0;
  for (const int stop : stops) {
    s.run(in, a, b, i, stop);
    if (i == n) s.keep(h, 0);
    if (i == kWideLag) s.restartSecond();
  }
  s.keep(h, 2);
}

// Left and right of n pairs.
RX_WIDE_TARGET inline void wideApart(const float* pairs, float* left, float* right, int n) noexcept {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // Two pairs of pairs a lane: left and right in even and odd places, then in order.
    const __m256 v0 = _mm256_loadu_ps(pairs + 2 * i), v1 = _mm256_loadu_ps(pairs + 2 * i + 8);
    const __m256 l = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 r = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    _mm256_storeu_ps(left + i, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(l), 0xd8)));
    _mm256_storeu_ps(right + i, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), 0xd8)));
  }
  for (; i < n; ++i) left[i] = pairs[2 * i], right[i] = pairs[2 * i + 1];
}

// runStereoSeries with the wide kernels.
RX_WIDE_TARGET void wideRunStereoSeries(const TwoPoleRun& first, const TwoPoleRun& second, TwoPoleRun::History* h,
                                        const float* inLeft, const float* inRight, float* left, float* right,
                                        float* secondLeft, float* secondRight, int frames) noexcept {
  const bool unit = first.c0 == 1.0 && first.c2 == 1.0 && second.c0 == 1.0 && second.c2 == 1.0;
  float bufferA[2 * (TwoPoleRun::kChunk + 2 * kWideLag)], bufferB[2 * (TwoPoleRun::kChunk + kWideLag)];
  float* a = bufferA + 2 * kWideLag;
  float* b = bufferB + 2 * kWideLag;
  std::fill_n(bufferA, 2 * kWideLag, 0.0f);
  seriesInChunks(
      first, second, h, inLeft, inRight, left, right, secondLeft, secondRight, frames,
      [&](const float* il, const float* ir, int n) {
        if (unit) wideSeriesChunk<true>(first, second, h, il, ir, a, b, n);
        else wideSeriesChunk<false>(first, second, h, il, ir, a, b, n);
      },
      [&](float* al, float* ar, float* bl, float* br, int n) {
        wideApart(a, al, ar, n);
        wideApart(b, bl, br, n);
      });
}

// wideRunStereoSeries on the designs, all of it in the wide kernels' code.
RX_WIDE_TARGET void wideStereoSeries(FiltDesign& a, FiltDesign& b, double (*fedA)[2], double (*fedB)[2],
                                     const float* inLeft, const float* inRight, float* left, float* right,
                                     float* secondLeft, float* secondRight, int frames) noexcept {
  SeriesHistories s(a, b, fedA, fedB);
  wideRunStereoSeries(twoPoleRun(a), twoPoleRun(b), s.h, inLeft, inRight, left, right, secondLeft, secondRight,
                      frames);
  s.store(a, b, fedA, fedB);
}

}  // namespace filter_kernels
#endif
