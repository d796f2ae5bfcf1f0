// The window interface components use, the controller's state keeper, the size grip, the
// palette messages, the desktop's closing question and display change, and a panel's
// "Location" in MDI-client coordinates (Wine + Xvfb).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Desktop.h"
#include "framework/views/Palette.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace window_interface_tests {

using namespace window_test_support;

// Makes a pair of the coordinates, so one check compares both and a failure prints both.
std::pair<int, int> xy(const UPoint& p) { return {p.x, p.y}; }

// A controller with values, an answer to "MsgCloseRequest" and a keeper of extra state.
class KeepingController : public CmObject, public UHandlerBase, public UStateKeeper {
 public:
  KeepingController() { level.setValue(3); }
  // The name is recorded for every message, while closeAnswer goes out only for the closing
  // request. In these tests -1 refuses the closing, and 0 and 1 allow it.
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    return message.isName("MsgCloseRequest") ? closeAnswer : 0;
  }
  // The name is turned into a std::string, so it must not be null.
  UValue* findValue(const char* name) override {
    return std::string(name) == "Level" ? &level : nullptr;
  }
  // The keeps switch lets one class stand for a controller with a keeper and for one without.
  UStateKeeper* getStateKeeper() override { return keeps ? this : nullptr; }
  void saveWindowState(FAttributes& attributes) override { attributes.setInt("Extra", extra); }
  void loadWindowState(FAttributes& attributes) override {
    // A store without "Extra" sets the number to 0, since that is what a missing entry reads as.
    extra = int(attributes.getInt64("Extra"));
  }
  UIntValue level{0, 10};
  std::vector<std::string> names;
  int closeAnswer = 0;
  bool keeps = true;
  int extra = 0;
};

struct Listener : UWindowCloseListener {
  void FW_COMCALL windowClosed(FUnknown* window) override { closed.push_back(window); }
  // Holds the pointers only to compare them later and takes no references.
  std::vector<FUnknown*> closed;
};

// An outside object that is no framework window.
struct Foreign : FUnknown {
  // The result pointer is cleared before refusing, so a caller never finds an old value in it.
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  // The counts are fixed because the object lives on the stack and must not be deleted by a
  // release.
  uint32_t FW_COMCALL addRefThunk() override { return 2; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
};

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
  }
  // Runs after the test's own locals are gone and does not detach controllers. A test that gives a
  // window a controller from its stack must therefore set it back to null at its end, or closing
  // here would call a destroyed object.
  void TearDown() override {
    for (UWindow* w : windows_) {
      w->close();
      w->release();
    }
    controller_.reset();
    deletePlacement();
  }
  UPanel* panel(uint32_t style, const char* name = "panel",
                const URect& frame = URect(200, 200, 400, 350)) {
    auto* p = new UPanel(frame, style, name);
    windows_.push_back(p);
    return p;
  }
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  std::vector<UWindow*> windows_;
};

