// Randomised robustness run of the window layouts and the window manager: from a fixed seed it
// mutates layout binaries of versions 0 to 5, a manager binary, a "Window Layouts" settings file,
// a "Usage Profile" document and a string of manager commands (menu tags, key commands,
// workspace and layout operations, windows opened and closed through fake factories), reads
// and runs them. It passes when nothing crashes, every count stays within its limit and memory
// stays bounded.
//   fw_shell_layout_robustness [iterations [seed]] | fw_shell_layout_robustness FILE (replay)
#include <windows.h>
// after windows.h

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/base/tests/PeakMemory.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/io/SettingsFile.h"
#include "framework/io/tests/Mutator.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/shell/Registration.h"
#include "framework/shell/UsageProfile.h"
#include "framework/shell/WindowLayout.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/tests/LayoutTestSupport.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace layout_robustness {

using layout_test_support::FakeFactory;
using robustness::Bytes;

// The inputs of one round: a layout binary, a manager binary, "Window Layouts.xml", the
// command string and a "Usage Profile" document.
enum Input { kLayout, kManager, kSettings, kCommands, kUsage, kInputs };
constexpr size_t kPeakLimit = size_t(768) << 20;
// Each command takes two bytes, so at most the first 96 bytes of a command string are run.
constexpr size_t kMaxCommands = 48;
constexpr size_t kMaxWindows = 24;  // windows the factories keep open at once

// What the rounds reached, printed at the end.
struct Reached {
  // Totals for the final printout only; no check depends on them. A zero shows that the mutated
  // inputs no longer get past that reader.
  long layoutsRead = 0, managerLayouts = 0, settingsLayouts = 0, windowsMade = 0, usageRecords = 0;
} gReached;

using robustness_support::peakMemory;

// Returns false so that a check can report and fail in one return statement.
bool fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return false;
}

// Groups the two fake window sources so that the open windows of both can be counted and released
// together.
struct Factories {
  FakeFactory docs{"RxDoc", false};
  FakeFactory tools{"RxTool", true};
  std::vector<FakeFactory*> all() { return {&docs, &tools}; }
  size_t windows() const { return docs.made.size() + tools.made.size(); }
  void releaseWindows() {
    docs.releaseWindows();
    tools.releaseWindows();
  }
};

// Made once and kept until the program ends.
Factories& factories() {
  // The managers are given pointers to these factories, and each new manager gets the same two, so
  // they must outlive every manager.
  static Factories* made = new Factories;
  return *made;
}

// A fresh installed manager with workspaces enabled that knows the factories.
UWindowManager& freshManager() {
  // The old instance is uninstalled before it is deleted, and the factories are known before the
  // new one is installed. References obtained from an earlier call are dangling afterwards.
  UWindowManager::uninstall();
  UWindowManager::deleteInstance();
  UWindowManager* manager = UWindowManager::getInstance();
  for (FakeFactory* factory : factories().all()) manager->addFactory(factory);
  UWindowManager::install();
  manager->enableWorkspaces();
  return *manager;
}

bool layoutWithinLimits(UWindowLayout& layout) {
  // The z-order can name no more entries than there are states, whatever count the file claimed.
  return layout.getStateCount() <= UWindowLayout::kMaxStates &&
         int(layout.getZOrder().size()) <= layout.getStateCount();
}

bool listWithinLimits(const CmLinkedList& list) {
  for (int i = 0; i < list.getCount(); ++i) {
    CmObject* object = list.at(i);
    // The kind is tested before the cast below, so a null or foreign entry is reported instead of
    // being read as a layout.
    if (!object || !object->isKindOf("UWindowLayout")) return fail("a layout list holds something else");
    if (!layoutWithinLimits(*static_cast<UWindowLayout*>(object))) return fail("a listed layout is past its limits");
  }
  return true;
}

