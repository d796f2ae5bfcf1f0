// Hover, drops, the in-place edit walk by rows and pages, grid and alternate-row pixels, the
// select all / none helper on an outside selection, and two-letter type-ahead on scripted time.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/app/ContextMenu.h"
#include "framework/app/Menu.h"
#include "framework/base/BitSet.h"
#include "framework/controls/ValueProxy.h"
#include "framework/io/Message.h"
#include "framework/lists/tests/MatrixRig.h"

namespace matrix_interaction_tests {

using matrix_rig::kColumnWidth;
using matrix_rig::kRowHeight;
using matrix_rig::SpyDef;
using Rows = std::vector<int>;
using Lines = std::vector<std::string>;

// A spy that also logs hover and drop calls and answers them as told.
class HoverDropDef : public SpyDef {
 public:
  // Keeps a second reference to the same vector because the base class's log_ is private. Hover
  // and drop lines thus interleave with the base spy's in call order, and quiet does not silence
  // them.
  explicit HoverDropDef(std::vector<std::string>& log) : SpyDef(log), log_(log) {}
  bool mouseOverCell(int column, int row) override {
    log_.push_back("over " + std::to_string(column) + " " + std::to_string(row));
    return hoverAnswer;
  }
  bool dragOverCell(CmObject* data, int column, int row) override {
    // A pointer other than expected adds a word, giving "drag 2 1 foreign", so the exact
    // comparison in the drop test also proves that the same package came through.
    log_.push_back("drag " + std::to_string(column) + " " + std::to_string(row) +
                   (data == expected ? "" : " foreign"));
    return dragAnswer;
  }
  bool dropOnCell(CmObject* data, int column, int row) override {
    log_.push_back("drop " + std::to_string(column) + " " + std::to_string(row) +
                   (data == expected ? "" : " foreign"));
    // Unlike the drag answer this one is fixed, so the result of a drop in the tests cannot vary
    // with what the definition returns here.
    return true;
  }

  bool hoverAnswer = false;
  bool dragAnswer = false;
  CmObject* expected = nullptr;

 private:
  std::vector<std::string>& log_;
};

class MatrixInteraction : public matrix_rig::MatrixRig {
 protected:
  // A view whose definition is a hover/drop spy.
  UMatrixView* makeHoverView(uint32_t flags, int rows) {
    UMatrixView* view = makeView(flags, rows);
    hover_ = new HoverDropDef(log_);
    view->setMatrixDef(hover_);
    spy_ = hover_;
    log_.clear();
    return view;
  }
  // Groups the lines by prefix: those starting with a come first, then those starting with b,
  // whatever their order in the log. It cannot show that a call of one kind came before a call of
  // the other.
  Lines loggedFrom(const char* a, const char* b = nullptr) const {
    Lines lines = logged(a);
    if (b) {
      for (const std::string& line : logged(b)) lines.push_back(line);
    }
    return lines;
  }

