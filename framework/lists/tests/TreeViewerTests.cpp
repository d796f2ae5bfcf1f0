/*
 * Checks row geometry, painted pixels, selection, column sorting, renaming and copying of tree
 * viewers, mostly on one five-entry tree that the fixture builds afresh for each test. Tests of
 * row arithmetic construct a viewer on its own, while those that look at pixels place one in a
 * holder on the panel, paint it with shown() and read single pixels with at(). The expanded state
 * and the sort keys live in the tree's entries and not in a viewer, so a change made through one
 * viewer is met by the next one on the same tree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/controls/SeparatorView.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/lists/tests/ExpandRig.h"

namespace tree_viewer_tests {

// 8-bit channels as the colour's 16-bit ones.
UColor rgb(uint32_t c) { return UColor(int((c >> 16) & 0xFF) * 257, int((c >> 8) & 0xFF) * 257, int(c & 0xFF) * 257); }

// The colours differ from each other so that a pixel tells which part was painted there. rgb()
// multiplies each channel by 257, which repeats its byte: 0xF0 becomes 0xF0F0.
constexpr uint32_t kBack = 0xF0F0E0;
constexpr uint32_t kLine = 0x103070;
constexpr uint32_t kFill = 0xC0F0C0;
constexpr uint32_t kSelect = 0x60A0F0;

// root - A (A1, A2) - B: A is a folder with children, B a leaf; A1 a folder, A2 a leaf.
class TreeRows : public control_rig::Rig {
 protected:
  void SetUp() override {
    control_rig::Rig::SetUp();
    tree_ = new GTree("root", nullptr, 0);
    informer_ = new GTreeInformer(tree_, 0);
    GTreeEntry* root = tree_->getRoot();
    a_ = tree_->addNamedEntry(root, "A", -1);
    a1_ = tree_->addNamedEntry(a_, "A1", -1);
    a2_ = tree_->addNamedEntry(a_, "A2", -1);
    b_ = tree_->addNamedEntry(root, "B", -1);
    // An added entry counts as a folder until this flag is cleared, so A1 is a folder even though
    // it has no children.
    a2_->setFlag(GTreeEntry::kFolder, false);
    b_->setFlag(GTreeEntry::kFolder, false);
    // A reference to the informer's own look, so the assignments below take effect without being
    // stored back.
    GTreeLook& look = informer_->getLook();
    informer_->setBackgroundColor(rgb(kBack));
    look.lineColor = rgb(kLine);
    look.expanderFillColor = rgb(kFill);
    look.selectionColor = rgb(kSelect);
    look.folderFillColor = rgb(0x808000);
  }
  void TearDown() override {
    informer_->release();
    tree_->release();
    control_rig::Rig::TearDown();
  }
  // A viewer in a 200 x 150 holder on the panel.
  GTreeViewer* shownViewer(int32_t flags) {
    auto* holder = place(new UView(URect(10, 10, 210, 160), nullptr));
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), informer_, flags);
    holder->addSubView(viewer);
    return viewer;
  }
  // The viewer's pixels, painted now; pixel (x, y) at [y * width + x].
  std::vector<uint32_t> shown(UView* view) {
    // at() needs this width to find a pixel, so shown() has to run first, and again whenever
    // another view is to be read.
    width_ = view->getWidth();
    return expand_rig::paintAndRead(panel_, view, [this] {
      for (int i = 0; i < 5; ++i) controller_->processNextMessage();
    });
  }
  // An index past the end throws, but an x beyond the width is not caught: with a width of 200,
  // (200, 0) reads pixel (0, 1).
  uint32_t at(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) const {
    return pixels.at(size_t(y * width_ + x));
  }

  GTree* tree_ = nullptr;
  GTreeInformer* informer_ = nullptr;
  GTreeEntry *a_ = nullptr, *a1_ = nullptr, *a2_ = nullptr, *b_ = nullptr;
  int32_t width_ = 0;
};

TEST_F(TreeRows, AHiddenRootWithOneChildIsOneRowAtTheTopMargin) {
  GTree* tree = new GTree("top", nullptr, 0);
  auto* informer = new GTreeInformer(tree, 0);
  GTreeEntry* only = tree->addNamedEntry(tree->getRoot(), "only", -1);
  {
    // The block ends the viewer's life before the informer and the tree it works on are released.
    GTreeViewer viewer(URect(0, 0, 100, 100), informer, GTreeViewer::kHideRoot);
    EXPECT_EQ(viewer.countRows(), 1);
    GTreeViewer::Row row;
    row.index = 0;
    URect rect;
    ASSERT_TRUE(viewer.getRowRect(row, rect));
    EXPECT_EQ(row.entry, only);
    EXPECT_EQ(rect.top, 6);
    EXPECT_EQ(rect.left, 6 + 25) << "the child's depth is 1";
    URect natural;
    viewer.getNaturalSize(natural);
    // One row of 16 and 6 each above and below make 28.
    EXPECT_EQ(natural.getHeight(), 28);
    // A press in the top margin hits row 0: the division truncates toward zero.
    for (int32_t y : {0, 3, 6, 21}) {
      GTreeEntry* hit = nullptr;
      int32_t index = -1;
      // For y 0 the sum is -6 / 16 = 0, where rounding down would give row -1; for y 21 it is 15 /
      // 16 = 0.
      EXPECT_TRUE(viewer.rowAtPoint(UPoint(40, y), hit, index)) << y;
      EXPECT_EQ(index, 0) << y;
      EXPECT_EQ(hit, only) << y;
    }
    // At y 22 the sum is 16 / 16 = 1, one past the only row.
    GTreeEntry* hit = nullptr;
    int32_t index = -1;
    EXPECT_FALSE(viewer.rowAtPoint(UPoint(40, 22), hit, index)) << "no second row";
  }
  informer->release();
  tree->release();
}

TEST_F(TreeRows, HidingLeavesShowsOnlyFolderEntries) {
  struct Case {
    int32_t flags;
    int32_t rows;  // with A expanded
    bool showsLeaves;
  };
  // With A open the rows are root, A, A1, A2 and B, which makes 5. Hiding leaves drops A2 and B,
  // and hiding the root as well leaves A and A1.
  const Case cases[] = {{0, 5, true}, {GTreeViewer::kHideLeaves, 3, false},
                        {GTreeViewer::kHideLeaves | GTreeViewer::kHideRoot, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    GTreeViewer viewer(URect(0, 0, 100, 100), informer_, c.flags);
    tree_->setExpanded(a_, true);
    EXPECT_EQ((viewer.getOptions() & GTreeViewer::kShowLeaves) != 0, c.showsLeaves);
    EXPECT_EQ(viewer.countRows(), c.rows);
    EXPECT_EQ(viewer.rowIndexOf(b_) >= 0, c.showsLeaves);
    EXPECT_EQ(viewer.rowIndexOf(a2_) >= 0, c.showsLeaves);
    // The open state stays in the tree after this viewer is gone, so it is put back for the next
    // case.
    tree_->setExpanded(a_, false);
  }
}

TEST_F(TreeRows, TheViewerIsAnEditingViewerWithATreeSelection) {
  GTreeViewer viewer(URect(0, 0, 100, 100), informer_, GTreeViewer::kMultiSelect);
  GViewer& base = viewer;
  EXPECT_NE(dynamic_cast<GTreeSelection*>(base.getSelection()), nullptr);
  std::unique_ptr<GSelection> made(base.createSelection());
  EXPECT_NE(dynamic_cast<GTreeSelection*>(made.get()), nullptr);
  viewer.setViewerFlags(GTreeViewerBase::kEntrySelectedNotice | GTreeViewerBase::kFillSelectedRows);
  EXPECT_EQ(viewer.getViewerFlags(), 0x18);
  EXPECT_EQ(informer_->countViewers(), 1);
  // A is collapsed, so the rows are root, A and B, and row 2 is B; with A open it would be A1.
  EXPECT_TRUE(viewer.setRowSelected(2, true));
  EXPECT_TRUE(viewer.getSelection()->contains(b_));
}

TEST_F(TreeRows, ExpandersConnectorsAndSelectionAreDrawn) {
  GTreeViewer* viewer = shownViewer(0);
  // Rows: root y 6, A y 22 (depth 1, collapsed), B y 38 (depth 1).
  const URect box = GTreeViewer::expanderRect(31, 22);
  // The box is 9 by 9 and lies 19 left of the label and 3 below the row's top: 31 - 19 = 12 and 22
  // + 3 = 25. Right and bottom are exclusive, so the frame's last pixel is (20, 33).
  EXPECT_TRUE(box.equals(URect(12, 25, 21, 34)));
  std::vector<uint32_t> pixels = shown(viewer);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(at(pixels, 12, 25), kLine) << "box frame";
  EXPECT_EQ(at(pixels, 20, 33), kLine) << "box frame";
  EXPECT_EQ(at(pixels, 13, 26), kFill) << "box inside";
  EXPECT_EQ(at(pixels, 14, 29), kLine) << "minus";
  EXPECT_EQ(at(pixels, 18, 29), kLine) << "minus end";
  EXPECT_EQ(at(pixels, 19, 29), kFill) << "past the minus";
  EXPECT_EQ(at(pixels, 16, 27), kLine) << "the collapsed box's vertical stroke";
  EXPECT_EQ(at(pixels, 16, 31), kLine) << "stroke end";
  // The root's line down to the middle of B's row; B's connector from x - 15 to x - 1.
  EXPECT_EQ(at(pixels, 16, 22), kLine);
  // B's row starts at 38 and its middle is 8 further down, at 46, where the vertical line ends and
  // the connector runs from x 16 to 30.
  EXPECT_EQ(at(pixels, 16, 46), kLine);
  EXPECT_EQ(at(pixels, 16, 47), kBack);
  EXPECT_EQ(at(pixels, 30, 46), kLine);
  EXPECT_EQ(at(pixels, 31, 46), kBack) << "the label of B starts unselected";
  EXPECT_EQ(at(pixels, 32, 39), kBack);

  // Expanded: the stroke goes; a selected leaf gets its fill.
  tree_->setExpanded(a_, true);
  // Opening A adds two rows, so the viewer is fitted to its content again before it is painted.
  viewer->fitSize(true, true);
  viewer->selectEntry(b_, false, false);
  EXPECT_EQ(viewer->getCurrent(), b_);
  EXPECT_EQ(viewer->getCurrentFolder(), tree_->getRoot()) << "a leaf's folder is its parent";
  pixels = shown(viewer);
  EXPECT_EQ(at(pixels, 16, 27), kFill) << "no stroke when expanded";
  EXPECT_EQ(at(pixels, 14, 29), kLine);
  const int32_t bRow = viewer->rowTop(viewer->rowIndexOf(b_));
  EXPECT_EQ(bRow, 6 + 4 * 16);
  EXPECT_EQ(at(pixels, 32, bRow + 1), kSelect) << "selection fill";
  EXPECT_EQ(at(pixels, 31 + viewer->titleWidth(b_) + 4, bRow + 1), kSelect) << "fill's last column";
  EXPECT_EQ(at(pixels, 31 + viewer->titleWidth(b_) + 5, bRow + 1), kBack);
}

TEST_F(TreeRows, VerticalLinesEndOnEvenRows) {
  GTreeViewer* viewer = shownViewer(0);
  viewer->setMargins(6, 7);
  // Root y 7..23, A 23, B 39: the root's line runs from 22 (23 rounded down) to 46 (47 down).
  const std::vector<uint32_t> pixels = shown(viewer);
  // The middle of B's row is now 39 + 8 = 47, but the vertical line stops at 46. On row 47 the
  // connector starts at 31 - 14 = 17, which leaves (16, 47) in the background colour.
  EXPECT_EQ(at(pixels, 16, 22), kLine);
  EXPECT_EQ(at(pixels, 16, 46), kLine);
  EXPECT_EQ(at(pixels, 16, 47), kBack) << "odd connector row starts at x - 14";
  EXPECT_EQ(at(pixels, 17, 47), kLine);
}

TEST_F(TreeRows, AllExpandedDrawsNoExpandersAndNeverCollapses) {
  GTreeViewer* viewer = shownViewer(GTreeViewer::kAllExpanded);
  EXPECT_TRUE(a_->isExpanded()) << "everything expanded at construction";
  viewer->selectEntry(a_, false, false);
  viewer->toggleCurrent();
  EXPECT_TRUE(a_->isExpanded());
  const std::vector<uint32_t> pixels = shown(viewer);
  URect natural;
  viewer->getNaturalSize(natural);
  EXPECT_LT(natural.getHeight(), 150);
  // Five rows need only 6 + 5 * 16 + 6 = 92, so the height comes from the holder and not from the
  // content.
  EXPECT_EQ(viewer->getHeight(), 150) << "kept as tall as its holder";
  EXPECT_EQ(at(pixels, 12, 25), kBack) << "no box";
  // This point lies on the stroke of a collapsed box in the default drawing; with no box there,
  // the line from the root passes through it.
  EXPECT_EQ(at(pixels, 16, 27), kLine) << "only the root's line";
  EXPECT_EQ(at(pixels, 13, 26), kBack);

  // A second viewer on the same tree finds A still open from the first, so toggling has something
  // to collapse.
  GTreeViewer plain(URect(0, 0, 100, 100), informer_, 0);
  tree_->setExpanded(a1_, false);
  plain.selectEntry(a_, false, false);
  plain.toggleCurrent();
  EXPECT_FALSE(a_->isExpanded()) << "without the option the current entry collapses";
}

TEST_F(TreeRows, ATreeChangeDropsASelectionThatLeftTheTree) {
  GTreeViewer viewer(URect(0, 0, 100, 100), informer_, GTreeViewer::kMultiSelect);
  tree_->setExpanded(a_, true);
  viewer.selectEntry(a2_, false, false);
  ASSERT_EQ(viewer.getCurrent(), a2_);
  EXPECT_EQ(viewer.getCurrentFolder(), a_);
  // Still in the tree: kept.
  viewer.update(tree_, 0);
  EXPECT_TRUE(viewer.getSelection()->contains(a2_));
  // The folder with the current entry leaves: selection, current and folder are cleared.
  a_->addRef();
  // The reference taken above keeps A alive once the tree has let it go. The selected entry is A2,
  // not A itself, so the viewer has to notice that an ancestor of its current entry has left.
  ASSERT_TRUE(tree_->getRoot()->removeChild(a_));
  viewer.update(tree_, 0);
  EXPECT_TRUE(viewer.getSelection()->isEmpty());
  EXPECT_EQ(viewer.getCurrent(), nullptr);
  EXPECT_EQ(viewer.getCurrentFolder(), nullptr);
  EXPECT_EQ(viewer.countRows(), 2);
  a_->release();
}

TEST_F(TreeRows, AColumnSortUsesTheKeyColumnPlusOne) {
  GTreeViewer viewer(URect(0, 0, 100, 100), informer_, 0);
  auto* columns = new UColumnList(3);
  columns->addColumn(80, "Name");
  columns->addColumn(40, "Size");
  columns->addColumn(40, "Kind");
  EXPECT_TRUE(viewer.setColumnList(columns));
  EXPECT_FALSE(viewer.setColumnList(columns)) << "already set";
  struct Step {
    int32_t click;
    int16_t key;
  };
  // Column 1 gives key 2, so column 0 has key 1 and not 0. A second click on the same column
  // reverses the order and stores the complement, ~2 = -3; a click on another column starts again
  // with a positive key.
  const Step steps[] = {{1, 2}, {1, int16_t(~2)}, {2, 3}, {0, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.click);
    columns->clickSortColumn(s.click);
    EXPECT_EQ(tree_->getRoot()->getSortKey(), s.key);
    EXPECT_EQ(a_->getSortKey(), s.key) << "every entry re-sorted";
  }
  viewer.setColumnList(nullptr);
  columns->release();
}

TEST_F(TreeRows, StyleWordsAndTheExplorerSplit) {
  struct Case {
    const char* text;
    int32_t flags;
  };
  // Words are found anywhere in the text, even inside a longer word, and the bits of those found
  // are combined.
  const Case cases[] = {{"hideRoot multiSelect", 0x12},
                        {"myhideLeavesToo", 0x1},
                        {"transparent rubberSelect", 0x4200},
                        {nullptr, 0x40},
                        {"", 0x0}};
  // A null text returns the default passed in, 0x40; the other cases pass 0, so their bits come
  // from the text alone.
  for (const Case& c : cases) EXPECT_EQ(GTreeViewBase::parseStyle(c.text, c.text ? 0 : 0x40), c.flags);

  auto* explorer = place(new GExplorerView(URect(0, 0, 401, 200), informer_, nullptr, 0.f));
  ASSERT_NE(explorer->getTreeView(), nullptr);
  EXPECT_LE(explorer->getTreeView()->getFrameRect().right, 200);
  EXPECT_GE(explorer->getPane()->getFrameRect().left, 200);
  int32_t left = 0, right = 0;
  // A left width of 0 asks for halves: 401 / 2 truncates to 200 on both sides and leaves one pixel
  // over. A given width of 150 is kept, and the right side gets the rest, 401 - 150 = 251.
  GExplorerView::splitWidths(401, 0.f, left, right);
  EXPECT_EQ(left, 200);
  EXPECT_EQ(right, 200);
  GExplorerView::splitWidths(401, 150.f, left, right);
  EXPECT_EQ(left, 150);
  EXPECT_EQ(right, 251);
  EXPECT_NE(explorer->getSeparator(), nullptr);
  GTreeViewer* treeViewer = explorer->getTreeView()->getViewer();
  ASSERT_NE(treeViewer, nullptr);
  EXPECT_EQ(treeViewer->getOptions() & GTreeViewer::kShowLeaves, 0) << "folders only";
}

TEST_F(TreeRows, ACopiedTreeViewHasItsOwnViewerOverTheSameInformer) {
  GTreeView view(URect(0, 0, 120, 100), informer_, GTreeViewer::kHideRoot, 3);
  std::unique_ptr<CmObject> copy(view.clone());
  auto* other = dynamic_cast<GTreeView*>(copy.get());
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other->getViewer(), nullptr);
  EXPECT_NE(other->getViewer(), view.getViewer());
  EXPECT_EQ(other->getViewer()->getInformer(), informer_);
  EXPECT_EQ(other->getViewer()->getOptions(), view.getViewer()->getOptions());
  // The copy's viewer has registered with the shared informer next to the first one.
  EXPECT_EQ(informer_->countViewers(), 2);
}

TEST_F(TreeRows, AViewerReleasedWithItsRenameOpenLeavesTheEditToItsOtherHolders) {
  b_->setFlag(GTreeEntry::kMovable, true);
  // Outside a shown window, so nothing ends the rename before the viewer goes.
  auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), informer_, 0);
  ASSERT_TRUE(viewer->renameEntry(b_));
  UTextDisplay* edit = viewer->getEditControl();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->getParent(), viewer);
  ASSERT_EQ(edit->getRefCount(), 2) << "the viewer's and its sub-view list's";
  // This third reference keeps the edit readable after the viewer is gone. Releasing the viewer
  // must give up the other two, so 3 - 2 = 1 remains, and must clear the parent, which would
  // otherwise point to a destroyed view.
  edit->addRef();
  viewer->release();
  EXPECT_EQ(edit->getRefCount(), 1) << "only the test's";
  EXPECT_EQ(edit->getParent(), nullptr);
  edit->release();
}

TEST_F(TreeRows, EndingARenameReleasesTheEditBothTimes) {
  b_->setFlag(GTreeEntry::kMovable, true);
  auto* viewer = new GTreeViewer(URect(0, 0, 200, 150), informer_, 0);
  ASSERT_TRUE(viewer->renameEntry(b_));
  UTextDisplay* edit = viewer->getEditControl();
  ASSERT_NE(edit, nullptr);
  edit->addRef();
  // Ends the rename while the viewer lives on. Both the viewer's own reference and the one of its
  // sub-view list have to go, which takes the count from 3 to 1; giving up just one would leave 2.
  viewer->setEditControl(nullptr);
  EXPECT_EQ(viewer->getEditControl(), nullptr);
  EXPECT_EQ(viewer->getSubViewCount(), 0);
  EXPECT_EQ(edit->getRefCount(), 1) << "only the test's";
  edit->release();
  viewer->release();
}

}  // namespace tree_viewer_tests
