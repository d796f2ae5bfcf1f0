// Timing figures of the key command lists: painting the last page of a 5,000-row key list in a
// shown window (rows reached by iteration; target < 5 ms) and a search through 5,000 commands
// (target < 20 ms). Not a test; run it by hand under Wine:
//   fw_shell_key_list_timing [repeats]
// Fails (exit 1) when it did not measure what it says, exit 2 when a target is missed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/base/tests/BestOfRuns.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixClient.h"
#include "framework/shell/KeyCommandLists.h"
#include "framework/shell/Registration.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace key_list_timing {

using timing_support::best;

constexpr int kRows = 5000;
constexpr int kCategories = 50;

int fail(const char* what) {
  std::fprintf(stderr, "key list timing: %s\n", what);
  return 1;
}

// Counts the cells a paint draws.
class CountingDef : public GKeyCommandListDef {
 public:
  explicit CountingDef(CmLinkedList* records) : GKeyCommandListDef(records) {}
  bool drawCell(UDrawPort& port, const URect& cell, int column, int row) override {
    ++drawn;
    return GKeyCommandListDef::drawCell(port, cell, column, row);
  }
  int drawn = 0;
};

// A key of its own for every index below 26 * 10 * 16.
UKeyCode keyOf(int i) { return UKeyCode(char('a' + i % 26), 0, uint8_t((i / 26) % 16)); }

}  // namespace key_list_timing

int main(int argc, char** argv) {
  using namespace key_list_timing;
  const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  window_test_support::FakeSystem system;
  auto controller = window_test_support::makeController();
  controller->setSystem(&system);
  registerFrameworkShell();
  auto* scheme = new UScheme(*UScheme::getApplicationScheme());
  scheme->setMetric(7, 16);
  UScheme::setCurrent(scheme);

  // The list: 5,000 records.
  CmLinkedList records;
  records.setOwnership(CmContainer::kOwning);
  for (int i = 0; i < kRows; ++i) {
    const std::string title = "Command " + std::to_string(i);
    records.append(new GKeyCommand("Category", title.c_str(), keyOf(i)));
  }
  auto* panel = new UPanel(URect(100, 100, 590, 530), UWindow::kCaption, "key list timing");
  if (!panel->open()) return fail("the window did not open");
  auto* def = new CountingDef(&records);
  UColumnList* columns = key_command_lists::createDefaultColumns();
  auto* view = new UMatrixKeyView(URect(0, 0, 480, 400), def, columns, &records);
  columns->release();
  panel->addSubView(view);
  for (int k = 0; k < 5; ++k) controller->processNextMessage();
  if (view->getRowCount() != kRows) return fail("the view does not have 5,000 rows");
  view->makeCellVisible(0, kRows - 1);
  panel->paint(true);
  UMatrixClient* area = view->getCellArea();
  int drawn = 0, indexed = -1;
  const double paint = best(
      [&] {
        def->drawn = 0;
        area->invalidate();
        panel->paint(true);
        drawn = def->drawn;
        indexed = def->getIndexedLookups();
      },
      repeats);
  if (drawn == 0) return fail("the last page painted no cell");
  if (indexed != 0) return fail("the paint reached rows by index");

  // The search: 5,000 commands in 50 categories.
  GCommandManager& manager = GCommandManager::get();
  manager.removeAllCommands();
  for (int i = 0; i < kRows; ++i) {
    const std::string category = "Group " + std::to_string(i % kCategories);
    const std::string name = "Command " + std::to_string(i);
    manager.findOrCreateCommand(category.c_str(), name.c_str(), name.c_str());
    if (i % 3 == 0) manager.addKeyCommand(category.c_str(), name.c_str(), keyOf(i));
  }
  CmLinkedList found;
  int count = 0;
  const double search = best(
      [&] { count = key_command_lists::searchCommands(manager, "command 4?9", found); }, repeats);
  // "4?9": 49, 409-499 by tens, 4009-4099 step ten... every title with "4", one or no
  // character, then "9".
  if (count == 0) return fail("the search found nothing");
  int everything = key_command_lists::searchCommands(manager, "group", found);
  if (everything != kRows) return fail("a category search did not find every command");
  const double searchAll = best(
      [&] { everything = key_command_lists::searchCommands(manager, "GROUP", found); }, repeats);

  std::printf("key list of %d rows, best of %d runs:\n", kRows, repeats);
  std::printf("  paint last page       %8.3f ms (target < 5 ms; %d cells, rows by iteration)\n",
              paint, drawn);
  std::printf("  search, title pattern %8.3f ms (target < 20 ms; %d of %d commands)\n", search,
              count, kRows);
  std::printf("  search, every command %8.3f ms (target < 20 ms; %d found)\n", searchAll,
              everything);
  found.removeAll();
  manager.removeAllCommands();
  panel->close();
  panel->release();
  UScheme::setCurrent(nullptr);
  scheme->release();
  controller.reset();
  window_test_support::deletePlacement();
  return paint < 5.0 && search < 20.0 && searchAll < 20.0 ? 0 : 2;
}
