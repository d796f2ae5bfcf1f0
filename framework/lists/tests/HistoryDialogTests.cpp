// The edit history dialog in a shown window: posted keys and drags move the present line and
// undo or redo as many actions as it passes; "Edit" / "History" closes it; the undo processor
// opens it once the lists library is registered.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/io/Message.h"
#include "framework/lists/HistoryDialog.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/Registration.h"

namespace history_dialog_tests {

using Log = std::vector<std::string>;

// The target of every action: logs undo and redo by the action's name and describes the
// actions whose description text is set.
class StepTarget : public CmObject {
 public:
  explicit StepTarget(Log& log) : log_(log) {}
  int notify(FMessage& message) override {
    auto* action = static_cast<GAction*>(message.getObject("Action"));
    const std::string name = action ? action->getName().text() : "?";
    if (message.isName("Undo") || message.isName("Redo")) {
      log_.push_back(std::string(message.getName()) + " " + name);
      return 1;
    }
    if (message.isName("Get Action Description")) {
      auto* text = static_cast<CmString*>(message.getObject("String"));
      if (!action || !text || action->getDescription().isEmpty()) return 0;
      text->getText().append(action->getDescription().text());
      return 1;
    }
    return 0;  // "UniteActions" included: nothing merges
  }

 private:
  Log& log_;
};

class HistoryDialog : public control_rig::Rig {
 protected:
  void SetUp() override {
    control_rig::Rig::SetUp();
    scheme_->setMetric(6, 16);
    scheme_->setMetric(7, 16);  // row height
    scheme_->setMetric(15, 20);
    processor_ = new GActionProcessor;
  }
  void TearDown() override {
    closeDialog();
    if (processor_) processor_->release();
    control_rig::Rig::TearDown();
  }
  // Actions "A1" (oldest) to "An" (newest), done.
  void addActions(int count) {
    for (int i = 1; i <= count; ++i) {
      auto* action = new GAction("Edit", ("A" + std::to_string(i)).c_str());
      action->setTarget(&target_);
      action->setUndoable(true);
      processor_->add(action);
      action->release();
    }
  }
  void openDialog() {
    dialog_ = new GActionStackDialog(*processor_, processor_->getUndoList(),
                                     processor_->getRedoList());
    ASSERT_NE(dialog_->getContent(), nullptr);
    stack_ = dialog_->getContent()->getStackView();
    ASSERT_TRUE(dialog_->open());
    pump();
    controller_->setFocusView(stack_->getCellArea());
    pump();
    log_.clear();
  }
  void closeDialog() {
    if (!dialog_) return;
    dialog_->close();
    dialog_->release();
    dialog_ = nullptr;
  }
  void pump() {
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  HWND native() const { return HWND(dialog_->getNativeWindow()); }
  void post(UINT message, WPARAM w, LPARAM l) {
    PostMessageA(native(), message, w, l);
    MSG peek;
    window_test_support::pumpUntil(
        *controller_, [&] { return !PeekMessageA(&peek, native(), message, message, PM_NOREMOVE); });
  }
  // The navigation keys come from the extended block, not the keypad.
  void press(UINT vk) {
    post(WM_KEYDOWN, vk, LPARAM(1 | (MapVirtualKeyA(vk, 0) << 16) | 0x1000000));
  }
  // A point of a row in the cell area, dy pixels below the row's top.
  UPoint rowPoint(int row, int dy) {
    URect cell;
    EXPECT_TRUE(stack_->getCellArea()->getCellRect(0, row, cell));
    return UPoint(cell.left + 20, cell.top + dy);
  }
  // A press at a point of the cell area, the pointer then moved to `to`, released at `until`.
  void drag(const UPoint& from, const UPoint& to, uint32_t until) {
    UMatrixClient* cells = stack_->getCellArea();
    const UPoint target = screen(cells, to);
    hold(cells, from, until, [target](uint32_t t, control_rig::RigClock& clock) {
      if (t >= 4) clock.cursor = target;
    });
    POINT client{clock_.cursor.x, clock_.cursor.y};
    ScreenToClient(native(), &client);
    post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    letGo();
  }
  int position() const { return stack_->getStackDef()->getPosition(); }

  StepTarget target_{log_};
  GActionProcessor* processor_ = nullptr;
  GActionStackDialog* dialog_ = nullptr;
  UStackView* stack_ = nullptr;
};

TEST_F(HistoryDialog, RowsListTheRedoEntriesThenTheUndoEntriesNewestFirst) {
  addActions(4);
  processor_->undo();  // A4 to the redo list
  openDialog();
  GActionStackDef* def = stack_->getStackDef();
  ASSERT_EQ(stack_->getRowCount(), 4);
  EXPECT_EQ(def->getPosition(), 0) << "the line below the one redo entry";
  const char* names[] = {"A4", "A3", "A2", "A1"};
  for (int row = 0; row < 4; ++row) {
    CmString text;
    ASSERT_TRUE(def->getCellText(0, row, text));
    EXPECT_STREQ(text.text(), names[row]) << "row " << row;
  }
  CmString none;
  EXPECT_FALSE(def->getCellText(0, 4, none));
  EXPECT_FALSE(def->getCellText(0, -1, none));
}

TEST_F(HistoryDialog, EndUndoesEverythingAndHomeRedoesIt) {
  addActions(5);
  openDialog();
  EXPECT_EQ(position(), -1) << "only undoable actions: the line above the first row";
  press(VK_END);
  EXPECT_EQ(log_, (Log{"Undo A5", "Undo A4", "Undo A3", "Undo A2", "Undo A1"}));
  EXPECT_EQ(position(), 4);
  EXPECT_TRUE(processor_->getUndoList().isEmpty());
  log_.clear();
  press(VK_HOME);
  EXPECT_EQ(log_, (Log{"Redo A1", "Redo A2", "Redo A3", "Redo A4", "Redo A5"}));
  EXPECT_EQ(position(), -1);
  EXPECT_TRUE(processor_->getRedoList().isEmpty());
}

struct KeyCase {
  int actions;
  int start;  // position before the key
  UINT key;
  int expected;
};

TEST_F(HistoryDialog, ArrowAndPageKeysMoveTheLineWithinTheList) {
  const KeyCase cases[] = {
      {6, -1, VK_NEXT, 5},   // PgDown short of 10 rows stops at the last
      {25, -1, VK_NEXT, 9},  // a full page
      {25, 20, VK_PRIOR, 10},
      {6, 3, VK_PRIOR, -1},  // PgUp stops above the first row
      {6, 2, VK_DOWN, 3},
      {6, 2, VK_UP, 1},
      {6, 5, VK_DOWN, 5},  // nothing below the last row
      {6, -1, VK_UP, -1},
      {6, 2, VK_LEFT, 2},  // not a key of the list
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.actions) + " actions from " + std::to_string(c.start) +
                 " key " + std::to_string(c.key));
    closeDialog();
    processor_->clear();
    addActions(c.actions);
    for (int i = 0; i <= c.start; ++i) processor_->undo();
    openDialog();
    ASSERT_EQ(position(), c.start);
    press(c.key);
    EXPECT_EQ(position(), c.expected);
    EXPECT_EQ(processor_->getRedoList().getCount(), c.expected + 1);
  }
}

