/*
 * Drives the cell area of a matrix view with posted clicks, drags and keys, and checks the
 * selected rows, the current cell, the frame colour and what the definition was asked. The rig's
 * spy definition writes its calls to log_, so a test can also show that a question was not asked.
 * Modifier keys and pointer moves come from the rig's clock, not from the real keyboard and mouse.
 * The modal dialog test cannot act after runModal has started, so it queues its steps in gSteps
 * and a timer runs them inside the dialog's loop.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls/ModalDialog.h"
#include "framework/controls/TextDisplay.h"
#include "framework/io/Message.h"
#include "framework/lists/tests/MatrixRig.h"

namespace matrix_cell_area_tests {

using control_rig::RigClock;
using matrix_rig::kColumnWidth;
using matrix_rig::kRowHeight;
using Rows = std::vector<int>;

class MatrixCellArea : public matrix_rig::MatrixRig {
 protected:
  // Clicks a cell with the modifiers held (1 Shift, 4 Ctrl).
  void clickCell(UMatrixView* view, int column, int row, int modifiers = 0) {
    // The modifiers hold for this click only; left set, they would change the clicks that follow.
    clock_.modifiers = modifiers;
    postClick(view->getCellArea(), cellPoint(column, row));
    clock_.modifiers = 0;
  }
  // Matches a whole log line, not a part of one.
  bool logHas(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
};

// Steps that run one per timer tick inside whatever loop runs (a modal dialog's).
std::vector<std::function<void()>> gSteps;
// Belongs to a timer without a window, so any message loop of this thread that dispatches messages
// runs it. Once no steps are left, it ends its own timer.
void CALLBACK nextStep(HWND, UINT, UINT_PTR timer, DWORD) {
  if (gSteps.empty()) {
    KillTimer(nullptr, timer);
    return;
  }
  // The step is taken off the list before it runs, so a tick that arrives while the step handles
  // messages goes on to the next step and does not repeat this one.
  std::function<void()> step = std::move(gSteps.front());
  gSteps.erase(gSteps.begin());
  step();
}

// The Ctrl click on row 9 adds to the selection but leaves the anchor at row 2. Shift at row 7
// therefore selects 2 to 7; from an anchor at 9 it would have been 7 to 9.
TEST_F(MatrixCellArea, ShiftClickSelectsFromTheAnchorAndDropsTheRest) {
  UMatrixView* view = makeView(0x80000, 12);
  clickCell(view, 0, 2);
  clickCell(view, 0, 9, 4);
  ASSERT_EQ(selectedRows(*view), (Rows{2, 9}));
  clickCell(view, 0, 7, 1);
  EXPECT_EQ(selectedRows(*view), (Rows{2, 3, 4, 5, 6, 7}));
}

TEST_F(MatrixCellArea, DraggingDownAndBackKeepsTheRowsUpToThePointer) {
  UMatrixView* view = makeView(0x80000, 12);
  UMatrixClient* cells = view->getCellArea();
  const UPoint six = screen(cells, cellPoint(0, 6));
  const UPoint four = screen(cells, cellPoint(0, 4));
  // The button is held until 8: the pointer reaches row 6 at 2 and is back at row 4 from 5, so
  // rows 5 and 6 have to drop out again.
  postClick(cells, cellPoint(0, 2), 8, [&](uint32_t t, RigClock& clock) {
    if (t >= 2) clock.cursor = six;
    if (t >= 5) clock.cursor = four;
  });
  EXPECT_EQ(selectedRows(*view), (Rows{2, 3, 4}));
  EXPECT_TRUE(logged("click").empty()) << "a drag over rows is no click";
}

// Only the plain click reaches the definition, logged as column 0, row 1, not by keyboard. The
// Ctrl clicks add row 3 and then take row 1 away, with no click line in the log.
TEST_F(MatrixCellArea, CtrlClickTogglesWithoutAskingTheDefinition) {
  UMatrixView* view = makeView(0x80000, 6);
  clickCell(view, 0, 1);
  EXPECT_EQ(logged("click"), (std::vector<std::string>{"click 0 1 0"}));
  log_.clear();
  clickCell(view, 1, 3, 4);
  EXPECT_EQ(selectedRows(*view), (Rows{1, 3}));
  clickCell(view, 1, 1, 4);
  EXPECT_EQ(selectedRows(*view), (Rows{3}));
  EXPECT_TRUE(logged("click").empty());
}

// With three columns and column 1 refused, Right goes from 0 to 2. The log line "can 1 0" shows
// that the definition was asked about column 1 of row 0 before it was skipped.
TEST_F(MatrixCellArea, RightSkipsARefusedColumn) {
  UMatrixView* view = makeView(0x1000000, 4);
  spy_->refusedColumns.insert(1);
  focus(view);
  ASSERT_EQ(view->getCurrentColumn(), 0);
  postArrow(VK_RIGHT);
  EXPECT_EQ(view->getCurrentColumn(), 2);
  EXPECT_EQ(view->getCurrentRow(), 0);
  EXPECT_TRUE(logHas("can 1 0"));
  postArrow(VK_RIGHT);  // past the last column: the next row's first
  EXPECT_EQ(view->getCurrentColumn(), 0);
  EXPECT_EQ(view->getCurrentRow(), 1);
}

// Runs the dialog once per key. Both keys must end it, and only Return leaves it not cancelled.
TEST_F(MatrixCellArea, ReturnConfirmsAndEscapeCancelsAModalDialog) {
  struct Case {
    WPARAM key;
    bool confirmed;
  };
  for (const Case& c : {Case{VK_RETURN, true}, Case{VK_ESCAPE, false}}) {
    SCOPED_TRACE(int(c.key));
    log_.clear();
    auto* spy = new matrix_rig::SpyDef(log_);
    UColumnList* list = threeColumns();
    auto* view = new UMatrixView(URect(0, 0, 200, 120), 0x4000000 | 0x80000, 0, spy, list);
    list->release();
    view->setRowCount(3);
    auto* dialog = new UStandardDialog(view, 0, true, "Pick", nullptr, nullptr);
    // The first step does nothing and leaves the dialog one tick before the key is posted.
    gSteps = {[] {},
              [&] {
                // Fetched inside the step, once the dialog is running, because the key is posted
                // straight to its native window.
                HWND native = HWND(dialog->getNativeWindow());
                controller_->setFocusView(view->getCellArea());
                PostMessageA(native, WM_KEYDOWN, c.key, LPARAM(MapVirtualKeyA(UINT(c.key), 0) << 16) | 1);
              },
              [&] {
                // Without this step a key that was ignored would leave runModal waiting forever.
                if (dialog->isRunning()) dialog->close();  // a guard: the key did nothing
              }};
    SetTimer(nullptr, 0, 20, &nextStep);
    EXPECT_TRUE(dialog->runModal());
    // The key normally ends the dialog before the guard step has run. That step still refers to
    // the dialog and the view, so it must be gone before the dialog is released.
    gSteps.clear();  // the timer ends itself at its next tick
    EXPECT_EQ(!dialog->isCancelled(), c.confirmed);
    EXPECT_EQ(view->getFirstSelectedRow(), -1) << "no row needed";
    EXPECT_TRUE(logHas("key " + std::to_string(c.key == VK_RETURN ? 4 : 6))) << "the cell area had the key";
    EXPECT_TRUE(logged("click").empty());
    dialog->release();
  }
}

TEST_F(MatrixCellArea, TabInTheLastCellDropsTheEditorAndStays) {
  UMatrixView* view = makeView(0x1000000, 3);
  // Opens the editor for mouse clicks only, so a move made with the keyboard cannot bring up a new
  // one and hide that Tab dropped the first.
  spy_->onClick = [view](int, int, int byKeyboard) {
    if (byKeyboard) return false;
    URect cell;
    view->getCellRect(2, 2, cell);
    view->editCell(cell, "x", nullptr, 0, 1);
    return true;
  };
  clickCell(view, 2, 2);
  ASSERT_NE(view->getEditControl(), nullptr);
  ASSERT_EQ(view->getCurrentColumn(), 2);
  // Cell (2, 2) is the last of three columns and three rows, so Tab has no next cell to go to.
  postKey(VK_TAB);
  pump();
  EXPECT_EQ(view->getEditControl(), nullptr);
  EXPECT_EQ(view->getCurrentColumn(), 2);
  EXPECT_EQ(view->getCurrentRow(), 2);
}

// Reads the frame's colour from the screen in three states: no focus, focus with equal focus and
// selection colours, and plain focus.
TEST_F(MatrixCellArea, TheFocusFrameShowsItsState) {
  struct Case {
    const char* what;
    bool focused;
    bool focusLikeSelection;
    int predefined;  // expected colour; -1: the focus colour itself
  };
  const Case cases[] = {{"shown without focus: green", false, false, 15},
                        {"focus colour equals selection colour: red", true, true, 12},
                        {"focus: the focus colour", true, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UMatrixView* view = makeView(0x1000000 | 0x40000000 | 0x80000, 3);
    UMatrixClient* cells = view->getCellArea();
    cells->getColor(UMatrixClient::kFocusColor) = UColor(0x1000, 0x2000, 0xC000);
    // Making the two colours equal is what brings about the red frame.
    if (c.focusLikeSelection) cells->getColor(UMatrixClient::kSelectionColor) = cells->getColor(UMatrixClient::kFocusColor);
    if (c.focused) focus(view);
    else controller_->setFocusView(UController::kClearFocus);
    view->invalidate();
    const UColor want =
        c.predefined >= 0 ? UColor::UColorPredefined(c.predefined) : cells->getColor(UMatrixClient::kFocusColor);
    // The left edge of the frame around cell (0, 0).
    EXPECT_EQ(pixelAt(view, UPoint(0, kRowHeight / 2)), COLORREF(want.toColorRef()));
    // Each case builds its own view, so the old one goes before the next is measured.
    discard(view);
  }
}

// The first point lies in row 5 of a view with rows 0 to 2, so the message stays without a cell
// and the definition hears nothing. The second lies 5 pixels into column 1 and 3 pixels into row
// 2, which gives the cell point (5, 3).
TEST_F(MatrixCellArea, AContextMenuOutsideTheCellsIsNotTheDefinitions) {
  UMatrixView* view = makeView(0x80000, 3);
  FMessage outside("ContextMenu");
  outside.setObject("Where", new UPoint(30, 5 * kRowHeight), true);
  EXPECT_EQ(view->getCellArea()->notify(outside), 0);
  EXPECT_FALSE(outside.hasAttribute("Column"));
  EXPECT_FALSE(outside.hasAttribute("Row"));
  EXPECT_TRUE(spy_->notified.empty());
  FMessage inside("ContextMenu");
  inside.setObject("Where", new UPoint(kColumnWidth + 5, 2 * kRowHeight + 3), true);
  // An answer other than 0 or 1 shows that the definition's own result is passed back.
  spy_->notifyAnswer = 2;
  EXPECT_EQ(view->getCellArea()->notify(inside), 2);
  EXPECT_EQ(inside.getInt64("Column"), 1);
  EXPECT_EQ(inside.getInt64("Row"), 2);
  auto* cellPoint = dynamic_cast<UPoint*>(inside.getObject("CellPoint"));
  ASSERT_NE(cellPoint, nullptr);
  EXPECT_EQ(cellPoint->x, 5);
  EXPECT_EQ(cellPoint->y, 3);
  EXPECT_EQ(spy_->notified, (std::vector<std::string>{"ContextMenu"}));
}

// Only "cherry" begins with c, so the first letter already settles on row 2.
TEST_F(MatrixCellArea, TypedLettersSelectTheNextMatchingRow) {
  UMatrixView* view = makeView(0x8000000 | 0x80000, 4);
  spy_->texts = {"apple", "banana", "cherry", "blueberry"};
  focus(view);
  postKey('C');
  EXPECT_EQ(selectedRows(*view), (Rows{2}));
  postKey('H');
  EXPECT_EQ(selectedRows(*view), (Rows{2})) << "\"ch\" still names the same row";
}

}  // namespace matrix_cell_area_tests
