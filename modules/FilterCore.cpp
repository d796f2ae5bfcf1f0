#include "modules/FilterCore.h"
#include "engine/kernel/Blocks.h"
#include "engine/kernel/WideKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(RX_WIDE_KERNELS)
#include <immintrin.h>
#endif

namespace {

using blocks::kPi;
// The prewarp's 1/pi as the design has always stored it.
constexpr float kInvPi = 0.3183098861839f;
using dynamics::kDenormalGuard;
constexpr float kOverflow = 65536.0f;
constexpr int kMaxOrder = FiltDesign::kMaxRoots / 2;

Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex scale(Complex a, double k) { return {a.re * k, a.im * k}; }
double magnitude(Complex a) { return std::hypot(a.re, a.im); }

}  // namespace

Complex complexMultiply(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

Complex complexDivide(Complex a, Complex b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

Complex complexSqrt(Complex x) {
  const double r = std::hypot(x.re, x.im);
  const double re2 = (r + x.re) * 0.5;
  const double im2 = (r - x.re) * 0.5;
  Complex out{re2 >= 0.0 ? std::sqrt(re2) : 0.0, im2 >= 0.0 ? std::sqrt(im2) : 0.0};
  if (x.im < 0.0) out.im = -out.im;
  return out;
}

Complex complexExpj(double t) { return {std::cos(t), std::sin(t)}; }

Complex polyEvaluate(const Complex* coefficients, int degree, Complex z) {
  Complex sum;
  for (int i = degree; i >= 0; --i) sum = add(complexMultiply(sum, z), coefficients[i]);
  return sum;
}

Complex polyRatio(const Complex* top, int topDegree, const Complex* bottom, int bottomDegree,
                  Complex z) {
  return complexDivide(polyEvaluate(top, topDegree, z), polyEvaluate(bottom, bottomDegree, z));
}

void polyMultiplyRoot(Complex* coefficients, int count, Complex root) {
  const Complex minusRoot{-root.re, -root.im};
  for (int i = count; i >= 1; --i)
    coefficients[i] = add(complexMultiply(minusRoot, coefficients[i]), coefficients[i - 1]);
  coefficients[0] = complexMultiply(minusRoot, coefficients[0]);
}

void polyFromRoots(const Complex* roots, int count, Complex* coefficients) {
  coefficients[0] = {1.0, 0.0};
  for (int i = 1; i <= count; ++i) coefficients[i] = {};
  for (int k = 0; k < count; ++k) polyMultiplyRoot(coefficients, count, roots[k]);
}

// ---- Filt

Filt::Filt(int characteristic, int type, int poles, float sampleRate) {
  initialise(characteristic, type, poles, sampleRate);
  design();
}

void Filt::rebuild(int characteristic, int type, int poles, float sampleRate) noexcept {
  d_ = FiltDesign{};
  initialise(characteristic, type, poles, sampleRate);
  design();
}

void Filt::initialise(int characteristic, int type, int poles, float sampleRate) noexcept {
  d_.options = characteristic == Chebyshev ? kOptChebyshev : kOptButterworth;
  switch (type) {
    case LowPass: d_.options |= kOptLowPass; break;
    case HighPass: d_.options |= kOptHighPass; break;
    case BandPass: d_.options |= kOptBandPass; break;
    default: d_.options |= kOptBandStop; break;
  }
  d_.order = std::clamp(poles, 1, kMaxOrder);
  d_.reciprocalOrder = 1.0f / static_cast<float>(d_.order);
  d_.poleMask = -1;
  d_.ripple = -20.0f;
  d_.sampleRate = sampleRate > 0.0f ? sampleRate : 44100.0f;
  d_.reciprocalRate = 1.0f / d_.sampleRate;
  d_.nyquist = d_.sampleRate * 0.5f;
  requested_[0] = 30.0f;
  requested_[1] = 300.0f;
  reset();
}

void Filt::setFrequency(float hz) noexcept {
  if (hz == requested_[0]) return;
  requested_[0] = requested_[1] = hz;
  design();
}

void Filt::setBand(float lowerHz, float upperHz) noexcept {
  if (lowerHz == requested_[0] && upperHz == requested_[1]) return;
  requested_[0] = lowerHz;
  requested_[1] = upperHz;
  design();
}

void Filt::setSampleRate(float hz) noexcept {
  if (hz == d_.sampleRate || !(hz > 0.0f)) return;
  d_.sampleRate = hz;
  d_.reciprocalRate = 1.0f / hz;
  d_.nyquist = hz * 0.5f;
  design();
}

void Filt::setRipple(float db) noexcept {
  if (db == d_.ripple || !(db < 0.0f)) return;
  d_.ripple = db;
  design();
}

void Filt::reset() noexcept {
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < FiltDesign::kTaps; ++i) d_.xHistory[c][i] = d_.yHistory[c][i] = 0.0f;
  for (double* fed : fed_) fed[0] = fed[1] = 0.0;
}

void Filt::design() noexcept {
  FiltDesign& d = d_;
  const int n = d.order;
  ++designs_;

  // Corners: at least 20 Hz, and below Nyquist (where the prewarp's tangent is infinite).
  const float ceiling = std::max(d.nyquist - 100.0f, d.nyquist * 0.9f);
  d.corners[0] = requested_[0];
  d.corners[1] = requested_[1];
  for (float& corner : d.corners) {
    if (!(corner >= 20.0f)) corner = 20.0f;
    if (corner > ceiling) corner = ceiling;
  }
  const bool band = (d.options & (kOptBandPass | kOptBandStop)) != 0;
  // A band of zero width has no transform; keep it at least 1 Hz wide.
  if (band && d.corners[1] - d.corners[0] < 1.0f) d.corners[0] = d.corners[1] - 1.0f;

  d.poleMask = -1;
  d.alpha[0] = d.corners[0] * d.reciprocalRate;
  d.alpha[1] = d.corners[1] * d.reciprocalRate;

  // Prototype: the left-half-plane points of 2n equally spaced angles.
  d.sPoleCount = 0;
  uint32_t mask = static_cast<uint32_t>(d.poleMask);
  for (int i = 0; i < 2 * n; ++i) {
    const float index = (n & 1) ? static_cast<float>(i) : static_cast<float>(i) + 0.5f;
    const float theta = index * static_cast<float>(kPi) * d.reciprocalOrder;
    const Complex p = complexExpj(theta);
    if (p.re < 0.0) {
      if ((mask & 1u) && d.sPoleCount < n) d.sPoles[d.sPoleCount++] = p;
      mask >>= 1;
    }
  }

  if (d.options & kOptChebyshev) {
    const float r = -d.ripple;
    const float rip = std::pow(10.0f, r / 10.0f);
    const float eps = std::sqrt(rip - 1.0f);
    const float y =
        static_cast<float>(std::log(1.0 / eps + std::sqrt(1.0 / (double(eps) * eps) + 1.0))) *
        d.reciprocalOrder;
    const double sh = std::sinh(double(y));
    const double ch = std::cosh(double(y));
    for (int i = 0; i < d.sPoleCount; ++i) {
      d.sPoles[i].re *= sh;
      d.sPoles[i].im *= ch;
    }
  }

  d.warpedAlpha[0] = static_cast<float>(std::tan(kPi * d.alpha[0])) * kInvPi;
  d.warpedAlpha[1] = static_cast<float>(std::tan(kPi * d.alpha[1])) * kInvPi;
  const float w1 = static_cast<float>(2.0 * kPi) * d.warpedAlpha[0];
  const float w2 = static_cast<float>(2.0 * kPi) * d.warpedAlpha[1];

  const int prototypeCount = d.sPoleCount;
  if (d.options & kOptLowPass) {
    for (int i = 0; i < prototypeCount; ++i) d.sPoles[i] = scale(d.sPoles[i], w1);
    d.sZeroCount = 0;
  } else if (d.options & kOptHighPass) {
    for (int i = 0; i < prototypeCount; ++i)
      d.sPoles[i] = complexDivide({double(w1), 0.0}, d.sPoles[i]);
    for (int i = 0; i < prototypeCount; ++i) d.sZeros[i] = {};
    d.sZeroCount = prototypeCount;
  } else {
    const float w0 = std::sqrt(w1 * w2);
    const float bw = w2 - w1;
    const bool pass = (d.options & kOptBandPass) != 0;
    for (int i = 0; i < prototypeCount; ++i) {
      const Complex p = d.sPoles[i];
      const Complex h = pass ? scale(p, 0.5 * bw)
                             : scale(complexDivide({double(bw), 0.0}, p), 0.5);
      const Complex ratio = complexDivide({double(w0), 0.0}, h);
      const Complex t = complexSqrt(sub({1.0, 0.0}, complexMultiply(ratio, ratio)));
      d.sPoles[i] = complexMultiply(h, add({1.0, 0.0}, t));
      d.sPoles[prototypeCount + i] = complexMultiply(h, sub({1.0, 0.0}, t));
    }
    d.sPoleCount = 2 * prototypeCount;
    if (pass) {
      for (int i = 0; i < prototypeCount; ++i) d.sZeros[i] = {};
      d.sZeroCount = prototypeCount;
    } else {
      for (int i = 0; i < prototypeCount; ++i) {
        d.sZeros[i] = {0.0, double(w0)};
        d.sZeros[prototypeCount + i] = {0.0, -double(w0)};
      }
      d.sZeroCount = 2 * prototypeCount;
    }
  }

  // Bilinear transform, then zeros at -1 up to the pole count.
  const Complex two{2.0, 0.0};
  for (int i = 0; i < d.sPoleCount; ++i)
    d.zPoles[i] = complexDivide(add(two, d.sPoles[i]), sub(two, d.sPoles[i]));
  for (int i = 0; i < d.sZeroCount; ++i)
    d.zZeros[i] = complexDivide(add(two, d.sZeros[i]), sub(two, d.sZeros[i]));
  d.zPoleCount = d.sPoleCount;
  d.zZeroCount = d.sZeroCount;
  while (d.zZeroCount < d.zPoleCount) d.zZeros[d.zZeroCount++] = {-1.0, 0.0};

  const int count = d.zPoleCount;
  Complex top[FiltDesign::kTaps];
  Complex bottom[FiltDesign::kTaps];
  polyFromRoots(d.zZeros, count, top);
  polyFromRoots(d.zPoles, count, bottom);

  const bool low = (d.options & kOptLowPass) != 0;
  const bool high = (d.options & kOptHighPass) != 0;
  const bool pass = (d.options & kOptBandPass) != 0;
  const bool stop = (d.options & kOptBandStop) != 0;
  if (low || stop) d.gainAtDc = polyRatio(top, count, bottom, count, {1.0, 0.0});
  if (high || stop) d.gainAtNyquist = polyRatio(top, count, bottom, count, {-1.0, 0.0});
  if (pass)
    d.gainAtCentre = polyRatio(top, count, bottom, count,
                               complexExpj(kPi * (double(d.alpha[0]) + d.alpha[1])));

  const double lead = bottom[count].re;
  for (int i = 0; i <= count; ++i) {
    d.xCoefficients[i] = static_cast<float>(top[i].re / lead);
    d.yCoefficients[i] = static_cast<float>(-bottom[i].re / lead);
  }
  for (int i = count + 1; i < FiltDesign::kTaps; ++i) d.xCoefficients[i] = d.yCoefficients[i] = 0.0f;

  double reference = 1.0;
  if (low) reference = magnitude(d.gainAtDc);
  else if (high) reference = magnitude(d.gainAtNyquist);
  else if (pass) reference = magnitude(d.gainAtCentre);
  else if (stop) reference = magnitude(complexSqrt(complexMultiply(d.gainAtDc, d.gainAtNyquist)));
  d.inputGain = reference > 0.0 && std::isfinite(reference) ? static_cast<float>(1.0 / reference)
                                                           : 1.0f;
}

template <int N>
inline float Filt::step(int channel, float s) noexcept {
  return stepWith<N>(d_.xHistory[channel], d_.yHistory[channel], s);
}

template <int N>
inline float Filt::stepWith(float* x, float* y, float s) const noexcept {
  for (int i = 0; i < N; ++i) x[i] = x[i + 1];
  x[N] = d_.inputGain * s;
  for (int i = 0; i < N; ++i) y[i] = y[i + 1];
  double sum = 0.0;
  for (int i = 0; i <= N; ++i) sum += double(d_.xCoefficients[i]) * x[i];
  for (int i = 0; i < N; ++i) sum += double(d_.yCoefficients[i]) * y[i];
  float out = static_cast<float>(sum);
  out = out + kDenormalGuard;
  y[N] = out;
  return out;
}

namespace {

// The guard as every two-pole step adds it to its input terms.
constexpr double kGuard = kDenormalGuard;

// A two-pole runner over one or two channels with the design in locals. Unlike stepWith,
// it feeds back its outputs unrounded: each step sums the input terms (products of the
// float taps in tap order, then the guard) and the feedback terms in double, and only the
// output is rounded to float. The buffers written cannot alias the coefficients, so
// nothing is reloaded per sample and only the feedback stays serial.
//
// The guard is a constant input term: a silent input settles at guard / (1 - d0 - d1), the
// level that stepWith's float feedback with the guard added reaches, never a denormal.
struct TwoPoleRun {
  double c0, c1, c2, d0, d1;
  float gain;

  struct History {
    float x0, x1, x2, y0, y1, y2;  // oldest first, as in the design's arrays
    double p, q;                   // the last two outputs unrounded, older first
    History(const float* x, const float* y, const double* fed)
        : x0(x[0]), x1(x[1]), x2(x[2]), y0(y[0]), y1(y[1]), y2(y[2]), p(fed[0]), q(fed[1]) {}
    void store(float* x, float* y, double* fed) const {
      x[0] = x0, x[1] = x1, x[2] = x2;
      y[0] = y0, y[1] = y1, y[2] = y2;
      fed[0] = p, fed[1] = q;
    }
  };

  static constexpr int kChunk = 128;

  // The input terms of up to kChunk steps, which do not depend on the outputs, each in its
  // own slot so that they run side by side. Moves the input history on.
  void inputTerms(History& h, const float* in, double* terms, int n) const noexcept {
    float x[kChunk + 2];
    x[0] = h.x1;
    x[1] = h.x2;
    const float g = gain;
    for (int i = 0; i < n; ++i) x[i + 2] = g * in[i];
    for (int i = 0; i < n; ++i) {
      double sum = c0 * x[i];
      sum += c1 * x[i + 1];
      sum += c2 * x[i + 2];
      sum += kGuard;
      terms[i] = sum;
    }
    h.x0 = x[n - 1];
    h.x1 = x[n];
    h.x2 = x[n + 1];
  }

  // The rest of a step: the feedback terms on the two last outputs (p older, q newer).
  inline float outputStep(double& p, double& q, double terms) const noexcept {
    double sum = terms + d0 * p;
    sum += d1 * q;
    p = q;
    q = sum;
    return static_cast<float>(sum);
  }

  // The output history after n >= 1 steps whose last outputs are at out[n - 1]. Inlined
  // into the wide kernels too, which would otherwise call SSE code with the upper halves
  // of the vector registers in use.
  __attribute__((always_inline)) static void keepOutputs(History& h, const float* out, int n) noexcept {
    h.y0 = n >= 3 ? out[n - 3] : (n == 2 ? h.y2 : h.y1);
    h.y1 = n >= 2 ? out[n - 2] : h.y2;
    h.y2 = out[n - 1];
  }

  void run(History& h, float* buffer, int frames) const noexcept {
    double terms[kChunk];
    for (int start = 0; start < frames; start += kChunk) {
      const int n = std::min(kChunk, frames - start);
      float* b = buffer + start;
      inputTerms(h, b, terms, n);
      double p = h.p, q = h.q;
      for (int i = 0; i < n; ++i) b[i] = outputStep(p, q, terms[i]);
      h.p = p, h.q = q;
      keepOutputs(h, b, n);
    }
  }

  void runStereo(History& l, History& r, float* left, float* right, int frames) const noexcept {
    double termsLeft[kChunk], termsRight[kChunk];
    for (int start = 0; start < frames; start += kChunk) {
      const int n = std::min(kChunk, frames - start);
      float* bl = left + start;
      float* br = right + start;
      inputTerms(l, bl, termsLeft, n);
      inputTerms(r, br, termsRight, n);
      double lp = l.p, lq = l.q, rp = r.p, rq = r.q;
      for (int i = 0; i < n; ++i) {
        bl[i] = outputStep(lp, lq, termsLeft[i]);
        br[i] = outputStep(rp, rq, termsRight[i]);
      }
      l.p = lp, l.q = lq, r.p = rp, r.q = rq;
      keepOutputs(l, bl, n);
      keepOutputs(r, br, n);
    }
  }
};

// Left and right side by side: GCC vector types, SSE2 pairs on x86-64 and plain pairs of
// scalars where the target has no vector unit. Each lane does a scalar step's arithmetic.
typedef float FloatPair __attribute__((vector_size(8)));
typedef double DoublePair __attribute__((vector_size(16)));

// The scaled inputs after n >= 1 steps on in[0..n - 1], as TwoPoleRun::inputTerms leaves them.
__attribute__((always_inline)) inline void keepInputs(TwoPoleRun::History& h, float gain, const float* in, int n) noexcept {
  h.x0 = n >= 3 ? gain * in[n - 3] : (n == 2 ? h.x2 : h.x1);
  h.x1 = n >= 2 ? gain * in[n - 2] : h.x2;
  h.x2 = gain * in[n - 1];
}

// Two stages in series over chunks of at most TwoPoleRun::kChunk steps, with one set of
// kernels: run(il, ir, n) runs a chunk into the set's own buffers and moves the outputs fed
// back of h on, apart(al, ar, bl, br, n) puts its outputs in place; the inputs' and
// outputs' histories follow here. h: first left, first right, second left, second right.
template <typename Run, typename Apart>
__attribute__((always_inline)) inline void seriesInChunks(const TwoPoleRun& first, const TwoPoleRun& second,
                                                          TwoPoleRun::History* h, const float* inLeft,
                                                          const float* inRight, float* left, float* right,
                                                          float* secondLeft, float* secondRight, int frames,
                                                          Run run, Apart apart) noexcept {
  for (int start = 0; start < frames; start += TwoPoleRun::kChunk) {
    const int n = std::min(TwoPoleRun::kChunk, frames - start);
    const float* il = inLeft + start;
    const float* ir = inRight + start;
    float* al = left + start;
    float* ar = right + start;
    float* bl = secondLeft + start;
    float* br = secondRight + start;
    run(il, ir, n);
    // The input may be the first's output buffer: its history before the outputs land.
    keepInputs(h[0], first.gain, il, n);
    keepInputs(h[1], first.gain, ir, n);
    apart(al, ar, bl, br, n);
    keepInputs(h[2], second.gain, al, n);
    keepInputs(h[3], second.gain, ar, n);
    TwoPoleRun::keepOutputs(h[0], al, n);
    TwoPoleRun::keepOutputs(h[1], ar, n);
    TwoPoleRun::keepOutputs(h[2], bl, n);
    TwoPoleRun::keepOutputs(h[3], br, n);
  }
}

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

#if defined(RX_WIDE_KERNELS)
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
#endif

// One chunk of two stages in series, n <= TwoPoleRun::kChunk steps, outputs as pairs into
// outA and outB; h: first left, first right, second left, second right, whose outputs
// fed back it moves on. The second stage runs kLag steps behind the first, so that its
// step does not wait on the first's output of the same step: the two feedback chains
// overlap.
template <bool kUnit>
void seriesChunk(const TwoPoleRun& first, const TwoPoleRun& second, TwoPoleRun::History* h, const float* left,
                 const float* right, FloatPair* outA, FloatPair* outB, int n) noexcept {
  constexpr int kLag = 2;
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

// `first` in place over left and right, `second` on first's output into secondLeft and
// secondRight, in one loop with left and right as pairs: each output is that of
// TwoPoleRun::runStereo bit for bit, while the two feedback chains overlap.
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

// A two-pole design's runner.
TwoPoleRun twoPoleRun(const FiltDesign& d) {
  return {d.xCoefficients[0], d.xCoefficients[1], d.xCoefficients[2], d.yCoefficients[0], d.yCoefficients[1],
          d.inputGain};
}

// The histories of a series of the designs a and b, whose block runners' fed back outputs
// are at fedA and fedB: first left, first right, second left, second right. Inlined into
// the wide kernels too.
struct SeriesHistories {
  TwoPoleRun::History h[4];
  __attribute__((always_inline)) SeriesHistories(const FiltDesign& a, const FiltDesign& b, const double (*fedA)[2],
                                                 const double (*fedB)[2]) noexcept
      : h{{a.xHistory[0], a.yHistory[0], fedA[0]},
          {a.xHistory[1], a.yHistory[1], fedA[1]},
          {b.xHistory[0], b.yHistory[0], fedB[0]},
          {b.xHistory[1], b.yHistory[1], fedB[1]}} {}
  __attribute__((always_inline)) void store(FiltDesign& a, FiltDesign& b, double (*fedA)[2],
                                            double (*fedB)[2]) const noexcept {
    for (int c = 0; c < 2; ++c) {
      h[c].store(a.xHistory[c], a.yHistory[c], fedA[c]);
      h[2 + c].store(b.xHistory[c], b.yHistory[c], fedB[c]);
    }
  }
};

#if defined(RX_WIDE_KERNELS)
// wideRunStereoSeries on the designs, all of it in the wide kernels' code.
RX_WIDE_TARGET void wideStereoSeries(FiltDesign& a, FiltDesign& b, double (*fedA)[2], double (*fedB)[2],
                                     const float* inLeft, const float* inRight, float* left, float* right,
                                     float* secondLeft, float* secondRight, int frames) noexcept {
  SeriesHistories s(a, b, fedA, fedB);
  wideRunStereoSeries(twoPoleRun(a), twoPoleRun(b), s.h, inLeft, inRight, left, right, secondLeft, secondRight,
                      frames);
  s.store(a, b, fedA, fedB);
}
#endif

}  // namespace

void Filt::processStereoSeries(Filt& first, Filt& second, float* left, float* right,
                               float* secondLeft, float* secondRight, int frames) noexcept {
  processStereoSeries(first, second, left, right, left, right, secondLeft, secondRight, frames);
}

void Filt::processStereoSeries(Filt& first, Filt& second, const float* inLeft,
                               const float* inRight, float* left, float* right,
                               float* secondLeft, float* secondRight, int frames) noexcept {
  if (first.d_.zPoleCount != 2 || second.d_.zPoleCount != 2) {
    if (frames > 0 && inLeft != left) std::copy_n(inLeft, frames, left);
    if (frames > 0 && inRight != right) std::copy_n(inRight, frames, right);
    first.processStereo(left, right, frames);
    if (frames > 0) {
      std::copy_n(left, frames, secondLeft);
      std::copy_n(right, frames, secondRight);
    }
    second.processStereo(secondLeft, secondRight, frames);
    return;
  }
  FiltDesign& a = first.d_;
  FiltDesign& b = second.d_;
#if defined(RX_WIDE_KERNELS)
  if (wide_kernels::enabled()) {
    wideStereoSeries(a, b, first.fed_, second.fed_, inLeft, inRight, left, right, secondLeft, secondRight, frames);
  } else
#endif
  {
    SeriesHistories s(a, b, first.fed_, second.fed_);
    runStereoSeries(twoPoleRun(a), twoPoleRun(b), s.h, inLeft, inRight, left, right, secondLeft, secondRight, frames);
    s.store(a, b, first.fed_, second.fed_);
  }
  // Each resets on its own output, as after its own run.
  if (frames > 0 && (left[0] > kOverflow || left[0] < -kOverflow)) first.reset();
  if (frames > 0 && (secondLeft[0] > kOverflow || secondLeft[0] < -kOverflow)) second.reset();
}

// The histories of a block are kept in locals: the same arithmetic as step, without
// storing and reloading every tap for every sample (two-pole designs: see TwoPoleRun).
template <int N>
void Filt::runBlock(float* buffer, int frames) noexcept {
  if constexpr (N == 2) {
    TwoPoleRun::History h(d_.xHistory[0], d_.yHistory[0], fed_[0]);
#if defined(RX_WIDE_KERNELS)
    if (wide_kernels::enabled()) wideRun(twoPoleRun(d_), h, buffer, frames);
    else
#endif
      twoPoleRun(d_).run(h, buffer, frames);
    h.store(d_.xHistory[0], d_.yHistory[0], fed_[0]);
    if (frames > 0 && (buffer[0] > kOverflow || buffer[0] < -kOverflow)) reset();
    return;
  }
  float x[N + 1], y[N + 1];
  std::copy_n(d_.xHistory[0], N + 1, x);
  std::copy_n(d_.yHistory[0], N + 1, y);
  for (int i = 0; i < frames; ++i) buffer[i] = stepWith<N>(x, y, buffer[i]);
  std::copy_n(x, N + 1, d_.xHistory[0]);
  std::copy_n(y, N + 1, d_.yHistory[0]);
  if (frames > 0 && (buffer[0] > kOverflow || buffer[0] < -kOverflow)) reset();
}

template <int N>
void Filt::runBlockStereo(float* left, float* right, int frames) noexcept {
  if constexpr (N == 2) {
    TwoPoleRun::History l(d_.xHistory[0], d_.yHistory[0], fed_[0]);
    TwoPoleRun::History r(d_.xHistory[1], d_.yHistory[1], fed_[1]);
#if defined(RX_WIDE_KERNELS)
    if (wide_kernels::enabled()) wideRunStereo(twoPoleRun(d_), l, r, left, right, frames);
    else
#endif
      twoPoleRun(d_).runStereo(l, r, left, right, frames);
    l.store(d_.xHistory[0], d_.yHistory[0], fed_[0]);
    r.store(d_.xHistory[1], d_.yHistory[1], fed_[1]);
    if (frames > 0 && (left[0] > kOverflow || left[0] < -kOverflow)) reset();
    return;
  }
  float xl[N + 1], yl[N + 1], xr[N + 1], yr[N + 1];
  std::copy_n(d_.xHistory[0], N + 1, xl);
  std::copy_n(d_.yHistory[0], N + 1, yl);
  std::copy_n(d_.xHistory[1], N + 1, xr);
  std::copy_n(d_.yHistory[1], N + 1, yr);
  for (int i = 0; i < frames; ++i) {
    left[i] = stepWith<N>(xl, yl, left[i]);
    right[i] = stepWith<N>(xr, yr, right[i]);
  }
  std::copy_n(xl, N + 1, d_.xHistory[0]);
  std::copy_n(yl, N + 1, d_.yHistory[0]);
  std::copy_n(xr, N + 1, d_.xHistory[1]);
  std::copy_n(yr, N + 1, d_.yHistory[1]);
  if (frames > 0 && (left[0] > kOverflow || left[0] < -kOverflow)) reset();
}

void Filt::process1(float* buffer, int frames) noexcept { runBlock<1>(buffer, frames); }
void Filt::process2(float* buffer, int frames) noexcept { runBlock<2>(buffer, frames); }
void Filt::process4(float* buffer, int frames) noexcept { runBlock<4>(buffer, frames); }

void Filt::process1Stereo(float* left, float* right, int frames) noexcept {
  runBlockStereo<1>(left, right, frames);
}
void Filt::process2Stereo(float* left, float* right, int frames) noexcept {
  runBlockStereo<2>(left, right, frames);
}
void Filt::process4Stereo(float* left, float* right, int frames) noexcept {
  runBlockStereo<4>(left, right, frames);
}

void Filt::process(float* buffer, int frames) noexcept {
  switch (d_.zPoleCount) {
    case 1: process1(buffer, frames); break;
    case 2: process2(buffer, frames); break;
    case 3: runBlock<3>(buffer, frames); break;
    case 4: process4(buffer, frames); break;
    case 5: runBlock<5>(buffer, frames); break;
    case 6: runBlock<6>(buffer, frames); break;
    case 7: runBlock<7>(buffer, frames); break;
    case 8: runBlock<8>(buffer, frames); break;
    case 10: runBlock<10>(buffer, frames); break;
    case 12: runBlock<12>(buffer, frames); break;
    case 14: runBlock<14>(buffer, frames); break;
    default: runBlock<16>(buffer, frames); break;
  }
}

void Filt::processStereo(float* left, float* right, int frames) noexcept {
  switch (d_.zPoleCount) {
    case 1: process1Stereo(left, right, frames); break;
    case 2: process2Stereo(left, right, frames); break;
    case 3: runBlockStereo<3>(left, right, frames); break;
    case 4: process4Stereo(left, right, frames); break;
    case 5: runBlockStereo<5>(left, right, frames); break;
    case 6: runBlockStereo<6>(left, right, frames); break;
    case 7: runBlockStereo<7>(left, right, frames); break;
    case 8: runBlockStereo<8>(left, right, frames); break;
    case 10: runBlockStereo<10>(left, right, frames); break;
    case 12: runBlockStereo<12>(left, right, frames); break;
    case 14: runBlockStereo<14>(left, right, frames); break;
    default: runBlockStereo<16>(left, right, frames); break;
  }
}

void Filt::processSample2(float& x) noexcept {
  x = step<2>(0, x);
  // A block runner after it goes on from these outputs.
  fed_[0][0] = d_.yHistory[0][1];
  fed_[0][1] = d_.yHistory[0][2];
}

void Filt::splitSample(float& x, float& high) noexcept {
  const float in = x;
  x = step<1>(0, in);
  high = in - x;
}

void Filt::splitSampleStereo(float& left, float& highLeft, float& right,
                             float& highRight) noexcept {
  const float inLeft = left;
  const float inRight = right;
  left = step<1>(0, inLeft);
  highLeft = inLeft - left;
  right = step<1>(1, inRight);
  highRight = inRight - right;
}
