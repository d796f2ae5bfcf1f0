/*
 * Checks how a matrix view chooses its selected and current rows, paints, answers presses and
 * swaps its definition. The usual path is that makeView builds a view from flags and a row count,
 * the test drives it, and the outcome is read from selectedRows or from log_, to which the spy
 * definition spy_ writes a line for the calls it gets. The log keeps growing until it is cleared,
 * so the tests clear it between steps whose calls they compare. Views built in a loop go to
 * discard before the next one is made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/app/ContextMenu.h"
#include "framework/app/Menu.h"
#include "framework/base/Dependencies.h"
#include "framework/lists/tests/MatrixRig.h"
#include "framework/views/Bitmap.h"

namespace matrix_view_tests {

using matrix_rig::kRowHeight;
using matrix_rig::SpyDef;
using Rows = std::vector<int>;
using Lines = std::vector<std::string>;

class MatrixView : public matrix_rig::MatrixRig {};

// Counts the changes a view tells its dependents.
struct ChangeCounter : CmObject {
  void update(CmObject*, int32_t) override { ++count; }
  int count = 0;
};

// Every case gets a fresh view, so no selection carries over from the case before. The row count
// is set before act runs, so a view with 0x200000 and 5 rows enters act with row 0 already
// selected.
TEST_F(MatrixView, SelectionRulesFollowTheFlags) {
  struct Case {
    const char* what;
    uint32_t flags;
    int rows;
    std::function<void(UMatrixView&, SpyDef&)> act;
    Rows selected;
  };
  const Case cases[] = {
      {"keep: 0 -> 5 rows selects row 0", 0x200000, 0, [](UMatrixView& v, SpyDef&) { v.setRowCount(5); },
       {0}},
      {"keep: row 4 of 5 -> 3 rows selects row 2", 0x200000, 5,
       [](UMatrixView& v, SpyDef&) {
         // Row 0 was selected when the rows arrived. Clearing it leaves row 4 as the sole
         // selection, and with 3 rows that row is gone, so the last remaining one, 2, takes its
         // place.
         v.deselectAll();
         v.selectRow(4);
         v.setRowCount(3);
       },
       {2}},
      {"single: row 3 while 1 and 2 are selected", 0x100000, 5,
       [](UMatrixView& v, SpyDef&) {
         // Setting the bits directly goes round selectRow and its single-selection rule. That is
         // how two rows can be selected before selectRow(3) has to clear them both.
         v.getSelection().set(1);
         v.getSelection().set(2);
         v.selectRow(3);
       },
       {3}},
      {"the definition keeps the selection", 0x400000, 5,
       [](UMatrixView& v, SpyDef& d) {
         // With 0x400000 the definition holds the selection, so selecting and deselecting must end
         // up there. The extra checks after the loop's comparison confirm that the view's own bits
         // stay at zero.
         d.keepsSelection = true;
         v.selectRow(2);
         v.selectRow(4);
         v.deselectRow(4);
       },
       {2}},
      {"a press below the last row deselects all", 0x10000000 | 0x80000, 5,
       [](UMatrixView& v, SpyDef&) {
         v.selectRow(1);
         v.selectRow(3);
         // Five rows end at y 5 * kRowHeight, so 4 pixels further down is inside the cell area but
         // on no row.
         v.getCellArea()->onMouseDown(UPoint(30, 5 * kRowHeight + 4));
       },
       {}},
      {"... unless the view keeps a selection", 0x10000000 | 0x200000 | 0x80000, 5,
       [](UMatrixView& v, SpyDef&) {
         // Row 0 is not selected here but is still expected, because 0x200000 selected it as soon
         // as the view had rows.
         v.selectRow(1);
         v.selectRow(3);
         v.getCellArea()->onMouseDown(UPoint(30, 5 * kRowHeight + 4));
       },
       {0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UMatrixView* view = makeView(c.flags, c.rows);
    c.act(*view, *spy_);
    EXPECT_EQ(selectedRows(*view), c.selected);
    if (c.flags & 0x400000) {
      EXPECT_EQ(view->getSelection().count(), 0) << "the view's own bits stay unused";
      EXPECT_EQ(view->getFirstSelectedRow(), 2);
    }
    discard(view);
  }
}

TEST_F(MatrixView, EqualOrNegativeRowCountsChangeNothingAndTellNobody) {
  UMatrixView* view = makeView(0x200000, 5);
  ChangeCounter counter;
  view->addDependent(&counter);
  // Building the view may have left changes waiting. They are delivered first and the counter is
  // set back to zero, so that what is counted later comes from the calls under test.
  FDependencies::instance()->flushDeferred(view);
  counter.count = 0;
  log_.clear();
  view->setRowCount(5);
  view->setRowCount(-1);
  FDependencies::instance()->flushDeferred(view);
  EXPECT_EQ(counter.count, 0);
  EXPECT_EQ(view->getRowCount(), 5);
  EXPECT_TRUE(log_.empty());
  view->setRowCount(6);
  FDependencies::instance()->flushDeferred(view);
  EXPECT_EQ(counter.count, 1) << "a real change is told once";
  view->removeDependent(&counter);
}

TEST_F(MatrixView, ABareDefinitionAnswersEverySelectionQueryTrue) {
  // A plain UMatrixDef stands in for the spy. It answers yes for any row, so the first selected
  // row is 0 and row 3 counts as selected, while row -1 is still refused.
  auto* view = new UMatrixView(URect(0, 0, 100, 100), 0x400000, 0, new UMatrixDef, nullptr);
  view->setRowCount(4);
  EXPECT_EQ(view->getFirstSelectedRow(), 0);
  EXPECT_TRUE(view->isRowSelected(3));
  EXPECT_FALSE(view->isRowSelected(-1));
  view->release();
}

TEST_F(MatrixView, APaintFromTheMiddleStepsEveryRowAboveInOrder) {
  UMatrixView* view = makeView(0, 10);
  view->selectRow(3);
  log_.clear();
  // Rows 0 and 1 end above y 40; rows 2 and 3 meet 40..60; row 4 starts below.
  view->getCellArea()->draw(URect(0, 40, 200, 60));
  // With rows 16 high, row 2 covers 32 to 48 and row 3 covers 48 to 64. Rows 0 and 1 draw no cells
  // but still report "end", so a definition that steps through its data row by row stays in step.
  // Row 3 alone has a "bg" line because it is the selected one.
  const Lines expected = {"begin",    "end",      "end",      "cell 0 2", "cell 1 2", "cell 2 2", "end",
                          "bg 3",     "cell 0 3", "cell 1 3", "cell 2 3", "end",      "finish"};
  EXPECT_EQ(log_, expected);
}

TEST_F(MatrixView, AOneRowRedrawPaintsOnlyThatRow) {
  UMatrixView* view = makeView(0, 10);
  view->selectRow(4);
  // Selecting repaints at once and paints just the one row, without the "begin", "end" and
  // "finish" lines of a full paint.
  const Lines expected = {"sel 4", "bg 4", "cell 0 4", "cell 1 4", "cell 2 4"};
  EXPECT_EQ(log_, expected);
  log_.clear();
  view->redrawRow(4);
  view->redrawRow(10);  // outside: ignored
  view->redrawRow(-2);
  const Lines again = {"bg 4", "cell 0 4", "cell 1 4", "cell 2 4"};
  EXPECT_EQ(log_, again);
}

TEST_F(MatrixView, PressesInAndBelowTheCellsCallTheDefinitionInOrder) {
  UMatrixView* view = makeView(0x80000, 5);
  view->getCellArea()->onMouseDown(cellPoint(1, 3));
  // Mind the argument order: "current" logs the row before the column, while "click" logs the
  // column before the row. The current cell moves first, then the selection, and the click comes
  // last.
  const Lines inCell = {"current 3 1 1", "sel 3", "click 1 3 0"};
  EXPECT_EQ(calls(), inCell);
  EXPECT_EQ(view->getCurrentColumn(), 1);
  log_.clear();
  view->getCellArea()->onMouseDown(UPoint(30, 5 * kRowHeight + 4));
  const Lines below = calls();
  ASSERT_EQ(below.size(), 2u);
  // A press below the rows clears the current cell to -1, -1 and still reports a click. Its column
  // is left open by comparing just the start and the last five characters of that line.
  EXPECT_EQ(below[0], "current -1 -1 0");
  EXPECT_EQ(below[1].substr(0, 6), "click ");
  EXPECT_EQ(below[1].substr(below[1].size() - 5), " -1 0") << "row -1, not by keyboard";
  EXPECT_EQ(selectedRows(*view), Rows{3}) << "without 0x10000000 the selection stays";
}

TEST_F(MatrixView, AnEmptyViewsCellAreaReachesOneRowShortOfTheBottom) {
  struct Case {
    uint32_t flags;
    int height;
  };
  // 160 high, rows of 16, header bar 20.
  const Case cases[] = {{0, 160 - 16}, {0x8, 160 - 16 - 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    UMatrixView* view = makeView(c.flags, 0);
    EXPECT_EQ(view->getCellArea()->getFrameRect().getHeight(), c.height);
    int column = 7, row = 7;
    // There are no rows to hit, so the lookup fails although y 100 lies above both possible
    // bottoms, 144 and 124.
    EXPECT_FALSE(view->cellAtPoint(UPoint(10, 100), &column, &row));
    discard(view);
  }
}

TEST_F(MatrixView, TheDragImageOfThirtyRowsIsTwentyRowsTall) {
  UMatrixView* view = makeView(0, 40);
  EXPECT_EQ(view->createDragImage(), nullptr) << "nothing selected";
  // Selecting thirty rows would paint and log each of them. The spy is kept quiet meanwhile, so
  // the log holds nothing but the drawing of the drag image.
  spy_->quiet = true;
  for (int row = 5; row < 35; ++row) view->selectRow(row);
  spy_->quiet = false;
  UBitmap* image = view->createDragImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getHeight(), 20 * kRowHeight);
  EXPECT_EQ(image->getWidth(), view->getWidth());
  Lines expected;
  // Rows 5 to 24 are the first twenty of the thirty selected, and just column 0 of each is drawn.
  for (int row = 5; row < 25; ++row) expected.push_back("cell 0 " + std::to_string(row));
  EXPECT_EQ(log_, expected);
  image->release();
}

TEST_F(MatrixView, ReplacingTheDefinitionReleasesTheOldOne) {
  UMatrixView* view = makeView(0, 3);
  SpyDef* old = spy_;
  // Without this reference the old definition could be destroyed by the exchange, and reading its
  // view afterwards would touch freed memory.
  old->addRef();  // somebody else still holds it
  auto* replacement = new SpyDef(log_);
  view->setMatrixDef(replacement);
  // The old definition is detached before the new one is attached.
  EXPECT_EQ(log_, (Lines{"no view", "view"}));
  EXPECT_EQ(old->getView(), nullptr);
  EXPECT_EQ(replacement->getView(), view);
  log_.clear();
  view->setMatrixDef(replacement);
  view->setMatrixDef(nullptr);
  EXPECT_TRUE(log_.empty()) << "the same one or none: ignored";
  EXPECT_EQ(old->release(), 0) << "ours was the last reference";
}

TEST_F(MatrixView, CurrentCellModeWithoutADefinitionStartsAtTheFirstCell) {
  auto* view = new UMatrixView(URect(0, 0, 100, 100), 0x1000000, 0, nullptr, nullptr);
  EXPECT_EQ(view->getCurrentRow(), 0);
  EXPECT_EQ(view->getCurrentColumn(), 0);
  view->release();
  std::vector<std::string> log;
  auto* refusing = new SpyDef(log);
  // Column 0 is refused as a current cell, so the view starts with none, shown as -1 for both row
  // and column.
  refusing->refusedColumns.insert(0);
  view = new UMatrixView(URect(0, 0, 100, 100), 0x1000000, 0, refusing, nullptr);
  EXPECT_EQ(view->getCurrentRow(), -1);
  EXPECT_EQ(view->getCurrentColumn(), -1);
  view->release();
}

TEST_F(MatrixView, RowHeightsBelowOneCountAsOne) {
  UMatrixView* view = makeView(0, 3);
  for (int height : {0, -5, 1}) {
    view->setRowHeight(height);
    EXPECT_EQ(view->getRowHeight(), 1);
  }
  view->setRowHeight(20);
  EXPECT_EQ(view->getRowHeight(), 20);
}

TEST_F(MatrixView, AOneColumnViewWithAHeaderTakesItsNameAsTheTitle) {
  auto* list = new UColumnList(3);
  list->addColumn(80, "Old", -1, 0x4, nullptr);
  auto* view = new UMatrixView(URect(0, 0, 100, 100), 0x8, 0, nullptr, list, 20);
  view->setName("Ports");
  EXPECT_STREQ(list->getColumn(0)->getTitle().text(), "Ports");
  EXPECT_EQ(list->getColumn(0)->getWidth(), 80);
  view->release();
  list->release();
}

TEST_F(MatrixView, SelectAllAndNoneJoinTheContextMenuAsTheSelectionAllows) {
  UMatrixView* view = makeView(0, 4);
  auto* helper = new USelectAllNoneView(view, nullptr);
  view->selectRow(1);
  UContextMenu menu;
  menu.addItem("Other", 9, nullptr, 0);
  FMessage message("ContextMenu");
  message.setObject("ContextMenu", &menu, false);
  EXPECT_EQ(helper->notify(message), -1) << "no \"Where\"";
  message.setObject("Where", new UPoint(1, 1), true);
  EXPECT_EQ(helper->notify(message), 2);
  // One item was there before, and the helper adds a separator at index 1, Select All at 2 and
  // Select None at 3, which makes four.
  ASSERT_EQ(menu.getItemCount(), 4) << "a separator after the item that was there";
  EXPECT_STREQ(menu.getMenu()->getItem(1)->getTitle(), "~-~");
  EXPECT_TRUE(menu.getMenu()->getItem(2)->isEnabled()) << "Select All: not all are selected";
  EXPECT_TRUE(menu.getMenu()->getItem(3)->isEnabled()) << "Select None: one is";
  FMessage all("MenuSelect");
  // The tag tells the two commands apart: 0 selects all rows, 1 selects none.
  all.setInt64("Tag", 0);
  EXPECT_EQ(helper->notify(all), 1);
  EXPECT_EQ(selectedRows(*view), (Rows{0, 1, 2, 3}));
  FMessage none("MenuSelect");
  none.setInt64("Tag", 1);
  EXPECT_EQ(helper->notify(none), 1);
  EXPECT_TRUE(selectedRows(*view).empty());
  helper->release();
}

}  // namespace matrix_view_tests
