// The style player's cost: one 128-frame block of a dense Classic pattern with humanise on
// (control tick included), with and without host copies, and the load of a Classic style
// in the idle call. An SA style's load is measured on the full content
// (content_load_bench), where all of its 75 pattern files exist.
#include "samplers/MidiFilePlayer.h"
#include "samplers/StyleLibrary.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/SamplerTestKit.h"

#include <benchmark/benchmark.h>

#include <string>

namespace style_player_bench {

void BM_DenseClassicBlock(benchmark::State& state) {
  stk::useKitContent();
  plk::PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Dense.mid");
  rig.set("Humanise", 1.0f);
  rig.select("MIDI Output", static_cast<int>(state.range(0)));
  rig.select("Run", 1);
  long notes = 0;
  for (auto _ : state) {
    rig.block();
    notes += static_cast<long>(rig.recorder.notes.size());
    rig.recorder.notes.clear();
    rig.root.clearMidiOutEvents();
  }
  if (notes == 0) {
    state.SkipWithError("the dense Classic style played no note");
    return;
  }
  state.counters["notes/block"] = benchmark::Counter(static_cast<double>(notes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DenseClassicBlock)->Arg(0)->Arg(1)->ArgName("host");

// Load time of a Classic style: the idle call after a choice (alternating two styles);
// each load must give loop files.
void BM_LoadStyle(benchmark::State& state) {
  stk::useKitContent();
  plk::PlayerRig rig(MidiFilePlayer::kClassicTypeId);
  EnumParam* style = rig.enumParam("Style");
  const int first = style->getSelectedIndex();
  const int other = (first + 1) % style->getEntryCount();
  int next = first;
  int loads = 0;
  for (auto _ : state) {
    style->setSelectedIndex(next);
    rig.player->tick(128);
    rig.root.onTimer();
    const StyleFileSet* set = rig.player->getFiles().published();
    if (!set || set->loopFiles.empty()) {
      state.SkipWithError(("Classic style " + std::to_string(next) + " of " + std::to_string(style->getEntryCount()) +
                           " gave no loop file")
                              .c_str());
      return;
    }
    ++loads;
    next = next == first ? other : first;
  }
  if (first == other) state.SkipWithError("the content has one Classic style: nothing to alternate");
  state.counters["loads"] = loads;
}
BENCHMARK(BM_LoadStyle)->Arg(0)->ArgName("sa")->Unit(benchmark::kMillisecond);

}  // namespace style_player_bench