bool managerWithinLimits(UWindowManager& manager, size_t commands) {
  // A loose upper bound that grows with the commands run. With no commands and two global layouts
  // up to 19 workspaces pass; 48 commands raise the limit to 67.
  const int most = 1 + int(commands) + 16;
  if (manager.countWorkspaces() > most + manager.getGlobalLayouts().getCount())
    return fail("more workspaces than commands could make");
  return listWithinLimits(manager.getGlobalLayouts()) && listWithinLimits(manager.getProjectLayouts());
}

// The layout binary: read, its limits, written and read again, restored.
bool runLayout(const Bytes& bytes) {
  UWindowLayout layout;
  // A failed read is not an error here. The limits are checked and the layout is restored below
  // either way, so a half-filled layout is exercised too.
  const bool read = layout_test_support::readLayout(layout, bytes);
  if (read) ++gReached.layoutsRead;
  if (!layoutWithinLimits(layout)) return fail("a layout read past its limits");
  // Whatever was accepted must survive a round trip: written, read again, and equal in state count
  // and z-order.
  if (read) {
    UWindowLayout again;
    if (!layout_test_support::readLayout(again, layout_test_support::writeLayout(layout)))
      return fail("a layout that was read cannot read its own binary back");
    if (again.getStateCount() != layout.getStateCount() || again.getZOrder() != layout.getZOrder())
      return fail("a layout's binary does not read back the same");
  }
  layout.restore(0);
  // Counted before the release, which empties the desktop for the next part of the round.
  gReached.windowsMade += long(factories().windows());
  factories().releaseWindows();
  return true;
}

bool runManagerBinary(const Bytes& bytes) {
  FMemoryStream stream;
  stream.write(bytes.data(), int64_t(bytes.size()));
  // Writing leaves the stream at its end, so it is rewound for the archive to read from the first
  // byte.
  stream.rewind();
  FBinaryArchive archive(&stream, false);
  UWindowManager& manager = freshManager();
  manager.readBinary(archive);
  gReached.managerLayouts += manager.getGlobalLayouts().getCount();
  if (!managerWithinLimits(manager, 0)) return false;
  // Activates at most three layouts, which bounds the windows one damaged binary can create.
  for (int i = 0; i < manager.countLayouts() && i < 3; ++i) manager.activateLayout(i);
  factories().releaseWindows();
  return true;
}

bool runSettings(test_files::TempSettingsFolders& folders, const Bytes& bytes) {
  // Written under the name that loadSettingsFile is asked for below, inside the temporary user
  // folder.
  test_files::writeAll(folders.user + "Window Layouts.xml", std::string(bytes.begin(), bytes.end()));
  // This manager stays installed after the function returns, and runCommands works on it.
  UWindowManager& manager = freshManager();
  loadSettingsFile("Window Layouts", "Layouts", &manager);
  gReached.settingsLayouts += manager.getGlobalLayouts().getCount();
  if (!managerWithinLimits(manager, 0)) return false;
  return true;
}

void sendInterpret(UWindowManager& manager, const char* category, const char* name) {
  // Goes through notify, the same entry point as the menu tags, so the manager has to match the
  // category and name text itself.
  FMessage message("Interpret");
  message.setObject("Action", new GAction(category, name), true);
  manager.notify(message);
}

