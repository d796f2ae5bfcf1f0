// Fuzz target: the state a host hands back and a user's preset files, read into a graph
// with a nested compound and an icon. The bytes are taken as the plug-in takes a program
// chunk (one block with the editor value) and a bank (a block for each of the twenty
// program slots), each read whole or not at all, applied to the graph and written again;
// then as a preset file in a user preset folder, for one compound and for all. A block of
// audio plays after each.
#include "engine/effects/UserPresetFolders.h"
#include "engine/tests/PresetFuzzGraph.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace preset_chunk_fuzzer {

using preset_fuzz::kFrames;

void play(CompoundModule& root) {
  float in[kFrames] = {1.0f}, left[kFrames] = {}, right[kFrames] = {};
  float* outs[2] = {left, right};
  root.process(in, in, outs, kFrames, false);
}

// A folder of this process for the preset files, removed with its file at exit (the name
// is kept in a plain array: it outlives every static object).
char gFolder[] = "/tmp/rx-preset-fuzz-XXXXXX";

void removeFolder() {
  const std::string folder = gFolder;
  std::remove((folder + "/Presets/fuzz.pre").c_str());
  rmdir((folder + "/Presets").c_str());
  rmdir(folder.c_str());
}

const char* folder() {
  static const bool made = [] {
    if (!mkdtemp(gFolder)) std::abort();
    if (mkdir((std::string(gFolder) + "/Presets").c_str(), 0700) != 0) std::abort();
    std::atexit(removeFolder);
    return true;
  }();
  (void)made;
  return gFolder;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (preset_fuzz::graphText().empty()) std::abort();  // the fixture must be there
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  std::unique_ptr<CompoundModule> root = preset_fuzz::openGraph();

  // A program chunk.
  std::vector<CompoundModule::ChunkBlock> program;
  int editorValue = root->getEditorValue();
  if (CompoundModule::readPresetChunk(bytes, length, 1, true, program, editorValue)) {
    root->setEditorValue(editorValue);
    root->applyPresetCopy(program.front().preset);
  }
  play(*root);
  root->writePreset(root->capturePreset(), true);

  // A bank: as the plug-in reads one, a block for each program slot, each applied.
  std::vector<CompoundModule::ChunkBlock> bank;
  editorValue = 0;
  if (CompoundModule::readPresetChunk(bytes, length, preset_fuzz::kBankBlocks, false, bank, editorValue)) {
    for (const CompoundModule::ChunkBlock& block : bank) {
      root->clearVersionTrace();
      root->addVersionTraces(block.trace);
      root->applyPresetCopy(block.preset);
      root->applyStringEntries(block.preset);
      root->writePreset(block.preset, false);
    }
  }
  play(*root);

  // A user preset file.
  if (std::FILE* f = std::fopen((std::string(folder()) + "/Presets/fuzz.pre").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<std::string> problems;
    loadUserPresets(*root, folder(), "Presets", "pre", size % 2 == 1, problems);
    std::vector<CompoundModule*> compounds;
    root->collectCompoundModules(compounds);
    for (CompoundModule* compound : compounds)
      for (int k = 0; k < compound->getPresetCount(); ++k) compound->applyPresetByIndex(k);
    play(*root);
  }
  return 0;
}

}  // namespace preset_chunk_fuzzer
