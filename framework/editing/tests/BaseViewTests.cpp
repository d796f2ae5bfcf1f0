// Base views put into windows of their kinds (document windows, panels, pop-ups) and back, the
// kind kept under "State", the "Always on Top" switch, the template shape as window region, and
// the window controller's values (Wine + Xvfb; the window state is read back from the native
// windows).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Uid.h"
#include "framework/controls/PopupWindow.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/EditUnitController.h"
#include "framework/editing/Registration.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/BaseView.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/WindowController.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ControllerBase.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace base_view_tests {

// The base view's kind of a view subclass is kept under its class name.
class MixerView : public UBaseView {
 public:
  explicit MixerView(const URect& frame) : UBaseView(frame, UWindow::kCaption, "Mixer") {}
  const char* getClassName() const override { return "MixerView"; }
  bool isEqualClass(const char* name) const override { return cmNameEquals(name, "MixerView"); }
};

// A controller that records the messages it gets.
class RecordingController : public FController {
 public:
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    // The window is kept as a bare pointer for comparison; the test must not count on it staying
    // alive.
    if (message.isName("Windowized")) windowized = message.getObject("Window");
    return 0;
  }
  std::vector<std::string> names;
  CmObject* windowized = nullptr;
};

// One menu item as addItem received it. The text is copied, so it outlasts the caller's string;
// the target is kept uncounted and merely compared.
struct RecordedItem {
  std::string text;
  int32_t id;
  CmObject* target;
  uint32_t flags;
};

// Has to be a CmObject as well as a list of items, because it travels as the object of a
// "ContextMenu" message.
class RecordingMenu : public CmObject, public UContextMenuItems {
 public:
  bool addItem(const char* text, int32_t id, CmObject* target, uint32_t flags) override {
    items.push_back({text, id, target, flags});
    return true;
  }
  std::vector<RecordedItem> items;
};

// Text it does not know comes back as the same pointer, so other strings pass through
// untranslated.
const char* toGerman(const char* text) {
  return std::string(text) == "Always on Top" ? "Immer im Vordergrund" : text;
}

struct ShapeRequest {
  std::string templateName;
  UWindow* window;
};
// Global because the lookup is a plain function without a context to record into; a test that uses
// it clears it first.
std::vector<ShapeRequest> gShapeRequests;

// Notes each request before answering. "Round" yields a region of 40 by 30, which the test later
// finds on the window; any other name yields null, meaning no shape.
void* recordingShapeMaker(const char* templateName, UWindow* window) {
  gShapeRequests.push_back({templateName, window});
  return std::string(templateName) == "Round" ? CreateRectRgn(0, 0, 40, 30) : nullptr;
}

// Top left corner of the client area: in the parent's client coordinates for a child window,
// otherwise in screen coordinates. GetParent also returns the owner of a top-level window, so
// WS_CHILD is checked; without that, an owned panel would be measured against its owner.
UPoint clientOrigin(UWindow* window) {
  POINT p{0, 0};
  ClientToScreen(window->getNativeWindow(), &p);
  if (HWND parent = GetParent(window->getNativeWindow())) {
    if (GetWindowLongPtrA(window->getNativeWindow(), GWL_STYLE) & WS_CHILD) ScreenToClient(parent, &p);
  }
  return UPoint(p.x, p.y);
}

// Lets the native windows settle (Wine hears back from the X server).
void drainMessages() {
  MSG msg;
  // One empty queue does not mean all is settled, since further events may come in during the
  // pause; hence three rounds of 20 ms each.
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(20);
  }
}

