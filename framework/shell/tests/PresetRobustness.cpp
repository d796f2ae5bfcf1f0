// Randomised robustness run of the preset pool: from a fixed seed, a sandbox "Presets" folder is
// filled with mutated RAMPresets.xml, list files (.pxml), a folder list's preset files and a
// legacy Presets2.bin (lying counts, hostile names), then the pool starts up, looks lists up,
// stores, renames and removes presets and saves. It passes when nothing crashes, memory stays
// bounded and nothing is written outside the sandbox.
//   fw_shell_preset_robustness [iterations [seed]] | fw_shell_preset_robustness FILE (replay)
#include <windows.h>
// after windows.h

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "framework/base/tests/PeakMemory.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/FileSystem.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/io/tests/Mutator.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/Presets.h"
#include "framework/shell/Registration.h"

namespace preset_robustness {

using robustness::Bytes;

// The inputs of one round: RAMPresets.xml, Own.pxml, Kits\One.xml, Presets2.bin.
constexpr int kInputs = 4;
// Several entries contain "rxesc", the mark anyEscape looks for in file names. The control
// character entry is split into two literals because a hex escape takes in every hex digit after
// it: written in one piece, the "e" of "esc" would become part of the escape.
const char* const kHostile[] = {"..\\..\\rxesc",
                                "../rxesc",
                                "C:\\rxesc",
                                "rxesc:x",
                                "a|b",
                                "..",
                                "rx\x01"
                                "esc",
                                "*",
                                "rxesc?"};
// 768 shifted left by 20 is 805,306,368 bytes, or 768 MiB.
constexpr size_t kPeakLimit = size_t(768) << 20;

std::string text(const Bytes& data) { return std::string(data.begin(), data.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

FNPath folderPath(const std::string& path) { return FNPath(path.c_str(), FPath::kFolder); }

FNPath* pathObject(const char* name) {
  return new FNPath((std::string("C:\\kits\\") + name).c_str(), FPath::kFile);
}

// Every entry below folder (relative names), skipping the sandbox.
void listTree(const std::string& folder, const std::string& prefix, const std::string& skip,
              std::vector<std::string>& out, int depth) {
  // The starting depth sets how far the walk goes: from 0 it lists nine levels, from 6 only three
  // (6, 7 and 8).
  if (depth > 8) return;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = data.cFileName;
    // Following these two entries would walk the same folder again or climb out of it.
    if (name == "." || name == "..") continue;
    std::string full = folder + "\\" + name;
    // A plain text comparison, so skip must be spelled just as the walk builds it. An empty skip
    // matches nothing.
    if (full == skip) continue;
    out.push_back(prefix + name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      listTree(full, prefix + name + "\\", skip, out, depth + 1);
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

bool anyEscape(const std::string& folder) {
  std::vector<std::string> names;
  // Starts at depth 6 to keep the walk to three levels, and skips nothing.
  listTree(folder, "", "", names, 6);
  for (const std::string& name : names)
    if (name.find("rxesc") != std::string::npos) return true;
  return false;
}

using robustness_support::peakMemory;

// The seeds, written by the pool and the archives themselves.
std::vector<Bytes> makeSeeds(const std::string& scratch) {
  std::vector<Bytes> seeds(kInputs);
  CreateDirectoryA(scratch.c_str(), nullptr);
  {
    FPresetPool pool;
    FPresetList* kits = pool.getList("Kits", false);
    for (const char* name : {"a", "b", "c"}) kits->addPreset(pathObject(name), name, true, -1);
    FPresetList* sub = kits->addSubList("Sub");
    sub->addPreset(pathObject("s"), "s", true, -1);
    sub->addSubList("Deeper")->addPreset(pathObject("d"), "d", true, -1);
    pool.getList("Own", true)->addPreset(pathObject("o"), "o", true, -1);
    FNPath where = folderPath(scratch);
    // The result is not checked here; main stops when a seed comes out shorter than 8 bytes.
    pool.save(where);
  }
  seeds[0] = bytes(test_files::readAll(scratch + "\\RAMPresets.xml"));
  seeds[1] = bytes(test_files::readAll(scratch + "\\Own.pxml"));
  {
    FFilePresetList list(CmRef<FNPath>::adopt(new FNPath((scratch + "\\Kits").c_str(), FPath::kFolder)),
                         nullptr);
    // A folder list writes its preset file as part of addPreset, so no save is needed before the
    // file is read below.
    list.addPreset(pathObject("one"), "One", true, -1);
  }
  seeds[2] = bytes(test_files::readAll(scratch + "\\Kits\\One.xml"));
  FMemoryStream stream;
  {
    FBinaryArchive archive(&stream, true);
    auto* list = new FPresetList("Legacy");
    list->addPreset(pathObject("l1"), "l1", true, -1);
    list->addPreset(pathObject("l2"), "l2", true, -1);
    CmObject* objects[] = {list};
    writeObjectContainer(archive, objects, 1);
    list->release();
  }
  seeds[3] = Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
  FNPath all = folderPath(scratch);
  // Removes the scratch folder, so that it does not show up in the listings the rounds compare.
  FNFileSystem::instance().deleteFolder(&all, true);
  return seeds;
}

// Now and then a name in the input becomes a hostile one.
Bytes withHostileNames(const Bytes& data, std::mt19937& random) {
  std::string s = text(data);
  for (const char* name : {"Kits", "Own", "Sub", "Deeper", "Legacy", "\"a\"", "One"}) {
    // Lets about one name in three through. Only its first occurrence is then replaced, and a name
    // this input does not contain is passed over.
    if (random() % 3) continue;
    size_t at = s.find(name);
    if (at == std::string::npos) continue;
    const char* hostile = kHostile[random() % (sizeof kHostile / sizeof kHostile[0])];
    bool quoted = name[0] == '"';
    // For the quoted name only the text between the quotes is replaced: "a" with its quotes has 3
    // characters, so 3 - 2 = 1 is replaced from at + 1. The new text may have another length, and
    // nothing around it is adjusted.
    s.replace(at + (quoted ? 1 : 0), std::strlen(name) - (quoted ? 2 : 0), hostile);
  }
  return bytes(s);
}

// Walks a list tree, reading every entry, and works on the list.
void exercise(FPresetList* list, std::mt19937& random, int depth) {
  // Accepting null lets callers pass on a findList result unchecked. The depth limit is needed
  // because each call may add a sub-list and then descend into it, which would otherwise have no
  // certain end.
  if (!list || depth > 6) return;
  int count = list->getCount();
  // Runs one past the range at both ends: a list of 3 is asked for -1 to 3.
  for (int i = -1; i <= count; ++i) {
    list->getPresetName(i);
    list->isPresetModifiable(i);
    if (list->getStorageKind() == 2) {
      CmObject* object = list->getPresetObject(i);
      if (object) object->release();
    }
  }
  const char* hostile = kHostile[random() % (sizeof kHostile / sizeof kHostile[0])];
  list->addPreset(pathObject("new"), random() % 2 ? "Stored" : hostile, true, -1);
  // The test for a count above zero also protects the remainder from a division by zero.
  if (count > 0) list->renamePreset(int(random() % unsigned(count)), random() % 2 ? "Renamed" : hostile);
  // Reads the count again, so the preset just added can be picked too.
  if (list->getCount() > 0) list->removePreset(int(random() % unsigned(list->getCount())));
  list->addSubList(random() % 2 ? "Made" : hostile);
  // At most 8 sub-lists per level are visited, which keeps a round short when mutated input yields
  // many.
  for (int i = 0; i < list->getSubListCount() && i < 8; ++i) exercise(list->getSubList(i), random, depth + 1);
}

struct Sandbox {
  test_files::TempSettingsFolders folders{"rx_presets_robust_"};
  std::string presets() { return folders.user + "Presets"; }
  // Lies in the program folder, outside the sandbox, which is why runOnce has to allow for its
  // disappearance.
  std::string legacy() { return folders.program + "Presets2.bin"; }
};

// One round on the inputs; false when something was written outside the sandbox.
bool runOnce(Sandbox& box, const std::vector<Bytes>& inputs, int layout, std::mt19937& random) {
  FNPath sandbox = folderPath(box.presets());
  // Clears what the previous round left, so a round depends only on its inputs, the layout and the
  // state of the generator.
  FNFileSystem::instance().deleteFolder(&sandbox, true);
  DeleteFileA(box.legacy().c_str());
  CreateDirectoryA(box.presets().c_str(), nullptr);
  CreateDirectoryA((box.presets() + "\\Kits").c_str(), nullptr);
  // layout 0: everything; 1: no RAMPresets.xml or list file, so the legacy archive is read.
  if (layout == 0) {
    test_files::writeAll(box.presets() + "\\RAMPresets.xml", text(inputs[0]));
    test_files::writeAll(box.presets() + "\\Own.pxml", text(inputs[1]));
  }
  test_files::writeAll(box.presets() + "\\Kits\\One.xml", text(inputs[2]));
  test_files::writeAll(box.legacy(), text(inputs[3]));
  std::vector<std::string> before;
  // The closing backslash is cut because listTree adds its own. The listing is taken after the
  // inputs are written, so a difference can come only from the pool's work.
  listTree(box.folders.root.substr(0, box.folders.root.size() - 1), "", box.presets(), before, 0);

  FPresetPool& pool = FPresetPool::instance();
  pool.clear();
  pool.startupLoad();
  for (int i = 0; i < pool.getLists().getCount() && i < 16; ++i)
    exercise(static_cast<FPresetList*>(pool.getLists().at(i)), random, 0);
  // Picks kind 0 or 1. "Fresh" is in none of the seeds, so it asks for a name the inputs do not
  // normally provide.
  for (const char* name : {"Kits", "Own", "Fresh"})
    exercise(pool.findList(name, int(random() % 2), nullptr), random, 0);
  FPresetList* kits = pool.findList("Kits", 2, nullptr);
  exercise(kits, random, 0);
  // Only this list of kind 2 is given back; it may be null, so it is checked first.
  if (kits) kits->unuse();
  for (const char* name : kHostile) {
    // Kinds 1 and 2 must refuse each of these names; kind 0 is not asked.
    if (pool.findList(name, 2, nullptr) || pool.findList(name, 1, nullptr)) {
      std::fprintf(stderr, "a hostile name gave a list: %s\n", name);
      return false;
    }
  }
  pool.save(sandbox);
  pool.clear();
  // Reads back what the save has just written, so the pool's own output is exercised as input too.
  pool.load(sandbox);
  pool.clear();

  std::vector<std::string> after;
  listTree(box.folders.root.substr(0, box.folders.root.size() - 1), "", box.presets(), after, 0);
  // The only change allowed outside the sandbox: the legacy archive gone after an import.
  std::vector<std::string> allowed = before;
  // Exactly one entry fewer is the only case in which the archive may be dropped from the expected
  // list; any other missing or extra entry still fails the comparison below.
  if (after.size() + 1 == before.size()) {
    for (auto it = allowed.begin(); it != allowed.end(); ++it)
      if (*it == "program\\Presets2.bin") {
        allowed.erase(it);
        break;
      }
  }
  if (after != allowed && after != before) {
    std::fprintf(stderr, "something was written outside the sandbox\n");
    return false;
  }
  // The comparison above sees only the root folder, without the sandbox. This looks for the mark
  // higher up in base as well, and through the user folder also inside the sandbox, where a
  // hostile name may not become a file either.
  if (anyEscape(box.folders.base.substr(0, box.folders.base.size() - 1)) ||
      anyEscape(box.folders.root.substr(0, box.folders.root.size() - 1)) ||
      anyEscape(box.presets() + "\\..")) {
    std::fprintf(stderr, "a hostile name reached the file system\n");
    return false;
  }
  return true;
}

Bytes pack(const std::vector<Bytes>& inputs, int layout) {
  // The layout takes the first byte and the inputs follow, which is why unpack reads them from
  // offset 1.
  Bytes out{uint8_t(layout)};
  robustness::packInputs(inputs, out);
  return out;
}

bool unpack(const Bytes& data, std::vector<Bytes>& inputs, int& layout) {
  if (data.empty()) return false;
  // Any byte value gives a valid layout, 0 or 1.
  layout = data[0] % 2;
  return robustness::unpackInputs(data, 1, kInputs, inputs);
}

}  // namespace preset_robustness

// Returns 0 when everything passed, 1 for a failed round or an unusable seed, and 2 when the
// replay file cannot be read.
int main(int argc, char** argv) {
  using namespace preset_robustness;
  registerFrameworkShell();
  Sandbox box;
  std::mt19937 random(argc > 2 ? unsigned(std::atol(argv[2])) : 65u);
  // A single argument that begins with a digit is the number of rounds; otherwise it is a replay
  // file. The cast is there because isdigit is undefined for negative char values.
  if (argc == 2 && !std::isdigit(uint8_t(argv[1][0]))) {
    std::vector<Bytes> inputs;
    int layout = 0;
    if (!unpack(robustness::readFile(argv[1]), inputs, layout)) {
      std::fprintf(stderr, "cannot read the replay file %s\n", argv[1]);
      return 2;
    }
    // The replay file holds the inputs and the layout but not the generator's state, so the
    // choices made in exercise start from the default seed.
    bool ok = runOnce(box, inputs, layout, random);
    std::printf("replayed %s: %s\n", argv[1], ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
  }
  const long iterations = argc > 1 ? std::atol(argv[1]) : 300;
  const std::vector<Bytes> seeds = makeSeeds(box.folders.root + "seeds");
  for (const Bytes& seed : seeds) {
    if (seed.size() < 8) {
      std::fprintf(stderr, "a seed file could not be made\n");
      return 1;
    }
  }
  for (long i = 0; i < iterations; ++i) {
    std::vector<Bytes> inputs(kInputs);
    // Names are swapped before the mutation, since mutated bytes might no longer contain them.
    for (int k = 0; k < kInputs; ++k)
      inputs[k] = robustness::mutate(withHostileNames(seeds[k], random), random);
    int layout = int(random() % 2);
    if (!runOnce(box, inputs, layout, random) || peakMemory() > kPeakLimit) {
      // Goes into base, beside the test's own root folder. Its name does not contain the mark that
      // anyEscape looks for, so a kept file does not fail a later run.
      std::string kept = box.folders.base + "rx_preset_robust_failure.bin";
      test_files::writeAll(kept, text(pack(inputs, layout)));
      std::fprintf(stderr, "iteration %ld failed (peak %zu bytes); replay with %s\n", i, peakMemory(),
                   kept.c_str());
      return 1;
    }
  }
  std::printf("%ld rounds, peak %zu bytes\n", iterations, peakMemory());
  return 0;
}
