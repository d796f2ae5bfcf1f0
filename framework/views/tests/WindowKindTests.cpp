// Window kinds under Wine: open and close with a veto, state kept by state key, the shared
// message handling, panels, child windows inside a foreign window, tooltips.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Colors.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace window_kind_tests {

using namespace window_test_support;

// Records the messages it is sent and answers from a table.
class Controller : public CmObject {
 public:
  // The name is recorded before the lookup, so count() also sees messages that have no answer. The
  // first matching entry in the table decides, and 0 is returned when none matches.
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    for (const auto& answer : answers) {
      if (answer.first == message.getName()) return answer.second;
    }
    return 0;
  }
  std::vector<std::string> names;
  std::vector<std::pair<std::string, int>> answers;
  // Adds the result of each comparison as 0 or 1. A name that was not received gives 0, which the
  // tests use to show that a message was not sent.
  int count(const char* name) const {
    int n = 0;
    for (const auto& m : names) n += m == name;
    return n;
  }
};

// A view that records clicks and wheel distances.
class Target : public UView {
 public:
  explicit Target(const URect& frame) : UView(frame, "target") {}
  bool onMouseDown(const UPoint&) override {
    ++clicks;
    return true;
  }
  // Other messages return 0 and leave no trace, so distances holds one entry per wheel message, in
  // order of arrival.
  int notify(FMessage& message) override {
    if (!message.isName("Wheel")) return 0;
    distances.push_back(message.getInt64("Distance"));
    return 1;
  }
  int clicks = 0;
  std::vector<int64_t> distances;
};

// alpha has a meaning only while layered is true; readLayered leaves it at 0 for other windows.
struct Layered {
  bool layered;
  BYTE alpha;
};

