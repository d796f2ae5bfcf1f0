/*
 * Checks popup windows against real Win32 windows and a real message loop, while a fake clock
 * supplies the time. The rig plugs the fake system into the controller; a test then opens a popup,
 * moves the ticks or posts a message, and reads the outcome from the popup, the controller or the
 * native handle. Closing a popup gives up the reference that came with new, so a test that looks
 * at a popup after it closed must add its own reference first.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "framework/controls/PopupWindow.h"
#include "framework/controls/Registration.h"
#include "framework/views/BaseView.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace popup_window_tests {

using window_test_support::FakeSystem;
using window_test_support::makeController;
using window_test_support::pumpUntil;

// The system is declared after the controller and so is destroyed before it. The destructor body
// runs ahead of both and unhooks the system, or the controller would be torn down with a pointer
// to a dead object.
struct PopupRig {
  std::unique_ptr<UController> controller = makeController();
  FakeSystem system;
  PopupRig() {
    registerFrameworkControls();
    controller->setSystem(&system);
  }
  ~PopupRig() { controller->setSystem(nullptr); }
};

TEST(UPopupWindow, AnEmptyFrameOpensAt50By50AsWindowKind3) {
  PopupRig rig;
  ASSERT_NE(UBaseView::getWindowCreatorName(UBaseView::kPopup), nullptr);
  EXPECT_STREQ(UBaseView::getWindowCreatorName(UBaseView::kPopup), "UPopupWindow");
  auto* popup = new UPopupWindow(URect(), 0, nullptr);
  ASSERT_NE(popup->getNativeWindow(), nullptr);
  EXPECT_TRUE(popup->getFrameRect().equals(URect(50, 50, 100, 100)));
  HWND native = HWND(popup->getNativeWindow());
  char className[64] = {};
  GetClassNameA(native, className, sizeof className);
  EXPECT_STREQ(className, UPopupWindow::kClassName);
  EXPECT_TRUE(GetWindowLongA(native, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongA(native, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  popup->open();
  RECT client;
  GetClientRect(native, &client);
  POINT origin{0, 0};
  ClientToScreen(native, &origin);
  // The client area measures 100 - 50 = 50 each way and starts at the frame's own corner, so with
  // flags 0 no border takes space from the frame.
  EXPECT_EQ(client.right, 50);
  EXPECT_EQ(client.bottom, 50);
  EXPECT_EQ(origin.x, 50);
  EXPECT_EQ(origin.y, 50);
  EXPECT_TRUE(popup->isKindOf("UPopupWindow"));
  EXPECT_TRUE(popup->isKindOf("UWindow"));
  popup->close();  // releases it
}

TEST(UPopupWindow, AutoCloseFollowsTheClockAndZeroDisarms) {
  PopupRig rig;
  auto* popup = new UPopupWindow(URect(200, 200, 260, 230), 0, nullptr);
  popup->addRef();  // kept to read its state after it closed
  popup->open();
  popup->setAutoCloseDelay(300);
  // One tick short of the 300 must leave the popup open; from 300 on, the loop's own idle call may
  // close it.
  rig.system.ticks += 299;
  popup->onIdle(0);  // the loop's idle call would move the fake clock by its own pauses
  EXPECT_TRUE(popup->isVisible()) << "before the delay";
  rig.system.ticks += 1;
  EXPECT_TRUE(pumpUntil(*rig.controller, [&] { return !popup->isVisible(); }));
  popup->release();

  auto* kept = new UPopupWindow(URect(200, 200, 260, 230), 0, nullptr);
  kept->open();
  kept->setAutoCloseDelay(100);
  kept->setAutoCloseDelay(0);
  rig.system.ticks += 5000;
  // The predicate is never true, so the loop runs to its bound of 20. A timer still armed with 100
  // would be long overdue after 5000 ticks and would close the popup here.
  pumpUntil(*rig.controller, [] { return false; }, 20);
  EXPECT_TRUE(kept->isVisible()) << "disarmed";
  EXPECT_FALSE(kept->getStateFlags() & UPopupWindow::kAutoCloseArmed);
  kept->close();
}

TEST(UPopupWindow, DeactivationEndsThePopupLoop) {
  PopupRig rig;
  auto* popup = new UPopupWindow(URect(), UPopupWindow::kDialogFrame, "note");
  popup->addRef();
  popup->open();
  // Posted rather than sent, so the message waits in the queue until runPopupLoop takes it and has
  // a reason to return.
  PostMessageA(HWND(popup->getNativeWindow()), WM_ACTIVATE, WA_INACTIVE, 0);
  runPopupLoop(popup);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(getCurrentPopup(), nullptr);
  EXPECT_EQ(rig.controller->getBlockingPopup(), nullptr);
  EXPECT_EQ(popup->getRefCount(), 1) << "only the test's reference is left";
  popup->release();
}

TEST(UPopupWindow, ABlockingPopupKeepsTheFocusWhereItIs) {
  PopupRig rig;
  auto* popup = new UPopupWindow(URect(), 0, nullptr);
  popup->open();
  UWindow other(URect(0, 0, 30, 30), "other");
  UView* view = new UView(URect(0, 0, 10, 10), "field");
  other.addSubView(view);
  other.setFocusView(view);
  // The same focusWindow call is made twice with only the blocking popup changed, which shows that
  // the block, not the window's setup, kept the focus away.
  rig.controller->setBlockingPopup(popup);
  rig.controller->focusWindow(&other);
  EXPECT_NE(rig.controller->getFocusView(), view);
  rig.controller->setBlockingPopup(nullptr);
  rig.controller->focusWindow(&other);
  EXPECT_EQ(rig.controller->getFocusView(), view);
  popup->close();
}

TEST(UPopupWindow, ATextPopupReplacesTheEarlierOnes) {
  PopupRig rig;
  UPopupWindow* first = showTextPopup("first note", 0);
  ASSERT_NE(first, nullptr);
  first->addRef();
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->getStateFlags() & UPopupWindow::kCloseOnDeactivate);
  UPopupWindow* second = showTextPopup("a second, longer note", 2000);
  EXPECT_FALSE(first->isVisible()) << "closed by the second";
  EXPECT_EQ(first->getRefCount(), 1);
  first->release();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(second->getStateFlags() & UPopupWindow::kAutoCloseArmed);
  ASSERT_EQ(second->getSubViewCount(), 1);
  const URect label = second->getSubView(0)->getFrameRect();
  EXPECT_EQ(label.left, 0);
  EXPECT_GT(label.getWidth(), 10) << "the text's width plus 5 pixels on both sides";
  RECT client;
  GetClientRect(HWND(second->getNativeWindow()), &client);
  EXPECT_EQ(client.right, label.getWidth()) << "the label fills the client area";
  EXPECT_TRUE(GetWindowLongA(HWND(second->getNativeWindow()), GWL_STYLE) & WS_DLGFRAME);
  second->close();
}

}  // namespace popup_window_tests