// The parameter is the controller's mode, so each test runs against a fresh controller once per
// mode. Views obtained from make belong to the fixture, which releases them in TearDown; a test
// that hands one on must add a reference.
class BaseViews : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    registerFrameworkEditing();
    UController::setApplicationName("RxBaseViewTests");
    window_test_support::deletePlacement();
    controller_.reset(new UController(GetParam(), nullptr));
  }
  void TearDown() override {
    for (UBaseView* view : views_) {
      // Docking takes the view out of the window it may still be in before the fixture gives up
      // its reference. This happens while the controller is alive, which is why the controller is
      // reset afterwards.
      view->windowize(UBaseView::kDocked, false, false);
      view->release();
    }
    views_.clear();
    controller_.reset();  // empties the release queue
    window_test_support::deletePlacement();
  }
  // A view whose kind is kept under its own key, with nothing stored there yet.
  template <typename View = UBaseView>
  View* make(const char* key, const URect& frame = URect(100, 120, 300, 270)) {
    auto* view = new View(frame);
    view->setWindowStyle(UWindow::kCaption);
    view->setStateKey(key);
    // The defaults are global and the same keys come up again in the second mode, so a kind left
    // by an earlier run would otherwise decide which window opens.
    if (FDefaults* group = FDefaultPool::global().getGroup(key, 0, true)) group->remove("State");
    views_.push_back(view);
    return view;
  }
  void storeState(const char* key, int32_t kind) {
    FDefaultPool::global().getGroup(key, 0, true)->setInt("State", kind);
  }
  int32_t storedState(const char* key) {
    int32_t kind = -1;
    FDefaultPool::global().getGroup(key, 0, true)->getInt("State", kind);
    return kind;
  }
  std::unique_ptr<UController> controller_;
  // Holds one reference for each view, given up in TearDown.
  std::vector<UBaseView*> views_;
};

TEST_P(BaseViews, TheSavedKindOpensItsWindowAndAnythingElseADocumentWindow) {
  struct Case {
    int32_t stored;  // -1: nothing stored
    const char* windowClass;
    int kind;
  };
  // 7 and -3 stand for stored values that are no known kind and fall back to a document window,
  // just like a missing entry. 0 is the docked kind: it is honoured, so no window is made at all.
  const Case cases[] = {
      {-1, "UDocWindow", 1}, {1, "UDocWindow", 1}, {2, "UPanel", 2}, {7, "UDocWindow", 1},
      {-3, "UDocWindow", 1}, {3, "UPopupWindow", 3},
      {0, nullptr, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A key for each case, BaseViewSaved0 and so on, keeps the kind stored by one case from
    // reaching the next.
    const std::string key = "BaseViewSaved" + std::to_string(index++);
    UBaseView* view = make(key.c_str());
    // Has to follow make, which removes any stored kind.
    if (c.stored != -1) storeState(key.c_str(), c.stored);
    UWindow* window = view->windowize(UBaseView::kSaved, false, true);
    EXPECT_EQ(view->getWindowKind(), c.kind);
    // Set for the docked case too: the flag tells how the kind was chosen, not whether a window
    // came of it.
    EXPECT_TRUE(view->getViewFlags() & UBaseView::kFromSavedKind);
    if (!c.windowClass) {
      EXPECT_EQ(window, nullptr);
      EXPECT_EQ(view->getParent(), nullptr);
      continue;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->getClassName(), c.windowClass);
    EXPECT_TRUE(IsWindowVisible(window->getNativeWindow()));
    EXPECT_EQ(storedState(key.c_str()), c.kind) << "the kind made is kept";
    EXPECT_EQ(view->getParent(), window);
  }
}

TEST_P(BaseViews, WithoutSavedStateADocumentWindowOpensCentredUnlessAPositionWasSet) {
  UBaseView* view = make("BaseViewCentred");
  UWindow* window = view->windowize(UBaseView::kSaved, false, true);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isKindOf("UDocWindow"));
  // Centred in the frame's client area (MDI) or on the screen.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // An MDI document window is a child of the frame, so its rectangle is relative to the frame's
  // client area; without a frame window the screen serves as the area.
  if (HWND frame = controller_->getFrameWindow()) GetClientRect(frame, &area);
  const URect& outer = window->getFrameRect();
  // The tolerance of 1 allows for integer halving: an outer width of 201 in an area of 800 cannot
  // be centred exactly.
  EXPECT_NEAR((outer.left + outer.right) / 2, (area.right - area.left) / 2, 1);
  EXPECT_NEAR((outer.top + outer.bottom) / 2, (area.bottom - area.top) / 2, 1);

  // A view given a position opens there, restored or not.
  UBaseView* placed = make("BaseViewPlaced");
  placed->setWindowPosition(UPoint(70, 90));
  UWindow* at = placed->windowize(UBaseView::kSaved, false, true);
  ASSERT_NE(at, nullptr);
  // The position given is that of the client area, not of the outer frame, so the caption and
  // border lie outside it.
  EXPECT_EQ(clientOrigin(at).x, 70);
  EXPECT_EQ(clientOrigin(at).y, 90);
  EXPECT_EQ(placed->getWindowPosition().x, 70);
  EXPECT_EQ(placed->getWindowPosition().y, 90);
}

