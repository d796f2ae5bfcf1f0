#include "modules/CombAllpass.h"

#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "engine/kernel/WideKernels.h"
#include "modules/DynamicsCommon.h"
#include "modules/RoutingCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(RX_WIDE_KERNELS)
#include <immintrin.h>
#endif

using routing::blockFrames;
using routing::CombSettings;
using routing::FilterLine;
using routing::kBlockFrames;
using routing::kDenormalGuard;
using routing::kMaxLineLength;
using routing::kMaxStages;

void FilterLine::allocate() {
  entries.reset(new float[2 * kMaxLineLength]());
  left = entries.get();
  right = left + kMaxLineLength;
}

void FilterLine::clear(uint32_t count) noexcept {
  count = std::min(count, kMaxLineLength);
  std::fill(left, left + count, 0.0f);
  std::fill(right, right + count, 0.0f);
}

void routing::CombSettings::set(float feedbackValue, float dampValue) noexcept {
  feedback = feedbackValue;
  undamp = 1.0f - dampValue;
  double power = 1.0;
  for (float& entry : dampPowers) {
    power *= dampValue;
    // A power below the guard's span counts as 0: its term is under 2^-40 of the state,
    // and its products stay out of denormals.
    entry = std::fabs(power) < dynamics::kGuardSpan ? 0.0f : static_cast<float>(power);
  }
  damp = dampPowers[0];
}

void routing::LineModule::addInOut(bool stereo, MonoBinding mono, StereoBinding stereoIn) {
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", stereoIn, false));
    stereoOut_ = new OutputPinS(this, "Out", false);
    addOutputPinS(stereoOut_);
  } else {
    addInputPinM(new InputPinM(this, "In", mono, false));
    monoOut_ = new OutputPinM(this, "Out", false);
    addOutputPinM(monoOut_);
  }
}

namespace {

// A length parameter as whole samples within the line.
uint32_t lineLengthOf(const ADspParam* param) {
  const float v = std::trunc(param->valueAt(0));
  return static_cast<uint32_t>(std::clamp(v, 1.0f, static_cast<float>(kMaxLineLength)));
}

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

// Runs K stages (one to four) of a stereo allpass bank in series from inL and inR into
// outL and outR, which may be the same blocks: the arithmetic of runAllpass, stage after
// stage, on each channel. Within a stretch in which no line wraps, each frame reads and
// writes only its own entry of each line, so frames go through the K stages in groups of
// four, the left and right of a group in registers from the first stage to the last.
template <int K>
void runAllpassStagesStereo(FilterLine* stages, float feedback, const float* inL,
                            const float* inR, float* outL, float* outR, int n) noexcept {
  float* lines[K];
  uint32_t p[K], length[K];
  for (int k = 0; k < K; ++k) {
    lines[k] = stages[k].left;
    p[k] = stages[k].position;
    length[k] = stages[k].length;
  }
  constexpr uint32_t kRight = kMaxLineLength;  // from a left entry to its right one
  for (int i = 0; i < n;) {
    // An index past a shortened line runs one frame there, then wraps.
    int m = n - i;
    for (int k = 0; k < K; ++k) m = p[k] < length[k] ? std::min(m, static_cast<int>(length[k] - p[k])) : 1;
    float* at[K];  // the left entries of frame i
    for (int k = 0; k < K; ++k) at[k] = lines[k] + p[k];
    int j = 0;
#if defined(__SSE2__)
    const __m128 vFeedback = _mm_set1_ps(feedback), vGuard = _mm_set1_ps(kDenormalGuard);
    for (; j + 4 <= m; j += 4) {
      __m128 xL = _mm_loadu_ps(inL + i + j);
      __m128 xR = _mm_loadu_ps(inR + i + j);
      for (int k = 0; k < K; ++k) {
        float* entry = at[k] + j;
        const __m128 bL = _mm_add_ps(_mm_loadu_ps(entry), vGuard);
        const __m128 bR = _mm_add_ps(_mm_loadu_ps(entry + kRight), vGuard);
        _mm_storeu_ps(entry, _mm_add_ps(xL, _mm_mul_ps(bL, vFeedback)));
        _mm_storeu_ps(entry + kRight, _mm_add_ps(xR, _mm_mul_ps(bR, vFeedback)));
        xL = _mm_sub_ps(bL, xL);
        xR = _mm_sub_ps(bR, xR);
      }
      _mm_storeu_ps(outL + i + j, xL);
      _mm_storeu_ps(outR + i + j, xR);
    }
#endif
    for (; j < m; ++j) {
      float xL = inL[i + j];
      float xR = inR[i + j];
      for (int k = 0; k < K; ++k) {
        float* entry = at[k] + j;
        const float bL = entry[0] + kDenormalGuard;
        const float bR = entry[kRight] + kDenormalGuard;
        entry[0] = xL + bL * feedback;
        entry[kRight] = xR + bR * feedback;
        xL = bL - xL;
        xR = bR - xR;
      }
      outL[i + j] = xL;
      outR[i + j] = xR;
    }
    for (int k = 0; k < K; ++k) {
      p[k] += static_cast<uint32_t>(m);
      if (p[k] >= length[k]) p[k] = 0;
    }
    i += m;
  }
  for (int k = 0; k < K; ++k) stages[k].position = p[k];
}

#if defined(__SSE2__)
// Turns four rows of four round into four columns with shufps alone, which two ports
// run (the unpack and move-half forms of _MM_TRANSPOSE4_PS have one): the even and the
// odd entries of each pair of rows first, then the columns from those.
inline void transpose4(__m128& r0, __m128& r1, __m128& r2, __m128& r3) noexcept {
  const __m128 even01 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 even23 = _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 odd01 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 odd23 = _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(3, 1, 3, 1));
  r0 = _mm_shuffle_ps(even01, even23, _MM_SHUFFLE(2, 0, 2, 0));
  r1 = _mm_shuffle_ps(odd01, odd23, _MM_SHUFFLE(2, 0, 2, 0));
  r2 = _mm_shuffle_ps(even01, even23, _MM_SHUFFLE(3, 1, 3, 1));
  r3 = _mm_shuffle_ps(odd01, odd23, _MM_SHUFFLE(3, 1, 3, 1));
}

