// The full default content as the plug-in plays it: the modules the plug-in registers, the
// archives of the install folder (rhyvex_content_full, its path compiled in), the graph of
// "CommonFiles/Rhyvex3.enc" built and its kits loaded in the first idle call, and a drum
// pattern rendered through the whole graph in host blocks of 512 frames with denormals
// flushed. "x_realtime" is seconds of audio per second of processing (one core). The
// benchmark fails when the content does not open, a kit does not load or nothing sounds.
#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Denormals.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/WideKernels.h"
#include "modules/ModuleRegistry.h"
#include "samplers/SamplerRegistry.h"
#include "samplers/SamplerRx3.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace default_kit_bench {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kOutputs = 2;
constexpr int kSixteenth = kRate * 60 / 120 / 4;  // frames of a sixteenth at 120 bpm
constexpr int kBarFrames = 16 * kSixteenth;

struct Hit {
  int sixteenth;
  int status;  // note-on with the kit's channel: kick 1, snare 2, hat 10
  int note;
  int velocity;
};

// One bar: kick on 1 and 3 (and the "and" of 3), snare on 2 and 4, closed hat on every
// eighth; every note ends a sixteenth later.
const Hit kPattern[] = {
    {0, 0x90, 36, 120}, {8, 0x90, 36, 110}, {10, 0x90, 36, 90}, {4, 0x91, 38, 115},
    {12, 0x91, 38, 118}, {0, 0x99, 42, 80},  {2, 0x99, 42, 60},  {4, 0x99, 42, 80},
    {6, 0x99, 42, 60},   {8, 0x99, 42, 80},  {10, 0x99, 42, 60}, {12, 0x99, 42, 80},
    {14, 0x99, 42, 60},
};

// The plug-in's routing: MIDI channel 10 plays on engine channel 0.
int routingOf(int status) {
  const int channel = status & 0x0F;
  return channel == 9 ? 0 : channel;
}

// The plug-in's start: its modules, the install folder, the graph and the first idle call.
// Returns null with `error` set when any part of the content is missing.
std::unique_ptr<CompoundModule> openDefaultContent(std::string& error) {
  registerAllModules();
  registerSamplerModules();
  platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", RX_DEFAULT_CONTENT);
  DiskImageStore::setVirtualRoot("C:/RX3/");
  const DiskImageStore& store = DiskImageStore::instance(error);
  if (!error.empty()) return nullptr;
  if (store.getArchiveCount() < 4) {
    error = "the content folder " + std::string(RX_DEFAULT_CONTENT) + " holds " +
            std::to_string(store.getArchiveCount()) + " archives, not 4 (build rhyvex_content_full)";
    return nullptr;
  }
  auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", kRate, nullptr);
  if (!root->openEffect("CommonFiles/Rhyvex3.enc", error)) return nullptr;
  root->onTimer();  // the kits the graph names load
  int kits = 0;
  for (ADspModule* module : root->collectAllModules()) {
    auto* sampler = dynamic_cast<SamplerRx3*>(module);
    if (!sampler) continue;
    if (!sampler->getLibrary()) {
      error = "kit sampler " + sampler->getName() + " loaded no kit";
      return nullptr;
    }
    ++kits;
  }
  if (kits == 0) {
    error = "the graph has no kit sampler";
    return nullptr;
  }
  for (const EngineMessage& message : root->getMessages().takeCollected()) {
    error += message.caption + ": " + message.text + "\n";
  }
  if (!error.empty()) return nullptr;
  return root;
}

// Opened once for every run of the benchmark (the library runs it several times).
struct Instrument {
  Instrument() {
    root = openDefaultContent(error);
    if (!root) return;
    HostTimeInfo* time = root->getHostTimeInfo();
    time->setSampleRate(kRate);
    time->setMaxBlockSize(kBlock);
    time->setOutputCount(kOutputs);
    root->setSampleRate(kRate);
    root->reset();
    root->setActive(true);
  }
  std::unique_ptr<CompoundModule> root;
  std::string error;
};

