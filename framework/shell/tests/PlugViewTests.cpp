/*
 * These tests run the two directions of hosting a plug view. In PlugViews a component from a
 * separate test library sits inside the framework's UPlugView, and its probe gives access to a
 * record of what the component was told about windows, frames, sizes, focus, keys and wheel. In
 * HostPlugViews a framework view is wrapped in a UHostPlugView and attached to a plain foreign
 * window. The fixture sets up the controller and the registrations first; the native child then
 * appears when the panel opens and goes when the view leaves the tree or the panel closes. Many
 * checks follow reference counts, since both sides share ownership.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/io/Message.h"
#include "framework/shell/PlugView.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/TestPlugViewProbe.h"
#include "framework/skin/Registration.h"
#include "framework/skin/WizardService.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace plug_view_tests {

using TestComponentEntry = FUnknown* (*)(const char* role);

// The test component library beside the test program, loaded once for the run.
TestComponentEntry componentEntry() {
  // The lambda runs on the first call and its result is kept, a null included, so a failed load is
  // not tried again. The library is not freed, which keeps the function pointer valid for the run.
  static TestComponentEntry entry = [] {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    // Everything up to and including the last separator is kept: "C:\bin\tests.exe" becomes
    // "C:\bin\". Without a separator, npos + 1 wraps to 0 and the folder is empty.
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    HMODULE library = LoadLibraryA((folder + "fw_shell_testcomponent.dll").c_str());
    return library ? reinterpret_cast<TestComponentEntry>(
                         reinterpret_cast<void*>(GetProcAddress(library, "testComponentObject")))
                   : nullptr;
  }();
  return entry;
}

// A vector can be compared in one expectation, and a failure prints the four numbers.
std::vector<int> ltrb(const URect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A container that counts the frames set on it.
class CountingView : public UView {
 public:
  CountingView(const URect& frame, const char* name) : UView(frame, name) {}
  bool setFrameRect(const URect& rect, bool redraw) override {
    // The call is counted before the base class does its work, so setting an unchanged frame
    // counts as well.
    ++frameSets;
    return UView::setFrameRect(rect, redraw);
  }
  int frameSets = 0;
};

// A view that takes every wheel message.
class WheelSink : public UView {
 public:
  explicit WheelSink(const URect& frame) : UView(frame, "sink") {}
  int notify(FMessage& message) override {
    // Answering 0 to other names leaves them unhandled; answering 1 to a wheel message ends its
    // way at this view.
    if (!message.isName("Wheel")) return 0;
    ++wheels;
    return 1;
  }
  int wheels = 0;
};

// The native child's rectangle in its parent's client coordinates.
std::vector<int> childPlace(HWND child) {
  // GetWindowRect gives screen coordinates. Mapping from the null window to the parent converts
  // them, with the RECT treated as its two corner points.
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right, r.bottom};
}

// Panel > outer (with a sibling) > inner (with a sibling) > the component's plug view.
class PlugViews : public ::testing::Test {
 protected:
  // The controller and its fake system come first, then the skin and shell registrations. Without
  // the component library no test here can run, so its absence is reported at once.
  void SetUp() override {
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    registerFrameworkSkin();
    registerFrameworkShell();
    ASSERT_NE(componentEntry(), nullptr) << "fw_shell_testcomponent.dll beside the test program";
  }
  // The panel is closed before the probe is released, so the component is detached while the test
  // still holds it. The controller is reset here by hand because system_, declared after it, would
  // otherwise be destroyed first while the controller still points to it.
  void TearDown() override {
    if (panel_) {
      panel_->close();
      panel_->release();
    }
    if (probe_) probe_->releaseThunk();
    controller_.reset();
  }

  // A new component plug view: the probe keeps a reference of the test.
  FPlugView* makeComponent(bool extended = true) {
    FUnknown* object = componentEntry()("plugview");
    EXPECT_NE(object, nullptr);
    void* probe = nullptr;
    EXPECT_EQ(object->queryInterface(FTestPlugViewProbe::kInterfaceId, &probe), kResultOk);
    probe_ = static_cast<FTestPlugViewProbe*>(probe);
    // The first argument says whether the component offers the extended interface; the other two
    // are its answers to the wheel and to keys.
    probe_->setAnswers(extended, kResultOk, kResultOk);
    object->releaseThunk();
    FPlugView* plug = probe_->plugView();
    plug->addRefThunk();  // the view's, taken over below
    return plug;
  }

  // The record is reached through the probe, so makeComponent has to have run before.
  TestPlugViewRecord& record() { return *probe_->record(); }

  // The tree in a panel not yet open.
  void makeTree(bool extended = true) {
    // The siblings are attached to the right edge, so an ordinary resize of their parents would
    // move or stretch them. That is what makes their staying in place worth checking. The plug
    // view is 100 by 50 at (5, 5), the numbers the later expectations start from.
    panel_ = new UPanel(URect(140, 140, 540, 440), UWindow::kCaption, "plug");
    outer_ = new CountingView(URect(0, 0, 300, 200), "outer");
    outerSibling_ = new UView(URect(250, 0, 290, 20), "outerSibling");
    outerSibling_->setAttachment(UView::kAttachLeft | UView::kAttachRight);
    inner_ = new CountingView(URect(10, 10, 210, 160), "inner");
    innerSibling_ = new UView(URect(180, 0, 200, 20), "innerSibling");
    innerSibling_->setAttachment(UView::kAttachRight);
    view_ = new UPlugView(URect(5, 5, 105, 55), makeComponent(extended));
    inner_->addSubView(innerSibling_);
    inner_->addSubView(view_);
    outer_->addSubView(outerSibling_);
    outer_->addSubView(inner_);
    panel_->addSubView(outer_);
  }
  // The tree in the open panel, with the native child: made while the panel opens.
  void build(bool extended = true) {
    makeTree(extended);
    ASSERT_TRUE(panel_->open());
    ASSERT_NE(panel_->getNativeWindow(), nullptr);
    ASSERT_NE(view_->getNativeChild(), nullptr)
        << "no native child: system error " << view_->getNativeChildError();
  }

  std::unique_ptr<UController> controller_;
  window_test_support::FakeSystem system_;
  FTestPlugViewProbe* probe_ = nullptr;
  UPanel* panel_ = nullptr;
  CountingView* outer_ = nullptr;
  CountingView* inner_ = nullptr;
  UView* outerSibling_ = nullptr;
  UView* innerSibling_ = nullptr;
  UPlugView* view_ = nullptr;
};

// A native child that cannot be made (its class refuses it) is reported, and the component
// is neither attached nor given the frame.
TEST_F(PlugViews, ANativeChildThatCannotBeMadeIsReportedAndTheComponentIsNeverAttached) {
  // The real class has to go first, because Windows does not register a second class under a name
  // the same module already uses.
  UPlugView::unregisterWindowClass();
  window_test_support::RefusingClass refusing(UPlugView::kWindowClassName, window_test_support::frameworkInstance());
  // The view registers its class again for the tests after this one.
  struct Restore {
    ~Restore() { UPlugView::unregisterWindowClass(); }
  } restore;
  ASSERT_TRUE(refusing.registered());
  // The tree is made without build, which would insist on a native child.
  makeTree();
  ASSERT_TRUE(panel_->open());
  EXPECT_EQ(view_->getNativeChild(), nullptr);
  EXPECT_TRUE(view_->nativeChildFailed());
  EXPECT_EQ(record().attached, 0);
  EXPECT_EQ(record().frames, 0);
  EXPECT_EQ(record().frame, nullptr);
  panel_->close();
  // A component that was not attached must not be told of a removal when the panel closes.
  EXPECT_EQ(record().removed, 0);
}

// Place, parent, visibility and class of the child are checked against the view, then what the
// component was told about them.
TEST_F(PlugViews, AttachingMakesTheNativeChildAtTheViewsPlace) {
  build();
  HWND child = view_->getNativeChild();
  ASSERT_NE(child, nullptr);
  char className[64] = {};
  GetClassNameA(child, className, sizeof className);
  EXPECT_STREQ(className, "UPlugViewWindowClass");
  EXPECT_EQ(GetParent(child), panel_->getNativeWindow());
  EXPECT_TRUE(GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE);
  // The view's origin is converted to window coordinates, and the 100 by 50 size comes from its
  // frame (5, 5, 105, 55).
  UPoint at(0, 0);
  view_->localToWindow(at);
  EXPECT_EQ(childPlace(child), (std::vector<int>{at.x, at.y, at.x + 100, at.y + 50}));
  EXPECT_EQ(UWindow::viewOfNativeControl(child), view_);
  EXPECT_EQ(UWindow::fromNative(child), nullptr) << "never taken for a framework window";
  EXPECT_EQ(record().attached, 1);
  EXPECT_EQ(record().parent, child);
  EXPECT_EQ(record().frames, 1) << "an extended component gets the frame";
  void* frame = nullptr;
  // The query adds a reference to the view, which is why the frame is released again below. The
  // pointer has to be the one the component was given.
  ASSERT_EQ(view_->queryInterface(FPlugFrame::kInterfaceId, &frame), kResultOk);
  EXPECT_EQ(record().frame, frame);
  static_cast<FPlugFrame*>(frame)->releaseThunk();
  EXPECT_EQ(panel_->getFocusView(), view_) << "the window had no focus view";
  EXPECT_TRUE(view_->isKindOf("UPlugView") && view_->isKindOf("UView") && view_->isKindOf("CmObject"));
  // Idle comes from the running message loop and not from opening the panel, so the test pumps
  // messages until the component has heard it.
  EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return record().idles > 0; }))
      << "idle reaches the component";
}

// The component asks for 130 instead of 100, and the extra 30 is passed up: the view's right edge
// goes from 105 to 135, the inner view's from 210 to 240, the outer view's from 300 to 330, and
// the panel widens by 30. The siblings keep their frames despite their attachments.
TEST_F(PlugViews, AResizeGrowsEveryAncestorAndMovesNoSibling) {
  build();
  const URect panelFrame(panel_->getFrameRect());
  const UPoint panelSize = panel_->getSize();
  FPlugRect wider{0, 0, 130, 50};
  ASSERT_NE(record().frame, nullptr);
  EXPECT_EQ(record().frame->resizeView(probe_->plugView(), &wider), kResultOk);
  EXPECT_EQ(ltrb(view_->getFrameRect()), (std::vector<int>{5, 5, 135, 55}));
  EXPECT_EQ(ltrb(inner_->getFrameRect()), (std::vector<int>{10, 10, 240, 160}));
  EXPECT_EQ(ltrb(outer_->getFrameRect()), (std::vector<int>{0, 0, 330, 200}));
  EXPECT_EQ(panel_->getSize().x, panelSize.x + 30);
  EXPECT_EQ(panel_->getSize().y, panelSize.y);
  EXPECT_EQ(panel_->getFrameRect().getWidth(), panelFrame.getWidth() + 30);
  EXPECT_EQ(ltrb(innerSibling_->getFrameRect()), (std::vector<int>{180, 0, 200, 20}));
  EXPECT_EQ(ltrb(outerSibling_->getFrameRect()), (std::vector<int>{250, 0, 290, 20}));
  // The outer frame is checked again because the panel grew too, and a view resized by both its
  // child and its window would stand at 360.
  EXPECT_EQ(ltrb(outer_->getFrameRect()), (std::vector<int>{0, 0, 330, 200})) << "the window's growth left it";
  // Right minus left gives the width, so the native child has to have followed the view.
  EXPECT_EQ(childPlace(view_->getNativeChild())[2] - childPlace(view_->getNativeChild())[0], 130);
  EXPECT_EQ(record().lastSize.right - record().lastSize.left, 130) << "the component hears its size";
}

TEST_F(PlugViews, TheNativeChildFollowsItsViewAndItsOwnSize) {
  build();
  HWND child = view_->getNativeChild();
  // An ancestor moves: the child goes along.
  inner_->setFrameRect(URect(30, 40, 230, 190), true);
  // The origin is taken after the move, so the child is compared with the view's new place.
  UPoint at(0, 0);
  view_->localToWindow(at);
  EXPECT_EQ(childPlace(child), (std::vector<int>{at.x, at.y, at.x + 100, at.y + 50}));
  // The component sizes the window it was given: the view and its ancestors follow.
  const URect outerFrame(outer_->getFrameRect());
  // This is a resize from the component's side, without resizeView. The child goes from 100 by 50
  // to 150 by 70, so 50 and 20 are passed up: the inner view's right edge goes from 230 to 280 and
  // its bottom from 190 to 210.
  SetWindowPos(child, nullptr, 0, 0, 150, 70, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(ltrb(view_->getFrameRect()), (std::vector<int>{5, 5, 155, 75}));
  EXPECT_EQ(ltrb(inner_->getFrameRect()), (std::vector<int>{30, 40, 280, 210}));
  EXPECT_EQ(outer_->getFrameRect().getWidth(), outerFrame.getWidth() + 50);
  EXPECT_EQ(outer_->getFrameRect().getHeight(), outerFrame.getHeight() + 20);
  // The earlier origin still holds, because SWP_NOMOVE and the ancestors' growth to the right and
  // downwards leave the top left corner where it was.
  EXPECT_EQ(childPlace(child), (std::vector<int>{at.x, at.y, at.x + 150, at.y + 70}));
}

TEST_F(PlugViews, TheSameSizeOrAForeignRequestChangesNothing) {
  build();
  // The counters are taken after the build, because opening may set frames as well.
  const int outerSets = outer_->frameSets, innerSets = inner_->frameSets;
  const UPoint panelSize = panel_->getSize();
  FPlugRect same{0, 0, 100, 50};
  FPlugView* plug = probe_->plugView();
  struct Case {
    FPlugView* view;
    FPlugRect* rect;
    FResult answer;
  } cases[] = {{plug, &same, kResultOk}, {plug, nullptr, kResultFalse}, {nullptr, &same, kResultFalse}};
  // Asking for the present size is granted without any work. A missing rectangle or a missing view
  // is refused.
  for (const Case& c : cases) EXPECT_EQ(record().frame->resizeView(c.view, c.rect), c.answer);
  FPlugRect wider{0, 0, 300, 80};
  // Another component's view asks.
  FUnknown* otherObject = componentEntry()("plugview");
  void* otherView = nullptr;
  ASSERT_EQ(otherObject->queryInterface(FPlugView::kInterfaceId, &otherView), kResultOk);
  // The query added a reference for otherView, so the first one can go and a single release
  // further down frees the second component.
  otherObject->releaseThunk();
  auto* other = static_cast<FPlugView*>(otherView);
  void* frame = nullptr;
  ASSERT_EQ(view_->queryInterface(FPlugFrame::kInterfaceId, &frame), kResultOk);
  // The rectangle differs from the present size, so granting it would show in the frames. It is
  // refused because the asking view is not the one this frame belongs to.
  EXPECT_EQ(static_cast<FPlugFrame*>(frame)->resizeView(other, &wider), kResultFalse);
  static_cast<FPlugFrame*>(frame)->releaseThunk();
  other->releaseThunk();
  // Equal counters are stronger than equal frames: the same rectangle was not even set again.
  EXPECT_EQ(outer_->frameSets, outerSets);
  EXPECT_EQ(inner_->frameSets, innerSets);
  EXPECT_EQ(ltrb(view_->getFrameRect()), (std::vector<int>{5, 5, 105, 55}));
  EXPECT_EQ(panel_->getSize().x, panelSize.x);
}

// A click that lands in native windows bypasses the framework's mouse handling, so the child's
// window procedure has to bring the focus over itself.
TEST_F(PlugViews, AClickInTheChildFocusesTheView) {
  build();
  auto* other = new UView(URect(250, 250, 290, 290), "other");
  other->setFocusable(true);
  panel_->addSubView(other);
  HWND child = view_->getNativeChild();
  // Windows sends WM_PARENTNOTIFY when a window inside the child is clicked, with the mouse
  // message in the low word. These rows stand for a click on a control the component made in its
  // window.
  struct Case {
    UINT message;
    WPARAM wParam;
  } cases[] = {{WM_LBUTTONDOWN, MK_LBUTTON},
               {WM_RBUTTONDOWN, MK_RBUTTON},
               {WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0)},
               {WM_PARENTNOTIFY, MAKEWPARAM(WM_MBUTTONDOWN, 0)}};
  for (const Case& c : cases) {
    // The focus is moved away first, so each row proves that its own message brought it back.
    controller_->setFocusView(other);
    ASSERT_EQ(controller_->getFocusView(), other);
    const int gained = record().focusGained;
    // The message is posted and so passes through the loop that pumpUntil runs, as real input
    // would.
    PostMessageA(child, c.message, c.wParam, MAKELPARAM(10, 10));
    EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return controller_->getFocusView() == view_; }))
        << "message " << c.message;
    EXPECT_GT(record().focusGained, gained) << "the component hears it through the extended interface";
  }
  // Other parent notices leave the focus.
  controller_->setFocusView(other);
  // A window being created also sends a parent notice but is no click. SendMessage returns after
  // the handling, so the focus can be checked at once.
  SendMessageA(child, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 0), 0);
  EXPECT_EQ(controller_->getFocusView(), other);
}

// The sink is the plug view's parent, so it sees a wheel message if the component leaves it. The
// tree is built here by hand because the sink takes the place of the outer view.
TEST_F(PlugViews, AnUnhandledWheelTravelsOn) {
  panel_ = new UPanel(URect(140, 140, 540, 440), UWindow::kCaption, "wheel");
  auto* sink = new WheelSink(URect(0, 0, 300, 200));
  view_ = new UPlugView(URect(20, 20, 120, 70), makeComponent());
  sink->addSubView(view_);
  panel_->addSubView(sink);
  ASSERT_TRUE(panel_->open());
  panel_->setTopmost(true);  // other test programs share the display
  UPoint at(30, 30);
  view_->localToScreen(at);
  struct Case {
    // kResultOk from the component ends the message there and the sink counts 0; kResultFalse lets
    // it travel on and the sink counts 1. In both rows the component is asked exactly once.
    FResult component;
    int sinkWheels;
  } cases[] = {{kResultOk, 0}, {kResultFalse, 1}};
  for (const Case& c : cases) {
    probe_->setAnswers(true, c.component, kResultOk);
    sink->wheels = 0;
    const int before = record().wheels;
    // The wheel goes to the window under the point, so the row is meaningful only if the panel
    // really shows there.
    ASSERT_TRUE(window_test_support::showsWindow(at, HWND(panel_->getNativeWindow())));
    // The high word of wParam holds the wheel delta and lParam holds screen coordinates. A delta
    // of 240 is two notches of 120, which the component receives as 2.0.
    dispatchWheel(panel_->getNativeWindow(), MAKEWPARAM(0, 240), MAKELPARAM(at.x, at.y));
    EXPECT_EQ(record().wheels, before + 1);
    EXPECT_FLOAT_EQ(record().lastWheel, 2.0f);
    EXPECT_EQ(sink->wheels, c.sinkWheels) << "component answer " << c.component;
  }
  // The view takes idle messages for its component and answers 1. Names it does not know are
  // answered with 0 and left to others.
  FMessage idle("Idle");
  EXPECT_EQ(view_->notify(idle), 1);
  FMessage other("Other");
  EXPECT_EQ(view_->notify(other), 0);
}

// The same steps run against an extended and a basic component. Key presses reach both; key
// releases and focus changes go through the extended interface, so the basic component hears none
// and onKeyUp answers false.
TEST_F(PlugViews, KeysAndFocusFollowTheExtendedInterface) {
  for (bool extended : {true, false}) {
    SCOPED_TRACE(extended ? "extended" : "basic");
    FPlugView* plug = makeComponent(extended);
    // The view is on the stack and takes over the reference that makeComponent added, giving it
    // back at the end of each turn.
    UPlugView view(URect(0, 0, 10, 10), plug);
    const UKeyCode key('a', 0, UKeyCode::kShift);
    EXPECT_TRUE(view.onKeyDown(key));
    EXPECT_EQ(record().keyDowns, 1);
    EXPECT_EQ(record().lastCharacter, 'a');
    EXPECT_EQ(record().lastModifiers, UKeyCode::kShift);
    EXPECT_EQ(view.onKeyUp(key), extended);
    EXPECT_EQ(record().keyUps, extended ? 1 : 0);
    view.focusGained();
    view.focusLost();
    EXPECT_EQ(record().focusGained, extended ? 1 : 0);
    EXPECT_EQ(record().focusLost, extended ? 1 : 0);
    // With the key answer set to kResultFalse, the view passes the refusal on, so the key stays
    // free for someone else.
    probe_->setAnswers(extended, kResultOk, kResultFalse);
    EXPECT_FALSE(view.onKeyDown(key)) << "a key the component leaves";
    // makeComponent overwrites probe_ in the next turn, so the probe is released here and set to
    // null, which also keeps TearDown from releasing it twice.
    probe_->releaseThunk();
    probe_ = nullptr;
  }
}

// The component outlives its window. Leaving the tree removes it and clears its frame, and coming
// back attaches it once more to a newly made child.
TEST_F(PlugViews, ReattachingMakesANewWindow) {
  build();
  HWND first = view_->getNativeChild();
  view_->addRef();  // the test's while it is out of the tree
  inner_->removeSubView(view_);
  EXPECT_EQ(view_->getNativeChild(), nullptr);
  EXPECT_FALSE(IsWindow(first));
  // Removal and clearing the frame come as a pair, one of each, so the component is not left with
  // a pointer to a frame it no longer sits in.
  EXPECT_EQ(record().removed, 1);
  EXPECT_EQ(record().nullFrames, 1);
  EXPECT_EQ(record().frame, nullptr);
  inner_->addSubView(view_);  // takes the test's reference over
  HWND second = view_->getNativeChild();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(IsWindow(second));
  // The count goes from 1 to 2 on the same record, so it is the same component that was attached
  // again, now to the second window.
  EXPECT_EQ(record().attached, 2);
  EXPECT_EQ(record().parent, second);
  EXPECT_NE(record().frame, nullptr);
  // A copy shares the component and has no window of its own.
  auto* copy = static_cast<UPlugView*>(view_->clone());
  EXPECT_EQ(copy->getPlugView(), view_->getPlugView());
  EXPECT_EQ(copy->getNativeChild(), nullptr);
  copy->release();
  EXPECT_EQ(view_->getPlugView(), probe_->plugView()) << "the copy's reference went with it";
  // Closing the window detaches the component as well.
  panel_->close();
  // Closing takes the same way out as removing the view: the child is destroyed, and the second
  // attachment is matched by a second removal.
  EXPECT_EQ(view_->getNativeChild(), nullptr);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(record().removed, 2);
  EXPECT_EQ(record().frame, nullptr);
}

// Messages can reach a window of this class with no view bound to it, so the window procedure has
// to cope with a missing view.
TEST_F(PlugViews, AWindowWithoutAViewIsLeftAlone) {
  ASSERT_TRUE(UPlugView::registerWindowClass());
  // The last argument, the creation data, is null and no view made this window, so there is none
  // for it to find.
  HWND bare = CreateWindowExA(0, UPlugView::kWindowClassName, "bare", WS_POPUP, 0, 0, 50, 50, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(bare, nullptr);
  // Each of these messages would lead to a resize, a move or a focus change if a view were there.
  // The answer 0 shows that they are taken without one.
  for (UINT message : {UINT(WM_SIZE), UINT(WM_PARENTNOTIFY), UINT(WM_LBUTTONDOWN), UINT(WM_MOVE)})
    EXPECT_EQ(SendMessageA(bare, message, MAKEWPARAM(WM_LBUTTONDOWN, 0), MAKELPARAM(10, 10)), 0);
  DestroyWindow(bare);
}

// A framework view offered to a component: through the skin service, on a foreign parent.
class HostPlugViews : public PlugViews {
 protected:
  // The base setup runs first, since the controller and registrations have to exist before a
  // framework view is attached to the host window.
  void SetUp() override {
    PlugViews::SetUp();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "RxPlugViewHost";
    // The result is not checked, because the class stays registered for the process: from the
    // second test on this call fails and the window is made from the class already there.
    RegisterClassA(&windowClass);
    host_ = CreateWindowExA(0, "RxPlugViewHost", "host", WS_POPUP | WS_VISIBLE, 200, 200, 300, 200,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    // The foreign window goes before the base class resets the controller.
    DestroyWindow(host_);
    PlugViews::TearDown();
  }
  HWND host_ = nullptr;
};

TEST_F(HostPlugViews, TheServiceWrapsAViewAnsweringBothIds) {
  // The static runs the registration once per process; the comma expression gives it a value to
  // keep.
  static const bool registered = (UIWizardService::registerHostClasses(), true);
  (void)registered;
  auto* service = static_cast<IUIWizardService*>(createHostObject(IUIWizardService::kClassId));
  ASSERT_NE(service, nullptr);
  auto* view = new UView(URect(0, 0, 80, 40), "offered");
  FUnknown* plug = nullptr;
  ASSERT_EQ(service->wrapView(static_cast<CmObject*>(view), &plug), kResultOk);
  ASSERT_NE(plug, nullptr);
  void* basic = nullptr;
  void* extended = nullptr;
  ASSERT_EQ(plug->queryInterface(FPlugView::kInterfaceId, &basic), kResultOk);
  ASSERT_EQ(plug->queryInterface(FPlugView2::kInterfaceId, &extended), kResultOk);
  // One pointer answers both ids, so a component may use the basic and the extended calls on the
  // same object.
  EXPECT_EQ(basic, extended);
  void* object = nullptr;
  // This query answers with the object as a CmObject and adds no reference: the test releases none
  // for it, and the view's count still returns to 1 at the end.
  ASSERT_EQ(plug->queryInterface(FUID(), &object), kResultOk);
  EXPECT_TRUE(static_cast<CmObject*>(object)->isEqualClass("UHostPlugView"));
  EXPECT_EQ(static_cast<UHostPlugView*>(static_cast<CmObject*>(object))->getView(), view);
  static_cast<FUnknown*>(basic)->releaseThunk();
  static_cast<FUnknown*>(extended)->releaseThunk();
  plug->releaseThunk();
  // Not a view: nothing.
  auto* notView = new CmObject;
  // plug still holds the old pointer at this moment, so the null afterwards shows that a refusal
  // overwrites the output.
  EXPECT_EQ(service->wrapView(notView, &plug), kResultFalse);
  EXPECT_EQ(plug, nullptr);
  notView->release();
  EXPECT_EQ(view->getRefCount(), 1) << "the plug view gave its reference back";
  view->release();
  service->releaseThunk();
}

// The host plug view is taken through its whole life: calls before attaching, a refused and a
// granted attachment, resizing, copying, removal and a second attachment.
TEST_F(HostPlugViews, AttachedShowsTheViewInAChildWindowOfTheParent) {
  auto* view = new UView(URect(0, 0, 80, 40), "offered");
  auto* host = new UHostPlugView(view);
  view->release();  // the host plug view's now
  FPlugRect size{};
  EXPECT_EQ(host->getSize(&size), kResultOk) << "the view's size without a window";
  EXPECT_EQ((std::vector<int>{size.left, size.top, size.right, size.bottom}), (std::vector<int>{0, 0, 80, 40}));
  // These are the Windows codes E_FAIL and E_INVALIDARG as signed 32-bit values, since FResult is
  // compared as a signed number.
  constexpr FResult kFail = int32_t(0x80004005u), kInvalid = int32_t(0x80070057u);
  // Before attaching, calls that need the window fail, while keys are answered with kResultFalse:
  // that means not taken, and is no error.
  EXPECT_EQ(host->removed(), kFail);
  EXPECT_EQ(host->onSize(&size), kFail);
  EXPECT_EQ(host->onFocus(1), kFail);
  EXPECT_EQ(host->onKeyDown('a', 0, 0), kResultFalse);
  EXPECT_EQ(host->onKeyUp('a', 0, 0), kResultFalse);

  // A refused attachment leaves nothing behind. The view still has no parent, so the proper
  // attempt below starts clean.
  EXPECT_EQ(host->attached(nullptr), kFail) << "no parent window, no child window";
  EXPECT_EQ(host->getWindow(), nullptr);
  EXPECT_EQ(view->getParent(), nullptr);
  ASSERT_EQ(host->attached(host_), kResultOk);
  UChildWindow* window = host->getWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window->getNativeWindow()), host_);
  EXPECT_EQ(view->getParent(), window);
  // Attaching ties the view to all edges of its window. This is why the resize below, from 80 by
  // 40 to 120 by 60, reaches the view without a call of its own.
  EXPECT_EQ(view->getAttachment(), uint32_t(UView::kAttachMask));
  EXPECT_TRUE(window->isInShownWindow());
  EXPECT_EQ(host->attached(host_), kFail) << "attached twice";
  EXPECT_EQ(host->onSize(nullptr), kInvalid);
  FPlugRect bigger{0, 0, 120, 60};
  EXPECT_EQ(host->onSize(&bigger), kResultOk);
  // With a window present, getSize reports the window's new size through the same call that gave
  // the view's size before.
  EXPECT_EQ(host->getSize(&size), kResultOk);
  EXPECT_EQ((std::vector<int>{size.left, size.top, size.right, size.bottom}), (std::vector<int>{0, 0, 120, 60}));
  EXPECT_EQ(view->getWidth(), 120) << "attached on all four edges";
  EXPECT_EQ(host->onFocus(1), kResultOk);
  EXPECT_EQ(host->onFocus(0), kResultOk);
  EXPECT_EQ(host->onKeyDown('a', 0, 0), kResultFalse) << "nothing in the window takes it";
  host->idle();
  EXPECT_EQ(host->onWheel(1.0f), kResultOk);

  // A copy refers to the same view, without a window.
  auto* copy = static_cast<UHostPlugView*>(host->clone());
  EXPECT_EQ(copy->getView(), view);
  EXPECT_EQ(copy->getWindow(), nullptr);
  copy->release();

  // The handle is fetched before removal, since window must not be used once removed has let it
  // go.
  HWND native = window->getNativeWindow();
  EXPECT_EQ(host->removed(), kResultOk);
  EXPECT_EQ(host->getWindow(), nullptr);
  EXPECT_FALSE(IsWindow(native));
  // The view is taken out of the window and survives it, which is what allows the second
  // attachment below.
  EXPECT_EQ(view->getParent(), nullptr);
  EXPECT_EQ(host->removed(), kFail);
  EXPECT_EQ(host->attached(host_), kResultOk) << "a new window after removal";
  EXPECT_NE(host->getWindow(), nullptr);
  host->release();  // removes the window still open
}

// The frame interface belongs to view_, so each reference held on the frame shows in view_'s
// count. Setting it adds 1, the clone makes it 2, and releasing the copy and then setting null
// bring it back to the start.
TEST_F(HostPlugViews, TheFrameIsHeldUntilReplaced) {
  build();  // a plug view whose frame interface serves as the component's frame
  void* frame = nullptr;
  ASSERT_EQ(view_->queryInterface(FPlugFrame::kInterfaceId, &frame), kResultOk);
  auto* plugFrame = static_cast<FPlugFrame*>(frame);
  // The count is taken after the query, so the test's own reference is part of the base value and
  // does not disturb the differences.
  const int32_t before = view_->getRefCount();
  auto* host = new UHostPlugView;
  EXPECT_EQ(host->setFrame(plugFrame), kResultOk);
  EXPECT_EQ(view_->getRefCount(), before + 1);
  auto* copy = static_cast<UHostPlugView*>(host->clone());
  EXPECT_EQ(copy->getFrame(), plugFrame);
  EXPECT_EQ(view_->getRefCount(), before + 2);
  copy->release();
  EXPECT_EQ(host->setFrame(nullptr), kResultOk);
  EXPECT_EQ(view_->getRefCount(), before);
  // The frame is set once more so that the release of the host itself, and not a null frame, has
  // to give the reference back.
  EXPECT_EQ(host->setFrame(plugFrame), kResultOk);
  host->release();
  EXPECT_EQ(view_->getRefCount(), before) << "released with the host plug view";
  FPlugRect size{};
  // A host plug view made without a view has no size to report and nothing to show, so even a
  // valid parent window is refused.
  auto* empty = new UHostPlugView;
  EXPECT_EQ(empty->getSize(&size), int32_t(0x80004005u)) << "neither window nor view";
  EXPECT_EQ(empty->attached(host_), int32_t(0x80004005u)) << "no view";
  empty->release();
  plugFrame->releaseThunk();
}

}  // namespace plug_view_tests
