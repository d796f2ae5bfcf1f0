// A graph switched off and on plays the next notes as a new graph does, bit for bit,
// wherever in the parameter clock's cycle the switch falls.
#include "modules/tests/GraphTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace graph_reset_test {

using gt::RootGraph;

constexpr int kBlock = 128;

// The input: a decaying noise burst (a "note") every 40 blocks, left and right apart.
std::vector<std::vector<float>> notes(int blocks) {
  std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(blocks * kBlock)));
  uint32_t state = 1;
  for (size_t i = 0; i < in[0].size(); ++i) {
    const size_t at = i % (40 * kBlock);
    const float envelope = static_cast<float>(0.9 * std::exp(-static_cast<double>(at) / 600.0));
    for (auto& side : in) {
      state = state * 1664525u + 1013904223u;
      side[i] = envelope * static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
    }
  }
  return in;
}

// Input, then a stereo mixer with its input at -60 dB (as a reverb send), a delay of
// 10 ms, the router.
struct SendGraph {
  SendGraph() : g(1, 2, kBlock) {
    mixer = g.root->addModuleOfType(76);  // Mixer2SV
    delay = g.root->addModuleOfType(22);  // ModDelayS
    g.input->getStereoOutputs()[0]->connect(mixer->getStereoInputs()[0]);
    mixer->getStereoOutputs()[0]->connect(delay->getStereoInputs()[0]);
    delay->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
    mixer->findParam("Vol 1")->setValue(-60.0f, 1);
    delay->findParam("Delay")->setValue(10.0f, 1);
    g.root->onEffectLoaded();
    switchOn();
  }
  // As the plug-in switches on and off.
  void switchOn() {
    g.root->setSampleRate(44100);
    g.root->reset();
    g.root->setActive(true);
  }
  void switchOff() {
    g.root->endAllNotes();
    g.root->reset();
    g.root->setActive(false);
  }
  // Blocks [from, to) of the input in host blocks of 128 frames; both outputs in turn.
  std::vector<float> render(const std::vector<std::vector<float>>& in, int from, int to) {
    std::vector<float> out;
    for (int b = from; b < to; ++b) {
      const auto at = in[0].begin() + b * kBlock;
      const auto block = g.run({at, at + kBlock}, {in[1].begin() + b * kBlock, in[1].begin() + (b + 1) * kBlock}, 2);
      out.insert(out.end(), block[0].begin(), block[0].end());
      out.insert(out.end(), block[1].begin(), block[1].end());
    }
    return out;
  }
  RootGraph g;
  ADspModule* mixer = nullptr;
  ADspModule* delay = nullptr;
};

TEST(GraphReset, SwitchingOffAndOnPlaysTheNextNotesAsANewGraphAtEveryPlaceOfTheClockCycle) {
  const auto input = notes(160);
  SendGraph fresh;
  const std::vector<float> expected = fresh.render(input, 0, 80);
  double peak = 0.0;
  for (float x : expected) peak = std::max(peak, std::fabs(static_cast<double>(x)));
  ASSERT_GT(peak, 1e-5);  // the send sounds, at about a thousandth of the notes
  ASSERT_LT(peak, 1e-2);
  for (int position = 0; position < 8; ++position) {
    SendGraph played;
    played.render(input, 80, 80 + 24 + position);
    played.switchOff();
    played.switchOn();
    const std::vector<float> heard = played.render(input, 0, 80);
    ASSERT_EQ(heard.size(), expected.size());
    size_t first = heard.size();
    for (size_t i = 0; i < heard.size() && first == heard.size(); ++i)
      if (std::memcmp(&heard[i], &expected[i], sizeof(float)) != 0) first = i;
    EXPECT_EQ(first, heard.size()) << "switched at block " << position << " of the cycle: frame "
                                   << first / 2 / kBlock * kBlock + first % kBlock << " differs, "
                                   << heard[first] << " where a new graph gives " << expected[first];
  }
}

// Counts its ticks since its last reset; its ticks are quiet while no parameter is written.
// With `blockInReset`, its reset runs a block's clock tick, as the audio thread may while
// another thread resets the graph.
class TickCounter : public ADspModule {
 public:
  TickCounter(CompoundModule* owner, bool blockInReset)
      : ADspModule(7, "ticks", 44100, ModuleOwner(owner), false), blockInReset_(blockInReset) {
    registerSlowTick();
    setQuietTicks();
  }
  void tick(int) override { ++ticks; }
  void reset() override {
    ticks = 0;
    if (blockInReset_) getParamClock()->tick(kBlock);
  }
  int ticks = 0;

 private:
  bool blockInReset_;
};

// A block that comes while the graph resets takes no part of the restart: the first block
// after the reset still ticks every module, those reset after that block among them.
TEST(GraphReset, ABlockDuringTheResetLeavesTheForcedTickToTheBlockAfterIt) {
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  auto* first = new TickCounter(&root, true);
  auto* second = new TickCounter(&root, false);
  root.addModule(first);
  root.addModule(second);
  ParamClock& clock = root.getEngineRoot()->getParamClock();
  for (int b = 0; b < 12; ++b) clock.tick(kBlock);  // a new graph's first tick, then quiet ones
  ASSERT_EQ(second->ticks, 1);
  root.reset();
  ASSERT_EQ(second->ticks, 0);
  clock.tick(kBlock);
  EXPECT_EQ(second->ticks, 1) << "the module reset after the block in the reset did not tick";
  EXPECT_EQ(first->ticks, 1);
}

}  // namespace graph_reset_test