TEST_F(Windows, TheWindowInterfaceIsAnsweredByItsIdAndDrivesTheWindow) {
  UPanel* p = panel(UWindow::kCaption, "first");
  KeepingController controller;
  p->setController(&controller);

  void* object = nullptr;
  const int before = p->getRefCount();
  ASSERT_EQ(p->queryInterface(IWindow::kInterfaceId, &object), kResultOk);
  auto* window = static_cast<IWindow*>(object);
  EXPECT_EQ(window, p->getWindowInterface());
  // The query hands its caller a reference, which the releaseThunk near the end of the test gives
  // back.
  EXPECT_EQ(p->getRefCount(), before + 1);
  void* back = nullptr;
  ASSERT_EQ(window->queryInterface(FUID(), &back), kResultOk) << "other ids go to the object";
  EXPECT_EQ(back, static_cast<CmObject*>(p));
  // Turning an interface back into a window works only for the framework's own; a foreign object
  // and null both give null.
  EXPECT_EQ(UWindow::fromInterface(window), p);
  Foreign foreign;
  EXPECT_EQ(UWindow::fromInterface(&foreign), nullptr);
  EXPECT_EQ(UWindow::fromInterface(nullptr), nullptr);

  window->setTitle("Renamed");
  EXPECT_STREQ(window->getTitle(), "Renamed");
  char text[32] = {};
  // Reads the title from the native window, to show that the new name did not stop at the
  // framework's object.
  GetWindowTextA(p->getNativeWindow(), text, sizeof text);
  EXPECT_STREQ(text, "Renamed");

  EXPECT_EQ(window->show(true), kResultOk);
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(window->show(false), kResultOk);
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(window->windowState(7), kResultFalse);

  // The controller's values, handed out as value interfaces with a reference for the caller.
  IValue* level = window->getControllerValue("Level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(valueOfInterface(level), &controller.level);
  level->releaseThunk();
  // A name the controller does not have and a null name both end in null and not in an empty value
  // object.
  EXPECT_EQ(window->getControllerValue("Missing"), nullptr);
  EXPECT_EQ(window->getControllerValue(nullptr), nullptr);

  // A parent given by its interface takes the window as a child; a foreign object does not.
  UPanel* parent = panel(UWindow::kCaption, "parent");
  EXPECT_EQ(window->setParentWindow(parent->getWindowInterface()), kResultOk);
  EXPECT_EQ(p->getParentWindow(), parent);
  EXPECT_EQ(window->setParentWindow(&foreign), kResultFalse);
  // A window is also refused as its own parent, which would close a loop in the chain of parents.
  EXPECT_EQ(window->setParentWindow(window), kResultFalse);

  // Closing asks the controller; listeners get the interface.
  Listener listener;
  window->addCloseListener(&listener);
  p->open();
  // A refusal leaves the window open and tells no listener: the list checked after the second
  // request holds just one entry, although two requests were made.
  controller.closeAnswer = -1;
  EXPECT_EQ(window->requestClose(), kResultFalse);
  EXPECT_TRUE(p->isVisible());
  controller.closeAnswer = 0;
  EXPECT_EQ(window->requestClose(), kResultOk);
  EXPECT_EQ(listener.closed, std::vector<FUnknown*>{window});
  window->releaseThunk();
  EXPECT_EQ(p->getRefCount(), before);
  // The controller is a local and goes before teardown closes the panel.
  p->setController(nullptr);
}

TEST_F(Windows, AddToDesktopFilesAWindowThatLeavesItsPlaneWhenItGoes) {
  UDesktop& desktop = UDesktop::get();
  auto* window = new UWindow(URect(0, 0, 40, 40), "filed", UWindow::kPopupPlane);
  // Creating a window does not file it; only the call to addToDesktop does.
  EXPECT_FALSE(desktop.getPlane0()->containsView(window));
  EXPECT_EQ(window->getWindowInterface()->addToDesktop(), kResultOk);
  EXPECT_EQ(window->getWindowInterface()->addToDesktop(), kResultOk);
  EXPECT_EQ(desktop.plane(UWindow::kPopupPlane).size(), 1u) << "filed once";
  // This window is not in the fixture's list, so the test releases it. That was its last
  // reference, and the empty plane afterwards shows that filing it took none and that the window
  // removed itself.
  window->release();
  EXPECT_TRUE(desktop.plane(UWindow::kPopupPlane).empty());
}

TEST_F(Windows, TheControllersStateKeeperSavesAndLoadsWithTheWindow) {
  UPanel* p = panel(UWindow::kSizable | UWindow::kCaption);
  KeepingController controller;
  p->setController(&controller);
  controller.extra = 17;
  FAttributes attributes;
  p->saveAttributes(attributes);
  EXPECT_EQ(attributes.getInt64("Extra"), 17);
  // Wiped in between, so the 17 can come back only from the store.
  controller.extra = 0;
  p->loadAttributes(attributes);
  EXPECT_EQ(controller.extra, 17);

  // A controller without a keeper adds nothing.
  controller.keeps = false;
  // The controller's number is still 17 here, so reading 0 from a fresh store shows that nothing
  // was written.
  FAttributes plain;
  p->saveAttributes(plain);
  EXPECT_EQ(plain.getInt64("Extra"), 0);
  p->setController(nullptr);
}

TEST_F(Windows, TheSizeGripFollowsTheCornerAndHidesWhileMaximized) {
  const uint32_t style = UWindow::kCaption | UWindow::kSizable | UWindow::kMaximizable;
  UPanel* plain = panel(style, "plain");
  EXPECT_EQ(plain->createSizeGrip(), nullptr) << "only with the size-grip style";
  UPanel* p = panel(style | UWindow::kSizeGrip, "grip");
  HWND grip = p->createSizeGrip();
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(p->createSizeGrip(), grip) << "one grip";
  p->open();
  const int side = GetSystemMetrics(SM_CXHSCROLL);
  struct Case {
    WPARAM kind;
    int width, height;
    bool visible;
  };
  const Case cases[] = {{SIZE_RESTORED, 150, 90, true}, {SIZE_MAXIMIZED, 300, 200, false},
                        {SIZE_RESTORED, 120, 70, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The message is sent by hand with a made-up client size; the grip has to take its place from
    // the message. With 150 by 90 its corner is at 150 - side, 90 - side.
    SendMessageA(p->getNativeWindow(), WM_SIZE, c.kind, MAKELPARAM(c.width, c.height));
    EXPECT_EQ(IsWindowVisible(grip) != 0, c.visible);
    // A hidden grip has no place worth checking, so the maximized case ends here. The third case
    // shows that it returns and is placed anew.
    if (!c.visible) continue;
    RECT r;
    GetWindowRect(grip, &r);
    // The rectangle comes in screen coordinates. Its two corners are mapped as two points into the
    // panel's client area, where the expected place is given.
    MapWindowPoints(nullptr, p->getNativeWindow(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(std::make_pair(int(r.left), int(r.top)), std::make_pair(c.width - side, c.height - side));
    EXPECT_EQ(r.right - r.left, side);
  }

  // A drawn grip corner only when the scheme's grip is larger than the system's scroll bar.
  UScheme* scheme = p->getScheme();
  ASSERT_NE(scheme, nullptr);
  const int32_t saved = scheme->getMetric(6);
  URect corner;
  // The limit itself: a grip exactly as wide as the scroll bar is not larger, so no corner is
  // drawn.
  scheme->setMetric(6, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_FALSE(p->getSizeGripCorner(corner));
  scheme->setMetric(6, 30);
  ASSERT_TRUE(p->getSizeGripCorner(corner));
  const URect& bounds = p->getBounds();
  EXPECT_EQ(corner.right, bounds.right);
  // The corner is one pixel larger than the metric, 30 + 1. This step needs a system scroll bar
  // narrower than 30 pixels.
  EXPECT_EQ(corner.getWidth(), 31);
  EXPECT_EQ(corner.getHeight(), 31);
  EXPECT_FALSE(plain->getSizeGripCorner(corner));
  // Puts the scheme's metric back, so the sizes tried here do not outlast the test.
  scheme->setMetric(6, saved);
}

TEST_F(Windows, APaletteColourSpaceIsRealizedForTheWindowThatAsks) {
  // The test makes a colour space of its own and expects it to become the single instance, which
  // cannot work while another one holds that place.
  if (UColorSpace::instance()) GTEST_SKIP() << "the program's colour space is taken";
  UPanel* p = panel(UWindow::kCaption);
  UFullScreenWindow* full = new UFullScreenWindow(0);
  windows_.push_back(full);
  HWND native = p->getNativeWindow();
  EXPECT_EQ(SendMessageA(native, WM_QUERYNEWPALETTE, 0, 0), 0) << "no palette: nothing done";
  // A display of 256 colours gives the colour space a palette.
  UColorSpace::setPaletteMaker([](int32_t count) -> UAbstractPalette* { return new UPalette(count); });
  UDisplayCaps caps;
  caps.palette = true;
  caps.paletteSize = 256;
  for (int i = 0; i < 256; ++i) caps.systemPalette[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
  {
    // Lives only in this inner block, so it is gone before teardown closes the two windows.
    UColorSpace space(caps);
    ASSERT_EQ(UColorSpace::instance(), &space);
    ASSERT_NE(space.getPaletteHandle(), nullptr);
    EXPECT_EQ(SendMessageA(native, WM_QUERYNEWPALETTE, 0, 0), 1);
    // The full-screen window takes it as a background palette and goes on to the shared
    // handling, which answers the same.
    EXPECT_EQ(SendMessageA(full->getNativeWindow(), WM_QUERYNEWPALETTE, 0, 0), 1);
    // The first parameter names the window that changed the palette, here the other one, so the
    // full-screen window is not hearing of its own change. No answer is checked.
    SendMessageA(full->getNativeWindow(), WM_PALETTECHANGED, WPARAM(native), 0);
  }
}

TEST_F(Windows, TheDesktopAsksEveryWindowBeforeTheProgramCloses) {
  UPanel* a = panel(UWindow::kCaption, "a");
  UPanel* b = panel(UWindow::kCaption, "b");
  UPanel* child = panel(UWindow::kCaption, "child");
  KeepingController first, second, third;
  a->setController(&first);
  b->setController(&second);
  child->setController(&third);
  a->open();
  b->open();
  child->open();
  // The third window hangs below b, so the case where only the child refuses shows that child
  // windows are asked too.
  b->addChildWindow(child);
  UControllerHooks defaults;
  struct Case {
    int a, b, child;
    bool may;
  };
  const Case cases[] = {{0, 0, 0, true}, {-1, 0, 0, false}, {0, 0, -1, false}, {1, 1, 1, true}};
  for (const Case& c : cases) {
    // Labels a failure with the answers put into one number: -100 is a refusal by a, -1 one by the
    // child.
    SCOPED_TRACE(c.a * 100 + c.b * 10 + c.child);
    first.closeAnswer = c.a;
    second.closeAnswer = c.b;
    third.closeAnswer = c.child;
    EXPECT_EQ(defaults.windowsMayClose(), c.may);
    EXPECT_TRUE(a->isVisible() && b->isVisible() && child->isVisible()) << "asked, not closed";
  }
  // A modal window up: no window may close.
  first.closeAnswer = second.closeAnswer = third.closeAnswer = 0;
  // The answers are all 0 at this point, so only the modal window can be the reason for the
  // refusal, and it must be ended again before it leaves scope.
  UWindow modal(URect(0, 0, 30, 30), "modal", UWindow::kPopupPlane);
  controller_->beginModalWindow(&modal);
  EXPECT_FALSE(defaults.windowsMayClose());
  controller_->endModalWindow(&modal);
  EXPECT_TRUE(defaults.windowsMayClose());
  for (UWindow* w : {static_cast<UWindow*>(a), static_cast<UWindow*>(b), static_cast<UWindow*>(child)})
    w->setController(nullptr);
}

TEST_F(Windows, ADisplayChangeMakesTheDesktopReadItsMonitorsAndScreenAgain) {
  static int reads = 0;
  // The initial value is set only once per program, so the count is cleared here for repeated
  // runs. Being static, it can be used by the lambda without a capture.
  reads = 0;
  UDesktop::setMonitorReader([] { ++reads; });
  UDesktop& desktop = UDesktop::get();
  const URect screen = UDesktop::getScreenRect();
  // Shrinks the plane to one pixel, so the later width check passes only if the display change
  // really sets the frame again.
  desktop.getPanelPlane()->setFrameRect(URect(0, 0, 1, 1), false);
  UControllerHooks defaults;
  defaults.displayChanged();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(desktop.getFrameRect().getWidth(), screen.getWidth());
  EXPECT_EQ(desktop.getPanelPlane()->getFrameRect().getWidth(), screen.getWidth());
  // The frame window's WM_DISPLAYCHANGE goes the same way.
  if (HWND frame = controller_->getFrameWindow()) {
    // The message carries the colour depth and the new width and height. The second read shows
    // that the frame window passes it on.
    SendMessageA(frame, WM_DISPLAYCHANGE, 32, MAKELPARAM(screen.getWidth(), screen.getHeight()));
    EXPECT_EQ(reads, 2);
  }
  // Takes the counting reader out again, so later display changes do not call it.
  UDesktop::setMonitorReader(nullptr);
}

TEST(MdiPanels, APanelsLocationIsKeptInMdiClientCoordinates) {
  // Removes placement left from earlier runs, which could otherwise decide where the windows open.
  deletePlacement();
  FakeSystem system;
  std::unique_ptr<UController> controller = makeController(UController::kMdiFrame);
  controller->setSystem(&system);
  HWND client = controller->getMDIClientWindow();
  ASSERT_NE(client, nullptr);
  // The client area's corner in screen coordinates: the difference between the positions a panel
  // reports and the ones it stores.
  POINT origin{0, 0};
  ClientToScreen(client, &origin);
  const uint32_t style = UWindow::kCaption | UWindow::kSaveLocation;
  auto* first = new UPanel(URect(30, 40, 230, 190), style, "first");
  first->setStateKey("RxMdiPanel");
  // The frame is relative to the MDI client.
  EXPECT_EQ(xy(first->getPosition()), std::make_pair(int(origin.x) + 30, int(origin.y) + 40));
  first->open();
  // Moving takes screen coordinates, so 70 and 80 are added to the corner. After closing, the
  // stored point must be back to 70, 80.
  first->moveTo(UPoint(origin.x + 70, origin.y + 80));
  first->close();
  FDefaults* group = FDefaultPool::global().getGroup("RxMdiPanel", 0, false);
  ASSERT_NE(group, nullptr);
  auto* location = static_cast<UPoint*>(group->getObject("Location", "UPoint"));
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(xy(*location), std::make_pair(70, 80)) << "stored in MDI-client coordinates";

  // Starts at 0, 0 with the same state key, so only the stored location can bring it to the first
  // panel's place. The stored 70, 80 has the client's corner added again when it opens.
  auto* second = new UPanel(URect(0, 0, 200, 150), style, "second");
  second->setStateKey("RxMdiPanel");
  second->open();
  EXPECT_EQ(xy(second->getPosition()), std::make_pair(int(origin.x) + 70, int(origin.y) + 80));
  second->close();
  first->release();
  second->release();
  // The pool is global, so the group is removed to keep this location from reaching later tests.
  // The panels are released before the controller whose MDI client they lived in.
  FDefaultPool::global().removeGroup("RxMdiPanel", 0);
  controller.reset();
  deletePlacement();
}

}  // namespace window_interface_tests
