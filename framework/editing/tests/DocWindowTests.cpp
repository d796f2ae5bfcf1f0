// Document windows as MDI children (mode 0) and as top-level windows (mode 1): placement, native
// styles, activation through WM_MDIACTIVATE and the document plane, focus after the last window,
// and a native window that cannot be made.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/editing/DocWindow.h"
#include "framework/editing/tests/WindowModeRig.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace doc_window_tests {

class CountingDoc : public UDocWindow {
 public:
  CountingDoc(const URect& frame, uint32_t style, const char* title)
      : UDocWindow(frame, style, title) {}
  // Counts the call before the base class acts, so an activation that changes nothing is counted
  // as well.
  void activate() override {
    ++activated;
    UDocWindow::activate();
  }
  void deactivate() override {
    ++deactivated;
    UDocWindow::deactivate();
  }
  int activated = 0;
  int deactivated = 0;
};

class DocWindows : public editing_test_support::WindowModes {
 protected:
  DocWindows() : WindowModes("RxDocWindowTests") {}
  // Without arguments the frame is empty, so the window gets the default place and size.
  CountingDoc* make(const URect& frame = URect(), uint32_t style = UWindow::kCaption) {
    return keep(new CountingDoc(frame, style, "doc"));
  }
};

TEST_P(DocWindows, AnEmptyRectangleOpensAt50With450By350Hidden) {
  // Three ways to be empty: all zero, no width (10 to 10), and a negative height (10 to 5). One
  // bad dimension is enough, and the good one is then ignored too: a width of 290 still becomes
  // 450.
  for (const URect& empty : {URect(), URect(10, 10, 10, 200), URect(10, 10, 300, 5)}) {
    CountingDoc* w = make(empty, UWindow::kCaption | UWindow::kSizable);
    HWND native = w->getNativeWindow();
    ASSERT_NE(native, nullptr);
    POINT origin{0, 0};
    ClientToScreen(native, &origin);
    // An MDI child is placed relative to the MDI client window, so its screen position is mapped
    // back to the parent. A top-level window has no parent and keeps screen coordinates.
    if (HWND parent = GetParent(native)) ScreenToClient(parent, &origin);
    EXPECT_EQ(origin.x, 50);
    EXPECT_EQ(origin.y, 50);
    RECT client;
    GetClientRect(native, &client);
    EXPECT_EQ(client.right, 450);
    EXPECT_EQ(client.bottom, 350);
    EXPECT_EQ(w->getWidth(), 450);
    EXPECT_EQ(w->getHeight(), 350);
    // The window is filed at the front of the plane below although it stays hidden until it is
    // opened.
    EXPECT_FALSE(IsWindowVisible(native));
    EXPECT_EQ(GetWindowLongPtrA(native, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(w));
    EXPECT_NE(w->getToolTipWindow(), nullptr);
    EXPECT_EQ(documentPlane().front(), w);
    const bool mdiChild = (GetWindowLongPtrA(native, GWL_EXSTYLE) & WS_EX_MDICHILD) != 0;
    EXPECT_EQ(mdiChild, GetParam() == UController::kMdiFrame);
    if (mdiChild) {
      // The parent is the client window inside the frame, not the frame itself.
      EXPECT_EQ(GetParent(native), controller_->getMDIClientWindow());
    }
  }
}

TEST_P(DocWindows, StyleFlagsBecomeNativeStyles) {
  struct Case {
    uint32_t flags;
    DWORD style;
  };
  // For a pop-up, the caption flag yields only the system menu and the sizable flag yields
  // nothing, but WS_CLIPCHILDREN stays.
  const Case cases[] = {
      {0, WS_CLIPCHILDREN},
      {UWindow::kCaption, WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU},
      {UWindow::kCaptionOnly | UWindow::kSizable, WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME},
      {UWindow::kCaptionSystemMenu | UWindow::kMaximizable | UWindow::kMinimizable,
       WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX},
      {UDocWindow::kPopupKind | UWindow::kCaption, WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU},
      {UDocWindow::kPopupKind | UWindow::kSizable, WS_POPUP | WS_CLIPCHILDREN},
  };
  // Limits the comparison with the live window to the bits in the table, since Windows adds others
  // such as WS_CLIPSIBLINGS.
  const DWORD checked = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                        WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    uint32_t style = 0, ex = 0;
    UDocWindow::getNativeStyles(c.flags, GetParam(), style, ex);
    EXPECT_EQ(style, c.style);
    const bool popup = (c.flags & UDocWindow::kPopupKind) != 0;
    // Here the extended style of a pop-up depends on the mode alone: a taskbar window in mode 1, a
    // tool window in mode 0. Framed windows are MDI children in mode 0.
    const DWORD wantedEx = popup ? (GetParam() == 1 ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW)
                                 : (GetParam() == 0 ? WS_EX_MDICHILD
                                                    : WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
    EXPECT_EQ(ex, wantedEx);
    if (popup && GetParam() == UController::kMdiFrame) continue;  // not an MDI child
    // Windows gives every overlapped top-level window a caption.
    if (!popup && !(style & WS_CAPTION) && GetParam() == UController::kSingleFrame) continue;
    CountingDoc* w = make(URect(20, 20, 220, 170), c.flags);
    ASSERT_NE(w->getNativeWindow(), nullptr);
    EXPECT_EQ(DWORD(GetWindowLongPtrA(w->getNativeWindow(), GWL_STYLE)) & checked, c.style);
  }
  CountingDoc* grip = make(URect(20, 20, 220, 170), UWindow::kCaption | UWindow::kSizable |
                                                        UWindow::kSizeGrip);
  ASSERT_NE(grip->getSizeGrip(), nullptr);
  RECT r;
  GetWindowRect(grip->getSizeGrip(), &r);
  // GetWindowRect gives screen coordinates; the two corners are mapped as a pair of points into
  // the window's client area, so they can be compared with its size.
  MapWindowPoints(nullptr, grip->getNativeWindow(), reinterpret_cast<POINT*>(&r), 2);
  const int side = GetSystemMetrics(SM_CXHSCROLL);
  // The frame asked for is 200 by 150, so the grip ends exactly at the lower right corner of the
  // client area, one scroll bar wide.
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 150);
  EXPECT_EQ(r.right - r.left, side);
  // A window without the size grip flag gets no grip.
  EXPECT_EQ(make()->getSizeGrip(), nullptr);
}

