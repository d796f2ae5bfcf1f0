/*
 * Computes radix-2 Fourier transforms in place on separate arrays of real and imaginary parts, and
 * fills Hann windows. forward reorders the input with bitReverse and then merges ever longer
 * blocks, taking its rotation factors from a shared table or, for blocks beyond the table, from a
 * running rotation. inverse reuses forward. Lengths that are not a power of two leave the data
 * untouched.
 */
#include "modules/Fft.h"

#include <cmath>
#include <utility>

namespace {

// Used for the table alone. The shorter constant below is about 7e-9 smaller, so exchanging the
// two changes the low digits of results.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoPiShort = 6.2831853;  // the recurrence's and the window's constant

// Entries for L = 2, 4, ... 1024 back to back: L/2 pairs each, starting at L/2 - 1.
struct TwiddleTable {
  double c[FftProcessor::kMaxTableLength];
  double s[FftProcessor::kMaxTableLength];

  TwiddleTable() {
    for (int length = 2; length <= FftProcessor::kMaxTableLength; length *= 2) {
      const int half = length / 2;
      double* tc = c + half - 1;
      double* ts = s + half - 1;
      if (length <= 256) {
        for (int k = 0; k < half; ++k) {
          tc[k] = std::cos(kTwoPi * k / length);
          ts[k] = -std::sin(kTwoPi * k / length);
        }
        tc[0] = 1.0;
        ts[0] = 0.0;
        // At length 2 the quarter index would be 0 and overwrite the 1.0 just set.
        if (length >= 4) {
          tc[length / 4] = 0.0;
          ts[length / 4] = -1.0;
        }
      } else {
        const double wc = std::cos(kTwoPi / length);
        const double ws = -std::sin(kTwoPi / length);
        double pc = 1.0, ps = 0.0;
        for (int k = 0; k < half; ++k) {
          tc[k] = pc;
          ts[k] = ps;
          // Both new values need the old pc, hence the temporary. Rounding errors add up along the
          // way, so the exact quarter-turn values are set after the loop.
          const double nc = wc * pc - ws * ps;
          ps = wc * ps + ws * pc;
          pc = nc;
        }
        tc[length / 4] = 0.0;
        ts[length / 4] = -1.0;
      }
    }
  }
};

const TwiddleTable& table() {
  static const TwiddleTable t;
  return t;
}

int log2Of(int n) {
  int d = 0;
  while ((1 << (d + 1)) <= n) ++d;
  return d;
}

}  // namespace

// Builds the shared table now, so that the first transform does not have to.
FftProcessor::FftProcessor() { table(); }

void FftProcessor::twiddle(double& c, double& s, int k, int length) const {
  if (length < 2 || length > kMaxTableLength || !isPowerOfTwo(length)) return;
  if (k < 0 || k >= length / 2) return;
  // Length 8 starts at index 3, so k = 1 is entry 4, an eighth of a turn: c = 0.707, s = -0.707.
  // Arguments out of range return earlier and leave c and s as they were.
  const int index = length / 2 - 1 + k;
  c = table().c[index];
  s = table().s[index];
}

void FftProcessor::twiddleStep(double& c, double& s, int k, int length, int previousK) const {
  if (k < 1) {
    c = 1.0;
    s = 0.0;
    return;
  }
  const double wc = std::cos(kTwoPiShort / length);
  const double ws = -std::sin(kTwoPiShort / length);
  // c and s must come in holding the factor for previousK; with previousK at or above k they stay
  // unchanged.
  for (int i = previousK; i < k; ++i) {
    const double nc = wc * c - ws * s;
    s = wc * s + ws * c;
    c = nc;
  }
}

void FftProcessor::bitReverse(double* re, double* im, int n) const {
  // In place: each pair (i, reversed i) is swapped once.
  const int bits = log2Of(n);
  for (int i = 0; i < n; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (1 << b)) r |= 1 << (bits - 1 - b);
    // With n = 8, index 1 swaps with 4; at index 4 the reverse is 1, and the test stops a second
    // swap from undoing the first.
    if (r > i) {
      std::swap(re[i], re[r]);
      std::swap(im[i], im[r]);
    }
  }
}

void FftProcessor::forward(double* re, double* im, int n) const {
  if (!isPowerOfTwo(n)) return;
  bitReverse(re, im, n);
  for (int half = 1; half < n; half *= 2) {
    const int length = 2 * half;
    const bool fromTable = length <= kMaxTableLength;
    const double wc = fromTable ? 1.0 : std::cos(kTwoPiShort / length);
    const double ws = fromTable ? 0.0 : -std::sin(kTwoPiShort / length);
    for (int m = 0; m < n; m += length) {
      double c = 1.0, s = 0.0;
      for (int k = 0; k < half; ++k) {
        if (fromTable) {
          twiddle(c, s, k, length);
        } else if (k == 0) {
          c = 1.0;
          s = 0.0;
        } else {
          // One rotation per index, as twiddleStep with previousK = k - 1.
          const double nc = wc * c - ws * s;
          s = wc * s + ws * c;
          c = nc;
        }
        const int top = m + k;
        const int bottom = top + half;
        const double d = re[bottom] * c - im[bottom] * s;
        const double e = c * im[bottom] + s * re[bottom];
        // The lower half is written first because it needs the old top values, which the next two
        // lines change.
        re[bottom] = re[top] - d;
        im[bottom] = im[top] - e;
        re[top] += d;
        im[top] += e;
      }
    }
  }
}

void FftProcessor::inverse(double* re, double* im, int n) const {
  if (!isPowerOfTwo(n)) return;
  for (int i = 0; i < n; ++i) im[i] = -im[i];
  forward(re, im, n);
  // forward does not scale: four ones sum to 4 in re[0], and 1/n takes that factor out again.
  const double scale = 1.0 / n;
  for (int i = 0; i < n; ++i) {
    re[i] *= scale;
    im[i] *= scale;
  }
}

void WindowFunction::hann(double* w, int m) const {
  // A single point would divide by m - 1 = 0. With m = 5 the loop gives about 0, 0.5, 1, 0.5, 0.
  if (m == 1) {
    w[0] = 0.0;
    return;
  }
  for (int i = 0; i < m; ++i) w[i] = 0.5 * (1.0 - std::cos(i * kTwoPiShort / (m - 1)));
}