// The settings and the filters' states of runCombsStereo4's groups of frames.
struct CombGroupState {
  __m128 damp, undamp, feedback;
  __m128 dampPowers[3];  // damp^2 to damp^4 (damp^1 is damp)
  __m128 filters[2];  // a comb a lane, left then right
};

// Runs `groups` groups of four frames of four combs of a stereo bank whose lines do not
// wrap within them, from the left entries at[k] on (the right ones `right` further), with
// the lanes of one vector a channel, one comb a lane: runComb's groups, operation for
// operation. Each line's four entries are read as a vector, summed in stage order, turned
// round (a lane a comb) for the damping filters, turned back and written, one channel
// after the other. Fresh: outL and outR hold nothing yet and are written rather than added
// to (0 + y is y: a line's output, an entry plus the positive guard, is never -0). Not
// inlined, so that the stretches around it leave the groups all the registers.
template <bool Fresh>
__attribute__((noinline)) void runCombGroups(float* const* at, uint32_t right, const float* inL,
                                             const float* inR, float* outL, float* outR,
                                             int groups, CombGroupState& state) noexcept {
  const __m128 vGuard = _mm_set1_ps(kDenormalGuard);
  const __m128 vDamp = state.damp, vUndamp = state.undamp, vFeedback = state.feedback;
  const __m128 vPower2 = state.dampPowers[0], vPower3 = state.dampPowers[1];
  const __m128 vPower4 = state.dampPowers[2];
  float* a0 = at[0];
  float* a1 = at[1];
  float* a2 = at[2];
  float* a3 = at[3];
  const float* in[2] = {inL, inR};
  float* out[2] = {outL, outR};
  __m128 f[2] = {state.filters[0], state.filters[1]};
  for (int g = 0; g < groups; ++g) {
    for (int c = 0; c < 2; ++c) {
      const uint32_t side = c * right;
      const __m128 y0 = _mm_add_ps(_mm_loadu_ps(a0 + side), vGuard);
      const __m128 y1 = _mm_add_ps(_mm_loadu_ps(a1 + side), vGuard);
      const __m128 y2 = _mm_add_ps(_mm_loadu_ps(a2 + side), vGuard);
      const __m128 y3 = _mm_add_ps(_mm_loadu_ps(a3 + side), vGuard);
      float* to = out[c];
      __m128 sum = Fresh ? y0 : _mm_add_ps(_mm_loadu_ps(to), y0);
      sum = _mm_add_ps(sum, y1);
      sum = _mm_add_ps(sum, y2);
      sum = _mm_add_ps(sum, y3);
      _mm_storeu_ps(to, sum);
      // v[q]: the undamped parts of frame q of the four combs, then their partial
      // sums, then their filters.
      __m128 v[4] = {_mm_mul_ps(y0, vUndamp), _mm_mul_ps(y1, vUndamp), _mm_mul_ps(y2, vUndamp),
                     _mm_mul_ps(y3, vUndamp)};
      transpose4(v[0], v[1], v[2], v[3]);
      v[1] = _mm_add_ps(v[1], _mm_mul_ps(vDamp, v[0]));
      v[2] = _mm_add_ps(v[2], _mm_mul_ps(vDamp, v[1]));
      v[3] = _mm_add_ps(v[3], _mm_mul_ps(vDamp, v[2]));
      const __m128 from = f[c];
      v[0] = _mm_add_ps(v[0], _mm_mul_ps(vDamp, from));
      v[1] = _mm_add_ps(v[1], _mm_mul_ps(vPower2, from));
      v[2] = _mm_add_ps(v[2], _mm_mul_ps(vPower3, from));
      v[3] = f[c] = _mm_add_ps(v[3], _mm_mul_ps(vPower4, from));
      // Frames q and q + 1 of combs 0 and 1, then of combs 2 and 3, each written as two
      // halves.
      const __m128i x = _mm_castps_si128(_mm_loadu_ps(in[c]));
      for (int q = 0; q < 4; q += 2) {
        const __m128 xq = _mm_castsi128_ps(q == 0 ? _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 1, 0))
                                                  : _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 2, 3, 2)));
        const __m128i a = _mm_castps_si128(v[q]), b = _mm_castps_si128(v[q + 1]);
        const __m128 w01 = _mm_add_ps(_mm_mul_ps(_mm_castsi128_ps(_mm_unpacklo_epi32(a, b)), vFeedback), xq);
        const __m128 w23 = _mm_add_ps(_mm_mul_ps(_mm_castsi128_ps(_mm_unpackhi_epi32(a, b)), vFeedback), xq);
        _mm_storel_pi(reinterpret_cast<__m64*>(a0 + side + q), w01);
        _mm_storeh_pi(reinterpret_cast<__m64*>(a1 + side + q), w01);
        _mm_storel_pi(reinterpret_cast<__m64*>(a2 + side + q), w23);
        _mm_storeh_pi(reinterpret_cast<__m64*>(a3 + side + q), w23);
      }
      in[c] += 4;
      out[c] += 4;
    }
    a0 += 4;
    a1 += 4;
    a2 += 4;
    a3 += 4;
  }
  state.filters[0] = f[0];
  state.filters[1] = f[1];
}