TEST_P(BaseViews, TheWindowTakesOverTheViewsSettingsAndTheControllerHearsOfIt) {
  MixerView* view = make<MixerView>("");
  // make has set a key; null takes it away again, so that the key must come from the class name.
  view->setStateKey(nullptr);
  // A local object with a reference count: whatever refers to it must let go before the test ends,
  // as the last lines do.
  RecordingController controller;
  view->setController(&controller);
  EXPECT_EQ(controller.getRefCount(), 2) << "the view keeps the controller";
  view->setHelpTopic("mixer.html");
  // Left and top are the smallest width and height, right and bottom the largest. The view's 200
  // by 150 lies within them, so the limits do not change the size checked below.
  view->setSizeLimits(URect(150, 100, 900, 700));
  view->setZoomFrame(URect(0, 0, 640, 480));
  view->setTemplateName("Plain");
  UWindow* window = view->windowize(UBaseView::kDocument, false, true);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(view->getStateKey().text(), "MixerView") << "a subclass is kept by class name";
  CmText key;
  window->getStateKey(key);
  EXPECT_STREQ(key.text(), "MixerView");
  EXPECT_EQ(storedState("MixerView"), 1);
  EXPECT_EQ(window->getController(), static_cast<CmObject*>(&controller));
  EXPECT_STREQ(window->getHelpTopic().text(), "mixer.html");
  EXPECT_EQ(window->getSizeLimits().left, 150);
  EXPECT_EQ(window->getSizeLimits().right, 900);
  EXPECT_EQ(window->getZoomFrame().getWidth(), 640);
  char title[32] = {};
  GetWindowTextA(window->getNativeWindow(), title, sizeof title);
  EXPECT_STREQ(title, "Mixer");
  EXPECT_EQ(controller.windowized, window);
  ASSERT_FALSE(controller.names.empty());
  EXPECT_EQ(controller.names.back(), "Windowized") << "told last, after the window opened";

  // The view fills the client area, attached on all sides, and follows its size.
  RECT client;
  GetClientRect(window->getNativeWindow(), &client);
  EXPECT_EQ(view->getFrameRect().left, 0);
  EXPECT_EQ(view->getFrameRect().getWidth(), client.right);
  EXPECT_EQ(view->getFrameRect().getHeight(), client.bottom);
  EXPECT_EQ(view->getAttachment(), uint32_t(UView::kAttachMask));
  // The client area takes the size of the view's own frame: 300 - 100 by 270 - 120.
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 150);
  // The size asked for is that of the client area, and the view, attached on all sides, ends up
  // with exactly the same.
  view->setWindowSize(UPoint(260, 180));
  EXPECT_EQ(view->getFrameRect().getWidth(), 260);
  EXPECT_EQ(view->getFrameRect().getHeight(), 180);

  // Hosted, the name and help topic go to the window; the view's controller is the window's,
  // so the view forwards nothing itself.
  view->setName("Mixer 2");
  GetWindowTextA(window->getNativeWindow(), title, sizeof title);
  EXPECT_STREQ(title, "Mixer 2");
  FMessage pane("SetActivePane");
  // Forgets what arrived while the window opened, so that a forwarded message would show up below.
  controller.names.clear();
  EXPECT_EQ(view->notify(pane), 1);
  EXPECT_TRUE(controller.names.empty());
  view->setController(nullptr);
  // Already back to its own reference while the window still points to it: the window's pointer is
  // not counted and is therefore cleared by hand before the controller goes out of scope.
  EXPECT_EQ(controller.getRefCount(), 1);
  window->setController(nullptr);
}

