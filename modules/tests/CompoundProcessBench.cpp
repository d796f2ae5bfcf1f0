// Nanoseconds per frame of CompoundModule::process on a nested graph of over 100 modules
// (ten nested compounds of volume, bit crusher and mixer chains between the host input
// and a four-channel router), at several host block sizes.
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/ModuleRegistry.h"
#include "modules/OutputRouters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace compound_process_bench {

constexpr int kMaxBlock = 1024;

// Builds the graph under test once, ready to process. The ten compounds run in series, since each
// takes its input from the last volume of the one before, and the three parallel branches inside
// each meet again in its two mixers. The count ends at 2 + 10 * 11 = 112, with the root left out.
struct BenchGraph {
  std::unique_ptr<CompoundModule> root;
  int modules = 0;

  BenchGraph() {
    registerAllModules();
    root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    ADspModule* input = root->addModuleOfType(0);
    // The cast is unchecked, so type 167 has to stay a MultiChannelOut.
    auto* router = static_cast<MultiChannelOut*>(root->addModuleOfType(167));
    modules = 2;
    OutputPinS* tap = input->getStereoOutputs()[0];
    for (int c = 0; c < 10; ++c) {
      auto* nested = static_cast<CompoundModule*>(root->addModuleOfType(CompoundModule::kTypeId));
      ++modules;
      // volume -> crusher -> volume -> 2-input mixer (delay scheme) -> 2-input mixer
      // (counting scheme) -> volume, with a parallel 12-pair volume and bit crusher.
      ADspModule* v1 = nested->addModuleOfType(3);
      ADspModule* bc = nested->addModuleOfType(135);
      ADspModule* v2 = nested->addModuleOfType(3);
      ADspModule* m1 = nested->addModuleOfType(76);
      ADspModule* m2 = nested->addModuleOfType(41);
      ADspModule* v3 = nested->addModuleOfType(3);
      ADspModule* v12 = nested->addModuleOfType(189);
      ADspModule* bc2 = nested->addModuleOfType(135);
      ADspModule* v4 = nested->addModuleOfType(3);
      ADspModule* m3 = nested->addModuleOfType(78);
      // Counted by hand: a module added to or taken from the chain above must change this number
      // too.
      modules += 10;
      bc->findParam("Bits")->setValue(12.0f, 1);
      tap->connect(v1->getStereoInputs()[0]);
      v1->getStereoOutputs()[0]->connect(bc->getStereoInputs()[0]);
      bc->getStereoOutputs()[0]->connect(v2->getStereoInputs()[0]);
      v2->getStereoOutputs()[0]->connect(m1->getStereoInputs()[0]);
      tap->connect(v12->getStereoInputs()[0]);
      v12->getStereoOutputs()[0]->connect(bc2->getStereoInputs()[0]);
      bc2->getStereoOutputs()[0]->connect(m1->getStereoInputs()[1]);
      m1->getStereoOutputs()[0]->connect(m2->getStereoInputs()[0]);
      tap->connect(v4->getStereoInputs()[0]);
      v4->getStereoOutputs()[0]->connect(m2->getStereoInputs()[1]);
      m2->getStereoOutputs()[0]->connect(v3->getStereoInputs()[0]);
      // Each compound has its own m3 with a single connected input, which moves through 0 to 3 as
      // c grows. Only the last compound's m3 goes on to the router, through input 1 because 9 % 4
      // is 1.
      v3->getStereoOutputs()[0]->connect(m3->getStereoInputs()[c % 4]);
      tap = v3->getStereoOutputs()[0];
      if (c == 9) m3->getStereoOutputs()[0]->connect(router->getStereoInputs()[0]);
    }
    tap->connect(router->getStereoInputs()[1]);
    // Must match the four channel pointers that the benchmark passes to process.
    root->getHostTimeInfo()->setOutputCount(4);
    root->getHostTimeInfo()->setMaxBlockSize(kMaxBlock);
    root->onEffectLoaded();
    root->setActive(true);
  }
};

void BM_CompoundProcess(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  BenchGraph graph;
  std::vector<float> inL(static_cast<size_t>(frames)), inR(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    // The ramps repeat every 97 and 89 frames, out of step with each other and with the block
    // sizes, and stay below 0.1 in magnitude.
    inL[static_cast<size_t>(i)] = 0.001f * static_cast<float>(i % 97);
    inR[static_cast<size_t>(i)] = -0.001f * static_cast<float>(i % 89);
  }
  std::vector<std::vector<float>> out(4, std::vector<float>(static_cast<size_t>(frames)));
  float* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
  float peak = 0.0f;
  for (auto _ : state) {
    // Clearing lies inside the timed loop, so its cost is part of the reported figure.
    for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0f);
    graph.root->process(inL.data(), inR.data(), outs, frames, false);
    benchmark::DoNotOptimize(out[0][static_cast<size_t>(frames - 1)]);
  }
  // The input reaches the router's outputs.
  for (const auto& channel : out)
    for (float x : channel) peak = std::max(peak, std::fabs(x));
  if (!(peak > 0.0f)) {
    state.SkipWithError("the graph sent silence to the outputs");
    return;
  }
  state.counters["modules"] = graph.modules;
  // Rate and invert together turn frames per second into seconds per frame: 20 million frames in
  // one second give 5e-8, which is 50 ns.
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frames,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The engine works in blocks of 128 frames, so 64 needs two calls to fill one, while 1000 is no
// multiple of 128 and leaves a remainder to carry between calls. All sizes stay within kMaxBlock,
// so no call is split for being too long.
BENCHMARK(BM_CompoundProcess)->Arg(64)->Arg(128)->Arg(512)->Arg(1000);

}  // namespace compound_process_bench