  HoverDropDef* hover_ = nullptr;
};

// Cells are 60 by 16 pixels, so cellPoint(1, 2) is (90, 40). Four rows end at y = 64 and three
// columns at x = 180; the probes at y = 67 and x = 185 lie just past them. There the answer is set
// to true, yet the move returns false, so the result comes from the missing cell and not from the
// definition.
TEST_F(MatrixInteraction, HoverAsksTheDefinitionWhetherToKeepTracking) {
  struct Case {
    const char* what;
    bool answer;
    bool enabled;
    UPoint at;
    bool handled;
    Lines calls;
  };
  const Case cases[] = {
      {"the definition keeps the hover", true, true, cellPoint(1, 2), true, {"over 1 2"}},
      {"the definition ends the hover", false, true, cellPoint(2, 0), false, {"over 2 0"}},
      {"below the last row: no cell, ended", true, true, UPoint(30, 4 * kRowHeight + 3), false, {}},
      {"right of the last column: no cell, ended", true, true, UPoint(3 * kColumnWidth + 5, 3), false,
       {}},
      {"a disabled view swallows the move", true, false, cellPoint(1, 1), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UMatrixView* view = makeHoverView(0x80000, 4);
    hover_->hoverAnswer = c.answer;
    view->setEnabled(c.enabled);
    EXPECT_EQ(view->getCellArea()->onMouseMove(c.at), c.handled);
    EXPECT_EQ(logged("over"), c.calls);
    // Checked after the log comparison, so nothing the entry does can disturb the expected calls.
    // Entry returns true in each case, even for a disabled view or a point outside the cells.
    EXPECT_TRUE(view->getCellArea()->onMouseEnter(c.at)) << "the cell area takes the hover";
    discard(view);
  }
}

// Goes through the controller instead of calling the cell area, so it covers how the returned
// answer decides who holds the hover between moves.
TEST_F(MatrixInteraction, TheControllerKeepsTheHoverWhileTheDefinitionAsks) {
  UMatrixView* view = makeHoverView(0x80000, 4);
  UMatrixClient* cells = view->getCellArea();
  auto moveTo = [&](const UPoint& local) {
    // Clearing before each dispatch leaves just the lines of that one move, which is why the
    // checks can compare against a single expected line.
    log_.clear();
    controller_->dispatchMouseMove(controls_test_support::screenPoint(*cells, local.x, local.y));
  };
  hover_->hoverAnswer = true;
  moveTo(cellPoint(0, 1));
  EXPECT_EQ(controller_->getHoverView(), cells) << "the cell area takes the hover on entry";
  moveTo(cellPoint(2, 1));
  EXPECT_EQ(logged("over"), (Lines{"over 2 1"})) << "kept: the next move comes straight to it";
  EXPECT_EQ(controller_->getHoverView(), cells);
  hover_->hoverAnswer = false;
  // A false answer ends the hover during this move, and the cell area is then entered again at the
  // same point. The single "over 1 3" shows that the second entry does not repeat the question.
  moveTo(cellPoint(1, 3));
  EXPECT_EQ(logged("over"), (Lines{"over 1 3"})) << "ended: asked once, then entered anew";
  // With the answer back at true, the empty log can only come from the point: y = 69 is below the
  // four rows, which end at 64.
  hover_->hoverAnswer = true;
  moveTo(UPoint(30, 4 * kRowHeight + 5));
  EXPECT_TRUE(logged("over").empty()) << "below the rows: no cell to ask about";
  // The view starts at (10, 10) in the panel, so (2, 2) in panel coordinates misses it. moveTo
  // converts from cell-area coordinates, hence the separate conversion and the log cleared by
  // hand.
  UPoint outside(2, 2);
  panel_->localToScreen(outside);
  log_.clear();
  controller_->dispatchMouseMove(outside);
  EXPECT_NE(controller_->getHoverView(), cells) << "leaving the cell area ends the hover";
  EXPECT_TRUE(logged("over").empty());
  discard(view);
}

TEST_F(MatrixInteraction, DropsAskTheDefinitionAndRememberItsAnswer) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool answer;
    UPoint at;
    bool accepted;  // enter, leave and target queries
    int dropAnswer;
    Lines calls;
  };
  // y = 82 lies below the four rows, which end at 64. The view still takes the drag there and
  // passes column and row as -1, so a definition must expect that pair.
  const UPoint outside(30, 5 * kRowHeight + 2);
  const Case cases[] = {
      {"accepted on a cell", 0x2000000, true, cellPoint(2, 1), true, 2, {"drag 2 1", "drop 2 1"}},
      {"refused on a cell", 0x2000000, false, cellPoint(0, 3), false, 2, {"drag 0 3", "drop 0 3"}},
      {"outside the cells: (-1, -1)", 0x2000000, true, outside, true, 2, {"drag -1 -1", "drop -1 -1"}},
      {"a view without the drop flag", 0, true, cellPoint(1, 1), false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UMatrixView* view = makeHoverView(c.flags | 0x80000, 4);
    hover_->dragAnswer = c.answer;
    CmObject package;
    hover_->expected = &package;
    UMatrixClient* cells = view->getCellArea();
    EXPECT_EQ(cells->acceptDrag(c.at, &package), c.accepted);
    // The answer is remembered: later queries do not ask again, even where another would differ.
    hover_->dragAnswer = !c.answer;
    // The point differs from the one given to acceptDrag. Asking again would log "drag 1 0" and
    // return the flipped answer, so either the log or the result would give it away.
    EXPECT_EQ(cells->dragOver(cellPoint(1, 0), &package), c.accepted);
    EXPECT_EQ(cells->dragLeave(cellPoint(1, 0), &package), c.accepted);
    // The drop still reaches the definition after a refused drag and returns 2. Only the view
    // without the flag returns 0 and logs nothing.
    EXPECT_EQ(cells->drop(c.at, &package), c.dropAnswer);
    EXPECT_EQ(loggedFrom("drag", "drop"), c.calls);
    discard(view);
  }
}

// Each case opens an editor in column 1 of the start row, posts one key and checks where the
// current cell, the click calls and the selection end up. Page distances are worked out from the
// visible rectangle, so the table does not depend on how many rows fit.
TEST_F(MatrixInteraction, TheEditWalkFollowsRowsAndPages) {
  struct Case {
    const char* what;
    uint32_t flags;
    int rows;
    int startRow;
    UINT vk;
    int refusedRow;  // the definition answers false there (the walk goes on); -1 none
    int row;         // expected current row; -2 / -3: one page down / up from the visible top
    Rows selected;
  };
  const Case cases[] = {
      {"Up", 0x1000000, 30, 5, VK_UP, -1, 4, {}},
      {"Down", 0x1000000, 30, 5, VK_DOWN, -1, 6, {}},
      {"Up past a refusing row", 0x1000000, 30, 5, VK_UP, 4, 3, {}},
      {"Up from the first row stays", 0x1000000, 30, 0, VK_UP, -1, 0, {}},
      {"Down from the last row stays", 0x1000000, 4, 3, VK_DOWN, -1, 3, {}},
      {"Page Down", 0x1000000, 30, 2, VK_NEXT, -1, -2, {}},
      {"Page Up from the top page", 0x1000000, 30, 5, VK_PRIOR, -1, 0, {}},
      {"Page Up from the first row stays", 0x1000000, 30, 0, VK_PRIOR, -1, 0, {}},
      {"Page Down from a scrolled page", 0x1000000, 40, 20, VK_NEXT, -1, -2, {}},
      {"Page Up from a scrolled page", 0x1000000, 40, 20, VK_PRIOR, -1, -3, {}},
      {"Page Down near the end stops at the last row", 0x1000000, 24, 20, VK_NEXT, -1, 23, {}},
      {"Up onto a refusing first row: back to the start", 0x1000000, 30, 1, VK_UP, 0, 1, {}},
      {"Down with rows selected moves the selection", 0x1000000 | 0x80000, 30, 5, VK_DOWN, -1, 6,
       {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UMatrixView* view = makeView(c.flags, c.rows);
    const int refused = c.refusedRow;
    // Only keyboard clicks are accepted, and not on the refused row; -1 matches no row. The row is
    // captured by value because the function is stored in the spy and runs later, from the message
    // pump.
    spy_->onClick = [refused](int, int row, int byKeyboard) { return byKeyboard && row != refused; };
    UMatrixClient* cells = view->getCellArea();
    // Scrolling has to come before the measuring below, since page and top are read from the
    // rectangle that is visible afterwards.
    cells->makeCellVisible(1, c.startRow);
    pump();
    URect shown;
    ASSERT_TRUE(cells->getVisibleRect(shown));
    const int page = shown.getHeight() / kRowHeight;
    const int top = shown.top / kRowHeight;
    // With at least three rows to a page, Page Down from row 2 with top 0 really moves, to row 3
    // or beyond. A smaller page would make the start row and the target the same.
    ASSERT_GT(page, 2);
    // With 40 rows, top 15 and a page of 10, Page Down expects min(39, 25) = 25 and Page Up
    // expects max(0, 15 - 10 + 1) = 6. Page Up thus lands so that the old top row would be the
    // last of the page before.
    const int pageDown = std::min(c.rows - 1, top + page);
    const int pageUp = std::max(0, top - page + 1);
    // The start row is selected so that the result {6} proves the old row was dropped; a walk that
    // only added rows would leave {5, 6}.
    if (c.flags & 0x80000) view->selectRow(c.startRow);
    view->setCurrentRow(c.startRow);
    view->setCurrentColumn(1);
    URect cell;
    ASSERT_TRUE(view->getCellRect(1, c.startRow, cell));
    view->editCell(cell, "x", nullptr, 0, 1);
    pump();
    ASSERT_NE(view->getEditControl(), nullptr);
    log_.clear();
    postArrow(c.vk);
    pump();
    EXPECT_EQ(view->getEditControl(), nullptr) << "a walk key ends the edit";
    const int want = c.row == -2 ? pageDown : c.row == -3 ? pageUp : c.row;
    // If the view had not scrolled, top would be 0 and the scrolled Page Up case would merely
    // repeat the one from the top page.
    if (c.startRow >= 20) {
      EXPECT_GT(top, 0) << "the start row was scrolled to";
    }
    EXPECT_EQ(view->getCurrentRow(), want);
    EXPECT_EQ(view->getCurrentColumn(), 1);
    // Only the last click is compared because refused rows are clicked on the way: Up from 5 with
    // row 4 refusing logs "click 1 4 1" and then "click 1 3 1". When the walk returns to its start
    // after a refusal, neither branch applies, since the refusing row was still clicked.
    if (want != c.startRow) {
      const std::string last = "click 1 " + std::to_string(want) + " 1";
      ASSERT_FALSE(logged("click").empty());
      EXPECT_EQ(logged("click").back(), last);
    } else if (c.refusedRow < 0) {
      EXPECT_TRUE(logged("click").empty()) << "no move, no click";
    }
    if (c.flags & 0x80000) {
      EXPECT_EQ(selectedRows(*view), c.selected);
    }
    discard(view);
  }
}

TEST_F(MatrixInteraction, GridLinesAndAlternateRowsArePainted) {
  UMatrixView* view = makeView(0x40000 | 0x20000, 4, 0, 0x2);
  UMatrixClient* cells = view->getCellArea();
  const UColor grid(0xC000, 0x1000, 0x1000);
  const UColor alternate(0x1000, 0xC000, 0x2000);
  // getColor returns a reference, so the assignment changes the cell area's own colour. This must
  // precede the first pixelAt, which paints.
  cells->getColor(UMatrixClient::kGridColor) = grid;
  cells->getColor(UMatrixClient::kAlternateRowColor) = alternate;
  // The background is read from the screen, not assumed. The two assertions after it make sure the
  // probes can tell it from the line and alternate colours.
  const COLORREF background = pixelAt(view, UPoint(10, 4));
  ASSERT_NE(background, COLORREF(grid.toColorRef()));
  ASSERT_NE(background, COLORREF(alternate.toColorRef()));
  struct Probe {
    const char* what;
    UPoint at;
    COLORREF colour;
  };
  // Grid lines take the last pixel of a row or column: y = 15 for row 0, x = 59 for column 0. The
  // probe at (119, 20) shows that the column line is painted over the alternate colour.
  const Probe probes[] = {
      {"row 0 inside", UPoint(10, 4), background},
      {"the line under row 0", UPoint(10, kRowHeight - 1), COLORREF(grid.toColorRef())},
      {"row 1 inside: the alternate colour", UPoint(10, kRowHeight + 4), COLORREF(alternate.toColorRef())},
      {"the line under row 1", UPoint(10, 2 * kRowHeight - 1), COLORREF(grid.toColorRef())},
      {"row 2 inside", UPoint(10, 2 * kRowHeight + 4), background},
      {"row 3 inside: the alternate colour", UPoint(70, 3 * kRowHeight + 4), COLORREF(alternate.toColorRef())},
      {"the line right of column 0", UPoint(kColumnWidth - 1, 4), COLORREF(grid.toColorRef())},
      {"the line right of column 1 in row 1", UPoint(2 * kColumnWidth - 1, kRowHeight + 4),
       COLORREF(grid.toColorRef())},
  };
  // The full paint comes first; then drawRow must reproduce the same pixels on top of it.
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "rows redrawn one by one" : "a full paint");
    if (single) {
      for (int row = 0; row < 4; ++row) cells->drawRow(row);
    }
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.what);
      // No repaint in the second pass, because a full paint would replace what drawRow left before
      // the pixel is read.
      EXPECT_EQ(pixelAt(view, p.at, !single), p.colour);
    }
  }
}

