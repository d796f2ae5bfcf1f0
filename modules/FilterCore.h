// Complex (with its free helpers), FiltDesign, Filt: the IIR filter core of the filter
// modules, the three-way crossover and the dither. Butterworth or Chebyshev prototypes,
// bilinear transform with prewarped corners, one direct-form difference equation for up
// to two channels.
#pragma once

#include <cstdint>

struct Complex {
  double re = 0.0;
  double im = 0.0;
};

Complex complexMultiply(Complex a, Complex b);
Complex complexDivide(Complex a, Complex b);
Complex complexSqrt(Complex x);
Complex complexExpj(double t);  // (cos t, sin t)
// Horner evaluation of c[0] + c[1] z + ... + c[degree] z^degree.
Complex polyEvaluate(const Complex* coefficients, int degree, Complex z);
Complex polyRatio(const Complex* top, int topDegree, const Complex* bottom, int bottomDegree,
                  Complex z);
// Multiplies the polynomial c[0..count] (ascending powers) by (z - root).
void polyMultiplyRoot(Complex* coefficients, int count, Complex root);
// c[0..count] = the product of (z - root) over the roots.
void polyFromRoots(const Complex* roots, int count, Complex* coefficients);

// The design record of one Filt. Poles and zeros in double precision, coefficients and
// histories in single precision; histories hold the last N+1 values, oldest first.
struct FiltDesign {
  static constexpr int kMaxRoots = 16;
  static constexpr int kTaps = kMaxRoots + 1;

  Complex sPoles[kMaxRoots];
  Complex sZeros[kMaxRoots];
  int sPoleCount = 0;
  int sZeroCount = 0;
  Complex zPoles[kMaxRoots];
  Complex zZeros[kMaxRoots];
  int zPoleCount = 0;  // N: what the runners use
  int zZeroCount = 0;  // equal to N after a design
  int order = 1;       // prototype order n
  float reciprocalOrder = 1.0f;
  float alpha[2] = {};    // corners / sample rate
  float corners[2] = {};  // lower, upper in Hz
  Complex gainAtDc;
  Complex gainAtCentre;
  Complex gainAtNyquist;
  uint32_t options = 0;
  float warpedAlpha[2] = {};
  float ripple = -20.0f;  // dB, negative
  int32_t poleMask = -1;
  float xCoefficients[kTaps] = {};
  float yCoefficients[kTaps] = {};  // feedback terms, already negated
  float xHistory[2][kTaps] = {};
  float yHistory[2][kTaps] = {};
  float sampleRate = 44100.0f;
  float nyquist = 22050.0f;
  float reciprocalRate = 1.0f / 44100.0f;
  float inputGain = 1.0f;
};

class Filt {
 public:
  enum Characteristic { Butterworth = 1, Chebyshev = 2 };
  enum Type { LowPass = 0, HighPass = 1, BandPass = 2, BandStop = 3 };

  static constexpr uint32_t kOptButterworth = 0x2;
  static constexpr uint32_t kOptChebyshev = 0x4;
  static constexpr uint32_t kOptLowPass = 0x20;
  static constexpr uint32_t kOptHighPass = 0x40;
  static constexpr uint32_t kOptBandPass = 0x80;
  static constexpr uint32_t kOptBandStop = 0x100;

  // poles: prototype order n (1 or 2 for every user here, at most 8 for a band design).
  // Designed at once with the defaults (corners 30 and 300 Hz, ripple -20 dB).
  Filt(int characteristic, int type, int poles, float sampleRate);
  Filt(const Filt&) = delete;
  Filt& operator=(const Filt&) = delete;
  virtual ~Filt() = default;

  // Starts over as a newly constructed Filt of another kind, in place and without
  // allocating: cleared histories, default corners and ripple, designed.
  void rebuild(int characteristic, int type, int poles, float sampleRate) noexcept;

  // Each setter redesigns at once when it changes what was asked for.
  void setFrequency(float hz) noexcept;  // both corners; low- and high-pass read the lower
  void setBand(float lowerHz, float upperHz) noexcept;
  void setSampleRate(float hz) noexcept;
  void setRipple(float db) noexcept;  // values of 0 and above are ignored
  void reset() noexcept;              // clears the histories of both channels

  // In-place block runners; the digit is the pole count N of the current design.
  void process1(float* buffer, int frames) noexcept;
  void process2(float* buffer, int frames) noexcept;
  void process4(float* buffer, int frames) noexcept;
  void process1Stereo(float* left, float* right, int frames) noexcept;
  void process2Stereo(float* left, float* right, int frames) noexcept;
  void process4Stereo(float* left, float* right, int frames) noexcept;
  // first.processStereo in place on left and right, then second.processStereo on a copy
  // of that output in secondLeft and secondRight, with the same results; two 2-pole
  // designs run in one loop.
  static void processStereoSeries(Filt& first, Filt& second, float* left, float* right,
                                  float* secondLeft, float* secondRight, int frames) noexcept;
  // The same with the input read from inLeft and inRight (which may be left and right):
  // first's output goes to left and right without a copy of the input first.
  static void processStereoSeries(Filt& first, Filt& second, const float* inLeft,
                                  const float* inRight, float* left, float* right,
                                  float* secondLeft, float* secondRight, int frames) noexcept;
  // The runner that matches the current design's N (1, 2 or 4).
  void process(float* buffer, int frames) noexcept;
  void processStereo(float* left, float* right, int frames) noexcept;

  // One sample of the 2-pole equation on channel 0, in place, with its output rounded to
  // float before it is fed back; the block runners feed back the unrounded output.
  void processSample2(float& x) noexcept;
  // One sample of the 1-pole equation: x becomes y, high receives input - y.
  void splitSample(float& x, float& high) noexcept;
  void splitSampleStereo(float& left, float& highLeft, float& right, float& highRight) noexcept;

  float getLowerCorner() const { return d_.corners[0]; }
  float getUpperCorner() const { return d_.corners[1]; }
  float getRipple() const { return d_.ripple; }
  float getSampleRate() const { return d_.sampleRate; }
  int getPoleCount() const { return d_.zPoleCount; }
  int getOrder() const { return d_.order; }
  uint32_t getOptions() const { return d_.options; }
  const FiltDesign& getDesign() const { return d_; }
  // How often the coefficients were computed (each design costs transcendental calls).
  unsigned getDesignCount() const { return designs_; }

 private:
  void initialise(int characteristic, int type, int poles, float sampleRate) noexcept;
  void design() noexcept;
  template <int N>
  float step(int channel, float s) noexcept;
  // One step on the given histories (N + 1 taps each).
  template <int N>
  float stepWith(float* x, float* y, float s) const noexcept;
  template <int N>
  void runBlock(float* buffer, int frames) noexcept;
  template <int N>
  void runBlockStereo(float* left, float* right, int frames) noexcept;

  FiltDesign d_;
  // The corners as asked for; d_.corners holds them clamped into the usable range, so
  // setters compare with these and a request out of range is designed once.
  float requested_[2] = {30.0f, 300.0f};
  unsigned designs_ = 0;
  // The two-pole block runners' last two outputs of each channel as they feed them back,
  // unrounded (older first); the histories hold them rounded.
  double fed_[2][2] = {};
};
