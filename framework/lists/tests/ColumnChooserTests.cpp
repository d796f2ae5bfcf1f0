// The column chooser dialog run from its built-in template in a shown window: posted clicks on
// the list and the buttons, the grid's column list checked after each step.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/ModalDialog.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/lists/ColumnChooser.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

namespace column_chooser_tests {

// Logs the check boxes and the ticks it draws (the tick's colour), drawing them as well.
class TickScheme : public UScheme {
 public:
  bool drawStandardElement(UDrawPort& port, const URect& rect, int type,
                           const char* extra) override {
    // Only elements of type 7 that measure 13 by 13 are counted; the base class then draws as
    // usual, so the dialog's look is unchanged.
    if (type == 7 && rect.getWidth() == 13 && rect.getHeight() == 13) ++boxes;
    return UScheme::drawStandardElement(port, rect, type, extra);
  }
  void drawTick(UDrawPort& port, const URect& rect, const UColor& colour) override {
    // The top byte is dropped, so the entries compare directly with the plain colour constants.
    // Entries are added in drawing order and pile up over paints, so a test clears them before the
    // paint it wants to measure.
    ticks.push_back(colour.toRGB() & 0xFFFFFF);
    tickRects.push_back(rect);
    UScheme::drawTick(port, rect, colour);
  }
  int boxes = 0;
  std::vector<uint32_t> ticks;
  std::vector<URect> tickRects;
};

constexpr uint32_t kGreen = 0x00FF00;  // brush 13: ticks of hideable columns
constexpr uint32_t kRed = 0xFF0000;    // brush 21: ticks of columns that cannot be hidden

// The modal seam opens the dialog, lets the test work in it and closes it if it is still shown.
class DialogSeam : public FModalSeam {
 public:
  // The seam is installed for as long as this object lives, which as a member of the fixture is
  // the length of one test.
  DialogSeam() { FModalSeam::install(this); }
  ~DialogSeam() { FModalSeam::install(nullptr); }
  int runModal(CmObject* object) override {
    // The call is counted before anything is checked, so a refused run shows in the count too.
    ++runs;
    // A missing object, one that is not a dialog, or no test body set gives the cancel result
    // without opening anything.
    if (!object || !object->isKindOf("UModalDialog") || !answer) return kCancel;
    auto* dialog = static_cast<UModalDialog*>(object);
    // The title is copied, so a test can still compare it after the dialog is gone.
    title = dialog->getName().text();
    answer(dialog);
    return kOk;
  }
  std::function<void(UModalDialog*)> answer;
  int runs = 0;
  std::string title;
};

// The tests work on the dialog as a user would and read the outcome from the grid's column list.
// runChooser makes the chooser and hands the test body to the modal seam, which calls it with the
// dialog while the chooser's run is still in progress.
class Chooser : public control_rig::Rig {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    registerFrameworkLists();
    control_rig::Rig::SetUp();
    tickScheme_ = new TickScheme;
    tickScheme_->setMetric(1, 20);
    tickScheme_->setMetric(2, 60);
    tickScheme_->setMetric(7, 16);
    // The two tick colours are put where the chooser looks them up, so a recorded colour tells
    // whether the column can be hidden.
    tickScheme_->setColor(13, UColor::UColorFromRGB(kGreen));
    tickScheme_->setColor(21, UColor::UColorFromRGB(kRed));
    UScheme::setApplicationScheme(tickScheme_);
    UScheme::setCurrent(tickScheme_);
    // A grid's columns: "Name" cannot move or hide, the others can; "Size" starts hidden.
    grid_ = new UColumnList(UColumnList::kMovable | UColumnList::kMouse | UColumnList::kHideable);
    grid_->addColumn(120, "Name", 40, UColumnList::kAddNotMovable | UColumnList::kAddNotHideable);
    grid_->addColumn(80, "Date", 30);
    grid_->addColumn(60, "Size", 20);
    grid_->addColumn(70, "Kind", 20);
    grid_->setColumnVisible(2, false);
  }
  void TearDown() override {
    // The chooser goes before the column list it was made for, and the scheme is withdrawn as
    // application scheme before it is released.
    if (chooser_) chooser_->release();
    grid_->release();
    UScheme::setApplicationScheme(nullptr);
    tickScheme_->release();
    control_rig::Rig::TearDown();
  }