TEST_F(MatrixInteraction, AThreeDimensionalGridPaintsItsShadeLines) {
  UMatrixView* view = makeView(0x40000 | 0x20000 | 0x20000000, 4);
  UMatrixClient* cells = view->getCellArea();
  const UColor grid(0xC000, 0x1000, 0x1000);
  const UColor shade(0x1000, 0x1000, 0xC000);
  cells->getColor(UMatrixClient::kGridColor) = grid;
  cells->getColor(UMatrixClient::kGridShadeColor) = shade;
  const COLORREF g = COLORREF(grid.toColorRef()), h = COLORREF(shade.toColorRef());
  struct Probe {
    const char* what;
    UPoint at;
    COLORREF colour;
  };
  // Row 2 covers y = 32 to 47, with the grid colour on its first line and the shade on its last.
  // Between columns the pair is x = 59 for the grid and x = 60 for the shade.
  const Probe probes[] = {
      {"the top line of row 2", UPoint(10, 2 * kRowHeight), g},
      {"the bottom line of row 2", UPoint(10, 3 * kRowHeight - 1), h},
      {"the left edge", UPoint(0, kRowHeight + 5), h},
      {"the line right of column 0", UPoint(kColumnWidth - 1, kRowHeight + 5), g},
      {"its shade", UPoint(kColumnWidth, kRowHeight + 5), h},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(pixelAt(view, p.at), p.colour);
  }
  EXPECT_NE(pixelAt(view, UPoint(10, kRowHeight + 5)), g) << "inside a cell: no line";
}