TEST_F(HistoryDialog, DraggingTheLineThreeRowsDownUndoesThreeNewestFirst) {
  addActions(6);
  openDialog();
  // Pressed near the top edge of row 0 (the line stays above it), let go near the bottom edge
  // of row 2 (the line goes below it).
  drag(rowPoint(0, 3), rowPoint(2, 13), 20);
  EXPECT_EQ(log_, (Log{"Undo A6", "Undo A5", "Undo A4"}));
  EXPECT_EQ(position(), 2);
  // Dragged back up into the upper half of row 1: the line sits above row 1, redoing two.
  log_.clear();
  drag(rowPoint(2, 13), rowPoint(1, 4), 20);
  EXPECT_EQ(log_, (Log{"Redo A4", "Redo A5"}));
  EXPECT_EQ(position(), 0);
}

TEST_F(HistoryDialog, APressWithoutRowsIsTakenAndDoesNothing) {
  openDialog();
  ASSERT_EQ(stack_->getRowCount(), 0);
  drag(UPoint(20, 5), UPoint(20, 40), 10);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(position(), -1);
}

TEST_F(HistoryDialog, TheSecondColumnShowsTheTargetsDescriptions) {
  auto* plain = new GAction("Edit", "Plain");
  plain->setTarget(&target_);
  plain->setUndoable(true);
  processor_->add(plain);
  plain->release();
  auto* described = new GAction("Edit", "Move");
  described->setTarget(&target_);
  described->setUndoable(true);
  described->setDescription("by 3");
  auto* sub = new GAction("Edit", "Sub");
  sub->setTarget(&target_);
  sub->setDescription(", then 4");
  described->addAction(CmRef<GAction>::adopt(sub));
  processor_->add(described);
  described->release();
  openDialog();
  GActionStackDef* def = stack_->getStackDef();
  CmString text;
  ASSERT_TRUE(def->getCellText(1, 0, text));
  EXPECT_STREQ(text.text(), "by 3, then 4") << "the target's text, then the sub-action's";
  CmString empty;
  ASSERT_TRUE(def->getCellText(1, 1, empty));
  EXPECT_STREQ(empty.text(), "") << "a target without a description";
}

