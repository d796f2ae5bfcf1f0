// Nanoseconds per stereo frame of the reverb's filter pair (a Chebyshev high pass at
// 276 Hz into a low pass at 4116 Hz) run in series in one pass, against the two run one
// after the other, in 128-frame blocks: with the kernels the processor runs, and with the
// SSE2 ones.
#include "modules/FilterCore.h"
#include "engine/kernel/WideKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace filter_core_bench {

constexpr int kFrames = 128;
constexpr float kRate = 44100.0f;

void runPair(benchmark::State& state, bool series) {
  Filt lowCut(Filt::Chebyshev, Filt::HighPass, 2, kRate), highCut(Filt::Chebyshev, Filt::LowPass, 2, kRate);
  lowCut.setFrequency(276.0f);
  highCut.setFrequency(4116.0f);
  std::vector<float> inL(kFrames), inR(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    inL[static_cast<size_t>(i)] = 0.5f * std::sin(0.07f * static_cast<float>(i));
    inR[static_cast<size_t>(i)] = 0.3f * std::cos(0.013f * static_cast<float>(i));
  }
  std::vector<float> l(kFrames), r(kFrames), l2(kFrames), r2(kFrames);
  float sounding = 0.0f;
  for (auto _ : state) {
    std::copy(inL.begin(), inL.end(), l.begin());
    std::copy(inR.begin(), inR.end(), r.begin());
    if (series) {
      Filt::processStereoSeries(lowCut, highCut, l.data(), r.data(), l2.data(), r2.data(), kFrames);
    } else {
      lowCut.processStereo(l.data(), r.data(), kFrames);
      std::copy(l.begin(), l.end(), l2.begin());
      std::copy(r.begin(), r.end(), r2.begin());
      highCut.processStereo(l2.data(), r2.data(), kFrames);
    }
    benchmark::DoNotOptimize(l2.data());
    sounding = std::max(sounding, std::fabs(l2[kFrames / 2]));
  }
  if (!(sounding > 1e-3f)) {
    state.SkipWithError("the filter pair gave no sound");
    return;
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same with the wide kernels off while it runs.
void runPairSse2(benchmark::State& state, bool series) {
  const wide_kernels::ScopedSetting sse2(false);
  runPair(state, series);
}

void BM_FilterPairSeries(benchmark::State& state) { runPair(state, true); }
void BM_FilterPairOneAfterTheOther(benchmark::State& state) { runPair(state, false); }
void BM_FilterPairSeriesSse2(benchmark::State& state) { runPairSse2(state, true); }
void BM_FilterPairOneAfterTheOtherSse2(benchmark::State& state) { runPairSse2(state, false); }
BENCHMARK(BM_FilterPairSeries);
BENCHMARK(BM_FilterPairOneAfterTheOther);
BENCHMARK(BM_FilterPairSeriesSse2);
BENCHMARK(BM_FilterPairOneAfterTheOtherSse2);

}  // namespace filter_core_bench
