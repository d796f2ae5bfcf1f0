/*
 * Calls the mouse, timer and message handlers of hover pads directly and reads the outcome from
 * the value behind the pad and from the static active pad. The fixture puts pads on an open panel
 * and supplies a scripted cursor, clock and modifier state, so no test waits for real time. A
 * delayed pad starts a timer at the enter, and advance() moves the clock and delivers that timer
 * once it is due. The active pad and the watched edit belong to the class and not to one pad, so a
 * test can leave them set and the teardown has to clear the active pad.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/controls/HoverPad.h"
#include "framework/controls/Registration.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/io/Message.h"
#include "framework/views/Timer.h"
#include "framework/views/values/ValueKinds.h"

namespace hover_pad_tests {

using controls_test_support::ControlRig;

// panel_, controller_ and system_ come from the rig. The pads go into panel_, which has to be open
// before a test adds one.
class HoverPads : public ::testing::Test, protected ControlRig<> {
 protected:
  HoverPads() : ControlRig(URect(300, 300, 600, 500), UWindow::kCaption, "pads") {}
  void SetUp() override {
    registerFrameworkControls();
    ASSERT_TRUE(panel_->open());
    // The range 0..1 lets a value read as a flag: 1 while its pad is active, 0 otherwise.
    for (UIntValue*& value : values_) value = new UIntValue(0, 1);
  }
  void TearDown() override {
    // The active pad is static and holds a reference, so it would reach into the next test. It is
    // ended while the values are still held here.
    UHoverPad::activate(nullptr);
    for (UIntValue* value : values_) value->release();
  }
  // Pads are 50 wide with a gap of 10: index 0 covers x 10..60 and index 1 covers 70..120. The
  // index also picks the value, so it must stay within 0..2.
  UHoverPad* pad(int index, uint32_t style) {
    auto* made = new UHoverPad(URect(10 + 60 * index, 10, 60 + 60 * index, 60), values_[index], style);
    panel_->addSubView(made);
    return made;
  }
  // The cursor over a pad's local point.
  void cursorAt(UHoverPad* pad, int32_t x, int32_t y) { system_.cursor = controls_test_support::screenPoint(*pad, x, y); }
  // Moves the injected clock; a dwell timer whose interval has passed since it started fires.
  void advance(UHoverPad* pad, uint32_t ms) {
    UTimer* timer = pad->getDwellTimer();
    // A timer not seen before starts its dwell at the current tick, before ms is added. Ticks
    // added to the clock by other means before the first call for that timer are therefore not
    // counted.
    if (timer != dwell_) {
      dwell_ = timer;
      dwellStart_ = system_.ticks;
    }
    system_.ticks += ms;
    // Elapsed time adds up over calls: 74 and then 1 make 75, which meets an interval of 75. The
    // timer may be gone after the delivery, so it is not touched again here.
    if (timer && system_.ticks - dwellStart_ >= uint32_t(timer->interval)) controller_->deliverTimer(timer);
  }
  int32_t value(int index) const { return values_[index]->getValue(); }

  UIntValue* values_[3] = {};
  UTimer* dwell_ = nullptr;
  uint32_t dwellStart_ = 0;
};

TEST_F(HoverPads, EnteringAThenBMovesTheActivationAndLeavingBEndsIt) {
  UHoverPad* a = pad(0, 0);
  UHoverPad* b = pad(1, 0);
  a->onMouseEnter(UPoint(5, 5));
  EXPECT_EQ(value(0), 1);
  EXPECT_EQ(UHoverPad::getActive(), a);
  // No leave is sent to a first. Entering b alone has to switch a's value back to 0.
  b->onMouseEnter(UPoint(5, 5));
  EXPECT_EQ(value(0), 0);
  EXPECT_EQ(value(1), 1);
  EXPECT_EQ(UHoverPad::getActive(), b);
  b->onMouseLeave(UPoint(-1, -1));
  EXPECT_EQ(value(1), 0);
  EXPECT_EQ(UHoverPad::getActive(), nullptr);
}

TEST_F(HoverPads, TheActivePadHoldsAReference) {
  UHoverPad* a = pad(0, 0);
  const int32_t before = a->getRefCount();
  a->onMouseEnter(UPoint(5, 5));
  EXPECT_EQ(a->getRefCount(), before + 1);
  UHoverPad::activate(nullptr);
  EXPECT_EQ(a->getRefCount(), before);
}

TEST_F(HoverPads, ADelayedPadWaitsForItsDwell) {
  UHoverPad* a = pad(0, UHoverPad::kDelayed);
  // The pad checks the cursor again when the dwell ends, so the scripted cursor has to be inside
  // for the activation to happen.
  cursorAt(a, 5, 5);
  a->onMouseEnter(UPoint(5, 5));
  ASSERT_NE(a->getDwellTimer(), nullptr);
  EXPECT_EQ(a->getDwellTimer()->interval, 75);
  EXPECT_EQ(a->getDwellTimer()->id, 1);
  advance(a, 74);
  EXPECT_EQ(value(0), 0);
  advance(a, 1);
  EXPECT_EQ(value(0), 1);
  EXPECT_EQ(a->getDwellTimer(), nullptr) << "the timer ran once";
}

TEST_F(HoverPads, ACrossingOf74MillisecondsNeverActivates) {
  UHoverPad* a = pad(0, UHoverPad::kDelayed);
  cursorAt(a, 5, 5);
  a->onMouseEnter(UPoint(5, 5));
  // Kept because the pad forgets its timer on the leave, while the controller's list still has to
  // be asked about it.
  UTimer* timer = a->getDwellTimer();
  ASSERT_NE(timer, nullptr);
  advance(a, 74);
  cursorAt(a, -20, 5);
  a->onMouseLeave(UPoint(-20, 5));
  EXPECT_EQ(a->getDwellTimer(), nullptr);
  EXPECT_FALSE(controller_->isTimerListed(timer));
  system_.ticks += 100;
  EXPECT_EQ(value(0), 0);
}

TEST_F(HoverPads, ADwellEndingOutsideThePadDoesNotActivate) {
  UHoverPad* a = pad(0, UHoverPad::kDelayed);
  a->onMouseEnter(UPoint(5, 5));
  cursorAt(a, 200, 5);  // the cursor went on without a leave
  // The timer is delivered at 75, but x 200 lies outside the 50 wide pad. The dwell is used up all
  // the same, and the pad does not start another.
  advance(a, 75);
  EXPECT_EQ(value(0), 0);
  EXPECT_EQ(a->getDwellTimer(), nullptr);
}

TEST_F(HoverPads, AModifierPadReactsOnlyWhileAModifierIsHeld) {
  UHoverPad* a = pad(0, UHoverPad::kModifier);
  controller_->setModifiers(0);
  EXPECT_FALSE(a->onMouseEnter(UPoint(5, 5)));
  EXPECT_EQ(value(0), 0);
  // The refused enter is not final: each move looks at the modifiers again, which is how the pad
  // switches on and off in the loop below without a new enter.
  a->onMouseMove(UPoint(6, 5));
  EXPECT_EQ(value(0), 0);
  for (int modifier : {1, 2, 4}) {  // Shift, Alt, Ctrl
    SCOPED_TRACE(modifier);
    controller_->setModifiers(modifier);
    a->onMouseMove(UPoint(7, 5));
    EXPECT_EQ(value(0), 1);
    controller_->setModifiers(0);
    a->onMouseMove(UPoint(8, 5));
    EXPECT_EQ(value(0), 0);
  }
  controller_->setModifiers(1);
  a->onMouseDown(UPoint(8, 5));
  EXPECT_EQ(value(0), 1) << "a press with the modifier activates too";
  controller_->setModifiers(0);
  system_.buttons = 0;
  a->onMouseDown(UPoint(8, 5));
  EXPECT_EQ(value(0), 0);
}

TEST_F(HoverPads, AnEditKeepsThePadActiveUntilItChanges) {
  UHoverPad* a = pad(0, 0);
  auto* edit = new UTextEdit(URect(200, 10, 280, 30), 0, "text", "edit", -1);
  panel_->addSubView(edit);
  a->onMouseEnter(UPoint(5, 5));
  // The leave looks at the controller's edit view. As it is a text edit, the pad stays active and
  // starts to watch the edit.
  controller_->setEditView(edit);
  a->onMouseLeave(UPoint(-1, -1));
  EXPECT_EQ(value(0), 1) << "the pad stays while the edit is edited";
  EXPECT_EQ(UHoverPad::getWatchedEdit(), edit);
  // Calls the change notice by hand. It ends the activation that the earlier leave had put off, so
  // no second leave is needed.
  a->update(edit, 1);
  EXPECT_EQ(value(0), 0);
  EXPECT_EQ(UHoverPad::getWatchedEdit(), nullptr);
  controller_->setEditView(nullptr);
}

TEST_F(HoverPads, AnotherViewThanATextEditDoesNotKeepThePad) {
  UHoverPad* a = pad(0, 0);
  auto* other = new UView(URect(200, 10, 280, 30), "other");
  panel_->addSubView(other);
  a->onMouseEnter(UPoint(5, 5));
  controller_->setEditView(other);
  a->onMouseLeave(UPoint(-1, -1));
  EXPECT_EQ(value(0), 0);
  controller_->setEditView(nullptr);
}

TEST_F(HoverPads, TheWheelIsLeftToTheViewsBehindAndStrayTimersAreIgnored) {
  UHoverPad* a = pad(0, 0);
  FMessage wheel("Wheel");
  wheel.setInt64("Distance", 1);
  EXPECT_EQ(a->notify(wheel), 0);
  EXPECT_EQ(value(0), 0);
  FMessage timer("Timer");
  // The pad has no dwell running. It still answers 1 for the timer message, but its value must not
  // change.
  EXPECT_EQ(a->notify(timer), 1);
  EXPECT_EQ(value(0), 0);
}

TEST_F(HoverPads, ACopyKeepsTheStyleWithoutTheDwellTimer) {
  UHoverPad* a = pad(0, UHoverPad::kDelayed | UHoverPad::kModifier);
  // With both styles set, the enter starts a dwell only while a modifier is held.
  controller_->setModifiers(1);
  a->onMouseEnter(UPoint(5, 5));
  UTimer* timer = a->getDwellTimer();
  ASSERT_NE(timer, nullptr);
  auto* copy = static_cast<UHoverPad*>(a->clone());
  EXPECT_EQ(copy->getStyle(), a->getStyle());
  EXPECT_EQ(copy->getDwellTimer(), nullptr);
  // Destroying the copy must not stop the timer of the pad it was made from.
  copy->release();
  EXPECT_TRUE(controller_->isTimerListed(timer)) << "the copy leaves the original's timer";
  controller_->setModifiers(0);
}

TEST_F(HoverPads, DestroyingAPadEndsItsTimerAndLeavesTheActivePadActive) {
  UHoverPad* a = pad(0, 0);
  UHoverPad* b = pad(1, UHoverPad::kDelayed);
  a->onMouseEnter(UPoint(5, 5));
  // b only begins its dwell here, so a stays active until that time has passed.
  b->onMouseEnter(UPoint(5, 5));
  UTimer* timer = b->getDwellTimer();
  ASSERT_NE(timer, nullptr);
  // Removing b destroys it along with its timer. The saved pointer serves only for the lookup that
  // follows.
  panel_->removeSubView(b);
  EXPECT_FALSE(controller_->isTimerListed(timer));
  EXPECT_EQ(UHoverPad::getActive(), a);
  EXPECT_EQ(value(0), 1);
}

// Uses no fixture, because the controller has to be destroyed in the middle of the test while the
// pad lives on.
TEST(HoverPadTimer, ADwellRecordThatOutlivedItsControllerIsReleasedWithThePad) {
  auto controller = window_test_support::makeController();
  auto* pad = new UHoverPad(URect(0, 0, 10, 10), nullptr, UHoverPad::kDelayed);
  pad->onMouseEnter(UPoint(5, 5));
  UTimer* record = pad->getDwellTimer();
  ASSERT_NE(record, nullptr);
  // The extra reference keeps the record readable after the pad is gone. The counts then go 2 for
  // pad and test, 1 for the test alone.
  record->addRef();
  controller.reset();  // the record stays with its pad
  EXPECT_EQ(record->getRefCount(), 2);
  pad->release();
  EXPECT_EQ(record->getRefCount(), 1) << "only the test's";
  record->release();
  window_test_support::deletePlacement();
}

}  // namespace hover_pad_tests
