/*
 * Checks how a window is moved and resized by the mouse, with cursor, buttons and Esc supplied by
 * a fake system and the result read back as the native window's outer rectangle. Each test opens a
 * panel in the style it needs, places the cursor, then calls the mover or sends window messages. A
 * resize runs to its end inside one call, so its script has to be loaded beforehand. A move stays
 * open between calls: it is started, follows the cursor at each moveWindow, and lasts until
 * endMove or the button's release.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/lists/WindowMover.h"
#include "framework/views/Cursor.h"
#include "framework/views/Desktop.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/WindowSnapper.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace window_mover_tests {

using namespace window_test_support;

// A mouse that follows a script: every button read takes the next step.
struct Step {
  UPoint cursor;
  // Held by default, so a step that gives only a point continues the drag; a step with 0 is the
  // release.
  int buttons = 1;
  bool escape = false;
};

// Stands in for the mouse during a resize loop, which polls inside a single call and leaves the
// test no chance to change the cursor in between.
struct ScriptedSystem : FakeSystem {
  std::vector<Step> script;
  size_t next = 0;
  int readMouseButtons() override {
    // A used-up script reads as all buttons up, which ends a polling loop even when the script has
    // no release step. The comma expression stores 0 in buttons and returns 0.
    if (next >= script.size()) return buttons = 0, 0;
    const Step& step = script[next++];
    // Cursor and Esc are set before the buttons are returned, so whoever polls the buttons sees
    // the position and key of the same step.
    cursor = step.cursor;
    escape = step.escape;
    buttons = step.buttons;
    return buttons;
  }
  void run(std::vector<Step> steps) {
    script = std::move(steps);
    next = 0;
  }
};

constexpr uint32_t kResizable = UWindowMover::kResizableStyle;
constexpr uint32_t kMovable = UWindowMover::kMovableStyle;

class Mover : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    mover_ = createWindowMover();
  }
  void TearDown() override {
    // open() stores the panel before its assertions, so a panel that failed to open is still
    // closed and released here. The panel goes first, while mover and controller still exist.
    if (panel_) {
      panel_->close();
      panel_->release();
    }
    // Also reached after the size handle test has destroyed the mover itself, so a second call has
    // to be harmless.
    destroyWindowMover();
    controller_.reset();
    deletePlacement();
  }
  void open(uint32_t style) {
    panel_ = new UPanel(URect(300, 200, 560, 380), style, "moved");
    ASSERT_TRUE(panel_->open());
    ASSERT_NE(panel_->getNativeWindow(), nullptr);
  }
  // Screen coordinates with the frame included, unlike the panel's getSize, which is the client
  // size.
  RECT outer() const {
    RECT r{};
    GetWindowRect(panel_->getNativeWindow(), &r);
    return r;
  }
  // A left press at the screen point, as the window code records it.
  void press(const UPoint& at) {
    system_.cursor = at;
    controller_->setEventMouseButtons(1);
    controller_->setMouseDownPosition(at, 0);
  }
  ScriptedSystem system_;
  std::unique_ptr<UController> controller_;
  UWindowMover* mover_ = nullptr;
  UPanel* panel_ = nullptr;
};

TEST_F(Mover, ZonesCursorsAndTheirTable) {
  struct Zone {
    int zoneX, zoneY, cursor;
  };
  // Corners whose two signs agree share cursor 7, corners with opposite signs share 8; a lone
  // horizontal zone gives 5 and a lone vertical one 6.
  const Zone table[] = {{0, 0, 0},  {-1, 0, 5}, {1, 0, 5},  {0, -1, 6}, {0, 1, 6},
                        {-1, -1, 7}, {1, 1, 7}, {-1, 1, 8}, {1, -1, 8}};
  for (const Zone& z : table) EXPECT_EQ(UWindowMover::cursorIdFor(z.zoneX, z.zoneY), z.cursor);
  open(kResizable);
  const RECT r = outer();
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  struct At {
    UPoint point;
    int zoneX, zoneY;
  };
  // Points relative to the outer window's corner, on both sides of the zone's limit: 3 pixels from
  // the left or right edge is inside, 5 is outside.
  const At points[] = {{UPoint(3, 50), -1, 0}, {UPoint(5, 50), 0, 0}, {UPoint(w - 3, 50), 1, 0},
                       {UPoint(w - 5, 50), 0, 0}, {UPoint(50, 2), 0, -1}, {UPoint(2, h - 2), -1, 1}};
  for (const At& at : points) {
    SCOPED_TRACE(at.point.x * 1000 + at.point.y);
    // 9 is no zone, so an output that getZones leaves unwritten shows up as a mismatch.
    int zx = 9, zy = 9;
    mover_->getZones(panel_, at.point, zx, zy);
    EXPECT_EQ(zx, at.zoneX);
    EXPECT_EQ(zy, at.zoneY);
    const bool set = mover_->setCursorFor(panel_, at.point);
    EXPECT_EQ(set, at.zoneX != 0 || at.zoneY != 0);
    // onMouseEnter takes local coordinates, so the window-relative point goes through screen
    // coordinates first.
    UPoint local(r.left + at.point.x, r.top + at.point.y);
    panel_->screenToLocal(local);
    EXPECT_EQ(panel_->onMouseEnter(local), set) << "the mouse entering there";
    if (set) {
      UCursor* expected = getResourceCursor(UWindowMover::cursorIdFor(at.zoneX, at.zoneY));
      EXPECT_EQ(controller_->getCursor(), expected);
      expected->release();
    }
  }
}

TEST_F(Mover, AClickThreePixelsInsideTheLeftEdgeDragsThatEdge) {
  open(kResizable | kMovable);
  const RECT r = outer();
  press(UPoint(r.left + 3, r.top + 60));
  // The press point, then 20 pixels left and 10 down, then the release. Only the horizontal zone
  // is hit, so the left edge moves by 20 and the 10 pixels down change nothing.
  system_.run({{UPoint(r.left + 3, r.top + 60)}, {UPoint(r.left - 17, r.top + 70)}, {UPoint(r.left - 17, r.top + 70), 0}});
  EXPECT_TRUE(mover_->mouseDown(panel_));
  RECT now = outer();
  EXPECT_EQ(now.left, r.left - 20);
  EXPECT_EQ(now.right, r.right) << "only the dragged edge moves";
  EXPECT_EQ(now.top, r.top);
  EXPECT_EQ(now.bottom, r.bottom);
  EXPECT_EQ(mover_->getState() & UWindowMover::kMoving, 0u) << "a resize, not a move";

  // Five pixels in: no zone, so the window moves instead.
  const RECT before = outer();
  // mouseDown only starts the move here. The cursor then goes from 5 to 35 across and from 60 to
  // 70 down, so moveWindow shifts the window by 30 and 10.
  press(UPoint(before.left + 5, before.top + 60));
  EXPECT_TRUE(mover_->mouseDown(panel_));
  EXPECT_NE(mover_->getState() & UWindowMover::kMoving, 0u);
  system_.cursor = UPoint(before.left + 35, before.top + 70);
  mover_->moveWindow(panel_);
  now = outer();
  EXPECT_EQ(now.left, before.left + 30);
  EXPECT_EQ(now.top, before.top + 10);
  mover_->endMove(panel_);
  EXPECT_EQ(mover_->getState() & UWindowMover::kMoving, 0u);
}

TEST_F(Mover, EscRestoresAndTheLimitsHoldTheDraggedEdge) {
  open(kResizable);
  const RECT r = outer();
  // The cursor at the time of the call is the start of the drag, and the steps are measured from
  // it. The first step enlarges the window, the second holds the button with Esc down.
  system_.cursor = UPoint(r.right - 1, r.bottom - 1);
  system_.run({{UPoint(r.right + 40, r.bottom + 30)}, {UPoint(r.right + 40, r.bottom + 30), 1, true}});
  EXPECT_TRUE(mover_->resizeLoop(panel_, 1, 1));
  RECT now = outer();
  EXPECT_EQ(now.right, r.right);
  EXPECT_EQ(now.bottom, r.bottom) << "Esc restores the start";

  // Limits are client sizes; the outer frame keeps its border on top of them.
  const int32_t borderX = (r.right - r.left) - panel_->getSize().x;
  // Left and top are the smallest client size, right and bottom the largest: 200 x 100 up to 300 x
  // 250.
  panel_->setSizeLimits(URect(200, 100, 300, 250));
  const RECT limited = outer();
  struct Case {
    int zoneX;
    int32_t dx;
    int32_t width;
  };
  // Each case starts at a client width of 250. Dragging the right edge by -500 would give -250 and
  // is held at 200; dragging the left edge by -500 would give 750 and is held at 300.
  const Case cases[] = {{1, -500, 200}, {1, 500, 300}, {-1, 500, 200}, {-1, -500, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoneX * 1000 + c.dx);
    panel_->setSize(UPoint(250, 150));
    const RECT start = outer();
    // The cursor starts at the left edge even when the right one is dragged, because only its
    // distance from the start counts.
    system_.cursor = UPoint(start.left, start.top + 50);
    system_.run({{UPoint(start.left + c.dx, start.top + 50)}});
    EXPECT_TRUE(mover_->resizeLoop(panel_, c.zoneX, 0));
    now = outer();
    EXPECT_EQ(now.right - now.left, c.width + borderX);
    if (c.zoneX < 0) {
      EXPECT_EQ(now.right, start.right) << "the right edge stays";
    } else {
      EXPECT_EQ(now.left, start.left) << "the left edge stays";
    }
  }
  (void)limited;
  // Zone 0, 0 names no edge, so there is nothing to resize.
  EXPECT_FALSE(mover_->resizeLoop(panel_, 0, 0));
}

TEST_F(Mover, MaximizedWindowsAreLeftAloneAndADisabledMoverStillResizes) {
  open(kResizable | kMovable | UWindow::kMaximizable);
  panel_->maximize(true);
  // Whether the window really maximizes is up to the window system, so these checks run only if it
  // did. The points lie 2 pixels inside the left edge, which would otherwise be a resize zone.
  if (panel_->isMaximized()) {
    const RECT r = outer();
    press(UPoint(r.left + 2, r.top + 60));
    EXPECT_FALSE(mover_->mouseDown(panel_));
    EXPECT_FALSE(mover_->setCursorFor(panel_, UPoint(2, 60)));
    panel_->maximize(false);
  }
  EXPECT_TRUE(mover_->disable());
  EXPECT_FALSE(mover_->disable()) << "answers the previous state";
  const RECT r = outer();
  press(UPoint(r.left + 100, r.top + 60));
  EXPECT_TRUE(mover_->mouseDown(panel_)) << "movable: taken";
  EXPECT_EQ(mover_->getState() & UWindowMover::kMoving, 0u) << "but no move starts";
  system_.cursor = UPoint(r.left + 150, r.top + 90);
  mover_->moveWindow(panel_);
  EXPECT_EQ(outer().left, r.left);
  system_.cursor = UPoint(r.right - 1, r.top + 60);
  system_.run({{UPoint(r.right + 19, r.top + 60)}});
  EXPECT_TRUE(mover_->resizeLoop(panel_, 1, 0));
  EXPECT_EQ(outer().right, r.right + 20);
  // Like disable, enable answers the state before the call, which was still disabled.
  EXPECT_FALSE(mover_->enable());
}

TEST_F(Mover, AMoveStopsAtTheScreenEdgeAndPostedInputDrivesIt) {
  open(kMovable);
  const RECT r = outer();
  press(UPoint(r.left + 50, r.top + 20));
  mover_->beginMove(panel_);
  const URect screen = UDesktop::getScreenRect();
  system_.cursor = UPoint(screen.right + 500, r.top + 20);
  mover_->moveWindow(panel_);
  // The press was 50 pixels right of the window's left edge and that distance is kept, so a cursor
  // held at screen.right puts the left edge at screen.right - 50.
  EXPECT_EQ(outer().left, screen.right - 50) << "the cursor is held at the screen's edge";
  system_.cursor = UPoint(screen.left - 500, r.top + 20);
  mover_->moveWindow(panel_);
  // Wine keeps a top-level window's left edge at 0 or right of it; never beyond the edge's place.
  EXPECT_GE(outer().left, screen.left - 50);
  EXPECT_LE(outer().left, screen.left);
  mover_->endMove(panel_);

  // The window code: an untaken click starts the move, a move with the button follows it, the
  // release ends it.
  const RECT start = outer();
  HWND native = panel_->getNativeWindow();
  POINT client{40, 30};
  ClientToScreen(native, &client);
  system_.cursor = UPoint(client.x, client.y);
  system_.buttons = 1;
  system_.script.clear();
  // One step with the button held, for a read made while the press is handled; a second read would
  // find the script used up and answer 0.
  system_.script.push_back(Step{UPoint(client.x, client.y), 1, false});
  system_.next = 0;
  SendMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
  EXPECT_NE(mover_->getState() & UWindowMover::kMoving, 0u);
  system_.cursor = UPoint(client.x + 25, client.y + 15);
  // The message still carries the press point 40, 30. The window follows the system's cursor,
  // which has gone 25 right and 15 down.
  SendMessageA(native, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 30));
  EXPECT_EQ(outer().left, start.left + 25);
  EXPECT_EQ(outer().top, start.top + 15);
  SendMessageA(native, WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
  EXPECT_EQ(mover_->getState() & UWindowMover::kMoving, 0u);
}

TEST_F(Mover, TheSizeHandleResizesFromItsCornerWhenThereIsAMover) {
  open(kResizable);
  auto* handle = new USizeHandle(URect(240, 160, 256, 176), 1, 1);
  panel_->addSubView(handle);
  EXPECT_STREQ(handle->getClassName(), "UView");
  const RECT r = outer();
  system_.cursor = UPoint(r.right - 4, r.bottom - 4);
  // From 4 pixels inside the corner to 26 and 16 outside it: the right edge moves by 30, the
  // bottom by 20.
  system_.run({{UPoint(r.right + 26, r.bottom + 16)}});
  EXPECT_TRUE(handle->onMouseDown(UPoint(8, 8)));
  EXPECT_EQ(outer().right, r.right + 30);
  EXPECT_EQ(outer().bottom, r.bottom + 20);
  EXPECT_TRUE(handle->onMouseEnter(UPoint(8, 8)));
  UCursor* diagonal = getResourceCursor(7);
  EXPECT_EQ(controller_->getCursor(), diagonal);
  diagonal->release();
  destroyWindowMover();
  // Destroying the mover also leaves no window snapper installed.
  EXPECT_EQ(UWindowSnapper::get(), nullptr);
  EXPECT_FALSE(handle->onMouseDown(UPoint(8, 8))) << "no mover, no resize";
}

}  // namespace window_mover_tests