// Commands over the manager as the settings left it: each takes two bytes, an operation and
// an argument.
bool runCommands(const Bytes& bytes) {
  // Besides well-formed names there are zero, negative and overflowing numbers, a missing number
  // and a near miss of a known word.
  static const char* const kNames[] = {"New", "Recapture", "Organize", "Layout 1", "Layout 2",
                                       "Layout 0", "Layout -3", "Layout 99999999999", "Layout",
                                       "Workspace 1", "Workspace 2", "Workspace", "Workspacex",
                                       "Lock/Unlock Active Workspace", "Workspace 9"};
  static const char* const kCategories[] = {"Window Layout", "Workspaces", "Other"};
  static const int32_t kTags[] = {2, 3, 4, 5, 1003, 1024, 1025, 1026, 1027, 2025, 2046, 2048, 0, -1};
  UWindowManager& manager = *UWindowManager::getInstance();
  Factories& f = factories();
  size_t done = 0;
  // A mutation can leave an odd number of bytes; the condition drops the last one.
  for (size_t at = 0; at + 1 < bytes.size() && done < kMaxCommands; at += 2, ++done) {
    const uint8_t op = bytes[at];
    // Taken as signed, so the index arguments below range from -128 to 127 and often point before
    // or past the end of a list.
    const int8_t arg = int8_t(bytes[at + 1]);
    // The low four bits choose the operation and the high four serve as a second argument. The
    // pair 17, 1 is operation 1 with high part 1, which sends "Recapture" in the category
    // "Workspaces".
    switch (op % 16) {
      case 0: {
        FMessage message("MenuSelect");
        // The high part is added to the table value, so tags next to the listed ones are reached
        // too: 1003 with an operation byte of 0x20 becomes 1005.
        message.setInt64("Tag", kTags[uint8_t(arg) % (sizeof kTags / sizeof kTags[0])] + (op >> 4));
        manager.notify(message);
        break;
      }
      case 1:
        sendInterpret(manager, kCategories[uint8_t(arg) % 3], kNames[(op >> 4) % (sizeof kNames / sizeof kNames[0])]);
        break;
      case 2: manager.newWorkspace(false); break;
      case 3: manager.newLayout(false); break;
      case 4: manager.activateWorkspace(arg); break;
      case 5: manager.activateLayout(arg); break;
      case 6: manager.toggleWorkspaceLock(arg); break;
      case 7: manager.removeWorkspace(arg); break;
      case 8: manager.removeLayout(arg); break;
      case 9:
      case 10:
        // Opens nothing once 24 windows exist. The position follows the signed argument, so it can
        // be negative: -10 gives (-70, -50).
        if (f.windows() < kMaxWindows) (op % 16 == 9 ? f.docs : f.tools).open(UPoint(arg * 7, arg * 5));
        break;
      case 11:
        // Closes one window of each factory that has any; the emptiness test also keeps the modulo
        // from dividing by zero.
        for (FakeFactory* factory : f.all())
          if (!factory->made.empty()) factory->made[uint8_t(arg) % factory->made.size()]->requestClose();
        break;
      case 12: manager.setUseLayoutIDs((arg & 1) != 0); break;
      // Splits the argument into an index of 0 to 15 and a signed ID of -8 to 7; 0x13 gives index
      // 3 and ID 1.
      case 13: manager.setWorkspaceID(arg & 15, arg >> 4); break;
      case 14: manager.layoutToWorkspace(arg); break;
      default: manager.workspaceToLayout(arg); break;
    }
    // The cap of 24 holds only for the open commands, so the total is checked separately and
    // cleared above 96.
    if (f.windows() > kMaxWindows * 4) {
      // Restores make windows of their own: start again from an empty desktop.
      f.releaseWindows();
    }
  }
  // The result is kept in a variable so that the windows are released on failure too.
  const bool ok = managerWithinLimits(manager, done);
  gReached.windowsMade += long(f.windows());
  f.releaseWindows();
  return ok;
}

bool runUsage(const Bytes& bytes) {
  UsageProfileLimits limits;
  // Sets the record limit the reader has to respect; the text length limit keeps its default and
  // is checked per record below.
  limits.maxRecords = 200;
  UsageProfileContent content;
  readUsageProfileBytes(bytes.data(), bytes.size(), content, limits);
  gReached.usageRecords += long(content.records.size());
  if (content.records.size() > size_t(limits.maxRecords)) return fail("more usage records than the limit");
  for (const UsageProfileRecord& record : content.records)
    if (record.label.size() > size_t(limits.maxTextLength) || record.group.size() > size_t(limits.maxTextLength) ||
        record.count < 0)
      return fail("a usage record past its limits");
  return true;
}

