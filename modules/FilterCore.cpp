#include "modules/FilterCore.h"
#include "engine/kernel/Blocks.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// A two-pole runner over one or two channels with the design in locals: the arithmetic of
// stepWith<2> (products of floats summed in double in tap order, the guard added to the
// float result), its histories as plain values. The buffers written cannot then alias the
// coefficients, so nothing is reloaded per sample and only the feedback stays serial.
struct TwoPoleRun {
  double c0, c1, c2, d0, d1;
  float gain;

  struct History {
    float x0, x1, x2, y0, y1, y2;  // oldest first, as in the design's arrays
    explicit History(const float* x, const float* y)
        : x0(x[0]), x1(x[1]), x2(x[2]), y0(y[0]), y1(y[1]), y2(y[2]) {}
    void store(float* x, float* y) const {
      x[0] = x0, x[1] = x1, x[2] = x2;
      y[0] = y0, y[1] = y1, y[2] = y2;
    }
  };

  static constexpr int kChunk = 128;

  // The input terms of up to kChunk steps, which do not depend on the outputs: the first
  // three partial sums of step, each in its own slot, so they run side by side. Moves the
  // input history on.
  void inputTerms(History& h, const float* in, double* terms, int n) const noexcept {
    float x[kChunk + 2];
    x[0] = h.x1;
    x[1] = h.x2;
    const float g = gain;
    for (int i = 0; i < n; ++i) x[i + 2] = g * in[i];
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      sum += c0 * x[i];
      sum += c1 * x[i + 1];
      sum += c2 * x[i + 2];
      terms[i] = sum;
    }
    h.x0 = x[n - 1];
    h.x1 = x[n];
    h.x2 = x[n + 1];
  }

  // The rest of step after inputTerms: the output terms, in the same order, on the two
  // last outputs held in locals (y1 older, y2 newer).
  inline float outputStep(float& y1, float& y2, double terms) const noexcept {
    double sum = terms;
    sum += d0 * y1;
    sum += d1 * y2;
    float out = static_cast<float>(sum);
    out = out + kDenormalGuard;
    y1 = y2;
    y2 = out;
    return out;
  }

  // The output history after n >= 1 steps whose last outputs are at out[n - 1].
  static void keepOutputs(History& h, const float* out, int n) noexcept {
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
      float y1 = h.y1, y2 = h.y2;
      for (int i = 0; i < n; ++i) b[i] = outputStep(y1, y2, terms[i]);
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
      float l1 = l.y1, l2 = l.y2, r1 = r.y1, r2 = r.y2;
      for (int i = 0; i < n; ++i) {
        bl[i] = outputStep(l1, l2, termsLeft[i]);
        br[i] = outputStep(r1, r2, termsRight[i]);
      }
      keepOutputs(l, bl, n);
      keepOutputs(r, br, n);
    }
  }
};

// Left and right side by side: GCC vector types, SSE2 pairs on x86-64 and plain pairs of
// scalars where the target has no vector unit. Each lane does a scalar step's arithmetic.
typedef float FloatPair __attribute__((vector_size(8)));
typedef double DoublePair __attribute__((vector_size(16)));

// One two-pole design over left and right as pairs: its terms, and its last three scaled
// inputs and two outputs as doubles (older first).
struct PairStage {
  DoublePair c0, c1, c2, d0, d1;
  FloatPair gain;
  explicit PairStage(const TwoPoleRun& run)
      : c0{run.c0, run.c0}, c1{run.c1, run.c1}, c2{run.c2, run.c2}, d0{run.d0, run.d0},
        d1{run.d1, run.d1}, gain{run.gain, run.gain} {}
};
struct PairHistory {
  DoublePair x0, x1, x2, y1, y2;
};

