// Building the instrument graph of the full default content ("CommonFiles/Rhyvex3.enc" with
// the modules the plug-in registers) on the calling thread: the archives opened, the effect
// file read, deciphered and built, no kit loaded (that is the first idle call's work). The
// graph is torn down outside the timing. "Time" is wall time, "CPU" the process's CPU time;
// with the build on one thread the two agree. Fails when the content does not open or the
// graph holds no module.
#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "engine/effects/EffectFile.h"
#include "engine/graph/CompoundModule.h"
#include "engine/tests/EffectTestKit.h"
#include "modules/ModuleRegistry.h"
#include "samplers/SamplerRegistry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace instrument_graph_bench {

void buildInstrumentGraph(benchmark::State& state) {
  registerAllModules();
  registerSamplerModules();
  platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", RX_DEFAULT_CONTENT);
  DiskImageStore::setVirtualRoot("C:/RX3/");
  int modules = 0;
  for (auto _ : state) {
    et::ArchiveSource source(RX_DEFAULT_CONTENT);
    if (source.store().getArchiveCount() < 4) {
      state.SkipWithError(("the content folder " + std::string(RX_DEFAULT_CONTENT) + " holds " +
                           std::to_string(source.store().getArchiveCount()) +
                           " archives, not 4 (build rhyvex_content_full)")
                              .c_str());
      return;
    }
    auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    std::string error;
    bool opened;
    {
      et::UseSource use(source);
      opened = root->openEffect("CommonFiles/Rhyvex3.enc", error);
    }
    if (!opened) {
      state.SkipWithError(("CommonFiles/Rhyvex3.enc does not open: " + error).c_str());
      return;
    }
    modules = et::countModules(*root);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
    if (modules == 0) {
      state.SkipWithError("the graph of CommonFiles/Rhyvex3.enc has no module");
      return;
    }
  }
  state.counters["modules"] = modules;
}
// The first build in the process (as the plug-in's), then builds again.
BENCHMARK(buildInstrumentGraph)
    ->Name("buildInstrumentGraphCold")
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(buildInstrumentGraph)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace instrument_graph_bench
