/*
 * Drives the controller's focus, hover, drag, double-click and cursor handling from code. The
 * fixture gives the controller a fake system for time, cursor and buttons and opens one window at
 * (100, 100); each test then dispatches an event or calls a waiting function and reads back what
 * the controller and window remember. The waiting functions return only because the fake clock
 * advances or a hook changes the mouse state during the wait. The double-click test also uses the
 * thread's real message queue, so it has to leave no press behind between its parts.
 */
#include <gtest/gtest.h>

#include "framework/views/Cursor.h"
#include "framework/views/KeyCode.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace input_tests {

using namespace window_test_support;

// Counts the mouse calls it gets and answers true to each, so a test can tell an enter from a
// move.
class Hoverable : public UView {
 public:
  Hoverable(const URect& frame, const char* name) : UView(frame, name) {}
  bool onMouseEnter(const UPoint&) override {
    ++enters;
    return true;
  }
  bool onMouseLeave(const UPoint&) override {
    ++leaves;
    return true;
  }
  bool onMouseMove(const UPoint&) override {
    ++moves;
    return true;  // a hovering view keeps the moves
  }
  int enters = 0;
  int leaves = 0;
  int moves = 0;
};

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    window_ = new RecordingWindow(URect(100, 100, 400, 400));
    window_->open();
  }
  // The window is closed and released while the controller still exists. The fake system is a
  // member, so it outlives the controller reset here.
  void TearDown() override {
    window_->close();
    window_->release();
    controller_.reset();
    deletePlacement();
  }
  // A null parent puts the view directly into the window. The tests don't release added views;
  // they only use the returned pointer to look at them.
  UView* focusable(const URect& frame, const char* name, UView* parent = nullptr) {
    UView* view = new UView(frame, name);
    view->setFocusable(true);
    (parent ? parent : window_)->addSubView(view);
    return view;
  }
  bool tab(bool shift) {
    return controller_->dispatchKeyDown(UKeyCode('\t', 2, shift ? UKeyCode::kShift : 0));
  }

  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  RecordingWindow* window_ = nullptr;
};

TEST_F(Input, TabWrapsForwardAndBackwardAroundTheWindow) {
  UView* a = focusable(URect(0, 0, 10, 10), "a");
  // The group is not focusable itself, so Tab passes through it to its children: a, b, c.
  UView* group = new UView(URect(20, 0, 100, 10), "group");
  window_->addSubView(group);
  UView* b = focusable(URect(0, 0, 10, 10), "b", group);
  UView* c = focusable(URect(20, 0, 30, 10), "c", group);
  UView* hidden = focusable(URect(40, 0, 50, 10), "hidden");
  hidden->hide();

  ASSERT_TRUE(tab(false));  // no focus yet: the first focusable view
  EXPECT_EQ(controller_->getFocusView(), a);
  tab(false);
  EXPECT_EQ(controller_->getFocusView(), b);
  tab(false);
  EXPECT_EQ(controller_->getFocusView(), c);
  tab(false);
  EXPECT_EQ(controller_->getFocusView(), a);  // wrapped, the hidden view skipped
  // Backwards from the first view wraps to the last visible one, c inside the group.
  tab(true);
  EXPECT_EQ(controller_->getFocusView(), c);
  tab(true);
  EXPECT_EQ(controller_->getFocusView(), b);
  // Arrows move only from controls.
  EXPECT_FALSE(controller_->dispatchKeyDown(UKeyCode(0, 13, 0)));
  EXPECT_EQ(controller_->getFocusView(), b);
}

