// Timing figures of translation look-ups in a 5,000-entry table, parsing a 1 MB translation
// text, handleKey among 1,000 key commands, building a 500-item menu bar and the value menu of
// 1,000 values (goal: under 20 ms). Not a test.
//   fw_app_command_timing
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/app/OptionMenu.h"
#include "framework/app/Registration.h"
#include "framework/app/Translation.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/tests/TimingClock.h"

namespace {

double seconds() { return timingSeconds(); }

std::string translationText(size_t minimumBytes, int& entries) {
  std::string text = "<LanguageTable><language key=\"us\">English</language>"
                     "<language key=\"de\">Deutsch</language></LanguageTable><StringTable>\n";
  entries = 0;
  while (text.size() < minimumBytes) {
    const std::string key = "Text number " + std::to_string(entries) + " of the table";
    text += "<String Key=\"" + key + "\"><de>Deutscher Text " + std::to_string(entries) +
            "</de><us>=</us></String>\n";
    ++entries;
  }
  return text + "</StringTable>\n";
}

}  // namespace

int main() {
  registerFrameworkApp();
  UTranslationTable& table = UTranslationTable::get();

  // A 5,000-entry table of the language in use ("us" when no registry value is there).
  int entries = 0;
  table.reset();
  std::string text = "<LanguageTable><language key=\"us\">English</language></LanguageTable>"
                     "<StringTable>";
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) {
    keys.push_back("Key text " + std::to_string(i) + " for the look-up");
    text += "<String Key=\"" + keys.back() + "\"><us>Value " + std::to_string(i) + "</us></String>";
  }
  text += "</StringTable>";
  table.parseTranslationText(text.data(), text.size(), true);
  const int lookups = 200000;
  size_t sum = 0;
  double start = seconds();
  for (int i = 0; i < lookups; ++i) sum += std::strlen(table.lookup(keys[size_t(i % 5000)].c_str()));
  const double lookup = (seconds() - start) / lookups;
  std::printf("lookup in 5,000 entries: %.3f us (goal < 1 us) [%zu]\n", lookup * 1e6, sum);

  // Parsing 1 MB.
  const std::string big = translationText(1 << 20, entries);
  table.reset();
  start = seconds();
  table.parseTranslationText(big.data(), big.size(), true);
  std::printf("parse of %zu bytes (%d strings): %.2f ms\n", big.size(), entries,
              (seconds() - start) * 1e3);

  // handleKey among 1,000 key commands: the key of the last entry, which nobody takes.
  GCommandManager& manager = GCommandManager::get();
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "Command " + std::to_string(i);
    manager.defineCommandKey("Timing", name.c_str(),
                             UKeyCode(0, uint8_t(1 + i % 64), uint8_t(i / 64)));
  }
  const UKeyCode last(0, uint8_t(1 + 999 % 64), uint8_t(999 / 64));
  const int presses = 20000;
  start = seconds();
  for (int i = 0; i < presses; ++i) manager.handleKey(last);
  std::printf("handleKey among %d key commands: %.3f us (goal < 20 us)\n",
              manager.countKeyCommands(), (seconds() - start) / presses * 1e6);

  // A 500-item menu bar: 10 menus of 50 items, built natively.
  start = seconds();
  auto* bar = new UMenuBar();
  for (int m = 0; m < 10; ++m) {
    auto* menu = new UMenu(("Menu " + std::to_string(m)).c_str());
    for (int i = 0; i < 50; ++i) menu->appendItem(("Item " + std::to_string(i)).c_str(), i);
    bar->appendMenu(CmRef<UMenu>::adopt(menu));
  }
  bar->install(nullptr);
  const double built = seconds() - start;
  bar->release();
  std::printf("500-item menu bar built: %.2f ms\n", built * 1e3);

  // The value menu of 1,000 values (their texts, one item each), then its native menu; the
  // median of 9 builds.
  auto* value = new UIntValue(0, 999);
  value->setValue(500);
  std::vector<double> builds, natives;
  for (int run = 0; run < 9; ++run) {
    start = seconds();
    UMenu* menu = buildValueMenu(value, nullptr, false, false);
    builds.push_back(seconds() - start);
    if (menu->countOwnItems() != 1000 || !menu->getItem(500)->isChecked()) {
      std::printf("the value menu has %d items, expected 1000 with the 501st ticked\n",
                  menu->countOwnItems());
      return 1;
    }
    start = seconds();
    menu->buildNative();
    natives.push_back(seconds() - start);
    menu->releaseNative();
    menu->release();
  }
  value->release();
  std::sort(builds.begin(), builds.end());
  std::sort(natives.begin(), natives.end());
  std::printf("buildValueMenu of 1,000 values: %.2f ms (goal under 20 ms); its native menu: %.2f ms\n",
              builds[4] * 1e3, natives[4] * 1e3);
  manager.removeAllCommands();
  return 0;
}
