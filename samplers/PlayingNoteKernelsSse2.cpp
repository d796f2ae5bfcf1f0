// A voice's SSE2 kernels.
#include "samplers/PlayingNoteKernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace note_kernels {

namespace {

// The frames at at[0..3] and after them, as floats: a holds the first of each pair, b the
// second.
inline void pairsAt(const float* x, const int* at, __m128& a, __m128& b) noexcept {
  const __m128 zero = _mm_setzero_ps();
  const __m128 lo = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(x + at[0])),
                                 reinterpret_cast<const __m64*>(x + at[1]));
  const __m128 hi = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(x + at[2])),
                                 reinterpret_cast<const __m64*>(x + at[3]));
  a = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
  b = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void pairsAt(const std::int16_t* x, const int* at, __m128& a, __m128& b) noexcept {
  std::int32_t w[4];
  for (int m = 0; m < 4; ++m) std::memcpy(&w[m], x + at[m], sizeof w[m]);
  const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(w[0]), _mm_cvtsi32_si128(w[1])),
                                       _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[2]), _mm_cvtsi32_si128(w[3])));
  // Each value times kShortScale, as frameAt reads it.
  const __m128 scale = _mm_set1_ps(kShortScale);
  const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)), scale);
  const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)), scale);
  a = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
  b = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}

// addInterpolatedLoop four positions a pass, the frames after the last four as the loop.
template <class T>
void interpolate(const double* p, int n, int first, float gain, const T* left, const T* right, float* outL,
                 float* outR) noexcept {
  int i = 0;
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 g = _mm_set1_ps(gain);
  const __m128i base = _mm_set1_epi32(first);
  for (; i + 4 <= n; i += 4) {
    const __m128d p01 = _mm_loadu_pd(p + i);
    const __m128d p23 = _mm_loadu_pd(p + i + 2);
    const __m128i k01 = _mm_cvttpd_epi32(p01);
    const __m128i k23 = _mm_cvttpd_epi32(p23);
    // The fraction in double, rounded once to float: as static_cast<float>(p - k).
    const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(p01, _mm_cvtepi32_pd(k01))),
                                   _mm_cvtpd_ps(_mm_sub_pd(p23, _mm_cvtepi32_pd(k23))));
    const __m128 rest = _mm_sub_ps(one, f);
    alignas(16) int at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_sub_epi32(_mm_unpacklo_epi64(k01, k23), base));
    __m128 a, b;  // the frames before and after each position
    pairsAt(left, at, a, b);
    _mm_storeu_ps(outL + i, _mm_add_ps(_mm_loadu_ps(outL + i),
                                       _mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, rest), _mm_mul_ps(b, f)), g)));
    pairsAt(right, at, a, b);
    _mm_storeu_ps(outR + i, _mm_add_ps(_mm_loadu_ps(outR + i),
                                       _mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, rest), _mm_mul_ps(b, f)), g)));
  }
  addInterpolatedLoop(p + i, n - i, first, gain, left, right, outL + i, outR + i);
}

