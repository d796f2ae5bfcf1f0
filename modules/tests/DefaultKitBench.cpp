// The default content as the plug-in plays it: the archives opened natively, the graph of
// "CommonFiles/Rhyvex3.enc" built, and a drum pattern rendered through the whole graph in
// host blocks of 512 frames. The "realtime" counter is seconds of audio per second of
// processing (one core).
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/tests/EffectTestKit.h"
#include "modules/ModuleRegistry.h"

#include <benchmark/benchmark.h>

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

void renderDrumPattern(benchmark::State& state) {
  registerAllModules();
  auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", kRate, nullptr);
  {
    et::ArchiveSource content(RX_DEFAULT_CONTENT);
    et::UseSource use(content);
    std::string error;
    if (!root->openEffect("CommonFiles/Rhyvex3.enc", error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  HostTimeInfo* time = root->getHostTimeInfo();
  time->setSampleRate(kRate);
  time->setMaxBlockSize(kBlock);
  time->setOutputCount(kOutputs);
  root->setSampleRate(kRate);
  root->reset();
  root->setActive(true);

  std::vector<float> inL(kBlock, 0.0f), inR(kBlock, 0.0f);
  std::vector<std::vector<float>> out(kOutputs, std::vector<float>(kBlock));
  float* outputs[kOutputs] = {out[0].data(), out[1].data()};
  long long position = 0;  // frames into the pattern
  long long frames = 0;
  for (auto _ : state) {
    // Events of this block, at their frame offsets.
    const long long barStart = position / kBarFrames * kBarFrames;
    for (long long bar = barStart; bar < position + kBlock; bar += kBarFrames) {
      for (const Hit& hit : kPattern) {
        for (int off = 0; off < 2; ++off) {
          const long long at = bar + (hit.sixteenth + off) * kSixteenth;
          if (at < position || at >= position + kBlock) continue;
          root->dispatchMidiEvent(off ? (hit.status & 0x0F) | 0x80 : hit.status, hit.note,
                                  off ? 0 : hit.velocity, static_cast<int>(at - position),
                                  routingOf(hit.status));
        }
      }
    }
    for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0f);
    root->process(inL.data(), inR.data(), outputs, kBlock, false);
    benchmark::DoNotOptimize(out[0].data());
    position += kBlock;
    frames += kBlock;
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(renderDrumPattern)->Unit(benchmark::kMicrosecond);

}  // namespace default_kit_bench
