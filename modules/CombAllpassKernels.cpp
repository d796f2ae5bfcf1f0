// The scalar kernels of the allpasses and combs, and the dispatch between the kernel sets.
#include "modules/CombAllpassKernels.h"

#include "modules/RoutingCommon.h"

#include <algorithm>

namespace routing {


namespace scalar_lines {

// Runs the allpass over n samples from index p and returns the index after them. in and
// out may be the same block. Between two wraps of the index each sample reads and writes
// its own entry, so the stretch runs as one plain loop.
uint32_t runAllpass(float* line, uint32_t p, uint32_t length, float feedback, const float* in,
                    float* out, int n) noexcept {
  for (int i = 0; i < n;) {
    // An index past a shortened line runs one sample there, then wraps.
    const int m = p < length ? std::min(n - i, static_cast<int>(length - p)) : 1;
    float* entry = line + p;
    for (int j = 0; j < m; ++j) {
      const float x = in[i + j];
      const float b = entry[j] + kDenormalGuard;
      entry[j] = x + b * feedback;
      out[i + j] = b - x;
    }
    i += m;
    p += static_cast<uint32_t>(m);
    if (p >= length) p = 0;
  }
  return p;
}

// Runs the damped comb over n samples from index p, adding its output to out, and
// returns the index after them. The samples go in groups of four from the first, each
// group's damping filter in the look-ahead form: with u the undamped parts, s0 = u0 and
// sq = uq + d*s(q-1) off the chain, then fq = sq + d^(q+1)*f from the state f before the
// group: the step f = u + f*d. The samples after the last group, and every sample of a
// line shorter than a group (whose group would read what it writes), run one step at a
// time. The guard goes into what the line gives, once a step of the loop: in a decaying
// tail the filter takes at least the guard times 1 - d, and the loop settles at about
// guard / (1 - feedback), far from denormals.
uint32_t runComb(float* line, uint32_t p, uint32_t length, const CombSettings& comb,
                 float& filter, const float* in, float* out, int n) noexcept {
  const float d = comb.damp, undamp = comb.undamp, feedback = comb.feedback;
  float f = filter;
  int i = 0;
  if (length >= 4) {
    for (; i + 4 <= n; i += 4) {
      uint32_t at[4];  // an index past a shortened line reads there once, then wraps
      at[0] = p;
      for (int q = 1; q < 4; ++q) at[q] = at[q - 1] + 1 >= length ? 0 : at[q - 1] + 1;
      p = at[3] + 1 >= length ? 0 : at[3] + 1;
      float y[4], v[4];
      for (int q = 0; q < 4; ++q) {
        y[q] = line[at[q]] + kDenormalGuard;
        v[q] = y[q] * undamp;
      }
      for (int q = 1; q < 4; ++q) v[q] = v[q] + d * v[q - 1];
      for (int q = 0; q < 4; ++q) v[q] = v[q] + comb.dampPowers[q] * f;
      f = v[3];
      for (int q = 0; q < 4; ++q) {
        line[at[q]] = v[q] * feedback + in[i + q];
        out[i + q] += y[q];
      }
    }
  }
  for (; i < n; ++i) {
    const float y = line[p] + kDenormalGuard;
    f = y * undamp + f * d;
    line[p] = f * feedback + in[i];
    out[i] += y;
    if (++p >= length) p = 0;
  }
  filter = f;
  return p;
}

// Runs the damped combs of stages over n frames of both channels, adding their outputs to
// outL and outR in stage order.
void runCombsStereo(FilterLine* stages, int count, const CombSettings& comb, const float* inL,
                    const float* inR, float* outL, float* outR, int n) noexcept {
  for (int s = 0; s < count; ++s) {
    FilterLine& st = stages[s];
    const uint32_t start = st.position;
    runComb(st.left, start, st.length, comb, st.filterL, inL, outL, n);
    st.position = runComb(st.right, start, st.length, comb, st.filterR, inR, outR, n);
  }
}

}  // namespace scalar_lines

// The entries of each kernel set, for wide_kernels::dispatch: the baseline (SSE2 where the
// build has it) and the wide kernels.

namespace {

using wide_kernels::Scalar;
using wide_kernels::Wide;

uint32_t oneAllpass(Scalar, float* line, uint32_t p, uint32_t length, float feedback, const float* in,
                    float* out, int n) noexcept {
  return scalar_lines::runAllpass(line, p, length, feedback, in, out, n);
}

// count (one to four) stages of a stereo allpass bank in series.
void allpassStages(Scalar, FilterLine* stages, int count, float feedback, const float* inL, const float* inR,
                   float* outL, float* outR, int n) noexcept {
  sse2_lines::runAllpassStages(stages, count, feedback, inL, inR, outL, outR, n);
}

void monoCombs(Scalar, FilterLine* stages, int count, const CombSettings& comb, const float* in, float* out,
               int n) noexcept {
  std::fill_n(out, n, 0.0f);
  for (int s = 0; s < count; ++s) {
    FilterLine& st = stages[s];
    st.position = scalar_lines::runComb(st.left, st.position, st.length, comb, st.filterL, in, out, n);
  }
}

void stereoCombs(Scalar, FilterLine* stages, int count, const CombSettings& comb, const float* inL,
                 const float* inR, float* outL, float* outR, int n) noexcept {
  int s = 0;
#if defined(__SSE2__)
  for (; s + 4 <= count; s += 4) sse2_lines::runCombsStereo4(stages + s, comb, inL, inR, outL, outR, n, s == 0);
#endif
  if (s == 0) {
    std::fill_n(outL, n, 0.0f);
    std::fill_n(outR, n, 0.0f);
  }
  scalar_lines::runCombsStereo(stages + s, count - s, comb, inL, inR, outL, outR, n);
}

#if defined(RX_WIDE_KERNELS)
uint32_t oneAllpass(Wide, float* line, uint32_t p, uint32_t length, float feedback, const float* in, float* out,
                    int n) noexcept {
  return wide_lines::runAllpassWide(line, p, length, feedback, in, out, n);
}

void allpassStages(Wide, FilterLine* stages, int count, float feedback, const float* inL, const float* inR,
                   float* outL, float* outR, int n) noexcept {
  wide_lines::runAllpassStages(stages, count, feedback, inL, inR, outL, outR, n);
}

void monoCombs(Wide, FilterLine* stages, int count, const CombSettings& comb, const float* in, float* out,
               int n) noexcept {
  wide_lines::runCombBank(false, stages, count, comb, in, nullptr, out, nullptr, n);
}

void stereoCombs(Wide, FilterLine* stages, int count, const CombSettings& comb, const float* inL,
                 const float* inR, float* outL, float* outR, int n) noexcept {
  wide_lines::runCombBank(true, stages, count, comb, inL, inR, outL, outR, n);
}
#endif

// Runs the stages of a stereo allpass bank in series, four at a time: each four take what
// the ones before left in outL and outR. A frame still meets the stages in order.
template <class Set>
void allpassBank(Set set, FilterLine* stages, int count, float feedback, const float* inL, const float* inR,
                 float* outL, float* outR, int n) noexcept {
  if (count == 0) {
    std::copy_n(inL, n, outL);
    std::copy_n(inR, n, outR);
    return;
  }
  for (int s = 0; s < count; s += 4) {
    const float* fromL = s == 0 ? inL : outL;
    const float* fromR = s == 0 ? inR : outR;
    allpassStages(set, stages + s, std::min(count - s, 4), feedback, fromL, fromR, outL, outR, n);
  }
}

}  // namespace

uint32_t allpassLine(float* line, uint32_t p, uint32_t length, float feedback, const float* in,
                     float* out, int n) noexcept {
  return wide_kernels::dispatch(
      [&](auto set) { return oneAllpass(set, line, p, length, feedback, in, out, n); });
}

void allpassesStereo(FilterLine* stages, int count, float feedback, const float* inL,
                     const float* inR, float* outL, float* outR, int n) noexcept {
  wide_kernels::dispatch(
      [&](auto set) { allpassBank(set, stages, count, feedback, inL, inR, outL, outR, n); });
}

void combsMono(FilterLine* stages, int count, const CombSettings& comb, const float* in, float* out,
               int n) noexcept {
  wide_kernels::dispatch([&](auto set) { monoCombs(set, stages, count, comb, in, out, n); });
}

void combsStereo(FilterLine* stages, int count, const CombSettings& comb, const float* inL,
                 const float* inR, float* outL, float* outR, int n) noexcept {
  wide_kernels::dispatch([&](auto set) { stereoCombs(set, stages, count, comb, inL, inR, outL, outR, n); });
}

}  // namespace routing
