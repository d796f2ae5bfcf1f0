// Monitor geometry over injected monitors, and the live single Xvfb screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/controls/PopupList.h"
#include "framework/controls/PopupPlacement.h"
#include "framework/editing/DesktopService.h"
#include "framework/editing/Monitors.h"
#include "framework/editing/Registration.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace monitor_tests {

// Stands in for the system's monitors, so that UDesktopMonitors computes its rectangles, indices
// and placements from a list the test wrote. The fixture installs it and then calls
// updateMonitorCount, because the count is kept between calls; tests that change how many monitors
// there are call it again. TearDown puts the real system back and counts once more, or later tests
// would see the fake's count. The pick list test goes further and opens real popup windows over
// such a list, and the last test uses the live screen.
struct FakeMonitors : UMonitorSystem {
  std::vector<UMonitorInfo> monitors;
  bool multi = true;
  bool fails = false;
  int offered = 0;  // monitors handed to the sink in the last enumeration
  bool hasMultiMonitor() override { return multi; }
  int getMetric(int index) override {
    switch (index) {
      case SM_CMONITORS: return int(monitors.size());
      case SM_CXFULLSCREEN: return 1920;
      case SM_CYFULLSCREEN: return 1050;
      // The virtual screen around the fixture's two monitors: from -1280 to 1920 is 3200 across,
      // and the taller one gives 1080. These numbers stay the same when a test changes the list.
      case SM_XVIRTUALSCREEN: return -1280;
      case SM_YVIRTUALSCREEN: return 0;
      case SM_CXVIRTUALSCREEN: return 3200;
      case SM_CYVIRTUALSCREEN: return 1080;
      default: return 0;
    }
  }
  bool enumerate(UMonitorSink& sink) override {
    offered = 0;
    if (fails) return false;
    for (const UMonitorInfo& m : monitors) {
      // Counted before the sink answers, so the monitor at which it stops is included.
      ++offered;
      if (!sink.add(m)) break;
    }
    return true;
  }
};

UMonitorInfo monitor(int l, int t, int r, int b, bool primary) {
  UMonitorInfo m;
  m.full = URectCoords{l, t, r, b};
  // The work area is 40 pixels shorter at the bottom, so a result shows which of the two
  // rectangles was used.
  m.work = URectCoords{l, t, r, b - 40};
  m.primary = primary;
  return m;
}

class Monitors : public ::testing::Test {
 protected:
  void SetUp() override {
    // A second monitor left of the primary one, listed first.
    fake_.monitors = {monitor(-1280, 0, 0, 1024, false), monitor(0, 0, 1920, 1080, true)};
    UDesktopMonitors::setSystem(&fake_);
    UDesktopMonitors::updateMonitorCount();
  }
  void TearDown() override {
    UDesktopMonitors::setSystem(nullptr);
    UDesktopMonitors::updateMonitorCount();
  }
  FakeMonitors fake_;
};

TEST_F(Monitors, TwoMonitorsGiveTheVirtualScreenAndThePrimaryIndex) {
  EXPECT_EQ(UDesktopMonitors::getMonitorCount(), 2);
  EXPECT_TRUE(UDesktopMonitors::getScreenRect().equals(URect(-1280, 0, 1920, 1080)));
  // The frame has the size of the virtual screen but starts at the origin.
  EXPECT_TRUE(UDesktopMonitors::getFrameRect().equals(URect(0, 0, 3200, 1080)));
  EXPECT_EQ(UDesktopMonitors::getPrimaryMonitorIndex(), 1);
  URect r;
  EXPECT_TRUE(UDesktopMonitors::getMonitorRect(0, r, false));
  EXPECT_TRUE(r.equals(URect(-1280, 0, 0, 1024)));
  EXPECT_TRUE(UDesktopMonitors::getMonitorRect(1, r, true));
  EXPECT_TRUE(r.equals(URect(0, 0, 1920, 1040)));
  // Beyond the monitors: the desktop frame.
  EXPECT_TRUE(UDesktopMonitors::getMonitorRect(5, r, false));
  EXPECT_TRUE(r.equals(URect(0, 0, 3200, 1080)));
  URect centred(0, 0, 100, 50);
  UDesktopMonitors::centerRect(centred);
  // Centred on the primary monitor's full rectangle: (1920 - 100) / 2 is 910 and (1080 - 50) / 2
  // is 515. The work area would have given 495.
  EXPECT_TRUE(centred.equals(URect(910, 515, 1010, 565)));
}