TEST_P(DocWindows, MdiActivateActsOnlyForTheWindowBeingActivatedAndNotWhileModal) {
  CountingDoc* a = make();
  CountingDoc* b = make();
  EXPECT_EQ(a->deactivated, 1) << "the newer window took the front";
  ASSERT_EQ(documentPlane().front(), b);
  HWND na = a->getNativeWindow(), nb = b->getNativeWindow();
  // Making the second window already moved the front and was counted, so the counters start again
  // from zero.
  a->activated = a->deactivated = b->activated = b->deactivated = 0;

  // Arriving at the window being deactivated: nothing.
  EXPECT_EQ(SendMessageA(nb, WM_MDIACTIVATE, WPARAM(nb), LPARAM(na)), 0);
  EXPECT_EQ(a->activated + a->deactivated + b->activated + b->deactivated, 0);
  EXPECT_EQ(documentPlane().front(), b);

  // The same message at the window gaining activation does all the work: a is activated, and b is
  // deactivated as it loses the front.
  EXPECT_EQ(SendMessageA(na, WM_MDIACTIVATE, WPARAM(nb), LPARAM(na)), 0);
  EXPECT_EQ(b->deactivated, 1);
  EXPECT_EQ(a->activated, 1);
  EXPECT_EQ(documentPlane().front(), a);

  // While b runs modally its activation is not taken.
  controller_->beginModalWindow(b);
  // Starting the modal run may itself activate b, so its counter is cleared before the message
  // under test.
  b->activated = 0;
  EXPECT_EQ(SendMessageA(nb, WM_MDIACTIVATE, WPARAM(na), LPARAM(nb)), 0);
  EXPECT_EQ(b->activated, 0);
  // Ends the modal run and the floating state, so that the controller is not left with b in either
  // role.
  controller_->endModalWindow(b);
  controller_->setFloatingWindow(b, false);
}

TEST_P(DocWindows, ActivatingTheFrontWindowAgainKeepsThePlaneOrder) {
  CountingDoc* a = make();
  CountingDoc* b = make();
  CountingDoc* c = make();
  // The plane lists the newest window first.
  const std::vector<UWindow*> order{c, b, a};
  EXPECT_EQ(documentPlane(), order);
  c->activate();
  EXPECT_EQ(documentPlane(), order);
  a->activate();
  // Only the activated window moves; the others keep their relative order, so c, b, a becomes a,
  // c, b.
  EXPECT_EQ(documentPlane(), (std::vector<UWindow*>{a, c, b}));
  a->activate();
  EXPECT_EQ(documentPlane(), (std::vector<UWindow*>{a, c, b}));
}

