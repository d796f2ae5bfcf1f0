// Loading the full default content as the plug-in opens it (module factory, effect file,
// one idle call that loads the kits and phrases), cold and again; and program changes
// between the content's programs once it is open, with the bytes they allocate in blocks
// of a megabyte or more. The content folder is the build's content-full (target
// rhyvex_content_full) or RX_CONTENT_FULL_DIR; the benchmarks fail when it does not open.
// Decoder threads do much of the work, so every benchmark gives the wall time ("Time")
// and the CPU time of the whole process ("CPU"), not the main thread's alone. A program
// change counts only when it selected the program, changed the graph's values and left every
// kit sampler with the kit it shows loaded; the benchmarks fail otherwise. The SA style
// loads (the phrase sampler's 75 phrase libraries, the style player's 75 pattern files)
// load every SA style of the content and fail on a library or file that came out empty.
#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "modules/ModuleRegistry.h"
#include "engine/kernel/HostTimeInfo.h"
#include "samplers/DecodedSound.h"
#include "samplers/FlacDecoder.h"
#include "samplers/MidiFile.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/PhraseSampler.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/SamplerRegistry.h"
#include "samplers/SamplerRx3.h"
#include "samplers/StyleLibrary.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/SamplerTestKit.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace content_load_bench {

std::atomic<long long> largeBytes{0};
constexpr std::size_t kLarge = std::size_t{1} << 20;

void* allocate(std::size_t size) {
  if (size >= kLarge) largeBytes += static_cast<long long>(size);
  return std::malloc(size ? size : 1);
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "content_load_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string contentFolder() {
  if (const char* given = std::getenv("RX_CONTENT_FULL_DIR")) return given;
  return RX_CONTENT_FULL_DEFAULT;
}