// One step of a stage on a pair of inputs: the arithmetic of TwoPoleRun::runStereo for
// each lane (the input terms summed from zero in tap order, then the feedback terms,
// rounded to float). kGuarded adds the guard to an output within dynamics::kGuardSpan, as
// every step does, and notes it in `within`; otherwise nothing is added and `least` keeps
// the least magnitude of the outputs (a NaN never counts as within the span).
// Pairs go by reference: a target without a vector unit passes them by value differently.
template <bool kGuarded>
inline void stepPair(const PairStage& k, PairHistory& h, const FloatPair& in, FloatPair& out,
                     FloatPair& least, bool& within) noexcept {
  h.x0 = h.x1;
  h.x1 = h.x2;
  h.x2 = __builtin_convertvector(k.gain * in, DoublePair);
  DoublePair sum = {0.0, 0.0};
  sum += k.c0 * h.x0;
  sum += k.c1 * h.x1;
  sum += k.c2 * h.x2;
  sum += k.d0 * h.y1;
  sum += k.d1 * h.y2;
  FloatPair y = __builtin_convertvector(sum, FloatPair);
  constexpr float span = dynamics::kGuardSpan;
  if constexpr (kGuarded) {
    const auto small = (y < FloatPair{span, span}) & (y > FloatPair{-span, -span});
    if (small[0] | small[1]) {
      y += FloatPair{kDenormalGuard, kDenormalGuard};
      within = true;
    }
  } else {
    const FloatPair magnitude = y < 0.0f ? -y : y;
    least = magnitude < least ? magnitude : least;
  }
  h.y1 = h.y2;
  h.y2 = __builtin_convertvector(y, DoublePair);
  out = y;
}

#if defined(__SSE2__)
// A stage's terms for ssePairStep, each pair in the low lanes.
struct SsePair {
  __m128d c0, c1, c2, d0, d1;
  __m128 gain;
  explicit SsePair(const PairStage& k)
      : c0(k.c0), c1(k.c1), c2(k.c2), d0(k.d0), d1(k.d1), gain(_mm_set_ps(0, 0, k.gain[1], k.gain[0])) {}
};

// stepPair with each pair in the low lanes of an SSE2 register, written out so that the
// compiler adds no moves around 8-byte pairs. The sum starts at the first product rather
// than at zero: that changes only the sign of a sum of zeros, whose output is within the
// guard's span, so that the guard makes it the same. kGuarded adds the guard to every
// output, which changes only those within the span. `least` keeps the least magnitude of
// the outputs in its low lanes, and not a NaN (minps returns its second operand then).
template <bool kGuarded>
inline __m128 ssePairStep(const SsePair& k, __m128d& x0, __m128d& x1, __m128d& x2, __m128d& y1,
                          __m128d& y2, __m128 in, __m128& least) noexcept {
  x0 = x1;
  x1 = x2;
  x2 = _mm_cvtps_pd(_mm_mul_ps(k.gain, in));
  __m128d sum = _mm_mul_pd(k.c0, x0);
  sum = _mm_add_pd(sum, _mm_mul_pd(k.c1, x1));
  sum = _mm_add_pd(sum, _mm_mul_pd(k.c2, x2));
  sum = _mm_add_pd(sum, _mm_mul_pd(k.d0, y1));
  sum = _mm_add_pd(sum, _mm_mul_pd(k.d1, y2));
  __m128 y = _mm_cvtpd_ps(sum);
  least = _mm_min_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), y), least);
  if constexpr (kGuarded) y = _mm_add_ps(y, _mm_set1_ps(kDenormalGuard));
  y1 = y2;
  y2 = _mm_cvtps_pd(y);
  return y;
}
#endif