  // Makes the chooser and runs its dialog; body runs while the dialog is shown.
  void runChooser(bool live, const std::function<void()>& body) {
    chooser_ = new UColumnChooser(grid_, live);
    // The body is captured by copy and runs inside run(), with dialog_ set only for that time; the
    // helpers that use the dialog's window work only from within the body.
    seam_.answer = [this, body](UModalDialog* dialog) {
      dialog_ = dialog;
      ASSERT_TRUE(dialog->open());
      pump();
      ASSERT_NE(chooser_->getMatrix(), nullptr) << "the template's list is the chooser's";
      body();
      // Ok and Cancel close the dialog from within the body, so it is closed here only if it is
      // still visible.
      if (IsWindowVisible(native())) dialog->close();
      dialog_ = nullptr;
    };
    EXPECT_TRUE(chooser_->run());
    // One run per call is expected, so a test that calls this twice must set the count back to 0
    // in between.
    EXPECT_EQ(seam_.runs, 1);
    EXPECT_EQ(chooser_->getMatrix(), nullptr) << "let go with the dialog";
  }
  void pump() {
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  HWND native() const { return HWND(dialog_->getNativeWindow()); }
  void post(UINT message, WPARAM w, LPARAM l, int count) {
    // The presses are queued together, so with a count of 2 the second is already waiting when the
    // first is handled.
    for (int i = 0; i < count; ++i) PostMessageA(native(), message, w, l);
    MSG peek;
    // Peeking without removing only asks whether such a message is still queued for the dialog;
    // the controller takes it out and handles it.
    window_test_support::pumpUntil(
        *controller_, [&] { return !PeekMessageA(&peek, native(), message, message, PM_NOREMOVE); });
  }
  // A click (count 2: a double click) at a local point of a view of the dialog.
  void click(UView* view, const UPoint& at, int count = 1) {
    // Without the reset, a click soon after another one could be taken as the second half of a
    // double click.
    controller_->resetDoubleClick();
    // The press keeps its message time: the wait for a second click runs out on the clock
    // from there.
    clock_.ticks = GetTickCount();
    // The clock moves on by one with each read, so the wait for a second click comes to an end
    // although no real time needs to pass. It stands still again once the presses are handled.
    clock_.advancePerRead = 1;
    hold(view, at, 3);
    // The rig keeps the cursor in screen coordinates, while a mouse message carries client
    // coordinates.
    POINT client{clock_.cursor.x, clock_.cursor.y};
    ScreenToClient(native(), &client);
    post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y), count);
    clock_.advancePerRead = 0;
    // The button is let go only after the press messages have been handled; the pump that follows
    // handles what they left in the queue.
    letGo();
    pump();
  }
  // A click in a cell of the list (column 0 the check box, 1 the title).
  void clickCell(int column, int row, int count = 1) {
    UMatrixClient* cells = chooser_->getMatrix()->getCellArea();
    URect cell;
    // The cell must have a rectangle in the list, as its centre is where the click goes.
    ASSERT_TRUE(cells->getCellRect(column, row, cell)) << column << "," << row;
    click(cells, UPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2), count);
  }
  // The template's control bound to the named value.
  UControl* control(const char* name) {
    UValue* value = chooser_->findValue(name);
    EXPECT_NE(value, nullptr) << name;
    // A value and its control share a tag, so the value found by name leads to the control. The
    // check below makes sure that the control is really bound to that value.
    UControl* found = value ? UModalDialog::findControlByTag(dialog_, value->getTag()) : nullptr;
    EXPECT_TRUE(found && found->getValue() == value) << "the template binds " << name;
    return found;
  }
  // A posted click on the template's button.
  void press(const char* name) {
    UControl* button = control(name);
    // control() has already reported a missing button; returning here keeps the test from using a
    // null pointer.
    if (!button) return;
    const URect& frame = button->getFrameRect();
    ASSERT_GT(frame.getWidth(), 0) << name;
    // The click point is local to the button, so half its width and height is the middle wherever
    // the button lies.
    click(button, UPoint(frame.getWidth() / 2, frame.getHeight() / 2));
  }
  // The name must be one the chooser knows, since the result of the lookup is used unchecked.
  bool enabled(const char* name) { return chooser_->findValue(name)->isEnabled(); }
  // The grid's columns in order: title, width, '-' when hidden.
  std::string layout() const {
    std::string text;
    // This reads the grid's own list and not the rows of the dialog, so it shows whether a change
    // has reached the grid.
    for (int i = 0; i < grid_->getColumnCount(); ++i) {
      UColumn* column = grid_->getColumn(i);
      if (!text.empty()) text += " ";
      text += std::string(column->getTitle().text()) + ":" + std::to_string(column->getWidth()) +
              (column->isVisible() ? "" : "-");
    }
    return text;
  }

  TickScheme* tickScheme_ = nullptr;
  UColumnList* grid_ = nullptr;
  UColumnChooser* chooser_ = nullptr;
  UModalDialog* dialog_ = nullptr;
  DialogSeam seam_;
};

// The layout after SetUp, with "Size" hidden; tests compare with it wherever nothing may have
// changed.
constexpr const char* kStart = "Name:120 Date:80 Size:60- Kind:70";

