// Pattern speed: parsing a dense MIDI file just under the 500000-byte limit, one swing
// pass over it, the per-block event query on its dense pattern, and a block of each
// phrase sampler with a phrase sounding. Loading an SA style is measured on the full
// content (content_load_bench), where every one of its phrase libraries holds samples.
#include "samplers/MidiFile.h"
#include "samplers/PhraseSampler.h"
#include "samplers/tests/PatternTestKit.h"
#include "samplers/tests/SamplerTestKit.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace pattern_bench {

const std::vector<uint8_t>& dense() {
  static const std::vector<uint8_t> bytes = ptk::fixture("dense.mid");
  return bytes;
}

// The dense file parsed, its track 10 selected; false (with the benchmark failed) when the
// fixture is missing or does not parse.
bool parseDense(benchmark::State& state, MidiFile& file) {
  if (dense().empty() || !file.parse(dense().data(), dense().size(), -1)) {
    state.SkipWithError(("smf_fixtures/dense.mid did not parse (" + std::to_string(dense().size()) + " bytes)").c_str());
    return false;
  }
  file.selectTrack(9);
  if (!file.getCurrentTrack()) {
    state.SkipWithError("smf_fixtures/dense.mid has no track 10");
    return false;
  }
  return true;
}

void BM_ParseDenseFile(benchmark::State& state) {
  {
    MidiFile file(44100, 4, false);
    if (!parseDense(state, file)) return;
  }
  for (auto _ : state) {
    MidiFile file(44100, 4, false);
    benchmark::DoNotOptimize(file.parse(dense().data(), dense().size(), -1));
  }
  state.counters["bytes"] = static_cast<double>(dense().size());
}
BENCHMARK(BM_ParseDenseFile)->Unit(benchmark::kMillisecond);

void BM_SwingDenseTrack(benchmark::State& state) {
  MidiFile file(44100, 4, false);
  if (!parseDense(state, file)) return;
  float amount = 0.0f;
  for (auto _ : state) {
    file.getCurrentTrack()->applySwing(amount);
    amount = amount == 0.0f ? 0.5f : 0.0f;
  }
}
BENCHMARK(BM_SwingDenseTrack)->Unit(benchmark::kMillisecond);

// One 128-frame block at 120 BPM and 44.1 kHz: every event the block holds.
void BM_NextDueEventPerBlock(benchmark::State& state) {
  MidiFile file(44100, 4, false);
  if (!parseDense(state, file)) return;
  MidiTrack* track = file.getCurrentTrack();
  const double block = 128.0 / 44100.0 * 2.0;
  // The track gives its events: a bar's worth of blocks before the timed run.
  long events = 0;
  track->restart(0.0);
  for (int i = 0; i < 700; ++i) {
    bool more = true, held = false;
    float frame = 0.0f;
    while (more)
      if (track->nextDueEvent(120.0, block, frame, more, held)) ++events;
  }
  if (events == 0) {
    state.SkipWithError("the dense track gave no event in a bar");
    return;
  }
  track->restart(0.0);
  events = 0;
  for (auto _ : state) {
    bool more = true, held = false;
    float frame = 0.0f;
    while (more)
      if (track->nextDueEvent(120.0, block, frame, more, held)) ++events;
  }
  state.counters["events/block"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NextDueEventPerBlock);

// One block of a phrase sampler with the stack `pad` bytes lower: where its block buffers
// land depends on how deep its caller sits, and a clear that gcc inlines as a string store
// runs slower into a start off a cache line.
__attribute__((noinline)) void blockWithStackPad(ADspModule& sampler, int pad) {
  char* below = static_cast<char*>(__builtin_alloca(static_cast<size_t>(pad) + 1));
  benchmark::DoNotOptimize(below);
  sampler.processBlock(128);
}

// A phrase sampler of a loaded style, its outputs unconnected, playing phrase `note` on
// channel 1 and restarting it when it ends, in 128-frame blocks called from the stack
// offset of the argument (0, 16, 32, 48). `setUp` chooses the variation and such.
template <class S, class SetUp>
void phraseBlock(benchmark::State& state, const char* style, int note, SetUp setUp) {
  stk::useKitContent();
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  auto* sampler = new S(S::kTypeId, "Phrases", 44100, &root);
  root.addModule(sampler);
  sampler->getChoice()->selectText(style);
  root.onTimer();
  setUp(*sampler);
  sampler->tick(128);
  const int pad = static_cast<int>(state.range(0));
  long blocks = 0, sounded = 0;
  for (auto _ : state) {
    if (sampler->getVoices().empty()) root.dispatchMidiEvent(0x90, note, 100, 0, 0);
    blockWithStackPad(*sampler, pad);
    ++blocks;
    sounded += sampler->getVoices().empty() ? 0 : 1;
  }
  if (blocks == 0 || sounded < blocks * 9 / 10) {
    state.SkipWithError(("a phrase of \"" + std::string(style) + "\" sounded in " + std::to_string(sounded) +
                         " of " + std::to_string(blocks) + " blocks")
                            .c_str());
    return;
  }
  state.counters["ns_per_block"] =
      benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Loop phrase 2 (a dry and an ambience sample) with the ambience split off: both into
// the dry outputs.
void BM_StylePhraseBlock(benchmark::State& state) {
  phraseBlock<SamplerSa>(state, "Motown  Groove", 37, [](SamplerSa&) {});
}
BENCHMARK(BM_StylePhraseBlock)->DenseRange(0, 48, 16);

void BM_PercussionPhraseBlock(benchmark::State& state) {
  phraseBlock<SamplerPa>(state, "Shaker T", 36, [](SamplerPa& s) { s.setVariation(1); });
}
BENCHMARK(BM_PercussionPhraseBlock)->DenseRange(0, 48, 16);

}  // namespace pattern_bench
