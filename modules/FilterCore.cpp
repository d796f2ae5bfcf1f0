/*
 * Turns a request for a filter (kind, order, corners, ripple, sample rate) into the coefficients
 * of a difference equation and runs audio through it. The constructor, rebuild and each setter
 * that changes something end in design(), which goes from prototype poles over the scaled analogue
 * poles and zeros to z-plane roots, multiplies these out into polynomials and leaves coefficients
 * and an input gain in d_. The runners read only that result and pick their loop by the pole count
 * N. State between calls lives in the histories of d_ and, for two-pole blocks, also in fed_, so
 * the two have to be cleared and moved on together. A redesign through a setter keeps that state;
 * rebuild clears it.
 */
#include "modules/FilterCore.h"
#include "modules/FilterCoreKernels.h"
#include "engine/kernel/Blocks.h"
#include "engine/kernel/WideKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <cmath>

namespace {

using blocks::kPi;
// The prewarp's 1/pi as the design has always stored it.
constexpr float kInvPi = 0.3183098861839f;

// The block runners compare the first output of a block with this limit in both directions and
// clear the filter's state beyond it.
constexpr float kOverflow = 65536.0f;
// A band design doubles the prototype's poles, so order 8 already fills the 16 root slots.
constexpr int kMaxOrder = FiltDesign::kMaxRoots / 2;

Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex scale(Complex a, double k) { return {a.re * k, a.im * k}; }
double magnitude(Complex a) { return std::hypot(a.re, a.im); }

}  // namespace

