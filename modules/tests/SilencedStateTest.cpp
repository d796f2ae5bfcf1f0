// A chain whose source falls silent keeps nothing of the tail that was cut: the same notes
// played again later sound as in a new graph, bit for bit, through sends, delays, filters,
// combs, allpasses and compressors.
#include "modules/tests/GraphTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace silenced_state_test {

using gt::RootGraph;

constexpr int kBlock = 128;

// As a kit sampler: a note is a decaying noise burst of some blocks, the same on every
// play; once it has ended the outputs are flagged muted and nothing is pushed until the
// next note.
class NoteSource : public ADspModule {
 public:
  explicit NoteSource(CompoundModule* owner) : ADspModule(7, "notes", 44100, ModuleOwner(owner), false) {
    out = new OutputPinS(this, "Out", false);
    addOutputPinS(out);
  }
  bool wantsBlockProcessing() const override { return true; }
  void play(int blocks) {
    remaining_ = blocks;
    at_ = 0;
    noise_ = 1;
  }
  void processBlock(int frames) override {
    if (remaining_ == 0) {
      if (!idle_) out->propagateFlag(true);
      idle_ = true;
      return;
    }
    if (idle_) out->propagateFlag(false);
    idle_ = false;
    for (int i = 0; i < frames; ++i, ++at_) {
      const float envelope = static_cast<float>(0.9 * std::exp(-at_ / 1500.0));
      noise_ = noise_ * 1664525u + 1013904223u;
      left_[i] = envelope * static_cast<float>(static_cast<int32_t>(noise_)) / 2147483648.0f;
      noise_ = noise_ * 1664525u + 1013904223u;
      right_[i] = envelope * static_cast<float>(static_cast<int32_t>(noise_)) / 2147483648.0f;
    }
    --remaining_;
    out->send(left_, right_, frames, 0, false);
  }
  OutputPinS* out;

 private:
  int remaining_ = 0;
  int at_ = 0;
  uint32_t noise_ = 1;
  bool idle_ = false;
  float left_[kBlock] = {};
  float right_[kBlock] = {};
};

struct Stage {
  int typeId;
  std::vector<std::pair<size_t, float>> params;  // parameter index, value
};

// The source, the stages in a row, the router; switched on as the plug-in does it.
struct Chain {
  explicit Chain(const std::vector<Stage>& stages) : g(1, 2, kBlock, -1) {
    source = new NoteSource(g.root.get());
    g.root->addModule(source);
    OutputPinS* from = source->out;
    for (const Stage& s : stages) {
      ADspModule* m = g.root->addModuleOfType(s.typeId);
      if (!m) {
        ADD_FAILURE() << "no module of type " << s.typeId;
        return;
      }
      for (const auto& [index, value] : s.params) m->getParamList().at(index)->setValue(value, 1);
      from->connect(m->getStereoInputs()[0]);
      from = m->getStereoOutputs()[0];
    }
    from->connect(g.router->getStereoInputs()[0]);
    g.root->onEffectLoaded();
    g.root->setSampleRate(44100);
    g.root->reset();
    g.root->setActive(true);
  }
  // `blocks` host blocks of silence in, both outputs of a block in turn.
  std::vector<float> render(int blocks) {
    const std::vector<float> zero(kBlock, 0.0f);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      const auto block = g.run(zero, zero, 2);
      out.insert(out.end(), block[0].begin(), block[0].end());
      out.insert(out.end(), block[1].begin(), block[1].end());
    }
    return out;
  }
  RootGraph g;
  NoteSource* source = nullptr;
};

// The first frame where two renders differ, or their size when they are equal.
size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
  return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

TEST(SilencedState, ANoteAfterTheSourceFellSilentSoundsAsInANewGraph) {
  const Stage send{80, {{0, -60.0f}}};  // "Reverb Send": its first input at -60 dB
  const Stage preDelay{45, {{0, 10.0f}}};
  const Stage lowCut{34, {}};
  const Stage highCut{33, {}};
  const Stage room{143, {{0, 1116}, {1, 1188}, {2, 1277}, {3, 1356}, {4, 0.75f}, {5, 0.375f}}};
  const Stage diffusion{141, {{0, 556}, {1, 441}, {2, 341}, {3, 225}, {4, 0.5f}}};
  const Stage compressor{37, {{0, -30.0f}}};  // threshold well under the notes
  const struct {
    const char* name;
    std::vector<Stage> stages;
  } cases[] = {
      {"send", {send}},
      {"send, pre-delay", {send, preDelay}},
      {"pre-delay, low and high cut", {preDelay, lowCut, highCut}},
      {"room, diffusion", {room, diffusion}},
      {"compressor", {compressor}},
      {"the reverb", {send, preDelay, lowCut, highCut, room, diffusion}},
  };
  constexpr int kNoteBlocks = 32;  // longer than the room's and the diffusion's lines
  constexpr int kHeard = 80;
  for (const auto& c : cases) {
    Chain fresh(c.stages);
    fresh.source->play(kNoteBlocks);
    const std::vector<float> expected = fresh.render(kHeard);
    float peak = 0.0f;
    for (float x : expected) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 1e-5f) << c.name << ": the chain is silent";

    // The same note after another one whose tail was cut: from the block after the source
    // fell silent, before the next slow tick, up to long after it, at each place of a
    // parameter cycle.
    std::vector<int> waits;
    for (int wait = 1; wait <= 17; ++wait) waits.push_back(wait);
    for (int wait = 100; wait < 108; ++wait) waits.push_back(wait);
    for (int wait : waits) {
      Chain played(c.stages);
      played.source->play(kNoteBlocks);
      played.render(kNoteBlocks + wait);
      played.source->play(kNoteBlocks);
      const std::vector<float> heard = played.render(kHeard);
      const size_t at = firstDifference(heard, expected);
      EXPECT_EQ(at, heard.size()) << c.name << ", " << wait << " blocks of silence: frame "
                                  << at / 2 / kBlock * kBlock + at % kBlock << " differs, "
                                  << heard[at] << " where a new graph gives " << expected[at];
    }
  }
}

}  // namespace silenced_state_test
