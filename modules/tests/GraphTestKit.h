// Test helpers for graphs and the routing families: a driver whose outputs push blocks
// by hand, a recorder that keeps copies of the blocks it receives, a per-block source of
// constant stereo values, and a root graph with input module, router and host buffers.
#pragma once

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/ModuleTestKit.h"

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

}  // namespace gt
