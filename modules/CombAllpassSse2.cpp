// The SSE2 kernels of the allpass banks and comb banks; without SSE2 the allpass stages
// run one frame at a time.
#include "modules/CombAllpassKernels.h"

#include "modules/RoutingCommon.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace routing::sse2_lines {

using scalar_lines::runCombsStereo;

namespace {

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
      // The feedback parts, turned back (a lane a frame), plus the input: each comb's four
      // entries written as one vector.
      __m128 w[4] = {_mm_mul_ps(v[0], vFeedback), _mm_mul_ps(v[1], vFeedback), _mm_mul_ps(v[2], vFeedback),
                     _mm_mul_ps(v[3], vFeedback)};
      transpose4(w[0], w[1], w[2], w[3]);
      const __m128 x = _mm_loadu_ps(in[c]);
      _mm_storeu_ps(a0 + side, _mm_add_ps(w[0], x));
      _mm_storeu_ps(a1 + side, _mm_add_ps(w[1], x));
      _mm_storeu_ps(a2 + side, _mm_add_ps(w[2], x));
      _mm_storeu_ps(a3 + side, _mm_add_ps(w[3], x));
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
void combsStereo4(FilterLine* stages, const CombSettings& comb, const float* inL,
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

}  // namespace

void runAllpassStages(FilterLine* stages, int count, float feedback, const float* inL,
                      const float* inR, float* outL, float* outR, int n) noexcept {
  switch (count) {
    case 1: runAllpassStagesStereo<1>(stages, feedback, inL, inR, outL, outR, n); break;
    case 2: runAllpassStagesStereo<2>(stages, feedback, inL, inR, outL, outR, n); break;
    case 3: runAllpassStagesStereo<3>(stages, feedback, inL, inR, outL, outR, n); break;
    default: runAllpassStagesStereo<4>(stages, feedback, inL, inR, outL, outR, n); break;
  }
}

#if defined(__SSE2__)
void runCombsStereo4(FilterLine* stages, const CombSettings& comb, const float* inL,
                     const float* inR, float* outL, float* outR, int n, bool fresh) noexcept {
  if (fresh) combsStereo4<true>(stages, comb, inL, inR, outL, outR, n);
  else combsStereo4<false>(stages, comb, inL, inR, outL, outR, n);
}
#endif

}  // namespace routing::sse2_lines
