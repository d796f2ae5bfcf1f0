// The full default content as the plug-in plays it: the modules the plug-in registers, the
// archives of the install folder (rhyvex_content_full, its path compiled in), the graph of
// "CommonFiles/Rhyvex3.enc" built and its kits loaded in the first idle call, rendered
// through the whole graph in host blocks of 512 frames with denormals flushed: a drum
// pattern sent as MIDI (renderDrumPattern), and the plug-in's own path as `make demo` plays
// it, program 0 with its style player in host sync (BM_PluginPath). "x_realtime" is seconds
// of audio per second of processing (one core). The benchmarks fail when the content does
// not open, a kit does not load or nothing sounds.
#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Denormals.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/WideKernels.h"
#include "modules/ModuleRegistry.h"
#include "modules/OutputRouters.h"
#include "samplers/SampleLibrary.h"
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

constexpr long long kCheckedBlocks = 1000;

// As the plug-in switches on: the graph reset, then processing on (the engine's FIFO starts
// again, so that no output of before the reset is still to come).
void switchOn(CompoundModule* root) {
  root->reset();
  root->setActive(true);
}

// A switch on with the kits' round robins back on their first alternatives, as the content
// was opened: a reset leaves them where the last render left them.
void switchOnAsOpened(CompoundModule* root) {
  for (ADspModule* module : root->collectAllModules())
    if (auto* kit = dynamic_cast<SamplerRx3*>(module); kit && kit->getLibrary())
      kit->getLibrary()->restartTurns();
  switchOn(root);
}

// Peak and energy of both outputs of a host block.
struct BlockLevel {
  float peak = 0.0f;
  double energy = 0.0;
};

BlockLevel levelOf(const std::vector<std::vector<float>>& out) {
  BlockLevel level;
  for (const auto& channel : out)
    for (float x : channel) {
      level.peak = std::max(level.peak, std::fabs(x));
      level.energy += static_cast<double>(x) * x;
    }
  return level;
}

// The level of the first `blocks` blocks of a render, from the levels of its blocks.
BlockLevel levelOfFirst(const std::vector<BlockLevel>& levels, size_t blocks) {
  BlockLevel all;
  for (size_t i = 0; i < blocks && i < levels.size(); ++i) {
    all.peak = std::max(all.peak, levels[i].peak);
    all.energy += levels[i].energy;
  }
  return all;
}

// The first 1,000 blocks of the pattern from a reset, as the timed blocks must play them;
// with a file name, also written there (both outputs of a block in turn, as floats), so
// that two builds' renders can be compared byte for byte. False when the file fails.
bool renderReference(CompoundModule* root, const char* path, std::vector<BlockLevel>& levels) {
  std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
  if (path && !file) return false;
  switchOnAsOpened(root);
  PatternPlayer player{root};
  const ScopedFlushToZero flushToZero;
  bool written = true;
  levels.clear();
  for (long long block = 0; block < kCheckedBlocks; ++block) {
    player.renderBlock(block * kBlock);
    levels.push_back(levelOf(player.out));
    if (file)
      for (const auto& channel : player.out)
        written = written && std::fwrite(channel.data(), sizeof(float), channel.size(), file) == channel.size();
  }
  return !file || (std::fclose(file) == 0 && written);
}