TEST_F(Chooser, TheTemplateBuildsTheListAndEveryValue) {
  runChooser(true, [this] {
    UMatrixView* matrix = chooser_->getMatrix();
    EXPECT_EQ(matrix->getRowCount(), 4) << "hidden columns are rows too";
    EXPECT_EQ(matrix->getMatrixFlags(), UColumnChooser::kMatrixFlags);
    ASSERT_NE(matrix->getColumnList(), nullptr);
    EXPECT_EQ(matrix->getColumnList()->getColumnCount(), 2);
    for (const char* name : {"up", "down", "show", "hide", "ok", "cancel", "width"})
      EXPECT_NE(control(name), nullptr) << name;
    EXPECT_EQ(chooser_->createView(nullptr, nullptr), nullptr);
    int bound = 0;  // controls on "ok": the template's button and no row of the dialog's own
    // The search callback takes one data pointer, so the value looked for and the counter travel
    // together in a pair.
    std::pair<UValue*, int*> okSearch(chooser_->findValue("ok"), &bound);
    static_cast<UView*>(dialog_)->findDeepFirst(
        [](UView* view, void* data) {
          auto* seen = static_cast<std::pair<UValue*, int*>*>(data);
          if (view->isKindOf("UControl") && static_cast<UControl*>(view)->getValue() == seen->first)
            ++*seen->second;
          // Returning false keeps the search going through the remaining views, so that all
          // matches are counted and not just the first.
          return false;
        },
        &okSearch);
    EXPECT_EQ(bound, 1);
  });
  EXPECT_EQ(seam_.title, "Choose Columns");
  EXPECT_EQ(chooser_->findValue("nothing"), nullptr);
}

TEST_F(Chooser, AColumnThatCannotHideStaysAndIsTickedInColour21) {
  runChooser(true, [this] {
    // Opening the dialog may already have painted the list, so the records start afresh for the
    // one paint that is measured.
    tickScheme_->ticks.clear();
    tickScheme_->boxes = 0;
    dialog_->invalidate();
    dialog_->paint(true);
    EXPECT_EQ(tickScheme_->boxes, 4) << "a box on every row";
    // The ticks follow the rows: red for "Name", which cannot hide, none for the hidden "Size",
    // and green for the other two.
    const std::vector<uint32_t> painted = {kRed, kGreen, kGreen};
    EXPECT_EQ(tickScheme_->ticks, painted) << "Name, Date and Kind are visible";
    for (const URect& rect : tickScheme_->tickRects) {
      EXPECT_EQ(rect.getWidth(), 7) << "13 less 3 on each side";
      EXPECT_EQ(rect.getHeight(), 7);
    }

    clickCell(0, 0);  // the check box of "Name"
    EXPECT_EQ(layout(), kStart) << "a column that cannot hide stays";
    EXPECT_EQ(chooser_->getSelectedRow(), 0);
    // Show and Hide follow the column's visibility and not whether it may hide: Hide is enabled
    // for "Name" and yet changes nothing.
    EXPECT_FALSE(enabled("show"));
    EXPECT_TRUE(enabled("hide"));
    press("hide");
    EXPECT_EQ(layout(), kStart) << "Hide does nothing to it either";

    clickCell(0, 1);  // the check box of "Date"
    EXPECT_EQ(layout(), "Name:120 Date:80- Size:60- Kind:70") << "a hideable column hides";
    EXPECT_TRUE(enabled("show"));
    EXPECT_FALSE(enabled("hide"));
    press("show");
    EXPECT_EQ(layout(), kStart);
  });
}

TEST_F(Chooser, MovesFollowTheSelectionAndNeverMoveAFixedColumn) {
  runChooser(true, [this] {
    clickCell(1, 0);
    EXPECT_FALSE(enabled("up")) << "row 0";
    EXPECT_FALSE(enabled("down")) << "a fixed column";
    press("down");
    EXPECT_EQ(layout(), kStart) << "Move Down on a fixed column";

    UValue* down = chooser_->findValue("down");
    // Setting the value directly gets past the disabled button, so this checks the refusal in the
    // list itself.
    down->setValueUpdating(1, true);  // pressed as a button would, though disabled
    EXPECT_EQ(layout(), kStart) << "the list refuses to move a fixed column";
    EXPECT_EQ(chooser_->getSelectedRow(), 0);

    clickCell(1, 1);
    // Up is enabled by the selected column and its row alone. The move would push "Name" from its
    // place, and that is refused only when it is tried.
    EXPECT_TRUE(enabled("up")) << "Date is movable and not on row 0";
    press("up");
    EXPECT_EQ(layout(), kStart) << "the list refuses: Name cannot move";
    EXPECT_EQ(chooser_->getSelectedRow(), 1);
    EXPECT_TRUE(enabled("down"));
    press("down");
    EXPECT_EQ(layout(), "Name:120 Size:60- Date:80 Kind:70") << "live: the grid follows";
    // "Date" goes from row 1 to row 2 and stays selected, so a second press moves the same column
    // on to row 3.
    EXPECT_EQ(chooser_->getSelectedRow(), 2) << "the selection follows the column";
    EXPECT_TRUE(enabled("up"));
    press("down");
    EXPECT_EQ(chooser_->getSelectedRow(), 3);
    EXPECT_FALSE(enabled("down")) << "the last row";
    press("down");
    EXPECT_EQ(layout(), "Name:120 Size:60- Kind:70 Date:80");
  });
}