TEST_F(Input, HoverEntersTheTopmostViewAndLeavesWhenTheMouseGoes) {
  Hoverable* view = new Hoverable(URect(10, 10, 60, 60), "hover");
  window_->addSubView(view);
  // The point is not relative to the window: 120 less the window's 100 is 20, inside the view's 10
  // to 60. The later 300 becomes 200, outside it.
  controller_->dispatchMouseMove(UPoint(120, 120));
  EXPECT_EQ(controller_->getHoverView(), view);
  EXPECT_EQ(view->enters, 1);
  controller_->dispatchMouseMove(UPoint(125, 125));  // still inside: no new enter
  EXPECT_EQ(view->enters, 1);
  // Two dispatches inside the view have given one enter and one move.
  EXPECT_EQ(view->moves, 1);
  controller_->dispatchMouseMove(UPoint(300, 300));
  EXPECT_EQ(view->leaves, 1);
  EXPECT_EQ(controller_->getHoverView(), nullptr);
  // A destroyed hover view is forgotten.
  controller_->dispatchMouseMove(UPoint(120, 120));
  // The removal ends the view, so the checks after it read the controller and no longer use the
  // view pointer.
  window_->removeSubView(view);
  EXPECT_EQ(controller_->getHoverView(), nullptr);
}

TEST_F(Input, ADragStartsOnlyAfterLeavingTheBoxAndTheDelay) {
  controller_->setMouseDownPosition(UPoint(50, 50), system_.ticks);
  system_.cursor = UPoint(50, 50);
  system_.buttons = 1;
  system_.advancePerRead = 1;
  // A mouse that never moves: no drag, until the button goes up.
  const uint32_t start = system_.ticks;
  // The hook lets the button go up after 300 ticks. Without it the mouse would stay down and
  // still, and the wait would have nothing to end it.
  system_.onRead = [&](FakeSystem& s) {
    if (s.ticks - start > 300) s.buttons = 0;
  };
  EXPECT_FALSE(controller_->waitForDrag());

  // Leaving the +-2 box: the drag waits for the 200 ms delay.
  struct Case {
    uint32_t delay;
    uint32_t minimumWait;
  } cases[] = {{200, 200}, {0, 0}};
  for (const Case& c : cases) {
    controller_->setDragDelay(c.delay);
    system_.buttons = 1;
    system_.cursor = UPoint(50, 50);
    const uint32_t begin = system_.ticks;
    system_.onRead = [&](FakeSystem& s) {
      // 53 is three pixels from the press at 50, just past the box of two.
      if (s.ticks - begin > 20) s.cursor = UPoint(53, 50);
    };
    EXPECT_TRUE(controller_->waitForDrag());
    // The delay runs from the start of the wait, not from the press: the press was recorded once,
    // over 300 ticks earlier, yet 200 more ticks have to pass here.
    EXPECT_GE(system_.ticks - begin, c.minimumWait + (c.delay ? 1 : 0));
    if (c.delay == 0) {
      // With no delay the drag starts soon after the cursor leaves the box, which happens once 20
      // ticks have passed.
      EXPECT_LT(system_.ticks - begin, 60u);
    }
  }
  // The hook holds a reference to begin, which ended with the loop body, so it has to be dropped
  // here.
  system_.onRead = nullptr;
}

