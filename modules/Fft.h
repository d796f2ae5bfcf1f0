// FftProcessor, WindowFunction: in-place radix-2 FFT of a complex signal held in two
// double arrays, its inverse, and the Hann window.
#pragma once

// Stateless routines; n must be a power of two of at least 2 (callers check). Nothing
// here allocates: the twiddle table is built once, when the first FftProcessor is made.
class FftProcessor {
 public:
  static constexpr int kMaxTableLength = 1024;

  FftProcessor();

  // X[k] = sum over t of x[t] e^(-i 2 pi k t / n), unscaled.
  void forward(double* re, double* im, int n) const;
  // Conjugates the input, runs forward and divides by n: the real parts hold the inverse
  // transform's real parts (the imaginary parts come out negated).
  void inverse(double* re, double* im, int n) const;
  // Moves the value at index i to the index whose log2(n) low bits are those of i reversed.
  void bitReverse(double* re, double* im, int n) const;
  // (cos(2 pi k / L), -sin(2 pi k / L)) from the table for L = 2 .. 1024; other L or k
  // leave c and s unchanged.
  void twiddle(double& c, double& s, int k, int length) const;
  // The recurrence for longer stages: k below 1 gives (1, 0); otherwise (c, s) is rotated
  // (k - previousK) times by the angle 6.2831853 / L.
  void twiddleStep(double& c, double& s, int k, int length, int previousK) const;

  static bool isPowerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }
};

class WindowFunction {
 public:
  // w[i] = 0.5 (1 - cos(i 6.2831853 / (m - 1))), i = 0 .. m - 1.
  void hann(double* w, int m) const;
};