TEST_F(HistoryDialog, RowsAboveAndBelowTheLineAndTheLineHaveTheirColours) {
  addActions(4);
  processor_->undo();  // the line below row 0
  openDialog();
  controller_->setFocusView(UController::kClearFocus);
  dialog_->paint(true);
  UMatrixClient* cells = stack_->getCellArea();
  // The screen colour at a point of the cell area.
  auto pixel = [&](int32_t x, int32_t y) {
    UPoint p(x, y);
    cells->localToWindow(p);
    HDC dc = GetDC(native());
    const COLORREF colour = GetPixel(dc, p.x, p.y);
    ReleaseDC(native(), dc);
    return colour;
  };
  auto predefined = [](int number) { return COLORREF(UColor::UColorPredefined(number).toColorRef()); };
  ASSERT_NE(predefined(4), predefined(7));
  ASSERT_NE(predefined(18), predefined(4));
  ASSERT_NE(predefined(18), predefined(7));
  URect row0, row1, row2;
  ASSERT_TRUE(cells->getCellRect(0, 0, row0));
  ASSERT_TRUE(cells->getCellRect(0, 1, row1));
  ASSERT_TRUE(cells->getCellRect(0, 2, row2));
  const int32_t x = row0.right - 3;  // clear of the left-aligned name
  EXPECT_EQ(pixel(x, row0.top + 4), predefined(7)) << "above the line";
  EXPECT_EQ(pixel(x, row2.top + 8), predefined(4)) << "below the line";
  EXPECT_EQ(pixel(x, row0.bottom - 1), predefined(18)) << "the line along row 0's bottom";
  EXPECT_EQ(pixel(x, row1.top), predefined(18)) << "and along row 1's top";
  EXPECT_EQ(pixel(x, row1.top + 8), predefined(4));
}

TEST_F(HistoryDialog, KeysMoveNothingWhileTheViewIsNotShown) {
  addActions(3);
  GActionStackView view(*processor_, processor_->getUndoList(), processor_->getRedoList());
  EXPECT_FALSE(view.getStackView()->onKeyDown(UKeyCode(0, 9, 0)));
  EXPECT_EQ(view.getStackView()->getStackDef()->getPosition(), -1);
  EXPECT_TRUE(log_.empty());
}

TEST_F(HistoryDialog, OtherWindowsTakeTheMouseWhileTheDialogExists) {
  ASSERT_FALSE(UWindow::isModalExceptionFlag());
  openDialog();
  EXPECT_TRUE(UWindow::isModalExceptionFlag());
  closeDialog();
  EXPECT_FALSE(UWindow::isModalExceptionFlag());
}

