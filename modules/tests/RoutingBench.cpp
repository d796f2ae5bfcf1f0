// Nanoseconds per frame of the stereo comb and allpass banks and the default content's reverb
// chain (argument 0: the SSE2 kernels, 1: the wide ones), the interpolated modulated delay, the
// panner and a mix-volume-route path, in 128-frame blocks.
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/WideKernels.h"
#include "modules/CombAllpass.h"
#include "modules/Delays.h"
#include "modules/Filters.h"
#include "modules/Mixers.h"
#include "modules/OutputRouters.h"
#include "modules/Panners.h"
#include "modules/Volume.h"
#include "modules/tests/BenchSink.h"
#include "modules/tests/RoutingTestKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace routing_bench {

std::vector<float> testSignal(float scale) {
  std::vector<float> x(128);
  for (size_t i = 0; i < x.size(); ++i) x[i] = scale * std::sin(0.05f * static_cast<float>(i));
  return x;
}

// Fails the benchmark unless the module under test sent sound in most blocks (a comb's
// first blocks are silent until its lines fill).
void reportNsPerFrame(benchmark::State& state, const bench::Sink& sink) {
  if (sink.soundingFrames < static_cast<long>(state.iterations()) * 64) {
    state.SkipWithError("the module sent silence");
    return;
  }
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 128.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The set of kernels a benchmark's argument asks for, while it lives: 0 the SSE2 ones, 1
// the wide ones (the SSE2 ones, so labelled, where the processor has no AVX2 with FMA).
class KernelSet {
 public:
  explicit KernelSet(benchmark::State& state) : setting_(state.range(0) != 0) {
    if (state.range(0) != 0 && !wide_kernels::enabled()) state.SetLabel("no wide kernels here: SSE2");
  }

 private:
  wide_kernels::ScopedSetting setting_;
};

// A stereo bank of four lines with its lengths and settings, fed 128-frame blocks.
template <class Bank>
void runBank(benchmark::State& state, Bank& bank, const float (&lengths)[4],
             std::initializer_list<std::pair<const char*, float>> settings) {
  for (int s = 0; s < 4; ++s) rtk::setParam(bank, "Length" + std::to_string(s), lengths[s]);
  for (const auto& [name, value] : settings) rtk::setParam(bank, name, value);
  bank.tick(128);
  bench::Sink drain;
  bank.getStereoOutputs()[0]->connect(drain.stereoInput());
  const std::vector<float> l = testSignal(0.5f), r = testSignal(-0.25f);
  for (auto _ : state) rtk::pushStereo(bank, 0, l.data(), r.data(), 128);
  reportNsPerFrame(state, drain);
}

void BM_CombBankStereo(benchmark::State& state) {
  const KernelSet kernels(state);
  CombBank bank(143, "Comb Bank", 44100.0, nullptr, true, 4);
  runBank(state, bank, {1116, 1188, 1277, 1356}, {{"Feedback", 0.84f}, {"Damp", 0.2f}});
}
BENCHMARK(BM_CombBankStereo)->Arg(0)->Arg(1);

// The allpasses of the default content's reverb, in series.
void BM_AllPassBankStereo(benchmark::State& state) {
  const KernelSet kernels(state);
  AllPassBank bank(141, "Diffusion", 44100.0, nullptr, true, 4);
  runBank(state, bank, {556, 441, 341, 225}, {{"Feedback", 0.5f}});
}
BENCHMARK(BM_AllPassBankStereo)->Arg(0)->Arg(1);

// The reverb of the default content's kits after its send: pre-delay, low cut, high cut,
// four combs, four allpasses, with their default settings.
void BM_ReverbChain(benchmark::State& state) {
  const KernelSet kernels(state);
  ModDelayS pre(45, "Pre-Delay", 44100.0, 0, nullptr);
  HpModule lowCut(34, "Low Cut", 44100.0f, true, nullptr);
  LpModule highCut(33, "High Cut", 44100.0f, true, nullptr);
  CombBank room(143, "Room", 44100.0, nullptr, true, 4);
  AllPassBank diffusion(141, "Diffusion", 44100.0, nullptr, true, 4);
  rtk::setParam(pre, "Delay", 16.0f);
  rtk::setParam(lowCut, "Freq", 276.0f);
  rtk::setParam(highCut, "Freq", 4116.0f);
  const float combs[] = {1116, 1188, 1277, 1356}, allpasses[] = {556, 441, 341, 225};
  for (int s = 0; s < 4; ++s) {
    rtk::setParam(room, "Length" + std::to_string(s), combs[s]);
    rtk::setParam(diffusion, "Length" + std::to_string(s), allpasses[s]);
  }
  rtk::setParam(room, "Feedback", 0.75f);
  rtk::setParam(room, "Damp", 0.375f);
  rtk::setParam(diffusion, "Feedback", 0.5f);
  ADspModule* chain[] = {&pre, &lowCut, &highCut, &room, &diffusion};
  for (ADspModule* m : chain) m->tick(128);
  for (size_t i = 0; i + 1 < std::size(chain); ++i)
    chain[i]->getStereoOutputs()[0]->connect(chain[i + 1]->getStereoInputs()[0]);
  bench::Sink drain;
  diffusion.getStereoOutputs()[0]->connect(drain.stereoInput());
  const std::vector<float> l = testSignal(0.001f), r = testSignal(-0.0005f);
  for (auto _ : state) rtk::pushStereo(pre, 0, l.data(), r.data(), 128);
  reportNsPerFrame(state, drain);
}
BENCHMARK(BM_ReverbChain)->Arg(0)->Arg(1);

void BM_ModDelayInterpolatedModulated(benchmark::State& state) {
  rtk::Root root;
  rtk::Feeder lfo(&root);
  ModDelayS delay(22, "Delay", 44100.0, 0, &root);
  static_cast<EnumParam*>(delay.findParam("Interpolate"))->setSelectedIndex(1);
  lfo.out->connect(delay.findParam("Delay"));
  bench::Sink drain;
  delay.getStereoOutputs()[0]->connect(drain.stereoInput());
  std::vector<float> ms(128);
  for (size_t i = 0; i < ms.size(); ++i) ms[i] = 5.0f + 2.0f * std::sin(0.01f * static_cast<float>(i));
  const std::vector<float> l = testSignal(0.5f), r = testSignal(-0.25f);
  auto push = [&] {
    lfo.out->send(ms.data(), 128, 0, false);
    rtk::pushStereo(delay, 0, l.data(), r.data(), 128);
  };
  for (int i = 0; i < 4; ++i) push();  // past the delay before the count starts
  drain.soundingFrames = 0;
  for (auto _ : state) push();
  reportNsPerFrame(state, drain);
}
BENCHMARK(BM_ModDelayInterpolatedModulated);

void BM_PannerWithRamps(benchmark::State& state) {
  Panner panner(11, "Panner", 44100.0, nullptr);
  bench::Sink drain;
  panner.getStereoOutputs()[0]->connect(drain.stereoInput());
  const std::vector<float> x = testSignal(0.5f);
  ADspParam* position = panner.findParam("Position");
  int block = 0;
  for (auto _ : state) {
    // A new position every eighth block, as the slow tick would bring it.
    if ((++block & 7) == 0) {
      position->setValue(static_cast<float>(block & 63) / 63.0f, 1);
      panner.tick(128);
    }
    rtk::pushMono(panner, 0, x.data(), 128);
  }
  reportNsPerFrame(state, drain);
}
BENCHMARK(BM_PannerWithRamps);

// The plumbing of a kit's sum: four pairs into a mixer without volumes (counting scheme)
// and four into one with volumes (delay scheme), each through a stereo volume (0 dB and
// -6 dB), both routed to the first pair of a four-channel router.
void BM_MixVolumeRoute(benchmark::State& state) {
  std::vector<std::unique_ptr<mtk::Feeder>> feeders;
  Mixer4S counting(43, "Mixer 4x", 44100.0, nullptr);
  Mixer4SV delayed(78, "Mixer 4x", 44100.0, nullptr);
  VolumeSt unity(3, "Vol Stereo", 44100.0, nullptr);
  VolumeSt lower(3, "Vol Stereo", 44100.0, nullptr);
  MultiChannelOut4Stereo router(200, "Router", 44100.0, nullptr);
  bench::Sink drain;
  for (int k = 0; k < 8; ++k) {
    feeders.push_back(std::make_unique<mtk::Feeder>(nullptr, false));
    ADspModule& mixer = k < 4 ? static_cast<ADspModule&>(counting) : delayed;
    feeders.back()->outS->connect(mixer.getStereoInputs()[static_cast<size_t>(k % 4)]);
  }
  counting.getStereoOutputs()[0]->connect(unity.getStereoInputs()[0]);
  delayed.getStereoOutputs()[0]->connect(lower.getStereoInputs()[0]);
  unity.getStereoOutputs()[0]->connect(router.getStereoInputs()[0]);
  lower.getStereoOutputs()[0]->connect(router.getStereoInputs()[1]);
  router.getStereoOutputs()[0]->connect(drain.stereoInput());
  rtk::setParam(lower, "Vol", -6.0f);
  lower.tick(128);
  counting.onEffectLoaded();
  delayed.onEffectLoaded();
  router.onEffectLoaded();
  std::vector<std::vector<float>> signals;
  for (int k = 0; k < 8; ++k) signals.push_back(testSignal(0.1f * static_cast<float>(k + 1)));
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) {
      const float* x = signals[static_cast<size_t>(k)].data();
      feeders[static_cast<size_t>(k)]->outS->send(x, x, 128, 0, false);
    }
  }
  reportNsPerFrame(state, drain);
}
BENCHMARK(BM_MixVolumeRoute);

}  // namespace routing_bench
