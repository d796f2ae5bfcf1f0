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
#include "modules/ModuleRegistry.h"
#include "samplers/SamplerRegistry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace instrument_graph_bench {

class StoreSource : public EffectSource {
 public:
  explicit StoreSource(const DiskImageStore& store) : store_(store) {}
  bool openEntry(const std::string& path, std::unique_ptr<DbFileWrapper>& file,
                 std::string&) override {
    file = store_.openEntry(path);
    return true;
  }

 private:
  const DiskImageStore& store_;
};

int countModules(const CompoundModule& compound) {
  int count = 0;
  for (ADspModule* child : compound.getChildren()) {
    ++count;
    if (auto* nested = dynamic_cast<const CompoundModule*>(child)) count += countModules(*nested);
  }
  return count;
}

void buildInstrumentGraph(benchmark::State& state) {
  registerAllModules();
  registerSamplerModules();
  platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", RX_DEFAULT_CONTENT);
  DiskImageStore::setVirtualRoot("C:/RX3/");
  int modules = 0;
  for (auto _ : state) {
    DiskImageStore store(RX_DEFAULT_CONTENT);
    if (store.getArchiveCount() < 4) {
      state.SkipWithError(("the content folder " + std::string(RX_DEFAULT_CONTENT) + " holds " +
                           std::to_string(store.getArchiveCount()) +
                           " archives, not 4 (build rhyvex_content_full)")
                              .c_str());
      return;
    }
    StoreSource source(store);
    EffectSource* previous = EffectSource::setCurrent(&source);
    auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    std::string error;
    const bool opened = root->openEffect("CommonFiles/Rhyvex3.enc", error);
    EffectSource::setCurrent(previous);
    if (!opened) {
      state.SkipWithError(("CommonFiles/Rhyvex3.enc does not open: " + error).c_str());
      return;
    }
    modules = countModules(*root);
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
