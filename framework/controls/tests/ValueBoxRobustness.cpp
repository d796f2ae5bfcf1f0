// Randomised robustness run of the value boxes, up-down and rational boxes, and of the sliders:
// from a fixed seed, controls are made from random frames (empty ones too), style words and value
// ranges (minimum equal to maximum, float ranges), drawn, and driven by keys, the wheel, steps
// and scripted mouse holds in every mouse and slider mode. It fails when a value leaves its range
// or its position is not a number.
//   fw_controls_value_box_robustness [iterations [seed]]
//   fw_controls_value_box_robustness --replay <file>   (the file's bytes seed one round)
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "framework/controls/RationalValueBox.h"
#include "framework/controls/Slider.h"
#include "framework/controls/UpDownBox.h"
#include "framework/controls/ValueBox.h"
#include "framework/controls/tests/RobustnessRun.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/io/Message.h"
#include "framework/views/KeyCode.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/ValueKinds.h"

namespace {

using controls_test_support::TurnClock;

using robustness_support::checkRobustValue;

// The controller, its scripted system and the window every case draws in; they live until the
// program ends.
struct Rig {
  TurnClock system;
  UController controller{UController::kSingleFrame, nullptr};
  UWindow* window = nullptr;
  Rig() {
    controller.setSystem(&system);
    setPopupSliderOpener(nullptr);
    window = new UWindow(URect(0, 0, 200, 150), "robustness");
    window->open();
  }
};

Rig& rig() {
  static Rig* made = [] {
    UController::setApplicationName("Rx-value-box-robustness");
    return new Rig;
  }();
  return *made;
}

UValue* randomValue(std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 3), bound(-2000, 2000);
  int32_t a = bound(random), b = bound(random);
  if (kind(random) == 0) b = a;  // minimum = maximum
  if (a > b) std::swap(a, b);
  UValue* value;
  if (kind(random) == 1) {
    value = new UFloatValue(float(a) / 7.0f, float(b) / 7.0f);
  } else {
    value = new UIntValue(a, b);
  }
  value->setValue(bound(random));
  if (kind(random) == 2) value->setStepExact(true);
  if (kind(random) == 3) value->setFineStep(true);
  if (kind(random) == 0) value->setStyle(UValue::kReversed);
  return value;
}

// Holds a button at a random point for a random number of turns while the mouse wanders, with
// a random slider mode and Alt or Shift, around press(point).
template <typename Press>
void scriptedHold(std::mt19937& random, TurnClock& system, UController& controller, int buttons, Press press) {
  std::uniform_int_distribution<int> small(-40, 80), turns(0, 120), mode(0, 3);
  const UPoint at(small(random), small(random));
  const uint32_t until = uint32_t(turns(random));
  const int32_t dx = small(random), dy = small(random);
  const int modifiers = mode(random) == 0 ? 2 : mode(random) == 0 ? 1 : 0;
  setSliderMode(mode(random));
  controller.setEventMouseButtons(buttons);
  controller.setModifiers(modifiers);
  system.modifiers = modifiers;
  system.cursor = at;
  system.buttons = buttons;
  const uint32_t start = system.ticks;
  system.onTurn = [start, until, dx, dy](window_test_support::FakeSystem& s) {
    const uint32_t t = s.ticks - start;
    if (t % 37 == 0) s.cursor = UPoint(s.cursor.x + dx % 7, s.cursor.y + dy % 7);
    if (t >= until) s.buttons = 0;
  };
  press(at);
  system.onTurn = nullptr;
  system.buttons = 0;
  system.modifiers = 0;
  controller.setModifiers(0);
}

void drive(UView* box, UValue* value, std::mt19937& random, TurnClock& system, UController& controller,
           int iteration) {
  std::uniform_int_distribution<int> action(0, 7), small(-40, 80), keys(10, 20), mode(0, 3);
  const int actions = 12;
  for (int i = 0; i < actions; ++i) {
    const int a = action(random);
    if (a <= 1) {
      FMessage wheel("Wheel");
      wheel.setInt64("Distance", small(random) - 20);
      wheel.setInt64("Axis", mode(random));
      box->notify(wheel);
    } else if (a == 2) {
      box->onKeyDown(UKeyCode(char("+-a"[mode(random) % 3]), uint8_t(keys(random)), uint8_t(mode(random) == 0 ? 4 : 0)));
    } else if (a == 3) {
      if (box->isKindOf("UValueBox")) static_cast<UValueBox*>(box)->step(small(random));
    } else {
      // A scripted hold: random button, point, modifiers and length; the mouse wanders.
      setValueBoxMouseMode(mode(random) % 3);
      scriptedHold(random, system, controller, 1 << (mode(random) % 3), [&](const UPoint& at) {
        if (a == 7)
          box->onFrameClick(at);
        else
          box->onMouseDown(at);
      });
    }
    checkRobustValue(value, box->getClassName(), iteration);
    box->invalidate();
  }
}