// Four damped combs of a stereo bank, as runCombsStereo runs them: runCombGroups within
// each stretch in which no line wraps; a group in which one does, on its entries gathered
// into a small block and put back; the frames after the last group one step at a time.
// A line shorter than a group leaves the four to runCombsStereo.
template <bool Fresh>
void runCombsStereo4(FilterLine* stages, const CombSettings& comb, const float* inL,
                     const float* inR, float* outL, float* outR, int n) noexcept {
  constexpr uint32_t kRight = kMaxLineLength;  // from a left entry to its right one
  if (std::min({stages[0].length, stages[1].length, stages[2].length, stages[3].length}) < 4) {
    if (Fresh) {
      std::fill_n(outL, n, 0.0f);
      std::fill_n(outR, n, 0.0f);
    }
    runCombsStereo(stages, 4, comb, inL, inR, outL, outR, n);
    return;
  }
  float* lines[4];
  uint32_t p[4], length[4];
  CombGroupState state;
  alignas(16) float filters[2][4];
  for (int k = 0; k < 4; ++k) {
    lines[k] = stages[k].left;
    p[k] = stages[k].position;
    length[k] = stages[k].length;
    filters[0][k] = stages[k].filterL;
    filters[1][k] = stages[k].filterR;
  }
  state.damp = _mm_set1_ps(comb.damp);
  state.undamp = _mm_set1_ps(comb.undamp);
  state.feedback = _mm_set1_ps(comb.feedback);
  for (int q = 0; q < 3; ++q) state.dampPowers[q] = _mm_set1_ps(comb.dampPowers[q + 1]);
  state.filters[0] = _mm_load_ps(filters[0]);
  state.filters[1] = _mm_load_ps(filters[1]);
  int i = 0;
  while (i + 4 <= n) {
    int groups = (n - i) / 4;
    for (int k = 0; k < 4; ++k)
      groups = std::min(groups, p[k] < length[k] ? static_cast<int>(length[k] - p[k]) / 4 : 0);
    if (groups > 0) {
      float* at[4];
      for (int k = 0; k < 4; ++k) at[k] = lines[k] + p[k];
      runCombGroups<Fresh>(at, kRight, inL + i, inR + i, outL + i, outR + i, groups, state);
      for (int k = 0; k < 4; ++k) {
        p[k] += 4 * static_cast<uint32_t>(groups);
        if (p[k] >= length[k]) p[k] = 0;
      }
      i += 4 * groups;
      continue;
    }
    // A line wraps within the group (or its index is past a shortened end, read there once).
    alignas(16) float block[2][4][4];  // channel, comb, frame
    constexpr uint32_t kBlockRight = 4 * 4;  // from a left entry of the block to its right one
    uint32_t index[4][4];
    float* at[4];
    for (int k = 0; k < 4; ++k) {
      index[k][0] = p[k];
      for (int q = 1; q < 4; ++q) index[k][q] = index[k][q - 1] + 1 >= length[k] ? 0 : index[k][q - 1] + 1;
      p[k] = index[k][3] + 1 >= length[k] ? 0 : index[k][3] + 1;
      for (int q = 0; q < 4; ++q) {
        block[0][k][q] = lines[k][index[k][q]];
        block[1][k][q] = lines[k][index[k][q] + kRight];
      }
      at[k] = block[0][k];
    }
    runCombGroups<Fresh>(at, kBlockRight, inL + i, inR + i, outL + i, outR + i, 1, state);
    for (int k = 0; k < 4; ++k) {
      for (int q = 0; q < 4; ++q) {
        lines[k][index[k][q]] = block[0][k][q];
        lines[k][index[k][q] + kRight] = block[1][k][q];
      }
    }
    i += 4;
  }
  _mm_store_ps(filters[0], state.filters[0]);
  _mm_store_ps(filters[1], state.filters[1]);
  const float* in[2] = {inL, inR};
  float* out[2] = {outL, outR};
  for (; i < n; ++i) {
    for (int c = 0; c < 2; ++c) {
      float sum = Fresh ? 0.0f : out[c][i];
      for (int k = 0; k < 4; ++k) {
        float* entry = lines[k] + c * kRight + p[k];
        const float y = *entry + kDenormalGuard;
        sum += y;
        float& f = filters[c][k];
        f = y * comb.undamp + f * comb.damp;
        *entry = f * comb.feedback + in[c][i];
      }
      out[c][i] = sum;
    }
    for (int k = 0; k < 4; ++k)
      if (++p[k] >= length[k]) p[k] = 0;
  }
  for (int k = 0; k < 4; ++k) {
    stages[k].position = p[k];
    stages[k].filterL = filters[0][k];
    stages[k].filterR = filters[1][k];
  }
}
#endif

#if defined(RX_WIDE_KERNELS)
namespace wide_lines {

// The wide kernels (AVX2 with FMA). A comb's group of four frames sits in one half of a
// vector, left in the low half and right in the high one, and its damping filter runs in
// a look-ahead form of fused multiply-adds: with u the undamped parts, t = u + d*u shifted
// up a frame, s = t + d^2*t shifted up two (s_q sums d^(q-j)*u_j), then f_q = s_q +
// d^(q+1)*f from the state f before the group. Every path of a comb (stereo or mono, alone
// or in a bank of any size) runs these same operations, so they agree bit for bit. The
// frames after the last group, and every frame of a line shorter than a group, take one
// step at a time: f = u + d*f.

// A comb's settings, the same in both halves.
struct WideComb {
  __m256 guard, undamp, damp, damp2, feedback;
  __m256 powers;  // d^1 to d^4, in each half
};

RX_WIDE_TARGET inline void setWideComb(WideComb& w, const CombSettings& comb) noexcept {
  w.guard = _mm256_set1_ps(kDenormalGuard);
  w.undamp = _mm256_set1_ps(comb.undamp);
  w.damp = _mm256_set1_ps(comb.damp);
  w.damp2 = _mm256_set1_ps(comb.dampPowers[1]);
  w.feedback = _mm256_set1_ps(comb.feedback);
  const float* d = comb.dampPowers;
  w.powers = _mm256_setr_ps(d[0], d[1], d[2], d[3], d[0], d[1], d[2], d[3]);
}

// Four frames from lo (low half) and hi (high half; mono: none, zeros there).
template <bool Stereo>
RX_WIDE_TARGET __attribute__((always_inline)) inline __m256 loadFrames(const float* lo,
                                                                        const float* hi) noexcept {
  const __m256 low = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_loadu_ps(lo), 0);
  return Stereo ? _mm256_insertf128_ps(low, _mm_loadu_ps(hi), 1) : low;
}

// The high half goes straight to memory: GCC would move it to a register first, through
// the shuffle port the comb groups are short of.
template <bool Stereo>
RX_WIDE_TARGET __attribute__((always_inline)) inline void storeFrames(float* lo, float* hi,
                                                                      __m256 v) noexcept {
  _mm_storeu_ps(lo, _mm256_castps256_ps128(v));
  if (Stereo) asm volatile("vextractf128 $1, %1, %0" : "=m"(*reinterpret_cast<float(*)[4]>(hi)) : "x"(v));
}

// Frame q - shift in frame q of each half, zeros below.
template <int Shift>
RX_WIDE_TARGET __attribute__((always_inline)) inline __m256 shiftFrames(__m256 v) noexcept {
  return _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(v), 4 * Shift));
}

