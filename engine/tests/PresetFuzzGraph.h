// The graph the preset fuzzer and its seed maker read state into: the front-panel fixture
// (modules, a nested compound, an icon over two of its controls), read from its text.
#pragma once

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/tests/EffectTestKit.h"
#include "modules/ModuleRegistry.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace preset_fuzz {

constexpr int kFrames = 128;
// A bank holds at most this many blocks, as a host's bank of programs.
constexpr int kBankBlocks = 20;

// The graph's text, read once (empty when the fixture is missing).
inline const std::string& graphText() {
  static const std::string text = [] {
    std::ifstream in(RX_PRESET_FUZZ_GRAPH, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return text;
}

// A root compound with the fixture's graph, ready to play. Owned by the caller.
inline std::unique_ptr<CompoundModule> openGraph() {
  static const bool registered = [] {
    registerAllModules();
    return true;
  }();
  (void)registered;
  et::MemorySource source;
  source.add("panel-v9.txt", graphText());
  et::UseSource use(source);
  auto root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
  root->getHostTimeInfo()->setOutputCount(2);
  root->getHostTimeInfo()->setMaxBlockSize(kFrames);
  std::string error;
  root->openEffect("panel-v9.txt", error);
  root->setActive(true);
  return root;
}

}  // namespace preset_fuzz