// The 16-bit loops eight frames a pass. A value goes into the high half of a 32-bit lane,
// which reads as the value times 65536 (exact in a float), and meets the scale divided by
// 65536: where that quotient is exact, each product is the same real number as before and
// rounds to the same float. This spares the sign extension.
inline __m128 shortsLow(__m128i v, __m128 k) noexcept {
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), v)), k);
}
inline __m128 shortsHigh(__m128i v, __m128 k) noexcept {
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(_mm_setzero_si128(), v)), k);
}
inline bool scaleInHighHalves(float scaled, __m128& k) noexcept {
  const float quotient = scaled * (1.0f / 65536.0f);
  k = _mm_set1_ps(quotient);
  return quotient * 65536.0f == scaled;
}
inline __m128i loadShorts(const std::int16_t* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

void addInterpolated(Sse2, const double* p, int n, int first, float gain, const float* left,
                     const float* right, float* outL, float* outR) noexcept {
  interpolate(p, n, first, gain, left, right, outL, outR);
}

void addInterpolated(Sse2, const double* p, int n, int first, float gain, const std::int16_t* left,
                     const std::int16_t* right, float* outL, float* outR) noexcept {
  interpolate(p, n, first, gain, left, right, outL, outR);
}

// Eight frames of each channel a pass.
void addFramesStereo(Sse2, const float* left, const float* right, int n, float gain, float* outL,
                     float* outR) noexcept {
  const __m128 g = _mm_set1_ps(gain);
  int m = 0;
  for (; m + 8 <= n; m += 8) {
    _mm_storeu_ps(outL + m, _mm_add_ps(_mm_loadu_ps(outL + m), _mm_mul_ps(_mm_loadu_ps(left + m), g)));
    _mm_storeu_ps(outL + m + 4, _mm_add_ps(_mm_loadu_ps(outL + m + 4), _mm_mul_ps(_mm_loadu_ps(left + m + 4), g)));
    _mm_storeu_ps(outR + m, _mm_add_ps(_mm_loadu_ps(outR + m), _mm_mul_ps(_mm_loadu_ps(right + m), g)));
    _mm_storeu_ps(outR + m + 4, _mm_add_ps(_mm_loadu_ps(outR + m + 4), _mm_mul_ps(_mm_loadu_ps(right + m + 4), g)));
  }
  for (; m < n; ++m) {
    outL[m] += left[m] * gain;
    outR[m] += right[m] * gain;
  }
}

// Both channels of a layer, eight frames of each a pass; the loops where the scale's
// quotient is not exact.
void addShortsStereo(Sse2, const std::int16_t* left, const std::int16_t* right, int at, int lo, int hi,
                     float scaled, float* outL, float* outR) noexcept {
  __m128 k;
  if (!scaleInHighHalves(scaled, k)) return addShortsStereo(Scalar{}, left, right, at, lo, hi, scaled, outL, outR);
  const std::int16_t* x = left + (lo + at);
  const std::int16_t* y = right + (lo + at);
  float* dl = outL + lo;
  float* dr = outR + lo;
  const int n = hi - lo;
  int m = 0;
  for (; m + 8 <= n; m += 8) {
    const __m128i v = loadShorts(x + m), w = loadShorts(y + m);
    _mm_storeu_ps(dl + m, _mm_add_ps(_mm_loadu_ps(dl + m), shortsLow(v, k)));
    _mm_storeu_ps(dl + m + 4, _mm_add_ps(_mm_loadu_ps(dl + m + 4), shortsHigh(v, k)));
    _mm_storeu_ps(dr + m, _mm_add_ps(_mm_loadu_ps(dr + m), shortsLow(w, k)));
    _mm_storeu_ps(dr + m + 4, _mm_add_ps(_mm_loadu_ps(dr + m + 4), shortsHigh(w, k)));
  }
  for (; m < n; ++m) {
    dl[m] += static_cast<float>(x[m]) * scaled;
    dr[m] += static_cast<float>(y[m]) * scaled;
  }
}

// Two layers into both channels, each frame adding a's, then b's; the loops where a scale's
// quotient is not exact.
void addShortPairsStereo(Sse2, const std::int16_t* const* a, int atA, float scaledA,
                         const std::int16_t* const* b, int atB, float scaledB, int lo, int hi, float* outL,
                         float* outR) noexcept {
  __m128 ka, kb;
  if (!scaleInHighHalves(scaledA, ka) || !scaleInHighHalves(scaledB, kb))
    return addShortPairsStereo(Scalar{}, a, atA, scaledA, b, atB, scaledB, lo, hi, outL, outR);
  float* const out[2] = {outL + lo, outR + lo};
  const int n = hi - lo;
  for (int c = 0; c < 2; ++c) {
    const std::int16_t* x = a[c] + (lo + atA);
    const std::int16_t* y = b[c] + (lo + atB);
    float* d = out[c];
    int m = 0;
    for (; m + 8 <= n; m += 8) {
      const __m128i v = loadShorts(x + m), w = loadShorts(y + m);
      _mm_storeu_ps(d + m, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(d + m), shortsLow(v, ka)), shortsLow(w, kb)));
      _mm_storeu_ps(d + m + 4,
                    _mm_add_ps(_mm_add_ps(_mm_loadu_ps(d + m + 4), shortsHigh(v, ka)), shortsHigh(w, kb)));
    }
    for (; m < n; ++m) d[m] = (d[m] + static_cast<float>(x[m]) * scaledA) + static_cast<float>(y[m]) * scaledB;
  }
}

}  // namespace note_kernels

#endif
