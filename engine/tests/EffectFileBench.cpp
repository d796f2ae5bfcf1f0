// Opening the content archives and building the graph of a kit-sized effect file
// (an enciphered version-9 file of 546 modules, 65 of them compounds), and tearing it down.
// Everything runs on the calling thread: "Time" is wall time and "CPU" the whole process's,
// so the two agree when nothing else ran. Both fail when the graph holds no module.
#include "engine/graph/CompoundModule.h"
#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "engine/effects/EffectFile.h"
#include "engine/tests/EffectTestKit.h"
#include "modules/ModuleRegistry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace effect_file_bench {

void openArchivesAndBuildGraph(benchmark::State& state) {
  registerAllModules();
  int modules = 0;
  for (auto _ : state) {
    et::ArchiveSource source(RX_EFFECT_ARCHIVES);
    EffectSource* previous = EffectSource::setCurrent(&source);
    auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    std::string error;
    const bool opened = root->openEffect("CommonFiles/Bench.enc", error);
    EffectSource::setCurrent(previous);
    if (!opened) {
      state.SkipWithError(error.c_str());
      break;
    }
    modules = et::countModules(*root);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
    if (modules == 0) {
      state.SkipWithError("the graph of CommonFiles/Bench.enc has no module");
      return;
    }
  }
  state.counters["modules"] = modules;
}
BENCHMARK(openArchivesAndBuildGraph)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void teardownGraph(benchmark::State& state) {
  registerAllModules();
  et::ArchiveSource source(RX_EFFECT_ARCHIVES);
  EffectSource* previous = EffectSource::setCurrent(&source);
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    std::string error;
    if (!root->openEffect("CommonFiles/Bench.enc", error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    if (et::countModules(*root) == 0) {
      state.SkipWithError("the graph of CommonFiles/Bench.enc has no module");
      break;
    }
    state.ResumeTiming();
    root.reset();
  }
  EffectSource::setCurrent(previous);
}
BENCHMARK(teardownGraph)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace effect_file_bench
