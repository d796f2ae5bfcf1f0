/*
 * Checks the FFT against a known spectrum, a directly summed transform and a forward-inverse round
 * trip, then the twiddle factors and the Hann window. Transforms run in place on separate real and
 * imaginary arrays, so a test that needs its input afterwards keeps a copy.
 */
#include "modules/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fft_test {

constexpr double kPi = 3.141592653589793;

TEST(FftProcessorTest, ImpulseTransformsToAllOnesAndBack) {
  FftProcessor fft;
  std::vector<double> re(64, 0.0), im(64, 0.0);
  re[0] = 1.0;
  fft.forward(re.data(), im.data(), 64);
  for (int k = 0; k < 64; ++k) {
    EXPECT_NEAR(re[k], 1.0, 1e-12);
    EXPECT_NEAR(im[k], 0.0, 1e-12);
  }
  // Summing 64 ones gives 64 at index 0, so the inverse has to carry the whole 1/n scale.
  fft.inverse(re.data(), im.data(), 64);
  EXPECT_NEAR(re[0], 1.0, 1e-12);
  for (int k = 1; k < 64; ++k) EXPECT_NEAR(re[k], 0.0, 1e-12);
}

TEST(FftProcessorTest, MatchesTheDirectTransform) {
  const int n = 16;
  FftProcessor fft;
  std::vector<double> re(n), im(n);
  for (int t = 0; t < n; ++t) {
    re[t] = std::sin(0.7 * t) + 0.25 * t;
    im[t] = std::cos(1.3 * t);
  }
  std::vector<double> xr = re, xi = im;
  fft.forward(re.data(), im.data(), n);
  for (int k = 0; k < n; ++k) {
    double sr = 0, si = 0;
    for (int t = 0; t < n; ++t) {
      const double a = -2.0 * kPi * k * t / n;
      // Real and imaginary parts of (xr + i xi)(cos a + i sin a); the minus in a sets the forward
      // direction.
      sr += xr[t] * std::cos(a) - xi[t] * std::sin(a);
      si += xr[t] * std::sin(a) + xi[t] * std::cos(a);
    }
    EXPECT_NEAR(re[k], sr, 1e-9);
    EXPECT_NEAR(im[k], si, 1e-9);
  }
}

class FftRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(FftRoundTrip, ForwardThenInverseGivesTheInput) {
  const int n = GetParam();
  FftProcessor fft;
  std::vector<double> re(n), im(n, 0.0), input(n);
  for (int t = 0; t < n; ++t) input[t] = re[t] = std::sin(0.01 * t * t) + 0.3 * std::cos(0.2 * t);
  fft.forward(re.data(), im.data(), n);
  fft.inverse(re.data(), im.data(), n);
  for (int t = 0; t < n; ++t) {
    // ASSERT stops at the first bad index instead of reporting up to 8192 of them.
    ASSERT_NEAR(re[t], input[t], 1e-7) << "index " << t;
    ASSERT_NEAR(im[t], 0.0, 1e-7) << "index " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FftRoundTrip, ::testing::Values(32, 1024, 2048, 8192));

TEST(FftProcessorTest, TwiddleTableEntries) {
  FftProcessor fft;
  // 9 is no possible cosine or sine, so an output left unwritten fails.
  double c = 9, s = 9;
  fft.twiddle(c, s, 0, 2);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);
  fft.twiddle(c, s, 1, 4);
  EXPECT_NEAR(c, 0.0, 1e-15);
  EXPECT_EQ(s, -1.0);
  fft.twiddle(c, s, 1, 8);
  EXPECT_NEAR(c, 0.7071067811865476, 1e-15);
  EXPECT_NEAR(s, -0.7071067811865475, 1e-15);
  // A quarter turn like 1 of 4, but here the cosine must be exactly zero.
  fft.twiddle(c, s, 128, 512);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(s, -1.0);
  for (int k = 0; k < 512; k += 37) {
    fft.twiddle(c, s, k, 1024);
    EXPECT_NEAR(c, std::cos(2 * kPi * k / 1024), 2e-14);
    EXPECT_NEAR(s, -std::sin(2 * kPi * k / 1024), 2e-14);
  }
  // Rejected arguments must leave both outputs as they were.
  c = 5;
  s = 6;
  fft.twiddle(c, s, 3, 2048);  // outside the table
  fft.twiddle(c, s, 4, 8);     // k outside 0..L/2-1
  EXPECT_EQ(c, 5.0);
  EXPECT_EQ(s, 6.0);
}

TEST(FftProcessorTest, TwiddleStepRotates) {
  FftProcessor fft;
  double c = 7, s = 7;
  // Step -1 has to overwrite the 7s with the starting pair (1, 0), which the next call then
  // receives in c and s.
  fft.twiddleStep(c, s, 0, 4096, -1);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);
  fft.twiddleStep(c, s, 3, 4096, 0);
  // Keep the short 6.2831853: 2 * kPi would move the expected sine by about 5e-12, far past the
  // 1e-14 allowed.
  EXPECT_NEAR(c, std::cos(3 * 6.2831853 / 4096), 1e-14);
  EXPECT_NEAR(s, -std::sin(3 * 6.2831853 / 4096), 1e-14);
}

TEST(WindowFunctionTest, HannHasZeroEndsAndPositiveInside) {
  WindowFunction w;
  std::vector<double> v(34);
  w.hann(v.data(), 34);
  EXPECT_NEAR(v[0], 0.0, 1e-15);
  EXPECT_NEAR(v[33], 0.0, 1e-12);
  for (int i = 1; i <= 32; ++i) EXPECT_GT(v[i], 0.0);
  // The divisor is 33, one less than the length, which puts a zero at both ends; v[16], just
  // before the middle, is about 0.998.
  EXPECT_NEAR(v[16] , 0.5 * (1 - std::cos(16 * 6.2831853 / 33)), 1e-15);
}

}  // namespace fft_test
