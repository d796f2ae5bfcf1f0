// Test helpers for graphs and the routing families: a driver whose outputs push blocks
// by hand, a recorder that keeps copies of the blocks it receives, a per-block source of
// constant stereo values, a root graph with input module, router and host buffers, and
// BlockRounds, which feeds a module that counts its inputs' pushes block by block.
#pragma once

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/ModuleTestKit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
// crossfader), in a root graph, fed by hand as the engine's push model does it: in each engine
// block the sources push in their order, a source's pin mutes or unmutes as it starts or stops
// sounding, then the engine block ends. An unmuted input that misses a block (Miss) leaves
// that block's round open: it sends nothing then, and nothing of it later.
struct BlockRounds {
  enum Kind { Push, Mute, Unmute, Miss };
  struct Event {
    int input;
    Kind kind;
  };
  explicit BlockRounds(int typeId) {
    registerAllModules();
    root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    module = root->addModuleOfType(typeId);
    mono = module->getStereoInputs().empty();
    for (size_t k = 0; k < 2; ++k) {
      if (mono) driver.mono[k]->connect(module->getMonoInputs()[k]);
      else driver.stereo[k]->connect(module->getStereoInputs()[k]);
    }
    if (mono) module->getMonoOutputs()[0]->connect(rec.in);
    else module->getStereoOutputs()[0]->connect(rec.inS);
    module->onEffectLoaded();
    flag(1, true);  // the second source is quiet to start with
  }
  void flag(int input, bool muted) {
    if (mono) driver.mono[static_cast<size_t>(input)]->propagateFlag(muted);
    else driver.stereo[static_cast<size_t>(input)]->propagateFlag(muted);
  }
  // Runs the blocks; returns, for each, the frame-by-frame sum of what the module sent in it
  // (empty when it sent nothing). Input k's push in block b holds (k + 1) * 100 + b + 1.
  std::vector<std::vector<float>> run(const std::vector<std::vector<Event>>& blocks) {
    std::vector<std::vector<float>> out;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const size_t first = rec.blocks.size();
      for (const Event& e : blocks[b]) {
        if (e.kind == Miss) continue;
        if (e.kind != Push) {
          flag(e.input, e.kind == Mute);
          continue;
        }
        const std::vector<float> x(128, pushed(e.input, b));
        if (mono) driver.mono[static_cast<size_t>(e.input)]->send(x.data(), 128, 0, false);
        else driver.stereo[static_cast<size_t>(e.input)]->send(x.data(), x.data(), 128, 0, false);
      }
      std::vector<float> sum;
      for (size_t i = first; i < rec.blocks.size(); ++i) {
        const Block& sent = rec.blocks[i];
        if (sent.silent || sent.left.empty()) continue;
        sum.resize(std::max(sum.size(), sent.left.size()), 0.0f);
        for (size_t f = 0; f < sent.left.size(); ++f) sum[f] += sent.left[f];
      }
      out.push_back(sum);
      root->getHostTimeInfo()->advance();
    }
    return out;
  }
  static float pushed(int input, size_t block) {
    return static_cast<float>((input + 1) * 100) + static_cast<float>(block + 1);
  }
  // What each block should hold: the sum of the pushes made in it, input k's times gains[k];
  // nothing where an input missed it.
  static std::vector<std::vector<float>> expected(const std::vector<std::vector<Event>>& blocks,
                                                  std::array<float, 2> gains = {1.0f, 1.0f}) {
    std::vector<std::vector<float>> out;
    for (size_t b = 0; b < blocks.size(); ++b) {
      float value = 0.0f;
      bool any = false;
      bool missed = false;
      for (const Event& e : blocks[b]) {
        missed = missed || e.kind == Miss;
        if (e.kind != Push) continue;
        value += pushed(e.input, b) * gains[static_cast<size_t>(e.input)];
        any = true;
      }
      out.push_back(any && !missed ? std::vector<float>(128, value) : std::vector<float>{});
    }
    return out;
  }
  std::unique_ptr<CompoundModule> root;
  ADspModule* module = nullptr;
  bool mono = false;
  Driver driver{nullptr, 2};
  Recorder rec;
};

// A quiet pin, and pins that mute and unmute within engine blocks, in both orders against the
// other input.
struct BlockRoundCase {
  const char* what;
  std::vector<std::vector<BlockRounds::Event>> blocks;
};
inline std::vector<BlockRoundCase> blockRoundCases() {
  using B = BlockRounds;
  const B::Event a{0, B::Push}, b{1, B::Push}, wake{1, B::Unmute}, quiet{1, B::Mute};
  const B::Event wakeA{0, B::Unmute}, quietA{0, B::Mute}, missB{1, B::Miss};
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
  };
}

}  // namespace gt