TEST_P(BaseViews, DockingPutsTheViewWhereTheWindowWasAndClosesIt) {
  UBaseView* view = make("BaseViewDock");
  UWindow* window = view->windowize(UBaseView::kDocument, false, true);
  ASSERT_NE(window, nullptr);
  HWND native = window->getNativeWindow();
  const UPoint origin = clientOrigin(window);
  EXPECT_EQ(origin.x, 100);
  EXPECT_EQ(origin.y, 120);
  // Docking closes the window, which could then be released; the extra reference keeps it valid
  // for the checks and is given back after them.
  window->addRef();  // looked at after docking
  EXPECT_EQ(view->windowize(UBaseView::kDocked, false, false), nullptr);
  EXPECT_EQ(view->getWindowKind(), 0);
  EXPECT_EQ(view->getParent(), nullptr);
  // The docked frame starts at the window's client origin, so the content keeps its place, and the
  // next windowize opens from there.
  EXPECT_EQ(view->getFrameRect().left, 100);
  EXPECT_EQ(view->getFrameRect().top, 120);
  EXPECT_EQ(view->getFrameRect().getWidth(), 200);
  EXPECT_FALSE(IsWindowVisible(native));
  EXPECT_EQ(window->getSubViewCount(), 0);
  // A closed window also has to leave the desktop's list, otherwise later checks would still count
  // it.
  EXPECT_TRUE(UDesktop::get().plane(UWindow::kDocumentPlane).empty());
  window->release();

  // Docking a view in no window records the kind only.
  EXPECT_EQ(view->windowize(UBaseView::kDocked, false, false), nullptr);
  EXPECT_EQ(view->getFrameRect().left, 100);

  // Windowized again, it opens where it was docked; closing the window lets the view close it.
  window = view->windowize(UBaseView::kDocument, false, true);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(clientOrigin(window).x, 100);
  EXPECT_EQ(clientOrigin(window).y, 120);
  EXPECT_TRUE(window->requestClose());
  EXPECT_FALSE(IsWindowVisible(window->getNativeWindow()));
  EXPECT_TRUE(UDesktop::get().plane(UWindow::kDocumentPlane).empty());
}

// The scripted clock for one test; the controller reads the live one again afterwards.
struct ScriptedClock {
  // Expects a controller that outlives it. The destructor's body runs before the member system is
  // destroyed, so the controller has stopped using the fake by then.
  explicit ScriptedClock(UController& controller) : controller_(controller) {
    controller_.setSystem(&system);
  }
  ~ScriptedClock() { controller_.setSystem(nullptr); }
  window_test_support::FakeSystem system;

 private:
  UController& controller_;
};

TEST_P(BaseViews, AViewOutlivesThePopupThatClosedItself) {
  ScriptedClock clock(*controller_);
  // Both ways a pop-up can close by itself: its delay running out and its losing the activation.
  // Each leaves the view to the test.
  for (const bool onDeactivation : {false, true}) {
    SCOPED_TRACE(onDeactivation ? "deactivation" : "auto-close");
    UBaseView* view = make(onDeactivation ? "BaseViewPopupDeactivated" : "BaseViewPopupTimed");
    UWindow* window = view->windowize(UBaseView::kPopup, false, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isKindOf("UPopupWindow"));
    EXPECT_EQ(view->getWindowKind(), 3);
    EXPECT_EQ(window->getRefCount(), 2) << "its own and the view's";
    EXPECT_EQ(view->getRefCount(), 2) << "the test's and the window's";
    // The handle is remembered because it can still be asked about after the window object is
    // gone; IsWindow then tells whether the release really happened.
    HWND native = window->getNativeWindow();
    auto* popup = static_cast<UPopupWindow*>(window);
    if (onDeactivation) {
      popup->setCloseOnDeactivate(true);
      // Posted rather than sent, so that the pop-up closes from within the message loop run by
      // pumpUntil.
      PostMessageA(native, WM_ACTIVATE, WA_INACTIVE, 0);
    } else {
      popup->setAutoCloseDelay(200);
      // Moves the clock by exactly the delay of 200, which makes the close due without real
      // waiting.
      clock.system.ticks += 200;
    }
    window = popup = nullptr;  // not held: it goes once closed
    EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return !IsWindow(native); }))
        << "the closed pop-up is released";
    EXPECT_EQ(view->getParent(), nullptr);
    // Counts 2 while hosted and 1 now: the closing window gave back its reference, and no more
    // than that.
    EXPECT_EQ(view->getRefCount(), 1) << "only the test's reference is left";
    EXPECT_TRUE(UDesktop::get().plane(UWindow::kPopupPlane).empty());

    // The view goes into a new pop-up and back out again.
    window = view->windowize(UBaseView::kPopup, false, true);
    ASSERT_NE(window, nullptr);
    native = window->getNativeWindow();
    EXPECT_TRUE(IsWindowVisible(native));
    EXPECT_EQ(view->getParent(), window);
    EXPECT_EQ(view->windowize(UBaseView::kDocked, false, false), nullptr);
    EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return !IsWindow(native); }));
    EXPECT_EQ(view->getParent(), nullptr);
    EXPECT_EQ(view->getRefCount(), 1);
  }
}