// The pattern through the whole graph, one host block from `position` on; counts the
// notes sent and those a receiver took.
struct PatternPlayer {
  CompoundModule* root;
  std::vector<float> inL = std::vector<float>(kBlock), inR = std::vector<float>(kBlock);
  std::vector<std::vector<float>> out = std::vector<std::vector<float>>(kOutputs, std::vector<float>(kBlock));
  long notesTaken = 0;
  long notesSent = 0;

  void renderBlock(long long position) {
    const long long barStart = position / kBarFrames * kBarFrames;
    for (long long bar = barStart; bar < position + kBlock; bar += kBarFrames) {
      for (const Hit& hit : kPattern) {
        for (int off = 0; off < 2; ++off) {
          const long long at = bar + (hit.sixteenth + off) * kSixteenth;
          if (at < position || at >= position + kBlock) continue;
          const bool taken =
              !root->dispatchMidiEvent(off ? (hit.status & 0x0F) | 0x80 : hit.status, hit.note,
                                       off ? 0 : hit.velocity, static_cast<int>(at - position),
                                       routingOf(hit.status))
                   .empty();
          if (!off) {
            ++notesSent;
            notesTaken += taken;
          }
        }
      }
    }
    for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0f);
    float* outputs[kOutputs] = {out[0].data(), out[1].data()};
    root->process(inL.data(), inR.data(), outputs, kBlock, false);
  }
};

// With RX_RENDER_DUMP set to a file name, the first run writes the first 1,000 blocks of
// the pattern there (both outputs of a block in turn, as floats), so that two builds'
// renders can be compared byte for byte.
bool dumpRender(CompoundModule* root, const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  root->reset();
  PatternPlayer player{root};
  const ScopedFlushToZero flushToZero;
  bool written = true;
  for (long long block = 0; block < 1000 && written; ++block) {
    player.renderBlock(block * kBlock);
    for (const auto& channel : player.out)
      written = written && std::fwrite(channel.data(), sizeof(float), channel.size(), file) == channel.size();
  }
  return std::fclose(file) == 0 && written;
}

void renderDrumPattern(benchmark::State& state) {
  static Instrument instrument;
  CompoundModule* root = instrument.root.get();
  if (!root) {
    state.SkipWithError(("the default content does not open: " + instrument.error).c_str());
    return;
  }
  static bool dumped = false;
  if (const char* path = std::getenv("RX_RENDER_DUMP"); path && !dumped) {
    dumped = true;
    if (!dumpRender(root, path)) {
      state.SkipWithError((std::string("cannot write the render to ") + path).c_str());
      return;
    }
  }
  root->reset();

  PatternPlayer player{root};
  long long position = 0;  // frames into the pattern
  long long frames = 0;
  float peak = 0.0f;
  const ScopedFlushToZero flushToZero;
  for (auto _ : state) {
    player.renderBlock(position);
    if ((position / kBlock) % 16 == 0) {  // a sample of the blocks: the check costs little
      for (const auto& channel : player.out)
        for (float x : channel) peak = std::max(peak, std::fabs(x));
    }
    benchmark::DoNotOptimize(player.out[0].data());
    position += kBlock;
    frames += kBlock;
  }
  const long notesSent = player.notesSent, notesTaken = player.notesTaken;
  // The pattern must have played: every note taken by a receiver, and sound at the output.
  if (notesSent == 0 || notesTaken != notesSent || !(peak > 1e-3f) || !std::isfinite(peak)) {
    state.SkipWithError(("the pattern did not play: " + std::to_string(notesTaken) + " of " +
                         std::to_string(notesSent) + " notes taken, output peak " + std::to_string(peak))
                            .c_str());
    return;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
  state.counters["notes"] = static_cast<double>(notesSent);
  state.counters["peak"] = peak;
}
BENCHMARK(renderDrumPattern)->Unit(benchmark::kMicrosecond);

// The same on the SSE2 kernels, as a processor without AVX2 and FMA runs it.
void renderDrumPatternSse2(benchmark::State& state) {
  const wide_kernels::ScopedSetting sse2(false);
  renderDrumPattern(state);
}
BENCHMARK(renderDrumPatternSse2)->Unit(benchmark::kMicrosecond);

}  // namespace default_kit_bench
