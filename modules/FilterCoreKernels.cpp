// The scalar two-pole runner: TwoPoleRun's block steps.
#include "modules/FilterCoreKernels.h"

namespace filter_kernels {

// Puts the two carried scaled inputs in front of the chunk, so that step i reads x[i] to x[i + 2]
// with no special case for the first two steps. n must lie in 1 to kChunk: x holds no more, and n
// = 0 would read x[-1] below.
void TwoPoleRun::inputTerms(History& h, const float* in, double* terms, int n) const noexcept {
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
  // With n = 1 the old x1 and x2 move down one place and the single new input becomes x2.
  h.x0 = x[n - 1];
  h.x1 = x[n];
  h.x2 = x[n + 1];
}

inline float TwoPoleRun::outputStep(double& p, double& q, double terms) const noexcept {
  double sum = terms + d0 * p;
  sum += d1 * q;
  p = q;
  q = sum;
  return static_cast<float>(sum);
}

void TwoPoleRun::run(History& h, float* buffer, int frames) const noexcept {
  double terms[kChunk];
  for (int start = 0; start < frames; start += kChunk) {
    const int n = std::min(kChunk, frames - start);
    float* b = buffer + start;
    // All terms are taken before the loop below overwrites b, which holds both input and output.
    inputTerms(h, b, terms, n);
    double p = h.p, q = h.q;
    for (int i = 0; i < n; ++i) b[i] = outputStep(p, q, terms[i]);
    h.p = p, h.q = q;
    keepOutputs(h, b, n);
  }
}

// The channels share no state, so interleaving their steps gives each the result of run.
void TwoPoleRun::runStereo(History& l, History& r, float* left, float* right, int frames) const noexcept {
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

}  // namespace filter_kernels