Complex complexMultiply(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Multiplies by the conjugate of b and divides by its squared magnitude d, so b must not be zero.
Complex complexDivide(Complex a, Complex b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// The root with a real part of zero or more; the imaginary part takes the sign of x.im. For x = -3
// + 4i, r is 5, re2 is 1 and im2 is 4, which gives 1 + 2i. The tests against zero keep a rounding
// error from reaching sqrt as a negative number.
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

// On entry the top coefficient must be zero, since its product with z would have no slot. With
// count 1, {1, 0} and the root 3 become {-3, 1}, which is z - 3.
void polyMultiplyRoot(Complex* coefficients, int count, Complex root) {
  const Complex minusRoot{-root.re, -root.im};
  // Runs downwards because each new coefficient needs the old value of the one below it.
  for (int i = count; i >= 1; --i)
    coefficients[i] = add(complexMultiply(minusRoot, coefficients[i]), coefficients[i - 1]);
  coefficients[0] = complexMultiply(minusRoot, coefficients[0]);
}

// Starts from the constant 1 with zeros above it, so every multiplication can run over the full
// length. The roots -1 and -1 give {1, 1, 0} after the first pass and {1, 2, 1} after the second.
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
  // Drops the old poles, coefficients and options. designs_ is outside d_ and counts on.
  d_ = FiltDesign{};
  initialise(characteristic, type, poles, sampleRate);
  design();
}

// Sets everything design() reads but computes no coefficients, so a call of design() has to
// follow. A characteristic other than Chebyshev counts as Butterworth, and an unlisted type as
// band-stop.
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
  // The comparison is also false for NaN, which therefore falls back to 44100 as zero and negative
  // rates do.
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

// requested_ stays as it was, so the corners are clamped afresh: 20000 Hz asked for becomes 15900
// Hz at a rate of 32000 and is 20000 Hz again at 44100.
void Filt::setSampleRate(float hz) noexcept {
  if (hz == d_.sampleRate || !(hz > 0.0f)) return;
  d_.sampleRate = hz;
  d_.reciprocalRate = 1.0f / hz;
  d_.nyquist = hz * 0.5f;
  design();
}

void Filt::setRipple(float db) noexcept {
  // The ripple has to stay below 0 dB: at 0 the eps in design() would be zero, and it is divided
  // by.
  if (db == d_.ripple || !(db < 0.0f)) return;
  d_.ripple = db;
  design();
}

void Filt::reset() noexcept {
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < FiltDesign::kTaps; ++i) d_.xHistory[c][i] = d_.yHistory[c][i] = 0.0f;
  // The two-pole block runners feed back from here, so clearing the histories alone would let old
  // outputs ring on.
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
    // Written as a negated comparison so that NaN becomes 20 Hz too.
    if (!(corner >= 20.0f)) corner = 20.0f;
    // At 44100 Hz the ceiling is 21950 Hz. Below a rate of 2000 Hz nine tenths of Nyquist is the
    // larger term and takes over.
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
  // One bit for each left-half-plane pole in the order they are found; with all bits set, all n
  // are kept.
  uint32_t mask = static_cast<uint32_t>(d.poleMask);
  for (int i = 0; i < 2 * n; ++i) {
    // The half step for even n keeps the points symmetric about the real axis and off the
    // imaginary one. For n = 2 the angles are 45, 135, 225 and 315 degrees, and the middle two are
    // kept; for n = 1 they are 0 and 180, which leaves the pole -1.
    const float index = (n & 1) ? static_cast<float>(i) : static_cast<float>(i) + 0.5f;
    const float theta = index * static_cast<float>(kPi) * d.reciprocalOrder;
    const Complex p = complexExpj(theta);
    if (p.re < 0.0) {
      if ((mask & 1u) && d.sPoleCount < n) d.sPoles[d.sPoleCount++] = p;
      mask >>= 1;
    }
  }

  // Squeezes the circle of poles into an ellipse. y is asinh(1 / eps) / n: the default ripple of
  // -20 dB gives rip = 100 and eps of about 9.95, so for n = 2 y is about 0.05, the real parts
  // shrink to a twentieth and the imaginary parts hardly change.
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

  // Together with the factor 2 pi below this makes w = 2 tan(pi alpha), the analogue frequency
  // that the bilinear transform maps back exactly onto the corner. A corner at a quarter of the
  // sample rate gives w = 2; a first-order low-pass then has its pole at s = -2, which lands on z
  // = 0.
  d.warpedAlpha[0] = static_cast<float>(std::tan(kPi * d.alpha[0])) * kInvPi;
  d.warpedAlpha[1] = static_cast<float>(std::tan(kPi * d.alpha[1])) * kInvPi;
  const float w1 = static_cast<float>(2.0 * kPi) * d.warpedAlpha[0];
  const float w2 = static_cast<float>(2.0 * kPi) * d.warpedAlpha[1];

  // Kept apart because the band branch doubles sPoleCount, while its loops still run over the
  // prototype.
  const int prototypeCount = d.sPoleCount;
  if (d.options & kOptLowPass) {
    for (int i = 0; i < prototypeCount; ++i) d.sPoles[i] = scale(d.sPoles[i], w1);
    // All zeros of a low-pass lie at infinity; the fill after the bilinear transform puts them at
    // z = -1.
    d.sZeroCount = 0;
  } else if (d.options & kOptHighPass) {
    // Replaces s by w1 / s, which inverts the poles and brings the zeros from infinity to s = 0,
    // later z = 1, so DC is blocked.
    for (int i = 0; i < prototypeCount; ++i)
      d.sPoles[i] = complexDivide({double(w1), 0.0}, d.sPoles[i]);
    for (int i = 0; i < prototypeCount; ++i) d.sZeros[i] = {};
    d.sZeroCount = prototypeCount;
  } else {
    // The centre is the geometric mean of the prewarped corners, so it lies between them on the
    // analogue axis.
    const float w0 = std::sqrt(w1 * w2);
    const float bw = w2 - w1;
    const bool pass = (d.options & kOptBandPass) != 0;
    for (int i = 0; i < prototypeCount; ++i) {
      const Complex p = d.sPoles[i];
      // Each prototype pole becomes the two roots of s^2 - 2 h s + w0^2 = 0, that is h (1 + t) and
      // h (1 - t) with t = sqrt(1 - (w0 / h)^2). A band-stop uses the inverted pole in h.
      const Complex h = pass ? scale(p, 0.5 * bw)
                             : scale(complexDivide({double(bw), 0.0}, p), 0.5);
      const Complex ratio = complexDivide({double(w0), 0.0}, h);
      const Complex t = complexSqrt(sub({1.0, 0.0}, complexMultiply(ratio, ratio)));
      d.sPoles[i] = complexMultiply(h, add({1.0, 0.0}, t));
      // The second root goes into the upper half of the array, which this loop does not read, so
      // no prototype pole is overwritten before its turn.
      d.sPoles[prototypeCount + i] = complexMultiply(h, sub({1.0, 0.0}, t));
    }
    d.sPoleCount = 2 * prototypeCount;
    // A band-pass gets n zeros at DC here and n more at Nyquist from the fill below.
    if (pass) {
      for (int i = 0; i < prototypeCount; ++i) d.sZeros[i] = {};
      d.sZeroCount = prototypeCount;
    } else {
      for (int i = 0; i < prototypeCount; ++i) {
        // Zero pairs on the imaginary axis land on the unit circle, which gives the band-stop its
        // full notch.
        d.sZeros[i] = {0.0, double(w0)};
        d.sZeros[prototypeCount + i] = {0.0, -double(w0)};
      }
      d.sZeroCount = 2 * prototypeCount;
    }
  }

  // Bilinear transform, then zeros at -1 up to the pole count.
  const Complex two{2.0, 0.0};
  // z = (2 + s) / (2 - s) takes the left half-plane into the unit circle, so the poles chosen
  // above give a stable filter.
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
  // The gain is measured where the filter should pass: z = 1 is DC, z = -1 is Nyquist.
  if (low || stop) d.gainAtDc = polyRatio(top, count, bottom, count, {1.0, 0.0});
  if (high || stop) d.gainAtNyquist = polyRatio(top, count, bottom, count, {-1.0, 0.0});
  // The angle is 2 pi times the mean of the two alphas: corners of 1000 and 3000 Hz are measured
  // at 2000 Hz.
  if (pass)
    d.gainAtCentre = polyRatio(top, count, bottom, count,
                               complexExpj(kPi * (double(d.alpha[0]) + d.alpha[1])));

  const double lead = bottom[count].re;
  // Coefficients are in ascending powers of z, so index N belongs to the newest sample, as in the
  // histories. The roots are real or in conjugate pairs, so the imaginary parts are only rounding
  // and are dropped.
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
  // The gain is applied to the input and not folded into the coefficients. A reference of zero or
  // one that is not finite leaves it at 1.
  d.inputGain = reference > 0.0 && std::isfinite(reference) ? static_cast<float>(1.0 / reference)
                                                           : 1.0f;
}

