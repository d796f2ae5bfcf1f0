/*
 * Checks which view's tip is chosen under the mouse, when its text is registered with the native
 * tooltip control, and how displays follow it. The tests either call the collection's mouseOver
 * with a point in the panel or send screen points through the controller. Results are read from
 * two sides, the collection's own state and the native control, so a difference between them
 * shows. The collection is shared by the whole process, so the fixture withdraws the current tip
 * before and after each test.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "framework/controls/ToolTips.h"
#include "framework/io/Message.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace tool_tip_tests {

using namespace window_test_support;

// A panel with a view "outer" that has a tip, holding "inner" (with a tip) and "plain" (none).
class Tips : public ::testing::Test {
 protected:
  // The controller and its fake system come before the panel, which is opened only when its view
  // tree is complete.
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    panel_ = new UPanel(URect(200, 200, 400, 350), UWindow::kCaption, "tips");
    outer_ = new UView(URect(10, 10, 110, 90), "outer");
    inner_ = new UView(URect(10, 10, 50, 40), "inner");
    plain_ = new UView(URect(60, 10, 90, 40), "plain");
    outer_->setTooltip("outer tip");
    inner_->setTooltip("inner tip");
    outer_->addSubView(inner_);
    outer_->addSubView(plain_);
    panel_->addSubView(outer_);
    ASSERT_TRUE(panel_->open());
    // A tip left from earlier use of the shared collection would make the first mouseOver look
    // like a change from another view.
    tips().hideCurrentTip();
  }
  // The tip goes first, while the panel and its native tooltip window still exist; the controller
  // outlives the panel.
  void TearDown() override {
    tips().hideCurrentTip();
    panel_->close();
    panel_->release();
    controller_.reset();
    deletePlacement();
  }
  static UToolTipCollection& tips() { return UToolTipCollection::get(); }
  // Asks the native control itself, so a tool removed without the collection's knowledge is
  // noticed.
  int toolCount() { return int(SendMessageA(panel_->getToolTipWindow(), TTM_GETTOOLCOUNT, 0, 0)); }
  // The text of the one registered tool.
  std::string toolText() {
    char buffer[256] = {};
    TTTOOLINFOA info{};
    // The size without the last member of the structure; common controls before version 6 refuse
    // the longer one.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.lpszText = buffer;
    if (!SendMessageA(panel_->getToolTipWindow(), TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&info)))
      return "<none>";
    return buffer;
  }
  // mouseOver takes points in the panel, while the controller's dispatch calls and the system
  // cursor use screen points.
  UPoint screen(UPoint windowPoint) { return panel_->localToScreen(windowPoint); }

  // In panel coordinates inner covers 20 to 60 by 20 to 50 (10 + 10 at its left and top), and
  // plain covers 70 to 100 by the same rows. The third point is beyond outer, which ends at 110 by
  // 90.
  const UPoint inInner{25, 25}, inPlain{75, 25}, outside{150, 120};
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UPanel* panel_ = nullptr;
  UView* outer_ = nullptr;
  UView* inner_ = nullptr;
  UView* plain_ = nullptr;
};

TEST_F(Tips, TheDeepestViewWinsAndAnUnchangedTextIsNotRegisteredAgain) {
  EXPECT_EQ(tips().findTipView(panel_, inInner), inner_);
  EXPECT_EQ(tips().findTipView(panel_, inPlain), outer_) << "the parent where no sub-view has one";
  EXPECT_EQ(tips().findTipView(panel_, outside), nullptr);

  tips().mouseOver(panel_, inInner);
  EXPECT_EQ(tips().getCurrentView(), inner_);
  EXPECT_EQ(toolCount(), 1);
  EXPECT_EQ(toolText(), "inner tip");

  // Take the tool away behind the collection's back: a move with the same text must not restore it.
  removeToolTip(panel_, inner_);
  // Still inside inner, so only the position differs from the last call.
  tips().mouseOver(panel_, UPoint(30, 30));
  EXPECT_EQ(toolCount(), 0);
  EXPECT_EQ(tips().getCurrentView(), inner_);

  tips().mouseOver(panel_, inPlain);
  EXPECT_EQ(tips().getCurrentView(), outer_);
  EXPECT_EQ(toolText(), "outer tip");
  tips().mouseOver(panel_, outside);
  EXPECT_EQ(tips().getCurrentView(), nullptr);
  EXPECT_EQ(toolCount(), 0);
  EXPECT_TRUE(tips().getCurrentText().isEmpty());
}

TEST_F(Tips, TheControllersSchemeColoursTheTipsAndTheEditViewKeepsTheTip) {
  UScheme* scheme = UScheme::getApplicationScheme();
  ASSERT_NE(scheme, nullptr) << "the controller makes one";
  EXPECT_EQ(panel_->getScheme(), scheme);
  EXPECT_EQ(scheme->getMetric(6), GetSystemMetrics(SM_CXHSCROLL));
  // Colours 32 and 33 are the tip's background and text. They are set before mouseOver, and the
  // native control is asked for them after it.
  scheme->setColor(32, UColor::UColorFromRGB(0x102030));
  scheme->setColor(33, UColor::UColorFromRGB(0x405060));
  tips().mouseOver(panel_, inInner);
  HWND tip = panel_->getToolTipWindow();
  // The control answers with red in the lowest byte, so 0x102030 has to be compared through RGB().
  EXPECT_EQ(uint32_t(SendMessageA(tip, TTM_GETTIPBKCOLOR, 0, 0)), uint32_t(RGB(0x10, 0x20, 0x30)));
  EXPECT_EQ(uint32_t(SendMessageA(tip, TTM_GETTIPTEXTCOLOR, 0, 0)), uint32_t(RGB(0x40, 0x50, 0x60)));

  // Over the view being edited nothing changes.
  controller_->setEditView(outer_);
  // plain has no tip, so this point leads to outer, the view being edited. The tip of inner
  // therefore stays until the edit view is cleared.
  tips().mouseOver(panel_, inPlain);
  EXPECT_EQ(tips().getCurrentView(), inner_);
  controller_->setEditView(nullptr);
  tips().mouseOver(panel_, inPlain);
  EXPECT_EQ(tips().getCurrentView(), outer_);
}

TEST_F(Tips, TwoLinesReachTheNativeControlWithACommaAndTheDisplayUnchanged) {
  UToolTipDisplay display;
  inner_->setTooltip("first\nsecond");
  tips().mouseOver(panel_, inInner);
  // Only the text handed to the native control has its line break replaced; the collection and the
  // display keep the original.
  EXPECT_EQ(toolText(), "first,second");
  EXPECT_STREQ(tips().getCurrentText().text(), "first\nsecond");
  EXPECT_STREQ(display.findValue("tipValue")->getString().text(), "first\nsecond");
  // Value names are case-sensitive.
  EXPECT_EQ(display.findValue("TipValue"), nullptr);
  // The multi-line text compares unchanged on the next move.
  removeToolTip(panel_, inner_);
  // The comparison has to use the text with its line break. Compared with "first,second" it would
  // differ at each move and the tool would come back.
  tips().mouseOver(panel_, inInner);
  EXPECT_EQ(toolCount(), 0);
}

TEST_F(Tips, AClickOrAGoneViewWithdrawsAndTheSwitchOffRegistersNone) {
  system_.cursor = screen(inInner);
  // The dispatch calls below find their window by screen position, so they prove nothing unless
  // the panel is the window found there.
  ASSERT_EQ(UDesktop::get().windowAt(system_.cursor), panel_);
  controller_->dispatchMouseMove(screen(inInner));
  EXPECT_EQ(tips().getCurrentView(), inner_);
  EXPECT_EQ(toolCount(), 1);

  controller_->dispatchMouseDown(screen(inInner));
  controller_->dispatchMouseUp(screen(inInner));
  EXPECT_EQ(tips().getCurrentView(), nullptr);
  EXPECT_EQ(toolCount(), 0);
  // The click also forgot the text. Had it been remembered, this move would count as unchanged and
  // register nothing.
  controller_->dispatchMouseMove(screen(inInner));
  EXPECT_EQ(toolCount(), 1) << "the next move registers it again";

  // Hiding the view withdraws the tip at once, without a mouse move.
  inner_->hide();
  EXPECT_EQ(tips().getCurrentView(), nullptr);
  EXPECT_EQ(toolCount(), 0);
  inner_->show();

  tips().mouseOver(panel_, inInner);
  tips().viewGone(plain_);
  EXPECT_EQ(toolCount(), 1) << "another view going changes nothing";
  tips().viewGone(inner_);
  EXPECT_EQ(toolCount(), 0);

  controller_->enableTooltips(false);
  controller_->dispatchMouseMove(screen(inPlain));
  controller_->dispatchMouseMove(screen(inInner));
  EXPECT_EQ(toolCount(), 0);
  EXPECT_EQ(tips().getCurrentView(), nullptr);
  controller_->enableTooltips(true);
}

TEST_F(Tips, ADisplayFollowsTheCursorOnIdleUntilItsViewGoes) {
  UToolTipDisplay display;
  UStringValue* value = display.findValue("tipValue");
  tips().mouseOver(panel_, inInner);
  EXPECT_EQ(display.getTipView(), inner_);
  EXPECT_TRUE(display.isIdleRegistered());
  EXPECT_STREQ(value->getString().text(), "inner tip");
  EXPECT_EQ(display.getLastPoint().x, screen(inInner).x);

  // The published text is read again only when the cursor moved.
  inner_->setTooltip("changed");
  // With the cursor at the display's last point, the idle call finds no movement and keeps the old
  // text. It still answers 1, as the message was its own.
  system_.cursor = display.getLastPoint();
  FMessage idle("Idle");
  EXPECT_EQ(display.notify(idle), 1);
  EXPECT_STREQ(value->getString().text(), "inner tip");
  system_.cursor = screen(UPoint(30, 28));
  EXPECT_EQ(display.notify(idle), 1);
  EXPECT_STREQ(value->getString().text(), "changed");
  EXPECT_EQ(display.getLastPoint().y, system_.cursor.y);
  FMessage other("Other");
  EXPECT_EQ(display.notify(other), 0);

  // A display for another window ignores this one.
  UView stranger(URect(0, 0, 10, 10), "stranger");
  UToolTipDisplay owned(&stranger);
  // Without this the next mouseOver would be a change from one tip to another; now both displays
  // see a fresh tip.
  tips().hideCurrentTip();
  tips().mouseOver(panel_, inPlain);
  EXPECT_EQ(owned.getTipView(), nullptr);
  EXPECT_EQ(display.getTipView(), outer_);

  tips().mouseOver(panel_, inInner);
  // Removing the view withdraws its tip, empties the display's text and ends its idle
  // registration.
  outer_->removeSubView(inner_);
  inner_ = nullptr;
  EXPECT_EQ(display.getTipView(), nullptr);
  EXPECT_FALSE(display.isIdleRegistered());
  EXPECT_TRUE(value->getString().isEmpty());
  EXPECT_EQ(tips().getCurrentView(), nullptr);
}

TEST_F(Tips, ACloneIsIndependent) {
  // Counts are compared with this start value because the collection is shared and may already
  // hold displays.
  const int before = tips().getDisplayCount();
  auto* display = new UToolTipDisplay;
  tips().mouseOver(panel_, inInner);
  auto* copy = static_cast<UToolTipDisplay*>(display->clone());
  // The clone registers itself with the collection, but takes over neither the view, the text nor
  // the idle registration of its source.
  EXPECT_EQ(tips().getDisplayCount(), before + 2);
  EXPECT_NE(copy->findValue("tipValue"), display->findValue("tipValue"));
  EXPECT_EQ(copy->getTipView(), nullptr);
  EXPECT_FALSE(copy->isIdleRegistered());
  EXPECT_TRUE(copy->findValue("tipValue")->getString().isEmpty());
  copy->release();
  EXPECT_EQ(tips().getDisplayCount(), before + 1);
  EXPECT_STREQ(display->findValue("tipValue")->getString().text(), "inner tip");
  EXPECT_TRUE(display->isIdleRegistered());
  // The original still follows the mouse after its copy has gone.
  tips().mouseOver(panel_, inPlain);
  EXPECT_EQ(display->getTipView(), outer_);
  display->release();
  EXPECT_EQ(tips().getDisplayCount(), before);
}

}  // namespace tool_tip_tests
