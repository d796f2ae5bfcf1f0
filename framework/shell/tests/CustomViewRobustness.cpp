// Randomised robustness run of custom view arrangements, colour sets and colour theme states:
// from a fixed seed, a stored "Setup", a colour set's binary and attribute forms, a theme's
// state and a list of setup-dialog commands are mutated, then the "Setup" is applied to plain
// and extended settings (stored, through setState and as a stored arrangement), the commands
// run through the setup controller, the colour set and the theme read their forms. It passes
// when nothing crashes, every item is in the list once, fixed items keep their places, the
// sets and themes hold together and memory stays bounded; rounds repeated over the same inputs
// (the seeds, and every 50th mutated set) leave as many live objects as they found.
//   fw_shell_custom_view_robustness [iterations [seed]] | fw_shell_custom_view_robustness FILE
#include <windows.h>
// after windows.h

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/base/tests/PeakMemory.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/shell/CustomViewSetup.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ThemeStateRobustness.h"
#include "framework/skin/Registration.h"
#include "framework/skin/description/Elements.h"
#include "framework/skin/tests/ColorSetForms.h"

namespace custom_view_robustness {

using robustness::Bytes;

enum Input { kSetup, kColorBinary, kColorAttributes, kThemeState, kCommands, kInputs };
constexpr size_t kPeakLimit = size_t(768) << 20;
constexpr long kFlatEvery = 50;  // every 50th mutated set is also repeated for the live count
constexpr int kFlatRounds = 4;

// The items of the settings: name, flags. Fixed items at 1 and 4.
struct ItemSpec {
  const char* name;
  int16_t flags;
};
const ItemSpec kItems[] = {
    {"Mixer", 0},
    {"Transport", UCustomSettingsItem::kFixed},
    {"Pads", 0},
    {"Meters", UCustomSettingsItem::kHidden},
    {"Status", UCustomSettingsItem::kFixed | UCustomSettingsItem::kHidden},
    {"Browser", 0},
    {"Keys", 0},
};
constexpr int kItemCount = int(sizeof kItems / sizeof kItems[0]);

struct Reached {
  long setupsRead = 0, ordersChanged = 0, movesRun = 0, setEntries = 0, themeItems = 0;
} gReached;

using robustness_support::peakMemory;

Bytes bytesOf(FMemoryStream& stream) { return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize()); }

UCustomViewSettings* makeSettings(bool extended) {
  UCustomViewSettings* settings = extended ? new UExtCustomViewSettings("RobustView", "Robust", "View")
                                           : new UCustomViewSettings("RobustView", "Robust");
  for (const ItemSpec& spec : kItems) {
    if (extended)
      settings->addItem(CmRef<UCustomSettingsItem>::adopt(
          new UExtCustomSettingsItem(spec.name, spec.name, spec.flags, nullptr)));
    else
      settings->addItem(CmRef<UCustomSettingsItem>::adopt(
          new UCustomSettingsItem(spec.name, spec.name, nullptr, spec.flags)));
  }
  const int16_t variant = UCustomSettingsItem::kVariant;
  settings->addVariant(CmRef<UCustomSettingsItem>::adopt(
      extended ? new UExtCustomSettingsItem("Compact", "Compact", variant, nullptr)
               : new UCustomSettingsItem("Compact", "Compact", nullptr, variant)));
  return settings;
}

std::string itemOrder(UCustomViewSettings& settings) {
  std::string order;
  for (int i = 0; i < settings.countItems(); ++i) order += settings.getItem(i)->name.text();
  return order;
}

// Every item in the list once, fixed items at their places.
bool itemsHoldTogether(UCustomViewSettings& settings, const char* where) {
  bool ok = settings.countItems() == kItemCount;
  std::vector<int> seen(kItemCount, 0);
  for (int i = 0; ok && i < settings.countItems(); ++i) {
    UCustomSettingsItem* item = settings.getItem(i);
    int known = -1;
    for (int k = 0; item && k < kItemCount; ++k)
      if (std::strcmp(item->name.text(), kItems[k].name) == 0) known = k;
    if (known < 0 || ++seen[size_t(known)] > 1) ok = false;
    if (ok && item->isFixed() && i != known) ok = false;
  }
  if (!ok) std::fprintf(stderr, "items out of order after %s: %s\n", where, itemOrder(settings).c_str());
  return ok;
}