template <int N>
inline float Filt::step(int channel, float s) noexcept {
  return stepWith<N>(d_.xHistory[channel], d_.yHistory[channel], s);
}

// Both histories shift down by one before they are used, so x[N] takes the new scaled input and
// y[0..N - 1] are the last N outputs. The feedback sum stops before N: y[N] is stale until the new
// output is stored.
template <int N>
inline float Filt::stepWith(float* x, float* y, float s) const noexcept {
  for (int i = 0; i < N; ++i) x[i] = x[i + 1];
  x[N] = d_.inputGain * s;
  for (int i = 0; i < N; ++i) y[i] = y[i + 1];
  double sum = 0.0;
  for (int i = 0; i <= N; ++i) sum += double(d_.xCoefficients[i]) * x[i];
  for (int i = 0; i < N; ++i) sum += double(d_.yCoefficients[i]) * y[i];
  float out = static_cast<float>(sum);
  // Added before the store, so the fed back value carries the guard as well.
  out = out + dynamics::kDenormalGuard;
  y[N] = out;
  return out;
}

using filter_kernels::TwoPoleRun;
using filter_kernels::twoPoleRun;

void Filt::processStereoSeries(Filt& first, Filt& second, float* left, float* right,
                               float* secondLeft, float* secondRight, int frames) noexcept {
  processStereoSeries(first, second, left, right, left, right, secondLeft, secondRight, frames);
}

void Filt::processStereoSeries(Filt& first, Filt& second, const float* inLeft,
                               const float* inRight, float* left, float* right,
                               float* secondLeft, float* secondRight, int frames) noexcept {
  // The joint loop handles only two 2-pole designs. Any other pair runs one after the other, and
  // the second stage's copy is taken only once the first has finished.
  if (first.d_.zPoleCount != 2 || second.d_.zPoleCount != 2) {
    // Nothing is copied when the caller works in place.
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
  wide_kernels::dispatch([&](auto set) {
    filter_kernels::runSeries(set, a, b, first.fed_, second.fed_, inLeft, inRight, left, right, secondLeft,
                              secondRight, frames);
  });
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
    wide_kernels::dispatch([&](auto set) { filter_kernels::runTwoPole(set, twoPoleRun(d_), h, buffer, frames); });
    // Has to come before the overflow test: a reset made earlier would be overwritten by the
    // stored state.
    h.store(d_.xHistory[0], d_.yHistory[0], fed_[0]);
    if (frames > 0 && (buffer[0] > kOverflow || buffer[0] < -kOverflow)) reset();
    return;
  }
  // For the other pole counts fed_ plays no part; the rounded outputs in y are what is fed back.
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
    wide_kernels::dispatch(
        [&](auto set) { filter_kernels::runTwoPoleStereo(set, twoPoleRun(d_), l, r, left, right, frames); });
    l.store(d_.xHistory[0], d_.yHistory[0], fed_[0]);
    r.store(d_.xHistory[1], d_.yHistory[1], fed_[1]);
    // The left channel's first output decides for both channels, and reset() clears both.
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

// Picks the instantiation whose loop lengths are fixed at N. Low- and high-pass designs have N = 1
// to 8 and band designs even values up to 16, so 9, 11, 13 and 15 do not occur and the default is
// the order-8 band design.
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

// Needs a design with N = 2. It works straight on the stored histories, so calls can alternate
// with block runs.
void Filt::processSample2(float& x) noexcept {
  x = step<2>(0, x);
  // A block runner after it goes on from these outputs.
  fed_[0][0] = d_.yHistory[0][1];
  // After the step index 2 holds the newest output and index 1 the one before, the order in which
  // fed_ keeps them.
  fed_[0][1] = d_.yHistory[0][2];
}

// Needs a design with N = 1. The high part is the remainder and not a second filter, so the two
// parts add up to the input again, apart from rounding.
void Filt::splitSample(float& x, float& high) noexcept {
  const float in = x;
  x = step<1>(0, in);
  high = in - x;
}

// Left runs on the history of channel 0 and right on that of channel 1, with the same
// coefficients.
void Filt::splitSampleStereo(float& left, float& highLeft, float& right,
                             float& highRight) noexcept {
  const float inLeft = left;
  const float inRight = right;
  left = step<1>(0, inLeft);
  highLeft = inLeft - left;
  right = step<1>(1, inRight);
  highRight = inRight - right;
}
