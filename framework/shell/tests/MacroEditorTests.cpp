/*
 * Tests the macro panel of the key command editor and the macro tree against the real command
 * manager. Fakes stand in only at the edges: one records alerts, one supplies the editor's current
 * command and counts its notices, one counts rename reports. Panel tests work through button tags
 * and list selections, tree tests through the informer's calls on the viewer's current entry, and
 * both then compare the macro's steps with what the views show. Change reports can be deferred, so
 * a test flushes or recounts before it relies on list rows that follow from a change.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/base/Dependencies.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/TextDisplay.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeViewer.h"
#include "framework/shell/MacroEditor.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/CommandListTestSupport.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace macro_editor_tests {

// Records the alerts instead of showing them.
class AlertSeam : public FModalSeam {
 public:
  // The seam is installed globally by address, so the object must stay where it is and outlive any
  // alert; that is why copying is deleted.
  AlertSeam() { FModalSeam::install(this); }
  ~AlertSeam() { FModalSeam::install(nullptr); }
  AlertSeam(const AlertSeam&) = delete;
  AlertSeam& operator=(const AlertSeam&) = delete;
  // Answers 1 at once, so a test never waits on a dialog. A null message is kept as an empty
  // string, which still counts as one alert.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::vector<std::string> alerts;
};

// The key command editor's side: its current command and what it was told.
struct FakeEditor : GMacroEditorLink {
  // Set by a test before it presses Add Command; null plays the editor with no command selected.
  GCommand* current = nullptr;
  int categoryChanges = 0;
  int managerChanges = 0;
  GCommand* getMacroSourceCommand() override { return current; }
  void macroCategoryChanged(const char* category) override {
    // Counts only reports about the macro category; changes to other categories leave the number
    // alone.
    if (std::string(category) == "Macro") ++categoryChanges;
  }
  void macroManagerChanged() override { ++managerChanges; }
};

// Records the informer's rename reports.
class ControllerProbe : public CmObject {
 public:
  void update(CmObject*, int32_t hint) override {
    // Other hints also arrive through update, so only the rename hint is counted.
    if (hint == GMacroCommandInformer::kRenamedHint) ++renames;
  }
  int renames = 0;
};

GCommandManager& manager() { return GCommandManager::get(); }

// Null until the first macro is made, because the category comes into being with it.
GCommandCategory* macros() { return manager().findCategory(GMacroCommand::kCategory); }

// Treats a missing category as zero macros, so it can be called before any macro exists.
int macroCount() { return macros() ? macros()->countCommands() : 0; }

// Needs an existing category and an index below macroCount(). The cast is unchecked and relies on
// the macro category holding nothing but macros.
GMacroCommand* macroAt(int index) {
  return static_cast<GMacroCommand*>(macros()->getCommand(index));
}

// The step names of a macro, joined by ",".
std::string stepsOf(const GMacroCommand* macro) {
  std::string out;
  for (int i = 0; i < macro->countCommands(); ++i) {
    if (i) out += ",";
    out += macro->getCommand(i)->getName().text();
  }
  return out;
}

// Delivers the deferred change reports now, in place of the message loop, so that lists depending
// on them are up to date for the next check.
void flushChanges() { FDependencies::instance()->flushDeferred(nullptr); }

// Common ground of the panel and tree tests: macros switched on and five ordinary commands to use
// as steps. Undo, Redo and Copy share the category Edit, which lets a test tell a refusal by
// command from a refusal by category.
class MacroFixture : public command_list_test_support::CommandManagerFixture {
 protected:
  void SetUp() override {
    CommandManagerFixture::SetUp();
    manager().setMacrosEnabled(true);
    undo_ = manager().findOrCreateCommand("Edit", "Undo", "Undo");
    redo_ = manager().findOrCreateCommand("Edit", "Redo", "Redo");
    copy_ = manager().findOrCreateCommand("Edit", "Copy", "Copy");
    play_ = manager().findOrCreateCommand("Transport", "Play", "Play");
    stop_ = manager().findOrCreateCommand("Transport", "Stop", "Stop");
  }
  // A macro of that name with the steps.
  GMacroCommand* makeMacro(const char* name, std::vector<GCommand*> steps) {
    GMacroCommand* macro = manager().findOrCreateMacro(name, name);
    for (GCommand* step : steps) macro->appendCommand(step);
    return macro;
  }

  // A member, so it is installed before SetUp runs and removed only after TearDown, covering
  // alerts raised in either.
  AlertSeam seam_;
  GCommand *undo_ = nullptr, *redo_ = nullptr, *copy_ = nullptr, *play_ = nullptr,
           *stop_ = nullptr;
};

// ---- the macro panel

class MacroPanel : public MacroFixture {
 protected:
  void SetUp() override {
    MacroFixture::SetUp();
    // The panel gets the address of editor_, so TearDown releases the panel while that member is
    // still alive.
    panel_ = new GMacroCommandView(URect(0, 0, 500, 300), &editor_);
  }
  void TearDown() override {
    panel_->release();
    MacroFixture::TearDown();
  }
  UMatrixView& macroList() { return *panel_->getMacroList(); }
  UMatrixView& stepList() { return *panel_->getStepList(); }
  // Presses a panel button by its tag, as its value reports.
  void press(int32_t tag) {
    // Takes the route of a real button: a value aimed at the panel with the button's tag is set
    // and notifies its target, so the panel's own dispatch by tag is tested too.
    UValue value;
    value.setTarget(panel_, tag, false);
    value.setValue(1);
    value.notifyTarget();
  }
  void selectMacro(int row) {
    // Clears the old selection first so exactly one row is selected, then flushes, because the
    // step list is filled from the deferred report of the selection. The row must already exist,
    // hence the recount() before it in the tests.
    macroList().deselectAll();
    macroList().selectRow(row);
    flushChanges();
  }

  FakeEditor editor_;
  GMacroCommandView* panel_ = nullptr;
};

// The second press finds the first new macro still without steps and makes no other one.
TEST_F(MacroPanel, NewMacroTwiceWithoutAStepMakesOneNamedNewCommand) {
  ASSERT_EQ(macros(), nullptr);
  press(GMacroCommandView::kNewMacro);
  press(GMacroCommandView::kNewMacro);
  ASSERT_EQ(macroCount(), 1);
  EXPECT_STREQ(macroAt(0)->getName().text(), "New Command");
  EXPECT_EQ(macroList().getRowCount(), 1);
  EXPECT_TRUE(macroList().isRowSelected(0));
  // The category appeared once: the editor re-filled its lists once.
  EXPECT_EQ(editor_.managerChanges, 1);
  EXPECT_GE(editor_.categoryChanges, 1);
}

TEST_F(MacroPanel, NewMacroStartsTheRenameOfTheLastRowAndTheEditRenamesIt) {
  // The existing macro has a step, so it does not count as an unused new one, and the new macro
  // lands in row 1.
  makeMacro("First", {play_});
  press(GMacroCommandView::kNewMacro);
  ASSERT_EQ(macroCount(), 2);
  UTextDisplay* edit = macroList().getEditControl();
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->getValue(), nullptr);
  // Taken after the press, so the reports caused by making the macro are not mistaken for the
  // report of the rename.
  const int changesBefore = editor_.categoryChanges;
  // Setting the text and notifying the target stands for the user finishing the edit; the name
  // changes through the list's own edit path.
  edit->getValue()->setText("Drum Fill");
  edit->getValue()->notifyTarget();
  GMacroCommand* renamed = macroAt(1);
  EXPECT_STREQ(renamed->getTitle().text(), "Drum Fill");
  EXPECT_STREQ(renamed->getName().text(), "Drum Fill");
  EXPECT_STREQ(macroAt(0)->getName().text(), "First");
  EXPECT_GT(editor_.categoryChanges, changesBefore);
  EXPECT_STREQ(panel_->getMacroDef()->getRowText(1), "Drum Fill");
}

// A key command refers to its command by category and name. Renaming the macro does not rewrite
// that reference, so the key still names "Old" afterwards.
TEST_F(MacroPanel, ARenamedMacroKeepsTheKeyCommandsOfItsOldName) {
  GMacroCommand* macro = makeMacro("Old", {play_});
  const UKeyCode key('m', 0, UKeyCode::kCtrl);
  manager().addKeyCommand("Macro", "Old", key);
  macro_rules::renameMacro(manager(), macro, "New");
  ASSERT_NE(manager().findKeyCommand(key), nullptr);
  EXPECT_STREQ(manager().findKeyCommand(key)->getCommandName().text(), "Old");
}

TEST_F(MacroPanel, ADoubleClickIsNeededForTheUserToRename) {
  makeMacro("First", {play_});
  // The row count is set by hand because nothing here recounts the list; row 0 must exist for the
  // last call to succeed, and row 1 must not.
  macroList().setRowCount(1);
  GMacroCommandListDef* def = panel_->getMacroDef();
  EXPECT_FALSE(def->beginRename(0, 0, false));  // a single press
  EXPECT_FALSE(def->beginRename(1, 0, true));   // not the title column
  EXPECT_FALSE(def->beginRename(0, 1, true));   // no such row
  EXPECT_EQ(macroList().getEditControl(), nullptr);
  EXPECT_TRUE(def->beginRename(0, 0, true));
}

TEST_F(MacroPanel, UndoAndRedoOfEditAreRefusedAndOtherEditCommandsTaken) {
  makeMacro("First", {});
  panel_->getMacroDef()->recount();
  selectMacro(0);
  struct Case {
    GCommand* command;
    bool taken;
  };
  // Copy is in the same category as Undo and Redo yet is taken, so the refusal goes by the command
  // and not by its category.
  const Case cases[] = {{undo_, false}, {redo_, false}, {copy_, true}, {play_, true}};
  size_t alerts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command->getName().text());
    const int before = macroAt(0)->countCommands();
    editor_.current = c.command;
    press(GMacroCommandView::kAddCommand);
    EXPECT_EQ(macroAt(0)->countCommands(), before + (c.taken ? 1 : 0));
    if (!c.taken) ++alerts;
    // The running total also proves that accepted commands raise no alert: it goes 1, 2, 2, 2 over
    // the four cases. As an assertion it guards the back() below against an empty list.
    ASSERT_EQ(seam_.alerts.size(), alerts);
    if (!c.taken) {
      EXPECT_EQ(seam_.alerts.back(), "This command is not allowed to be used in a macro!");
    }
  }
  EXPECT_EQ(stepsOf(macroAt(0)), "Copy,Play");
}

// With row 0 of Play, Stop selected, Copy goes in at index 1. The new step then becomes the only
// selected one, so repeated adds line up one after another.
TEST_F(MacroPanel, AddInsertsAfterTheSelectedStepOrAppendsWithoutOne) {
  makeMacro("First", {play_, stop_});
  panel_->getMacroDef()->recount();
  selectMacro(0);
  ASSERT_EQ(stepList().getRowCount(), 2);
  stepList().deselectAll();
  stepList().selectRow(0);
  editor_.current = copy_;
  press(GMacroCommandView::kAddCommand);
  EXPECT_EQ(stepsOf(macroAt(0)), "Play,Copy,Stop");
  EXPECT_EQ(stepList().getRowCount(), 3);
  EXPECT_TRUE(stepList().isRowSelected(1));
  EXPECT_EQ(stepList().getSelectedCount(), 1);

  // With no step selected the command goes to the end, here index 3, and its row is selected.
  stepList().deselectAll();
  editor_.current = play_;
  press(GMacroCommandView::kAddCommand);
  EXPECT_EQ(stepsOf(macroAt(0)), "Play,Copy,Stop,Play");
  EXPECT_TRUE(stepList().isRowSelected(3));

  // Without a current command or a selected macro nothing is added.
  editor_.current = nullptr;
  press(GMacroCommandView::kAddCommand);
  macroList().deselectAll();
  editor_.current = stop_;
  press(GMacroCommandView::kAddCommand);
  EXPECT_EQ(macroAt(0)->countCommands(), 4);
}

// Step rows read as category and command name. The row count must follow the macro in both
// directions, 3 down to 1 and then 0 when no macro is selected.
TEST_F(MacroPanel, SelectingAnotherMacroShowsItsStepsAndSelectsTheFirst) {
  makeMacro("First", {play_});
  makeMacro("Second", {stop_, copy_, play_});
  panel_->getMacroDef()->recount();
  selectMacro(1);
  EXPECT_EQ(stepList().getRowCount(), 3);
  EXPECT_TRUE(stepList().isRowSelected(0));
  EXPECT_STREQ(panel_->getStepDef()->getRowText(1), "Edit - Copy");
  selectMacro(0);
  EXPECT_EQ(stepList().getRowCount(), 1);
  EXPECT_TRUE(stepList().isRowSelected(0));
  EXPECT_STREQ(panel_->getStepDef()->getRowText(0), "Transport - Play");
  macroList().deselectAll();
  flushChanges();
  EXPECT_EQ(stepList().getRowCount(), 0);
}

TEST_F(MacroPanel, RemoveCommandTakesTheSelectedStepOnly) {
  makeMacro("First", {play_, stop_, copy_});
  panel_->getMacroDef()->recount();
  selectMacro(0);
  // Selecting a macro also selects its first step, so that selection has to be cleared to test the
  // button with none.
  stepList().deselectAll();
  press(GMacroCommandView::kRemoveCommand);
  EXPECT_EQ(stepsOf(macroAt(0)), "Play,Stop,Copy");
  stepList().selectRow(1);
  press(GMacroCommandView::kRemoveCommand);
  EXPECT_EQ(stepsOf(macroAt(0)), "Play,Copy");
  EXPECT_EQ(stepList().getRowCount(), 2);
}

TEST_F(MacroPanel, DeleteMacroRemovesTheSelectedMacroAndItsKeys) {
  makeMacro("First", {play_});
  makeMacro("Second", {stop_});
  const UKeyCode key('k', 0, UKeyCode::kCtrl);
  // Bound by the macro's name, so deleting the macro must also take this key command away, or the
  // key would name a command that is gone.
  manager().addKeyCommand("Macro", "Second", key);
  panel_->getMacroDef()->recount();
  press(GMacroCommandView::kDeleteMacro);  // nothing selected
  EXPECT_EQ(macroCount(), 2);
  selectMacro(1);
  const int changesBefore = editor_.categoryChanges;
  press(GMacroCommandView::kDeleteMacro);
  ASSERT_EQ(macroCount(), 1);
  EXPECT_STREQ(macroAt(0)->getName().text(), "First");
  EXPECT_EQ(manager().findKeyCommand(key), nullptr);
  EXPECT_EQ(macroList().getRowCount(), 1);
  EXPECT_GT(editor_.categoryChanges, changesBefore);
}

TEST_F(MacroPanel, NewMacroDoesNothingWithMacrosOffOrWhileTheManagerIsLocked) {
  manager().setMacrosEnabled(false);
  press(GMacroCommandView::kNewMacro);
  EXPECT_EQ(macroCount(), 0);
  // Macros are switched on again before the lock is set, so the second refusal can come from the
  // lock alone.
  manager().setMacrosEnabled(true);
  manager().setNoCreate(true);
  press(GMacroCommandView::kNewMacro);
  EXPECT_EQ(macroCount(), 0);
  EXPECT_EQ(editor_.managerChanges, 0);
}

// No recount() is called here: the rows must appear through the manager's deferred report once it
// is flushed.
TEST_F(MacroPanel, TheManagersChangeReportRecountsTheMacroList) {
  EXPECT_EQ(macroList().getRowCount(), 0);
  makeMacro("First", {play_});
  makeMacro("Second", {play_});
  flushChanges();
  EXPECT_EQ(macroList().getRowCount(), 2);
}

// ---- the macro tree

class MacroTree : public MacroFixture {
 protected:
  void SetUp() override {
    MacroFixture::SetUp();
    // Tree and informer refer to each other, so the tree is made first, handed to the informer,
    // and only then given the informer. The manager itself is the root's object.
    tree_ = new GTree("root", &manager(), 0);
    informer_ = new GMacroCommandInformer(tree_, &probe_);
    tree_->setInformer(informer_);
    viewer_ = new GTreeViewer(URect(0, 0, 300, 300), informer_, 0);
  }
  void TearDown() override {
    // Drops any rename edit still open before the viewer goes. The releases then run in reverse
    // order of creation.
    viewer_->setEditControl(nullptr);
    viewer_->release();
    informer_->release();
    tree_->release();
    MacroFixture::TearDown();
  }
  GTreeEntry* root() { return tree_->getRoot(); }
  // The entry of the object below the parent, the parent's children read again first.
  GTreeEntry* entryOf(CmObject* object, GTreeEntry* parent) {
    // Macros changed directly through the manager are not yet in the tree, so the children are
    // marked as changed and loaded again before the search. The result is null if the object is
    // not among them.
    informer_->entryChanged(parent, true, true);
    tree_->loadChildren(parent);
    return parent->findChild(object);
  }
  void select(GTreeEntry* entry) { viewer_->selectEntry(entry, false, true); }

  ControllerProbe probe_;
  GTree* tree_ = nullptr;
  GMacroCommandInformer* informer_ = nullptr;
  GTreeViewer* viewer_ = nullptr;
};

TEST_F(MacroTree, TitlesChildrenColumnsAndIcons) {
  GMacroCommand* macro = makeMacro("Fill", {play_, copy_});
  // Makes the title differ from the name "Fill", so the check below shows that the tree displays
  // the title.
  macro->setTitle("Drum Fill");
  EXPECT_STREQ(informer_->getTitle(&manager()), "Macros");
  EXPECT_STREQ(informer_->getTitle(macro), "Drum Fill");
  EXPECT_STREQ(informer_->getTitle(play_), "Transport - Play");
  CmLinkedList children;
  int flags = 0;
  ASSERT_TRUE(informer_->getObjectChildren(&manager(), children, flags));
  // Only the macro is listed, although the manager also holds the five ordinary commands of the
  // fixture.
  ASSERT_EQ(children.getCount(), 1);
  EXPECT_EQ(children.at(0), macro);
  // The list is reused, so it is emptied to keep the next count to the macro's own steps.
  children.removeAll();
  ASSERT_TRUE(informer_->getObjectChildren(macro, children, flags));
  ASSERT_EQ(children.getCount(), 2);
  EXPECT_EQ(children.at(1), copy_);

  GTreeEntry* macroEntry = entryOf(macro, root());
  ASSERT_NE(macroEntry, nullptr);
  EXPECT_TRUE(informer_->canHaveChildren(&manager(), nullptr));
  // The answer depends on the parent: a macro opens below the root but is a leaf below another
  // macro, which keeps the tree at macros and their steps.
  EXPECT_TRUE(informer_->canHaveChildren(macro, root()));
  EXPECT_FALSE(informer_->canHaveChildren(play_, macroEntry));
  EXPECT_FALSE(informer_->canHaveChildren(macro, macroEntry));  // a macro used as a step
  EXPECT_TRUE(informer_->canRename(macro));
  EXPECT_FALSE(informer_->canRename(play_));
  int32_t icon = 0;
  informer_->getObjectIcon(macro, false, icon);
  EXPECT_EQ(icon, -1);

  auto* columns = new UColumnList;
  ASSERT_TRUE(informer_->setupColumns(&manager(), columns, false));
  ASSERT_EQ(columns->getColumnCount(), 1);
  EXPECT_EQ(columns->getColumn(0)->getWidth(), 150);
  EXPECT_STREQ(columns->getColumn(0)->getTitle().text(), "Macros");
  columns->release();
}

// The second call answers false because the first macro still has no step; the entry of that one
// stays current.
TEST_F(MacroTree, NewMacroTwiceGivesOneAndSelectsItsEntry) {
  EXPECT_TRUE(informer_->newMacro(viewer_));
  EXPECT_FALSE(informer_->newMacro(viewer_));
  ASSERT_EQ(macroCount(), 1);
  GTreeEntry* entry = root()->findChild(macroAt(0));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(viewer_->getCurrent(), entry);
}

TEST_F(MacroTree, RenameOnlyForMacrosSetsTitleAndNameAndTellsTheController) {
  GMacroCommand* macro = makeMacro("Fill", {play_});
  GTreeEntry* macroEntry = entryOf(macro, root());
  GTreeEntry* stepEntry = entryOf(play_, macroEntry);
  ASSERT_NE(stepEntry, nullptr);
  // A step entry stands for the shared command itself, so renaming it would rename the command
  // outside the macro as well.
  EXPECT_FALSE(informer_->renameObject(stepEntry, "Nope"));
  EXPECT_STREQ(play_->getName().text(), "Play");
  ASSERT_TRUE(informer_->renameObject(macroEntry, "Break"));
  EXPECT_STREQ(macro->getName().text(), "Break");
  EXPECT_STREQ(macro->getTitle().text(), "Break");
  // Exactly one report: the refused rename of the step sent none.
  EXPECT_EQ(probe_.renames, 1);
}

TEST_F(MacroTree, AddToMacroAppendsOnAMacroAndInsertsAfterAStep) {
  GMacroCommand* macro = makeMacro("Fill", {play_, stop_});
  GTreeEntry* macroEntry = entryOf(macro, root());
  select(macroEntry);
  ASSERT_TRUE(informer_->addToMacro(viewer_, copy_));
  EXPECT_EQ(stepsOf(macro), "Play,Stop,Copy");
  EXPECT_TRUE(macroEntry->isExpanded());
  EXPECT_EQ(macroEntry->childCount(), 3);

  // The first child is Play at index 0, so Stop goes in at index 1, ahead of the Stop already
  // there, and the new entry becomes current.
  select(macroEntry->firstChild());
  ASSERT_TRUE(informer_->addToMacro(viewer_, stop_));
  EXPECT_EQ(stepsOf(macro), "Play,Stop,Stop,Copy");
  EXPECT_EQ(macroEntry->childCount(), 4);
  EXPECT_EQ(viewer_->getCurrent(), macroEntry->childAt(1));

  // Refused: itself, Undo (with the alert), nothing to add.
  select(macroEntry);
  EXPECT_FALSE(informer_->addToMacro(viewer_, macro));
  EXPECT_FALSE(informer_->addToMacro(viewer_, undo_));
  EXPECT_FALSE(informer_->addToMacro(viewer_, nullptr));
  // One alert for three refusals: adding the macro to itself and adding nothing are refused
  // silently.
  EXPECT_EQ(seam_.alerts.size(), 1u);
  EXPECT_EQ(macro->countCommands(), 4);
}

TEST_F(MacroTree, DeleteRemovesTheChosenStepOfACommandUsedTwiceOrTheWholeMacro) {
  GMacroCommand* macro = makeMacro("Fill", {play_, stop_, play_});
  makeMacro("Other", {copy_});
  GTreeEntry* macroEntry = entryOf(macro, root());
  ASSERT_NE(entryOf(play_, macroEntry), nullptr);
  // Play is there twice, so looking the entry up by its object could not tell the two apart; the
  // entry is taken by position. Deleting index 2 must leave Play, Stop, whereas removing the first
  // match would leave Stop, Play.
  select(macroEntry->childAt(2));
  ASSERT_TRUE(informer_->deleteMacro(viewer_));
  EXPECT_EQ(stepsOf(macro), "Play,Stop");
  ASSERT_EQ(macroEntry->childCount(), 2);
  EXPECT_EQ(macroEntry->childAt(0)->getData(), play_);
  EXPECT_EQ(macroEntry->childAt(1)->getData(), stop_);
  // The neighbour (here the step before) is selected.
  EXPECT_EQ(viewer_->getCurrent(), macroEntry->childAt(1));

  // With the macro's own entry selected, the same call deletes the whole macro, and its entry
  // leaves the root as well.
  select(macroEntry);
  ASSERT_TRUE(informer_->deleteMacro(viewer_));
  ASSERT_EQ(macroCount(), 1);
  EXPECT_STREQ(macroAt(0)->getName().text(), "Other");
  EXPECT_EQ(root()->childCount(), 1);
}

}  // namespace macro_editor_tests
