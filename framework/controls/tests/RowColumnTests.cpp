/*
 * Checks how containers place, size, hide and wrap their sub-views by comparing frames as text.
 * Rig builds a single container and lays it out once; the tests then read the frames back, and
 * some resize the container to see it lay out again. The table and slot tests build their own
 * trees, and the slot column asks a provider which slots are used and adds or drops views when
 * told of a change. Frames are relative to the parent view, so sub-views start near 0 while Rig's
 * container sits at 100, 100.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls/RowColumn.h"
#include "framework/io/Message.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace row_column_tests {

using L = URowColumnLayout;

std::string frameText(const UView* view) {
  const URect& f = view->getFrameRect();
  return std::to_string(f.left) + "," + std::to_string(f.top) + "," + std::to_string(f.right) +
         "," + std::to_string(f.bottom);
}

bool shown(const UView* view) { return (view->getFlags() & UView::kVisible) != 0; }

// A container at (100, 100) of the given size with sub-views of the given sizes.
struct Rig {
  Rig(uint32_t style, int32_t width, int32_t height, std::vector<std::pair<int, int>> sizes,
      int32_t margin = 0, int32_t spacing = 0)
      : parent(new UView(URect(0, 0, 1000, 1000), "parent")),
        container(new URowColumn(URect(100, 100, 100 + width, 100 + height), style)) {
    // Layout stays off while margins and sub-views go in, so a half-filled container is not laid
    // out; the relayout() at the end works on the complete set.
    container->getLayout().suspended = true;
    container->getLayout().setAll(margin, margin, spacing, spacing);
    for (auto& s : sizes) {
      views.push_back(new UView(URect(0, 0, s.first, s.second), "v"));
      container->addSubView(views.back());
    }
    parent->addSubView(container);
    container->getLayout().suspended = false;
    container->relayout();
  }
  // The views were handed to the container and the container to the parent, so the parent is the
  // only one released here. The pointers in views are good only while the Rig lives.
  ~Rig() { parent->release(); }
  std::vector<std::string> frames() const {
    std::vector<std::string> out;
    for (UView* v : views) out.push_back(frameText(v));
    return out;
  }
  UView* parent;
  URowColumn* container;
  std::vector<UView*> views;
};

using Frames = std::vector<std::string>;

TEST(RowColumnLayout, StackingSkipsEmptyFramesSizesTheContainerAndEqualizes) {
  // The view of height 0 keeps its frame and costs no spacing, so the third starts at 15 + 3 = 18.
  // The container becomes 60 + 2 x 5 = 70 wide and 38 + 5 = 43 high.
  Rig column(L::kVertical, 10, 10, {{40, 10}, {30, 0}, {60, 20}}, 5, 3);
  EXPECT_EQ(column.frames(), (Frames{"5,5,45,15", "0,0,30,0", "5,18,65,38"}));
  EXPECT_EQ(frameText(column.container), "100,100,170,143");

  // In a row, equal size evens out the heights to the tallest, 30, and leaves the widths alone.
  Rig row(L::kHorizontal | L::kEqualSize, 10, 10, {{20, 10}, {30, 30}}, 2, 4);
  EXPECT_EQ(row.frames(), (Frames{"2,2,22,32", "26,2,56,32"}));
  EXPECT_EQ(frameText(row.container), "100,100,158,134");

  Rig cells(L::kHorizontal, 10, 10, {{20, 10}, {30, 10}});
  // Starts are moved on to the next multiple of 25, so the second view begins at 25 instead of 20,
  // with its own width kept.
  cells.container->getLayout().cellSize = 25;
  cells.container->relayout();
  EXPECT_EQ(cells.frames(), (Frames{"0,0,20,10", "25,0,55,10"}));
}

TEST(RowColumnLayout, ClipHidesWhatDoesNotFitAndKeepsTheFirstUnlessClipFirst) {
  // Two views end at 60 and fit into 70; the third would end at 90 and is hidden.
  Rig row(L::kHorizontal | L::kClip, 70, 20, {{30, 10}, {30, 10}, {30, 10}});
  EXPECT_TRUE(shown(row.views[0]));
  EXPECT_TRUE(shown(row.views[1]));
  EXPECT_FALSE(shown(row.views[2]));
  EXPECT_EQ(frameText(row.container), "100,100,170,120") << "clipping does not grow the container";

  Rig wide(L::kHorizontal | L::kClip, 50, 20, {{80, 10}});
  EXPECT_TRUE(shown(wide.views[0])) << "the first stays";
  Rig first(L::kHorizontal | L::kClip | L::kClipFirst, 50, 20, {{80, 10}});
  EXPECT_FALSE(shown(first.views[0]));

  // A column clips when its height changes, and shows again what fits.
  Rig column(L::kVertical | L::kClip, 40, 50, {{30, 20}, {30, 20}, {30, 20}});
  EXPECT_FALSE(shown(column.views[2]));
  // Three views of 20 need exactly 60, the new height, so an exact fit counts as fitting. The
  // resize alone triggers the layout.
  column.container->setFrameRect(URect(100, 100, 140, 160), false);
  EXPECT_TRUE(shown(column.views[2]));
}

TEST(RowColumnLayout, FlowWrapsSpreadDividesAndResizingReflows) {
  // The first view is too wide for the line but does not wrap, as that would leave an empty line
  // above it. The second goes to 12 + 1 = 13.
  Rig narrow(L::kWordWrap, 20, 100, {{30, 10}, {30, 10}}, 2, 1);
  EXPECT_EQ(narrow.frames(), (Frames{"2,2,32,12", "2,13,32,23"})) << "the first sits at the margin";

  Rig flow(L::kWordWrap, 100, 100, {{30, 10}, {30, 10}, {30, 10}, {30, 10}});
  EXPECT_EQ(flow.frames(), (Frames{"0,0,30,10", "30,0,60,10", "60,0,90,10", "0,10,30,20"}));
  flow.container->setFrameRect(URect(100, 100, 170, 200), false);
  EXPECT_EQ(flow.frames(), (Frames{"0,0,30,10", "30,0,60,10", "0,10,30,20", "30,10,60,20"}));

  // With both flags the flow runs down and then across: a third view would end at 30, below the
  // height of 25, so it starts a new column at x = 30, past the widest view of the first. Fitting
  // then narrows the container to 60 and keeps its height.
  Rig columns(L::kWordWrap | L::kHorizontal, 100, 25, {{30, 10}, {20, 10}, {30, 10}});
  EXPECT_EQ(columns.frames(), (Frames{"0,0,30,10", "0,10,20,20", "30,0,60,10"}));
  columns.container->fitToSubViews(0, 0);
  EXPECT_EQ(frameText(columns.container), "100,100,160,125");

  // The views' own sizes are ignored. Between the margins 100 is left for three: 33, 33 and, with
  // the remainder, 34 for the last.
  Rig spread(L::kHorizontal | L::kSpread, 110, 20, {{1, 1}, {1, 1}, {1, 1}}, 5);
  EXPECT_EQ(spread.frames(), (Frames{"5,5,38,15", "38,5,71,15", "71,5,105,15"}));
  spread.container->setFrameRect(URect(100, 100, 140, 120), false);
  EXPECT_EQ(spread.frames(), (Frames{"5,5,15,15", "15,5,25,15", "25,5,35,15"}));
}

TEST(RowColumnLayout, TableGivesTheIthCellsOfNestedRowsOneWidth) {
  auto* table = new URowColumn(URect(0, 0, 200, 200), L::kTable);
  auto* rowA = new URowColumn(URect(0, 0, 100, 20), L::kHorizontal | L::kClip);
  auto* rowB = new URowColumn(URect(0, 30, 100, 50), L::kHorizontal | L::kClip);
  rowA->addSubView(new UView(URect(0, 0, 10, 10), "a0"));
  rowA->addSubView(new UView(URect(0, 0, 30, 10), "a1"));
  rowB->addSubView(new UView(URect(0, 0, 20, 10), "b0"));
  rowB->addSubView(new UView(URect(0, 0, 5, 10), "b1"));
  table->addSubView(rowA);
  table->addSubView(rowB);
  // Each column takes its widest cell, whichever row holds it: max(10, 20) = 20 and max(30, 5) =
  // 30.
  EXPECT_EQ(rowA->getSubView(0)->getWidth(), 20);
  EXPECT_EQ(rowB->getSubView(0)->getWidth(), 20);
  EXPECT_EQ(rowA->getSubView(1)->getWidth(), 30);
  EXPECT_EQ(rowB->getSubView(1)->getWidth(), 30);
  table->release();
}

class Slots : public USlotProvider {
 public:
  explicit Slots(int count) : used(size_t(count), false) {}
  int slotCount(CmObject*) override { return int(used.size()); }
  // Indexes without a check, so the column must ask only for 0 to slotCount() - 1.
  bool isSlotEmpty(int index, CmObject*) override { return !used[size_t(index)]; }
  UView* createSlotView(int index, CmObject*) override {
    return new UView(URect(0, 0, 50, 10), ("slot" + std::to_string(index)).c_str());
  }
  std::vector<bool> used;
};

std::string names(const UView* view) {
  std::string out;
  for (int i = 0; i < view->getSubViewCount(); ++i) out += view->getSubView(i)->getName().text() + std::string(" ");
  return out;
}

TEST(SlotColumn, ShowsTheUsedSlotsAndOneFreeAndFollowsUpdates) {
  Slots slots(8);
  slots.used[0] = slots.used[3] = true;
  auto* parent = new UView(URect(0, 0, 300, 300), "parent");
  auto* column = new USlotColumn(URect(0, 0, 50, 10), nullptr, &slots);
  parent->addSubView(column);
  EXPECT_STREQ(column->getClassName(), "URowColumn");
  // Views run up to the last used slot, 3, plus one free slot after it; the unused slots 1 and 2
  // between them are shown too.
  EXPECT_EQ(names(column), "slot0 slot1 slot2 slot3 slot4 ");
  EXPECT_EQ(column->getSubView(4)->getFrameRect().top, 40) << "stacked in a column";

  slots.used[3] = false;
  FMessage update("Update Slot");
  update.setInt64("Index", 3);
  EXPECT_EQ(column->notify(update), 1);
  EXPECT_EQ(names(column), "slot0 slot1 ");
  EXPECT_EQ(parent->getFrameRect().getHeight(), 20) << "the parent fits the column";

  // With 8 slots the last index is 7. The message still counts as handled, but neither 8 nor -1
  // changes the views.
  update.setInt64("Index", 8);
  EXPECT_EQ(column->notify(update), 1);
  EXPECT_FALSE(column->updateSlot(-1));
  EXPECT_EQ(names(column), "slot0 slot1 ");

  slots.used[5] = true;
  EXPECT_TRUE(column->updateSlot(5));
  EXPECT_EQ(names(column), "slot0 slot1 slot2 slot3 slot4 slot5 slot6 ");
  // The last slot is now used, so there is no free one left to add behind it.
  slots.used[7] = true;
  EXPECT_TRUE(column->updateSlot(7));
  EXPECT_EQ(names(column), "slot0 slot1 slot2 slot3 slot4 slot5 slot6 slot7 ");

  Slots none(4);
  // With no slot used, the one free slot is still offered.
  USlotColumn empty(URect(0, 0, 50, 10), nullptr, &none);
  EXPECT_EQ(names(&empty), "slot0 ");
  parent->release();
}

}  // namespace row_column_tests