// One chunk of two stages in series, n <= TwoPoleRun::kChunk steps, outputs as pairs into
// outA and outB. Unguarded, when an output came within the guard's span the histories are
// left as they were (the chunk is to run again, guarded). Returns whether one did. The
// second stage runs kLag steps behind the first, so that its step does not wait on the
// first's output of the same step: the two feedback chains overlap.
template <bool kGuarded>
bool seriesChunk(const PairStage& first, const PairStage& second, PairHistory* histories,
                 const float* left, const float* right, FloatPair* outA, FloatPair* outB,
                 int n) noexcept {
  constexpr float span = dynamics::kGuardSpan;
  constexpr int kLag = 2;
  const int lead = std::min(kLag, n);
#if defined(__SSE2__)
  const SsePair ka(first), kb(second);
  const PairHistory& ha = histories[0];
  const PairHistory& hb = histories[1];
  __m128d ax0 = ha.x0, ax1 = ha.x1, ax2 = ha.x2, ay1 = ha.y1, ay2 = ha.y2;
  __m128d bx0 = hb.x0, bx1 = hb.x1, bx2 = hb.x2, by1 = hb.y1, by2 = hb.y2;
  __m128 leastA = _mm_set1_ps(span), leastB = leastA;  // a chain each
  float* a = reinterpret_cast<float*>(outA);
  float* b = reinterpret_cast<float*>(outB);
  const auto input = [&](int i) { return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)); };
  const auto pairAt = [](const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  };
  const auto store = [](float* p, __m128 y) { _mm_storel_pi(reinterpret_cast<__m64*>(p), y); };
  for (int i = 0; i < lead; ++i)
    store(a + 2 * i, ssePairStep<kGuarded>(ka, ax0, ax1, ax2, ay1, ay2, input(i), leastA));
  for (int i = kLag; i < n; ++i) {
    store(a + 2 * i, ssePairStep<kGuarded>(ka, ax0, ax1, ax2, ay1, ay2, input(i), leastA));
    const int j = i - kLag;
    store(b + 2 * j, ssePairStep<kGuarded>(kb, bx0, bx1, bx2, by1, by2, pairAt(a + 2 * j), leastB));
  }
  for (int j = std::max(n - kLag, 0); j < n; ++j)
    store(b + 2 * j, ssePairStep<kGuarded>(kb, bx0, bx1, bx2, by1, by2, pairAt(a + 2 * j), leastB));
  const __m128 small = _mm_cmplt_ps(_mm_min_ps(leastA, leastB), _mm_set1_ps(span));
  const bool within = (_mm_movemask_ps(small) & 3) != 0;
  if (!kGuarded && within) return true;
  histories[0] = {ax0, ax1, ax2, ay1, ay2};
  histories[1] = {bx0, bx1, bx2, by1, by2};
  return within;
#else
  FloatPair least = {span, span}, leastB = {span, span};  // a chain each
  bool within = false;
  PairHistory a = histories[0], b = histories[1];
  for (int i = 0; i < lead; ++i)
    stepPair<kGuarded>(first, a, FloatPair{left[i], right[i]}, outA[i], least, within);
  for (int i = kLag; i < n; ++i) {
    stepPair<kGuarded>(first, a, FloatPair{left[i], right[i]}, outA[i], least, within);
    stepPair<kGuarded>(second, b, outA[i - kLag], outB[i - kLag], leastB, within);
  }
  for (int i = std::max(n - kLag, 0); i < n; ++i)
    stepPair<kGuarded>(second, b, outA[i], outB[i], leastB, within);
  if (!kGuarded && (least[0] < span || least[1] < span || leastB[0] < span || leastB[1] < span)) return true;
  histories[0] = a;
  histories[1] = b;
  return within;
#endif
}

