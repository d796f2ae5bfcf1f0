/*
 * Checks how a window layout records open windows, brings them back, and survives its binary and
 * attribute forms. The desktop tests open windows through fake factories, capture them, change or
 * close something, restore, and then compare what the factories made and what is shown. The later
 * tests read hand-built bytes, or write a captured layout and read it back. The factories, the
 * screen rectangle and the manager outlive a single test, so the fixture puts them back to known
 * values before each one. A test changes the screen rectangle after capturing and before
 * restoring, because scaling depends on that difference.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/io/Attributes.h"
#include "framework/shell/Registration.h"
#include "framework/shell/WindowLayout.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/tests/LayoutTestSupport.h"
#include "framework/views/Desktop.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace window_layout_tests {

using layout_test_support::FakeFactory;
using layout_test_support::OldState;

// The screen a layout believes it is on. SetUp puts it back to 1280 x 1024, and the scaling tests
// overwrite it between a capture and a restore.
URect gScreen(0, 0, 1280, 1024);
// Installed as the screen source in SetUp. It reads the global at each call, so assigning gScreen
// is enough and nothing has to be installed again.
URect testScreen() { return gScreen; }

// Registered once with the manager and kept until the program ends (the manager's list points
// at them).
struct Factories {
  FakeFactory docs{"RxDoc", false};
  FakeFactory tools{"RxTool", true};
  FakeFactory others{"RxOther", false};
  FakeFactory keeps{"RxKeep", false};
  // Pointers to the members, valid as long as the struct itself, which is never destroyed. Loops
  // over this list also fix the order in which windows are closed and released: docs, tools,
  // others, keeps.
  std::vector<FakeFactory*> all() { return {&docs, &tools, &others, &keeps}; }
};

Factories& factories() {
  // Built at the first call and deliberately not deleted: a static object would be destroyed at
  // program exit while the manager's list may still point at its members.
  static Factories* made = new Factories;
  return *made;
}

// The factory IDs of the shown windows of the plane, front first.
std::vector<std::string> frontToBack(int plane) {
  std::vector<std::string> out;
  for (UWindow* window : UDesktop::get().plane(plane)) {
    // A closed window can still be listed by its factory, and a hidden one can still be in the
    // plane, so visibility decides what counts.
    if (!window->isVisible()) continue;
    // A window that none of the four factories recognizes adds no entry, so foreign windows in the
    // plane do not disturb the comparison.
    for (FakeFactory* factory : factories().all())
      if (factory->isFactoryOf(window)) out.push_back(factory->getFactoryID());
  }
  return out;
}

BOOL CALLBACK collectNative(HWND native, LPARAM list) {
  // The LPARAM carries the address of the caller's vector. EnumWindows returns only after its last
  // callback, so that local vector is alive throughout.
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(native);
  // FALSE would end the enumeration at the first window.
  return TRUE;
}

// The factory IDs of the shown native windows of this program, in the display's order.
std::vector<std::string> nativeFrontToBack() {
  // One snapshot of the order: other programs raising windows meanwhile must not make a walk
  // with GW_HWNDNEXT visit ours twice.
  std::vector<HWND> natives;
  EnumWindows(collectNative, reinterpret_cast<LPARAM>(&natives));
  std::vector<std::string> out;
  for (HWND native : natives) {
    // The enumeration covers the top-level windows of every program, so handles without a UWindow
    // behind them are dropped here before the window is used.
    UWindow* window = UWindow::fromNative(native);
    if (!window || !window->isVisible()) continue;
    for (FakeFactory* factory : factories().all())
      if (factory->isFactoryOf(window)) out.push_back(factory->getFactoryID());
  }
  return out;
}

// Gives each test a controller, reset factories, a fixed screen and unclamped windows. Several of
// these are process-wide settings, so whatever SetUp switches on has to be switched back in
// TearDown, or it would leak into other tests of the same program.
class Layouts : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    // The controller gets the address of a fixture member. TearDown destroys the controller first,
    // so the pointer does not outlive its target.
    controller_->setSystem(&system_);
    registerFrameworkShell();
    // The factories are shared by all tests, so switches left by an earlier test would change this
    // one. The default is a factory that lets its windows close, takes part in captures and
    // creates windows when asked.
    for (FakeFactory* factory : f().all()) {
      factory->closes = true;
      factory->refuse = false;
      factory->giveNothing = false;
      factory->next = nullptr;
      factory->creates = 0;
    }
    // The tests compare exact coordinates, so positions must not be adjusted to the real monitor
    // of the machine running them.
    UWindow::setNoClamp(true);
    gScreen = URect(0, 0, 1280, 1024);
    UWindowLayout::setScreenRectSource(testScreen);
    // With the bit clear a capture stores no screen size, which reads back as 0 x 0 and turns
    // scaling off. Tests that need a size set it themselves.
    UWindowManager::getInstance()->clearScreenSizeCapture();
  }
  void TearDown() override {
    // Windows are released while the controller still exists; it goes only after the static hooks
    // have been taken back.
    for (FakeFactory* factory : f().all()) factory->releaseWindows();
    UWindowLayout::setScreenRectSource(nullptr);
    UWindow::setNoClamp(false);
    controller_.reset();
    window_test_support::deletePlacement();
  }
  static Factories& f() { return factories(); }
  // Closes every window the factories made so that a restore starts from an empty desktop.
  static void closeAll() {
    // The made list keeps closed windows as well, so a window may be closed here a second time.
    // The list is walked while closing, so a close must not change it.
    for (FakeFactory* factory : f().all())
      for (UWindow* window : factory->made) window->close();
  }

  window_test_support::FakeSystem system_;
  std::unique_ptr<UController> controller_;
};

// Three windows are opened but two states are expected. The order of the states puts owners first,
// so that a restore can have the document window before the tool it owns, while the z-order list
// separately remembers which was in front.
TEST_F(Layouts, CaptureTakesOwnedWindowsAfterTheirOwnersAndSkipsRefusals) {
  UWindow* doc = f().docs.open(UPoint(100, 100));
  UWindow* tool = f().tools.open(UPoint(600, 100));
  doc->addChildWindow(tool);
  // The refusal is about the capture: the window opens as usual and is simply left out of the
  // layout.
  f().others.refuse = true;
  f().others.open(UPoint(300, 300));

  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(0));
  EXPECT_TRUE(layout.isCaptured());
  ASSERT_EQ(layout.getStateCount(), 2);
  // The panel plane comes first, but the tool is owned by the document window.
  EXPECT_STREQ(layout.getState(0)->getFactoryID().text(), "RxDoc");
  EXPECT_STREQ(layout.getState(1)->getFactoryID().text(), "RxTool");
  // Each entry is the index of a state, front first. The tool is state 1 and lies in the front
  // plane, the document is state 0, hence 1, 0.
  EXPECT_EQ(layout.getZOrder(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(layout.getScreenWidth(), 0);  // the manager's screen-size bit is clear

  // The bit belongs to the shared manager, so it is set around this one capture only and cleared
  // before any check can end the test.
  UWindowManager::getInstance()->setScreenSizeCapture();
  ASSERT_TRUE(layout.capture(0));
  UWindowManager::getInstance()->clearScreenSizeCapture();
  EXPECT_EQ(layout.getScreenWidth(), 1280);
  EXPECT_EQ(layout.getScreenHeight(), 1024);
  EXPECT_EQ(layout.getStateCount(), 2);  // captured again, not appended
}

// Window a is in the layout, b and c are not. The restore closes a and b alike, because both
// factories allow it, and then makes a new window for the captured state instead of reusing a.
TEST_F(Layouts, RestoreClosesOnlyWindowsTheirFactoriesLetGo) {
  UWindow* a = f().docs.open(UPoint(100, 100));
  UWindowLayout layout;
  EXPECT_FALSE(layout.restore(0));  // never captured
  ASSERT_TRUE(layout.capture(0));
  UWindow* b = f().others.open(UPoint(300, 300));
  // This factory now declines to have its windows closed, which is what lets c survive the
  // restore.
  f().keeps.closes = false;
  UWindow* c = f().keeps.open(UPoint(500, 300));

  ASSERT_TRUE(layout.restore(0));
  EXPECT_FALSE(a->isVisible());  // not part of the restored windows: closed
  EXPECT_FALSE(b->isVisible());
  EXPECT_TRUE(c->isVisible());   // its factory keeps it
  // Two entries: the closed original at index 0 and the window made by the restore at index 1.
  ASSERT_EQ(f().docs.made.size(), 2u);
  UWindow* restored = f().docs.made[1];
  EXPECT_TRUE(restored->isVisible());
  EXPECT_EQ(restored->getPosition().x, 100);
  EXPECT_EQ(restored->getPosition().y, 100);
}

TEST_F(Layouts, MaximizedWindowEndsInFrontAndMaximized) {
  UWindow* first = f().docs.open(UPoint(100, 100));
  f().docs.open(UPoint(200, 200));
  first->maximize(true);
  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(0));
  // Taken back before closing, so a maximized window after the restore can owe that only to the
  // captured state.
  first->maximize(false);
  closeAll();

  ASSERT_TRUE(layout.restore(0));
  UWindow* maximized = nullptr;
  int shown = 0;
  // Walks the shown windows rather than the made ones, which would include the two closed
  // originals.
  for (UWindow* window : f().docs.shown()) {
    ++shown;
    if (window->isMaximized()) maximized = window;
  }
  EXPECT_EQ(shown, 2);
  ASSERT_NE(maximized, nullptr);
  EXPECT_EQ(UDesktop::get().getFront(UWindow::kDocumentPlane), maximized);
}

// One z-order list put into a captured layout, and the order expected on the desktop after
// restoring it.
struct ZOrderCase {
  const char* name;
  std::vector<int32_t> zOrder;  // over the states (RxKeep, RxOther, RxDoc)
  const char* missingFactory;   // a state whose factory is renamed away, or null
  std::vector<std::string> expected;
};

TEST_F(Layouts, ZOrderIsRestoredThroughStatePositions) {
  // Entries name states by position, front first. With RxKeep, RxOther, RxDoc as states 0, 1, 2,
  // the list 2, 0, 1 gives RxDoc, RxKeep, RxOther. When RxOther cannot be restored, entry 1 yields
  // nothing, and 2 must still mean RxDoc; counting only the restored windows would shift it. In
  // the last case 7 and -1 name no state and are passed over, so 2 and then 0 come to the front
  // and RxOther stays behind them.
  const ZOrderCase cases[] = {
      {"as captured", {0, 1, 2}, nullptr, {"RxKeep", "RxOther", "RxDoc"}},
      {"reordered", {2, 0, 1}, nullptr, {"RxDoc", "RxKeep", "RxOther"}},
      // The middle state restores nothing: the others keep their own entries.
      {"failed state", {2, 0, 1}, "RxOther", {"RxDoc", "RxKeep"}},
      // RxOther has no entry: shown, but not brought forward.
      {"entries out of range", {7, 2, -1, 0}, nullptr, {"RxDoc", "RxKeep", "RxOther"}},
  };
  for (const ZOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The opening order fixes the state numbers the cases rely on: the last opened is in front and
    // becomes state 0. The checks after the capture stop the test if that ever changes.
    f().docs.open(UPoint(100, 100));
    f().others.open(UPoint(150, 150));
    f().keeps.open(UPoint(200, 200));  // opened last: in front
    UWindowLayout layout;
    ASSERT_TRUE(layout.capture(0));
    ASSERT_EQ(layout.getStateCount(), 3);
    ASSERT_STREQ(layout.getState(0)->getFactoryID().text(), "RxKeep");
    // The getter hands out the layout's own list, so the assignment replaces the captured order.
    layout.getZOrder() = c.zOrder;
    // The renamed state stays in the layout and keeps its index, but none of the registered test
    // factories has the new ID.
    if (c.missingFactory)
      for (int i = 0; i < 3; ++i)
        if (layout.getState(i)->getFactoryID().compare(c.missingFactory) == 0)
          layout.getState(i)->setFactoryID("RxGone");
    closeAll();

    ASSERT_TRUE(layout.restore(0));
    // The framework's plane and the native windows each have an order of their own, so both are
    // compared; agreement in one does not prove the other.
    EXPECT_EQ(frontToBack(UWindow::kDocumentPlane), c.expected);
    EXPECT_EQ(nativeFrontToBack(), c.expected);
    // Without this the next case would capture this case's windows too and no longer find exactly
    // three states.
    for (FakeFactory* factory : f().all()) factory->releaseWindows();
  }
}

// A window placed under a stored screen size and restored on another screen, with the position and
// size expected afterwards.
struct ScaleCase {
  const char* name;
  int32_t storedWidth, storedHeight, screenWidth, screenHeight;
  UPoint at, size;
  UPoint expectedAt, expectedSize;
};

TEST_F(Layouts, PositionsScaleOnlyOnASmallerScreen) {
  // Each axis has its own scale, screen divided by stored, and fractions are cut off. In the first
  // case x is 1000 * 1280 / 1600 = 800, and the height is 200 * 1024 / 1200 = 170.6, so 170. One
  // larger stored side is enough to scale both axes: for 1600 x 900 the vertical factor is 1024 /
  // 900, so 600 becomes 682 and 200 becomes 227. A stored 0 x 0 leaves everything as captured.
  const ScaleCase cases[] = {
      // 80 % across, 1024 / 1200 (about 85 %) down; a sizable window shrinks too.
      {"1600x1200 on 1280x1024", 1600, 1200, 1280, 1024, {1000, 600}, {300, 200}, {800, 512}, {240, 170}},
      {"1024x768 on 1280x1024", 1024, 768, 1280, 1024, {1000, 600}, {300, 200}, {1000, 600}, {300, 200}},
      {"same size", 1280, 1024, 1280, 1024, {1000, 600}, {300, 200}, {1000, 600}, {300, 200}},
      // Only one side is larger: the other scale exceeds 1.
      {"wider only", 1600, 900, 1280, 1024, {1000, 600}, {300, 200}, {800, 682}, {240, 227}},
      {"not recorded", 0, 0, 1280, 1024, {1000, 600}, {300, 200}, {1000, 600}, {300, 200}},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    UWindow* window = f().docs.open(c.at);
    window->setSize(c.size);
    UWindowLayout layout;
    ASSERT_TRUE(layout.capture(0));
    // Overrides what the capture stored, so one desktop can play a layout from any screen.
    layout.setScreenSize(c.storedWidth, c.storedHeight);
    closeAll();
    // Changed only after the capture, as if the layout were opened on another machine.
    gScreen = URect(0, 0, c.screenWidth, c.screenHeight);
    ASSERT_TRUE(layout.restore(0));
    ASSERT_EQ(f().docs.shown().size(), 1u);
    UWindow* restored = f().docs.shown()[0];
    EXPECT_EQ(restored->getPosition().x, c.expectedAt.x);
    EXPECT_EQ(restored->getPosition().y, c.expectedAt.y);
    EXPECT_EQ(restored->getSize().x, c.expectedSize.x);
    EXPECT_EQ(restored->getSize().y, c.expectedSize.y);
    f().docs.releaseWindows();
  }
}

TEST_F(Layouts, AStateWithoutPositionIsNotMoved) {
  f().docs.open(UPoint(1000, 600));
  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(0));
  // Removes just the position; the state keeps its factory ID, so a window can still be made from
  // it.
  layout.getState(0)->getStateAttributes()->remove("Position");
  URect rect;
  CmText id;
  // The result is false for want of a position, yet the ID is delivered all the same.
  EXPECT_FALSE(layout.getState(0)->getRect(rect, id));
  EXPECT_STREQ(id.text(), "RxDoc");

  // Where the factory puts it unscaled, then on the smaller screen.
  layout.setScreenSize(1600, 1200);
  closeAll();
  // Equal to the stored size, so this restore does not scale and shows where the factory itself
  // puts the window. The second restore runs on 1280 x 1024, where a stored position would shrink
  // to 80 % across.
  gScreen = URect(0, 0, 1600, 1200);
  ASSERT_TRUE(layout.restore(0));
  // at() throws on an empty list, which fails the test instead of reading past the end.
  const UPoint unscaled = f().docs.shown().at(0)->getPosition();
  f().docs.releaseWindows();
  gScreen = URect(0, 0, 1280, 1024);
  ASSERT_TRUE(layout.restore(0));
  const UPoint scaled = f().docs.shown().at(0)->getPosition();
  EXPECT_EQ(scaled.x, unscaled.x);
  EXPECT_EQ(scaled.y, unscaled.y);
}

// Activations of this thread's windows, while installed.
struct ActivationHook {
  // Static because the hook procedure is a plain callback without a parameter for an object; one
  // list therefore serves whichever hook is installed.
  static std::vector<std::pair<HWND, UINT>>& seen() {
    static std::vector<std::pair<HWND, UINT>> list;
    return list;
  }
  // Windows calls this before a message sent to a window of the hooked thread reaches its window
  // procedure. Messages taken from the queue do not pass through this kind of hook.
  static LRESULT CALLBACK proc(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message) {
      // Only gaining activation or focus counts. WM_ACTIVATE with WA_INACTIVE and WM_NCACTIVATE
      // with a zero wParam report a loss and are left out.
      if ((message->message == WM_ACTIVATE && LOWORD(message->wParam) != WA_INACTIVE) ||
          (message->message == WM_NCACTIVATE && message->wParam) || message->message == WM_SETFOCUS)
        seen().emplace_back(message->hwnd, message->message);
    }
    // Passed on in every case, so other hooks of the thread keep working.
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  ActivationHook() {
    // Drops what an earlier hook recorded, since the list outlives the hook.
    seen().clear();
    // Limited to the current thread; the procedure lies in this process, so no module handle is
    // given.
    hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, nullptr, GetCurrentThreadId());
  }
  ~ActivationHook() { UnhookWindowsHookEx(hook); }
  HHOOK hook;
};

TEST_F(Layouts, ARestoreActivatesNoWindow) {
  f().docs.open(UPoint(100, 100));
  f().tools.open(UPoint(500, 100));
  f().others.open(UPoint(200, 200));
  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(0));
  closeAll();
  // Opened after the capture and kept by its factory, so a window that can hold the activation
  // exists throughout the restore.
  UWindow* holder = f().keeps.open(UPoint(700, 500));
  f().keeps.closes = false;
  SetForegroundWindow(holder->getNativeWindow());
  // Windows may decline a request for the foreground, so the test notes what is really active
  // instead of assuming it is the holder.
  const HWND active = GetActiveWindow();

  std::vector<std::pair<HWND, UINT>> during;
  {
    // The inner block ends the hook right after the restore, so messages caused by the checks or
    // the teardown are not counted.
    ActivationHook hook;
    ASSERT_TRUE(layout.restore(0));
    during = ActivationHook::seen();
  }
  // Proves that three windows really were restored; an empty message list would mean little
  // otherwise.
  EXPECT_EQ(f().docs.shown().size() + f().tools.shown().size() + f().others.shown().size(), 3u);
  EXPECT_TRUE(during.empty()) << during.size() << " activation messages, first " << std::hex
                              << (during.empty() ? 0u : during[0].second);
  EXPECT_EQ(GetActiveWindow(), active);
}

TEST_F(Layouts, RestoreWindowKeepsTheWindowForTheNextRestore) {
  UWindow* window = f().docs.open(UPoint(150, 150));
  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(0));
  // Moved away from the captured place, so x = 150 afterwards shows that the state was applied.
  window->moveTo(UPoint(400, 400));

  UWindow* stranger = f().others.open(UPoint(10, 10));
  EXPECT_FALSE(layout.restoreWindow(stranger, 0));  // no state of its factory

  // Makes the factory answer with this very window. restoreWindow succeeds only when the window it
  // was given is the one the factory answers with.
  f().docs.next = window;
  ASSERT_TRUE(layout.restoreWindow(window, 0));
  EXPECT_EQ(window->getPosition().x, 150);
  // The window and its state are remembered in static members, across calls, until the next
  // restore takes them up. No layout is marked as restoring once the call has returned.
  EXPECT_EQ(UWindowLayout::getKeptWindow(), window);
  EXPECT_EQ(UWindowLayout::getKeptState(), layout.getState(0));
  EXPECT_EQ(UWindowLayout::getRestoringLayout(), nullptr);

  // The next restore uses the kept window for the kept state and closes nothing of it.
  const int creates = f().docs.creates;
  ASSERT_TRUE(layout.restore(0));
  // An unchanged count shows that the kept state did not ask its factory for a window.
  EXPECT_EQ(f().docs.creates, creates);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(stranger->isVisible());
  EXPECT_EQ(UWindowLayout::getKeptWindow(), nullptr);

  // A factory that answers another window: false.
  EXPECT_FALSE(layout.restoreWindow(window, 0));
}

// Two different failures in one layout. The document factory is asked and gives nothing; the other
// state has no attributes, so its factory is not even asked. The restore still reports success.
TEST_F(Layouts, StatesThatCannotRestoreAreSkipped) {
  f().docs.open(UPoint(100, 100));
  f().others.open(UPoint(200, 200));
  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(0));
  closeAll();
  f().docs.giveNothing = true;
  layout.getState(0)->setStateAttributes(nullptr);  // the RxOther state (front)
  ASSERT_TRUE(layout.restore(0));
  EXPECT_TRUE(f().docs.shown().empty());
  EXPECT_TRUE(f().others.shown().empty());
  // Only requests made by the layout are counted: open was called on both factories above, yet the
  // other one stays at 0.
  EXPECT_EQ(f().docs.creates, 1);
  EXPECT_EQ(f().others.creates, 0);
}

// ---- binary and attribute forms (no windows needed)

class LayoutForms : public Layouts {};

TEST_F(LayoutForms, OldBinaryVersionsRead) {
  using layout_test_support::oldLayoutBinary;
  {
    SCOPED_TRACE("version 0");
    UWindowLayout layout;
    // The helper's arguments are the version, the name, the state count, the states as ID and byte
    // count, the z-order and the flags. Version 0 yields a layout that does not count as captured.
    ASSERT_TRUE(layout_test_support::readLayout(layout, oldLayoutBinary(0, "Zero", 1, {{"RxDoc", 4}}, {}, 0)));
    EXPECT_STREQ(layout.getName().text(), "Zero");
    ASSERT_EQ(layout.getStateCount(), 1);
    EXPECT_EQ(layout.getState(0)->getStoredBytes().getSize(), 4);
    EXPECT_FALSE(layout.isCaptured());
  }
  {
    SCOPED_TRACE("version 1");
    UWindowLayout layout;
    ASSERT_TRUE(layout_test_support::readLayout(
        layout, oldLayoutBinary(1, "One", 2, {{"RxDoc", 3}, {"RxOther", 0}}, {1, 0}, 0)));
    // Captured although the flags argument is 0, unlike the version 0 layout above.
    EXPECT_TRUE(layout.isCaptured());
    EXPECT_EQ(layout.getZOrder(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(layout.getState(0)->getStateAttributes(), nullptr);
    // The helper fills a state's bytes by counting up from 0, so a shift or a short read would
    // show.
    const uint8_t expected[3] = {0, 1, 2};
    EXPECT_EQ(memcmp(layout.getState(0)->getStoredBytes().getBuffer(), expected, 3), 0);
    // Captured, but its states carry no attribute sets: nothing is restored.
    ASSERT_TRUE(layout.restore(0));
    EXPECT_EQ(f().docs.creates + f().others.creates, 0);
  }
  {
    SCOPED_TRACE("version 3");
    UWindowLayout layout;
    ASSERT_TRUE(layout_test_support::readLayout(
        layout, oldLayoutBinary(3, "Three", 1, {{"RxDoc", 2}}, {0}, 0x000A, 1)));
    EXPECT_EQ(layout.getFlags(), 0x000A);
    EXPECT_TRUE(layout.isLocked());
    // The byte-order mark is kept along with the raw bytes, which are stored here without being
    // interpreted.
    EXPECT_EQ(layout.getState(0)->getStoredBytes().getByteSwap(), 1);
  }
}

TEST_F(LayoutForms, Version5WritesAndReadsBack) {
  f().docs.open(UPoint(100, 110));
  f().tools.open(UPoint(500, 120));
  UWindowLayout layout;
  UWindowManager::getInstance()->setScreenSizeCapture();
  ASSERT_TRUE(layout.capture(0));
  UWindowManager::getInstance()->clearScreenSizeCapture();
  layout.setName("Mixing");
  layout.setFlag(UWindowLayout::kLocked, true);
  const std::vector<uint8_t> bytes = layout_test_support::writeLayout(layout);
  ASSERT_GE(bytes.size(), 4u);
  // The version comes first, lowest byte first, so the first byte alone shows which form was
  // written.
  EXPECT_EQ(bytes[0], 5);

  UWindowLayout back;
  ASSERT_TRUE(layout_test_support::readLayout(back, bytes));
  EXPECT_STREQ(back.getName().text(), "Mixing");
  EXPECT_EQ(back.getFlags(), layout.getFlags());
  EXPECT_EQ(back.getZOrder(), layout.getZOrder());
  EXPECT_EQ(back.getScreenWidth(), 1280);
  EXPECT_EQ(back.getScreenHeight(), 1024);
  ASSERT_EQ(back.getStateCount(), 2);
  // States are compared by factory ID and position, in order, because the z-order entries refer to
  // them by index.
  for (int i = 0; i < 2; ++i) {
    URect want, got;
    CmText wantID, gotID;
    ASSERT_TRUE(layout.getState(i)->getRect(want, wantID));
    ASSERT_TRUE(back.getState(i)->getRect(got, gotID));
    EXPECT_STREQ(gotID.text(), wantID.text());
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
  }
  // Written again, read again: the same layout (object records carry ids of their own, so
  // the bytes may differ).
  UWindowLayout twice;
  ASSERT_TRUE(layout_test_support::readLayout(twice, layout_test_support::writeLayout(back)));
  EXPECT_EQ(twice.getStateCount(), 2);
  EXPECT_EQ(twice.getZOrder(), layout.getZOrder());

  // A hand-made version 4 has no screen size.
  UWindowLayout four;
  ASSERT_TRUE(layout_test_support::readLayout(
      four, layout_test_support::newLayoutBinary(4, "Four", 1, {"RxDoc"}, {0}, 0x0002, 0, 0)));
  EXPECT_TRUE(four.isCaptured());
  EXPECT_EQ(four.getScreenWidth(), 0);
}

// Input bytes, whether reading them must succeed, and how many states the layout holds afterwards,
// also when it fails.
struct LimitCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool ok;
  int statesAfter;
};

TEST_F(LayoutForms, CountsAndSizesAreBounded) {
  using layout_test_support::newLayoutBinary;
  using layout_test_support::oldLayoutBinary;
  const std::vector<OldState> thousand(1000, OldState{"RxDoc", 0});
  // Both buffers announce two states, but firstOnly contains just one. Taking off the 14 bytes
  // that follow its state gives the end of the first state, and 10 more bytes reach into the
  // second.
  std::vector<uint8_t> cut = newLayoutBinary(5, "Cut", 2, {"RxDoc", "RxOther"}, {0, 1}, 2, 0, 0);
  std::vector<uint8_t> firstOnly = newLayoutBinary(5, "Cut", 2, {"RxDoc"}, {}, 2, 0, 0);
  cut.resize(firstOnly.size() - 14 + 10);  // the first state whole, the second broken off
  // Each limit is tried on both sides: 1000 states pass and 1001 fail, 1,048,575 bytes pass and
  // one more fails. A bad state count is refused before any state is read, leaving 0. A bad
  // z-order count is found only after the states, so those already read remain, 2 in the first
  // such case.
  const LimitCase cases[] = {
      {"1000 states", oldLayoutBinary(0, "L", 1000, thousand, {}, 0), true, 1000},
      {"1001 states", oldLayoutBinary(0, "L", 1001, thousand, {}, 0), false, 0},
      {"1001 states v5", newLayoutBinary(5, "L", 1001, {}, {}, 0, 0, 0), false, 0},
      {"negative state count", oldLayoutBinary(2, "L", -1, {}, {}, 0), false, 0},
      {"more z-order entries than states",
       oldLayoutBinary(2, "L", 2, {{"RxDoc", 1}, {"RxDoc", 1}}, {0, 1, 0}, 0), false, 2},
      {"more z-order entries than states v5", newLayoutBinary(5, "L", 1, {"RxDoc"}, {0, 0}, 2, 0, 0), false, 1},
      {"1,048,575 state bytes", oldLayoutBinary(1, "L", 1, {{"RxDoc", 1048575}}, {0}, 0), true, 1},
      {"1,048,576 state bytes", oldLayoutBinary(1, "L", 1, {{"RxDoc", 1048576}}, {0}, 0), false, 0},
      {"state bytes beyond the end", {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, false, 0},
      {"broken second state", cut, false, 1},
      {"version 6", {6, 0, 0, 0}, false, 0},
      {"empty", {}, false, 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    UWindowLayout layout;
    // Four stale entries would point past the states of most cases, so a read that fails early has
    // to clear them too.
    layout.getZOrder() = {0, 1, 2, 3};  // left from an earlier content
    EXPECT_EQ(layout_test_support::readLayout(layout, c.bytes), c.ok);
    EXPECT_EQ(layout.getStateCount(), c.statesAfter);
    // Holds after success and failure alike: a failed read may leave states behind, but not more
    // z-order entries than states.
    EXPECT_LE(int(layout.getZOrder().size()), layout.getStateCount());
  }
}

TEST_F(LayoutForms, AttributeFormAndClone) {
  f().docs.open(UPoint(100, 100));
  f().others.open(UPoint(200, 200));
  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(0));
  layout.setName("Edit");
  layout.setID(7);
  layout.setScreenSize(1600, 1200);
  layout.setFlag(UWindowLayout::kLocked | UWindowLayout::kWorkspace, true);

  FAttributes set;
  ASSERT_TRUE(layout.storeState(set));
  EXPECT_EQ(set.getListCount("Window States"), 2);
  EXPECT_EQ(set.getListCount("Z-Order"), 2);
  EXPECT_EQ(set.getInt64("Locked"), 1);
  EXPECT_EQ(set.getInt64("ID"), 7);

  UWindowLayout back;
  // A different ID beforehand, so the 7 checked below can only come from the attribute set.
  back.setID(3);
  ASSERT_TRUE(back.restoreState(set));
  EXPECT_TRUE(back.isCaptured());
  EXPECT_TRUE(back.isLocked());
  EXPECT_FALSE(back.isWorkspace());  // not part of the attribute form
  EXPECT_EQ(back.getID(), 7);
  EXPECT_STREQ(back.getName().text(), "Edit");
  EXPECT_EQ(back.getZOrder(), layout.getZOrder());
  EXPECT_EQ(back.getScreenWidth(), 1600);
  ASSERT_EQ(back.getStateCount(), 2);
  EXPECT_STREQ(back.getState(1)->getFactoryID().text(), layout.getState(1)->getFactoryID().text());
  EXPECT_NE(back.getState(1)->getStateAttributes(), nullptr);

  // Absent entries: no screen size, not locked, the ID left as it was.
  FAttributes bare;
  bare.setString("Name", "Bare");
  back.setID(11);
  // The layout still holds two states, a screen size and the lock from the previous restore.
  // Reading a nearly empty set replaces these instead of merging with them; the ID alone is left
  // standing.
  ASSERT_TRUE(back.restoreState(bare));
  EXPECT_EQ(back.getID(), 11);
  EXPECT_EQ(back.getScreenWidth(), 0);
  EXPECT_FALSE(back.isLocked());
  EXPECT_EQ(back.getStateCount(), 0);

  // A clone is deep.
  std::unique_ptr<UWindowLayout, void (*)(UWindowLayout*)> copy(
      static_cast<UWindowLayout*>(layout.clone()), [](UWindowLayout* l) { l->release(); });
  ASSERT_EQ(copy->getStateCount(), 2);
  // Different addresses show that neither the states nor their attribute sets are shared, so
  // editing the copy cannot change the original.
  EXPECT_NE(copy->getState(0), layout.getState(0));
  EXPECT_NE(copy->getState(0)->getStateAttributes(), layout.getState(0)->getStateAttributes());
  EXPECT_EQ(copy->getFlags(), layout.getFlags());
  EXPECT_EQ(copy->getZOrder(), layout.getZOrder());
  EXPECT_EQ(copy->getID(), 7);
}

}  // namespace window_layout_tests
