// Fuzz target: an effect text opened into a root compound through the whole reader
// (version line, dispatch, graph with nested sections, tweaks, presets, panel settings, the
// front-panel block and the description). The compound is named after the first section
// of the text, so inputs reach their own graph; inputs of odd length come enciphered.
// One host block then plays through the graph (loops in it would never return).
// The same bytes are then taken as a user preset file: checked, and when complete read
// and adapted to the graph the text built. No install folder: nothing is made on disk.
#include "engine/graph/CompoundModule.h"
#include "engine/content/DbFileWrapper.h"
#include "engine/content/EffectCipher.h"
#include "engine/effects/EffectFile.h"
#include "engine/effects/UserPresetFolders.h"
#include "engine/kernel/HostTimeInfo.h"
#include "modules/ModuleRegistry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace effect_file_fuzzer {

class OneEntry : public EffectSource {
 public:
  bool openEntry(const std::string& path, std::unique_ptr<DbFileWrapper>& file,
                 std::string&) override {
    if (path != name) return true;
    const auto size = static_cast<std::int32_t>(bytes.size());
    auto wrapper = std::make_unique<DbFileWrapper>(true, path, size);
    std::unique_ptr<unsigned char[]> block(new unsigned char[bytes.size() + 1]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    wrapper->adoptData(std::move(block), size);
    file = std::move(wrapper);
    return true;
  }
  bool getDefaultEffectPath(std::string&, std::string& error) override {
    error = "no default";
    return false;
  }
  bool getInstallFolder(std::string&, std::string& error) override {
    error = "no install folder";
    return false;
  }
  std::string name;
  std::string bytes;
};

constexpr int kFrames = 256;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool registered = [] {
    registerAllModules();
    return true;
  }();
  (void)registered;
  if (size == 0) return 0;
  const bool enciphered = size % 2 == 1;
  OneEntry source;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The compound's name is the section after the version line, when there is one.
  std::string section = "fuzz";
  const std::size_t n = text.find("\nN|");
  if (n != std::string::npos) {
    const std::size_t end = text.find_first_of("\r\n", n + 3);
    section = text.substr(n + 3, end == std::string::npos ? std::string::npos : end - n - 3);
  }
  source.name = section + (enciphered ? ".enc" : ".txt");
  source.bytes = enciphered ? encipherEffect(text) : text;
  EffectSource* previous = EffectSource::setCurrent(&source);
  {
    CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
    root.getHostTimeInfo()->setOutputCount(2);
    root.getHostTimeInfo()->setMaxBlockSize(kFrames);
    std::string error;
    root.openEffect(source.name, error);
    // Two engine blocks through whatever graph was built.
    root.setActive(true);
    float in[kFrames] = {1.0f}, left[kFrames] = {}, right[kFrames] = {};
    float* outs[2] = {left, right};
    root.process(in, in, outs, kFrames, false);
    int line = 0;
    std::string why;
    if (checkPresetText(text, line, why)) {
      std::string firstLine;
      const CmPreset read =
          root.readPreset(text.data(), static_cast<int>(text.size()), firstLine, false);
      root.addPreset(root.adaptPreset(read));
      CmPreset translated("Preset");
      root.translatePreset(read, translated);
    }
  }
  EffectSource::setCurrent(previous);
  return 0;
}

}  // namespace effect_file_fuzzer
