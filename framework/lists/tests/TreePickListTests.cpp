// A tree view as a pick list: the pointer moved over a row inside the pop-up highlights that
// row (and no other), and Return picks the highlighted row.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "framework/base/Dependencies.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/lists/Registration.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreePickList.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace tree_pick_list_tests {

// Once the pick list runs: moves the pointer over each row of `path` in turn, noting what is
// selected after each, then posts Return.
struct PickScript : controls_test_support::TurnClock {
  // Each reading of the clock runs one step, so the script advances from inside the loop of
  // runPopupList, while the test body waits for the pick.
  uint32_t getTickCount() override {
    step();
    return TurnClock::getTickCount();
  }
  // Does nothing until the pop-up has a native window to post to. The busy flag stops a nested
  // call if the clock is read again meanwhile.
  void step() {
    UPopupListWindow* window = getCurrentPopupList();
    if (!window || !window->getNativeWindow() || busy) return;
    busy = true;
    HWND native = HWND(window->getNativeWindow());
    // Acting on every third turn leaves time for a posted message to be handled before its effect
    // is read. With three rows in the path, turn 3 has done = 0 and moves to the first, turns 6
    // and 9 record the row before and move on, and turn 12 records the last and posts Return.
    if (++turns % 3 == 0) {
      const size_t done = turns / 3 - 1;
      if (done > 0 && done <= path.size()) seen.push_back(selectedRows());
      if (done < path.size()) {
        // Adding 8 aims at the middle of a 16 high row: row 2 has its top at 6 + 2 * 16 = 38, so y
        // is 46.
        const int32_t y = viewer->rowTop(path[done]) + 8;
        UPoint at(40, y);
        viewer->localToScreen(at);
        cursor = at;
        POINT client{at.x, at.y};
        ScreenToClient(native, &client);
        PostMessageA(native, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
      } else if (done == path.size() && !returned) {
        // The low word of the parameter is the repeat count 1, and the scan code of the key starts
        // at bit 16, as Windows lays out WM_KEYDOWN.
        PostMessageA(native, WM_KEYDOWN, VK_RETURN, LPARAM(1 | (MapVirtualKeyA(VK_RETURN, 0) << 16)));
        returned = true;
      }
    }
    busy = false;
  }
  // The selected rows as a bit mask.
  int selectedRows() {
    int mask = 0;
    for (int32_t i = 0; i < viewer->countRows(); ++i) {
      GTreeViewer::Row row;
      row.index = i;
      if (viewer->resolveRow(row) && viewer->getSelection()->contains(row.entry)) mask |= 1 << i;
    }
    return mask;
  }
  GTreeViewer* viewer = nullptr;
  std::vector<int32_t> path;
  std::vector<int> seen;
  int turns = 0;
  bool returned = false;
  bool busy = false;
};

class TreePickList : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkLists();
    FDependencies::instance();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&script_);
    scheme_ = new UScheme;
    UScheme::setCurrent(scheme_);
    panel_ = new UPanel(URect(200, 200, 520, 440), UWindow::kCaption, "tree picks");
    ASSERT_TRUE(panel_->open());
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
    tree_ = new GTree("root", nullptr, 0);
    informer_ = new GTreeInformer(tree_, 0);
    // With the root hidden and the names added in order, entries_[i] is the entry of row i, which
    // the tests rely on.
    for (const char* name : {"A", "B", "C", "D"})
      entries_.push_back(tree_->addNamedEntry(tree_->getRoot(), name, -1));
    view_ = new GTreeView(URect(0, 0, 120, 100), informer_, GTreeViewer::kHideRoot, 0);
    script_.viewer = view_->getViewer();
  }
  // Undoes SetUp in reverse, the view before its informer and the informer before its tree, so
  // nothing is let go while something built on it remains. The scheme stops being current before
  // its reference is dropped.
  void TearDown() override {
    view_->release();
    informer_->release();
    tree_->release();
    panel_->close();
    panel_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
    FDependencies::instance()->flushDeferred(nullptr);
  }
  // The controller is given the address of this member as its system, so it has to outlive the
  // controller; being declared first, it is destroyed last.
  PickScript script_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  UPanel* panel_ = nullptr;
  GTree* tree_ = nullptr;
  GTreeInformer* informer_ = nullptr;
  GTreeView* view_ = nullptr;
  std::vector<GTreeEntry*> entries_;
};

TEST_F(TreePickList, TheAdapterAnswersRowsOfTheTreeView) {
  GTreePopupListClient client(view_);
  int32_t row = -5, column = -5;
  EXPECT_FALSE(client.getSelection(&row, &column)) << "no current entry";
  EXPECT_EQ(row, -1);
  view_->getViewer()->selectEntry(entries_[2], false, false);
  EXPECT_TRUE(client.getSelection(&row, &column));
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 0);
  // Rows start at the top margin (6) and are 16 high; past the last row nothing is hit.
  struct Case {
    int32_t y;
    bool hit;
    int32_t row;
  };
  // The row is (y - 6) / 16: 30 gives 24 / 16 = 1, 69 gives 63 / 16 = 3, and 71 gives 65 / 16 = 4,
  // which four rows lack. The -9 there shows that a miss leaves the row argument untouched.
  for (const Case& c : {Case{7, true, 0}, Case{30, true, 1}, Case{69, true, 3}, Case{71, false, -9}}) {
    row = -9;
    EXPECT_EQ(client.hitTest(UPoint(30, c.y), &row, &column), c.hit) << c.y;
    EXPECT_EQ(row, c.row) << c.y;
  }
  client.setHighlight(1, 0, true);
  EXPECT_EQ(view_->getViewer()->getCurrent(), entries_[1]);
  EXPECT_TRUE(view_->getViewer()->getSelection()->contains(entries_[1]));
  EXPECT_FALSE(view_->getViewer()->getSelection()->contains(entries_[2]));
  client.setHighlight(1, 0, false);
  EXPECT_TRUE(view_->getViewer()->getSelection()->isEmpty());
  client.setHighlight(9, 0, true);  // no such row
  EXPECT_TRUE(view_->getViewer()->getSelection()->isEmpty());
}

TEST_F(TreePickList, ThePointerHighlightsRowsAndReturnPicks) {
  // Row 0 starts selected so that a highlight that failed to replace it would show: the first mask
  // would be 5 instead of 4.
  view_->getViewer()->selectEntry(entries_[0], false, false);
  script_.path = {2, 1, 3};
  GTreePopupListClient client(view_);
  int32_t row = -1, column = -1;
  UPoint at(260, 250);
  const bool picked = client.runPopupList(at, &row, &column, 0);
  ASSERT_TRUE(script_.returned) << "the pick list ran";
  EXPECT_EQ(script_.seen, (std::vector<int>{1 << 2, 1 << 1, 1 << 3})) << "only the row under the pointer";
  EXPECT_TRUE(picked);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(view_->getViewer()->getCurrent(), entries_[3]);
  EXPECT_EQ(getCurrentPopupList(), nullptr);
}

}  // namespace tree_pick_list_tests