void useContent() {
  static const bool done = [] {
    platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", contentFolder());
    DiskImageStore::setVirtualRoot("C:/RX3/");
    registerAllModules();
    registerSamplerModules();
    return true;
  }();
  (void)done;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::vector<SamplerRx3*> kitSamplers(CompoundModule& root) {
  std::vector<SamplerRx3*> out;
  for (ADspModule* m : root.collectAllModules())
    if (auto* s = dynamic_cast<SamplerRx3*>(m)) out.push_back(s);
  return out;
}

// CPU milliseconds of every thread of the process so far.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds of the two steps of an open: the effect file's graph, then the idle call.
struct OpenSteps {
  double graphMs = 0;
  double idleMs = 0;
};

// The instrument as the plug-in opens it, with its kits loaded; fails loudly without them.
std::unique_ptr<CompoundModule> openInstrument(OpenSteps* steps = nullptr) {
  useContent();
  const auto start = std::chrono::steady_clock::now();
  auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
  std::string error;
  if (!root->openEffect("CommonFiles/Rhyvex3.enc", error))
    fail("the full content does not open from " + contentFolder() + ": " + error);
  const auto idle = std::chrono::steady_clock::now();
  root->onTimer();
  if (steps) {
    steps->graphMs = std::chrono::duration<double, std::milli>(idle - start).count();
    steps->idleMs = msSince(idle);
  }
  int loaded = 0;
  for (SamplerRx3* s : kitSamplers(*root)) loaded += s->getLibrary() ? 1 : 0;
  if (loaded == 0) fail("no kit sampler loaded a kit from " + contentFolder());
  return root;
}

// Bytes of the distinct whole decodes the kit samplers hold.
double decodedMegabytes(CompoundModule& root) {
  std::set<const DecodedSound*> seen;
  double bytes = 0;
  for (SamplerRx3* sampler : kitSamplers(root)) {
    if (!sampler->getLibrary()) continue;
    std::vector<Sample*> samples;
    for (const auto& set : sampler->getLibrary()->getSets()) set->collectSamples(samples);
    for (Sample* s : samples)
      if (auto* d = dynamic_cast<OnDemandSample*>(s); d && d->getWhole() && seen.insert(d->getWhole()).second)
        bytes += static_cast<double>(d->getWhole()->heldBytes());
  }
  return bytes / 1048576.0;
}

void BM_ContentOpenCold(benchmark::State& state) {
  for (auto _ : state) {
    const int stores = SharedDecodes::instance().getStores();
    const std::int64_t flacFrames = MyFlacDecoder::getFramesDecodedInProcess();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuMs();
    OpenSteps steps;
    auto root = openInstrument(&steps);
    state.counters["open_ms"] = msSince(start);
    state.counters["process_cpu_ms"] = processCpuMs() - cpuStart;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Pages the open backed, and the system's share of its processor time.
    state.counters["page_faults"] = static_cast<double>(after.ru_minflt - before.ru_minflt);
    state.counters["system_cpu_ms"] =
        static_cast<double>(after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e3 +
        static_cast<double>(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e3;
    state.counters["graph_ms"] = steps.graphMs;
    state.counters["idle_ms"] = steps.idleMs;
    state.counters["decodes"] = SharedDecodes::instance().getStores() - stores;
    // Every FLAC frame the open decoded, held or thrown away.
    state.counters["flac_Mframes"] =
        static_cast<double>(MyFlacDecoder::getFramesDecodedInProcess() - flacFrames) / 1e6;
    state.counters["kit_samplers"] = static_cast<double>(kitSamplers(*root).size());
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["kit_decodes_MB"] = decodedMegabytes(*root);
  }
}
BENCHMARK(BM_ContentOpenCold)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Opens after a first one, each timed to its first idle call; the closes are timed apart.
void BM_ContentOpenAgain(benchmark::State& state) {
  openInstrument();
  double closeMs = 0;
  for (auto _ : state) {
    auto root = openInstrument();
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    root.reset();
    closeMs += msSince(start);
    state.ResumeTiming();
  }
  state.counters["close_ms"] =
      closeMs / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ContentOpenAgain)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The kit each kit sampler shows, after a program.
std::vector<std::string> kitsOf(CompoundModule& root) {
  std::vector<std::string> kits;
  for (SamplerRx3* s : kitSamplers(root)) kits.push_back(s->getRequestedKit());
  return kits;
}

void changeProgram(CompoundModule& root, int index) {
  root.applyPresetByIndex(index);
  root.onTimer();
}

// The values of the graph's parameters, icons included.
std::vector<float> graphValues(CompoundModule& root) {
  std::vector<float> values;
  for (ADspParam* param : root.collectParams(true)) values.push_back(param->getValue());
  return values;
}

// Fails unless the change to `index` left it the selected program and every kit sampler with
// the kit it shows requested and, when the content has that kit, loaded.
void checkProgram(CompoundModule& root, int index) {
  const std::string name = root.getPresetList()[static_cast<size_t>(index)]->getName();
  if (root.getSelectedPresetIndex() != index)
    fail("the change to program " + std::to_string(index) + " (" + name + ") left program " +
         std::to_string(root.getSelectedPresetIndex()) + " selected");
  for (SamplerRx3* s : kitSamplers(root)) {
    const std::string shown = s->getInst()->getSelectedText();
    if (s->isLoadPending() || s->getRequestedKit() != shown ||
        (s->getKitList().count(shown) > 0 && !s->getLibrary()))
      fail("after the change to program " + name + " kit sampler " + s->getName() + " shows kit \"" + shown +
           "\" but holds \"" + s->getRequestedKit() + "\"" +
           (s->isLoadPending() ? ", its load pending" : ""));
  }
}

// Whether two programs hold different values (the entries a change applies).
bool programsDiffer(const CmPreset& a, const CmPreset& b) {
  auto applied = [](const CmPreset& preset) {
    std::vector<std::pair<std::string, float>> entries;
    for (const CmPresetParam& entry : preset.getParamEntries())
      if (entry.getApplies()) entries.emplace_back(entry.getName(), entry.getValue());
    for (const CmPresetStrParam& entry : preset.getStringEntries())
      entries.emplace_back(entry.getName() + "=" + entry.getText(), 0.0f);
    return entries;
  };
  return applied(a) != applied(b);
}

// Follows the graph's values over program changes: fails at a change between two programs
// that differ when the values stayed as they were, and at the end when no change changed one.
class ValueChanges {
 public:
  explicit ValueChanges(CompoundModule& root)
      : root_(root), before_(graphValues(root)), program_(root.getSelectedPresetIndex()) {}
  void afterChange(int index) {
    std::vector<float> now = graphValues(root_);
    const std::vector<CmPreset*> programs = root_.getPresetList();
    if (now != before_)
      ++changed_;
    else if (program_ >= 0 &&
             programsDiffer(*programs[static_cast<size_t>(program_)], *programs[static_cast<size_t>(index)]))
      fail("the change from program " + programs[static_cast<size_t>(program_)]->getName() + " to " +
           programs[static_cast<size_t>(index)]->getName() + " changed no value");
    ++changes_;
    before_ = std::move(now);
    program_ = index;
  }
  void require(const char* what) const {
    if (changed_ == 0)
      fail(std::string(what) + ": none of " + std::to_string(changes_) + " program changes changed a value");
  }

 private:
  CompoundModule& root_;
  std::vector<float> before_;
  int program_;  // the program before the next change; below 0 unknown
  int changes_ = 0, changed_ = 0;
};

// Program changes between two programs whose kit samplers play the same kits (the first
// such pair of the content), each a preset applied and the idle call that follows.
void BM_ProgramChangeSharingKits(benchmark::State& state) {
  auto root = openInstrument();
  const int programs = root->getPresetCount();
  if (programs < 2) fail("the content has fewer than two programs");
  std::vector<std::vector<std::string>> kits;
  std::vector<std::vector<float>> values;
  for (int p = 0; p < programs; ++p) {
    changeProgram(*root, p);
    checkProgram(*root, p);
    kits.push_back(kitsOf(*root));
    values.push_back(graphValues(*root));
  }
  // Two programs that differ in values, not in kits.
  int a = -1, b = -1;
  for (int i = 0; i < programs && a < 0; ++i)
    for (int j = i + 1; j < programs && a < 0; ++j)
      if (kits[static_cast<size_t>(i)] == kits[static_cast<size_t>(j)] &&
          values[static_cast<size_t>(i)] != values[static_cast<size_t>(j)])
        a = i, b = j;
  if (a < 0) fail("no two programs of the content share their kits and differ in values");
  changeProgram(*root, a);
  ValueChanges valueChanges(*root);
  double worst = 0;
  long long worstLarge = 0;
  int changes = 0;
  auto loads = [&root] {
    int n = 0;
    for (SamplerRx3* s : kitSamplers(*root)) n += s->getLoadCount();
    return n;
  };
  const int loadsBefore = loads();
  for (auto _ : state) {
    for (int target : {b, a}) {
      largeBytes = 0;
      const auto start = std::chrono::steady_clock::now();
      changeProgram(*root, target);
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      worstLarge = std::max(worstLarge, largeBytes.load());
      ++changes;
      state.PauseTiming();
      checkProgram(*root, target);
      if (kitsOf(*root) != kits[static_cast<size_t>(a)])
        fail("the change to program " + std::to_string(target) + " changed the kits");
      valueChanges.afterChange(target);
      state.ResumeTiming();
    }
  }
  valueChanges.require("BM_ProgramChangeSharingKits");
  state.counters["kit_loads_per_change"] = static_cast<double>(loads() - loadsBefore) / std::max(changes, 1);
  state.counters["programs"] = a * 100 + b;
  state.counters["worst_ms"] = worst;
  state.counters["worst_large_MB"] = static_cast<double>(worstLarge) / 1048576.0;
  state.counters["ms_per_change"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProgramChangeSharingKits)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Every program of the content in turn.
void BM_ProgramChangeAll(benchmark::State& state) {
  auto root = openInstrument();
  const int programs = root->getPresetCount();
  if (programs < 2) fail("the content has fewer than two programs");
  double worst = 0;
  long long worstLarge = 0;
  ValueChanges valueChanges(*root);
  std::set<std::vector<std::string>> kitSets;
  auto loads = [&root] {
    int n = 0;
    for (SamplerRx3* s : kitSamplers(*root)) n += s->getLoadCount();
    return n;
  };
  const int loadsBefore = loads();
  for (auto _ : state) {
    for (int p = 0; p < programs; ++p) {
      largeBytes = 0;
      const auto start = std::chrono::steady_clock::now();
      changeProgram(*root, p);
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      worstLarge = std::max(worstLarge, largeBytes.load());
      state.PauseTiming();
      checkProgram(*root, p);
      valueChanges.afterChange(p);
      kitSets.insert(kitsOf(*root));
      state.ResumeTiming();
    }
  }
  valueChanges.require("BM_ProgramChangeAll");
  // The distinct sets of kits the programs played, and the kit loads their changes ran.
  state.counters["kit_sets"] = static_cast<double>(kitSets.size());
  state.counters["kit_loads"] = static_cast<double>(loads() - loadsBefore);
  state.counters["programs"] = programs;
  state.counters["worst_ms"] = worst;
  state.counters["worst_large_MB"] = static_cast<double>(worstLarge) / 1048576.0;
}
BENCHMARK(BM_ProgramChangeAll)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The entries of a style choice that name a style of the content ("--" is none).
std::vector<int> contentStyles(const EnumParam& choice) {
  std::vector<int> out;
  for (int i = 1; i < choice.getEntryCount(); ++i)
    if (!choice.getEntryList()[static_cast<size_t>(i)].empty()) out.push_back(i);
  if (out.empty()) fail("the content has no SA style");
  return out;
}

int samplesWithData(const SampleLibrary& library) {
  std::vector<Sample*> samples;
  for (const auto& set : library.getSets()) set->collectSamples(samples);
  return static_cast<int>(std::count_if(samples.begin(), samples.end(), [](Sample* s) { return s->hasData(); }));
}

// Every SA style of the content loaded into the style-phrase sampler and back to none;
// each of the 75 phrase libraries of every style must hold a sample.
void BM_LoadSaStyle(benchmark::State& state) {
  useContent();
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  auto* sampler = new SamplerSa(SamplerSa::kTypeId, "SA", 44100, &root);
  root.addModule(sampler);
  const std::vector<int> styles = contentStyles(*sampler->getChoice());
  long samples = 0, libraries = 0;
  for (auto _ : state) {
    for (int style : styles) {
      sampler->getChoice()->setSelectedIndex(style);
      root.onTimer();
      for (int kind = 0; kind < 3; ++kind)
        for (int k = 0; k < SamplerSa::kVariations; ++k) {
          const SampleLibrary* library = sampler->getLibrary(kind, k);
          const int held = library ? samplesWithData(*library) : 0;
          if (held == 0)
            fail("SA style \"" + sampler->getChoice()->getSelectedText() + "\": phrase library " +
                 std::to_string(kind) + "/" + std::to_string(k) + " holds no sample");
          samples += held;
          ++libraries;
        }
      sampler->getChoice()->setSelectedIndex(0);
      root.onTimer();
    }
  }
  state.counters["styles"] = static_cast<double>(styles.size());
  state.counters["libraries/style"] = static_cast<double>(libraries) / static_cast<double>(state.iterations() * styles.size());
  state.counters["samples/style"] = static_cast<double>(samples) / static_cast<double>(state.iterations() * styles.size());
}
BENCHMARK(BM_LoadSaStyle)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The first SA style's loop phrases (dry with ambience) played by voices as a style plays
// them, a new phrase every bar of 2 s over the ones still sounding, eight at once: from
// decodes of the files held whole (arg 0) or from their packed forms, each voice decoding
// its own (arg 1, what the phrase samplers play). "x_realtime" is seconds of audio per
// second of processing (one core); "layers" the layers sounding in a block.
void BM_PhraseVoices(benchmark::State& state) {
  useContent();
  const bool packed = state.range(0) == 1;
  const std::vector<std::string> files = stk::loopPhrasesWithAmbience(8);
  if (files.size() < 16) fail("the content's SA styles hold fewer than 8 loop phrases with ambience");
  const auto held = packed ? PackedSample::packAhead(files) : std::vector<std::shared_ptr<const PackedFlac>>{};
  SampleLibrary library("phrases");
  for (size_t i = 0; i < files.size(); ++i)
    library.addSample(false, i % 2 == 1, -1, 0, 1, 36 + static_cast<int>(i / 2), files[i], false, 0.0f, 0.0f, 0, 127,
                      false, 0.0f, true);
  library.prepareDecodeBuffers(PhraseSampler::kVoices);
  if (packed != (library.getWindowPool() != nullptr)) fail("the phrases are not held as asked");
  constexpr int kFrames = 128;
  constexpr int kBar = 2 * 44100 / kFrames;
  VoicePool voices(PhraseSampler::kVoices);
  float dryL[kFrames], dryR[kFrames], ambL[kFrames], ambR[kFrames];
  long long blocks = 0, layers = 0;
  for (auto _ : state) {
    if (blocks % kBar == 0) {
      if (voices.size() >= 8) voices[0]->endNow();
      voices.acquire()->start(&library, 1, 36 + static_cast<int>(blocks / kBar % 8), 100, 0, 1.0f, 0.0f, 0.0f, 0);
    }
    std::fill(dryL, dryL + kFrames, 0.0f);
    std::fill(dryR, dryR + kFrames, 0.0f);
    std::fill(ambL, ambL + kFrames, 0.0f);
    std::fill(ambR, ambR + kFrames, 0.0f);
    voices.renderAll(kFrames, 44100.0f, dryL, dryR, ambL, ambR);
    benchmark::DoNotOptimize(dryL);
    for (int i = 0; i < voices.size(); ++i) layers += voices[i]->getLayerCount();
    ++blocks;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(blocks * kFrames) / 44100.0, benchmark::Counter::kIsRate);
  state.counters["layers"] = static_cast<double>(layers) / static_cast<double>(std::max(blocks, 1LL));
}
BENCHMARK(BM_PhraseVoices)->Arg(0)->Arg(1)->ArgName("packed")->MinTime(3.0)->Unit(benchmark::kMicrosecond);

// The SA style player's load of every SA style of the content in the idle call, and back
// to none; each of the 75 pattern files (25 loops, fills and half-time loops) must parse.
void BM_LoadStyle(benchmark::State& state) {
  useContent();
  plk::PlayerRig rig(MidiFilePlayer::kSaTypeId);
  EnumParam* style = rig.enumParam("Style");
  const std::vector<int> styles = contentStyles(*style);
  long files = 0;
  for (auto _ : state) {
    for (int next : styles) {
      style->setSelectedIndex(next);
      rig.player->tick(128);
      rig.root.onTimer();
      const StyleFileSet* set = rig.player->getFiles().published();
      if (!set) fail("SA style \"" + style->getSelectedText() + "\" published no files");
      for (const auto* list : {&set->loopFiles, &set->fillFiles, &set->halfFiles}) {
        if (list->size() != static_cast<size_t>(SamplerSa::kVariations))
          fail("SA style \"" + style->getSelectedText() + "\" has " + std::to_string(list->size()) + " files of a kind");
        for (const auto& file : *list)
          if (!file || !file->isLoaded()) fail("SA style \"" + style->getSelectedText() + "\": a pattern file did not load");
        files += static_cast<long>(list->size());
      }
      style->setSelectedIndex(0);
      rig.player->tick(128);
      rig.root.onTimer();
    }
  }
  state.counters["styles"] = static_cast<double>(styles.size());
  state.counters["files/style"] = static_cast<double>(files) / static_cast<double>(state.iterations() * styles.size());
}
BENCHMARK(BM_LoadStyle)->Arg(1)->ArgName("sa")->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Resident memory now, in megabytes.
double residentMegabytes() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Samples the style-phrase samplers hold in the libraries of their current variation.
int phraseSamples(CompoundModule& root) {
  int count = 0;
  for (ADspModule* m : root.collectAllModules())
    if (auto* sa = dynamic_cast<SamplerSa*>(m))
      for (int kind = 0; kind < 3; ++kind)
        if (SampleLibrary* library = sa->getLibrary(kind, std::max(0, sa->getVariationIndex()))) {
          std::vector<Sample*> samples;
          for (const auto& set : library->getSets()) set->collectSamples(samples);
          count += static_cast<int>(samples.size());
        }
  return count;
}

// Every program twice as a host changes them: the preset applied, the idle call that
// follows and the first block of the new program, timed together; resident memory after
// each change, and after the kit program the content opens on is current again. Fails
// when no program loaded a phrase.
void BM_ProgramChangePhrases(benchmark::State& state) {
  auto root = openInstrument();
  constexpr int kFrames = 128;
  root->getHostTimeInfo()->setOutputCount(2);
  root->getHostTimeInfo()->setMaxBlockSize(kFrames);
  root->setActive(true);
  float in[kFrames] = {}, left[kFrames] = {}, right[kFrames] = {};
  float* outs[2] = {left, right};
  root->process(in, in, outs, kFrames, true);
  const double loadMb = residentMegabytes();
  const double loadFramesMb = static_cast<double>(frame_memory::held()) / 1048576.0;
  frame_memory::resetPeak();
  const int programs = root->getPresetCount();
  const std::vector<CmPreset*> presets = root->getPresetList();
  double worst = 0, peak = loadMb, backMb = 0;
  std::string worstName;
  int phraseLoads = 0;
  ValueChanges valueChanges(*root);
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round)
      for (int p = 0; p < programs; ++p) {
        const auto start = std::chrono::steady_clock::now();
        changeProgram(*root, p);
        root->process(in, in, outs, kFrames, true);
        const double ms = msSince(start);
        state.PauseTiming();
        if (ms > worst) worst = ms, worstName = presets[static_cast<size_t>(p)]->getName();
        checkProgram(*root, p);
        valueChanges.afterChange(p);
        phraseLoads += phraseSamples(*root) > 0 ? 1 : 0;
        peak = std::max(peak, residentMegabytes());
        state.ResumeTiming();
      }
    changeProgram(*root, 0);
    root->process(in, in, outs, kFrames, true);
    // The next idle call, as a host makes it: the pages the change left for it go there.
    root->onTimer();
    root->process(in, in, outs, kFrames, true);
    backMb = residentMegabytes();
  }
  valueChanges.require("BM_ProgramChangePhrases");
  if (phraseLoads == 0) fail("no program of " + contentFolder() + " loaded a phrase");
  std::printf("program change to its first block: worst %.1f ms (%s); resident: load %.1f MB, peak %.1f MB, "
              "back on program 0 %.1f MB\n",
              worst, worstName.c_str(), loadMb, peak, backMb);
  state.counters["worst_ms"] = worst;
  state.counters["load_MB"] = loadMb;
  state.counters["peak_MB"] = peak;
  state.counters["back_MB"] = backMb;
  state.counters["back_vs_load"] = backMb / loadMb;
  state.counters["phrase_programs"] = phraseLoads;
  state.counters["max_rss_MB"] = peakMegabytes();
  // The decoded frames alone: at the load, at their peak over the changes, and back.
  state.counters["frames_load_MB"] = loadFramesMb;
  state.counters["frames_peak_MB"] = static_cast<double>(frame_memory::peak()) / 1048576.0;
  state.counters["frames_back_MB"] = static_cast<double>(frame_memory::held()) / 1048576.0;
}
BENCHMARK(BM_ProgramChangePhrases)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace content_load_bench

// The replacements pair malloc with free throughout; inlined, gcc cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = content_load_bench::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = content_load_bench::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return content_load_bench::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return content_load_bench::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
