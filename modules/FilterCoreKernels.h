// The kernels of the filters' two-pole designs (FilterCore.h): the scalar runner
// (FilterCoreKernels.cpp), a series of two in SSE2 (FilterCoreSse2.cpp) and the wide
// kernels, AVX2 with FMA (FilterCoreAvx2.cpp). Filt picks the set.
#pragma once

#include "engine/kernel/WideKernels.h"
#include "modules/DynamicsCommon.h"
#include "modules/FilterCore.h"

#include <algorithm>

namespace filter_kernels {

// The guard as every two-pole step adds it to its input terms.
constexpr double kGuard = dynamics::kDenormalGuard;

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
  void inputTerms(History& h, const float* in, double* terms, int n) const noexcept;
  // The rest of a step: the feedback terms on the two last outputs (p older, q newer).
  float outputStep(double& p, double& q, double terms) const noexcept;

  // The output history after n >= 1 steps whose last outputs are at out[n - 1]. Inlined
  // into the wide kernels too, which would otherwise call SSE code with the upper halves
  // of the vector registers in use.
  __attribute__((always_inline)) static void keepOutputs(History& h, const float* out, int n) noexcept {
    h.y0 = n >= 3 ? out[n - 3] : (n == 2 ? h.y2 : h.y1);
    h.y1 = n >= 2 ? out[n - 2] : h.y2;
    h.y2 = out[n - 1];
  }

  void run(History& h, float* buffer, int frames) const noexcept;
  void runStereo(History& l, History& r, float* left, float* right, int frames) const noexcept;
};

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

// A two-pole design's runner.
inline TwoPoleRun twoPoleRun(const FiltDesign& d) {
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


// `first` in place over left and right, `second` on first's output into secondLeft and
// secondRight, in one loop with left and right as pairs: each output is that of
// TwoPoleRun::runStereo bit for bit, while the two feedback chains overlap.
void runStereoSeries(const TwoPoleRun& first, const TwoPoleRun& second, TwoPoleRun::History* h,
                     const float* inLeft, const float* inRight, float* left, float* right,
                     float* secondLeft, float* secondRight, int frames) noexcept;

#if defined(RX_WIDE_KERNELS)
// TwoPoleRun::run and runStereo with the wide kernels' steps.
RX_WIDE_TARGET void wideRun(const TwoPoleRun& run, TwoPoleRun::History& h, float* buffer, int frames) noexcept;
RX_WIDE_TARGET void wideRunStereo(const TwoPoleRun& run, TwoPoleRun::History& l, TwoPoleRun::History& r, float* left,
                   float* right, int frames) noexcept;
// runStereoSeries with the wide kernels on the designs a and b, whose fed back outputs are
// at fedA and fedB.
RX_WIDE_TARGET void wideStereoSeries(FiltDesign& a, FiltDesign& b, double (*fedA)[2], double (*fedB)[2], const float* inLeft,
                      const float* inRight, float* left, float* right, float* secondLeft, float* secondRight,
                      int frames) noexcept;
#endif

// ---- The entries of each kernel set, for wide_kernels::dispatch: the baseline (SSE2 where the
// build has it) and the wide kernels.

using wide_kernels::Scalar;
using wide_kernels::Wide;

// TwoPoleRun::run, runStereo.
inline void runTwoPole(Scalar, const TwoPoleRun& run, TwoPoleRun::History& h, float* buffer, int frames) noexcept {
  run.run(h, buffer, frames);
}
inline void runTwoPoleStereo(Scalar, const TwoPoleRun& run, TwoPoleRun::History& l, TwoPoleRun::History& r,
                             float* left, float* right, int frames) noexcept {
  run.runStereo(l, r, left, right, frames);
}
// runStereoSeries on the designs a and b, whose fed back outputs are at fedA and fedB.
inline void runSeries(Scalar, FiltDesign& a, FiltDesign& b, double (*fedA)[2], double (*fedB)[2], const float* inLeft,
                      const float* inRight, float* left, float* right, float* secondLeft, float* secondRight,
                      int frames) noexcept {
  SeriesHistories s(a, b, fedA, fedB);
  runStereoSeries(twoPoleRun(a), twoPoleRun(b), s.h, inLeft, inRight, left, right, secondLeft, secondRight, frames);
  s.store(a, b, fedA, fedB);
}

#if defined(RX_WIDE_KERNELS)
inline void runTwoPole(Wide, const TwoPoleRun& run, TwoPoleRun::History& h, float* buffer, int frames) noexcept {
  wideRun(run, h, buffer, frames);
}
inline void runTwoPoleStereo(Wide, const TwoPoleRun& run, TwoPoleRun::History& l, TwoPoleRun::History& r,
                             float* left, float* right, int frames) noexcept {
  wideRunStereo(run, l, r, left, right, frames);
}
inline void runSeries(Wide, FiltDesign& a, FiltDesign& b, double (*fedA)[2], double (*fedB)[2], const float* inLeft,
                      const float* inRight, float* left, float* right, float* secondLeft, float* secondRight,
                      int frames) noexcept {
  wideStereoSeries(a, b, fedA, fedB, inLeft, inRight, left, right, secondLeft, secondRight, frames);
}
#endif

}  // namespace filter_kernels