bool runOnce(test_files::TempSettingsFolders& folders, const std::vector<Bytes>& inputs) {
  // The order matters: the commands act on the manager that the settings part leaves behind. The
  // first failing part ends the round.
  return runLayout(inputs[kLayout]) && runManagerBinary(inputs[kManager]) &&
         runSettings(folders, inputs[kSettings]) && runCommands(inputs[kCommands]) &&
         runUsage(inputs[kUsage]);
}

// ---- seeds, written by the layouts, the manager and the profiler themselves

std::vector<Bytes> layoutSeeds() {
  using layout_test_support::oldLayoutBinary;
  // One seed for each format version from 0 to 5. Versions 0 to 4 are built by helpers, version 5
  // by writing a real capture.
  std::vector<Bytes> seeds;
  for (int32_t version = 0; version <= 3; ++version)
    seeds.push_back(oldLayoutBinary(version, "Old", 2, {{"RxDoc", 6}, {"RxTool", 3}}, {1, 0}, 0x0002, 1));
  seeds.push_back(layout_test_support::newLayoutBinary(4, "Four", 2, {"RxDoc", "RxTool"}, {1, 0}, 2, 0, 0));
  // Version 5 from a captured layout.
  Factories& f = factories();
  // These windows are still open when the function returns; main releases them.
  f.docs.open(UPoint(40, 60));
  f.docs.open(UPoint(300, 200));
  f.tools.open(UPoint(700, 100));
  UWindowLayout layout;
  // Screen size capture is a setting of the shared manager, so it is on only around this one
  // capture.
  UWindowManager::getInstance()->setScreenSizeCapture();
  layout.capture(0);
  UWindowManager::getInstance()->clearScreenSizeCapture();
  layout.setName("Five");
  seeds.push_back(layout_test_support::writeLayout(layout));
  return seeds;
}

// A manager with two captured global layouts and two workspaces.
UWindowManager& seededManager() {
  UWindowManager& manager = freshManager();
  Factories& f = factories();
  f.docs.open(UPoint(40, 60));
  f.tools.open(UPoint(700, 100));
  manager.newLayout(false);
  // A third window is opened between the two captures, so that the layouts differ.
  f.docs.open(UPoint(300, 200));
  manager.newLayout(false);
  manager.newWorkspace(false);
  manager.newWorkspace(false);
  manager.activateWorkspace(0);
  // The windows can go now, since the layouts and workspaces have already been made from them.
  f.releaseWindows();
  return manager;
}

Bytes fileBytes(const std::string& path) { return robustness::readFile(path.c_str()); }

std::vector<Bytes> otherSeeds(test_files::TempSettingsFolders& folders) {
  // Sized for all inputs so that the enum indexes it directly. The kLayout entry stays empty,
  // because main takes layouts from layoutSeeds.
  std::vector<Bytes> seeds(kInputs);
  UWindowManager& manager = seededManager();
  {
    FMemoryStream stream;
    FBinaryArchive archive(&stream, true);
    manager.writeBinary(archive);
    seeds[kManager] = layout_test_support::bytesOf(stream);
  }
  saveSettingsFile("Window Layouts", "Layouts", &manager, false);
  seeds[kSettings] = fileBytes(folders.user + "Window Layouts.xml");
  // 22 pairs of operation and argument that between them use all sixteen operations, so even an
  // unmutated string reaches every case in runCommands.
  seeds[kCommands] = {2, 0, 9, 3, 3, 0, 10, 1, 2, 0, 4, 0, 5, 1, 0, 8, 1, 1, 17, 1, 6, 0, 11, 0,
                      4, 1, 12, 1, 1, 1, 13, 0x13, 14, 0, 15, 1, 7, 1, 8, 0, 0, 10, 0, 11};
  {
    CmLinkedList records;
    // The list owns the records and is declared before the profiler, so they are still there when
    // the profiler is destroyed.
    records.setOwnership(CmContainer::kOwning);
    records.append(new UsageProfile("Save", "File", 12));
    records.append(new UsageProfile("Undo", "Edit", 7));
    // The largest 32-bit signed count, so that small mutations of its digits push it over the
    // range.
    records.append(new UsageProfile("Zoom", "View", 2147483647));
    UsageProfiler profiler(&records, "Rx", "3.0");
    saveSettingsFile(kUsageProfileFile, kUsageProfileRoot, &profiler, false);
    seeds[kUsage] = fileBytes(folders.user + kUsageProfileFile + ".xml");
  }
  return seeds;
}

}  // namespace layout_robustness