// One group of a comb: y the line's output (guard added), x the input; f the filters of
// the group before (frame 3 of each half) and after. Returns what goes into the line.
RX_WIDE_TARGET __attribute__((always_inline)) inline __m256 combGroup(__m256 y, __m256 x, __m256& f,
                                                                      const WideComb& w) noexcept {
  const __m256 u = _mm256_mul_ps(y, w.undamp);
  const __m256 t = _mm256_fmadd_ps(w.damp, shiftFrames<1>(u), u);
  const __m256 s = _mm256_fmadd_ps(w.damp2, shiftFrames<2>(t), t);
  f = _mm256_fmadd_ps(w.powers, _mm256_permute_ps(f, _MM_SHUFFLE(3, 3, 3, 3)), s);
  return _mm256_fmadd_ps(f, w.feedback, x);
}

// The wide kernels' steps of one frame take scalar SSE instructions, so that they round
// as the vectors do wherever floats would otherwise go through the x87 unit.
RX_WIDE_TARGET __attribute__((always_inline)) inline __m128 loadOne(const float* from) noexcept {
  return _mm_load_ss(from);
}

// Runs `groups` groups of C combs whose lines do not wrap within them, from the left
// entries at[k] on (the right ones `right` further), adding their outputs in stage order
// to what out holds (Fresh: to nothing). Not inlined, so that the stretches around it
// leave the groups all the registers.
template <int C, bool Stereo, bool Fresh>
RX_WIDE_TARGET __attribute__((noinline)) void runWideCombGroups(
    float* const* at, uint32_t right, const float* inL, const float* inR, float* outL,
    float* outR, int groups, const WideComb& settings, __m256* filters) noexcept {
  const WideComb w = settings;  // in registers: the line's stores could alias the settings
  float* a[C];
  __m256 f[C];
  for (int k = 0; k < C; ++k) {
    a[k] = at[k];
    f[k] = filters[k];
  }
  for (int g = 0; g < groups; ++g) {
    const int i = 4 * g;
    __m256 y[C];
    for (int k = 0; k < C; ++k)
      y[k] = _mm256_add_ps(loadFrames<Stereo>(a[k] + i, a[k] + i + right), w.guard);
    __m256 sum = Fresh ? y[0] : _mm256_add_ps(loadFrames<Stereo>(outL + i, outR + i), y[0]);
    for (int k = 1; k < C; ++k) sum = _mm256_add_ps(sum, y[k]);
    storeFrames<Stereo>(outL + i, outR + i, sum);
    const __m256 x = loadFrames<Stereo>(inL + i, inR + i);
    for (int k = 0; k < C; ++k)
      storeFrames<Stereo>(a[k] + i, a[k] + i + right, combGroup(y[k], x, f[k], w));
  }
  for (int k = 0; k < C; ++k) filters[k] = f[k];
}

// C combs (one to four) of a bank, stereo or mono, their outputs added in stage order to
// outL and outR (Fresh: written there): runWideCombGroups within each stretch in which no
// line wraps; a group in which one does, on its entries gathered into a small block and
// put back; the frames after the last group one step at a time. A line shorter than a
// group is left to C = 1, which runs it one step at a time.
template <int C, bool Stereo, bool Fresh>
RX_WIDE_TARGET void runWideCombs(FilterLine* stages, const CombSettings& comb, const float* inL,
                                 const float* inR, float* outL, float* outR, int n) noexcept {
  constexpr uint32_t kRight = kMaxLineLength;  // from a left entry to its right one
  WideComb w;
  setWideComb(w, comb);
  float* lines[C];
  uint32_t p[C], length[C];
  __m256 filters[C];
  bool grouped = true;
  for (int k = 0; k < C; ++k) {
    lines[k] = stages[k].left;
    p[k] = stages[k].position;
    length[k] = stages[k].length;
    filters[k] = _mm256_set_m128(_mm_set1_ps(stages[k].filterR), _mm_set1_ps(stages[k].filterL));
    grouped = grouped && length[k] >= 4;
  }
  int i = 0;
  while (grouped && i + 4 <= n) {
    int groups = (n - i) / 4;
    for (int k = 0; k < C; ++k)
      groups = std::min(groups, p[k] < length[k] ? static_cast<int>(length[k] - p[k]) / 4 : 0);
    if (groups > 0) {
      float* at[C];
      for (int k = 0; k < C; ++k) at[k] = lines[k] + p[k];
      runWideCombGroups<C, Stereo, Fresh>(at, kRight, inL + i, inR + i, outL + i, outR + i, groups, w,
                                          filters);
      for (int k = 0; k < C; ++k) {
        p[k] += 4 * static_cast<uint32_t>(groups);
        if (p[k] >= length[k]) p[k] = 0;
      }
      i += 4 * groups;
      continue;
    }
    // A line wraps within the group (or its index is past a shortened end, read there once).
    float block[C][8];  // a comb's left four frames, then its right four
    uint32_t index[C][4];
    float* at[C];
    for (int k = 0; k < C; ++k) {
      index[k][0] = p[k];
      for (int q = 1; q < 4; ++q) index[k][q] = index[k][q - 1] + 1 >= length[k] ? 0 : index[k][q - 1] + 1;
      p[k] = index[k][3] + 1 >= length[k] ? 0 : index[k][3] + 1;
      for (int q = 0; q < 4; ++q) {
        block[k][q] = lines[k][index[k][q]];
        block[k][q + 4] = Stereo ? lines[k][index[k][q] + kRight] : 0.0f;
      }
      at[k] = block[k];
    }
    runWideCombGroups<C, Stereo, Fresh>(at, 4, inL + i, inR + i, outL + i, outR + i, 1, w, filters);
    for (int k = 0; k < C; ++k) {
      for (int q = 0; q < 4; ++q) {
        lines[k][index[k][q]] = block[k][q];
        if (Stereo) lines[k][index[k][q] + kRight] = block[k][q + 4];
      }
    }
    i += 4;
  }
  __m128 state[2][C];  // channel, comb: the filter in the lowest lane
  for (int k = 0; k < C; ++k) {
    const __m256 last = _mm256_permute_ps(filters[k], _MM_SHUFFLE(3, 3, 3, 3));
    state[0][k] = _mm256_castps256_ps128(last);
    state[1][k] = _mm256_extractf128_ps(last, 1);
  }
  const __m128 guard = _mm_set_ss(kDenormalGuard), undamp = _mm_set_ss(comb.undamp);
  const __m128 damp = _mm_set_ss(comb.damp), feedback = _mm_set_ss(comb.feedback);
  const float* in[2] = {inL, inR};
  float* out[2] = {outL, outR};
  for (; i < n; ++i) {
    for (int c = 0; c < (Stereo ? 2 : 1); ++c) {
      __m128 sum = Fresh ? _mm_setzero_ps() : loadOne(out[c] + i);
      for (int k = 0; k < C; ++k) {
        float* entry = lines[k] + c * kRight + p[k];
        const __m128 y = _mm_add_ss(loadOne(entry), guard);
        sum = _mm_add_ss(sum, y);
        __m128& f = state[c][k];
        f = _mm_fmadd_ss(damp, f, _mm_mul_ss(y, undamp));
        _mm_store_ss(entry, _mm_fmadd_ss(f, feedback, loadOne(in[c] + i)));
      }
      _mm_store_ss(out[c] + i, sum);
    }
    for (int k = 0; k < C; ++k)
      if (++p[k] >= length[k]) p[k] = 0;
  }
  for (int k = 0; k < C; ++k) {
    stages[k].position = p[k];
    _mm_store_ss(&stages[k].filterL, state[0][k]);
    if (Stereo) _mm_store_ss(&stages[k].filterR, state[1][k]);
  }
}