TEST_P(BaseViews, AlwaysOnTopMovesTheViewBetweenDocumentWindowAndPanel) {
  setTranslator(&toGerman);
  UBaseView* view = make("BaseViewOnTop");
  UWindow* window = view->windowize(UBaseView::kSaved, false, true);
  ASSERT_NE(window, nullptr);
  const UPoint origin = clientOrigin(window);

  struct Step {
    const char* windowClass;
    uint32_t flags;
  };
  // Each step describes the window before its switch. Four switches lead from document to panel,
  // document, panel and back to document, which is why one document window and no panel remain at
  // the end.
  const Step steps[] = {{"UDocWindow", 0}, {"UPanel", UContextMenuItems::kChecked},
                        {"UDocWindow", 0}, {"UPanel", UContextMenuItems::kChecked}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.windowClass);
    UWindow* now = static_cast<UWindow*>(view->getParent());
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now->getClassName(), step.windowClass);
    RecordingMenu menu;
    FMessage context("ContextMenu");
    context.setObject("ContextMenu", &menu, false);
    // The view answers 2 after adding its item; a view that offers none answers 0, as checked
    // further down.
    EXPECT_EQ(view->notify(context), 2);
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].text, "Immer im Vordergrund");
    EXPECT_EQ(menu.items[0].id, 111000);
    EXPECT_EQ(menu.items[0].target, view);
    EXPECT_EQ(menu.items[0].flags, step.flags);
    FMessage select("MenuSelect");
    // The tag is the id the item was added with, which is how the view recognises its own item.
    select.setInt64("Tag", 111000);
    EXPECT_EQ(view->notify(select), 1);
    EXPECT_NE(view->getParent(), now);
    // A panel is topmost in the single-frame mode only. Wine keeps WS_EX_TOPMOST off windows
    // that have an owner (a panel's is the frame), so the window's own record is read.
    auto* made = static_cast<UWindow*>(view->getParent());
    if (made->isKindOf("UPanel")) {
      // Compares two truths, so both directions are checked: the flag must be set in the
      // single-frame mode and must be missing in the MDI mode.
      EXPECT_EQ((made->getStateFlags() & UWindow::kTopmost) != 0,
                GetParam() == UController::kSingleFrame);
    }
    // Lets the new window settle before its visibility is read and before the next switch starts
    // from its position.
    drainMessages();
    EXPECT_TRUE(IsWindowVisible(static_cast<UWindow*>(view->getParent())->getNativeWindow()));
  }
  EXPECT_EQ(UDesktop::get().plane(UWindow::kPanelPlane).size(), 0u);
  EXPECT_EQ(UDesktop::get().plane(UWindow::kDocumentPlane).size(), 1u);
  const UPoint after = clientOrigin(static_cast<UWindow*>(view->getParent()));
  // An MDI child is placed inside the frame without an outside window manager, so the position
  // must match exactly.
  if (GetParam() == UController::kMdiFrame) {
    EXPECT_EQ(after.x, origin.x) << "the switch keeps the content in place";
    EXPECT_EQ(after.y, origin.y);
  } else {
    // Wine maps a top-level window where it was made and then frames it: within a frame's
    // width, and no creeping from switch to switch.
    EXPECT_NEAR(after.x, origin.x, 8);
    EXPECT_NEAR(after.y, origin.y, 30);
  }
  // Each switch stores the kind it made, and the last one made a document window.
  EXPECT_EQ(storedState("BaseViewOnTop"), 1);

  // Another tag does nothing; a view not opened from its saved kind offers no item.
  FMessage other("MenuSelect");
  other.setInt64("Tag", 5);
  EXPECT_EQ(view->notify(other), 0);
  UBaseView* plain = make("BaseViewNoTop");
  // Opened as a document window by request rather than from the saved kind. The window looks the
  // same, but the view lacks kFromSavedKind and so leaves the menu alone.
  ASSERT_NE(plain->windowize(UBaseView::kDocument, false, true), nullptr);
  RecordingMenu menu;
  FMessage context("ContextMenu");
  context.setObject("ContextMenu", &menu, false);
  EXPECT_EQ(plain->notify(context), 0);
  EXPECT_TRUE(menu.items.empty());
  // The translator applies beyond this test, so it is taken back.
  setTranslator(nullptr);
}

