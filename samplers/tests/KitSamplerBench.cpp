// Kit sampler figures: one voice's cost per stereo frame (three interpolated layers,
// envelope, balance), sixteen one-layer voices at step 1, an idle sampler's block, a
// sampler's block with one voice from each stack offset, 256 voices at 48 kHz in 128-frame
// blocks, the worst block when on-demand FLAC and Ogg voices start together, a decaying
// tail with and without flush-to-zero, and the time to load a kit.
#include "engine/kernel/Denormals.h"
#include "engine/kernel/HostTimeInfo.h"
#include "samplers/tests/SamplerTestKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <filesystem>

namespace kit_sampler_bench {

// The benchmark runs from anywhere: the fixtures lie beside the program.
std::string besideProgram(const std::string& name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

void useContent() {
  static const bool done = [] {
    platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", besideProgram("kit_content"));
    DiskImageStore::setVirtualRoot("C:/RX3/");
    return true;
  }();
  (void)done;
}

const std::string& flac16() {
  static const std::string path = besideProgram("sample_fixtures/f16_st.flac");
  return path;
}

// Two crossfading dry layers and an ambience layer answer velocity 70.
void addThreeLayers(SampleLibrary& library, int note, bool decodeNow) {
  library.addSample(true, false, -1, 0, 0, note, flac16(), false, 0, 0, 0, 80, false, 0.3f, decodeNow);
  library.addSample(true, false, -1, 0, 0, note, flac16(), false, 0, -3, 60, 127, false, 0.3f, decodeNow);
  library.addSample(true, true, -1, 0, 0, note, flac16(), false, 0, -17, 0, 127, false, 0, decodeNow);
}

// Voices of the kit sampler that play and are not being released (a released voice fades
// out within a few milliseconds; a finished one stays listed until the next block).
int sounding(const stk::KitRig& rig) {
  int n = 0;
  for (int i = 0; i < rig.voiceCount(); ++i) n += rig.voice(i)->getState() == PlayingNote::kPlaying;
  return n;
}

float peakOf(const float* x, int n) {
  float peak = 0.0f;
  for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

void BM_VoicePerStereoFrame(benchmark::State& state) {
  SampleLibrary library("bench");
  addThreeLayers(library, 36, true);
  library.setEnvelopeShape(0.3f);
  PlayingNote voice;
  float dl[128], dr[128], al[128], ar[128];
  long frames = 0;
  bool heldThrough = true;
  float peak = 0.0f;
  for (auto _ : state) {
    voice.start(&library, 1, 36, 70, 0, 1.0f, 0.0f, 0.0f, 0);
    for (int block = 0; block < 128; ++block) {
      std::fill(dl, dl + 128, 0.0f);
      voice.render(128, 48000.0f, dl, dr, al, ar);
      benchmark::DoNotOptimize(dl[0]);
    }
    heldThrough = heldThrough && voice.getState() == PlayingNote::kPlaying;
    peak = std::max(peak, peakOf(dl, 128));
    frames += 128 * 128;
  }
  // Three layers, interpolated (44.1 kHz samples at 48 kHz), sounding through every block.
  if (voice.getLayerCount() != 3 || !heldThrough || !(peak > 0.0f)) {
    state.SkipWithError(("the voice did not play three layers through the run: " +
                         std::to_string(voice.getLayerCount()) + " layers, peak " + std::to_string(peak))
                            .c_str());
    return;
  }
  state.counters["layers"] = voice.getLayerCount();
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoicePerStereoFrame);

// Sixteen voices of 16-bit layers at the samples' own rate (step 1, as the default content
// plays), started a block apart and restarted as they end: the cost of one voice in one
// block. With two layers, a dry and an ambience one, both into the dry outputs (the kit
// samplers' outputs without the ambience split).
void sixteenVoicesAtUnitStep(benchmark::State& state, int layers) {
  SampleLibrary library("bench");
  library.addSample(true, false, -1, 0, 0, 36, flac16(), false, 0, 0, 0, 127, false, 0, true);
  if (layers == 2) library.addSample(true, true, -1, 0, 0, 36, flac16(), false, 0, -17, 0, 127, false, 0, true);
  constexpr int kVoices = 16;
  PlayingNote voices[kVoices];
  float dl[128], dr[128];
  long renders = 0;
  bool unitStep = true;
  float peak = 0.0f;
  int next = 0;
  for (auto _ : state) {
    PlayingNote& v = voices[next];
    if (v.getState() == PlayingNote::kFinished) v.start(&library, 1, 36, 100, 0, 1.0f, 0.0f, 0.0f, 0);
    next = (next + 1) % kVoices;
    std::fill(dl, dl + 128, 0.0f);
    std::fill(dr, dr + 128, 0.0f);
    for (PlayingNote& voice : voices) {
      if (voice.getState() == PlayingNote::kFinished) continue;
      voice.render(128, 44100.0f, dl, dr, nullptr, nullptr);
      ++renders;
    }
    benchmark::DoNotOptimize(dl[0]);
    peak = std::max(peak, peakOf(dl, 128));
    unitStep = unitStep && voices[0].getSpeed() == 1.0f;
  }
  if (!unitStep || !(peak > 0.0f) || voices[0].getLayerCount() != layers ||
      voices[0].getLayer(0)->getSampleRate() != 44100) {
    state.SkipWithError("the voices did not sound their layers at step 1");
    return;
  }
  state.counters["ns_per_voice_block"] =
      benchmark::Counter(static_cast<double>(renders), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_SixteenVoicesAtUnitStep(benchmark::State& state) { sixteenVoicesAtUnitStep(state, 1); }
BENCHMARK(BM_SixteenVoicesAtUnitStep);
void BM_SixteenTwoLayerVoicesAtUnitStep(benchmark::State& state) { sixteenVoicesAtUnitStep(state, 2); }
BENCHMARK(BM_SixteenTwoLayerVoicesAtUnitStep);

// A kit sampler with a kit and no voice, as most of an instrument's samplers are in any
// block: what its block costs.
void BM_IdleKitSamplerBlock(benchmark::State& state) {
  useContent();
  stk::KitRig rig(1);
  rig.load("Funk");
  for (auto _ : state) rig.block();
  if (!rig.sampler->getLibrary() || rig.voiceCount() != 0 || !rig.sampler->getOutIdle() || !rig.out.blocks.empty()) {
    state.SkipWithError("the sampler was not idle with a kit loaded");
    return;
  }
}
BENCHMARK(BM_IdleKitSamplerBlock);

// One block with the stack `pad` bytes lower. Where a module's block buffers land depends
// on how deep its caller sits; a clear that gcc inlines as a string store runs slower into
// a start off a cache line.
__attribute__((noinline)) void blockWithStackPad(stk::KitRig& rig, int pad) {
  char* below = static_cast<char*>(__builtin_alloca(static_cast<size_t>(pad) + 1));
  benchmark::DoNotOptimize(below);
  rig.block();
}

// A kit sampler with one snare voice sounding, restarted as it ends, in 128-frame blocks,
// called from each of the four 16-byte stack offsets within a cache line (the argument):
// the block's own work around its voices (clearing the outputs, handing them on) weighs
// here against one voice's.
void BM_KitSamplerBlockWithOneVoice(benchmark::State& state) {
  useContent();
  stk::KitRig rig(1);
  rig.out.inS->disconnect();
  rig.amb.inS->disconnect();
  rig.load("Funk");
  const int pad = static_cast<int>(state.range(0));
  long blocks = 0, sounded = 0, notes = 0;
  for (auto _ : state) {
    if (sounding(rig) == 0) notes += rig.note(0x90, 38, 100);
    blockWithStackPad(rig, pad);
    ++blocks;
    sounded += rig.sampler->getOutIdle() ? 0 : 1;
  }
  if (blocks == 0 || sounded < blocks * 9 / 10) {
    state.SkipWithError(("the sampler sounded in " + std::to_string(sounded) + " of " + std::to_string(blocks) +
                         " blocks")
                            .c_str());
    return;
  }
  state.counters["ns_per_block"] =
      benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["blocks_per_note"] = notes > 0 ? static_cast<double>(blocks) / static_cast<double>(notes) : 0.0;
}
BENCHMARK(BM_KitSamplerBlockWithOneVoice)->DenseRange(0, 48, 16);

void BM_256VoicesAt48k(benchmark::State& state) {
  useContent();
  stk::KitRig rig(1);
  rig.out.inS->disconnect();
  rig.amb.inS->disconnect();
  rig.root.getHostTimeInfo()->setSampleRate(48000.0f);
  rig.load("Funk");
  const ScopedFlushToZero ftz;
  double worst = 0, total = 0;
  int fewest = SamplerRx3::kVoices;
  long blocks = 0;
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Notes on channels 1 to 8 (channel 10 would map the note) at one velocity: a note
    // takes over only voices of its note and channel with a lower velocity, so every
    // voice keeps sounding until its samples end.
    for (int tries = 0; tries < 1024 && sounding(rig) < SamplerRx3::kVoices; ++tries, ++next)
      rig.note(0x90 + next % 8, 38, 90, next % 128);
    fewest = std::min(fewest, sounding(rig));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    rig.block();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    worst = std::max(worst, took.count());
    total += took.count();
    ++blocks;
  }
  const double budget = 128.0 / 48000.0 * 1e6;
  if (fewest < SamplerRx3::kVoices) {
    state.SkipWithError(("only " + std::to_string(fewest) + " voices sounded in a block, not 256").c_str());
    return;
  }
  state.counters["voices"] = fewest;
  state.counters["mean_block_us"] = total / static_cast<double>(blocks);
  state.counters["mean_block_pct"] = 100.0 * total / static_cast<double>(blocks) / budget;
  state.counters["ns_per_voice_frame"] = 1000.0 * total / static_cast<double>(blocks) / (128.0 * fewest);
  state.counters["worst_block_us"] = worst;
  state.counters["block_budget_us"] = budget;
}
BENCHMARK(BM_256VoicesAt48k)->Unit(benchmark::kMicrosecond);

void BM_OnDemandVoicesStartingTogether(benchmark::State& state) {
  useContent();
  stk::KitRig rig(1);
  rig.out.inS->disconnect();
  rig.amb.inS->disconnect();
  rig.load("Funk");  // note 39 is an Ogg stream, decoded on demand
  double worst = 0;
  int fewest = 16;
  for (auto _ : state) {
    state.PauseTiming();
    rig.sampler->reset();
    // Channels 1 to 9 and 11 to 16 (channel 10 maps the note; 16 holds the mute key of
    // another note): fifteen voices.
    for (int i = 0; i < 16; ++i)
      if (i != 9) rig.note(0x90 + i, 39, 100);
    fewest = std::min(fewest, sounding(rig));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    rig.block();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    worst = std::max(worst, took.count());
  }
  if (fewest < 15) {
    state.SkipWithError(("only " + std::to_string(fewest) + " Ogg voices started, not 15").c_str());
    return;
  }
  state.counters["voices"] = fewest;
  state.counters["worst_block_us"] = worst;
}
BENCHMARK(BM_OnDemandVoicesStartingTogether)->Unit(benchmark::kMicrosecond);

void BM_OnDemandFlacVoicesStartingTogether(benchmark::State& state) {
  SampleLibrary library("bench");
  addThreeLayers(library, 36, false);
  library.prepareDecodeBuffers(64);
  std::vector<std::unique_ptr<PlayingNote>> voices;
  for (int i = 0; i < 16; ++i) voices.push_back(std::make_unique<PlayingNote>());
  float dl[128], dr[128];
  double worst = 0;
  float peak = 0.0f;
  int fewestLayers = 3;
  for (auto _ : state) {
    for (auto& v : voices) v->start(&library, 1, 36, 70, 0, 1.0f, 0.0f, 0.0f, 0);
    std::fill(dl, dl + 128, 0.0f);
    const auto start = std::chrono::steady_clock::now();
    for (auto& v : voices) v->render(128, 44100.0f, dl, dr, nullptr, nullptr);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    worst = std::max(worst, took.count());
    peak = std::max(peak, peakOf(dl, 128));
    for (auto& v : voices) {
      fewestLayers = std::min(fewestLayers, v->getLayerCount());
      v->stop();
    }
  }
  if (fewestLayers < 3 || !(peak > 0.0f)) {
    state.SkipWithError("the sixteen FLAC voices did not sound with three layers each");
    return;
  }
  state.counters["worst_block_us"] = worst;
}
BENCHMARK(BM_OnDemandFlacVoicesStartingTogether)->Unit(benchmark::kMicrosecond);

// Ten seconds of a constant sound decaying toward 0: the gain passes through denormal
// numbers unless they are flushed.
void decayingTail(benchmark::State& state, bool flush) {
  static const std::string wav = [] {
    const std::string dir = stk::scratch("bench");
    return stk::constantWav(dir, "long.wav", 0.5f, 0.5f, 441000);
  }();
  SampleLibrary library("bench");
  library.addSample(true, false, -1, 0, 0, 36, wav, false, 0, 0, 0, 127, false, 0, true);
  library.setEnvelopeShape(0.0f);
  PlayingNote voice;
  float l[128], r[128];
  long blocks = 0;
  for (auto _ : state) {
    std::unique_ptr<ScopedFlushToZero> ftz;
    if (flush) ftz = std::make_unique<ScopedFlushToZero>();
    voice.start(&library, 1, 36, 100, 0, 1.0f, 0.0f, 0.0f, 0);
    while (voice.getState() != PlayingNote::kFinished) {
      voice.render(128, 44100.0f, l, r, nullptr, nullptr);
      ++blocks;
    }
    benchmark::DoNotOptimize(l[0]);
  }
  // Ten seconds a run: 3446 blocks of 128 frames.
  const long perRun = state.iterations() > 0 ? blocks / static_cast<long>(state.iterations()) : 0;
  if (perRun < 441000 / 128) {
    state.SkipWithError(("the tail ran " + std::to_string(perRun) + " blocks, not ten seconds").c_str());
    return;
  }
  state.counters["blocks"] = static_cast<double>(perRun);
}
void BM_DecayingTailWithoutFlushToZero(benchmark::State& state) { decayingTail(state, false); }
void BM_DecayingTailWithFlushToZero(benchmark::State& state) { decayingTail(state, true); }
BENCHMARK(BM_DecayingTailWithoutFlushToZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecayingTailWithFlushToZero)->Unit(benchmark::kMillisecond);

void BM_LoadKit(benchmark::State& state) {
  useContent();
  stk::KitRig rig(1);
  bool loaded = true;
  for (auto _ : state) {
    rig.sampler->getInst()->selectText("Funk");
    rig.idle();
    state.PauseTiming();
    loaded = loaded && rig.sampler->getLibrary() && rig.sampler->getLibrary()->hasSample(1, 38);
    rig.sampler->getInst()->selectText("OFF");
    rig.idle();
    state.ResumeTiming();
  }
  if (!loaded) state.SkipWithError("the kit \"Funk\" did not load its snare");
}
BENCHMARK(BM_LoadKit)->Unit(benchmark::kMillisecond);

}  // namespace kit_sampler_bench