template <int C, bool Stereo>
RX_WIDE_TARGET void runWideCombChunk(FilterLine* stages, const CombSettings& comb, const float* inL,
                                     const float* inR, float* outL, float* outR, int n,
                                     bool fresh) noexcept {
  if (fresh) runWideCombs<C, Stereo, true>(stages, comb, inL, inR, outL, outR, n);
  else runWideCombs<C, Stereo, false>(stages, comb, inL, inR, outL, outR, n);
}

// The combs of a bank (or a lone Comb), stereo or mono, summed in stage order into outL and
// outR: four at a time, the rest together, and a four or a rest with a line shorter than a
// group one comb after another.
template <bool Stereo>
RX_WIDE_TARGET void runCombBankWide(FilterLine* stages, int count, const CombSettings& comb,
                                    const float* inL, const float* inR, float* outL, float* outR,
                                    int n) noexcept {
  if (!Stereo) {  // the right pointers are then read and written nowhere
    inR = inL;
    outR = outL;
  }
  bool fresh = true;
  for (int s = 0; s < count; s += 4) {
    const int c = std::min(count - s, 4);
    bool grouped = true;
    for (int k = 0; k < c; ++k) grouped = grouped && stages[s + k].length >= 4;
    FilterLine* chunk = stages + s;
    if (!grouped) {
      for (int k = 0; k < c; ++k, fresh = false)
        runWideCombChunk<1, Stereo>(chunk + k, comb, inL, inR, outL, outR, n, fresh);
      continue;
    }
    switch (c) {
      case 1: runWideCombChunk<1, Stereo>(chunk, comb, inL, inR, outL, outR, n, fresh); break;
      case 2: runWideCombChunk<2, Stereo>(chunk, comb, inL, inR, outL, outR, n, fresh); break;
      case 3: runWideCombChunk<3, Stereo>(chunk, comb, inL, inR, outL, outR, n, fresh); break;
      default: runWideCombChunk<4, Stereo>(chunk, comb, inL, inR, outL, outR, n, fresh); break;
    }
    fresh = false;
  }
  if (fresh) {
    std::fill_n(outL, n, 0.0f);
    if (Stereo) std::fill_n(outR, n, 0.0f);
  }
}

// Eight frames x through the allpass entries from `entry` on: they get what goes into the
// line, and the frames out come back.
RX_WIDE_TARGET __attribute__((always_inline)) inline __m256 allpassEight(
    float* entry, __m256 x, __m256 feedback, __m256 guard) noexcept {
  const __m256 b = _mm256_add_ps(_mm256_loadu_ps(entry), guard);
  _mm256_storeu_ps(entry, _mm256_fmadd_ps(b, feedback, x));
  return _mm256_sub_ps(b, x);
}

// allpassEight on a line of at least 16 entries whose index wraps after the first m frames
// (1 to 7): its last eight entries and its first eight, turned round into frame order, and
// what goes into the line turned back and blended into both.
RX_WIDE_TARGET __attribute__((always_inline)) inline __m256 allpassWrapped(
    float* line, uint32_t length, int m, __m256 x, __m256 feedback, __m256 guard) noexcept {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i seven = _mm256_set1_epi32(7);
  // Frame q is end entry q + 8 - m (q < m) or start entry q - m: both a turn by 8 - m.
  const __m256i toFrames = _mm256_and_si256(_mm256_add_epi32(lanes, _mm256_set1_epi32(8 - m)), seven);
  const __m256i toEntries = _mm256_and_si256(_mm256_add_epi32(lanes, _mm256_set1_epi32(m)), seven);
  const __m256 fromEnd = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(m), lanes));
  const __m256 ownEnd = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(7 - m)));
  float* end = line + length - 8;
  const __m256 endEntries = _mm256_loadu_ps(end), startEntries = _mm256_loadu_ps(line);
  const __m256 b = _mm256_add_ps(_mm256_blendv_ps(_mm256_permutevar8x32_ps(startEntries, toFrames),
                                                  _mm256_permutevar8x32_ps(endEntries, toFrames), fromEnd),
                                 guard);
  const __m256 w = _mm256_permutevar8x32_ps(_mm256_fmadd_ps(b, feedback, x), toEntries);
  _mm256_storeu_ps(end, _mm256_blendv_ps(endEntries, w, ownEnd));
  _mm256_storeu_ps(line, _mm256_blendv_ps(w, startEntries, ownEnd));
  return _mm256_sub_ps(b, x);
}