// A width typed for the selected column: accepted, or refused below the minimum.
struct WidthCase {
  const char* typed;
  int row;
  const char* layout;
  int shown;  // the field afterwards
};

TEST_F(Chooser, AWidthBelowTheMinimumIsRefused) {
  // The cases build on each other: 45 stays in place when 29 is refused, and 30 is accepted
  // because it equals the minimum. The minimums are those given to addColumn in SetUp.
  const WidthCase cases[] = {
      {"45", 1, "Name:120 Date:45 Size:60- Kind:70", 45},
      {"29", 1, "Name:120 Date:45 Size:60- Kind:70", 45},  // minimum 30
      {"30", 1, "Name:120 Date:30 Size:60- Kind:70", 30},
      {"39", 0, "Name:120 Date:30 Size:60- Kind:70", 120},  // minimum 40
      {"200", 0, "Name:200 Date:30 Size:60- Kind:70", 200},
  };
  runChooser(true, [this, &cases] {
    UValue* width = chooser_->findValue("width");
    for (const WidthCase& c : cases) {
      clickCell(1, c.row);
      EXPECT_EQ(width->getValue(), grid_->getColumn(c.row)->getWidth()) << "selection shows it";
      // The text is set as if typed and confirmed; a refused width must also put the field back to
      // the column's width.
      width->setTextUpdating(c.typed, true);
      EXPECT_EQ(layout(), c.layout) << c.typed;
      EXPECT_EQ(width->getValue(), c.shown) << c.typed;
    }
  });
}

TEST_F(Chooser, ATitleTogglesOnADoubleClickOnly) {
  runChooser(true, [this] {
    clickCell(1, 3);
    EXPECT_EQ(layout(), kStart) << "a single click on a title selects";
    EXPECT_EQ(chooser_->getSelectedRow(), 3);
    // The two presses of the double click toggle the column once, so "Kind" ends up hidden and not
    // back where it began.
    clickCell(1, 3, 2);
    EXPECT_EQ(layout(), "Name:120 Date:80 Size:60- Kind:70-") << "a double click toggles";
    clickCell(0, 3);
    EXPECT_EQ(layout(), kStart) << "one click on the box toggles";
  });
}

TEST_F(Chooser, LiveCancelRestoresOrderWidthsAndVisibility) {
  runChooser(true, [this] {
    clickCell(1, 1);
    press("down");
    // The selection has followed "Date" to row 2, so the typed width goes to that column.
    chooser_->findValue("width")->setTextUpdating("90", true);
    clickCell(0, 3);
    EXPECT_EQ(layout(), "Name:120 Size:60- Date:90 Kind:70-") << "the grid follows at once";
    press("cancel");
    EXPECT_FALSE(IsWindowVisible(native())) << "Cancel closes the dialog";
  });
  // Checked after the run is over, as Cancel has to undo the move, the width and the hidden column
  // together.
  EXPECT_EQ(layout(), kStart);
}

TEST_F(Chooser, WithoutLiveTheGridChangesOnlyOnOk) {
  // Both passes share one grid. Cancel comes first because it must leave the grid as it was, which
  // gives the Ok pass the same start.
  for (const char* button : {"cancel", "ok"}) {
    if (chooser_) chooser_->release();
    chooser_ = nullptr;
    seam_.runs = 0;
    runChooser(false, [this, button] {
      // The box in row 2 shows "Size"; moving "Date" down then swaps the two. After Ok the grid
      // therefore has "Size" second and without its '-'.
      clickCell(0, 2);
      clickCell(1, 1);
      press("down");
      EXPECT_EQ(layout(), kStart) << "the copy changes, not the grid";
      EXPECT_EQ(chooser_->getSelectedRow(), 2);
      press(button);
      EXPECT_FALSE(IsWindowVisible(native())) << button;
    });
    EXPECT_EQ(layout(), std::string(button) == "ok" ? "Name:120 Size:60 Date:80 Kind:70" : kStart)
        << button;
  }
}

}  // namespace column_chooser_tests
