// Randomised robustness run of the value boxes, up-down and rational boxes: from a fixed seed,
// boxes are made from random frames (empty ones too), style words and value ranges (minimum equal
// to maximum, float ranges), drawn, and driven by keys, the wheel, steps and scripted mouse holds
// in every mouse mode. It fails when a value leaves its range or its position is not a number.
//   fw_controls_value_box_robustness [iterations [seed]]
//   fw_controls_value_box_robustness --replay <file>   (the file's bytes seed one run)
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "framework/controls/KeyCode.h"
#include "framework/controls/RationalValueBox.h"
#include "framework/controls/UpDownBox.h"
#include "framework/controls/ValueBox.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/io/Message.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/ValueKinds.h"

namespace {

using controls_test_support::TurnClock;

int gFailures = 0;

void check(UValue* value, const char* what, int iteration) {
  const float p = value->getNormalized();
  const float f = value->getFloat();
  const bool nan = std::isnan(p) || std::isnan(f);
  const bool outside = value->getValue() < value->getMin() || value->getValue() > value->getMax();
  if (nan || outside) {
    ++gFailures;
    std::printf("iteration %d, %s: value %d in %d..%d, position %g\n", iteration, what, int(value->getValue()),
                int(value->getMin()), int(value->getMax()), double(p));
  }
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

void drive(UView* box, UValue* value, std::mt19937& random, TurnClock& system, UController& controller,
           int iteration) {
  std::uniform_int_distribution<int> action(0, 7), small(-40, 80), turns(0, 120), keys(10, 20), mode(0, 3);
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
      const int buttons = 1 << (mode(random) % 3);
      const UPoint at(small(random), small(random));
      const uint32_t until = uint32_t(turns(random));
      const int32_t dx = small(random), dy = small(random);
      setValueBoxMouseMode(mode(random) % 3);
      setSliderMode(mode(random));
      controller.setEventMouseButtons(buttons);
      controller.setModifiers(mode(random) == 0 ? 2 : 0);
      system.cursor = at;
      system.buttons = buttons;
      const uint32_t start = system.ticks;
      system.onTurn = [start, until, dx, dy](window_test_support::FakeSystem& s) {
        const uint32_t t = s.ticks - start;
        if (t % 37 == 0) s.cursor = UPoint(s.cursor.x + dx % 7, s.cursor.y + dy % 7);
        if (t >= until) s.buttons = 0;
      };
      if (a == 7)
        box->onFrameClick(at);
      else
        box->onMouseDown(at);
      system.onTurn = nullptr;
      system.buttons = 0;
      controller.setModifiers(0);
    }
    check(value, box->getClassName(), iteration);
    box->invalidate();
  }
}

void runOne(std::mt19937& random, UWindow& window, TurnClock& system, UController& controller, int iteration) {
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
  box->release();
  value->release();
}

}  // namespace

int main(int argc, char** argv) {
  TurnClock system;
  UController::setApplicationName("Rx-value-box-robustness");
  UController controller(UController::kSingleFrame, nullptr);
  controller.setSystem(&system);
  setPopupSliderOpener(nullptr);
  auto* window = new UWindow(URect(0, 0, 200, 150), "robustness");
  window->open();
  int iterations = 1;
  std::mt19937 random;
  unsigned seed = 5904u;
  if (argc >= 3 && std::strcmp(argv[1], "--replay") == 0) {
    std::vector<unsigned> bytes;
    if (FILE* file = std::fopen(argv[2], "rb")) {
      int c;
      while ((c = std::fgetc(file)) != EOF) bytes.push_back(unsigned(c));
      std::fclose(file);
    }
    std::seed_seq sequence(bytes.begin(), bytes.end());
    random.seed(sequence);
  } else {
    iterations = argc > 1 ? std::atoi(argv[1]) : 300;
    if (argc > 2) seed = unsigned(std::strtoul(argv[2], nullptr, 10));
    random.seed(seed);
  }
  for (int i = 0; i < iterations; ++i) runOne(random, *window, system, controller, i);
  window->close();
  window->release();
  resetControlModes();
  if (argc >= 3 && std::strcmp(argv[1], "--replay") == 0)
    std::printf("replayed: one box driven, %d failures\n", gFailures);
  else
    std::printf("%d boxes driven (seed %u), %d failures\n", iterations, seed, gFailures);
  return gFailures == 0 ? 0 : 1;
}