// Runs `vectors` times eight frames through K allpass stages in series whose lines do not
// wrap within them, from the left entries at[k] on; what goes into a line is a fused
// multiply-add, as in every wide allpass path. Not inlined, so that the stretches around it
// leave it the registers.
template <int K>
RX_WIDE_TARGET __attribute__((noinline)) void runAllpassVectors(
    float* const* at, const float* inL, const float* inR, float* outL, float* outR, int vectors,
    float feedback) noexcept {
  constexpr uint32_t kRight = kMaxLineLength;
  const __m256 vFeedback = _mm256_set1_ps(feedback), vGuard = _mm256_set1_ps(kDenormalGuard);
  float* a[K];
  for (int k = 0; k < K; ++k) a[k] = at[k];
  for (int i = 0; i < 8 * vectors; i += 8) {
    __m256 xL = _mm256_loadu_ps(inL + i);
    __m256 xR = _mm256_loadu_ps(inR + i);
    for (int k = 0; k < K; ++k) {
      xL = allpassEight(a[k] + i, xL, vFeedback, vGuard);
      xR = allpassEight(a[k] + i + kRight, xR, vFeedback, vGuard);
    }
    _mm256_storeu_ps(outL + i, xL);
    _mm256_storeu_ps(outR + i, xR);
  }
}

// K stages (one to four) of a stereo allpass bank in series from inL and inR into outL and
// outR, which may be the same blocks: runAllpassVectors within each stretch in which no
// line wraps. Lines of at least eight entries never meet an entry twice in eight frames, so
// eight frames in which one wraps run on its end and start turned round (allpassWrapped),
// or, in a line shorter than 16, on its entries gathered into a small block and put back.
// The frames after the last eight, and every frame of a bank with a shorter line, run one
// at a time, each as a lane of the vectors.
template <int K>
RX_WIDE_TARGET void runAllpassStagesWide(FilterLine* stages, float feedback, const float* inL,
                                         const float* inR, float* outL, float* outR, int n) noexcept {
  constexpr uint32_t kRight = kMaxLineLength;
  float* lines[K];
  uint32_t p[K], length[K];
  bool wide = true;
  for (int k = 0; k < K; ++k) {
    lines[k] = stages[k].left;
    p[k] = stages[k].position;
    length[k] = stages[k].length;
    wide = wide && length[k] >= 8;
  }
  int i = 0;
  while (wide && i + 8 <= n) {
    int vectors = (n - i) / 8;
    for (int k = 0; k < K; ++k)
      vectors = std::min(vectors, p[k] < length[k] ? static_cast<int>(length[k] - p[k]) / 8 : 0);
    float* at[K];
    if (vectors > 0) {
      for (int k = 0; k < K; ++k) at[k] = lines[k] + p[k];
      runAllpassVectors<K>(at, inL + i, inR + i, outL + i, outR + i, vectors, feedback);
      for (int k = 0; k < K; ++k) {
        p[k] += 8 * static_cast<uint32_t>(vectors);
        if (p[k] >= length[k]) p[k] = 0;
      }
      i += 8 * vectors;
      continue;
    }
    // Eight frames in which a line wraps (or starts past a shortened end).
    const __m256 vFeedback = _mm256_set1_ps(feedback), vGuard = _mm256_set1_ps(kDenormalGuard);
    __m256 x[2] = {_mm256_loadu_ps(inL + i), _mm256_loadu_ps(inR + i)};
    for (int k = 0; k < K; ++k) {
      if (p[k] + 8 <= length[k]) {
        for (int c = 0; c < 2; ++c)
          x[c] = allpassEight(lines[k] + p[k] + c * kRight, x[c], vFeedback, vGuard);
        p[k] += 8;
        if (p[k] >= length[k]) p[k] = 0;
      } else if (p[k] < length[k] && length[k] >= 16) {
        const int m = static_cast<int>(length[k] - p[k]);
        for (int c = 0; c < 2; ++c)
          x[c] = allpassWrapped(lines[k] + c * kRight, length[k], m, x[c], vFeedback, vGuard);
        p[k] = static_cast<uint32_t>(8 - m);
      } else {
        float block[2][8];
        uint32_t index[8];
        index[0] = p[k];
        for (int q = 1; q < 8; ++q) index[q] = index[q - 1] + 1 >= length[k] ? 0 : index[q - 1] + 1;
        p[k] = index[7] + 1 >= length[k] ? 0 : index[7] + 1;
        for (int c = 0; c < 2; ++c) {
          for (int q = 0; q < 8; ++q) block[c][q] = lines[k][index[q] + c * kRight];
          x[c] = allpassEight(block[c], x[c], vFeedback, vGuard);
          for (int q = 0; q < 8; ++q) lines[k][index[q] + c * kRight] = block[c][q];
        }
      }
    }
    _mm256_storeu_ps(outL + i, x[0]);
    _mm256_storeu_ps(outR + i, x[1]);
    i += 8;
  }
  const __m128 vFeedback = _mm_set_ss(feedback), vGuard = _mm_set_ss(kDenormalGuard);
  for (; i < n; ++i) {
    __m128 xL = loadOne(inL + i);
    __m128 xR = loadOne(inR + i);
    for (int k = 0; k < K; ++k) {
      float* entry = lines[k] + p[k];
      const __m128 bL = _mm_add_ss(loadOne(entry), vGuard);
      const __m128 bR = _mm_add_ss(loadOne(entry + kRight), vGuard);
      _mm_store_ss(entry, _mm_fmadd_ss(bL, vFeedback, xL));
      _mm_store_ss(entry + kRight, _mm_fmadd_ss(bR, vFeedback, xR));
      xL = _mm_sub_ss(bL, xL);
      xR = _mm_sub_ss(bR, xR);
      if (++p[k] >= length[k]) p[k] = 0;
    }
    _mm_store_ss(outL + i, xL);
    _mm_store_ss(outR + i, xR);
  }
  for (int k = 0; k < K; ++k) stages[k].position = p[k];
}


