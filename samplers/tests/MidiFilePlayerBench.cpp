// The style player's cost: one 128-frame block of a dense Classic pattern with humanise on
// (control tick included), with and without host copies, and the load of a Classic style
// in the idle call. An SA style's load is measured on the full content
// (content_load_bench), where all of its 75 pattern files exist.
#include "samplers/MidiFilePlayer.h"
#include "samplers/StyleLibrary.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/SamplerTestKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Load time of a Classic style: the idle call after a choice, alternating two styles of
// the fixture content whose files read (some of its styles are broken on purpose); each
// load must give its loop file, read.
void BM_LoadStyle(benchmark::State& state) {
  stk::useKitContent();
  plk::PlayerRig rig(MidiFilePlayer::kClassicTypeId);
  EnumParam* style = rig.enumParam("Style");
  auto load = [&rig, style](int index) {
    style->setSelectedIndex(index);
    rig.player->tick(128);
    rig.root.onTimer();
    const StyleFileSet* set = rig.player->getFiles().published();
    return set && !set->loopFiles.empty() &&
           std::all_of(set->loopFiles.begin(), set->loopFiles.end(), [](const auto& f) { return f && f->isLoaded(); });
  };
  std::vector<int> readable;
  for (int i = 0; i < style->getEntryCount() && readable.size() < 2; ++i)
    if (load(i)) readable.push_back(i);
  if (readable.size() < 2) {
    state.SkipWithError(("the content has " + std::to_string(readable.size()) + " readable Classic styles, 2 needed").c_str());
    return;
  }
  int loads = 0;
  for (auto _ : state) {
    const int next = readable[static_cast<size_t>(loads % 2)];
    if (!load(next)) {
      state.SkipWithError(("Classic style " + style->getEntryList()[static_cast<size_t>(next)] + " did not load").c_str());
      return;
    }
    ++loads;
  }
  state.counters["loads"] = loads;
}
BENCHMARK(BM_LoadStyle)->Arg(0)->ArgName("sa")->Unit(benchmark::kMillisecond);

}  // namespace style_player_bench