TEST_F(HistoryDialog, EditHistoryClosesTheDialogAndOtherActionsDoNot) {
  addActions(2);
  openDialog();
  ASSERT_TRUE(IsWindowVisible(native()));
  {
    FMessage message("Interpret");
    GAction undo("Edit", "Undo");
    message.setObject("Action", &undo, false);
    dialog_->notify(message);
  }
  EXPECT_TRUE(IsWindowVisible(native()));
  FMessage message("Interpret");
  GAction history("Edit", "History");
  message.setObject("Action", &history, false);
  EXPECT_EQ(dialog_->notify(message), 1);
  pump();
  EXPECT_FALSE(IsWindowVisible(native()));
}

TEST_F(HistoryDialog, TheDialogHoldsItsProcessorAndListsUntilItGoes) {
  addActions(2);
  CmStack& undo = processor_->getUndoList();
  CmStack& redo = processor_->getRedoList();
  const int32_t processorRefs = processor_->getRefCount();
  const int32_t undoRefs = undo.getRefCount(), redoRefs = redo.getRefCount();
  openDialog();
  ASSERT_EQ(processor_->getRefCount(), processorRefs + 1) << "the dialog holds the processor";
  ASSERT_EQ(undo.getRefCount(), undoRefs + 1);
  ASSERT_EQ(redo.getRefCount(), redoRefs + 1);
  GAction* newest = processor_->getUndoAction();
  newest->addRef();  // the test's, to see the lists let go of it
  // Another window takes input while the dialog is up, and its owner lets go of the processor.
  EXPECT_EQ(processor_->release(), processorRefs);
  processor_ = nullptr;
  press(VK_END);
  EXPECT_EQ(log_, (Log{"Undo A2", "Undo A1"})) << "the held processor still undoes";
  EXPECT_EQ(position(), 1);
  EXPECT_EQ(newest->getRefCount(), 2) << "in the redo list";
  closeDialog();
  EXPECT_EQ(newest->getRefCount(), 1) << "the processor and its lists went with the dialog";
  EXPECT_EQ(newest->release(), 0);
}

TEST_F(HistoryDialog, TheDialogFollowsChangesItsProcessorMakesElsewhere) {
  addActions(3);
  openDialog();
  ASSERT_EQ(position(), -1);
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"an undo by another window's key command", [&] { processor_->undo(); }},
      {"a second undo", [&] { processor_->undo(); }},
      {"a redo", [&] { processor_->redo(); }},
      {"two new actions, which drop the redo entry", [&] { addActions(2); }},
      {"an action removed", [&] { processor_->removeAction(processor_->getUndoAction()); }},
      {"cleared", [&] { processor_->clear(); }},
      {"three new actions after the clear", [&] { addActions(3); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const int redo = processor_->getRedoList().getCount();
    EXPECT_EQ(stack_->getRowCount(), processor_->getUndoList().getCount() + redo);
    EXPECT_EQ(position(), redo - 1) << "the line above the next redo";
  }
  // The line moves on from where it now stands.
  log_.clear();
  press(VK_DOWN);
  EXPECT_EQ(log_, (Log{"Undo A3"}));
  EXPECT_EQ(position(), 0);
}

// Records the dialogs the seam is asked to run.
struct RecordingSeam : FModalSeam {
  int runModal(CmObject* dialog) override {
    classes.push_back(dialog->getClassName());
    if (dialog->isKindOf("GActionStackDialog"))
      rows = static_cast<GActionStackDialog*>(dialog)->getContent()->getStackView()->getRowCount();
    return kOk;
  }
  std::vector<std::string> classes;
  int rows = -1;
};

TEST_F(HistoryDialog, TheProcessorOpensTheDialogOnceTheListsAreRegistered) {
  const GHistoryDialog before = GUndoSettings::get().historyDialog;
  RecordingSeam seam;
  FModalSeam::install(&seam);
  registerFrameworkLists();
  EXPECT_FALSE(processor_->showHistory()) << "nothing to show";
  EXPECT_TRUE(seam.classes.empty());
  addActions(3);
  processor_->undo();
  EXPECT_TRUE(processor_->showHistory());
  EXPECT_EQ(seam.classes, (std::vector<std::string>{"GActionStackDialog"}));
  EXPECT_EQ(seam.rows, 3);
  FModalSeam::install(nullptr);
  GUndoSettings::get().historyDialog = before;
}

}  // namespace history_dialog_tests