// runAllpass with the wide kernels: eight samples at a time within each stretch between two
// wraps of the index, the rest one at a time, each sample as runAllpassStagesWide's lanes.
RX_WIDE_TARGET uint32_t runAllpassWide(float* line, uint32_t p, uint32_t length, float feedback,
                                       const float* in, float* out, int n) noexcept {
  const __m256 vFeedback = _mm256_set1_ps(feedback), vGuard = _mm256_set1_ps(kDenormalGuard);
  const __m128 sFeedback = _mm_set_ss(feedback), sGuard = _mm_set_ss(kDenormalGuard);
  for (int i = 0; i < n;) {
    const int m = p < length ? std::min(n - i, static_cast<int>(length - p)) : 1;
    float* entry = line + p;
    int j = 0;
    for (; j + 8 <= m; j += 8) {
      const __m256 x = _mm256_loadu_ps(in + i + j);
      const __m256 b = _mm256_add_ps(_mm256_loadu_ps(entry + j), vGuard);
      _mm256_storeu_ps(entry + j, _mm256_fmadd_ps(b, vFeedback, x));
      _mm256_storeu_ps(out + i + j, _mm256_sub_ps(b, x));
    }
    for (; j < m; ++j) {
      const __m128 x = loadOne(in + i + j);
      const __m128 b = _mm_add_ss(loadOne(entry + j), sGuard);
      _mm_store_ss(entry + j, _mm_fmadd_ss(b, sFeedback, x));
      _mm_store_ss(out + i + j, _mm_sub_ss(b, x));
    }
    i += m;
    p += static_cast<uint32_t>(m);
    if (p >= length) p = 0;
  }
  return p;
}

}  // namespace wide_lines
#endif

// The dispatch between the kernel sets, a plain read per block.

uint32_t allpassLine(float* line, uint32_t p, uint32_t length, float feedback, const float* in,
                     float* out, int n) noexcept {
#if defined(RX_WIDE_KERNELS)
  if (wide_kernels::enabled()) return wide_lines::runAllpassWide(line, p, length, feedback, in, out, n);
#endif
  return runAllpass(line, p, length, feedback, in, out, n);
}

// K stages of a stereo allpass bank with one set of kernels.
template <bool kWide, int K>
void runAllpassStages(FilterLine* stages, float feedback, const float* inL, const float* inR, float* outL,
                      float* outR, int n) noexcept {
#if defined(RX_WIDE_KERNELS)
  if constexpr (kWide) return wide_lines::runAllpassStagesWide<K>(stages, feedback, inL, inR, outL, outR, n);
#endif
  runAllpassStagesStereo<K>(stages, feedback, inL, inR, outL, outR, n);
}

// Runs the stages of a stereo allpass bank in series, four at a time: each four take what
// the ones before left in outL and outR. A frame still meets the stages in order.
template <bool kWide>
void runAllpassesStereo(FilterLine* stages, int count, float feedback, const float* inL,
                        const float* inR, float* outL, float* outR, int n) noexcept {
  if (count == 0) {
    std::copy_n(inL, n, outL);
    std::copy_n(inR, n, outR);
    return;
  }
  for (int s = 0; s < count; s += 4) {
    const float* fromL = s == 0 ? inL : outL;
    const float* fromR = s == 0 ? inR : outR;
    switch (std::min(count - s, 4)) {
      case 1: runAllpassStages<kWide, 1>(stages + s, feedback, fromL, fromR, outL, outR, n); break;
      case 2: runAllpassStages<kWide, 2>(stages + s, feedback, fromL, fromR, outL, outR, n); break;
      case 3: runAllpassStages<kWide, 3>(stages + s, feedback, fromL, fromR, outL, outR, n); break;
      default: runAllpassStages<kWide, 4>(stages + s, feedback, fromL, fromR, outL, outR, n); break;
    }
  }
}

void allpassesStereo(FilterLine* stages, int count, float feedback, const float* inL,
                     const float* inR, float* outL, float* outR, int n) noexcept {
#if defined(RX_WIDE_KERNELS)
  if (wide_kernels::enabled())
    return runAllpassesStereo<true>(stages, count, feedback, inL, inR, outL, outR, n);
#endif
  runAllpassesStereo<false>(stages, count, feedback, inL, inR, outL, outR, n);
}

// The combs of stages summed in stage order into out, written from scratch.
void combsMono(FilterLine* stages, int count, const CombSettings& comb, const float* in, float* out,
               int n) noexcept {
#if defined(RX_WIDE_KERNELS)
  if (wide_kernels::enabled())
    return wide_lines::runCombBankWide<false>(stages, count, comb, in, nullptr, out, nullptr, n);
#endif
  std::fill_n(out, n, 0.0f);
  for (int s = 0; s < count; ++s) {
    FilterLine& st = stages[s];
    st.position = runComb(st.left, st.position, st.length, comb, st.filterL, in, out, n);
  }
}

void combsStereo(FilterLine* stages, int count, const CombSettings& comb, const float* inL,
                 const float* inR, float* outL, float* outR, int n) noexcept {
#if defined(RX_WIDE_KERNELS)
  if (wide_kernels::enabled())
    return wide_lines::runCombBankWide<true>(stages, count, comb, inL, inR, outL, outR, n);
#endif
  int s = 0;
#if defined(__SSE2__)
  for (; s + 4 <= count; s += 4) {
    if (s == 0) runCombsStereo4<true>(stages, comb, inL, inR, outL, outR, n);
    else runCombsStereo4<false>(stages + s, comb, inL, inR, outL, outR, n);
  }
#endif
  if (s == 0) {
    std::fill_n(outL, n, 0.0f);
    std::fill_n(outR, n, 0.0f);
  }
  runCombsStereo(stages + s, count - s, comb, inL, inR, outL, outR, n);
}

std::string stageName(int stage) {
  char text[32];
  std::snprintf(text, sizeof text, "Length%d", stage);
  return text;
}

}  // namespace

routing::LineBank::LineBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                            int stages)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stageCount_(std::clamp(stages, 0, kMaxStages)) {}

void routing::LineBank::addLengthParams(const char* helpText) {
  for (int s = 0; s < stageCount_; ++s) {
    lengths_[s] = new ADspParam(this, stageName(s), 1.0f, 2000.0f, 500.0f, false, false);
    addParam(lengths_[s]);
    lengths_[s]->setHelpText(helpText);
  }
}

// ---- AllPass

AllPass::AllPass(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInOut(stereo, MonoBinding::of<&AllPass::processMono>(this),
           StereoBinding::of<&AllPass::processStereo>(this));
  length_ = new ADspParam(this, "Length", 1.0f, 2000.0f, 500.0f, false, false);
  addParam(length_);
  length_->setHelpText("AllPassA");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("AllPassB");
  setHelpText("AllPass");
  // The line is sized for the longest length here, so a block that arrives before the
  // first tick finds it, and a new length never allocates on the audio thread.
  line_.allocate();
  tick(1);
  reset();
  registerSlowTick();
}

