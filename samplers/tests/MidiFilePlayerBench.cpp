// The style player's cost: one 128-frame block of a dense Classic pattern with humanise on
// (control tick included), with and without host copies, and the load of a Classic and
// of an SA style in the idle call.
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

// Load time of one style: the idle call after a choice (alternating two styles).
void BM_LoadStyle(benchmark::State& state) {
  stk::useKitContent();
  const bool sa = state.range(0) == 1;
  plk::PlayerRig rig(sa ? MidiFilePlayer::kSaTypeId : MidiFilePlayer::kClassicTypeId);
  EnumParam* style = rig.enumParam("Style");
  const int first = sa ? 1 : style->getSelectedIndex();
  const int other = sa ? 0 : (first + 1) % style->getEntryCount();
  int next = first;
  bool loaded = true;
  for (auto _ : state) {
    style->setSelectedIndex(next);
    rig.player->tick(128);
    rig.root.onTimer();
    if (next == first) {  // a style (the SA player's other choice is none)
      const StyleFileSet* set = rig.player->getFiles().published();
      loaded = loaded && set && !set->loopFiles.empty();
    }
    next = next == first ? other : first;
  }
  if (!loaded || first == other)
    state.SkipWithError(("the player did not load two styles in turn: styles " + std::to_string(first) + " and " +
                         std::to_string(other) + " of " + std::to_string(style->getEntryCount()) +
                         (loaded ? "" : ", a load gave no loop file"))
                            .c_str());
}
BENCHMARK(BM_LoadStyle)->Arg(0)->Arg(1)->ArgName("sa")->Unit(benchmark::kMillisecond);

}  // namespace style_player_bench