TEST_P(BaseViews, ATemplatesShapeBecomesTheWindowRegion) {
  // The list survives from the run in the other mode, and the counts below start from zero.
  gShapeRequests.clear();
  UBaseView::setTemplateShapeLookup(&recordingShapeMaker);
  UBaseView* round = make("BaseViewRound");
  round->setTemplateName("Round");
  UWindow* window = round->windowize(UBaseView::kDocument, false, true);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(gShapeRequests.size(), 1u);
  EXPECT_EQ(gShapeRequests[0].templateName, "Round");
  EXPECT_EQ(gShapeRequests[0].window, window);
  // GetWindowRgn copies into a region that must already exist; this one stays the test's and is
  // deleted at the end.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(window->getNativeWindow(), region), ERROR);
  RECT box;
  GetRgnBox(region, &box);
  EXPECT_EQ(box.right - box.left, 40);
  EXPECT_EQ(box.bottom - box.top, 30);

  // A template without a shape and a view of no template leave the outline alone.
  UBaseView* square = make("BaseViewSquare");
  square->setTemplateName("Square");
  window = square->windowize(UBaseView::kDocument, false, true);
  // ERROR is the answer for a window without a region, so here it means the normal outline was
  // kept.
  EXPECT_EQ(GetWindowRgn(window->getNativeWindow(), region), ERROR);
  UBaseView* none = make("BaseViewNone");
  ASSERT_NE(none->windowize(UBaseView::kDocument, false, true), nullptr);
  // "Round" and "Square" were looked up; the view without a template name did not ask.
  EXPECT_EQ(gShapeRequests.size(), 2u);
  DeleteObject(region);
  UBaseView::setTemplateShapeLookup(nullptr);
}

// A handler that is not an object: messages reach its handleMessage.
class AnsweringHandler : public UHandlerBase {
 public:
  int handleMessage(FMessage& message) override {
    names.push_back(message.getName());
    return answer;
  }
  UValue* findValue(const char*) override { return nullptr; }
  // Null by default, in which case messages go to handleMessage. A test can put an object here to
  // have them sent to that object instead.
  CmObject* getObject() override { return object; }
  std::vector<std::string> names;
  int answer = 0;
  CmObject* object = nullptr;
};

// An edit unit's controller object: it hears no context menus from base views.
class EditUnitObject : public CmObject {
 public:
  bool isKindOf(const char* name) const override {
    return cmNameEquals(name, "GEditUnitController") || CmObject::isKindOf(name);
  }
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    return 0;
  }
  std::vector<std::string> names;
};

