// Nanoseconds per frame of the stereo comb bank, the interpolated modulated delay and
// the panner, in 128-frame blocks.
#include "engine/kernel/ParamKinds.h"
#include "modules/CombAllpass.h"
#include "modules/Delays.h"
#include "modules/Panners.h"
#include "modules/tests/RoutingTestKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace routing_bench {

// Consumes what the module sends so the work cannot be dropped.
class Drain : public ADspModule {
 public:
  Drain() : ADspModule(3, "drain", 44100, nullptr, false) {
    in_ = new InputPinS(this, "In", StereoBinding::of<&Drain::onStereo>(this), false);
    addInputPinS(in_);
  }
  InputPinS* input() const { return in_; }
  int32_t onStereo(const float* left, const float* right, int frames, int32_t, bool) {
    if (frames > 0) benchmark::DoNotOptimize(left[frames - 1] + right[frames - 1]);
    return 0;
  }

 private:
  InputPinS* in_;
};

std::vector<float> testSignal(float scale) {
  std::vector<float> x(128);
  for (size_t i = 0; i < x.size(); ++i) x[i] = scale * std::sin(0.05f * static_cast<float>(i));
  return x;
}

void reportNsPerFrame(benchmark::State& state) {
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 128.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CombBankStereo(benchmark::State& state) {
  CombBank bank(143, "Comb Bank", 44100.0, nullptr, true, 4);
  const float lengths[] = {1116, 1188, 1277, 1356};
  for (int s = 0; s < 4; ++s) rtk::setParam(bank, "Length" + std::to_string(s), lengths[s]);
  rtk::setParam(bank, "Feedback", 0.84f);
  rtk::setParam(bank, "Damp", 0.2f);
  bank.tick(128);
  Drain drain;
  bank.getStereoOutputs()[0]->connect(drain.input());
  const std::vector<float> l = testSignal(0.5f), r = testSignal(-0.25f);
  for (auto _ : state) rtk::pushStereo(bank, 0, l.data(), r.data(), 128);
  reportNsPerFrame(state);
}
BENCHMARK(BM_CombBankStereo);

void BM_ModDelayInterpolatedModulated(benchmark::State& state) {
  rtk::Root root;
  rtk::Feeder lfo(&root);
  ModDelayS delay(22, "Delay", 44100.0, 0, &root);
  static_cast<EnumParam*>(delay.findParam("Interpolate"))->setSelectedIndex(1);
  lfo.out->connect(delay.findParam("Delay"));
  Drain drain;
  delay.getStereoOutputs()[0]->connect(drain.input());
  std::vector<float> ms(128);
  for (size_t i = 0; i < ms.size(); ++i) ms[i] = 5.0f + 2.0f * std::sin(0.01f * static_cast<float>(i));
  const std::vector<float> l = testSignal(0.5f), r = testSignal(-0.25f);
  for (auto _ : state) {
    lfo.out->send(ms.data(), 128, 0, false);
    rtk::pushStereo(delay, 0, l.data(), r.data(), 128);
  }
  reportNsPerFrame(state);
}
BENCHMARK(BM_ModDelayInterpolatedModulated);

void BM_PannerWithRamps(benchmark::State& state) {
  Panner panner(11, "Panner", 44100.0, nullptr);
  Drain drain;
  panner.getStereoOutputs()[0]->connect(drain.input());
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
  reportNsPerFrame(state);
}
BENCHMARK(BM_PannerWithRamps);

}  // namespace routing_bench
