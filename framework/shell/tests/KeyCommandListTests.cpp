/*
 * Checks how key commands are collected into records, how typed text becomes a wildcard pattern
 * that finds commands, and how the list and search dialogs present the results. The fixture fills
 * the shared command manager with six commands in two categories. Column layouts travel between
 * the dialogs through a group in the global defaults pool, so that group is removed before and
 * after each test. A seam replaces the modal loop: it looks at the list dialog, resizes a column
 * and returns at once.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/Wildcard.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/KeyCommandLists.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/CommandListTestSupport.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace key_command_list_tests {

namespace lists = key_command_lists;

GCommandManager& manager() { return GCommandManager::get(); }

// A translation table of two entries.
const char* germanNames(const char* text) {
  // A text outside the table comes back unchanged, so only the two category names are translated
  // and the titles stay as they are.
  if (std::strcmp(text, "Transport") == 0) return "Laufwerk";
  if (std::strcmp(text, "Edit") == 0) return "Bearbeiten";
  return text;
}

// The command texts of the records, joined by ",".
std::string commandsOf(const CmLinkedList& records) {
  std::string out;
  for (CmLinkedListNode* n = records.getHead(); n; n = n->next) {
    if (!out.empty()) out += ",";
    // List elements are untyped, so the list must hold GKeyCommand records only. The command text
    // in a collected or found record is the title: "Play" appears as "Start Playback".
    out += static_cast<GKeyCommand*>(n->element)->getCommandName().text();
  }
  return out;
}

// Records the dialogs the seam is asked to run.
class DialogSeam : public FModalSeam {
 public:
  DialogSeam() { FModalSeam::install(this); }
  ~DialogSeam() { FModalSeam::install(nullptr); }
  // A copy would uninstall the active seam when destroyed, so copying is ruled out.
  DialogSeam(const DialogSeam&) = delete;
  DialogSeam& operator=(const DialogSeam&) = delete;
  int runModal(CmObject* dialog) override {
    if (dialog && dialog->isKindOf("UListKeyDialog")) {
      auto* list = static_cast<UListKeyDialog*>(dialog);
      rowsShown = list->getKeyView()->getRowCount();
      UColumnList* columns = list->getKeyView()->getColumnList();
      // setWidth takes the number of a column, not its position, hence the lookup. The width 222
      // differs from the default of 150, so it can be recognised in the next dialog.
      columns->setWidth(columns->getColumn(2)->getNumber(), 222);
    }
    ++runs;
    return kOk;
  }
  int askAlert(const char*, const char*, const char*, const char*, bool*) override { return 1; }
  int runs = 0;
  // Stays -1 until a list dialog has run, which keeps that case apart from a dialog with no rows.
  int rowsShown = -1;
};

class KeyLists : public command_list_test_support::CommandManagerFixture {
 protected:
  // The stored column layout is global, so a layout saved by another test would change the columns
  // expected here.
  void SetUp() override {
    CommandManagerFixture::SetUp();
    FDefaultPool::global().removeGroup(lists::kDefaultsGroup, 0);
    const UKeyCode none;
    define("Edit", "Copy", "Copy", UKeyCode('c', 0, UKeyCode::kCtrl));
    define("Edit", "Paste", "Paste", UKeyCode('v', 0, UKeyCode::kCtrl));
    define("Edit", "Select All", "Select All", none);
    define("Transport", "Play", "Start Playback", UKeyCode(' ', 0, 0));
    define("Transport", "Stop", "Stop", none);
    define("Transport", "Record", "Record", UKeyCode('r', 0, UKeyCode::kShift));
    // Added last, yet collected right after Copy's first key, because records follow the command
    // order and not the order of assignment.
    manager().addKeyCommand("Edit", "Copy", UKeyCode(0, 3, UKeyCode::kCtrl));
  }
  void TearDown() override {
    setTranslator(nullptr);
    FDefaultPool::global().removeGroup(lists::kDefaultsGroup, 0);
    CommandManagerFixture::TearDown();
  }
  void define(const char* category, const char* name, const char* title, const UKeyCode& key) {
    manager().findOrCreateCommand(category, name, title);
    // A key that packs to 0 is no key, so the command exists without an entry in the key table.
    if (key.pack() != 0) manager().addKeyCommand(category, name, key);
  }
  std::string search(const char* text) {
    CmLinkedList records;
    lists::searchCommands(manager(), text, records);
    return commandsOf(records);
  }

  DialogSeam seam_;
};

TEST_F(KeyLists, EveryAssignedKeyGivesOneRecordInManagerOrder) {
  CmLinkedList records;
  lists::collectKeyCommands(manager(), records);
  // Copy appears twice for its two keys. Select All and Stop have no key and so are missing, which
  // leaves five records.
  EXPECT_EQ(commandsOf(records), "Copy,Copy,Paste,Start Playback,Record");
  auto* first = static_cast<GKeyCommand*>(records.at(0));
  EXPECT_STREQ(first->getCategory().text(), "Edit");
  CmText text;
  GKeyCommandListDef::cellText(*first, GKeyCommandListDef::kCommandColumn, text);
  EXPECT_STREQ(text.text(), "Copy");
  GKeyCommandListDef::cellText(*first, GKeyCommandListDef::kKeyColumn, text);
  EXPECT_FALSE(text.isEmpty());
}

TEST_F(KeyLists, TheSearchPatternAddsStarsOnlyWhereMissing) {
  struct Case {
    const char* text;
    const char* pattern;
  };
  // Each end is looked at separately: "pl*" gains only the leading star, and "*" alone already
  // counts as both. Empty text stays empty and so finds nothing, instead of matching every
  // command.
  const Case cases[] = {{"", ""},         {"ay", "*ay*"}, {"*ay", "*ay*"},
                        {"pl*", "*pl*"},  {"*p*", "*p*"}, {"*", "*"}};
  for (const Case& c : cases) {
    CmText pattern;
    lists::makeSearchPattern(c.text, pattern);
    EXPECT_STREQ(pattern.text(), c.pattern) << c.text;
  }
}

TEST_F(KeyLists, SearchFindsFragmentsOfTranslatedCategoriesAndTitlesInAnyCase) {
  setTranslator(&germanNames);
  struct Case {
    const char* text;
    const char* found;
  };
  // A match on the category brings in all its commands: "LAUF" matches "Laufwerk" and returns even
  // Stop, whose title does not contain it. "*st" becomes "*st*" and finds Paste, Start Playback
  // and Stop.
  const Case cases[] = {
      {"", ""},
      {"LAUF", "Start Playback,Stop,Record"},  // the translated category name
      {"transport", ""},                       // not the internal one
      {"bear", "Copy,Paste,Select All"},
      {"playBACK", "Start Playback"},
      {"*st", "Paste,Start Playback,Stop"},
      {"st?p", "Stop"},
      {"sto?p", "Stop"},  // "?" is one character or none
      {"c?py", "Copy"},
      {"zzz", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(search(c.text), c.found) << c.text;
  // The process-wide comparison is case-sensitive again afterwards.
  EXPECT_TRUE(CmTextBase::isCaseSensitiveDefault());
}

// Compares the search with a plain loop over all categories and titles, so any shortcut the search
// takes must give the same commands in the same order.
TEST_F(KeyLists, SearchFindsWhatThePlainWildcardMatchFindsForAnyPattern) {
  // The title itself holds a star, a question mark and a backslash, so patterns with these
  // characters have something to meet.
  define("Edit", "Odd", "a*b?c\\d", UKeyCode());
  const char* const patterns[] = {"s",   "?",    "a?e",   "\\a",  "t*p",  "**",   "e\\",
                                  "S?A", "*a\\*", "b?c",  "*?*",  "yb",   "\\*b", "PASTE"};
  for (const char* text : patterns) {
    SCOPED_TRACE(text);
    // Every command whose category or title matches, by the wildcard match alone.
    CmText pattern;
    lists::makeSearchPattern(text, pattern);
    std::string expected;
    // The plain loop needs the process-wide default switched to ignore case. It is switched back
    // before search() runs, so the search has to arrange this for itself.
    CmTextBase::setCaseSensitiveDefault(false);
    const CmRegularExpression expression(pattern.text(), false);
    for (int c = 0; c < manager().countCategories(); ++c) {
      GCommandCategory* category = manager().getCategory(c);
      // A matching category takes all its commands, whatever their titles.
      const bool all = expression.matches(category->getName().text());
      for (GCommand* command : category->commands()) {
        if (!all && !expression.matches(command->getTitle().text())) continue;
        if (!expected.empty()) expected += ",";
        expected += command->getTitle().text();
      }
    }
    CmTextBase::setCaseSensitiveDefault(true);
    EXPECT_EQ(search(text), expected);
  }
}

TEST_F(KeyLists, SearchRecordsCarryTheTranslatedCategoryAndTheFirstKey) {
  setTranslator(&germanNames);
  CmLinkedList records;
  ASSERT_EQ(lists::searchCommands(manager(), "copy", records), 1);
  auto* record = static_cast<GKeyCommand*>(records.at(0));
  EXPECT_STREQ(record->getCategory().text(), "Bearbeiten");
  // Copy also has a second key, number 3 with Ctrl; the record carries the one assigned first.
  EXPECT_EQ(record->getPackedKey(), packKeyCode(UKeyCode('c', 0, UKeyCode::kCtrl)));
  // The same list is used again and must hold only the new result: position 0 is now Stop, whose
  // missing key packs to 0.
  ASSERT_EQ(lists::searchCommands(manager(), "stop", records), 1);
  EXPECT_EQ(static_cast<GKeyCommand*>(records.at(0))->getKey().pack(), 0u);
}

TEST_F(KeyLists, AUsedKeySelectsItsRowAloneAndAnUnusedKeyChangesNothing) {
  CmLinkedList records;
  lists::collectKeyCommands(manager(), records);
  auto* dialog = new UListKeyDialog(URect(0, 0, 490, 430), UListKeyDialog::kStyle, "Keys",
                                    &records);
  UMatrixKeyView& view = *dialog->getKeyView();
  ASSERT_EQ(view.getRowCount(), 5);
  // Rows are selected beforehand so that the count of 1 below shows the key press replaced the
  // selection instead of adding to it.
  view.selectRow(0);
  view.selectRow(1);
  // The capital R with Shift must find the key stored as a small r with Shift. The rows are Copy,
  // Copy, Paste, Start Playback and Record, so that is row 4.
  EXPECT_TRUE(view.onKeyDown(UKeyCode('R', 0, UKeyCode::kShift)));
  EXPECT_EQ(view.getSelectedCount(), 1);
  EXPECT_TRUE(view.isRowSelected(4));

  view.onKeyDown(UKeyCode('q', 0, UKeyCode::kCtrl | UKeyCode::kAlt));
  EXPECT_EQ(view.getSelectedCount(), 1);
  EXPECT_TRUE(view.isRowSelected(4));
  EXPECT_EQ(view.findKeyRow(UKeyCode('v', 0, UKeyCode::kCtrl)), 2);
  dialog->release();
}

TEST_F(KeyLists, WithoutAStoredSetupBothDialogsTakeTheThreeDefaultColumns) {
  struct Stored {
    const char* name;
    // A function instead of an object, as each case hands a newly made object over to the defaults
    // group.
    CmObject* (*make)();
  };
  const Stored cases[] = {
      {"nothing stored", [] { return static_cast<CmObject*>(nullptr); }},
      {"another object", [] { return static_cast<CmObject*>(new UStringValue("x")); }},
      {"an empty column list", [] { return static_cast<CmObject*>(new UColumnList); }},
  };
  for (const Stored& c : cases) {
    SCOPED_TRACE(c.name);
    FDefaultPool::global().removeGroup(lists::kDefaultsGroup, 0);
    FDefaults* group = FDefaultPool::global().getGroup(lists::kDefaultsGroup, 0, true);
    if (CmObject* object = c.make()) group->setObject("Other", CmRef<CmObject>::adopt(object));
    // Only this case stores something under the columns key. A list without columns must count as
    // no setup, or the dialog would open with nothing to show.
    if (std::strcmp(c.name, "an empty column list") == 0)
      group->setObject(lists::kColumnsKey, CmRef<CmObject>::adopt(new UColumnList));

    auto* search = new UCommandSearchDialog(manager());
    ASSERT_NE(search->getResultView(), nullptr);
    UColumnList* columns = search->getResultView()->getColumnList();
    ASSERT_EQ(columns->getColumnCount(), 3);
    EXPECT_STREQ(columns->getColumn(0)->getTitle().text(), "Keys");
    EXPECT_STREQ(columns->getColumn(1)->getTitle().text(), "Categories");
    EXPECT_STREQ(columns->getColumn(2)->getTitle().text(), "Commands");
    EXPECT_EQ(columns->getColumn(2)->getWidth(), 150);
    EXPECT_EQ(columns->getColumn(0)->getMinWidth(), 50);
    CmText category, command;
    EXPECT_FALSE(search->getSelection(category, command));
    search->release();
  }
}

TEST_F(KeyLists, TypingSearchesAndTheSelectedResultIsTheAnswer) {
  auto* dialog = new UCommandSearchDialog(manager());
  // Setting the text starts the search directly. "st" finds Paste, Start Playback and Stop, so row
  // 2, selected below, is Stop.
  dialog->getSearchValue()->setText("st");
  UMatrixView& results = *dialog->getResultView();
  EXPECT_EQ(results.getRowCount(), 3);
  CmText category, command;
  EXPECT_FALSE(dialog->getSelection(category, command));
  results.selectRow(2);
  ASSERT_TRUE(dialog->getSelection(category, command));
  EXPECT_STREQ(category.text(), "Transport");
  EXPECT_STREQ(command.text(), "Stop");
  dialog->getSearchValue()->setText("");
  // Clearing the text empties the results, and the earlier selection must go with them.
  EXPECT_EQ(results.getRowCount(), 0);
  EXPECT_FALSE(dialog->getSelection(category, command));
  dialog->release();
}

TEST_F(KeyLists, ColumnsResizedInTheListDialogReachTheNextSearch) {
  CmLinkedList records;
  lists::collectKeyCommands(manager(), records);
  ASSERT_EQ(records.getCount(), 5);
  // The seam sets the third column to 222 while the dialog is up, and the layout has to be stored
  // before this call returns.
  lists::runListKeyDialog(records);
  EXPECT_EQ(seam_.runs, 1);
  EXPECT_EQ(seam_.rowsShown, 5);
  EXPECT_EQ(records.getCount(), 0);  // emptied after the run

  auto* search = new UCommandSearchDialog(manager());
  UColumnList* columns = search->getResultView()->getColumnList();
  ASSERT_EQ(columns->getColumnCount(), 3);
  EXPECT_EQ(columns->getColumn(2)->getWidth(), 222);
  search->release();
}

TEST_F(KeyLists, APaintReachesTheRowsThroughTheRunningNode) {
  CmLinkedList records;
  // The list owns its records, so the 200 allocated below are freed with it.
  records.setOwnership(CmContainer::kOwning);
  for (int i = 0; i < 200; ++i) {
    std::string name = "Command " + std::to_string(i);
    records.append(new GKeyCommand("Edit", name.c_str(), UKeyCode(char('a' + i % 26), 0, 0)));
  }
  GKeyCommandListDef def(&records);
  // Between beginDraw and endDraw the definition keeps its place in the linked list, and endRow
  // closes each row. Reading the rows in ascending order therefore needs no search from the head,
  // which the count of 0 indexed lookups confirms.
  def.beginDraw();
  for (int row = 0; row < 200; ++row) {
    GKeyCommand* record = def.recordAt(row);
    ASSERT_EQ(record, records.at(row));
    def.endRow();
  }
  def.endDraw();
  EXPECT_EQ(def.getIndexedLookups(), 0);
  EXPECT_STREQ(def.getRowText(150), "Command 150");
  // The valid rows are 0 to 199; one step beyond either end gives null.
  EXPECT_EQ(def.recordAt(200), nullptr);
  EXPECT_EQ(def.recordAt(-1), nullptr);
}

}  // namespace key_command_list_tests
