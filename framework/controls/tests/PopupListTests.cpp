/*
 * Exercises pick lists, both through the blocking runPopupList call and by driving a
 * UPopupListWindow by hand. Input is simulated: a fake system supplies cursor, buttons, Escape and
 * clock, and its callbacks run inside the list's own loop, which is how a test can act while a
 * call is still blocking. RowsClient stands for the list's content and logs highlight changes.
 * Tests that build the window themselves take a reference of their own, and take the list view out
 * again before they let the window go. Scroll timing and placement are checked against tables of
 * numbers.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/controls/PopupList.h"
#include "framework/controls/PopupPlacement.h"
#include "framework/controls/Registration.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/views/ScrollView.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace popup_list_tests {

using window_test_support::FakeSystem;
using window_test_support::makeController;
using controls_test_support::TurnClock;

constexpr int32_t kRowHeight = 20;

// A list of rows 20 pixels high in one column; the selection is a row or -1.
class RowsClient : public UPopupListClient {
 public:
  // The default view is exactly as high as its rows, so 5 rows make a view of 100 by 100 pixels.
  explicit RowsClient(int32_t rows)
      : RowsClient(rows, new UView(URect(0, 0, 100, rows * kRowHeight), "rows")) {}
  // The list view is taken over.
  RowsClient(int32_t rows, UView* list) : UPopupListClient(list), rows_(rows) {}
  // The client gives up its reference to the list view here, so a window that showed the view
  // should have handed it back by then.
  ~RowsClient() override { getListView()->release(); }
  bool hitTest(const UPoint& p, int32_t* row, int32_t* column) override {
    // Left and top edges are inside, right and bottom edges outside: with 5 rows, y = 99 is row 4
    // and y = 100 a miss. On a miss the outputs are left untouched.
    if (p.x < 0 || p.x >= 100 || p.y < 0 || p.y >= rows_ * kRowHeight) return false;
    *row = p.y / kRowHeight;
    *column = 0;
    return true;
  }
  // Writes entries such as "+2,0" for row 2 switched on and "-2,0" for switched off, so a test can
  // compare the order of the calls as well.
  void setHighlight(int32_t row, int32_t column, bool on) override {
    log.push_back((on ? "+" : "-") + std::to_string(row) + "," + std::to_string(column));
  }
  bool getSelection(int32_t* row, int32_t* column) override {
    *row = selected;
    *column = selected >= 0 ? 0 : -1;
    return selected >= 0;
  }
  std::vector<std::string> log;
  int32_t selected = -1;

 private:
  int32_t rows_;
};

// Ties a controller to a fake system for one test and can feed keys to a list that blocks the
// test's own thread.
struct ListRig {
  std::unique_ptr<UController> controller = makeController();
  FakeSystem system;
  ListRig() {
    registerFrameworkControls();
    controller->setSystem(&system);
  }
  // Members are destroyed in reverse order, so the system goes before the controller; the
  // controller has to be detached from it first.
  ~ListRig() {
    system.onRead = nullptr;
    controller->setSystem(nullptr);
  }
  // Posts the keys one by one to the running pick list, every tenth clock read; notes before
  // each whether the list was still open.
  void postKeys(std::vector<UINT> keys) {
    reads = 0;
    // The keys are captured by value because this function returns long before the callback runs
    // inside the list's loop.
    system.onRead = [this, keys](FakeSystem&) {
      UPopupListWindow* list = getCurrentPopupList();
      if (!list) return;
      // Reads are counted only while a list is open. Two keys thus go out at reads 10 and 20,
      // which leaves the list turns in between to handle the first one.
      if (++reads % 10 != 0 || next >= keys.size()) return;
      openBefore.push_back(list->isVisible());
      const UINT vk = keys[next++];
      // The low word of lParam is the repeat count, 1, and the scan code starts at bit 16, as in a
      // real key message.
      PostMessageA(HWND(list->getNativeWindow()), WM_KEYDOWN, vk, 1 | (MapVirtualKeyA(vk, 0) << 16));
    };
  }
  int reads = 0;
  size_t next = 0;
  std::vector<bool> openBefore;
};

TEST(UPopupList, EscapeGivesFalseAndReturnWithoutSelectionStays) {
  ListRig rig;
  RowsClient client(5);
  rig.postKeys({VK_RETURN, VK_ESCAPE});
  int32_t row = 7, column = 7;
  EXPECT_FALSE(client.runPopupList(UPoint(300, 300), &row, &column, 0));
  // The second entry is the telling one: it was noted just before Escape was posted, so Return had
  // left the list open.
  EXPECT_EQ(rig.openBefore, (std::vector<bool>{true, true})) << "Return without a selection";
  EXPECT_EQ(getCurrentPopupList(), nullptr);
  EXPECT_EQ(rig.controller->getBlockingPopup(), nullptr);
  EXPECT_EQ(client.getListView()->getRefCount(), 1) << "the list is the caller's again";
}

TEST(UPopupList, LosingTheActivationEndsAListUnlessItIsToldToStay) {
  ListRig rig;
  RowsClient client(5);
  for (bool stays : {false, true}) {
    SCOPED_TRACE(stays);
    int32_t row = -1, column = -1;
    // Starts as true so that the check for false below proves that the window wrote to it.
    bool result = true;
    auto* window = new UPopupListWindow(&client, 0, client.getListView(), URect(200, 200, 300, 300),
                                        &row, &column, &result);
    // Closing may drop the window's own reference; this one keeps the object valid for the checks
    // after it.
    window->addRef();
    if (stays) window->setCloseOnDeactivate(false);
    window->open();
    window->deactivate();
    EXPECT_EQ(window->isVisible(), stays);
    EXPECT_FALSE(result);
    if (window->isVisible()) window->close();
    // The same list view is used again in the second round, so it must be out of this window
    // before the window is released.
    window->removeSubView(client.getListView());
    window->release();
  }
}

TEST(UPopupList, ReturnOnASelectionAccepts) {
  ListRig rig;
  RowsClient client(5);
  client.selected = 3;
  rig.postKeys({VK_RETURN});
  int32_t row = -1, column = -1;
  EXPECT_TRUE(client.runPopupList(UPoint(300, 300), &row, &column, 0));
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 0);
}

TEST(UPopupList, LosingActivationGivesFalse) {
  ListRig rig;
  RowsClient client(5);
  // With a row selected, a false result shows that losing the activation cancels and does not
  // accept the selection.
  client.selected = 2;
  rig.system.onRead = [](FakeSystem&) {
    if (UPopupListWindow* list = getCurrentPopupList()) {
      list->setCloseOnDeactivate(true);  // the rig's hold let go
      PostMessageA(HWND(list->getNativeWindow()), WM_ACTIVATE, WA_INACTIVE, 0);
    }
  };
  int32_t row = -1, column = -1;
  EXPECT_FALSE(client.runPopupList(UPoint(300, 300), &row, &column, 0));
}

TEST(UPopupList, TheHighlightFollowsTheMouseAndAReleaseOutsideStaysOpen) {
  ListRig rig;
  RowsClient client(5);
  int32_t row = -1, column = -1;
  bool result = true;
  auto* window = new UPopupListWindow(&client, 0, client.getListView(), URect(200, 200, 300, 300),
                                      &row, &column, &result);
  window->addRef();
  // Other test programs share the display: their windows must not close this one.
  window->setCloseOnDeactivate(false);
  window->open();
  EXPECT_FALSE(result);
  window->onMouseMove(UPoint(10, 5));
  window->onMouseMove(UPoint(50, 15));  // same row
  window->onMouseMove(UPoint(10, 45));
  window->onMouseMove(UPoint(10, 150));  // below the rows
  // y = 5 and y = 15 both fall in row 0, so the second move logs nothing. y = 45 gives 45 / 20 =
  // row 2, and the old row is switched off before the new one goes on. y = 150 is past the 100
  // pixels of rows and only switches off.
  EXPECT_EQ(client.log, (std::vector<std::string>{"+0,0", "-0,0", "+2,0", "-2,0"}));
  // Moving the mouse changes the highlight alone; the caller's row is written when a choice is
  // accepted.
  EXPECT_EQ(row, -1);

  // The fake cursor is in screen coordinates, so positions in the list are offset by the client
  // area's origin.
  POINT origin{0, 0};
  ClientToScreen(HWND(window->getNativeWindow()), &origin);
  rig.system.buttons = 0;
  rig.system.cursor = UPoint(origin.x + 150, origin.y + 30);  // beside the list
  window->track();
  EXPECT_TRUE(window->isVisible()) << "released outside the list";
  // Held over row 1 for a few steps, then released there.
  rig.system.buttons = 1;
  // 30 pixels down is 30 / 20 = row 1.
  rig.system.cursor = UPoint(origin.x + 10, origin.y + 30);
  int reads = 0;
  rig.system.onRead = [&reads](FakeSystem& s) {
    if (++reads >= 3) s.buttons = 0;
  };
  window->track();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(result);
  EXPECT_EQ(row, 1);
  window->removeSubView(client.getListView());
  window->release();
}

// The table fits 105 ms less 15 ms for each full 10 pixels of distance: 15 gives 105 - 15 = 90 and
// 65 gives 105 - 90 = 15. From 70 pixels on the interval stays at 5 ms.
TEST(UPopupList, AutoScrollIntervalsByDistance) {
  struct Case {
    int32_t distance;
    uint32_t ms;
  };
  for (const Case& c : {Case{0, 105}, Case{5, 105}, Case{15, 90}, Case{65, 15}, Case{69, 15},
                        Case{70, 5}, Case{500, 5}})
    EXPECT_EQ(UPopupListWindow::scrollInterval(c.distance), c.ms) << c.distance;
}

TEST(UPopupList, HeldBeyondTheListTheScrollViewStepsAtOnceAndThenByDistance) {
  std::unique_ptr<UController> controller = makeController();
  registerFrameworkControls();
  // 2000 pixels in a 100-pixel view that scrolls in units of 20 pixels, one unit a step.
  auto* scroll = new UScrollView(URect(0, 0, 100, 100), 0, 0,
                                 new UView(URect(0, 0, 100, 2000), "rows"));
  scroll->setScrollSteps(-1, 20);
  RowsClient client(5, scroll);
  // 1 ms a turn of the tracking loop; each turn notes a move the last one made, at its tick.
  TurnClock clock;
  struct Step {
    uint32_t tick;
    int32_t move;
  };
  std::vector<Step> steps;
  int32_t last = 0;
  int turns = 0;
  uint32_t firstTick = 0;
  constexpr int kTurnsHeld = 250;
  clock.onTurn = [&](FakeSystem& s) {
    const int32_t position = scroll->getVerticalPosition();
    // The callback runs before the turn's own work, so a changed position is the work of the
    // previous turn, one tick earlier.
    if (position != last) steps.push_back({s.ticks - 1, position - last});
    last = position;
    if (++turns == 1) firstTick = s.ticks;
    // The button goes up on turn 251, which ends the track; without this the loop would have no
    // reason to stop.
    if (turns > kTurnsHeld) s.buttons = 0;
  };
  controller->setSystem(&clock);
  int32_t row = -1, column = -1;
  bool result = false;
  auto* window = new UPopupListWindow(&client, 0, scroll, URect(200, 200, 300, 300), &row,
                                      &column, &result);
  window->addRef();
  // Other programs' windows on the shared display must not end it by taking the focus.
  window->setCloseOnDeactivate(false);
  window->open();
  POINT origin{0, 0};
  ClientToScreen(HWND(window->getNativeWindow()), &origin);
  const bool wasInMouseHandler = controller->setInMouseHandler(true);  // as in a click

  struct Case {
    int32_t y;  // in the list: above it below 0, below it beyond 100
    int32_t move;
    uint32_t interval;
  };
  // The view is 100 high, so y = 165 is 65 pixels below it and y = -65 as far above it; both give
  // 15 ms with opposite directions.
  const Case cases[] = {{105, 1, 105}, {165, 1, 15}, {170, 1, 5}, {400, 1, 5},
                        {-5, -1, 105}, {-65, -1, 15}, {-90, -1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    // Position 50 leaves room both ways. The fastest case makes 42 steps, ending at 92 or 8,
    // within the 0 to 95 that 2000 pixels of content in a 100-pixel view allow.
    scroll->setVerticalPosition(50);
    last = 50;
    turns = 0;
    steps.clear();
    clock.buttons = 1;
    clock.cursor = UPoint(origin.x + 50, origin.y + c.y);
    window->track();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().tick, firstTick) << "the first step comes at once";
    // One step comes at once, the others every interval + 1 ticks of the remaining 249: 105 ms
    // gives 1 + 249 / 106 = 3 steps, 15 ms gives 16 and 5 ms gives 42.
    EXPECT_EQ(steps.size(), 1 + (kTurnsHeld - 1) / (c.interval + 1));
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].move, c.move) << i;
      // Each later one when more than the interval has passed.
      if (i > 0) {
        EXPECT_EQ(steps[i].tick - steps[i - 1].tick, c.interval + 1) << i;
      }
    }
    EXPECT_TRUE(window->isVisible()) << "released beyond the list";
  }
  // Escape (the controller's own key state, not the display's) ends a held track with false.
  int escapeTurns = 0;
  result = true;
  clock.buttons = 1;
  clock.onTurn = [&](FakeSystem& s) {
    s.escape = ++escapeTurns >= 3;
    // A backstop: if Escape were ignored, the release after 50 turns would still end the loop, and
    // the check on the turn count would fail instead of the test hanging.
    if (escapeTurns > 50) s.buttons = 0;
  };
  window->track();
  EXPECT_LE(escapeTurns, 4) << "Escape ends the track at once";
  EXPECT_FALSE(result);
  clock.escape = false;
  controller->setInMouseHandler(wasInMouseHandler);
  clock.onTurn = nullptr;
  controller->setSystem(nullptr);
  window->close();
  window->removeSubView(scroll);
  window->release();
}

// Two monitors side by side that meet at x = 1000 and differ in height, so the result shows which
// one was used.
URect standInMonitor(const UPoint& point) {
  return point.x >= 1000 ? URect(1000, 0, 1800, 600) : URect(0, 0, 1000, 700);
}

TEST(UPopupList, PlacementKeeps8PixelsFromTheMonitorsWorkArea) {
  UPopupMonitors monitors;
  monitors.workAreaAt = &standInMonitor;
  setPopupMonitors(monitors);
  struct Case {
    URect in;
    URect out;
  };
  // The size is kept and only the position moves. In the first case the left monitor's limits are
  // 1000 - 8 = 992 and 700 - 8 = 692, so the 100-pixel square starts at 892, 592, although its
  // right edge had reached into the other monitor.
  const Case cases[] = {
      {URect(950, 680, 1050, 780), URect(892, 592, 992, 692)},
      {URect(1750, 10, 1850, 60), URect(1692, 10, 1792, 60)},
      {URect(-20, -5, 80, 95), URect(8, 8, 108, 108)},
      {URect(100, 100, 200, 200), URect(100, 100, 200, 200)},
  };
  for (const Case& c : cases) {
    const URect out = placePopupRect(c.in);
    EXPECT_TRUE(out.equals(c.out)) << out.left << "," << out.top << "," << out.right << ","
                                   << out.bottom;
  }
  // The monitor hooks are global; default ones are put back for the tests that follow.
  setPopupMonitors(UPopupMonitors());
}

}  // namespace popup_list_tests