TEST_F(Monitors, IndexAtAPointUsesHalfOpenRectangles) {
  struct Case {
    UPoint point;
    int index;
  };
  // x 0 is the left monitor's excluded right edge and belongs to the primary one. The last two
  // points lie on no monitor, the second because the left one ends at y 1024. They give 0, which
  // is not the primary's index here.
  const Case cases[] = {{UPoint(-1, 5), 0}, {UPoint(0, 5), 1}, {UPoint(-1280, 0), 0},
                        {UPoint(1919, 1079), 1}, {UPoint(1920, 0), 0}, {UPoint(-10, 1030), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(UDesktopMonitors::getMonitorIndexAt(c.point), c.index);
  }
}

TEST_F(Monitors, KeepRectOnTheMonitorHoldingThePoint) {
  URect r(1850, 1000, 1950, 1100);
  EXPECT_TRUE(UDesktopMonitors::keepRectOnMonitor(UPoint(100, 100), r, 10));
  // The full 1920 by 1080 rectangle less 10 on each side ends at 1910 and 1070, so the rectangle
  // moves 40 left and 30 up and keeps its size.
  EXPECT_TRUE(r.equals(URect(1810, 970, 1910, 1070)));
  URect other(0, 0, 100, 100);
  EXPECT_FALSE(UDesktopMonitors::keepRectOnMonitor(UPoint(5000, 5000), other, 10));
  EXPECT_TRUE(other.equals(URect(0, 0, 100, 100)));
  // Too big for the inset monitor: left as it is.
  URect big(0, 0, 1910, 100);
  // The inset leaves 1900 pixels across, 10 too few.
  EXPECT_FALSE(UDesktopMonitors::keepRectOnMonitor(UPoint(100, 100), big, 10));
}

TEST_F(Monitors, OneMonitorOrAFailedEnumeration) {
  // Keeps the left monitor, which is not primary. The screen then comes from the full-screen
  // metrics, 1920 by 1050 at the origin, and not from that monitor's own rectangle.
  fake_.monitors.resize(1);
  UDesktopMonitors::updateMonitorCount();
  EXPECT_TRUE(UDesktopMonitors::getScreenRect().equals(URect(0, 0, 1920, 1050)));
  EXPECT_EQ(UDesktopMonitors::getMonitorIndexAt(UPoint(-5, 5)), 0);
  fake_.fails = true;
  URect r;
  // With no monitors to be had, even index 0 gets the desktop frame.
  EXPECT_TRUE(UDesktopMonitors::getMonitorRect(0, r, true));
  EXPECT_TRUE(r.equals(URect(0, 0, 1920, 1050)));
  EXPECT_EQ(UDesktopMonitors::getPrimaryMonitorIndex(), 0);
}

TEST_F(Monitors, TheTableStopsAtItsCapacity) {
  fake_.monitors.clear();
  for (int i = 0; i < 20; ++i) {
    // The primary monitor is the last of the twenty, beyond the table, so the search for it below
    // falls back to index 0.
    fake_.monitors.push_back(monitor(i * 100, 0, i * 100 + 100, 100, i == 19));
  }
  UDesktopMonitors::updateMonitorCount();
  URect r;
  EXPECT_TRUE(UDesktopMonitors::getMonitorRect(15, r, false));
  EXPECT_TRUE(r.equals(URect(1500, 0, 1600, 100)));
  // The sink stores the monitor that fills the table and refuses more in the same call, so the
  // next one is not even offered.
  EXPECT_EQ(fake_.offered, UDesktopMonitors::kCapacity);
  // The 17th monitor and beyond are not in the table.
  EXPECT_TRUE(UDesktopMonitors::getMonitorRect(17, r, false));
  EXPECT_TRUE(r.equals(UDesktopMonitors::getFrameRect()));
  EXPECT_EQ(UDesktopMonitors::getMonitorIndexAt(UPoint(1950, 50)), 0);
  EXPECT_EQ(UDesktopMonitors::getPrimaryMonitorIndex(), 0);
}

// One cell over the whole list; nothing selected.
class OneCellList : public UPopupListClient {
 public:
  // The view made here is released by the destructor.
  OneCellList() : UPopupListClient(new UView(URect(0, 0, 100, 100), "cell")) {}
  ~OneCellList() override { getListView()->release(); }
  bool hitTest(const UPoint&, int32_t* row, int32_t* column) override {
    *row = *column = 0;
    return true;
  }
  void setHighlight(int32_t, int32_t, bool) override {}
  bool getSelection(int32_t*, int32_t*) override { return false; }
};

// Where a pick list of 100 x 100 opened at the point lies on the screen; Escape ends it.
URect pickListRectAt(window_test_support::FakeSystem& system, const UPoint& point) {
  URect seen;
  // Runs inside the list's own loop. It waits until the list is visible, notes the rectangle once
  // and returns at once on later reads.
  system.onRead = [&seen](window_test_support::FakeSystem&) {
    UPopupListWindow* list = getCurrentPopupList();
    if (!list || !list->isVisible() || !seen.isEmpty()) return;
    RECT r;
    GetWindowRect(HWND(list->getNativeWindow()), &r);
    seen = URect(r.left, r.top, r.right, r.bottom);
    // Posted and not sent, so the list's loop takes the key after this hook has returned. The last
    // argument holds a repeat count of 1 and the scan code from bit 16 up.
    PostMessageA(HWND(list->getNativeWindow()), WM_KEYDOWN, VK_ESCAPE,
                 1 | (MapVirtualKeyA(VK_ESCAPE, 0) << 16));
  };
  OneCellList client;
  int32_t row = -1, column = -1;
  EXPECT_FALSE(client.runPopupList(point, &row, &column, 0));
  // The hook refers to a local of this function and must not outlive it.
  system.onRead = nullptr;
  return seen;
}

TEST_F(Monitors, PickListsKeep8PixelsInsideTheWorkAreaOfTheMonitorUnderThem) {
  // Two stand-in monitors side by side on the test display, the right one primary.
  fake_.monitors = {monitor(0, 0, 640, 1024, false), monitor(640, 0, 1280, 1024, true)};
  registerFrameworkEditing();
  registerDesktopService();
  EXPECT_EQ(getPopupMonitorCount(), 2);
  struct Case {
    UPoint point;
    URect placed;
  };
  // The left work area ends at 640 and 984; 8 pixels inside that is 632 and 976, so a list of 100
  // starts at 532 and 876. On the right 1280 - 8 gives 1272, and y 10 is already far enough in.
  // The last point moves to 640 + 8 and keeps its y.
  const Case cases[] = {
      {UPoint(600, 950), URect(532, 876, 632, 976)},   // the left monitor's corner
      {UPoint(1250, 10), URect(1172, 10, 1272, 110)},  // the right one's edge
      {UPoint(-500, 300), URect(648, 300, 748, 400)},  // on none: the primary one
  };
  std::unique_ptr<UController> controller = window_test_support::makeController();
  window_test_support::FakeSystem system;
  controller->setSystem(&system);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opened at " << c.point.x << "," << c.point.y);
    const URect seen = pickListRectAt(system, c.point);
    EXPECT_TRUE(seen.equals(c.placed))
        << seen.left << "," << seen.top << "," << seen.right << "," << seen.bottom;
  }
  // The system is declared after the controller and is destroyed before it, so the controller must
  // let go of it first.
  controller->setSystem(nullptr);

  // Without the desktop's monitors: one monitor.
  setPopupMonitors(UPopupMonitors());
  EXPECT_EQ(getPopupMonitorCount(), 1);
  // The popup monitors are shared by the whole program, so the desktop's are put back for the
  // tests that follow.
  registerDesktopService();
}

TEST(LiveMonitors, XvfbHasOneScreen) {
  // Counts again from the real system, so the result does not depend on the tests that ran before.
  EXPECT_EQ(UDesktopMonitors::updateMonitorCount(), 1);
  URect r;
  EXPECT_TRUE(UDesktopMonitors::getMonitorRect(0, r, false));
  EXPECT_FALSE(r.isEmpty());
  EXPECT_EQ(UDesktopMonitors::getPrimaryMonitorIndex(), 0);
}

}  // namespace monitor_tests
