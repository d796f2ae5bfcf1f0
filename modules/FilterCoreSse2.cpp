// The SSE2 kernels of a series of two two-pole designs; where the target has no SSE2, the
// same steps in pairs of scalars.
#include "modules/FilterCoreKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <utility>

namespace filter_kernels {

namespace {

// Left and right side by side: GCC vector types, SSE2 pairs on x86-64 and plain pairs of
// scalars where the target has no vector unit. Each lane does a scalar step's arithmetic.
typedef float FloatPair __attribute__((vector_size(8)));
typedef double DoublePair __attribute__((vector_size(16)));

#if defined(__SSE2__)
// A two-pole design for left and right in the low lanes of SSE2 registers.
struct SseStage {
  __m128d c0, c1, c2, d0, d1;
  __m128 gain;
  explicit SseStage(const TwoPoleRun& run)
      : c0(_mm_set1_pd(run.c0)), c1(_mm_set1_pd(run.c1)), c2(_mm_set1_pd(run.c2)), d0(_mm_set1_pd(run.d0)),
        d1(_mm_set1_pd(run.d1)), gain(_mm_set1_ps(run.gain)) {}
};

// One step of TwoPoleRun's arithmetic on a pair of inputs. x is the last scaled input and
// `next` the one before, which the new one replaces; oldest is c0 times the one before x
// and receives c0 times the new one, for the step after next. p, the older output,
// receives the new one. The caller swaps the roles of the pairs of registers on every
// other step instead of moving them. kUnit: c0 and c2 are 1, as in the low-, high-pass and
// band-stop designs, so that their products are the inputs themselves.
template <bool kUnit>
inline __m128 sseStep(const SseStage& k, const __m128d& x, __m128d& next, __m128d& oldest, __m128d& p,
                      const __m128d& q, __m128 in) noexcept {
  __m128d terms = _mm_add_pd(kUnit ? next : oldest, _mm_mul_pd(k.c1, x));
  next = _mm_cvtps_pd(_mm_mul_ps(k.gain, in));
  terms = _mm_add_pd(terms, kUnit ? next : _mm_mul_pd(k.c2, next));
  terms = _mm_add_pd(terms, _mm_set1_pd(kGuard));
  __m128d sum = _mm_add_pd(terms, _mm_mul_pd(k.d0, p));
  sum = _mm_add_pd(sum, _mm_mul_pd(k.d1, q));
  if (!kUnit) oldest = _mm_mul_pd(k.c0, next);
  p = sum;
  return _mm_cvtpd_ps(sum);
}

// A stage's registers over a chunk: in the roles of an even step, x the last scaled input
// and `next` the one before, m0 and m1 c0 times the one before x and c0 times x, p and q
// the last two outputs.
struct SseRegisters {
  __m128d x, next, m0, m1, p, q;
  SseRegisters(const SseStage& k, const TwoPoleRun::History& l, const TwoPoleRun::History& r)
      : x(_mm_set_pd(r.x2, l.x2)), next(_mm_set_pd(r.x1, l.x1)), m0(_mm_mul_pd(k.c0, next)),
        m1(_mm_mul_pd(k.c0, x)), p(_mm_set_pd(r.p, l.p)), q(_mm_set_pd(r.q, l.q)) {}
  template <bool kUnit>
  __m128 even(const SseStage& k, __m128 in) noexcept { return sseStep<kUnit>(k, x, next, m0, p, q, in); }
  template <bool kUnit>
  __m128 odd(const SseStage& k, __m128 in) noexcept { return sseStep<kUnit>(k, next, x, m1, q, p, in); }
  // After a lone even step: back to the roles of an even step.
  void swap() noexcept {
    std::swap(x, next);
    std::swap(m0, m1);
    std::swap(p, q);
  }
  void store(TwoPoleRun::History& l, TwoPoleRun::History& r) const noexcept {
    l.p = _mm_cvtsd_f64(p), r.p = _mm_cvtsd_f64(_mm_unpackhi_pd(p, p));
    l.q = _mm_cvtsd_f64(q), r.q = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
  }
};

// Left and right of four pairs, which are at p.
inline void storeApart(const float* p, float* left, float* right) noexcept {
  const __m128 low = _mm_loadu_ps(p), high = _mm_loadu_ps(p + 4);
  _mm_storeu_ps(left, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
  _mm_storeu_ps(right, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}
#else
// A stage's pairs over a chunk, where the target has no SSE2: its design, its last three
// scaled inputs x0..x2 and its last two outputs p and q, older first. step does
// TwoPoleRun's arithmetic on a pair of inputs.
struct PairRegisters {
  DoublePair c0, c1, c2, d0, d1;
  FloatPair gain;
  DoublePair x0, x1, x2, p, q;
  PairRegisters(const TwoPoleRun& k, const TwoPoleRun::History& l, const TwoPoleRun::History& r)
      : c0{k.c0, k.c0}, c1{k.c1, k.c1}, c2{k.c2, k.c2}, d0{k.d0, k.d0}, d1{k.d1, k.d1}, gain{k.gain, k.gain},
        x0{l.x0, r.x0}, x1{l.x1, r.x1}, x2{l.x2, r.x2}, p{l.p, r.p}, q{l.q, r.q} {}
  // Pairs go by reference: a target without a vector unit passes them by value differently.
  void step(const FloatPair& in, FloatPair& out) noexcept {
    x0 = x1;
    x1 = x2;
    x2 = __builtin_convertvector(gain * in, DoublePair);
    DoublePair terms = c0 * x0;
    terms += c1 * x1;
    terms += c2 * x2;
    terms += DoublePair{kGuard, kGuard};
    DoublePair sum = terms + d0 * p;
    sum += d1 * q;
    p = q;
    q = sum;
    out = __builtin_convertvector(sum, FloatPair);
  }
  void store(TwoPoleRun::History& l, TwoPoleRun::History& r) const noexcept {
    l.p = p[0], r.p = p[1], l.q = q[0], r.q = q[1];
  }
};
#endif

// One chunk of two stages in series, n <= TwoPoleRun::kChunk steps, outputs as pairs into
// outA and outB; h: first left, first right, second left, second right, whose outputs
// fed back it moves on. The second stage runs kLag steps behind the first, so that its
// step does not wait on the first's output of the same step: the two feedback chains
// overlap. The lag covers the path from the first's output to the second's (a conversion,
// a store read back, a product, a conversion and four sums) at a step's pace.
template <bool kUnit>
void seriesChunk(const TwoPoleRun& first, const TwoPoleRun& second, TwoPoleRun::History* h, const float* left,
                 const float* right, FloatPair* outA, FloatPair* outB, int n) noexcept {
  constexpr int kLag = 8;
  const int lead = std::min(kLag, n);
#if defined(__SSE2__)
  const SseStage ka(first), kb(second);
  SseRegisters a(ka, h[0], h[1]), b(kb, h[2], h[3]);
  float* outa = reinterpret_cast<float*>(outA);
  float* outb = reinterpret_cast<float*>(outB);
  const auto input = [&](int i) { return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)); };
  const auto pairAt = [](const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  };
  const auto store = [](float* p, __m128 y) { _mm_storel_pi(reinterpret_cast<__m64*>(p), y); };
  int i = 0;
  for (; i < lead; ++i) {
    store(outa + 2 * i, a.even<kUnit>(ka, input(i)));
    a.swap();
  }
  // kLag is even, so that a step of each stage in a pass takes the same role.
  for (; i + 1 < n; i += 2) {
    store(outa + 2 * i, a.even<kUnit>(ka, input(i)));
    store(outb + 2 * (i - kLag), b.even<kUnit>(kb, pairAt(outa + 2 * (i - kLag))));
    store(outa + 2 * (i + 1), a.odd<kUnit>(ka, input(i + 1)));
    store(outb + 2 * (i + 1 - kLag), b.odd<kUnit>(kb, pairAt(outa + 2 * (i + 1 - kLag))));
  }
  if (i < n) {
    store(outa + 2 * i, a.even<kUnit>(ka, input(i)));
    a.swap();
    store(outb + 2 * (i - kLag), b.even<kUnit>(kb, pairAt(outa + 2 * (i - kLag))));
    b.swap();
  }
  for (int j = std::max(n - kLag, 0); j < n; ++j) {
    store(outb + 2 * j, b.even<kUnit>(kb, pairAt(outa + 2 * j)));
    b.swap();
  }
#else
  PairRegisters a(first, h[0], h[1]), b(second, h[2], h[3]);
  for (int i = 0; i < lead; ++i) a.step(FloatPair{left[i], right[i]}, outA[i]);
  for (int i = kLag; i < n; ++i) {
    a.step(FloatPair{left[i], right[i]}, outA[i]);
    b.step(outA[i - kLag], outB[i - kLag]);
  }
  for (int i = std::max(n - kLag, 0); i < n; ++i) b.step(outA[i], outB[i]);
#endif
  a.store(h[0], h[1]);
  b.store(h[2], h[3]);
}

}  // namespace

void runStereoSeries(const TwoPoleRun& first, const TwoPoleRun& second, TwoPoleRun::History* h,
                     const float* inLeft, const float* inRight, float* left, float* right,
                     float* secondLeft, float* secondRight, int frames) noexcept {
  const bool unit = first.c0 == 1.0 && first.c2 == 1.0 && second.c0 == 1.0 && second.c2 == 1.0;
  FloatPair outA[TwoPoleRun::kChunk], outB[TwoPoleRun::kChunk];
  seriesInChunks(
      first, second, h, inLeft, inRight, left, right, secondLeft, secondRight, frames,
      [&](const float* il, const float* ir, int n) {
        if (unit) seriesChunk<true>(first, second, h, il, ir, outA, outB, n);
        else seriesChunk<false>(first, second, h, il, ir, outA, outB, n);
      },
      [&](float* al, float* ar, float* bl, float* br, int n) {
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) {
          storeApart(reinterpret_cast<const float*>(outA + i), al + i, ar + i);
          storeApart(reinterpret_cast<const float*>(outB + i), bl + i, br + i);
        }
#endif
        for (; i < n; ++i) {
          al[i] = outA[i][0];
          ar[i] = outA[i][1];
          bl[i] = outB[i][0];
          br[i] = outB[i][1];
        }
      });
}

}  // namespace filter_kernels