// The "Setup" document as stored bytes (arrangement and "Variant").
Bytes setupSeed() {
  UCustomViewSettings* settings = makeSettings(false);
  FAttributes setup;
  settings->saveArrangement(setup);
  // another order of the movable items: Mixer and Keys, Pads and Browser swapped
  const struct {
    const char* name;
    int order;
  } moved[] = {{"Mixer", 6}, {"Keys", 0}, {"Pads", 5}, {"Browser", 2}};
  for (const auto& entry : moved)
    if (FAttributes* member = setup.getMember(entry.name)) member->setInt("Order", entry.order);
  setup.setInt("Variant", 0);
  settings->release();
  FMemoryStream stream;
  FAttributeArchive(&stream, true).writeDocument("Setup", setup);
  return bytesOf(stream);
}

// The list view the skin would make for the controller.
UMatrixView* makeList(UCustomViewSetup& setup, const char* name) {
  UIViewElement element;
  element.setName(name);
  return static_cast<UMatrixView*>(setup.createView(&element, nullptr));
}

// The commands run through the setup controller: per pair of bytes a row selection and a command.
bool runCommands(UCustomViewSettings& settings, const Bytes& commands) {
  auto* setup = new UCustomViewSetup(UCustomViewSetup::kTemplateName, &settings);
  UMatrixView* shown = makeList(*setup, "visibleItems");
  UMatrixView* hidden = makeList(*setup, "hiddenItems");
  bool ok = shown && hidden;
  for (size_t i = 0; ok && i + 1 < commands.size() && i < 64; i += 2) {
    UMatrixView* list = (commands[i] & 0x80) ? hidden : shown;
    list->deselectAll();
    for (int row = 0; row < list->getRowCount() && row < 7; ++row)
      if (commands[i] & (1 << row)) list->selectRow(row);
    setup->runCommand(UCustomViewSetup::kShowItems + commands[i + 1] % 4);
    ++gReached.movesRun;
    ok = itemsHoldTogether(settings, "a setup command") &&
         shown->getRowCount() + hidden->getRowCount() == kItemCount - 2;
    if (!ok) std::fprintf(stderr, "command %zu: lists hold %d + %d rows\n", i / 2, shown->getRowCount(),
                          hidden->getRowCount());
  }
  if (shown) shown->release();
  if (hidden) hidden->release();
  setup->release();
  return ok;
}

bool runSetup(const Bytes& setupBytes, const Bytes& commands) {
  FAttributes setup;
  FMemoryStream stream;
  if (!setupBytes.empty()) stream.write(setupBytes.data(), int64_t(setupBytes.size()));
  stream.rewind();
  FAttributeArchive(&stream, false).readRoot("Setup", setup);
  ++gReached.setupsRead;
  bool ok = true;
  for (bool extended : {false, true}) {
    UCustomViewSettings* settings = makeSettings(extended);
    // a view over the settings, so that rebuilds run (no item templates: item views are skipped)
    auto* view = new UCustomView(settings, nullptr, URect(0, 0, 200, 40));
    const std::string before = itemOrder(*settings);
    settings->loadArrangement(setup);
    ok = ok && itemsHoldTogether(*settings, "a stored arrangement");
    if (itemOrder(*settings) != before) ++gReached.ordersChanged;
    ok = ok && settings->setState(&setup) && itemsHoldTogether(*settings, "setState");
    // as the stored "Setup" of the defaults store, with its "Variant"
    FDefaultPool::global().setObject("RobustView", "Setup", CmRef<CmObject>::retain(&setup));
    settings->loadState();
    FDefaultPool::global().removeGroup("RobustView", 0);
    ok = ok && itemsHoldTogether(*settings, "the stored Setup");
    // what it stores now reads back to the same order
    if (FAttributes* state = settings->getState()) {
      const std::string now = itemOrder(*settings);
      settings->loadArrangement(*state);
      ok = ok && itemOrder(*settings) == now;
      state->release();
    }
    ok = ok && runCommands(*settings, commands);
    settings->rebuild();
    view->release();
    FDefaultPool::global().removeGroup("RobustView", 0);
    settings->release();
  }
  return ok;
}

bool runColorSet(const Bytes& bytes, bool binary) {
  auto* set = new UColorSet("Track");
  color_set_forms::readForm(*set, bytes, binary);
  gReached.setEntries += set->getCount();
  const bool ok = color_set_forms::holdsTogether(*set);
  if (!ok) std::fprintf(stderr, "a colour set read from its %s form does not hold together\n",
                        binary ? "binary" : "attribute");
  set->release();
  return ok;
}

