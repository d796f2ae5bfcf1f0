// Figures for the linear-phase FIR filter: filtering cost per frame and one design.
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/FirFilters.h"
#include "modules/Noise.h"
#include "modules/Oscillators.h"
#include "modules/tests/BenchSink.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace control_bench {

// Times one 128-frame stereo block per iteration through the filter's input callback. The counter
// divides the frames by the elapsed time and inverts that, so 128000 frames in 0.0128 s give 1e-7
// s per frame, which the console prints as 100n.
void BM_FirStereo100Taps(benchmark::State& state) {
  CompoundModule root(20002, "", 44100, nullptr);
  auto* fir = new LpFir(38, "Linear Phase LP", 44100.0f, 1, &root);
  root.addModule(fir);
  fir->findParam("Taps")->setValue(100.0f, 1);
  fir->tick(128);
  // The fixed seed gives each run the same input samples.
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> left(128), right(128);
  for (int i = 0; i < 128; ++i) left[i] = d(gen), right[i] = d(gen);
  InputPinS* in = fir->getStereoInputs()[0];
  bench::Sink sink;
  fir->getStereoOutputs()[0]->connect(sink.stereoInput());
  // These 512 untimed frames exceed the 199 taps, so timing starts with a history full of signal.
  // The count is then zeroed to cover the timed blocks alone.
  for (int i = 0; i < 4; ++i) in->getCallback()(left.data(), right.data(), 128, 0, false);
  sink.soundingFrames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(in->getCallback()(left.data(), right.data(), 128, 0, false));
  }
  // One iteration must deliver 128 sounding frames; a cheaper silent path would otherwise pass as
  // the filter's cost.
  if (sink.soundingFrames < static_cast<long>(state.iterations()) * 128) {
    state.SkipWithError("the filter sent silence");
    return;
  }
  // Per stereo frame (199 taps, 100 multiply-adds per channel).
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 128,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirStereo100Taps);

void BM_FirDesign100Points(benchmark::State& state) {
  // Built once outside the loop, so setting up the work area is not timed.
  FirDesignWork work(fir::kMaxPoints);
  FirFilter filter;
  double cutoff = 1000.0;
  for (auto _ : state) {
    // Alternates 1001 and 1000 Hz, so no call repeats the cutoff of the one before.
    cutoff = cutoff == 1000.0 ? 1001.0 : 1000.0;
    benchmark::DoNotOptimize(designLowPassFir(filter, cutoff, 44100.0, 100, 1.0, work));
  }
}
BENCHMARK(BM_FirDesign100Points)->Unit(benchmark::kMicrosecond);

void BM_ModulatorBlock(benchmark::State& state) {
  DspModulator osc(10000, "Oscillator", 44100.0, nullptr);
  bench::Sink sink;
  osc.getMonoOutputs()[0]->connect(sink.monoInput());
  osc.tick(128);
  for (auto _ : state) osc.processBlock(128);
  // Half the frames suffice here: 1000 iterations need 64000 of 128000.
  if (sink.soundingFrames < static_cast<long>(state.iterations()) * 64) state.SkipWithError("the oscillator sent silence");
}
BENCHMARK(BM_ModulatorBlock);

void BM_NoiseBlock(benchmark::State& state) {
  NoiseGenerator noise(10008, "Noise Generator", 44100.0, nullptr);
  bench::Sink sink;
  noise.getMonoOutputs()[0]->connect(sink.monoInput());
  for (auto _ : state) noise.processBlock(128);
  // Checked after the loop, so the test adds nothing to the timed work.
  if (sink.soundingFrames < static_cast<long>(state.iterations()) * 64) state.SkipWithError("the noise sent silence");
}
BENCHMARK(BM_NoiseBlock);

}  // namespace control_bench