// The timed blocks start from a reset of the graph that earlier runs played, the kits' round
// robins restarted; they must be the reference render (and so the dump), or the figure is
// of another sound.
void renderDrumPattern(benchmark::State& state) {
  static Instrument instrument;
  CompoundModule* root = instrument.root.get();
  if (!root) {
    state.SkipWithError(("the default content does not open: " + instrument.error).c_str());
    return;
  }
  static bool dumped = false;
  const char* path = std::getenv("RX_RENDER_DUMP");
  if (dumped) path = nullptr;
  dumped = dumped || path;
  std::vector<BlockLevel> reference;
  if (!renderReference(root, path, reference)) {
    state.SkipWithError((std::string("cannot write the render to ") + path).c_str());
    return;
  }
  switchOnAsOpened(root);

  PatternPlayer player{root};
  long long position = 0;  // frames into the pattern
  long long frames = 0;
  float peak = 0.0f;
  std::vector<BlockLevel> timed;
  timed.reserve(kCheckedBlocks);
  const ScopedFlushToZero flushToZero;
  for (auto _ : state) {
    player.renderBlock(position);
    if (position / kBlock < kCheckedBlocks) {
      timed.push_back(levelOf(player.out));
      peak = std::max(peak, timed.back().peak);
    } else if ((position / kBlock) % 16 == 0) {  // a sample of the blocks: the check costs little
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
  const BlockLevel heard = levelOfFirst(timed, timed.size());
  const BlockLevel expected = levelOfFirst(reference, timed.size());
  if (heard.peak != expected.peak || heard.energy != expected.energy) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "the timed blocks are not the reference render: over the first %zu blocks peak %.6g and "
                  "energy %.9g, where the render from a new reset gives %.6g and %.9g",
                  timed.size(), heard.peak, heard.energy, expected.peak, expected.energy);
    state.SkipWithError(text);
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

// The plug-in's own path, as `make demo` plays it in the Kzo test host: switched on with one
// output pair (host and routers), 512-frame blocks, program 0 ("Rock 8ths" on the Studio
// kits, its style player on channel 10) chosen and applied at the idle calls that follow,
// then the host's transport playing at 120 BPM in 4/4, which the player follows (host
// sync). Each block does what the plug-in's process call does: the host's time into the
// engine, the engine's output buffers cleared (its inputs stay silent), the graph run, its
// outputs added into the host's, its MIDI output taken.
struct PluginPath {
  PluginPath() {
    root = openDefaultContent(error);
    if (!root) return;
    std::vector<CompoundModule*> compounds;
    root->collectCompoundModules(compounds);
    for (CompoundModule* compound : compounds)
      if (auto* router = dynamic_cast<MultiChannelOut24Stereo*>(compound->findMultiChannelOut()))
        router->setOutputCount(kOutputs / 2);
    for (ADspModule* module : root->collectAllModules())
      if (auto* sampler = dynamic_cast<SamplerRx3*>(module)) kits.push_back(sampler);
    HostTimeInfo* time = root->getHostTimeInfo();
    time->setSampleRate(kRate);
    time->setMaxBlockSize(kBlock);
    time->setOutputCount(kOutputs);
    root->setSampleRate(kRate);
    root->reset();
    root->setActive(true);
    // Four blocks with the transport stopped, then program 0 at the timer's next turn and
    // three more turns, in which the player's style loads; then the transport starts.
    for (int i = 0; i < 4; ++i) renderBlock();
    root->onTimer();
    root->applyPresetByIndex(0);
    for (int i = 0; i < 3; ++i) root->onTimer();
    playing = true;
  }

  // The host's time as the plug-in reads it: while playing, the position in quarters and
  // the start of its bar; else no position.
  void readHostTime() {
    HostTimeInfo* time = root->getHostTimeInfo();
    time->setTempo(kTempo);
    if (playing) {
      const double quarters = static_cast<double>(position) / kRate * kTempo / 60.0;
      time->setBarStart(std::floor(quarters / 4.0) * 4.0);
      time->setPpqPosition(quarters);
    } else {
      time->setPpqPosition(-1.0);
    }
    time->setPlaying(playing);
    time->setTimeSigNumerator(4);
    time->setTimeSigDenominator(4);
  }

  void renderBlock() {
    const ScopedFlushToZero flushToZero;
    readHostTime();
    for (auto& channel : mix) std::fill(channel.begin(), channel.end(), 0.0f);
    float* outputs[kOutputs] = {mix[0].data(), mix[1].data()};
    root->setHostCallPart(0, kBlock);
    root->process(inL.data(), inR.data(), outputs, kBlock, false);
    for (int c = 0; c < kOutputs; ++c) {
      std::fill(host[c].begin(), host[c].end(), 0.0f);
      for (int i = 0; i < kBlock; ++i) host[c][i] += mix[c][i];
    }
    if (!root->getMidiOutEventList().empty()) root->clearMidiOutEvents();
    if (playing) position += kBlock;
  }

  int voices() const {
    int n = 0;
    for (const SamplerRx3* kit : kits) n += kit->getVoices().size();
    return n;
  }

  static constexpr double kTempo = 120.0;
  std::unique_ptr<CompoundModule> root;
  std::string error;
  std::vector<SamplerRx3*> kits;
  bool playing = false;
  long long position = 0;  // host frames since the transport started
  std::vector<float> inL = std::vector<float>(kBlock), inR = std::vector<float>(kBlock);
  std::vector<std::vector<float>> mix = std::vector<std::vector<float>>(kOutputs, std::vector<float>(kBlock));
  std::vector<std::vector<float>> host = std::vector<std::vector<float>>(kOutputs, std::vector<float>(kBlock));
};

// With RX_RENDER_DUMP set to FILE, the first run writes the first 1,000 blocks of the
// plug-in's path from the transport's start to FILE.plugin, as renderReference does.
bool dumpPluginRender(PluginPath& path, const std::string& file) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  bool written = true;
  for (int block = 0; block < 1000 && written; ++block) {
    path.renderBlock();
    for (const auto& channel : path.host)
      written = written && std::fwrite(channel.data(), sizeof(float), channel.size(), out) == channel.size();
  }
  return std::fclose(out) == 0 && written;
}

void BM_PluginPath(benchmark::State& state) {
  static PluginPath path;
  if (!path.root) {
    state.SkipWithError(("the default content does not open: " + path.error).c_str());
    return;
  }
  static bool dumped = false;
  if (const char* file = std::getenv("RX_RENDER_DUMP"); file && !dumped) {
    dumped = true;
    if (!dumpPluginRender(path, std::string(file) + ".plugin")) {
      state.SkipWithError((std::string("cannot write the render to ") + file + ".plugin").c_str());
      return;
    }
  }
  long long frames = 0, blocks = 0, voiceBlocks = 0, voices = 0;
  float peak = 0.0f;
  for (auto _ : state) {
    path.renderBlock();
    if (blocks++ % 16 == 0) {  // a sample of the blocks: the check costs little
      const int sounding = path.voices();
      voices += sounding;
      voiceBlocks += sounding > 0;
      for (const auto& channel : path.host)
        for (float x : channel) peak = std::max(peak, std::fabs(x));
    }
    benchmark::DoNotOptimize(path.host[0].data());
    frames += kBlock;
  }
  // The style must have played: voices sounding and sound at the host's outputs.
  if (voiceBlocks == 0 || !(peak > 1e-3f) || !std::isfinite(peak)) {
    state.SkipWithError(("the style did not play: voices in " + std::to_string(voiceBlocks) + " of " +
                         std::to_string((blocks + 15) / 16) + " blocks sampled, output peak " + std::to_string(peak))
                            .c_str());
    return;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
  state.counters["voices"] = static_cast<double>(voices) / static_cast<double>((blocks + 15) / 16);
  state.counters["peak"] = peak;
}
BENCHMARK(BM_PluginPath)->Unit(benchmark::kMicrosecond);

// The same on the SSE2 kernels.
void BM_PluginPathSse2(benchmark::State& state) {
  const wide_kernels::ScopedSetting sse2(false);
  BM_PluginPath(state);
}
BENCHMARK(BM_PluginPathSse2)->Unit(benchmark::kMicrosecond);

}  // namespace default_kit_bench