bool runTheme(const Bytes& bytes) {
  std::string why;
  int items = 0;
  const bool ok = theme_state_robustness::applyThemeState(std::string(bytes.begin(), bytes.end()), why, &items);
  gReached.themeItems += items;
  if (!ok) std::fprintf(stderr, "a theme state broke: %s\n", why.c_str());
  return ok;
}

bool runOnce(const std::vector<Bytes>& inputs) {
  bool ok = runSetup(inputs[kSetup], inputs[kCommands]);
  ok = runColorSet(inputs[kColorBinary], true) && ok;
  ok = runColorSet(inputs[kColorAttributes], false) && ok;
  ok = runTheme(inputs[kThemeState]) && ok;
  return ok;
}

// The inputs once to warm what is made on first use, then kFlatRounds more rounds that must
// leave the count of live objects as it was.
bool staysFlat(const std::vector<Bytes>& inputs) {
  if (!runOnce(inputs)) return false;
  const int32_t before = CmObject::getLiveCount();
  bool ok = true;
  for (int i = 0; i < kFlatRounds; ++i) ok = runOnce(inputs) && ok;
  const int32_t after = CmObject::getLiveCount();
  if (after != before) {
    std::fprintf(stderr, "%d rounds over the same inputs left %+d live objects\n", kFlatRounds,
                 int(after - before));
    return false;
  }
  return ok;
}

std::vector<Bytes> makeSeeds() {
  std::vector<Bytes> seeds(kInputs);
  seeds[kSetup] = setupSeed();
  const std::vector<color_set_forms::Seed> forms = color_set_forms::seedForms();
  for (const color_set_forms::Seed& form : forms) {
    Bytes& slot = seeds[form.binary ? kColorBinary : kColorAttributes];
    if (slot.empty()) slot = form.bytes;
  }
  const std::string theme = theme_state_robustness::seedDocument(12);
  seeds[kThemeState] = Bytes(theme.begin(), theme.end());
  // select rows 0 and 2, move down; rows 1 and 3 up; hide row 0; show hidden row 0; ...
  seeds[kCommands] = {0x05, 3, 0x0A, 2, 0x01, 1, 0x81, 0, 0x06, 3, 0x40, 2, 0x7F, 3, 0x83, 0};
  return seeds;
}

}  // namespace custom_view_robustness

int main(int argc, char** argv) {
  using namespace custom_view_robustness;
  registerFrameworkSkin();
  registerFrameworkShell();
  if (argc == 2 && !std::isdigit(uint8_t(argv[1][0]))) {
    std::vector<Bytes> inputs;
    if (!robustness::unpackInputs(robustness::readFile(argv[1]), 0, kInputs, inputs)) {
      std::fprintf(stderr, "cannot read the replay file %s\n", argv[1]);
      return 2;
    }
    const bool ok = staysFlat(inputs);
    std::printf("replayed %s: %s\n", argv[1], ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
  }
  std::mt19937 random(argc > 2 ? unsigned(std::atol(argv[2])) : 68u);
  const long iterations = argc > 1 ? std::atol(argv[1]) : 300;
  const std::vector<Bytes> seeds = makeSeeds();
  for (const Bytes& seed : seeds) {
    if (seed.size() < 8) {
      std::fprintf(stderr, "a seed form could not be made\n");
      return 1;
    }
  }
  if (!staysFlat(seeds)) {
    std::fprintf(stderr, "the unmutated seeds fail\n");
    return 1;
  }
  for (long i = 0; i < iterations; ++i) {
    std::vector<Bytes> inputs(kInputs);
    for (int k = 0; k < kInputs; ++k) inputs[size_t(k)] = robustness::mutate(seeds[size_t(k)], random);
    const bool ok = (i + 1) % kFlatEvery == 0 ? staysFlat(inputs) : runOnce(inputs);
    if (!ok || peakMemory() > kPeakLimit) {
      Bytes packed;
      robustness::packInputs(inputs, packed);
      char path[MAX_PATH] = {};
      GetTempPathA(MAX_PATH, path);
      const std::string kept = std::string(path) + "rx_custom_view_robust_failure.bin";
      test_files::writeAll(kept, std::string(packed.begin(), packed.end()));
      std::fprintf(stderr, "iteration %ld failed (peak %zu bytes); replay with %s\n", i, peakMemory(),
                   kept.c_str());
      return 1;
    }
  }
  std::printf("%ld rounds, peak %zu bytes; setups %ld (orders changed %ld), commands %ld, set entries %ld, "
              "theme items %ld\n",
              iterations, peakMemory(), gReached.setupsRead, gReached.ordersChanged, gReached.movesRun,
              gReached.setEntries, gReached.themeItems);
  return 0;
}
