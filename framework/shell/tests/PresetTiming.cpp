// Timing figures of the preset value over 10,000 presets in 200 sub-lists (every entry's text,
// buildPresetMenu) and of reading a folder list of 2,000 preset files. Not a test; run it by
// hand under Wine. Fails (exit 1) when it did not measure what it says.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "framework/app/Menu.h"
#include "framework/base/tests/BestOfRuns.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetValue.h"
#include "framework/shell/Presets.h"
#include "framework/shell/Registration.h"

namespace preset_timing {

using timing_support::best;
using timing_support::milliseconds;

int fail(const char* what) {
  std::fprintf(stderr, "preset timing: %s\n", what);
  return 1;
}

}  // namespace preset_timing

int main() {
  using namespace preset_timing;
  registerFrameworkShell();

  // 200 sub-lists of 50 presets.
  auto* root = new FPresetList("Bench");
  for (int l = 0; l < 200; ++l) {
    FPresetList* sub = root->addSubList(("Group " + std::to_string(l)).c_str());
    for (int p = 0; p < 50; ++p)
      sub->addPreset(new CmObject, ("Preset " + std::to_string(p)).c_str(), true, -1);
  }
  auto* value = new UPresetListValue(static_cast<CmObject*>(nullptr), root, 0);
  if (value->getTotalCount() != 10000) return fail("the tree does not hold 10,000 presets");
  size_t characters = 0;
  const double texts = best([&] {
    characters = 0;
    CmText text;
    for (int32_t v = 0; v < 10000; ++v) {
      value->getTextForValue(v, text);
      characters += size_t(text.length());
    }
  });
  // "Group N - Preset M" for every entry.
  if (characters < 10000 * 18) return fail("the texts were not made");
  std::printf("texts of 10,000 entries in 200 sub-lists: %.2f ms (target < 50 ms)\n", texts);

  // The build alone; counting and releasing the menu stay outside the clock.
  int items = 0;
  double menu = 1e30;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    UMenu* built = buildPresetMenu(root, 5000, value, nullptr, false);
    const double ms = milliseconds(start);
    if (ms < menu) menu = ms;
    items = built->countItems();
    built->release();
  }
  if (items < 10000) return fail("the menu does not hold every preset");
  std::printf("buildPresetMenu of 10,000 presets in 200 sub-menus: %.2f ms (target < 50 ms)\n",
              menu);
  value->release();
  root->release();

  // A folder list of 2,000 preset files in <temp>\preset_timing_<pid>\Presets\Scan.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string base = std::string(temp) + "preset_timing_" + std::to_string(GetCurrentProcessId());
  const std::string folder = base + "\\Presets\\Scan\\";
  CreateDirectoryA(base.c_str(), nullptr);
  CreateDirectoryA((base + "\\Presets").c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  for (int i = 0; i < 2000; ++i) {
    std::ofstream file(folder + "Kit " + std::to_string(i) + ".xml", std::ios::binary);
    file << "<ScanPreset>\n</ScanPreset>\n";
    if (!file) return fail("cannot write the preset files");
  }
  FNPath where((base + "\\").c_str(), FPath::kFolder);
  int scanned = 0;
  const double scan = best([&] {
    FPresetList* list = FPresetPool::instance().findList("Scan", 2, &where);
    if (!list) return;
    scanned = list->getCount();
    list->unuse();
  });
  FNPath created(base.c_str(), FPath::kFolder);
  FNFileSystem::instance().deleteFolder(&created, true);
  if (scanned != 2000) return fail("the folder list did not read 2,000 presets");
  std::printf("folder list of 2,000 files, first read: %.2f ms (target < 500 ms)\n", scan);
  return 0;
}
