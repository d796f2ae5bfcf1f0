// The native scroll bar: what the system bar shows (read back with GetScrollInfo), scroll codes
// posted to its window, the wheel, and the bars of a scroll view.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/Registration.h"
#include "framework/controls/ScrollBar.h"
#include "framework/io/Message.h"
#include "framework/views/Scheme.h"
#include "framework/views/ScrollView.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ScrollValue.h"

namespace scroll_bar_tests {

using namespace window_test_support;

// cbSize has to be set before the call, as GetScrollInfo checks it. SB_CTL says that the handle is
// a scroll bar control itself, not a window with standard bars. The structure starts zeroed, so a
// failed call reads as zeros.
SCROLLINFO readBar(HWND bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  GetScrollInfo(bar, SB_CTL, &info);
  return info;
}

// The range is set before the value so that the value is judged against its final limits. A page
// of -1 leaves the page size as the constructor made it. The caller owns the returned reference
// and releases it when done with the bar.
UScrollValue* scrollValue(int32_t min, int32_t max, int32_t page, int32_t value) {
  auto* v = new UScrollValue();
  v->setMin(min);
  v->setMax(max);
  if (page != -1) v->setPageSize(page);
  v->setValue(value);
  v->setImmediate(true);
  return v;
}

// Puts a recorder in place as the panel's controller, so that the messages the bars send up end in
// log_ by name. The panel is not opened here: the tests that need native controls open it
// themselves, and the wheel test does without.
class ScrollBars : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    registerScrollBar();
    panel_ = new UPanel(URect(200, 200, 500, 420), UWindow::kCaption, "bars");
    recorder_.handler = [this](FMessage& m) {
      log_.push_back(m.getName());
      return 0;
    };
    panel_->setController(&recorder_);
  }
  void TearDown() override {
    // The recorder is detached first, so that nothing sent while closing reaches it. The panel is
    // closed and released while controller_ still exists.
    panel_->setController(nullptr);
    panel_->close();
    panel_->release();
    controller_.reset();
    deletePlacement();
  }
  // The panel takes over the new bar; tests remove it through the panel and do not release it. The
  // bar holds its own reference to the value beside the caller's.
  UScrollBar* addBar(UValue* value, bool vertical = true) {
    auto* bar = new UScrollBar(URect(10, 10, 200, 150), vertical ? 1 : 0, value);
    panel_->addSubView(bar);
    return bar;
  }
  // Posts the scroll codes to the window as the system bar does and lets the loop deliver them.
  void post(UScrollBar* bar, std::initializer_list<int> codes) {
    for (int code : codes)
      PostMessageA(panel_->getNativeWindow(), bar->isVertical() ? WM_VSCROLL : WM_HSCROLL,
                   MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(bar->getNativeControl()));
    // WM_HSCROLL and WM_VSCROLL are neighbouring numbers, so this filter covers exactly the two.
    // PM_NOREMOVE only looks: the messages are left for the controller's loop, and pumping goes on
    // until none is waiting.
    pumpUntil(*controller_, [] {
      MSG pending;
      return !PeekMessageA(&pending, nullptr, WM_HSCROLL, WM_VSCROLL, PM_NOREMOVE);
    });
    controller_->processNextMessage();
  }
  int count(const char* name) const {
    int n = 0;
    for (const std::string& s : log_) n += s == name;
    return n;
  }

  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UPanel* panel_ = nullptr;
  Recorder recorder_;
  std::vector<std::string> log_;
};

