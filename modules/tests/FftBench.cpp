#include "modules/Fft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fft_bench {

constexpr double kTwoPi = 6.28318530717958647692;

// The largest distance of the forward transform of sin(2 pi k t / n) + 0.5 cos(2 pi j t / n)
// from its spectrum: -i n/2 at bin k, +i n/2 at n - k, n/4 at bins j and n - j, 0 elsewhere.
double spectrumError(const FftProcessor& fft, int n) {
  const int k = n / 8, j = 3 * n / 8;
  std::vector<double> re(n), im(n, 0.0), wantRe(n, 0.0), wantIm(n, 0.0);
  for (int t = 0; t < n; ++t) re[t] = std::sin(kTwoPi * k * t / n) + 0.5 * std::cos(kTwoPi * j * t / n);
  wantIm[k] = -n / 2.0;
  wantIm[n - k] = n / 2.0;
  wantRe[j] = wantRe[n - j] = n / 4.0;
  fft.forward(re.data(), im.data(), n);
  double error = 0.0;
  for (int b = 0; b < n; ++b)
    error = std::max({error, std::fabs(re[b] - wantRe[b]), std::fabs(im[b] - wantIm[b])});
  return error;
}

// One forward and one inverse transform, as the FFT module runs per frame.
void BM_FftRoundTrip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FftProcessor fft;
  // The transform finds two known partials where they are, at their size and phase.
  const double spectrum = spectrumError(fft, n);
  if (!(spectrum < 1e-6 * n)) {
    const std::string what = "the forward transform did not give a sine and a cosine their bins: error ";
    state.SkipWithError((what + std::to_string(spectrum)).c_str());
    return;
  }
  std::vector<double> re(n), im(n);
  for (auto _ : state) {
    for (int t = 0; t < n; ++t) {
      re[t] = std::sin(0.01 * t);
      im[t] = 0.0;
    }
    fft.forward(re.data(), im.data(), n);
    fft.inverse(re.data(), im.data(), n);
    benchmark::DoNotOptimize(re.data());
  }
  // The round trip gives the signal back.
  double error = 0.0;
  for (int t = 0; t < n; ++t) error = std::max(error, std::fabs(re[t] - std::sin(0.01 * t)));
  if (!(error < 1e-6)) {
    state.SkipWithError(("the inverse transform did not give the signal back: error " + std::to_string(error)).c_str());
    return;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FftRoundTrip)->Arg(32)->Arg(1024)->Arg(8192);

}  // namespace fft_bench