class RecordingMenuBar : public UMenuBarLink {
 public:
  void buildNativeMenu() override {}
  // The one call this stand-alone bar observes; the rest satisfy the interface and do nothing.
  void releaseNativeMenu() override { ++released; }
  void handleCommand(intptr_t, int) override {}
  void handleMenuSelect(void*, void*) override {}
  bool runShortcut(const UKeyCode&) override { return false; }
  int released = 0;
};

class Holder : public CmObject {
 public:
  // Counts in an integer the test owns, because the object itself is gone when the count is read.
  explicit Holder(int& gone) : gone_(gone) {}
  ~Holder() override { ++gone_; }
  int& gone_;
};

TEST_P(DocWindows, TheFrameTakesTheFocusAfterTheLastWindowAndTheMenuBarIsReleased) {
  ASSERT_NE(controller_->getFrameWindow(), nullptr);
  auto* w = new CountingDoc(URect(), UWindow::kCaption, "last");
  RecordingMenuBar bar;
  int holderGone = 0;
  // The bar is a local, so its lifetime is not the window's concern. The holder is a separate
  // object whose only reference goes to the window, and its destruction shows that the window let
  // go.
  w->setMenuBar(&bar, new Holder(holderGone));
  w->open();
  SetFocus(w->getNativeWindow());
  // Kept for the check after the release, when the window object can no longer be asked.
  HWND native = w->getNativeWindow();
  w->close();
  w->release();
  EXPECT_FALSE(IsWindow(native));
  // Exactly one release of the native menu is expected over closing and releasing together.
  EXPECT_EQ(bar.released, 1);
  EXPECT_EQ(holderGone, 1);
  // The MDI frame hands its focus on to its client window.
  HWND focus = GetFocus();
  EXPECT_TRUE(focus == controller_->getFrameWindow() ||
              (focus && focus == controller_->getMDIClientWindow()))
      << focus;
  EXPECT_TRUE(documentPlane().empty());
}

// Has the signature of a native creator and returns no handle, as a failed window creation would.
UNativeWindow refuse(uint32_t, const char*, const char*, uint32_t, int, int, int, int,
                     UNativeWindow) {
  return nullptr;
}

TEST_P(DocWindows, AWindowThatCannotBeMadeSaysSoAndTouchesNoHandle) {
  CountingDoc* before = make();
  // The creator is shared by all document windows, so it is replaced for this one construction
  // only and put back at once.
  UDocWindow::setNativeCreator(&refuse);
  // A size grip is requested on purpose: with no native window to hold them, neither it nor the
  // tooltip window may be made.
  auto* failed = new CountingDoc(URect(), UWindow::kCaption | UWindow::kSizable | UWindow::kSizeGrip,
                                 "failed");
  UDocWindow::setNativeCreator(nullptr);
  EXPECT_EQ(failed->getNativeWindow(), nullptr);
  EXPECT_EQ(failed->getToolTipWindow(), nullptr);
  EXPECT_EQ(failed->getSizeGrip(), nullptr);
  EXPECT_FALSE(failed->open());
  EXPECT_EQ(documentPlane(), std::vector<UWindow*>{before}) << "never filed";
  // The failed window never took the front, so the window there was not deactivated.
  EXPECT_EQ(before->deactivated, 0);
  // Releasing a window that was never filed must leave the plane and the other window's handle as
  // they were.
  failed->release();
  EXPECT_EQ(documentPlane(), std::vector<UWindow*>{before});
  EXPECT_TRUE(IsWindow(before->getNativeWindow()));
}

TEST_P(DocWindows, ANewWindowMakesTheApplicationSchemeCurrent) {
  UScheme* application = UScheme::getApplicationScheme();
  ASSERT_NE(application, nullptr);
  auto* other = new UScheme;
  UScheme::setCurrent(other);
  other->release();
  // The test has given up its own reference, so the scheme now depends on being current.
  EXPECT_EQ(UScheme::getCurrent(), other);
  // Construction is enough to switch the scheme; the window is neither opened nor activated by the
  // test.
  make();
  EXPECT_EQ(UScheme::getCurrent(), application);
}

// Each test runs in both modes, and the expectations that differ branch on GetParam().
INSTANTIATE_TEST_SUITE_P(Modes, DocWindows, ::testing::Values(0, 1));

}  // namespace doc_window_tests
