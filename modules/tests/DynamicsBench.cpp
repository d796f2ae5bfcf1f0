// Nanoseconds per frame of the filters (by pole count), the compressor (on a steady tone and
// on drum hits), the limiter and the equaliser, mono and stereo, pushed through their input
// pins in 128-frame blocks.
#include "modules/CompressorModules.h"
#include "modules/Equalisers.h"
#include "modules/Filters.h"
#include "modules/Limiter.h"
#include "modules/tests/BenchSink.h"
#include "modules/tests/DynamicsTestKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace dynamics_bench {

constexpr int kFrames = 128;

// Signals whose length is a whole number of blocks, pushed block after block in a loop.
struct Signal {
  std::vector<float> left, right;
};

// A steady tone in both channels, louder on the left.
Signal tones() { return {dyt::sine(441, 44100, kFrames, 0.9), dyt::sine(1234, 44100, kFrames, 0.7)}; }

template <class Make>
void runModule(benchmark::State& state, bool stereo, Make make, const Signal& signal = tones()) {
  dyt::Root root;
  dyt::Feeder feeder(&root);
  std::unique_ptr<ADspModule> module(make(&root, stereo));
  bench::Sink sink;
  if (stereo) {
    feeder.outS->connect(module->getStereoInputs()[0]);
    module->getStereoOutputs()[0]->connect(sink.stereoInput());
  } else {
    feeder.out->connect(module->getMonoInputs()[0]);
    module->getMonoOutputs()[0]->connect(sink.monoInput());
  }
  const size_t length = signal.left.size();
  size_t at = 0;
  auto push = [&] {
    const float* left = signal.left.data() + at;
    const float* right = signal.right.data() + at;
    if (stereo)
      feeder.outS->send(left, right, kFrames, 0, false);
    else
      feeder.out->send(left, kFrames, 0, false);
    at = at + kFrames < length ? at + kFrames : 0;
  };
  // Past a look-ahead's delay before the count starts.
  for (int i = 0; i < 8; ++i) push();
  sink.soundingFrames = 0;
  for (auto _ : state) push();
  if (sink.soundingFrames < static_cast<long>(state.iterations()) * kFrames / 2) {
    state.SkipWithError(("the module sent silence: " + std::to_string(sink.soundingFrames) + " of " +
                         std::to_string(state.iterations() * kFrames) + " frames ended in sound, peak " +
                         std::to_string(sink.peak))
                            .c_str());
    return;
  }
  // Time per frame (printed in ns).
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Poles 1 and 2: low-pass of that order; 4: a 2-pole band-pass.
void BM_Filter(benchmark::State& state) {
  const int poles = static_cast<int>(state.range(0));
  runModule(state, state.range(1) != 0, [poles](dyt::Root* root, bool stereo) -> ADspModule* {
    if (poles == 4) return new BpModule(35, "Band Pass", 44100.0f, stereo, root);
    auto* lp = new LpModule(33, "Low Pass", 44100.0f, stereo, root);
    dyt::selectEntry(*lp, "Type", poles - 1);
    lp->tick(0);
    return lp;
  });
}
BENCHMARK(BM_Filter)->ArgNames({"poles", "stereo"})->ArgsProduct({{1, 2, 4}, {0, 1}});

void BM_Compressor(benchmark::State& state) {
  runModule(state, state.range(0) != 0, [](dyt::Root* root, bool stereo) -> ADspModule* {
    auto* c = new CompressorModule(37, "Compressor", 44100u, stereo, root);
    dyt::setParam(*c, "Thresh", -20.0f);
    c->tick(0);
    return c;
  });
}
BENCHMARK(BM_Compressor)->ArgName("stereo")->Arg(0)->Arg(1);

// A kit slot's compressor (-3 dB, ratio 2, 10 ms attack, 100 ms release, 6 dB knee) on drum
// hits: a decaying 60 Hz stroke every quarter second peaking near full scale, so the gain
// dips on each stroke, recovers, and stands still in between.
Signal drumHits() {
  constexpr int kHit = 11008;  // whole blocks, about a quarter second
  Signal s{std::vector<float>(4 * kHit), std::vector<float>(4 * kHit)};
  for (int i = 0; i < 4 * kHit; ++i) {
    const double t = (i % kHit) / 44100.0;
    const double stroke =
        (i / kHit % 2 ? 0.8 : 1.0) * std::exp(-t / 0.08) * std::sin(2.0 * dyt::kPi * 60.0 * t);
    s.left[i] = static_cast<float>(stroke);
    s.right[i] = static_cast<float>(0.9 * stroke);
  }
  return s;
}

ADspModule* slotCompressor(dyt::Root* root, bool stereo) {
  auto* c = new CompressorModule(37, "Compressor", 44100u, stereo, root);
  dyt::setParam(*c, "Thresh", -3.0f);
  dyt::setParam(*c, "Ratio", 0.5f);
  dyt::setParam(*c, "Attack", 10.0f);
  dyt::setParam(*c, "Release", 100.0f);
  dyt::setParam(*c, "Knee", 6.0f);
  c->tick(0);
  return c;
}

void BM_CompressorDrumHits(benchmark::State& state) {
  runModule(state, state.range(0) != 0, slotCompressor, drumHits());
}
BENCHMARK(BM_CompressorDrumHits)->ArgName("stereo")->Arg(0)->Arg(1);

// The same compressor on the hits 12 dB down, below its knee: the gain stands still
// throughout and only the detector runs.
void BM_CompressorQuietHits(benchmark::State& state) {
  Signal quiet = drumHits();
  for (float& x : quiet.left) x *= 0.25f;
  for (float& x : quiet.right) x *= 0.25f;
  runModule(state, state.range(0) != 0, slotCompressor, quiet);
}
BENCHMARK(BM_CompressorQuietHits)->ArgName("stereo")->Arg(0)->Arg(1);

void BM_Limiter(benchmark::State& state) {
  runModule(state, state.range(0) != 0, [](dyt::Root* root, bool stereo) -> ADspModule* {
    auto* l = new LimiterModule(stereo ? 10 : 46, "Limiter", 44100.0, stereo, root);
    dyt::setParam(*l, "Thresh", -6.0f);
    l->tick(0);
    return l;
  });
}
BENCHMARK(BM_Limiter)->ArgName("stereo")->Arg(0)->Arg(1);

void BM_Equaliser(benchmark::State& state) {
  runModule(state, state.range(0) != 0, [](dyt::Root* root, bool stereo) -> ADspModule* {
    auto* eq = new EqFilter(62, "Peak filter", 44100.0f, stereo, EqFilter::Peak, root);
    dyt::setParam(*eq, "Gain", 6.0f);
    eq->tick(0);
    return eq;
  });
}
BENCHMARK(BM_Equaliser)->ArgName("stereo")->Arg(0)->Arg(1);

}  // namespace dynamics_bench
