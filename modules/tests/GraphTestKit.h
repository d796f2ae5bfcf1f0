// Test helpers for graphs and the routing families: a driver whose outputs push blocks
// by hand, a recorder that keeps copies of the blocks it receives, a per-block source of
// constant stereo values and one that wakes late, a root graph with input module, router
// and host buffers, and BlockRounds, which feeds a module that counts its inputs' pushes
// block by block.
#pragma once

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/ModuleTestKit.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace gt {

class Driver : public ADspModule {
 public:
  explicit Driver(ModuleOwner owner = nullptr, int outputs = 1)
      : ADspModule(1, "driver", 44100, owner, false) {
    for (int i = 0; i < outputs; ++i) {
      auto* m = new OutputPinM(this, "Out " + std::to_string(i + 1), false);
      addOutputPinM(m);
      mono.push_back(m);
      auto* s = new OutputPinS(this, "St " + std::to_string(i + 1), false);
      addOutputPinS(s);
      stereo.push_back(s);
    }
  }
  std::vector<OutputPinM*> mono;
  std::vector<OutputPinS*> stereo;
};

using mtk::Block;

// Unpublished pins; answers each push with its tag.
class Recorder : public mtk::Capture {
 public:
  explicit Recorder(ModuleOwner owner = nullptr) : mtk::Capture(owner, 0, false, "recorder") {}
  int32_t reply(const Block& b) const override { return b.tag; }
};

// Sends (left, right) on "Out" in every engine block; counts its resets.
class ConstSource : public ADspModule {
 public:
  ConstSource(CompoundModule* owner, float left, float right)
      : ADspModule(7, "source", 44100, ModuleOwner(owner), false) {
    out = new OutputPinS(this, "Out", false);
    addOutputPinS(out);
    std::fill(std::begin(left_), std::end(left_), left);
    std::fill(std::begin(right_), std::end(right_), right);
  }
  bool wantsBlockProcessing() const override { return true; }
  void processBlock(int frames) override { out->send(left_, right_, frames, 0, false); }
  void reset() override { ++resets; }
  OutputPinS* out;
  int resets = 0;

 private:
  float left_[128];
  float right_[128];
};

// A source that pushes nothing, its output flagged muted, until it wakes in its block number
// `wakeAt` (from 0): then it flags the output back on and sounds, as a kit does at a note.
class WakingSource : public ConstSource {
 public:
  WakingSource(CompoundModule* owner, float left, float right, int wakeAt)
      : ConstSource(owner, left, right), wakeAt_(wakeAt) {}
  void processBlock(int frames) override {
    if (block_++ < wakeAt_) return;
    if (block_ == wakeAt_ + 1) out->propagateFlag(false);
    ConstSource::processBlock(frames);
  }

 private:
  int wakeAt_;
  int block_ = 0;
};

// A root graph: input module (id inputId), router (id routerId), host channels.
struct RootGraph {
  explicit RootGraph(int routerId = 1, int hostChannels = 2, int maxBlock = 1024, int inputId = 0) {
    registerAllModules();
    root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    if (inputId >= 0) input = root->addModuleOfType(inputId);
    if (routerId >= 0) router = root->addModuleOfType(routerId);
    root->getHostTimeInfo()->setOutputCount(hostChannels);
    root->getHostTimeInfo()->setMaxBlockSize(maxBlock);
  }
  void start() {
    root->onEffectLoaded();
    root->setActive(true);
  }
  // One host call; returns the host's channels.
  std::vector<std::vector<float>> run(const std::vector<float>& inL, const std::vector<float>& inR,
                                      int channels) {
    const int frames = static_cast<int>(inL.size());
    std::vector<std::vector<float>> out(static_cast<size_t>(channels),
                                        std::vector<float>(static_cast<size_t>(frames), 0.0f));
    std::vector<float*> ptrs;
    for (auto& c : out) ptrs.push_back(c.data());
    root->process(inL.data(), inR.data(), ptrs.data(), frames, false);
    return out;
  }
  std::unique_ptr<CompoundModule> root;
  ADspModule* input = nullptr;
  ADspModule* router = nullptr;
};

// A module that counts its two inputs, mono or stereo (a router, a counting mixer, a
// crossfader, a module pairing two mono inputs), in a root graph, fed by hand as the engine's
// push model does it: in each engine block the sources push in their order, a source's pin
// mutes or unmutes as it starts or stops sounding, then the engine block ends. A push of
// silence (Silent) counts as the input's push without sound. An unmuted input that misses a
// block (Miss) leaves that block's round open: it sends nothing then, and nothing of it later.
struct BlockRounds {
  enum Kind { Push, Silent, Mute, Unmute, Miss };
  struct Event {
    int input;
    Kind kind;
  };
  using Pair = std::array<float, 2>;
  // What a block should hold, from what each input pushed in it with sound (left, right; a
  // mono input's value on both); nothing when the module should send no sound in it.
  using Mix = std::function<std::optional<Pair>(const std::array<std::optional<Pair>, 2>& pushed)>;
  // What the module sent in a block with sound, added up frame by frame per channel (right
  // empty for a mono output; both empty when it sent none).
  struct Sent {
    std::vector<float> left;
    std::vector<float> right;
    bool operator==(const Sent& o) const { return left == o.left && right == o.right; }
    friend void PrintTo(const Sent& s, std::ostream* os) {
      const auto side = [os](const std::vector<float>& v) {
        if (v.empty()) *os << "none";
        else *os << v.size() << " x " << v[0] << (std::equal(v.begin() + 1, v.end(), v.begin()) ? "" : " ...");
      };
      *os << "{L ";
      side(s.left);
      *os << ", R ";
      side(s.right);
      *os << "}";
    }
  };

  explicit BlockRounds(int typeId) {
    registerAllModules();
    root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    module = root->addModuleOfType(typeId);
    monoIn = module->getStereoInputs().empty();
    monoOut = module->getStereoOutputs().empty();
    for (size_t k = 0; k < 2; ++k) {
      if (monoIn) driver.mono[k]->connect(module->getMonoInputs()[k]);
      else driver.stereo[k]->connect(module->getStereoInputs()[k]);
    }
    if (monoOut) module->getMonoOutputs()[0]->connect(rec.in);
    else module->getStereoOutputs()[0]->connect(rec.inS);
    module->onEffectLoaded();
    flag(1, true);  // the second source is quiet to start with
  }
  void flag(int input, bool muted) {
    if (monoIn) driver.mono[static_cast<size_t>(input)]->propagateFlag(muted);
    else driver.stereo[static_cast<size_t>(input)]->propagateFlag(muted);
  }
  // The output's mute flag downstream, as the recorder's pin holds it.
  bool outputMuted() const { return monoOut ? rec.in->isMuted() : rec.inS->isMuted(); }
  // The output's flag at the start (In 2 muted), then after In 1 mutes, In 2 unmutes, In 2
  // mutes and In 1 unmutes.
  std::vector<bool> outputFlags() {
    std::vector<bool> flags{outputMuted()};
    for (const auto& [input, muted] : {std::pair{0, true}, {1, false}, {1, true}, {0, false}}) {
      flag(input, muted);
      flags.push_back(outputMuted());
    }
    return flags;
  }
  // Input k's push in block b holds (k + 1) * 100 + b + 1 on the left, -2 times that on the
  // right.
  static Pair pushed(int input, size_t block) {
    const float left = static_cast<float>((input + 1) * 100) + static_cast<float>(block + 1);
    return {left, -2.0f * left};
  }
  // Runs the blocks; returns what the module sent in each. sends then holds how many blocks
  // with sound it sent in each.
  std::vector<Sent> run(const std::vector<std::vector<Event>>& blocks) {
    std::vector<Sent> out;
    sends.clear();
    for (size_t b = 0; b < blocks.size(); ++b) {
      const size_t first = rec.blocks.size();
      for (const Event& e : blocks[b]) {
        if (e.kind == Miss) continue;
        if (e.kind == Mute || e.kind == Unmute) {
          flag(e.input, e.kind == Mute);
          continue;
        }
        const auto k = static_cast<size_t>(e.input);
        const bool silent = e.kind == Silent;
        const Pair v = pushed(e.input, b);
        const std::vector<float> left(128, v[0]), right(128, v[1]);
        if (monoIn) driver.mono[k]->send(silent ? nullptr : left.data(), 128, 0, silent);
        else if (silent) driver.stereo[k]->send(nullptr, nullptr, 128, 0, true);
        else driver.stereo[k]->send(left.data(), right.data(), 128, 0, false);
      }
      Sent sum;
      int count = 0;
      for (size_t i = first; i < rec.blocks.size(); ++i) {
        const Block& sent = rec.blocks[i];
        if (sent.silent || sent.left.empty()) continue;
        addTo(sum.left, sent.left);
        addTo(sum.right, sent.right);
        ++count;
      }
      out.push_back(sum);
      sends.push_back(count);
      root->getHostTimeInfo()->advance();
    }
    return out;
  }
  // What each block should hold by `mix`; nothing where an input missed it.
  std::vector<Sent> expected(const std::vector<std::vector<Event>>& blocks, const Mix& mix) const {
    std::vector<Sent> out;
    for (size_t b = 0; b < blocks.size(); ++b) {
      std::array<std::optional<Pair>, 2> in;
      bool missed = false;
      for (const Event& e : blocks[b]) {
        missed = missed || e.kind == Miss;
        if (e.kind != Push) continue;
        Pair v = pushed(e.input, b);
        if (monoIn) v[1] = v[0];
        std::optional<Pair>& sum = in[static_cast<size_t>(e.input)];
        sum = sum ? Pair{(*sum)[0] + v[0], (*sum)[1] + v[1]} : v;
      }
      const std::optional<Pair> value = missed ? std::nullopt : mix(in);
      Sent s;
      if (value) {
        s.left.assign(128, (*value)[0]);
        if (!monoOut) s.right.assign(128, (*value)[1]);
      }
      out.push_back(s);
    }
    return out;
  }
  // A linear module: out[c] = w[c][0] x In 1[c] + w[c][1] x In 2[c]; nothing when no input
  // sounded.
  static Mix weighted(std::array<Pair, 2> w) {
    return [w](const std::array<std::optional<Pair>, 2>& in) -> std::optional<Pair> {
      if (!in[0] && !in[1]) return std::nullopt;
      Pair out{0.0f, 0.0f};
      for (size_t c = 0; c < 2; ++c)
        for (size_t k = 0; k < 2; ++k)
          if (in[k]) out[c] += w[c][k] * (*in[k])[c];
      return out;
    };
  }
  static Mix summed() { return weighted({Pair{1.0f, 1.0f}, Pair{1.0f, 1.0f}}); }

  std::unique_ptr<CompoundModule> root;
  ADspModule* module = nullptr;
  bool monoIn = false;
  bool monoOut = false;
  std::vector<int> sends;
  Driver driver{nullptr, 2};
  Recorder rec;

 private:
  static void addTo(std::vector<float>& sum, const std::vector<float>& block) {
    sum.resize(std::max(sum.size(), block.size()), 0.0f);
    for (size_t f = 0; f < block.size(); ++f) sum[f] += block[f];
  }
};

// A quiet pin, pins that mute and unmute within engine blocks, in both orders against the
// other input, a pin that misses a block and one that pushes silence.
struct BlockRoundCase {
  const char* what;
  std::vector<std::vector<BlockRounds::Event>> blocks;
};
inline std::vector<BlockRoundCase> blockRoundCases() {
  using B = BlockRounds;
  const B::Event a{0, B::Push}, b{1, B::Push}, wake{1, B::Unmute}, quiet{1, B::Mute};
  const B::Event wakeA{0, B::Unmute}, quietA{0, B::Mute}, missB{1, B::Miss};
  const B::Event silentA{0, B::Silent}, silentB{1, B::Silent};
  return {
      {"a pin quiet throughout", {{a}, {a}, {a}, {a}}},
      {"a pin unmuted after the others' round went out", {{a}, {a, wake, b}, {a, b}, {a, b}}},
      {"a pin unmuted before the others pushed", {{a}, {wake, b, a}, {b, a}, {a, b}}},
      {"a pin muted after the others pushed, before its own push", {{a}, {a, wake, b}, {a, b}, {a, quiet}, {a}, {a}}},
      {"a pin muted before the others pushed", {{a}, {wake, b, a}, {quiet, a}, {a}}},
      {"a pin woken and quiet again within a block", {{a}, {a, wake, b, quiet}, {a}, {a, wake, b}, {a, b}}},
      {"the first pin woken after the second's round went out",
       {{a}, {wake, a, b}, {quietA, b}, {b, wakeA, a}, {a, b}}},
      {"every pin quiet, one still pushing", {{a}, {quietA, a}, {a}, {wakeA, a}}},
      {"an unmuted pin missing a block", {{a}, {wake, b, a}, {a, missB}, {a, b}, {b, a}}},
      {"a pin pushing twice in a block, as a source passing a late push on", {{a}, {wake, b, a, b}, {a, b, a}, {a, a, b}}},
      {"pins pushing silence, in both orders", {{a}, {wake, silentB, a}, {a, silentB}, {silentA, b}, {b, silentA}, {silentA, silentB}}},
  };
}

}  // namespace gt
