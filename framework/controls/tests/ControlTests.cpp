/*
 * Tests the base control and its traffic with the value behind it: enabling, wheel steps, the
 * reset click, tooltips, presses and the change to another value. A control holds a reference to
 * its value and listens to it, so several controls can share one and all follow it. The reference
 * counts in these tests check that ownership. Modifiers and mouse buttons are set on the
 * controller of the fixture beforehand, and the control reads them from there when it acts.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/controls/Control.h"
#include "framework/io/Message.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace control_tests {

using namespace window_test_support;

class ControlBase : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
  }
  void TearDown() override { controller_.reset(); }
  // Sends a wheel message as a window would and returns the control's answer, 1 for handled and 0
  // for passed on. The axis is left out when it is 0, so those cases also cover a message without
  // that attribute.
  int wheel(UControl& control, int64_t distance, int64_t axis = 0) {
    FMessage message("Wheel");
    message.setInt64("Distance", distance);
    if (axis) message.setInt64("Axis", axis);
    return control.notify(message);
  }
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
};

TEST_F(ControlBase, DisablingASharedValueDisablesEveryControlAndClearsTheFocusOnOne) {
  auto* window = new UWindow(URect(0, 0, 200, 100), "window");
  auto* value = new UIntValue(0, 10);
  value->setImmediate(true);
  auto* first = new UControl(URect(0, 0, 50, 20), "first", value);
  auto* second = new UControl(URect(0, 30, 50, 50), "second", value);
  window->addSubView(first);
  window->addSubView(second);
  window->setFocusView(first);

  // The controls are not touched here: the change reaches both through the value they share. The
  // first one holds the focus and must give it up, since a disabled control may not keep it.
  value->setEnabled(false);
  EXPECT_FALSE(first->isEnabled());
  EXPECT_FALSE(second->isEnabled());
  EXPECT_EQ(window->getFocusView(), nullptr);
  value->setEnabled(true);
  EXPECT_TRUE(first->isEnabled());
  EXPECT_TRUE(second->isEnabled());
  EXPECT_EQ(window->getFocusView(), nullptr) << "the focus does not come back by itself";

  second->setControlEnabled(false);
  EXPECT_FALSE(first->isEnabled()) << "through the value";
  // One reference belongs to the test and one to each control. Releasing the window deletes both
  // controls and leaves the test's own.
  EXPECT_EQ(value->getRefCount(), 3);
  window->release();
  EXPECT_EQ(value->getRefCount(), 1);
  value->release();
}

TEST_F(ControlBase, TheWheelStepsSmallRangesAndMovesLargeOnesByTheNormalizedPosition) {
  struct Case {
    const char* what;
    int32_t min, max, start;
    int style;
    bool stepped;
    int modifiers;
    int64_t distance, axis;
    int handled;
    // A range and not one number, because the way through the normalized position may round: 500
    // of 1000 plus 0.01 can end at 509 or 510.
    int32_t low, high;  // the value afterwards lies in low..high
  };
  // In the small range the distance counts only by its sign, so -4 takes 50 to 49. In the large
  // one a single hundredth is 10, which would already carry 995 past the maximum, so the result
  // stops at 1000. Distance 0 still moves a value with exact steps up by one.
  const Case cases[] = {
      {"range 100 steps up", 0, 100, 50, 2, false, 0, 3, 0, 1, 51, 51},
      {"range 100 steps down once", 0, 100, 50, 2, false, 0, -4, 0, 1, 49, 49},
      {"range 1000 by 0.01", 0, 1000, 500, 2, false, 0, 1, 0, 1, 509, 510},
      {"range 1000 by 0.002 with Shift", 0, 1000, 500, 2, false, 1, 1, 0, 1, 501, 502},
      {"range 1000 stays inside", 0, 1000, 995, 2, false, 0, 3, 0, 1, 1000, 1000},
      {"distance 0 increments a stepped value", 0, 1000, 500, 2, true, 0, 0, 0, 1, 501, 501},
      {"a Boolean is not handled", 0, 1, 0, 1, false, 0, 1, 0, 0, 0, 0},
      {"axis 2 is handled without effect", 0, 100, 50, 2, false, 0, 1, 2, 1, 50, 50},
      {"style 4 reverses", 0, 100, 50, 4, false, 0, 1, 0, 1, 49, 49},
  };
  for (const Case& c : cases) {
    auto* value = new UIntValue(c.min, c.max);
    value->setValue(c.start);
    value->setStyle(c.style);
    value->setStepExact(c.stepped);
    UControl control(URect(0, 0, 10, 10), "c", value);
    controller_->setModifiers(c.modifiers);
    EXPECT_EQ(wheel(control, c.distance, c.axis), c.handled) << c.what;
    EXPECT_GE(value->getValue(), c.low) << c.what;
    EXPECT_LE(value->getValue(), c.high) << c.what;
    // An edit that the wheel starts must be closed again before notify returns, or the value would
    // stay in editing.
    EXPECT_FALSE(value->isEditing()) << c.what;
    value->release();
  }
  auto* disabled = new UIntValue(0, 100);
  disabled->setEnabled(false);
  UControl control(URect(0, 0, 10, 10), "c", disabled);
  EXPECT_EQ(wheel(control, 1), 0) << "a disabled value passes the wheel on";
  EXPECT_EQ(disabled->getValue(), 0);
  disabled->release();
  // A message with another name is not handled, so the control does not swallow what is meant for
  // others.
  FMessage other("Idle");
  EXPECT_EQ(control.notify(other), 0);
}

TEST_F(ControlBase, TheResetClickNeedsTheLeftButtonAloneAndExactlyTheStoredModifiers) {
  struct Case {
    const char* what;
    int buttons, modifiers;
    bool withDefault;
    bool resets;
  };
  // Button 1 is the left one and 4 the right. Modifier bit 1 is Shift and bit 4 is Ctrl, so 5
  // holds both and fails, because the stored bits must match exactly and not just be contained.
  const Case cases[] = {
      {"Ctrl and left", 1, 4, true, true},
      {"right button", 4, 4, true, false},
      {"Shift and Ctrl", 1, 5, true, false},
      {"no modifier", 1, 0, true, false},
      {"no default", 1, 4, false, false},
  };
  for (const Case& c : cases) {
    // Only the first kind carries a default, here 20. With the plain value the right click and
    // modifier find nothing to go back to, and 70 stays.
    UValue* value = c.withDefault ? new UIntDefValue(0, 100, 20) : new UIntValue(0, 100);
    value->setValue(70);
    UControl control(URect(0, 0, 10, 10), "c", value);
    controller_->setEventMouseButtons(c.buttons);
    controller_->setModifiers(c.modifiers);
    EXPECT_EQ(control.resetOnModifierClick(), c.resets) << c.what;
    EXPECT_EQ(value->getValue(), c.resets ? 20 : 70) << c.what;
    value->release();
  }
  // The edit-modifier source decides the bits.
  setEditModifierSource([](const char*, const char*) -> uint64_t { return 1; });
  // This constructor makes its own value: 70 in the range 0 to 100 with the default 20. The source
  // set above asks for bit 1, so Ctrl no longer resets and Shift does.
  UControl control(URect(0, 0, 10, 10), "c", 70, 0, 100, 20);
  controller_->setEventMouseButtons(1);
  controller_->setModifiers(4);
  EXPECT_FALSE(control.resetOnModifierClick());
  controller_->setModifiers(1);
  EXPECT_TRUE(control.resetOnModifierClick());
  EXPECT_EQ(control.getIntValue(), 20);
  // The source is shared by the whole program. Clearing it brings back the built-in answer of 4
  // and keeps later tests from seeing this one.
  setEditModifierSource(nullptr);
  EXPECT_EQ(getEditModifierBits("Controls", "Reset to Default Value"), 4u);
}

TEST_F(ControlBase, ADestroyedValueLeavesTheControlOnAFreshValueAndACopyOutlivesItsSource) {
  UControl control(URect(0, 0, 10, 10), "c", 5, 0, 10);
  {
    // The block's end destroys the value although the control still counts as an owner. The
    // control has to replace it with a fresh one. The range of 0 to 100 and the value 0 checked
    // below show that neither the 5 nor the 0 to 10 it began with comes back.
    UIntValue member(0, 10);  // a value owned by value, destroyed without a release
    member.setImmediate(true);
    control.bindValue(&member);
    EXPECT_EQ(member.getRefCount(), 2);
  }
  ASSERT_NE(control.getValue(), nullptr);
  EXPECT_EQ(control.getMinimum(), 0);
  EXPECT_EQ(control.getMaximum(), 100);
  EXPECT_EQ(control.getIntValue(), 0);

  auto* value = new UIntValue(0, 10);
  value->setImmediate(true);
  auto* source = new UControl(URect(0, 0, 10, 10), "source", value);
  auto* copy = static_cast<UControl*>(source->clone());
  // The test, the source and the copy hold one reference each. The source can go without taking
  // the copy's share along.
  EXPECT_EQ(value->getRefCount(), 3);
  source->release();
  EXPECT_EQ(value->getRefCount(), 2);
  value->setEnabled(false);
  EXPECT_FALSE(copy->isEnabled()) << "the copy is a dependant of its own";
  copy->release();
  EXPECT_EQ(value->getRefCount(), 1);
  value->release();

  UControl plain(URect(0, 0, 10, 10), "plain", nullptr);
  // Binding no value does not leave the control empty: it gets one of its own with the maximum
  // 100, so its getters can be used without a null check.
  plain.bindValue(nullptr);
  EXPECT_EQ(plain.getMaximum(), 100);
}

TEST_F(ControlBase, TheWindowControllerAnswersTheTooltipOnlyWithOne) {
  auto* window = new UWindow(URect(0, 0, 200, 100), "window");
  auto* control = new UControl(URect(10, 10, 50, 30), "c", nullptr);
  control->setTooltip("own tip");
  window->addSubView(control);
  Recorder controller;
  int answer = 1;
  UPoint seen;
  // The handler writes its text whatever it answers, and it captures answer by reference. Changing
  // that to 2 later shows that the control takes the text only on 1 and otherwise falls back to
  // its own tip.
  controller.handler = [&](FMessage& message) {
    if (!message.isName("GetToolTip")) return 0;
    EXPECT_EQ(message.getObject("control"), control);
    if (auto* where = static_cast<UPoint*>(message.getObject("where"))) seen = *where;
    static_cast<CmString*>(message.getObject("result"))->getText().assign("asked");
    return answer;
  };
  window->setController(&controller);
  CmText tip;
  control->getTooltipAt(tip, UPoint(3, 4));
  EXPECT_STREQ(tip.text(), "asked");
  // The point arrives as it was given, relative to the control. In window coordinates it would be
  // 13, 14, as the control starts at 10, 10.
  EXPECT_EQ(seen.x, 3);
  EXPECT_EQ(seen.y, 4);
  answer = 2;
  control->getTooltipAt(tip, UPoint(3, 4));
  EXPECT_STREQ(tip.text(), "own tip");
  // Detaches the controller, a local object, before the window is released.
  window->setController(nullptr);
  control->getTooltipAt(tip, UPoint(3, 4));
  EXPECT_STREQ(tip.text(), "own tip");
  window->release();
}

// A target that hears presses through the listener interface.
class PressTarget : public CmObject, public IControlPressListener {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == IControlPressListener::kIid) {
      // An interface handed out carries a reference that the caller has to give back. The cast
      // picks the listener's part of the object, which has a different address from the CmObject
      // part.
      addRef();
      *object = static_cast<IControlPressListener*>(this);
      return kResultOk;
    }
    return CmObject::queryInterface(id, object);
  }
  // The interface's counting is sent to the count of CmObject, so references taken through either
  // base keep the same object alive.
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  void FW_COMCALL controlPressed(UValue* value, int32_t modifiers) override {
    pressed = value;
    bits = modifiers;
  }
  UValue* pressed = nullptr;
  // Starts at -1 so that a call without modifiers, which would pass 0, can be told from no call at
  // all.
  int32_t bits = -1;
};

TEST_F(ControlBase, APressReachesATargetWithTheListenerWithTheModifiers) {
  PressTarget target;
  UControl control(URect(0, 0, 10, 10), "c", nullptr);
  control.setTarget(&target, 7);
  controller_->setModifiers(2);
  control.notifyTargetOfPress();
  EXPECT_EQ(target.pressed, control.getValue());
  EXPECT_EQ(target.bits, 2);
  // The target is on the stack and starts with one reference. A higher count here would mean that
  // the control kept the interface after the call.
  EXPECT_EQ(target.getRefCount(), 1) << "the interface reference is given back";
  // This target offers no listener interface, so the press has to pass without effect.
  Recorder plain;
  control.setTarget(&plain, 7);
  control.notifyTargetOfPress();  // no interface: nothing
  EXPECT_EQ(control.getTag(), 7);
}

}  // namespace control_tests