TEST_P(BaseViews, MessagesGoToTheControllerOnlyWhereTheWindowDoesNotTakeThemThere) {
  UBaseView* view = make("BaseViewMessages");
  AnsweringHandler handler;
  view->setController(&handler);
  FMessage other("SomethingElse");
  EXPECT_EQ(view->notify(other), 0) << "in no window";
  EXPECT_TRUE(handler.names.empty());

  // Beside another view in a window, other messages and the pane go to the controller.
  auto* host = new UPanel(URect(300, 300, 500, 450), UWindow::kCaption, "host");
  // addSubView takes over the caller's reference, so the view needs one more to stay with the
  // fixture as well.
  view->addRef();
  host->addSubView(view);
  // With a second sub-view the window is no longer just a shell around the base view, and the view
  // itself has to pass messages on.
  host->addSubView(new UView(URect(0, 0, 10, 10), "sibling"));
  // An arbitrary value other than 0 and 1, so that getting it back proves the answer came from the
  // handler.
  handler.answer = 7;
  EXPECT_EQ(view->notify(other), 7);
  FMessage pane("SetActivePane");
  view->setHelpTopic("pane.html");
  EXPECT_EQ(view->notify(pane), 7);
  // The topic reaches the window although the handler answered the message itself.
  EXPECT_STREQ(host->getHelpTopic().text(), "pane.html");
  handler.answer = 0;
  EXPECT_EQ(view->notify(pane), 1) << "taken when the controller says nothing";
  FMessage select("MenuSelect");
  select.setInt64("Tag", 111000);
  EXPECT_EQ(view->notify(select), 1);
  EXPECT_EQ(view->getParent(), host) << "a view in a window of another kind stays";
  // The pane message is listed twice because it was sent twice, once for each answer; the handler
  // heard it even when it had nothing to say.
  EXPECT_EQ(handler.names, std::vector<std::string>({"SomethingElse", "SetActivePane",
                                                     "SetActivePane", "MenuSelect"}));

  // A controller whose object is the view hears nothing from it.
  handler.names.clear();
  // Forwarding would hand the message straight back to the view, which would then forward it again
  // without end.
  handler.object = view;
  EXPECT_EQ(view->notify(other), 0);
  EXPECT_EQ(view->notify(pane), 1);
  EXPECT_TRUE(handler.names.empty());

  // An edit unit's controller object hears no context menu but other forwarded messages.
  auto* unit = new EditUnitObject;
  // The handler now stands for this object, so forwarded messages show up in the object's list and
  // the handler's own stays empty.
  handler.object = unit;
  RecordingMenu menu;
  FMessage context("ContextMenu");
  context.setObject("ContextMenu", &menu, false);
  EXPECT_EQ(view->notify(context), 0);
  EXPECT_EQ(view->notify(pane), 1);
  EXPECT_EQ(unit->names, std::vector<std::string>({"SetActivePane"}));
  // The view lets go of the handler before the unit is released and before the handler, a local,
  // goes away.
  view->setController(nullptr);
  unit->release();
  // Taken out first, so that closing the host does not affect the view, which TearDown still has
  // to release.
  host->removeSubView(view);
  host->close();
  host->release();
}

TEST_P(BaseViews, AHostedViewDrivesItsWindow) {
  UBaseView* view = make("BaseViewHosted");
  // The last argument decides whether the window is opened: it is made and holds the view, but
  // remains hidden until show.
  UWindow* window = view->windowize(UBaseView::kPanel, false, false);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window->getNativeWindow())) << "not opened";
  EXPECT_TRUE(view->isHosted());
  EXPECT_TRUE(view->show());
  EXPECT_TRUE(IsWindowVisible(window->getNativeWindow()));
  view->hide();
  EXPECT_FALSE(IsWindowVisible(window->getNativeWindow()));
  view->show();
  view->setSizeLimits(URect(250, 180, 600, 500));
  RECT client;
  GetClientRect(window->getNativeWindow(), &client);
  // The view was 200 by 150, below the new minimum of 250 by 180 in both directions, so the window
  // grows to just that size.
  EXPECT_EQ(client.right, 250) << "grown to the new minimum";
  EXPECT_EQ(client.bottom, 180);

  // The window saves and loads for the view when its controller belongs to another object.
  FAttributes none;
  // Having nothing to save counts as success: the call returns true and leaves the attributes
  // without a position.
  EXPECT_TRUE(view->saveAttributes(none));
  EXPECT_FALSE(none.contains("Position")) << "no controller";
  RecordingController controller;
  window->setController(&controller);
  FAttributes saved;
  EXPECT_TRUE(view->saveAttributes(saved));
  EXPECT_TRUE(saved.contains("Position"));
  // The controller is a local object, so the window must not keep pointing to it.
  window->setController(nullptr);

  // Before closing, a window whose controller says nothing lets the hosted view hear it.
  class Listening : public UBaseView {
   public:
    explicit Listening(const URect& frame) : UBaseView(frame) {}
    int notify(FMessage& message) override {
      // Counts the message and then passes it on, so the base view's own handling still takes
      // place.
      if (message.isName("Before Close")) ++beforeClose;
      return UBaseView::notify(message);
    }
    int beforeClose = 0;
  };
  auto* listening = make<Listening>("BaseViewListening");
  UWindow* closing = listening->windowize(UBaseView::kDocument, false, true);
  ASSERT_NE(closing, nullptr);
  EXPECT_TRUE(closing->requestClose());
  // Exactly one: the message must neither get lost nor arrive a second time by way of the window.
  EXPECT_EQ(listening->beforeClose, 1);
}