void AllPass::reset() {
  line_.clear(line_.length);
  line_.position = 0;
}

void AllPass::tick(int) {
  const uint32_t length = lineLengthOf(length_);
  if (length != line_.length) {
    line_.length = length;
    reset();
  }
  feedback_ = feedbackParam_->valueAt(0);
}

int32_t AllPass::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames];
  line_.position = allpassLine(line_.left, line_.position, line_.length, feedback_, buffer, out, n);
  return monoOut_->send(out, n, tag, false);
}

int32_t AllPass::processStereo(const float* left, const float* right, int frames, int32_t tag,
                               bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  // Both channels step the same index once per frame.
  const uint32_t start = line_.position;
  allpassLine(line_.left, start, line_.length, feedback_, left, outL, n);
  line_.position = allpassLine(line_.right, start, line_.length, feedback_, right, outR, n);
  return stereoOut_->send(outL, outR, n, tag, false);
}

// ---- AllPassBank

AllPassBank::AllPassBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                         bool stereo, int stages)
    : LineBank(typeId, std::move(name), sampleRate, owner, stages) {
  addInOut(stereo, MonoBinding::of<&AllPassBank::processMono>(this),
           StereoBinding::of<&AllPassBank::processStereo>(this));
  addLengthParams("AllPassBankB");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("AllPassBankA");
  setHelpText("AllPassBank");
  for (int s = 0; s < stageCount_; ++s) stages_[s].allocate();
  tick(1);
  reset();
  registerSlowTick();
}

void AllPassBank::reset() {
  for (int s = 0; s < stageCount_; ++s) {
    stages_[s].clear(stages_[s].length);
    stages_[s].position = 0;
  }
}

void AllPassBank::tick(int) {
  for (int s = 0; s < stageCount_; ++s) {
    const uint32_t length = lineLengthOf(lengths_[s]);
    if (length != stages_[s].length) {
      stages_[s].length = length;
      reset();
    }
  }
  feedback_ = feedbackParam_->valueAt(0);
}

int32_t AllPassBank::processMono(const float* buffer, int frames, int32_t tag,
                                 bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float block[kBlockFrames];
  std::copy(buffer, buffer + n, block);
  for (int s = 0; s < stageCount_; ++s) {
    FilterLine& st = stages_[s];
    st.position = allpassLine(st.left, st.position, st.length, feedback_, block, block, n);
  }
  return monoOut_->send(block, n, tag, false);
}

int32_t AllPassBank::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                   bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float blockL[kBlockFrames];
  float blockR[kBlockFrames];
  allpassesStereo(stages_, stageCount_, feedback_, left, right, blockL, blockR, n);
  return stereoOut_->send(blockL, blockR, n, tag, false);
}

// ---- Comb

Comb::Comb(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo)
    : LineModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInOut(stereo, MonoBinding::of<&Comb::processMono>(this),
           StereoBinding::of<&Comb::processStereo>(this));
  length_ = new ADspParam(this, "Length", 1.0f, 2000.0f, 500.0f, false, false);
  addParam(length_);
  length_->setHelpText("CombA");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("CombB");
  dampParam_ = new ADspParam(this, "Damp", 0.0f, 1.0f, 0.5f, false, true);
  addParam(dampParam_);
  dampParam_->setHelpText("CombC");
  setHelpText("Comb");
  // Damping starts from the "Damp" default; the length stays 0 until the first tick.
  settings_.set(0.0f, dampParam_->getDefaultValue());
  line_.allocate();
  reset();
  registerSlowTick();
}

void Comb::reset() {
  line_.clear(kMaxLineLength);
  line_.filterL = line_.filterR = 0.0f;
  line_.position = 0;
}

void Comb::tick(int) {
  line_.length = lineLengthOf(length_);
  settings_.set(feedbackParam_->valueAt(0), dampParam_->valueAt(0));
}

int32_t Comb::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames];
  combsMono(&line_, 1, settings_, buffer, out, n);
  return monoOut_->send(out, n, tag, false);
}

int32_t Comb::processStereo(const float* left, const float* right, int frames, int32_t tag,
                            bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  combsStereo(&line_, 1, settings_, left, right, outL, outR, n);
  return stereoOut_->send(outL, outR, n, tag, false);
}

// ---- CombBank

CombBank::CombBank(int typeId, std::string name, double sampleRate, ModuleOwner owner,
                   bool stereo, int stages)
    : LineBank(typeId, std::move(name), sampleRate, owner, stages) {
  addInOut(stereo, MonoBinding::of<&CombBank::processMono>(this),
           StereoBinding::of<&CombBank::processStereo>(this));
  addLengthParams("CombBankC");
  feedbackParam_ = new ADspParam(this, "Feedback", 0.0f, 1.0f, 0.5f, false, true);
  addParam(feedbackParam_);
  feedbackParam_->setHelpText("CombBankA");
  dampParam_ = new ADspParam(this, "Damp", 0.0f, 1.0f, 0.5f, false, true);
  addParam(dampParam_);
  dampParam_->setHelpText("CombBankB");
  setHelpText("CombBank");
  settings_.set(0.0f, dampParam_->getDefaultValue());
  for (int s = 0; s < stageCount_; ++s) stages_[s].allocate();
  reset();
  registerSlowTick();
}

void CombBank::reset() {
  for (int s = 0; s < stageCount_; ++s) {
    stages_[s].clear(kMaxLineLength);
    stages_[s].filterL = stages_[s].filterR = 0.0f;
    stages_[s].position = 0;
  }
}

void CombBank::tick(int) {
  for (int s = 0; s < stageCount_; ++s) stages_[s].length = lineLengthOf(lengths_[s]);
  settings_.set(feedbackParam_->valueAt(0), dampParam_->valueAt(0));
}

int32_t CombBank::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float block[kBlockFrames];
  combsMono(stages_, stageCount_, settings_, buffer, block, n);
  return monoOut_->send(block, n, tag, false);
}

int32_t CombBank::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float blockL[kBlockFrames];
  float blockR[kBlockFrames];
  combsStereo(stages_, stageCount_, settings_, left, right, blockL, blockR, n);
  return stereoOut_->send(blockL, blockR, n, tag, false);
}
