// The wide kernels (AVX2 with FMA) of the allpasses and combs.
#include "modules/CombAllpassKernels.h"

#include "modules/RoutingCommon.h"

#include <algorithm>

#if defined(RX_WIDE_KERNELS)
#include <immintrin.h>

namespace routing::wide_lines {

namespace {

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

}  // namespace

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

RX_WIDE_TARGET void runAllpassStages(FilterLine* stages, int count, float feedback, const float* inL,
                                     const float* inR, float* outL, float* outR, int n) noexcept {
  switch (count) {
    case 1: runAllpassStagesWide<1>(stages, feedback, inL, inR, outL, outR, n); break;
    case 2: runAllpassStagesWide<2>(stages, feedback, inL, inR, outL, outR, n); break;
    case 3: runAllpassStagesWide<3>(stages, feedback, inL, inR, outL, outR, n); break;
    default: runAllpassStagesWide<4>(stages, feedback, inL, inR, outL, outR, n); break;
  }
}

RX_WIDE_TARGET void runCombBank(bool stereo, FilterLine* stages, int count, const CombSettings& comb,
                                const float* inL, const float* inR, float* outL, float* outR, int n) noexcept {
  if (stereo) runCombBankWide<true>(stages, count, comb, inL, inR, outL, outR, n);
  else runCombBankWide<false>(stages, count, comb, inL, inR, outL, outR, n);
}

}  // namespace routing::wide_lines
#endif