Layered readLayered(HWND native) {
  Layered l{(GetWindowLongPtrA(native, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, 0};
  COLORREF key;
  DWORD flags;
  // The query fails for a window without WS_EX_LAYERED, so it is made only when the style is set.
  // key and flags are required outputs that are not used further.
  if (l.layered) GetLayeredWindowAttributes(native, &key, &l.alpha, &flags);
  return l;
}

// Points and rectangles become standard containers here so that the test macros can compare them
// whole and print both sides on a failure.
std::pair<int, int> xy(const UPoint& p) { return {p.x, p.y}; }
std::vector<int> ltrb(const URect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Size, location and opacity are each kept only by a window that has the matching style, so tests
// of stored state use all of them together.
constexpr uint32_t kKeeps = UWindow::kSizable | UWindow::kSaveSize | UWindow::kSaveLocation |
                            UWindow::kOpacityChangeable | UWindow::kCaption;

class Kinds : public ::testing::Test {
 protected:
  // The controller is given a plain pointer to system_, a member of the fixture. TearDown drops
  // the controller while system_ is still alive.
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
  }
  // Each window is closed and then loses the reference held by the fixture. This happens while the
  // controller still exists, because closing runs framework code.
  void TearDown() override {
    for (UWindow* w : windows_) {
      w->close();
      w->release();
    }
    // Must follow the loop above: closing a panel that has this state key writes the group again.
    // Removing it first would leave stored state behind for the next test.
    FDefaultPool::global().removeGroup("RxKeptPanel", 0);
    controller_.reset();
    deletePlacement();
  }
  // The panel is put on windows_, so a test must not release it itself. Frames are left, top,
  // right, bottom: the default one is 200 wide and 150 high.
  UPanel* panel(uint32_t style, const char* name = "panel", const URect& frame = URect(200, 200, 400, 350)) {
    auto* p = new UPanel(frame, style, name);
    windows_.push_back(p);
    return p;
  }
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  std::vector<UWindow*> windows_;
};

TEST_F(Kinds, OpenAndCloseWithAVetoByTheController) {
  UPanel* p = panel(UWindow::kCaption);
  Controller c;
  // An answer of -1 to "MsgCloseRequest" refuses the close; an unanswered request returns 0 and
  // lets it go on.
  c.answers = {{"MsgCloseRequest", -1}};
  p->setController(&c);
  ASSERT_TRUE(p->open());
  EXPECT_TRUE(IsWindowVisible(p->getNativeWindow()));
  EXPECT_EQ(UDesktop::get().getFront(UWindow::kPanelPlane), p);
  EXPECT_EQ(c.count("Before Open"), 1);

  // Refused through the close box, through "closeWindow" and directly.
  SendMessageA(p->getNativeWindow(), WM_CLOSE, 0, 0);
  FMessage closeWindow("closeWindow");
  // The result 1 says that the message was handled, not that the window closed: the controller
  // refuses this request as well.
  EXPECT_EQ(p->notify(closeWindow), 1);
  EXPECT_FALSE(p->requestClose());
  // One request for each of the three routes, so every route asks the controller. "Before Close"
  // is still at 0 because a refusal ends the close before that message is sent.
  EXPECT_EQ(c.count("MsgCloseRequest"), 3);
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(c.count("Before Close"), 0);

  // A child window that refuses keeps both open.
  UPanel* child = panel(UWindow::kCaption, "child");
  Controller childController;
  childController.answers = {{"MsgCloseRequest", -1}};
  child->setController(&childController);
  child->open();
  p->addChildWindow(child);
  // The panel's own controller no longer objects, so the refusal that follows can come only from
  // the child's controller.
  c.answers.clear();
  EXPECT_FALSE(p->requestClose());
  EXPECT_TRUE(p->isVisible());
  EXPECT_TRUE(child->isVisible());

  // With both vetoes gone, closing the parent takes the child along, and the panel plane ends up
  // empty.
  childController.answers.clear();
  SendMessageA(p->getNativeWindow(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(p->isVisible());
  EXPECT_FALSE(child->isVisible());
  EXPECT_FALSE(IsWindowVisible(p->getNativeWindow()));
  EXPECT_EQ(c.count("Before Close"), 1);
  EXPECT_EQ(UDesktop::get().getFront(UWindow::kPanelPlane), nullptr);
  // The controllers are locals of this test, while the panels live on until TearDown closes them
  // again. Unhooking them keeps the panels from calling destroyed objects.
  p->setController(nullptr);
  child->setController(nullptr);
}

TEST_F(Kinds, APanelsNewSizeMovesItsAttachedSubViewsOnce) {
  UPanel* p = panel(UWindow::kCaption);
  auto* stretched = new UView(URect(10, 10, 110, 60), "stretched");
  auto* corner = new UView(URect(150, 100, 170, 120), "corner");
  p->addSubView(stretched);
  p->addSubView(corner);
  // With the whole mask the view follows all four edges and stretches. With only right and bottom
  // it keeps its size and moves with that corner.
  stretched->setAttachment(UView::kAttachMask);
  corner->setAttachment(UView::kAttachRight | UView::kAttachBottom);
  p->open();
  const UPoint before = p->getSize();
  // The panel grows by 50 and 60. The stretched view goes from 100 x 50 to 150 x 110, and the
  // corner view moves from (150, 100) to (200, 160). If the change were applied twice, the width
  // would be 200 and the corner's left edge 250.
  p->setSize(UPoint(before.x + 50, before.y + 60));
  ASSERT_EQ(xy(p->getSize()), std::make_pair(int(before.x + 50), int(before.y + 60)));
  EXPECT_EQ(stretched->getWidth(), 150);
  EXPECT_EQ(stretched->getHeight(), 110);
  EXPECT_EQ(corner->getFrameRect().left, 200);
  EXPECT_EQ(corner->getFrameRect().top, 160);
  EXPECT_EQ(corner->getWidth(), 20);
}

TEST_F(Kinds, StateIsSavedAndRestoredByStateKey) {
  UPanel* first = panel(kKeeps);
  first->setStateKey("RxKeptPanel");
  first->open();
  first->setSize(UPoint(300, 180));
  first->moveTo(UPoint(120, 130));
  first->setOpacity(0.5f);
  // Closing is what writes the state, so the group is looked up only after this call.
  first->close();
  FDefaults* group = FDefaultPool::global().getGroup("RxKeptPanel", 0, false);
  ASSERT_NE(group, nullptr);
  auto* size = static_cast<UPoint*>(group->getObject("Size", "UPoint"));
  auto* location = static_cast<UPoint*>(group->getObject("Location", "UPoint"));
  ASSERT_TRUE(size && location);
  EXPECT_EQ(xy(*size), std::make_pair(300, 180));
  EXPECT_EQ(xy(*location), std::make_pair(120, 130));
  EXPECT_DOUBLE_EQ(group->getFloatValue("Opacity"), 0.5);

  // The frame differs from the stored values in both place and size (90 x 90 at 10, 10), so the
  // values expected below can only come from the stored state.
  UPanel* second = panel(kKeeps, "second", URect(10, 10, 100, 100));
  second->setStateKey("RxKeptPanel");
  second->open();
  EXPECT_EQ(xy(second->getSize()), std::make_pair(300, 180));
  EXPECT_EQ(xy(second->getPosition()), std::make_pair(120, 130));
  EXPECT_FLOAT_EQ(second->getOpacity(), 0.5f);
  // 0.5 * 255 is 127.5, and the fraction is cut off, which gives 127.
  EXPECT_EQ(readLayered(second->getNativeWindow()).alpha, 127);

  // Without the size and location styles nothing of them is restored.
  UPanel* plain = panel(UWindow::kSizable | UWindow::kCaption, "plain", URect(10, 10, 210, 160));
  plain->setStateKey("RxKeptPanel");
  plain->open();
  EXPECT_EQ(xy(plain->getSize()), std::make_pair(200, 150));
  // The opacity stays at 1 as well, since this window lacks kOpacityChangeable, although the group
  // holds 0.5.
  EXPECT_FLOAT_EQ(plain->getOpacity(), 1.0f);
}

// A stored number is brought into 0 to 1 when the window opens: 7 becomes 1 and -2 becomes 0. NaN,
// which no plain range comparison catches, counts as fully opaque. The native window is layered
// only when the result is below 1.
TEST_F(Kinds, StoredOpacityOutsideTheRangeIsClamped) {
  struct Case {
    double stored;
    float opacity;
    bool layered;
  };
  const Case cases[] = {{7.0, 1.0f, false}, {-2.0, 0.0f, true}, {NAN, 1.0f, false}, {0.25, 0.25f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The value is written anew in each round, before the panel opens. The panels of earlier
    // rounds stay open until TearDown, so their saving on close cannot overwrite it in between.
    FDefaultPool::global().getGroup("RxKeptPanel", 0, true)->setFloat("Opacity", c.stored);
    UPanel* p = panel(kKeeps);
    p->setStateKey("RxKeptPanel");
    p->open();
    EXPECT_FLOAT_EQ(p->getOpacity(), c.opacity);
    EXPECT_EQ(readLayered(p->getNativeWindow()).layered, c.layered);
  }
}

// Fills what it draws green, then copies the device's top-left 40 x 40 into a bitmap.
class Grabber : public UView {
 public:
  explicit Grabber(const URect& frame) : UView(frame, "grabber") {}
  // The copy is made inside draw because the port's device is then the one being painted, limited
  // to the update area. Without a device, copied keeps its value, which is why the tests assert it
  // before they look at pixels.
  bool draw(const URect& update) override {
    UDrawPort port(this);
    port.setBrush(UBrush(UColor(0, 0xFFFF, 0)));
    port.fillRect(update);
    if (port.getDevice())
      copied = grabbed->copyFromDevice(*port.getDevice(), URect(0, 0, 40, 40), URect(0, 0, 40, 40));
    return true;
  }
  // The view does not release this bitmap; the test that creates the view does so after its last
  // look at the pixels.
  UBitmap* grabbed = UBitmap::createDibSection(40, 40);
  bool copied = false;
};

TEST_F(Kinds, ABitmapCopiesOnlyTheUpdatedPixelsFromAPaintingWindow) {
  UPanel* p = panel(0, "painting", URect(200, 200, 300, 300));
  auto* grabber = new Grabber(URect(0, 0, 100, 100));
  p->addSubView(grabber);
  p->open();
  HWND native = p->getNativeWindow();
  ASSERT_NE(native, nullptr);
  const UColor red(0xFFFF, 0, 0);
  // Red is a marker for pixels that were not copied. It is filled in after open(), since opening
  // may already have painted and copied something.
  grabber->grabbed->fill(red);
  // RDW_UPDATENOW paints before the call returns, so draw has run and copied is set by the next
  // line.
  RedrawWindow(native, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_TRUE(grabber->copied);
  // GDI may hold drawing back in a batch. The bitmap's memory is read directly below, so the batch
  // has to be flushed first.
  GdiFlush();
  // Pixels are stored row by row, 40 to a row: this is row 30, column 30, at index 1230. The mask
  // drops the top byte, and the check asks only that the red marker is gone.
  EXPECT_NE(grabber->grabbed->bits()[30 * 40 + 30] & 0xFFFFFF, 0xFF0000u) << "all updated";

  grabber->grabbed->fill(red);
  grabber->copied = false;
  // Only rows and columns 5 to 14 are updated. Pixel (10, 10) lies inside and is overwritten; (30,
  // 30) and column 10 of row 2 lie outside and must still be red.
  RECT small{5, 5, 15, 15};
  RedrawWindow(native, &small, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_TRUE(grabber->copied);
  GdiFlush();
  const uint32_t* pixels = grabber->grabbed->bits();
  EXPECT_NE(pixels[10 * 40 + 10] & 0xFFFFFF, 0xFF0000u) << "inside the update";
  EXPECT_EQ(pixels[30 * 40 + 30] & 0xFFFFFF, 0xFF0000u) << "outside: kept";
  EXPECT_EQ(pixels[2 * 40 + 10] & 0xFFFFFF, 0xFF0000u);

  // Outside painting the whole rectangle is copied.
  auto* screen = new UScreen(p, nullptr);
  grabber->grabbed->fill(red);
  EXPECT_TRUE(grabber->grabbed->copyFromDevice(*screen, URect(0, 0, 40, 40), URect(0, 0, 40, 40)));
  screen->release();
  GdiFlush();
  EXPECT_NE(grabber->grabbed->bits()[30 * 40 + 30] & 0xFFFFFF, 0xFF0000u);
  grabber->grabbed->release();
}

// The native windows below have all the boxes of WS_OVERLAPPEDWINDOW, so where nothing happens it
// is the framework style that refuses. The native state and the window object's own answer are
// both checked, so the two cannot drift apart.
TEST_F(Kinds, MinimizeAndMaximizeOnlyWithTheirStyles) {
  struct Case {
    uint32_t style;
    int show;
    bool iconic, zoomed;
  };
  const Case cases[] = {
      {UWindow::kCaption, SW_MINIMIZE, false, false},
      {UWindow::kCaption | UWindow::kMinimizable, SW_MINIMIZE, true, false},
      {UWindow::kCaption, SW_MAXIMIZE, false, false},
      {UWindow::kCaption | UWindow::kMaximizable, SW_MAXIMIZE, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    SCOPED_TRACE(c.show);
    // A document-class window: panels refuse maximizing themselves.
    auto* w = new UWindow(URect(50, 50, 250, 200), c.style, "doc", UWindow::kDocumentPlane);
    windows_.push_back(w);
    ensureFrameworkWindowClass("QuorvanixDocWindowClass");
    HWND native = CreateWindowExA(0, "QuorvanixDocWindowClass", "doc", WS_OVERLAPPEDWINDOW, 50, 50,
                                  200, 150, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(native, nullptr);
    w->bindNativeWindow(native);
    w->open();
    ShowWindow(native, c.show);
    EXPECT_EQ(IsIconic(native) != 0, c.iconic);
    EXPECT_EQ(IsZoomed(native) != 0, c.zoomed);
    EXPECT_EQ(w->isMinimized(), c.iconic);
    EXPECT_EQ(w->isMaximized(), c.zoomed);
    // The test made the native window and must destroy it. Unbinding comes first, so that the
    // window object, which is released only in TearDown, keeps no handle to a destroyed window.
    w->close();
    w->unbindNativeWindow();
    DestroyWindow(native);
  }
}

TEST_F(Kinds, TheWholeMaximizeCommandIsAskedAndMayBeVetoed) {
  auto* w = new UWindow(URect(50, 50, 250, 200), UWindow::kCaption | UWindow::kMaximizable |
                        UWindow::kMinimizable, "doc", UWindow::kDocumentPlane);
  windows_.push_back(w);
  ensureFrameworkWindowClass("QuorvanixDocWindowClass");
  HWND native = CreateWindowExA(0, "QuorvanixDocWindowClass", "doc", WS_OVERLAPPEDWINDOW, 50, 50,
                                200, 150, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  w->bindNativeWindow(native);
  Controller c;
  // For these two questions an answer of 1 is the veto, unlike the close request, which is refused
  // with -1.
  c.answers = {{"MsgWindowWillMaximize", 1}, {"MsgWindowWillMinimize", 1}};
  w->setController(&c);
  w->open();
  // The bare command value is sent here, with the low four bits clear. The framework asks the
  // controller for this form, and the veto stops the command before Windows carries it out.
  SendMessageA(native, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageA(native, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsZoomed(native));
  EXPECT_FALSE(IsIconic(native));
  EXPECT_EQ(c.count("MsgWindowWillMaximize"), 1);
  EXPECT_EQ(c.count("MsgWindowWillMinimize"), 1);
  // A caption double-click carries hit-test bits: not asked, so it maximizes.
  SendMessageA(native, WM_SYSCOMMAND, SC_MAXIMIZE | HTCAPTION, 0);
  // Windows ignores the low four bits of the command, so SC_MAXIMIZE with HTCAPTION still
  // maximizes. The count of questions stays at 1, while the message sent after the change arrives
  // as usual.
  EXPECT_TRUE(IsZoomed(native));
  EXPECT_EQ(c.count("MsgWindowWillMaximize"), 1);
  EXPECT_EQ(c.count("MsgWindowMaximized"), 1);
  w->close();
  w->setController(nullptr);
  w->unbindNativeWindow();
  DestroyWindow(native);
}

TEST_F(Kinds, WheelDistanceOpacityCommandsAndWindowsKeyClicks) {
  UPanel* p = panel(UWindow::kCaption | UWindow::kOpacityChangeable);
  auto* target = new Target(URect(0, 0, 200, 150));
  p->addSubView(target);
  p->open();
  // The wheel is routed by what lies under the screen point, so no other window may cover the
  // panel there.
  p->setTopmost(true);
  HWND native = p->getNativeWindow();
  POINT inside{20, 20};
  ClientToScreen(native, &inside);
  // The wheel goes to the window under the point.
  ASSERT_TRUE(window_test_support::showsWindow(UPoint(inside.x, inside.y), native));
  // Each delta is divided by 120 and the fraction is dropped towards zero: -119 gives 0, -240
  // gives -2, 360 gives 3. Nothing is carried over: with the -119 left from before, 360 would come
  // to 241 and give 2. A distance of 0 is still delivered.
  const int deltas[] = {-119, -240, 360, 119, 120};
  for (int delta : deltas)
    SendMessageA(native, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(inside.x, inside.y));
  EXPECT_EQ(target->distances, (std::vector<int64_t>{0, -2, 3, 0, 1}));

  struct Command {
    int id;
    float opacity;
    bool layered;
    int alpha;
  };
  // The three commands fit an opacity of 1 - (id - 100) / 10, so 105 gives 0.5 and 109 gives 0.1.
  // The alpha is cut, not rounded: 0.1 * 255 is 25.5 and becomes 25. Full opacity takes the
  // layered style away, so there is no alpha to compare.
  const Command commands[] = {{105, 0.5f, true, 127}, {109, 0.1f, true, 25}, {100, 1.0f, false, 0}};
  for (const Command& c : commands) {
    SCOPED_TRACE(c.id);
    SendMessageA(native, WM_SYSCOMMAND, WPARAM(c.id), 0);
    EXPECT_FLOAT_EQ(p->getOpacity(), c.opacity);
    const Layered l = readLayered(native);
    EXPECT_EQ(l.layered, c.layered);
    if (c.layered) {
      EXPECT_EQ(l.alpha, c.alpha);
    }
  }

  const LPARAM at = MAKELPARAM(20, 20);
  // While the Windows key is reported as down, a click does not reach the view. The same pair of
  // messages gets through once it is up.
  system_.windowsKey = true;
  SendMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(native, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(target->clicks, 0);
  system_.windowsKey = false;
  SendMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(native, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(target->clicks, 1);
  // The value is still 1 after the button-up message, whose own button flags were 0.
  EXPECT_EQ(controller_->getEventMouseButtons(), 1);
}

TEST_F(Kinds, PanelsAreToolWindowsThatNeverMaximize) {
  UPanel* p = panel(UWindow::kCaption | UWindow::kMaximizable, "");
  // The native window exists before open(), and an empty name gives it the title "Panel".
  HWND native = p->getNativeWindow();
  ASSERT_NE(native, nullptr);
  char title[32] = {};
  GetWindowTextA(native, title, sizeof title);
  EXPECT_STREQ(title, "Panel");
  EXPECT_TRUE(GetWindowLongPtrA(native, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  p->open();
  SendMessageA(native, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsZoomed(native));
  // Size limits below the size shrink it; entries not above 0 keep theirs.
  p->setSizeLimits(URect(0, 0, 150, -1));
  // The rectangle is read as smallest width, smallest height, largest width, largest height. The
  // entries 0, 0 and -1 leave 80, 20 and 10000 in place, and the new largest width of 150 cuts the
  // panel down from 200.
  EXPECT_EQ(ltrb(p->getSizeLimits()), (std::vector<int>{80, 20, 150, 10000}));
  EXPECT_EQ(p->getSize().x, 150);
}

TEST_F(Kinds, AChildWindowLivesInsideAForeignParent) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "RxForeignHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, "RxForeignHost", "host", WS_POPUP | WS_VISIBLE, 300, 300, 300, 200,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(host, nullptr);
  auto* child = new UChildWindow(host, URect(10, 20, 110, 80), 0, "inside");
  windows_.push_back(child);
  HWND native = child->getNativeWindow();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(GetParent(native), host);
  // The host was created without this style, so making the child window added it. It keeps the
  // host from painting over the child.
  EXPECT_TRUE(GetWindowLongPtrA(host, GWL_STYLE) & WS_CLIPCHILDREN);
  EXPECT_EQ(UWindow::fromNative(native), child);
  // The frame is relative to the host, not to the screen, where the host itself stands at (300,
  // 300).
  EXPECT_EQ(ltrb(child->getFrameRect()), (std::vector<int>{10, 20, 110, 80}));
  EXPECT_EQ(xy(child->getSize()), std::make_pair(100, 60));
  auto* target = new Target(URect(0, 0, 100, 60));
  target->setAttachment(UView::kAttachMask);
  child->addSubView(target);
  child->open();
  EXPECT_EQ(UDesktop::get().getFront(UWindow::kDocumentPlane), child);
  EXPECT_EQ(UDesktop::get().findWindowForNative(native), child);
  SendMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(target->clicks, 1);
  EXPECT_EQ(SendMessageA(native, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  child->close();
  EXPECT_EQ(UDesktop::get().getFront(UWindow::kDocumentPlane), nullptr);
  // The test gives up the reference itself, so the window has to leave windows_ first; otherwise
  // TearDown would close and release it a second time.
  windows_.pop_back();
  child->release();
  // Checked before the host is destroyed. Destroying the host would take its child windows along,
  // and the check would then say nothing about release().
  EXPECT_FALSE(IsWindow(native));
  DestroyWindow(host);
}

// A kind whose native window could not be made (its class refuses it) reports that open
// failed, and shows nowhere: not visible, not on the desktop.
TEST_F(Kinds, AWindowWhoseNativeWindowCouldNotBeMadeDoesNotOpen) {
  HWND parent = controller_->getFrameWindow();
  ASSERT_NE(parent, nullptr);
  // The constructors are wrapped in functions because each window must be made only after the
  // refusing class is in place, inside the loop.
  const struct {
    const char* className;
    int plane;
    std::function<UWindow*()> make;
  } cases[] = {
      {UPanel::kClassName, UWindow::kPanelPlane, [] { return new UPanel(URect(200, 200, 400, 350), UWindow::kCaption, "refused"); }},
      {UFullScreenWindow::kClassName, UWindow::kFullScreenPlane, [] { return new UFullScreenWindow(0); }},
      {UChildWindow::kClassName, UWindow::kDocumentPlane,
       [parent] { return new UChildWindow(parent, URect(10, 20, 110, 80), 0, "refused"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    // Lives for one round of the loop, so each kind meets a refusal of its own class. The
    // constructor of the window still succeeds; the failure shows as a null native window and a
    // false result from open().
    RefusingClass refusing(c.className, frameworkInstance());
    ASSERT_TRUE(refusing.registered());
    UWindow* window = c.make();
    windows_.push_back(window);
    EXPECT_EQ(window->getNativeWindow(), nullptr);
    EXPECT_FALSE(window->open());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(UDesktop::get().getFront(c.plane), nullptr);
  }
}

TEST_F(Kinds, AForeignChildsUserDataIsNeverTakenForAWindow) {
  UPanel* p = panel(UWindow::kCaption | UWindow::kOpacityChangeable);
  p->open();
  HWND foreign = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 30, 30,
                                 p->getNativeWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
  // A component stores its own pointer there; here it even points at a framework window.
  SetWindowLongPtrA(foreign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
  // -1 means that the message was not handled. If the child's user data were believed, command 105
  // would set the panel's opacity to 0.5 and WM_CLOSE would close it; the checks below show that
  // neither happens.
  EXPECT_EQ(commonWindowProc(foreign, WM_SYSCOMMAND, 105, 0), -1);
  EXPECT_EQ(commonWindowProc(foreign, WM_CLOSE, 0, 0), -1);
  EXPECT_FLOAT_EQ(p->getOpacity(), 1.0f);
  EXPECT_TRUE(p->isVisible());
  DestroyWindow(foreign);
}

TEST_F(Kinds, TooltipToolsOfAWindowsViews) {
  UPanel* p = panel(UWindow::kCaption);
  auto* view = new UView(URect(5, 5, 50, 30), "tip");
  p->addSubView(view);
  p->open();
  HWND tip = p->getToolTipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(addToolTip(p, view, "hello"));
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  // The tip takes the window scheme's colours 32 (background) and 33 (text).
  UScheme* scheme = p->getScheme();
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(COLORREF(SendMessageA(tip, TTM_GETTIPBKCOLOR, 0, 0)),
            scheme->getBrushColor(32).toColorRef());
  EXPECT_EQ(COLORREF(SendMessageA(tip, TTM_GETTIPTEXTCOLOR, 0, 0)),
            scheme->getBrushColor(33).toColorRef());
  UView stranger(URect(0, 0, 10, 10), "stranger");
  // The view was not added to the panel, so it is refused. The tool count of 0 after the removal
  // confirms that nothing was registered for it.
  EXPECT_FALSE(addToolTip(p, &stranger, "no"));
  EXPECT_TRUE(removeToolTip(p, view));
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// A view that says it is a control, records its clicks and messages and keeps one number as
// its saved state.
class ClickView : public UView {
 public:
  explicit ClickView(const URect& frame) : UView(frame, "click") {
    setFlag(kVisible, true);
    // Needed so that a click through the bound native button can move the keyboard focus to this
    // view.
    setFocusable(true);
  }
  // Claims to be a "UControl" on top of its real kinds, so that code asking by name treats it as a
  // control without a real one being built.
  bool isKindOf(const char* name) const override {
    return cmNameEquals(name, "UControl") || UView::isKindOf(name);
  }
  bool onMouseDown(const UPoint& /*point*/) override {
    ++clicks;
    return true;
  }
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    return 1;
  }
  bool storeState(FAttributeStore& attributes) override {
    return attributes.setInt("Kept", kept);
  }
  // Without a "Kept" entry it returns false and leaves kept as it was, so a failed restore is told
  // apart from a stored 0.
  bool restoreState(FAttributeStore& attributes) override {
    int64_t value = 0;
    if (!attributes.getInt64("Kept", value)) return false;
    kept = int(value);
    return true;
  }
  int clicks = 0;
  int kept = 0;
  std::vector<std::string> names;
};

// The two handlers only record their arguments, which lets a test see exactly what was passed on
// to the menu bar.
struct MenuBar : UMenuBarLink {
  void buildNativeMenu() override {}
  void releaseNativeMenu() override {}
  void handleCommand(intptr_t control, int commandId) override {
    commands.emplace_back(control, commandId);
  }
  void handleMenuSelect(void* menu, void* subMenu) override {
    selected.emplace_back(menu, subMenu);
  }
  bool runShortcut(const UKeyCode& /*key*/) override { return false; }
  std::vector<std::pair<intptr_t, int>> commands;
  std::vector<std::pair<void*, void*>> selected;
};

TEST_F(Kinds, CommandsReachTheBoundControlOrElseTheMenuBar) {
  UPanel* p = panel(UWindow::kCaption);
  p->open();
  HWND native = p->getNativeWindow();
  auto* view = new ClickView(URect(0, 0, 40, 20));
  p->addSubView(view);
  HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 40, 20, native, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  HWND foreign = CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 40, 20, native, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  UWindow::bindNativeControl(button, view);
  // A foreign control whose user data points at the view is no control of the window.
  SetWindowLongPtrA(foreign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  MenuBar menuBar;
  p->setMenuBar(&menuBar);
  // Packs the message as Windows does: the id in the low word, the notification code in the high
  // word and the control's handle in lParam.
  auto command = [&](HWND control, int notification, int id) {
    return commonWindowProc(native, WM_COMMAND, MAKEWPARAM(id, notification),
                            reinterpret_cast<LPARAM>(control));
  };
  // For a bound control, code 0 acts as a mouse click and also moves the focus. Code 1 becomes
  // "Selection Changed". Code 5 is not acted on and gives 1 in place of 0.
  EXPECT_EQ(command(button, 0, 7), 0);
  EXPECT_EQ(view->clicks, 1);
  EXPECT_EQ(controller_->getFocusView(), view);
  EXPECT_EQ(command(button, 1, 7), 0);
  EXPECT_EQ(view->names, std::vector<std::string>{"Selection Changed"});
  EXPECT_EQ(command(button, 5, 7), 1);
  // The foreign button is not bound, so its command goes to the menu bar with the handle and the
  // id, and the view's click count stays at 1.
  EXPECT_EQ(command(foreign, 0, 42), 0);
  EXPECT_EQ(view->clicks, 1);
  ASSERT_EQ(menuBar.commands.size(), 1u);
  EXPECT_EQ(menuBar.commands[0], std::make_pair(reinterpret_cast<intptr_t>(foreign), 42));
  // Menu selection goes to the window's menu bar with the sub-menu at the item.
  HMENU bar = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), "File");
  EXPECT_EQ(commonWindowProc(native, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP),
                             reinterpret_cast<LPARAM>(bar)),
            -1);
  ASSERT_EQ(menuBar.selected.size(), 1u);
  EXPECT_EQ(menuBar.selected[0], std::make_pair(static_cast<void*>(bar), static_cast<void*>(sub)));
  // Destroying the bar also destroys the sub-menu attached to it, so sub needs no call of its own.
  DestroyMenu(bar);
  p->setMenuBar(nullptr);
  // Without a menu bar the command still returns 0, and nothing more is recorded.
  EXPECT_EQ(command(foreign, 0, 43), 0);
  EXPECT_EQ(menuBar.commands.size(), 1u);
  UWindow::bindNativeControl(button, nullptr);
  EXPECT_EQ(UWindow::viewOfNativeControl(button), nullptr);
  // Bound views are not looked up through user data: the foreign button still carries the view's
  // address there, yet no view is found.
  EXPECT_EQ(UWindow::viewOfNativeControl(foreign), nullptr);
  controller_->setFocusView(nullptr);
  DestroyWindow(button);
  DestroyWindow(foreign);
}

TEST_F(Kinds, EditColoursComeFromTheViewAndNeverHideTheText) {
  UPanel* p = panel(UWindow::kCaption);
  p->open();
  HWND native = p->getNativeWindow();
  UView cell(URect(0, 0, 40, 20), "cell");
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 40, 20, native, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  // Binding alone links the edit control to the view, which was not added to the panel. The view
  // is a local, so it is unbound again before the test ends.
  UWindow::bindNativeControl(edit, &cell);
  static HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  // Static so that the service function below can read it without capturing anything.
  static COLORREF background;
  UWindowServices services;
  services.editColours = [](UView* v, UColor& text, UColor& back, void*& out) {
    if (std::string(v->getName().text()) != "cell") return false;
    text.setColorRef(RGB(10, 200, 30));
    back.setColorRef(background);
    out = brush;
    return true;
  };
  UWindow::setServices(services);
  HDC dc = GetDC(edit);
  // When the background equals the text colour, each channel of it is inverted: 10, 200, 30
  // becomes 245, 55, 225. A background that differs from the text is used unchanged.
  struct Case {
    COLORREF background, expected;
  } cases[] = {{RGB(250, 250, 250), RGB(250, 250, 250)}, {RGB(10, 200, 30), RGB(245, 55, 225)}};
  for (const Case& c : cases) {
    background = c.background;
    EXPECT_EQ(commonWindowProc(native, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(edit)),
              reinterpret_cast<intptr_t>(brush));
    EXPECT_EQ(GetTextColor(dc), RGB(10, 200, 30));
    EXPECT_EQ(GetBkColor(dc), c.expected);
  }
  UWindow::bindNativeControl(edit, nullptr);
  // Without a bound view the message is left unhandled, even though the service is still
  // installed.
  EXPECT_EQ(commonWindowProc(native, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(edit)),
            -1);
  // The services are shared by all windows, so they are put back to empty ones to keep later tests
  // unaffected.
  UWindow::setServices(UWindowServices());
  ReleaseDC(edit, dc);
  DestroyWindow(edit);
}

// These are globals because the service functions capture nothing and need somewhere to leave
// their results.
std::vector<std::string> gShown;
std::vector<std::pair<UView*, std::string>> gMenus;
bool gMenuChoice = false;

TEST_F(Kinds, HelpKeyAndContextMenuKey) {
  UWindowServices services;
  services.showHelp = [](const char* topic) {
    gShown.emplace_back(topic);
    return true;
  };
  services.runContextMenu = [](UView* view, const char* name) {
    gMenus.emplace_back(view, name);
    return gMenuChoice;
  };
  UWindow::setServices(services);
  UPanel* p = panel(UWindow::kCaption);
  constexpr uint8_t kAll = UKeyCode::kShift | UKeyCode::kAlt | UKeyCode::kCtrl;
  EXPECT_FALSE(p->onKeyDown(UKeyCode(0, 40, 0)));  // no topic
  p->setHelpTopic("Panels");
  // Help is taken with no modifier or with all three together. Shift or Ctrl alone leaves the key
  // unhandled, and showHelp is not called.
  struct Case {
    uint8_t modifiers;
    bool taken;
  } cases[] = {{0, true}, {kAll, true}, {UKeyCode::kShift, false}, {UKeyCode::kCtrl, false}};
  for (const Case& c : cases) {
    gShown.clear();
    EXPECT_EQ(p->onKeyDown(UKeyCode(0, 40, c.modifiers)), c.taken) << int(c.modifiers);
    EXPECT_EQ(gShown, c.taken ? std::vector<std::string>{"Panels"} : std::vector<std::string>{})
        << int(c.modifiers);
  }
  // The menu was run, but the key counts as handled only if a choice was made. The call is still
  // recorded, so gMenus holds two entries below.
  EXPECT_FALSE(p->onKeyDown(UKeyCode(0, 58, 0)));  // no choice made
  UView focus;
  p->setFocusView(&focus);
  gMenuChoice = true;
  EXPECT_TRUE(p->onKeyDown(UKeyCode(0, 58, 0)));
  ASSERT_EQ(gMenus.size(), 2u);
  // With no focus view the menu runs for the panel itself, under the name "Popup Menu"; with one
  // set, it runs for that view.
  EXPECT_EQ(gMenus[0], std::make_pair(static_cast<UView*>(p), std::string("Popup Menu")));
  EXPECT_EQ(gMenus[1].first, &focus);
  p->setFocusView(nullptr);
  UWindow::setServices(UWindowServices());
}

struct Listener : UWindowCloseListener {
  void FW_COMCALL windowClosed(FUnknown* window) override { closed.push_back(window); }
  std::vector<FUnknown*> closed;
};

// A window of a given kind that records updates and messages.
class KindWindow : public UWindow {
 public:
  explicit KindWindow(const char* kind) : UWindow(URect(0, 0, 50, 50), "kind", kPopupPlane),
                                           kind_(kind) {}
  bool isKindOf(const char* name) const override {
    return cmNameEquals(name, kind_) || UWindow::isKindOf(name);
  }
  // The cast holds as long as the caller passes a UValue, as closing a dialog does in the test
  // below. Each record is tag, value, hint.
  void update(CmObject* changed, int32_t hint) override {
    auto* value = static_cast<UValue*>(changed);
    updates.push_back({value->getTag(), value->getValue(), hint});
  }
  // Records the message and then passes it to the base class, so that "closeWindow" really closes
  // the window.
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    return UWindow::notify(message);
  }
  std::vector<std::vector<int>> updates;
  std::vector<std::string> names;

 private:
  const char* kind_;
};

TEST_F(Kinds, CloseListenersAndClosingDialogsOrPopUps) {
  UPanel* p = panel(UWindow::kCaption);
  Listener once, removed;
  p->addCloseListener(&once);
  p->addCloseListener(&once);  // listed once
  p->addCloseListener(&removed);
  p->removeCloseListener(&removed);
  p->open();
  p->close();
  p->open();
  p->close();
  // The panel closed twice, yet there is one entry: adding a listener twice lists it once, and the
  // first close uses the entry up. A listener that wants to hear of a later close has to be added
  // again.
  EXPECT_EQ(once.closed, std::vector<FUnknown*>{p->getWindowInterface()});
  EXPECT_TRUE(removed.closed.empty());

  EXPECT_FALSE(closeDialogOrPopup(nullptr));
  EXPECT_FALSE(closeDialogOrPopup(p));
  KindWindow dialog("UModalDialog"), popup("UPopupWindow");
  EXPECT_TRUE(closeDialogOrPopup(&dialog));
  // A dialog is not closed directly. It gets an update with tag 1, value 1 and hint 1, and is left
  // to act on it.
  EXPECT_EQ(dialog.updates, (std::vector<std::vector<int>>{{1, 1, 1}}));
  popup.open();
  EXPECT_TRUE(closeDialogOrPopup(&popup));
  EXPECT_TRUE(popup.isInShownWindow());  // posted, not yet delivered
  // A pop-up is closed by a queued message, so it stays shown until the messenger delivers it.
  FMessenger::instance()->dispatch();
  EXPECT_EQ(popup.names, std::vector<std::string>{"closeWindow"});
  EXPECT_FALSE(popup.isInShownWindow());
}

TEST_F(Kinds, SubViewStateIsKeptUnderTheStateKey) {
  const uint32_t style = kKeeps | UWindow::kSaveSubViews;
  UPanel* first = panel(style);
  first->setStateKey("RxKeptPanel");
  auto* view = new ClickView(URect(0, 0, 40, 20));
  // Saving takes two consents: kSaveSubViews on the window and this flag on the view.
  view->setSaveState(true);
  first->addSubView(view);
  first->open();
  // Changed after opening, so it is the value at closing time that gets stored.
  view->kept = 42;
  first->close();
  FDefaults* group = FDefaultPool::global().getGroup("RxKeptPanel", 0, false);
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group->getObject("Subviews", "FAttributes"), nullptr);

  UPanel* second = panel(style, "second");
  second->setStateKey("RxKeptPanel");
  auto* other = new ClickView(URect(0, 0, 40, 20));
  other->setSaveState(true);
  second->addSubView(other);
  second->open();
  EXPECT_EQ(other->kept, 42);

  // The same through the attribute list of saveAttributes / loadAttributes.
  FAttributes attributes;
  // 7 differs from the stored 42, and kept is set to 0 in between, so the value read back can only
  // come from this attribute list.
  other->kept = 7;
  second->saveAttributes(attributes);
  other->kept = 0;
  second->loadAttributes(attributes);
  EXPECT_EQ(other->kept, 7);
}

}  // namespace window_kind_tests