TEST_F(Input, ASecondPressInsideTheBoxAndTimeIsADoubleClick) {
  system_.advancePerRead = 1;
  system_.cursor = UPoint(30, 30);
  controller_->setMouseDownPosition(UPoint(30, 30), system_.ticks);
  // The second press is put into the queue before the question, because isDoubleClick looks there
  // for it.
  PostMessageA(controller_->getFrameWindow(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_TRUE(controller_->isDoubleClick());
  EXPECT_TRUE(controller_->isDoubleClick());  // decided for this press
  MSG msg;
  // A press accepted as a double click is taken out of the queue, so it can't arrive again as a
  // separate click. The second answer above therefore came from a remembered result.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));

  // The mouse 4 pixels away: not a double click, and the press stays queued.
  controller_->setMouseDownPosition(UPoint(30, 30), system_.ticks);
  system_.cursor = UPoint(34, 30);
  PostMessageA(controller_->getFrameWindow(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_FALSE(controller_->isDoubleClick());
  EXPECT_FALSE(controller_->isDoubleClick());
  // This peek removes the press, so that the last part starts with none waiting.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));

  // No second press before the system's double-click time ran out.
  system_.cursor = UPoint(30, 30);
  const uint32_t begin = system_.ticks;
  controller_->setMouseDownPosition(UPoint(30, 30), begin);
  EXPECT_FALSE(controller_->isDoubleClick());
  // With no press to find, the wait lasts for the double-click time of the system, measured on the
  // fake clock.
  EXPECT_GE(system_.ticks - begin, GetDoubleClickTime());
}

TEST_F(Input, SetCursorKeepsTheCallersReferenceOrReleasesIt) {
  UCursor* cursor = createSystemCursor(4);
  UView* owner = new UView(URect(0, 0, 10, 10), "owner");
  window_->addSubView(owner);
  // The cursor starts with one reference, which setCursor takes over without adding its own. This
  // second one keeps the object readable to the end of the test.
  cursor->addRef();  // the test's own
  controller_->setCursor(cursor, owner);
  EXPECT_EQ(cursor->getRefCount(), 2);
  cursor->addRef();
  controller_->setCursor(cursor, owner);  // the same again: the passed reference goes back
  // The count rose to 3 before the call. The controller already holds this cursor, so it gives the
  // passed reference back and 2 remain.
  EXPECT_EQ(cursor->getRefCount(), 2);
  EXPECT_EQ(controller_->getCursor(), cursor);
  // The owner's end resets the cursor to the arrow.
  window_->removeSubView(owner);
  EXPECT_EQ(controller_->getCursor(), nullptr);
  // The controller released its reference with the reset, which leaves the test's own.
  EXPECT_EQ(cursor->getRefCount(), 1);
  cursor->release();
}

TEST_F(Input, AFocusViewThatLeavesTheWindowIsForgottenByIt) {
  // The focus view itself, and a view holding it, taken out and released.
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested);
    UView* group = nested ? new UView(URect(20, 0, 100, 10), "group") : nullptr;
    if (group) window_->addSubView(group);
    UView* view = focusable(URect(0, 0, 10, 10), "focus", group);
    controller_->setFocusView(view);
    ASSERT_EQ(window_->getFocusView(), view);
    UView* removed = group ? group : view;
    // The window gives up the view but hands its reference to the caller. The view is still alive
    // when the window's focus is checked, which shows that leaving the window is enough to be
    // forgotten.
    CmRef<UView> taken = window_->takeSubView(removed);
    EXPECT_EQ(window_->getFocusView(), nullptr);
    // This drops the last reference; the controller may not keep a pointer to the view after that.
    taken.reset();
    EXPECT_EQ(controller_->getFocusView(), nullptr);
    controller_->focusWindow(window_);  // what an activation does with the remembered view
    EXPECT_EQ(controller_->getFocusView(), nullptr);
  }
}

TEST_F(Input, AViewTakenOutOfAnotherKeepsTheWindowsFocus) {
  UView* kept = focusable(URect(0, 0, 10, 10), "kept");
  UView* other = focusable(URect(20, 0, 30, 10), "other");
  controller_->setFocusView(kept);
  window_->removeSubView(other);
  EXPECT_EQ(window_->getFocusView(), kept);
}

TEST_F(Input, WaitingForTheReleaseOfAKeyThatIsUpReturnsAtOnce) {
  // Codes 40 and 145 are F1 and the letter A. False means that there was no release to wait for.
  EXPECT_FALSE(controller_->waitKeyRelease(UKeyCode(0, 40, 0)));
  EXPECT_FALSE(controller_->waitKeyRelease(UKeyCode(0, 145, 0)));
}

TEST(ModifierText, JoinsAndParsesTheNames) {
  EXPECT_STREQ(UController::getModifierText(0), "");
  EXPECT_STREQ(UController::getModifierText(1 | 2 | 4 | 8), "Shift+Ctrl+Alt+Meta");
  // Parsing accepts names that writing doesn't produce. Option and Command give bits 2 and 4,
  // while Control gives 8, so Command and Control are not synonyms.
  EXPECT_EQ(UController::parseModifierText("Option+Command"), 2 | 4);
  EXPECT_EQ(UController::parseModifierText("Control"), 8);
}

}  // namespace input_tests