TEST_P(BaseViews, ACopyKeepsItsOwnReferencesAndAViewFollowsItsOnlySubView) {
  UBaseView* view = make("BaseViewCopied");
  RecordingController controller;
  view->setController(&controller);
  view->setHelpTopic("copy.html");
  view->setTemplateName("Copied");
  auto* copy = static_cast<UBaseView*>(view->clone());
  // Its own reference, the view's and the copy's: the copy shares the controller but counts it
  // separately, so releasing the copy brings the count back to 2.
  EXPECT_EQ(controller.getRefCount(), 3);
  EXPECT_STREQ(copy->getStateKey().text(), "BaseViewCopied");
  EXPECT_STREQ(copy->getHelpTopic().text(), "copy.html");
  EXPECT_STREQ(copy->getTemplateName().text(), "Copied");
  EXPECT_EQ(copy->getController(), &controller);
  copy->release();
  EXPECT_EQ(controller.getRefCount(), 2);
  view->setController(nullptr);

  // A plain base view takes its controller's class name as state key.
  auto* plain = new UBaseView(URect(0, 0, 50, 50));
  plain->setController(&controller);
  // RecordingController does not override its class name, so the name of its base class is what
  // arrives here.
  EXPECT_STREQ(plain->getStateKey().text(), "FController");
  plain->setController(nullptr);

  // In a host view, a view around one sub-view takes the sub-view's size.
  auto* host = new UView(URect(0, 0, 400, 400), "host");
  // The host takes over one reference and the test keeps the other, so the view is still there
  // after the host is released.
  plain->addRef();
  host->addSubView(plain);
  auto* only = new UView(URect(0, 0, 20, 20), "only");
  plain->addSubView(only);
  // The sub-view grows from 20 by 20 to 120 by 90, and the view around it, 50 by 50 so far,
  // follows to the same size.
  plain->setSubViewFrame(only, URect(0, 0, 120, 90), false);
  EXPECT_EQ(plain->getFrameRect().getWidth(), 120);
  EXPECT_EQ(plain->getFrameRect().getHeight(), 90);
  plain->addSubView(new UView(URect(0, 0, 5, 5), "second"));
  // Shrinking the same sub-view to 30 by 30 now leaves the outer view at 120 by 90, since it no
  // longer speaks for the whole content.
  plain->setSubViewFrame(only, URect(0, 0, 30, 30), false);
  EXPECT_EQ(plain->getFrameRect().getWidth(), 120) << "two sub-views: only the frame is set";
  EXPECT_EQ(only->getFrameRect().getWidth(), 30);
  host->release();
  plain->release();
}

// Runs the whole set twice, with an MDI frame and with a single frame; the fixture's parameter is
// a plain int, hence the casts.
INSTANTIATE_TEST_SUITE_P(Modes, BaseViews,
                         ::testing::Values(int(UController::kMdiFrame),
                                           int(UController::kSingleFrame)));

}  // namespace base_view_tests