void runValueBox(std::mt19937& random, int iteration) {
  UWindow& window = *rig().window;
  TurnClock& system = rig().system;
  UController& controller = rig().controller;
  std::uniform_int_distribution<int> kind(0, 2), coordinate(-5, 120), word(0, 23);
  URect frame(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
  if (kind(random) == 0) frame = URect();
  uint32_t style = 0;
  for (int i = 0; i < 4; ++i) style |= 1u << word(random);
  UValue* value = randomValue(random);
  UView* box = nullptr;
  switch (kind(random)) {
    case 0:
      box = new UValueBox(frame, style, value, kind(random) == 0 ? "Title" : "", kind(random) * 20 - 1);
      break;
    case 1:
      box = new UUpDownBox(frame, style & 0x1FF, value, "");
      break;
    default:
      box = new URationalValueBox(frame, style, "", kind(random) == 0 ? value : nullptr);
      break;
  }
  window.addSubView(box);
  window.draw(URect(0, 0, 200, 150));
  drive(box, value, random, system, controller, iteration);
  window.draw(URect(0, 0, 200, 150));
  window.removeSubView(box);
  value->release();
}

void runSlider(std::mt19937& random, int iteration) {
  UWindow& window = *rig().window;
  std::uniform_int_distribution<int> kind(0, 3), coordinate(-5, 120), word(0, 24), small(-40, 80), action(0, 5),
      keys(0, 20);
  URect frame(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
  if (kind(random) == 0) frame = URect();
  if (kind(random) == 1) frame.bottom = frame.top + 1 + kind(random) * 5;  // shorter than a handle
  uint32_t style = 0;
  for (int i = 0; i < 5; ++i) style |= 1u << word(random);
  style &= ~uint32_t(USlider::kPopup);  // the pop-up slider has tests and windows of its own
  UValue* value = randomValue(random);
  const int32_t low = small(random) - 40, high = low + std::abs(small(random)) % 50;  // may be equal
  USlider* slider = kind(random) == 0 ? new USlider(frame, style, small(random), low, high, small(random))
                                      : new USlider(frame, style, value);
  UValue* bound = slider->getValue();
  if (kind(random) == 0) slider->setHandleSize(small(random));
  slider->setFocusable(kind(random) != 0);
  window.addSubView(slider);
  window.draw(URect(0, 0, 200, 150));
  for (int i = 0; i < 12; ++i) {
    const int a = action(random);
    if (a == 0) {
      FMessage wheel("Wheel");
      wheel.setInt64("Distance", small(random) - 20);
      wheel.setInt64("Axis", kind(random) % 3);
      slider->notify(wheel);
    } else if (a == 1) {
      slider->onKeyDown(UKeyCode(0, uint8_t(keys(random)), uint8_t(kind(random) == 0 ? 1 : 0)));
    } else if (a == 2) {
      bound->setNormalized(float(small(random)) / 40.0f);
      slider->update(URect(0, 0, 200, 150));
    } else {
      scriptedHold(random, rig().system, rig().controller, 1, [&](const UPoint& at) { slider->onMouseDown(at); });
    }
    checkRobustValue(bound, "USlider", iteration);
    if (std::isnan(slider->getDrawnPosition()))
      robustness_support::robustnessFailure("iteration %d: a slider's drawn position is not a number", iteration);
  }
  window.draw(URect(0, 0, 200, 150));
  window.removeSubView(slider);
  value->release();
}

const robustness_support::RobustnessCase kValueBoxes("value, up-down and rational boxes", &runValueBox);
const robustness_support::RobustnessCase kSliders("sliders", &runSlider);

}  // namespace

int main(int argc, char** argv) { return robustness_support::runRobustnessCases(argc, argv, 300, 5904u); }
