// UColumnView in a shown window under posted input: sorting clicks, a resize drag, a move drag
// and the auto width on a double click at a column's edge.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/controls/Sprite.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/Registration.h"

namespace column_view_tests {

// Records the list's flags and sorting column at each notification.
class SortSpy : public CmObject {
 public:
  void update(CmObject* sender, int32_t) override {
    auto* list = static_cast<UColumnList*>(sender);
    heard.push_back({list->getFlags(), list->getSortingColumn()});
  }
  struct Heard {
    uint16_t flags;
    int32_t sorting;
  };
  std::vector<Heard> heard;
};

class FixedAutoWidth : public UColumnAutoWidth {
 public:
  int32_t getAutoWidth(int32_t number) override {
    asked.push_back(number);
    return 5;
  }
  std::vector<int32_t> asked;
};

class ColumnHeader : public control_rig::Rig {
 protected:
  void SetUp() override {
    registerFrameworkLists();
    control_rig::Rig::SetUp();
    list_ = new UColumnList(UColumnList::kMovable | UColumnList::kMouse | UColumnList::kSortable);
    list_->addColumn(80, "First", 20);
    list_->addColumn(60, "Second", 20);
    list_->addColumn(70, "Third", 20);
    header_ = place(new UColumnView(URect(10, 10, 300, 26), list_, nullptr));
    list_->addDependent(&spy_);
  }
  void TearDown() override {
    list_->removeDependent(&spy_);
    control_rig::Rig::TearDown();
    list_->release();
    FDependencies::instance()->flushDeferred(nullptr);
  }
  UColumnList* list_ = nullptr;
  UColumnView* header_ = nullptr;
  SortSpy spy_;
};

TEST_F(ColumnHeader, ClicksSetTheSortingColumnThenFlipItsDirection) {
  postClick(header_, UPoint(100, 8));  // in "Second"
  ASSERT_EQ(spy_.heard.size(), 1u);
  EXPECT_EQ(spy_.heard[0].sorting, 1);
  EXPECT_EQ(spy_.heard[0].flags & 0xE0, 0x40);
  controller_->resetDoubleClick();
  clock_.ticks += 2000;
  postClick(header_, UPoint(100, 8));
  ASSERT_EQ(spy_.heard.size(), 2u);
  EXPECT_EQ(spy_.heard[1].sorting, 1);
  EXPECT_EQ(spy_.heard[1].flags & 0xE0, 0xE0) << "a toggle: direction, 0x40 and 0x80";
  EXPECT_EQ(list_->getFlags() & 0x1C0, 0);
  EXPECT_TRUE(list_->hasFlag(UColumnList::kSortDirection));
}

TEST_F(ColumnHeader, DraggingARightEdgeResizesNotBelowTheMinimum) {
  // Right edge of "First" at x = 80; the pointer moves 30 right, then 200 left.
  postClick(header_, UPoint(80, 8), 40, [this](uint32_t t, control_rig::RigClock& clock) {
    const int32_t dx = t < 20 ? 30 : -200;
    clock.cursor = screen(header_, UPoint(80 + dx, 8));
  });
  EXPECT_EQ(list_->findColumn(0)->getWidth(), 20) << "held at the minimum";
  EXPECT_FALSE(spy_.heard.empty());
  EXPECT_EQ(list_->findColumn(1)->getWidth(), 60);
}

TEST_F(ColumnHeader, DraggingAColumnMovesIt) {
  // "First" is dragged 100 pixels right: its left edge passes the left edge of "Second". The
  // press becomes a drag once the pointer has left its box for the drag delay (200 ms).
  postClick(header_, UPoint(40, 8), 400, [this](uint32_t t, control_rig::RigClock& clock) {
    clock.cursor = screen(header_, UPoint(40 + (t < 2 ? 0 : 100), 8));
  });
  EXPECT_EQ(list_->getColumn(0)->getNumber(), 1);
  EXPECT_EQ(list_->getColumn(1)->getNumber(), 0);
  EXPECT_EQ(list_->getColumn(2)->getNumber(), 2);
}

// The screen colour at a local point of the header.
COLORREF pixelAt(UView* view, HWND native, const UPoint& local) {
  UPoint p(local);
  view->localToWindow(p);
  HDC dc = GetDC(native);
  const COLORREF colour = GetPixel(dc, p.x, p.y);
  ReleaseDC(native, dc);
  return colour;
}

TEST_F(ColumnHeader, AMovedColumnsImageFollowsThePointerAcross) {
  // "First" (0..80) is held at x 40 and dragged to x 140 and down by 5: its image stays on the
  // header's row with its left edge at 100 and goes when the button is let go.
  HWND native = HWND(panel_->getNativeWindow());
  const UPoint onFrame(101, 8);  // the image's left edge; inside "First" after the move
  std::vector<URect> seen;
  std::vector<bool> shown;
  COLORREF during = RGB(255, 255, 255);
  postClick(header_, UPoint(40, 8), 400, [&](uint32_t t, control_rig::RigClock& clock) {
    clock.cursor = screen(header_, UPoint(40 + (t < 2 ? 0 : 100), t < 2 ? 8 : 13));
    if (const USprite* sprite = header_->getMoveSprite()) {
      seen.push_back(*const_cast<USprite*>(sprite)->getRect());
      shown.push_back(sprite->isShown());
      if (t == 350) during = pixelAt(header_, native, onFrame);
    }
  });
  ASSERT_FALSE(seen.empty()) << "an image during the drag";
  EXPECT_EQ(header_->getMoveSprite(), nullptr) << "gone after the release";
  const URect& last = seen.back();
  EXPECT_EQ(last.left, 100);
  EXPECT_EQ(last.right, 180);
  EXPECT_EQ(last.top, 0);
  EXPECT_EQ(last.bottom, 16);
  EXPECT_EQ(seen.front().left, 0) << "it starts over the pressed column";
  EXPECT_TRUE(shown.back());
  EXPECT_EQ(during, RGB(0, 0, 0)) << "the image's left edge";
  panel_->paint(true);
  EXPECT_EQ(pixelAt(header_, native, onFrame), RGB(255, 255, 255)) << "the header shows again";
  EXPECT_EQ(list_->getColumn(0)->getNumber(), 1);
  EXPECT_EQ(list_->getColumn(1)->getNumber(), 0);
}

TEST_F(ColumnHeader, APassiveHeaderTakesNoPresses) {
  list_->setFlag(UColumnList::kMouse, false);
  postClick(header_, UPoint(100, 8));
  EXPECT_TRUE(spy_.heard.empty());
  EXPECT_EQ(header_->getPressColumn(), nullptr);
}

TEST_F(ColumnHeader, TheTooltipNamesTheColumnAndItsTip) {
  UColumn* tipped = list_->addColumn(50, "Fourth", 20, 0, "more");
  ASSERT_NE(tipped, nullptr);
  header_->onMouseMove(UPoint(230, 8));
  CmText tip;
  header_->getTooltip(tip);
  EXPECT_STREQ(tip.text(), "Fourth (more)");
  header_->onMouseMove(UPoint(30, 8));
  header_->getTooltip(tip);
  EXPECT_STREQ(tip.text(), "First");
  EXPECT_EQ(header_->getPressColumn(), list_->findColumn(0));
  header_->onMouseMove(UPoint(79, 8));
  EXPECT_EQ(header_->getResizeColumn(), list_->findColumn(0));
}

TEST_F(ColumnHeader, ADoubleClickOnAnEdgeTakesTheAutoWidthNotBelowTheMinimum) {
  FixedAutoWidth provider;
  list_->setAutoWidthProvider(&provider);
  postClick(header_, UPoint(80, 8), 3, nullptr, 2);
  EXPECT_EQ(provider.asked, (std::vector<int32_t>{0}));
  EXPECT_EQ(list_->findColumn(0)->getWidth(), 20);
  list_->setAutoWidthProvider(nullptr);
}

}  // namespace column_view_tests
