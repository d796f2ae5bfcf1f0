// Kit sampler figures: one voice's cost per stereo frame (three interpolated layers,
// envelope, balance), 256 voices at 48 kHz in 128-frame blocks, the worst block when
// on-demand FLAC and Ogg voices start together, a decaying tail with and without
// flush-to-zero, and the time to load a kit.
#include "engine/kernel/Denormals.h"
#include "engine/kernel/HostTimeInfo.h"
#include "samplers/tests/SamplerTestKit.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

void BM_VoicePerStereoFrame(benchmark::State& state) {
  SampleLibrary library("bench");
  addThreeLayers(library, 36, true);
  library.setEnvelopeShape(0.3f);
  PlayingNote voice;
  float dl[128], dr[128], al[128], ar[128];
  long frames = 0;
  for (auto _ : state) {
    voice.start(&library, 1, 36, 70, 0, 1.0f, 0.0f, 0.0f, 0);
    for (int block = 0; block < 128; ++block) {
      voice.render(128, 48000.0f, dl, dr, al, ar);
      benchmark::DoNotOptimize(dl[0]);
    }
    frames += 128 * 128;
  }
  state.counters["layers"] = voice.getLayerCount();
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoicePerStereoFrame);

void BM_256VoicesAt48k(benchmark::State& state) {
  useContent();
  stk::KitRig rig(1);
  rig.out.inS->disconnect();
  rig.amb.inS->disconnect();
  rig.root.getHostTimeInfo()->setSampleRate(48000.0f);
  rig.load("Funk");
  const ScopedFlushToZero ftz;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Channels 1 to 8 (channel 10 would map the note).
    for (int i = 0; i < 1024 && rig.voiceCount() < 256; ++i) rig.note(0x90 + i % 8, 38, 40 + i % 80);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    rig.block();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    worst = std::max(worst, took.count());
  }
  state.counters["voices"] = rig.voiceCount();
  state.counters["worst_block_us"] = worst;
  state.counters["block_budget_us"] = 128.0 / 48000.0 * 1e6;
}
BENCHMARK(BM_256VoicesAt48k)->Unit(benchmark::kMicrosecond);

void BM_OnDemandVoicesStartingTogether(benchmark::State& state) {
  useContent();
  stk::KitRig rig(1);
  rig.out.inS->disconnect();
  rig.amb.inS->disconnect();
  rig.load("Funk");  // note 39 is an Ogg stream, decoded on demand
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.sampler->reset();
    for (int i = 0; i < 16; ++i) rig.note(0x90 + i, 39, 100);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    rig.block();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    worst = std::max(worst, took.count());
  }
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
  for (auto _ : state) {
    for (auto& v : voices) v->start(&library, 1, 36, 70, 0, 1.0f, 0.0f, 0.0f, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto& v : voices) v->render(128, 44100.0f, dl, dr, nullptr, nullptr);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    worst = std::max(worst, took.count());
    for (auto& v : voices) v->stop();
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
  for (auto _ : state) {
    std::unique_ptr<ScopedFlushToZero> ftz;
    if (flush) ftz = std::make_unique<ScopedFlushToZero>();
    voice.start(&library, 1, 36, 100, 0, 1.0f, 0.0f, 0.0f, 0);
    while (voice.getState() != PlayingNote::kFinished) voice.render(128, 44100.0f, l, r, nullptr, nullptr);
    benchmark::DoNotOptimize(l[0]);
  }
}
void BM_DecayingTailWithoutFlushToZero(benchmark::State& state) { decayingTail(state, false); }
void BM_DecayingTailWithFlushToZero(benchmark::State& state) { decayingTail(state, true); }
BENCHMARK(BM_DecayingTailWithoutFlushToZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecayingTailWithFlushToZero)->Unit(benchmark::kMillisecond);

void BM_LoadKit(benchmark::State& state) {
  useContent();
  stk::KitRig rig(1);
  for (auto _ : state) {
    rig.sampler->getInst()->selectText("Funk");
    rig.idle();
    state.PauseTiming();
    rig.sampler->getInst()->selectText("OFF");
    rig.idle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadKit)->Unit(benchmark::kMillisecond);

}  // namespace kit_sampler_bench