TEST_F(MatrixInteraction, SelectAllAndNoneWorkOnAnOutsideSelection) {
  UMatrixView* view = makeView(0x80000, 4);
  // Five bits against four rows, and two rows selected in the view: had the helper counted the
  // view's selection, both items would be enabled in each case and the first and last cases would
  // fail.
  CmBitSet outside(5);
  auto* helper = new USelectAllNoneView(view, &outside);
  view->selectRow(1);
  view->selectRow(2);
  struct Case {
    const char* what;
    Rows set;
    bool allEnabled;
    bool noneEnabled;
  };
  const Case cases[] = {
      {"none of five set", {}, true, false},
      {"two of five set", {0, 4}, true, true},
      {"all five set", {0, 1, 2, 3, 4}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    outside.clearAll();
    for (int bit : c.set) outside.set(bit);
    UContextMenu menu;
    FMessage message("ContextMenu");
    message.setObject("ContextMenu", &menu, false);
    message.setObject("Where", new UPoint(1, 1), true);
    EXPECT_EQ(helper->notify(message), 2);
    ASSERT_EQ(menu.getItemCount(), 2) << "no separator in an empty menu";
    EXPECT_EQ(menu.getMenu()->getItem(0)->isEnabled(), c.allEnabled) << "counted on the outside set";
    EXPECT_EQ(menu.getMenu()->getItem(1)->isEnabled(), c.noneEnabled);
  }
  FMessage all("MenuSelect");
  all.setInt64("Tag", 0);
  EXPECT_EQ(helper->notify(all), 1);
  EXPECT_EQ(outside.count(), 5);
  EXPECT_EQ(selectedRows(*view), (Rows{1, 2})) << "the view's own selection is left alone";
  FMessage none("MenuSelect");
  none.setInt64("Tag", 1);
  EXPECT_EQ(helper->notify(none), 1);
  EXPECT_EQ(outside.count(), 0);
  EXPECT_EQ(selectedRows(*view), (Rows{1, 2}));
  // Bits past the set's size stay clear: rows the set grows by later are not selected.
  EXPECT_EQ(helper->notify(all), 1);
  ASSERT_TRUE(outside.resize(12));
  EXPECT_EQ(outside.count(), 5);
  EXPECT_FALSE(outside.isSet(7));
  // Growing to 40 goes past 32 bits, so stray bits in the set's later storage would show in the
  // count or in findLastSet. The set then returns to five for the remaining checks.
  ASSERT_TRUE(outside.resize(40));
  EXPECT_EQ(outside.count(), 5);
  EXPECT_EQ(outside.findLastSet(), 4);
  ASSERT_TRUE(outside.resize(5));
  EXPECT_EQ(helper->notify(none), 1);
  FMessage other("MenuSelect");
  other.setInt64("Tag", 7);
  // One set bit tells the outcomes apart: selecting all would give 5, selecting none 0, and an
  // ignored tag leaves 1.
  outside.set(3);
  EXPECT_EQ(helper->notify(other), 1) << "other tags change nothing";
  EXPECT_EQ(outside.count(), 1);
  helper->release();
}

TEST_F(MatrixInteraction, TypeAheadJoinsLettersUntilASecondOfQuiet) {
  struct Case {
    const char* what;
    uint32_t pause;  // scripted ms between "bl" and the third letter
    char third;
    Rows selected;
    std::string prefix;
  };
  const Case cases[] = {
      {"within the second: \"blu\"", 500, 'U', {2}, "blu"},
      {"after a second's quiet: a new search for \"b\"", 1001, 'B', {1}, "b"},
      {"within the second: \"blb\" matches nothing", 999, 'B', {2}, "bl"},
  };
  // The scripted clock runs on from case to case. That does no harm, because each pause is added
  // to the current ticks and each view is new.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UMatrixView* view = makeView(0x8000000 | 0x80000, 4);
    // The texts are set after makeView because that call creates the spy. Rows 1 and 2 both start
    // with "b", so the second letter has to move the selection.
    spy_->texts = {"apple", "banana", "blueberry", "cherry"};
    focus(view);
    UKeySelector* selector = view->getCellArea()->getKeySelector();
    ASSERT_NE(selector, nullptr);
    postKey('B');
    EXPECT_EQ(selectedRows(*view), (Rows{1}));
    postKey('L');
    EXPECT_EQ(selectedRows(*view), (Rows{2})) << "\"bl\" is the blueberry";
    EXPECT_EQ(selector->getPrefix(), "bl");
    clock_.ticks += c.pause;
    FMessage idle("Idle");
    // The selector is told of idle time after the clock has moved and before the third key, so a
    // quiet spell over 1000 ms can end the prefix first. At 1001 the "b" starts afresh and finds
    // row 1; at 999 "blb" finds nothing, and both row 2 and the prefix "bl" stay.
    selector->notify(idle);
    postKey(UINT(c.third));
    EXPECT_EQ(selectedRows(*view), c.selected);
    EXPECT_EQ(selector->getPrefix(), c.prefix);
    discard(view);
  }
}

}  // namespace matrix_interaction_tests