int main(int argc, char** argv) {
  using namespace layout_robustness;
  auto controller = window_test_support::makeController();
  window_test_support::FakeSystem system;
  controller->setSystem(&system);
  registerFrameworkShell();
  UWindowManager::setDialogs(UWindowManager::Dialogs());  // no modal name dialog, no organizer
  UWindow::setNoClamp(true);
  test_files::TempSettingsFolders folders("rxlayrob");

  if (argc == 2 && !std::isdigit(uint8_t(argv[1][0]))) {
    std::vector<Bytes> inputs;
    // The file holds all five inputs in enum order, as packInputs wrote them from the failing
    // round.
    if (!robustness::unpackInputs(robustness::readFile(argv[1]), 0, kInputs, inputs)) {
      std::fprintf(stderr, "cannot read the replay file %s\n", argv[1]);
      return 2;
    }
    const bool ok = runOnce(folders, inputs);
    std::printf("replayed %s: %s\n", argv[1], ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
  }
  const long iterations = argc > 1 ? std::atol(argv[1]) : 200;
  std::mt19937 random(argc > 2 ? unsigned(std::atol(argv[2])) : 148u);
  const std::vector<Bytes> layouts = layoutSeeds();
  // Without this the windows left by layoutSeeds would still be open when seededManager captures
  // its layouts.
  factories().releaseWindows();
  const std::vector<Bytes> seeds = otherSeeds(folders);
  for (const Bytes& seed : layouts)
    if (seed.size() < 12) return std::fprintf(stderr, "a layout seed could not be made\n"), 1;
  // The command string is left out because it is a fixed table that cannot fail to be made.
  for (int k : {kManager, kSettings, kUsage})
    if (seeds[size_t(k)].size() < 12) return std::fprintf(stderr, "seed %d could not be made\n", k), 1;

  for (long i = 0; i < iterations; ++i) {
    std::vector<Bytes> inputs(kInputs);
    // One input in four stays whole so that what follows a successful read runs too.
    auto pick = [&](const Bytes& seed) { return random() % 4 == 0 ? seed : robustness::mutate(seed, random); };
    // Walks through the six layout versions in turn: iteration 7 takes version 1.
    inputs[kLayout] = pick(layouts[size_t(i) % layouts.size()]);
    for (int k : {kManager, kSettings, kCommands, kUsage}) inputs[size_t(k)] = pick(seeds[size_t(k)]);
    if (!runOnce(folders, inputs) || peakMemory() > kPeakLimit) {
      const std::string kept = folders.base + "rx_layout_robust_failure.bin";
      // The whole round is kept, not just one input, because the command part depends on the
      // settings read before it.
      Bytes packed;
      robustness::packInputs(inputs, packed);
      test_files::writeAll(kept, std::string(packed.begin(), packed.end()));
      std::fprintf(stderr, "iteration %ld failed (peak %zu bytes); replay with %s\n", i, peakMemory(),
                   kept.c_str());
      return 1;
    }
  }
  // Windows go first, then the manager is uninstalled, and only then deleted.
  factories().releaseWindows();
  UWindowManager::uninstall();
  UWindowManager::deleteInstance();
  std::printf("%ld rounds, peak %zu bytes; layouts read %ld, manager layouts %ld, settings layouts %ld, "
              "windows made %ld, usage records %ld\n",
              iterations, peakMemory(), gReached.layoutsRead, gReached.managerLayouts,
              gReached.settingsLayouts, gReached.windowsMade, gReached.usageRecords);
  return 0;
}