// `first` in place over left and right, `second` on first's output into secondLeft and
// secondRight, in one loop with left and right as pairs: each output is that of
// TwoPoleRun::runStereo bit for bit, while the two feedback chains overlap. A chunk runs
// without the guard, and again guarded when an output came within its span; after such a
// chunk (`guarded` on entry and return) the next runs guarded at once.
void runStereoSeries(const TwoPoleRun& first, const TwoPoleRun& second, TwoPoleRun::History* h,
                     const float* inLeft, const float* inRight, float* left, float* right,
                     float* secondLeft, float* secondRight, int frames, bool& guarded) noexcept {
  // h: first left, first right, second left, second right.
  const PairStage stageA(first), stageB(second);
  PairHistory s[2];
  for (int k = 0; k < 2; ++k) {
    const TwoPoleRun::History& l = h[2 * k];
    const TwoPoleRun::History& r = h[2 * k + 1];
    s[k] = {DoublePair{l.x0, r.x0}, DoublePair{l.x1, r.x1}, DoublePair{l.x2, r.x2}, DoublePair{l.y1, r.y1},
            DoublePair{l.y2, r.y2}};
  }
  FloatPair outA[TwoPoleRun::kChunk], outB[TwoPoleRun::kChunk];
  for (int start = 0; start < frames; start += TwoPoleRun::kChunk) {
    const int n = std::min(TwoPoleRun::kChunk, frames - start);
    const float* il = inLeft + start;
    const float* ir = inRight + start;
    float* al = left + start;
    float* ar = right + start;
    float* bl = secondLeft + start;
    float* br = secondRight + start;
    if (guarded || seriesChunk<false>(stageA, stageB, s, il, ir, outA, outB, n))
      guarded = seriesChunk<true>(stageA, stageB, s, il, ir, outA, outB, n);
    for (int i = 0; i < n; ++i) {
      al[i] = outA[i][0];
      ar[i] = outA[i][1];
      bl[i] = outB[i][0];
      br[i] = outB[i][1];
    }
    for (int k = 0; k < 2; ++k) {
      for (int c = 0; c < 2; ++c) {
        TwoPoleRun::History& x = h[2 * k + c];
        x.x0 = static_cast<float>(s[k].x0[c]);
        x.x1 = static_cast<float>(s[k].x1[c]);
        x.x2 = static_cast<float>(s[k].x2[c]);
      }
    }
    TwoPoleRun::keepOutputs(h[0], al, n);
    TwoPoleRun::keepOutputs(h[1], ar, n);
    TwoPoleRun::keepOutputs(h[2], bl, n);
    TwoPoleRun::keepOutputs(h[3], br, n);
  }
}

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
  const FiltDesign& a = first.d_;
  const FiltDesign& b = second.d_;
  const TwoPoleRun runA{a.xCoefficients[0], a.xCoefficients[1], a.xCoefficients[2],
                        a.yCoefficients[0], a.yCoefficients[1], a.inputGain};
  const TwoPoleRun runB{b.xCoefficients[0], b.xCoefficients[1], b.xCoefficients[2],
                        b.yCoefficients[0], b.yCoefficients[1], b.inputGain};
  TwoPoleRun::History h[4] = {TwoPoleRun::History(a.xHistory[0], a.yHistory[0]),
                              TwoPoleRun::History(a.xHistory[1], a.yHistory[1]),
                              TwoPoleRun::History(b.xHistory[0], b.yHistory[0]),
                              TwoPoleRun::History(b.xHistory[1], b.yHistory[1])};
  runStereoSeries(runA, runB, h, inLeft, inRight, left, right, secondLeft, secondRight, frames,
                  first.seriesGuarded_);
  h[0].store(first.d_.xHistory[0], first.d_.yHistory[0]);
  h[1].store(first.d_.xHistory[1], first.d_.yHistory[1]);
  h[2].store(second.d_.xHistory[0], second.d_.yHistory[0]);
  h[3].store(second.d_.xHistory[1], second.d_.yHistory[1]);
  // Each resets on its own output, as after its own run.
  if (frames > 0 && (left[0] > kOverflow || left[0] < -kOverflow)) first.reset();
  if (frames > 0 && (secondLeft[0] > kOverflow || secondLeft[0] < -kOverflow)) second.reset();
}

// The histories of a block are kept in locals: the same arithmetic as step, without
// storing and reloading every tap for every sample.
template <int N>
void Filt::runBlock(float* buffer, int frames) noexcept {
  if constexpr (N == 2) {
    const TwoPoleRun run{d_.xCoefficients[0], d_.xCoefficients[1], d_.xCoefficients[2],
                         d_.yCoefficients[0], d_.yCoefficients[1], d_.inputGain};
    TwoPoleRun::History h(d_.xHistory[0], d_.yHistory[0]);
    run.run(h, buffer, frames);
    h.store(d_.xHistory[0], d_.yHistory[0]);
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
    const TwoPoleRun run{d_.xCoefficients[0], d_.xCoefficients[1], d_.xCoefficients[2],
                         d_.yCoefficients[0], d_.yCoefficients[1], d_.inputGain};
    TwoPoleRun::History l(d_.xHistory[0], d_.yHistory[0]);
    TwoPoleRun::History r(d_.xHistory[1], d_.yHistory[1]);
    run.runStereo(l, r, left, right, frames);
    l.store(d_.xHistory[0], d_.yHistory[0]);
    r.store(d_.xHistory[1], d_.yHistory[1]);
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

void Filt::processSample2(float& x) noexcept { x = step<2>(0, x); }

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
