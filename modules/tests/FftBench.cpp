#include "modules/Fft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fft_bench {

// One forward and one inverse transform, as the FFT module runs per frame.
void BM_FftRoundTrip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FftProcessor fft;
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