TEST_F(ScrollBars, TheNativeBarShowsRangePagePositionAndIsDisabledOnAnEmptyRange) {
  struct Case {
    const char* what;
    int32_t min, max, page, value;
    bool scrollValue;
    int nMin, nMax;
    UINT nPage;
    int nPos;
    bool enabled;
  };
  // A Windows bar can reach nMax - nPage + 1 at most, so nMax is the value's maximum + page - 1:
  // 0..100 with page 10 shows 109, and 109 - 10 + 1 = 100. Where that sum would overflow, nMax
  // stays at INT32_MAX and the page shrinks instead: INT32_MAX - (INT32_MAX - 99) + 1 is again
  // 100.
  const Case cases[] = {
      {"0..100, page 10", 0, 100, 10, 30, true, 0, 109, 10, 30, true},
      {"-20..20, page 5", -20, 20, 5, -3, true, -20, 24, 5, -3, true},
      {"page never set: shown as 1", 0, 50, -1, 7, true, 0, 50, 1, 7, true},
      {"page 0: shown as 1", 0, 50, 0, 7, true, 0, 50, 1, 7, true},
      {"minimum = maximum", 5, 5, 10, 5, true, 5, 14, 10, 5, false},
      {"a page at the integer limit ends the bar there", 10, 100, INT32_MAX, 30, true, 10,
       INT32_MAX, UINT(INT32_MAX - 99), 30, true},
      {"a plain integer value has page 1", 0, 40, 0, 12, false, 0, 40, 1, 12, true},
  };
  ASSERT_TRUE(panel_->open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UValue* value;
    if (c.scrollValue) {
      value = scrollValue(c.min, c.max, c.page, c.value);
    } else {
      // A plain integer value has no page size, so the row's page column is not used on this path.
      value = new UIntValue(c.min, c.max);
      value->setValue(c.value);
      value->setImmediate(true);
    }
    UScrollBar* bar = addBar(value);
    HWND native = bar->getNativeControl();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(UWindow::viewOfNativeControl(native), bar);
    EXPECT_EQ(GetWindowLongPtrA(native, GWL_STYLE) & SBS_VERT, SBS_VERT);
    // The bar was asked for 190 wide; a vertical bar replaces that with the thickness from the
    // scheme.
    EXPECT_EQ(bar->getWidth(), schemeOrPlain(bar).getMetric(6)) << "the scheme's thickness";
    SCROLLINFO info = readBar(native);
    EXPECT_EQ(info.nMin, c.nMin);
    EXPECT_EQ(info.nMax, c.nMax);
    EXPECT_EQ(info.nPage, c.nPage);
    EXPECT_EQ(info.nPos, c.nPos);
    EXPECT_EQ(IsWindowEnabled(native) != 0, c.enabled);
    // The bar follows a changed value.
    value->setValue(c.min);
    EXPECT_EQ(readBar(native).nPos, c.min);
    // The returned reference keeps the bar object alive outside the window, so it can still be
    // asked for its native control, which is already gone. Resetting it then drops the bar.
    CmRef<UView> taken = panel_->takeSubView(bar);
    EXPECT_EQ(bar->getNativeControl(), nullptr) << "destroyed when it leaves the window";
    EXPECT_FALSE(IsWindow(native));
    taken.reset();
    value->release();
  }
}

TEST_F(ScrollBars, PostedScrollCodesMoveTheValueInsideOneScrollingPhase) {
  struct Case {
    const char* what;
    std::vector<int> codes;
    int32_t expected;
  };
  // 0..100 at 50, line step 3, page step 20.
  const Case cases[] = {
      {"line up", {SB_LINEUP}, 47},
      {"line down twice", {SB_LINEDOWN, SB_LINEDOWN}, 56},
      {"page up", {SB_PAGEUP}, 30},
      {"page down", {SB_PAGEDOWN}, 70},
      {"top", {SB_TOP}, 0},
      {"bottom", {SB_BOTTOM}, 100},
      {"pages clamp at the ends", {SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN}, 100},
      {"codes above end-scroll leave it", {SB_ENDSCROLL + 1}, 50},
  };
  ASSERT_TRUE(panel_->open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UScrollValue* value = scrollValue(0, 100, 10, 50);
    value->setLineStep(3);
    value->setPageStep(20);
    UScrollBar* bar = addBar(value);
    log_.clear();
    // The codes are posted and delivered one by one, so the scrolling phase has to last over
    // several messages: the first code announces it, the later ones do not, and SB_ENDSCROLL
    // closes it. Even the unknown code, which leaves the value at 50, starts a phase.
    for (int code : c.codes) post(bar, {code});
    EXPECT_EQ(value->getValue(), c.expected);
    EXPECT_EQ(readBar(bar->getNativeControl()).nPos, c.expected);
    EXPECT_EQ(count("VerticalScroll"), 1) << "announced once";
    EXPECT_EQ(count("ScrollDone"), 0);
    EXPECT_TRUE(bar->getFlags() & UScrollBar::kScrolling);
    post(bar, {SB_ENDSCROLL});
    EXPECT_EQ(count("ScrollDone"), 1);
    EXPECT_FALSE(bar->getFlags() & UScrollBar::kScrolling);
    EXPECT_EQ(value->getValue(), c.expected);
    panel_->removeSubView(bar);
    value->release();
  }
  // A horizontal bar announces horizontal scrolling.
  UScrollValue* value = scrollValue(0, 100, 10, 50);
  value->setLineStep(0);
  UScrollBar* bar = addBar(value, false);
  log_.clear();
  // SB_LINEDOWN and SB_LINERIGHT are the same number, so the code fits a horizontal bar too. Both
  // codes go out in one batch here.
  post(bar, {SB_LINEDOWN, SB_ENDSCROLL});
  EXPECT_EQ(value->getValue(), 51) << "a line step of 0 is stored as 1";
  EXPECT_EQ(count("HorizontalScroll"), 1);
  EXPECT_EQ(count("ScrollDone"), 1);
  panel_->removeSubView(bar);
  value->release();
}

