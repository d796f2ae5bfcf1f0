// Writes the preset fuzzers' seeds into a folder: the fixture graph's state as a program
// chunk, a bank of three blocks, a bank as the plug-in saves one (a block for each program
// slot, the first with the current program) and a user preset file, each changed before it
// is taken; and crafted ones: cut short, counts that lie (huge, negative, past the data), a
// line longer than any the reader takes, a block without its NUL, newer and older version
// traces, lines ending in CR LF, a block short of a bank, and NULs or more after the last block.
//   preset_chunk_seeds FOLDER
#include "engine/kernel/Param.h"
#include "engine/tests/PresetFuzzGraph.h"

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

bool write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string text(const std::vector<char>& block) { return std::string(block.begin(), block.end()); }

// The text with the line after the first one holding `after` replaced by `number`.
std::string withCount(std::string s, const std::string& after, const std::string& number) {
  std::size_t at = s.find(after);
  if (at == std::string::npos) return s;
  at = s.find('\n', at);
  if (at == std::string::npos) return s;
  const std::size_t end = s.find('\n', at + 1);
  return s.replace(at + 1, end == std::string::npos ? std::string::npos : end - at - 1, number);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preset_chunk_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  if (preset_fuzz::graphText().empty()) {
    std::fprintf(stderr, "preset_chunk_seeds: no graph fixture at %s\n", RX_PRESET_FUZZ_GRAPH);
    return 1;
  }
  std::unique_ptr<CompoundModule> root = preset_fuzz::openGraph();
  std::vector<ADspParam*> params = root->collectParams(true);
  if (params.empty()) {
    std::fprintf(stderr, "preset_chunk_seeds: the fixture graph shows no parameter\n");
    return 1;
  }
  root->addVersionTrace(0x0300020E);
  const std::string program = text(root->writePreset(root->capturePreset(), true));
  // The largest editor value a program chunk can hold.
  root->setEditorValue(std::numeric_limits<int>::max());
  const std::string editorMost = text(root->writePreset(root->capturePreset(), true));
  root->setEditorValue(0);
  std::string bank;
  for (int k = 0; k < 3; ++k) {
    params[static_cast<std::size_t>(k) % params.size()]->setNormalized(0.25f * static_cast<float>(k + 1));
    CmPreset preset = root->capturePreset();
    preset.setName("Program " + std::to_string(k + 1));
    bank += text(root->writePreset(preset, false));
  }
  // The plug-in's bank: twenty blocks, the first naming the current program.
  std::string slots;
  for (int k = 0; k < preset_fuzz::kBankBlocks; ++k) {
    CmPreset preset = root->capturePreset();
    preset.setName("Memory " + std::to_string(k + 1));
    if (k == 0) preset.addParamEntry("Current Program", 3.0f, CmPresetParam::kNoController, true);
    slots += text(root->writePreset(preset, false));
  }
  const std::string user = text(root->writePreset(root->capturePreset(), false));
  std::string newer = bank;
  for (std::size_t at = 0; (at = newer.find("VersionTrace:1\n", at)) != std::string::npos; at += 15)
    newer.replace(at + 15, newer.find('\n', at + 15) - at - 15, "67240000");

  std::string newerSlots = slots;
  const std::string trace = "VersionTrace:1\n" + std::to_string(0x0300020E) + "\n";
  const std::size_t last = newerSlots.rfind(trace);
  if (last != std::string::npos) newerSlots.replace(last, trace.size(), "VersionTrace:2\n50332174\n67240000\n");
  std::string oldLayout = program;
  oldLayout.replace(oldLayout.find(trace), trace.size(), "VersionTrace:1\n50331663\n");
  std::string crlf;
  for (char c : program) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::size_t lastBlock = slots.rfind('\0', slots.size() - 2);

  struct Seed {
    const char* name;
    std::string bytes;
  };
  const std::string first = params.front()->getName();
  const std::vector<Seed> seeds = {
      {"program.chunk", program},
      {"program-editor-most.chunk", editorMost},
      {"bank.chunk", bank},
      {"user.pre", user},
      {"program-cut.chunk", program.substr(0, program.size() / 2)},
      {"bank-cut.chunk", bank.substr(0, bank.size() * 2 / 3)},
      {"count-huge.chunk", withCount(program, "Current Preset", "2147483647")},
      {"count-negative.chunk", withCount(program, "Current Preset", "-5")},
      {"count-past.pre", withCount(user, "Current Preset", "100000")},
      {"texts-huge.pre", std::string("Preset\n-3\nx\n0\n2147483647\nVersionTrace:1\n")},
      {"value-nan.pre", withCount(user, first, "nan")},
      {"value-huge.pre", withCount(user, first, "1e38")},
      {"long-line.chunk", program.substr(0, 20) + std::string(70000, 'A') + "\n"},
      {"no-nul.chunk", program.substr(0, program.size() - 1)},
      {"newer.chunk", newer},
      {"slots.bank", slots},
      {"slots-newer.bank", newerSlots},
      {"slots-short.bank", slots.substr(0, lastBlock + 1)},
      {"slots-nuls.bank", slots + std::string(7, '\0')},
      {"slots-more.bank", slots + "X"},
      {"program-old.chunk", oldLayout},
      {"program-crlf.chunk", crlf},
      {"program-nuls.chunk", program + std::string(5, '\0')},
  };
  for (const Seed& seed : seeds)
    if (!write(folder, seed.name, seed.bytes)) {
      std::fprintf(stderr, "preset_chunk_seeds: cannot write %s/%s\n", folder.c_str(), seed.name);
      return 1;
    }
  return 0;
}