TEST_F(ScrollBars, TheWheelStepsSmallRangesAndMovesLargeOnesByOneHundredth) {
  struct Case {
    const char* what;
    bool vertical;
    int32_t max;
    int64_t axis, distance;
    int style;
    int32_t expected;  // from 500 (or 50 on a range of 100)
  };
  // One wheel step moves a range of 100 by 1 and a range of 1000 by 1000 / 100 = 10, so a distance
  // of 2 gives 20. On a vertical bar a negative distance raises the value, on a horizontal one a
  // positive distance does; kReversed turns the vertical direction round.
  const Case cases[] = {
      {"vertical, towards the user: down one step", true, 100, 1, -1, 0, 51},
      {"vertical, away: up one step", true, 100, 1, 1, 0, 49},
      {"vertical, reversed value", true, 100, 1, -1, UValue::kReversed, 49},
      {"vertical over 1000: a hundredth", true, 1000, 1, -1, 0, 510},
      {"horizontal over 1000", false, 1000, 2, 2, 0, 520},
      {"vertical ignores the horizontal axis", true, 100, 2, -1, 0, 50},
      {"horizontal ignores the vertical axis", false, 100, 1, -1, 0, 50},
      {"a switch value is left", true, 100, 1, -1, UValue::kSwitch, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UScrollValue* value = scrollValue(0, c.max, 10, c.max / 2);
    if (c.style) value->setStyle(c.style);
    UScrollBar bar(URect(0, 0, 20, 100), c.vertical ? 1 : 0, value);
    FMessage wheel("Wheel");
    wheel.setInt64("Axis", c.axis);
    wheel.setInt64("Distance", c.distance);
    // The answer is 1 in every row, also where the axis does not match or the value is a switch
    // and nothing moves.
    EXPECT_EQ(bar.notify(wheel), 1);
    EXPECT_EQ(value->getValue(), c.expected);
    value->release();
  }
  UScrollValue* value = scrollValue(0, 100, 10, 50);
  value->setEnabled(false);
  UScrollBar bar(URect(0, 0, 20, 100), 1, value);
  FMessage wheel("Wheel");
  wheel.setInt64("Axis", 1);
  wheel.setInt64("Distance", -1);
  EXPECT_EQ(bar.notify(wheel), 1) << "a disabled value swallows it";
  EXPECT_EQ(value->getValue(), 50);
  value->release();
}

TEST_F(ScrollBars, AScrollViewGetsNativeBarsThatScrollItsContent) {
  // The content is larger than the view both ways, 600 over 200 and 900 over 150, so both bars
  // have something to scroll.
  auto* content = new UView(URect(0, 0, 600, 900), "content");
  auto* view = new UScrollView(URect(0, 0, 200, 150), UScrollView::kVerticalBar |
                                                          UScrollView::kHorizontalBar, 0, content);
  panel_->addSubView(view);
  ASSERT_TRUE(panel_->open());
  UView* vertical = view->getVerticalBar();
  UView* horizontal = view->getHorizontalBar();
  ASSERT_NE(vertical, nullptr);
  ASSERT_NE(horizontal, nullptr);
  // The scroll view hands its bars out as plain views. These checks end the test before the casts
  // below could treat another class as a UScrollBar.
  ASSERT_TRUE(vertical->isKindOf("UScrollBar"));
  ASSERT_TRUE(horizontal->isKindOf("UScrollBar"));
  auto* vBar = static_cast<UScrollBar*>(vertical);
  ASSERT_NE(vBar->getNativeControl(), nullptr);
  EXPECT_TRUE(vBar->isVertical());
  EXPECT_FALSE(static_cast<UScrollBar*>(horizontal)->isVertical());
  UValue* value = view->getVerticalValue();
  SCROLLINFO info = readBar(vBar->getNativeControl());
  EXPECT_EQ(info.nMin, value->getMin());
  EXPECT_EQ(info.nMax, value->getMax() + int(info.nPage) - 1);
  EXPECT_GT(value->getMax(), 0);
  // Taken before scrolling: a growing value shifts the content's frame upwards, so its top has to
  // fall below this one.
  const int32_t top = content->getFrameRect().top;
  post(vBar, {SB_PAGEDOWN, SB_ENDSCROLL});
  EXPECT_GT(value->getValue(), 0);
  EXPECT_LT(content->getFrameRect().top, top) << "the content moved up";
  EXPECT_EQ(readBar(vBar->getNativeControl()).nPos, value->getValue());
}

}  // namespace scroll_bar_tests
