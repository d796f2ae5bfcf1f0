/*
 * Turns knobs through scripted mouse drags and checks the values that come out, along with the
 * popup slider, the wheel, the round hit area, the stored knob mode and the option toggle. A press
 * runs the whole drag inside onMouseDown, so the script hangs on the fake system's turn hook,
 * which moves the cursor and finally lets go of the button. The knob mode and the popup opener are
 * global settings, which the fixture resets before and after each of its tests. A knob's result
 * depends on the mode, the modifiers, the button and its own style together.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/controls/Knob.h"
#include "framework/controls/OptionToggle.h"
#include "framework/controls/ValueBox.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/views/KnobMode.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/ValueKinds.h"

namespace knob_tests {

using namespace window_test_support;
using controls_test_support::TurnClock;

// One call of the popup opener. The pointers are plain copies, so they may only be compared while
// the knob is still on the panel.
struct Opened {
  UView* owner;
  UPoint at;
  UValue* value;
  int flags;
};
// Global because the opener is a plain function and cannot carry a pointer to the fixture.
std::vector<Opened> gOpened;
void recordOpen(UView* owner, const UPoint& at, UValue* value, int flags) {
  gOpened.push_back({owner, at, value, flags});
}

// One step of a scripted drag: from turn `at` on, the mouse is at `point` (knob coordinates)
// with the modifier bits.
struct Move {
  uint32_t at;
  UPoint point;
  int modifiers;
};

class Knobs : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    panel_ = new UPanel(URect(200, 200, 700, 500), UWindow::kCaption, "knobs");
    setPopupSliderOpener(&recordOpen);
    gOpened.clear();
    // Drops a mode set in memory by an earlier test, so that each test starts from the defaults.
    resetControlModes();
  }
  void TearDown() override {
    // The hooks go first, then the panel with its knobs, and the controller last, so the views are
    // released while it still exists.
    system_.onTurn = nullptr;
    setPopupSliderOpener(nullptr);
    resetControlModes();
    panel_->close();
    panel_->release();
    controller_.reset();
    deletePlacement();
  }
  // A 100 x 100 knob (radius 50) over a value min..max.
  UKnob* place(uint16_t style, int32_t value, int32_t minimum = 0, int32_t maximum = 100) {
    auto* knob = new UKnob(URect(150, 50, 250, 150), style, value, minimum, maximum);
    panel_->addSubView(knob);
    return knob;
  }
  UPoint screen(UView* view, const UPoint& local) {
    UPoint p(local);
    return view->localToScreen(p);
  }
  // Presses at moves[0] and walks the moves; released after `until` turns. Answers the value
  // seen just before each move after the first, and at the end.
  std::vector<int32_t> drag(UKnob* knob, const std::vector<Move>& moves, uint32_t until, int buttons = 1) {
    std::vector<int32_t> seen;
    system_.cursor = screen(knob, moves[0].point);
    system_.modifiers = moves[0].modifiers;
    // The modifiers are given to both the system and the controller for the press. During the walk
    // only the system's copy changes.
    controller_->setModifiers(moves[0].modifiers);
    system_.buttons = buttons;
    controller_->setEventMouseButtons(buttons);
    const uint32_t start = system_.ticks;
    // The hook refers to locals of this call, which is sound only because onMouseDown returns
    // after the drag has ended and the hook is cleared right after it. start is copied.
    system_.onTurn = [&, start](FakeSystem& s) {
      const uint32_t t = s.ticks - start;
      // The turn has to match exactly, so a move is lost if the clock steps over its number. Index
      // 0 is left out because it is the press itself.
      for (size_t i = 1; i < moves.size(); ++i)
        if (moves[i].at == t) {
          // Read before the cursor moves, so the entry shows the effect of the previous point.
          seen.push_back(knob->getIntValue());
          s.cursor = screen(knob, moves[i].point);
          s.modifiers = moves[i].modifiers;
        }
      // Letting go of the button is what ends the drag. until has to be later than the last move,
      // or that move gets no turn of its own.
      if (t >= until) s.buttons = 0;
    };
    knob->onMouseDown(moves[0].point);
    system_.onTurn = nullptr;
    system_.modifiers = 0;
    controller_->setModifiers(0);
    // The last entry is the value after the release. A press that opens the popup slider and ends
    // there gives this entry alone.
    seen.push_back(knob->getIntValue());
    return seen;
  }

  TurnClock system_;
  std::unique_ptr<UController> controller_;
  UPanel* panel_ = nullptr;
};

// The normal knob sweeps 270 degrees clockwise from the lower left to the lower right. Value 0 is
// at 50 - 50 * cos 45 = 14.6, rounded to 15, and 50 + 35.4 = 85.4, rounded to 85. The left edge is
// 45 degrees into the sweep, so 45 / 270 = 1/6. The alpha dial takes the full 360 degrees from the
// bottom, so left is 90 / 360 = 0.25.
TEST_F(Knobs, PointsAndValuesFollowTheAngle) {
  struct PointCase {
    uint16_t style;
    int32_t value;
    UPoint expected;
  };
  const PointCase points[] = {
      {0, 0, UPoint(15, 85)},                     // lower left
      {0, 50, UPoint(50, 0)},                     // straight up
      {0, 100, UPoint(85, 85)},                   // lower right
      {UKnob::kAlphaDial, 0, UPoint(50, 100)},    // bottom
      {UKnob::kAlphaDial, 25, UPoint(0, 50)},     // clockwise: left
      {UKnob::kAlphaDial, 50, UPoint(50, 0)},     // top
  };
  for (const PointCase& c : points) {
    UKnob knob(URect(0, 0, 100, 100), c.style, c.value, 0, 100);
    UPoint p;
    knob.pointFromValue(p);
    EXPECT_EQ(p.x, c.expected.x) << c.style << " at " << c.value;
    EXPECT_EQ(p.y, c.expected.y) << c.style << " at " << c.value;
  }
  struct ValueCase {
    uint16_t style;
    UPoint point;
    float expected;
  };
  // For the alpha dial, (40, 100) lies atan(10 / 50) = 11.31 degrees past the bottom: 11.31 / 360
  // = 0.0314. Its mirror point (60, 100) gives 1 - 0.0314 = 0.9686.
  const ValueCase values[] = {
      {0, UPoint(50, 0), 0.5f},
      {0, UPoint(0, 50), 1.0f / 6},
      {0, UPoint(100, 50), 5.0f / 6},
      {0, UPoint(40, 100), 0.0f},   // dead zone, left half
      {0, UPoint(60, 100), 1.0f},   // dead zone, right half
      {0, UPoint(50, 100), 1.0f},   // straight down counts as the right half
      {UKnob::kAlphaDial, UPoint(50, 0), 0.5f},
      {UKnob::kAlphaDial, UPoint(0, 50), 0.25f},
      {UKnob::kAlphaDial, UPoint(40, 100), 0.75f - 0.71858f},
      {UKnob::kAlphaDial, UPoint(60, 100), 1.75f - 0.78142f},
  };
  for (const ValueCase& c : values) {
    UKnob knob(URect(0, 0, 100, 100), c.style, 0, 0, 100);
    EXPECT_NEAR(knob.valueFromPoint(c.point), c.expected, 1e-4)
        << c.style << " at " << c.point.x << "," << c.point.y;
  }
}

TEST_F(Knobs, AbsoluteDragStopsAtTheEndsThroughTheDeadZone) {
  auto* knob = place(0, 0);
  const std::vector<Move> moves = {
      {0, UPoint(100, 50), 0},   // 5/6 at once
      {5, UPoint(60, 100), 0},   // into the dead zone's right half: 1
      {10, UPoint(40, 100), 0},  // across the bottom: stays at 1
      {15, UPoint(0, 50), 0},    // on to the left: stays at 1
      {20, UPoint(100, 50), 0},  // back above the lower right end: follows again
  };
  // Each entry belongs to the point before it: 5/6 of 100 is 83, the dead zone gives 100, and the
  // two points on the left would give 0 and 17 but are held at 100. Without the hold the value
  // would jump from one end to the other.
  const auto seen = drag(knob, moves, 25);
  EXPECT_EQ(seen, (std::vector<int32_t>{83, 100, 100, 100, 83}));
  // The same walk backwards from the lower left stays at 0.
  const std::vector<Move> back = {
      {0, UPoint(0, 50), 0}, {5, UPoint(40, 100), 0}, {10, UPoint(60, 100), 0}, {15, UPoint(100, 50), 0}};
  // The knob still stands at 83 from the first walk, but an absolute press jumps straight to 1/6,
  // which rounds to 17.
  EXPECT_EQ(drag(knob, back, 20), (std::vector<int32_t>{17, 0, 0, 0}));
}

TEST_F(Knobs, AnAlphaDialHasNoEndStops) {
  auto* knob = place(UKnob::kAlphaDial, 0);
  const std::vector<Move> moves = {{0, UPoint(60, 100), 0}, {5, UPoint(40, 100), 0}, {10, UPoint(60, 100), 0}};
  // The same two points on either side of the bottom give 96.9 and 3.1, so crossing it wraps the
  // value instead of holding it.
  EXPECT_EQ(drag(knob, moves, 15), (std::vector<int32_t>{97, 3, 97}));
}

// Press just below the top (0.5 for an absolute drag), then 40 px to the right, from 25.
TEST_F(Knobs, ModesShiftAndAltChooseTheDrag) {
  enum Kind { kAbsolute, kRelative, kLinear, kLinearFine, kPopup };
  // The move from (50, 2) to (90, 2) turns atan(40 / 48) = 39.8 degrees, or 0.147 of the sweep.
  // Absolute gives 50 + 14.7 = 65 and relative 25 + 14.7 = 40. Linear counts 40 of 200 pixels for
  // 25 + 20 = 45, and fine 40 of 350 for 25 + 11.4 = 36. The popup leaves 25.
  const int32_t expected[] = {65, 40, 45, 36, 25};
  struct Case {
    int mode;
    int modifiers;
    Kind kind;
  };
  // Modifier bit 1 is Shift and bit 2 is Alt. Shift swaps absolute and relative in modes 0 and 1
  // and slows the drag in mode 2. Alt alone opens the popup in all three modes.
  const Case cases[] = {
      {0, 0, kAbsolute}, {0, 1, kRelative}, {0, 2, kPopup}, {0, 3, kLinearFine},
      {1, 0, kRelative}, {1, 1, kAbsolute}, {1, 2, kPopup}, {1, 3, kLinearFine},
      {2, 0, kLinear},   {2, 1, kLinearFine}, {2, 2, kPopup}, {2, 3, kAbsolute},
  };
  for (const Case& c : cases) {
    setKnobMode(c.mode);
    auto* knob = place(0, 25);
    gOpened.clear();
    const std::vector<Move> moves = {{0, UPoint(50, 2), c.modifiers}, {5, UPoint(90, 2), c.modifiers}};
    const auto seen = drag(knob, moves, 10);
    EXPECT_NEAR(seen.back(), expected[c.kind], 1) << "mode " << c.mode << " modifiers " << c.modifiers;
    if (c.kind == kRelative) {
      EXPECT_EQ(seen[0], 25) << "a relative drag does not jump at the press";
    }
    if (c.kind == kAbsolute) {
      EXPECT_EQ(seen[0], 50) << "an absolute drag jumps at the press";
    }
    EXPECT_EQ(gOpened.size(), c.kind == kPopup ? 1u : 0u) << "mode " << c.mode << " modifiers " << c.modifiers;
    panel_->removeSubView(knob);
  }
}

TEST_F(Knobs, LinearDragsTake200Or350PixelsForTheWholeRange) {
  setKnobMode(kKnobLinear);
  struct Case {
    int modifiers;
    UPoint to;
    int32_t expected;
  };
  // Pixels to the right and pixels upwards are added together, so 100 right and 100 up count as
  // 200. With a range of 1000 a pixel is worth 5, or about 2.86 with Shift.
  const Case cases[] = {
      {0, UPoint(150, 50), 500},   // 100 px right
      {0, UPoint(50, -150), 1000},  // 200 px up
      {0, UPoint(150, -50), 1000},  // 100 right and 100 up
      {1, UPoint(225, 50), 500},    // 175 px with Shift
      {1, UPoint(400, 50), 1000},   // 350 px with Shift
      {0, UPoint(-50, 50), 0},      // left lowers, clamped by the value
  };
  for (const Case& c : cases) {
    auto* knob = place(0, 0, 0, 1000);
    EXPECT_EQ(drag(knob, {{0, UPoint(50, 50), c.modifiers}, {3, c.to, c.modifiers}}, 6).back(), c.expected)
        << c.to.x << "," << c.to.y << " modifiers " << c.modifiers;
    panel_->removeSubView(knob);
  }
  // Shift in the middle of a drag changes the speed without a jump, from the next move on.
  auto* knob = place(0, 0, 0, 1000);
  const auto seen = drag(knob, {{0, UPoint(50, 50), 0}, {3, UPoint(150, 50), 0}, {6, UPoint(151, 50), 1},
                                {9, UPoint(186, 50), 1}},
                         12);
  // The step to 151 brings in Shift and only sets a new starting point, so the value stays at 500.
  // From there 186 - 151 = 35 pixels at 1000 / 350 each add 100.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 500, 500, 600}));
}

TEST_F(Knobs, AltOrPopupSliderStyleOpensThePopupSlider) {
  struct Case {
    uint16_t style;
    int modifiers;
    int buttons;
    bool opens;
  };
  const Case cases[] = {
      {0, 2, 1, true},                       // Alt alone
      {0, 6, 1, false},                      // Alt with Ctrl
      {UKnob::kPopupSlider, 0, 1, true},     // a plain left click
      {UKnob::kPopupSlider, 0, 2, false},    // another button turns it
      {UKnob::kPopupSlider, 1, 1, true},
      {0, 0, 1, false},
  };
  for (const Case& c : cases) {
    auto* knob = place(c.style, 30);
    // The list is shared by the cases, so it has to be empty before each press for the count to
    // mean this press alone.
    gOpened.clear();
    drag(knob, {{0, UPoint(50, 2), c.modifiers}}, 2, c.buttons);
    ASSERT_EQ(gOpened.size(), c.opens ? 1u : 0u) << c.style << " " << c.modifiers << " " << c.buttons;
    if (c.opens) {
      EXPECT_EQ(gOpened[0].owner, knob);
      EXPECT_EQ(gOpened[0].value, knob->getValue());
      EXPECT_EQ(gOpened[0].flags, 1) << "vertical";
      // The slider opens one pixel to the right of the 100 wide knob, at half its height.
      const UPoint at = screen(knob, UPoint(101, 50));
      EXPECT_EQ(gOpened[0].at.x, at.x);
      EXPECT_EQ(gOpened[0].at.y, at.y);
      EXPECT_EQ(knob->getIntValue(), 30) << "the press ends there";
    }
    panel_->removeSubView(knob);
  }
}

TEST_F(Knobs, BothWheelAxesTurnTheKnob) {
  auto* knob = place(0, 50);
  for (int axis : {1, 2}) {
    FMessage wheel;
    wheel.setName("Wheel");
    wheel.setInt64("Distance", 1);
    wheel.setInt64("Axis", axis);
    EXPECT_EQ(knob->notify(wheel), 1);
    // The steps add up over the loop: axis 1 takes 50 to 51 and axis 2 takes 51 to 52, so 50 +
    // axis fits both. The wheel back by 1 then leaves 51.
    EXPECT_EQ(knob->getIntValue(), 50 + axis) << "axis " << axis;
  }
  FMessage down;
  down.setName("Wheel");
  down.setInt64("Distance", -1);
  down.setInt64("Axis", 2);
  knob->notify(down);
  EXPECT_EQ(knob->getIntValue(), 51);
}

TEST_F(Knobs, ClicksOutsideTheCircleMissTheKnob) {
  UKnob knob(URect(0, 0, 100, 100), 0, 0, 0, 100);
  // The edge belongs to the circle: (50, 0) is exactly 50 from the centre. On the diagonal (85,
  // 85) is 35 * 1.414 = 49.5 away and hits, while (86, 86) is 50.9 away and misses.
  const struct {
    UPoint p;
    bool hit;
  } cases[] = {{UPoint(50, 50), true}, {UPoint(50, 0), true}, {UPoint(0, 50), true},  {UPoint(100, 50), true},
               {UPoint(0, 0), false},  {UPoint(99, 99), false}, {UPoint(86, 86), false}, {UPoint(85, 85), true}};
  for (const auto& c : cases) EXPECT_EQ(knob.hitTest(c.p), c.hit) << c.p.x << "," << c.p.y;
  // Through a parent view: a press in the corner does not reach the knob.
  auto* host = new UView(URect(0, 0, 300, 200), "host");
  panel_->addSubView(host);
  auto* placed = new UKnob(URect(150, 50, 250, 150), 0, 0, 0, 100);
  host->addSubView(placed);
  // The second press below expects a jump to 50, which needs the absolute drag.
  setKnobMode(kKnobCircular);
  controller_->setEventMouseButtons(1);
  int turns = 0;
  system_.onTurn = [&turns](FakeSystem& s) {
    // Lets go of the button on the third turn of a drag. The counter is set back before each
    // press.
    if (++turns % 3 == 0) s.buttons = 0;
  };
  const struct {
    UPoint local;
    int32_t value;
  } presses[] = {{UPoint(2, 2), 0}, {UPoint(50, 10), 50}};
  for (const auto& press : presses) {
    system_.cursor = screen(placed, press.local);
    system_.buttons = 1;
    turns = 0;
    // The parent takes its own coordinates, so the knob's origin at (150, 50) is added. (2, 2)
    // lies in the knob's rectangle but 67.9 from its centre, so its value stays 0.
    host->onMouseDown(UPoint(150 + press.local.x, 50 + press.local.y));
    EXPECT_EQ(placed->getIntValue(), press.value) << press.local.x << "," << press.local.y;
  }
  // The hook refers to the local counter and must not outlive it.
  system_.onTurn = nullptr;
}

TEST_F(Knobs, TheKnobModeComesFromTheDefaultsUntilSet) {
  FDefaults* application = FDefaultPool::global().getGroup("GApplication", 0, true);
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(getKnobMode(), kKnobCircular) << "missing key";
  // The earlier read of the missing key was not remembered, so the new entry counts at once. A
  // mode set in memory hides the entry until resetControlModes() drops it.
  application->setInt("Knob Mode", 2);
  EXPECT_EQ(getKnobMode(), kKnobLinear);
  setKnobMode(kKnobRelativeCircular);
  EXPECT_EQ(getKnobMode(), kKnobRelativeCircular) << "set in memory wins";
  resetControlModes();
  EXPECT_EQ(getKnobMode(), kKnobLinear);
  // The defaults are global, so the key is taken out again. Left in, it would change the mode for
  // later tests.
  application->remove("Knob Mode");
  EXPECT_EQ(getKnobMode(), kKnobCircular);
}

TEST(OptionToggles, AClickStepsToTheNextState) {
  struct Case {
    bool boolean;
    int32_t from, to;
  };
  // A click adds 1 and wraps past the maximum: 3 goes to 0 in the range 0..3, and 1 goes to 0 for
  // a Boolean.
  const Case cases[] = {{false, 3, 0}, {false, 1, 2}, {false, 0, 1}, {true, 0, 1}, {true, 1, 0}};
  for (const Case& c : cases) {
    UValue* value = c.boolean ? new UValue : static_cast<UValue*>(new UIntValue(0, 3));
    value->setValue(c.from);
    UOptionToggle toggle(URect(0, 0, 40, 16), 0, value, "", 0);
    EXPECT_TRUE(toggle.onMouseDown(UPoint(5, 5)));
    EXPECT_EQ(value->getValue(), c.to) << (c.boolean ? "Boolean " : "0..3 ") << c.from;
    // Gives up the test's own reference only. The toggle still exists here and is destroyed at the
    // end of the loop body.
    value->release();
  }
  UOptionToggle own(URect(0, 0, 40, 16), 0, nullptr, "Loop", 0);
  EXPECT_EQ(own.getValue()->getStyle(), UValue::kSwitch) << "a Boolean of its own";
  EXPECT_EQ(own.getValue()->getRefCount(), 1);
  own.onMouseDown(UPoint(1, 1));
  EXPECT_EQ(own.getValue()->getValue(), 1);
  // The lock is on the value and not on the toggle, and the click has to respect it.
  own.getValue()->setEnabled(false);
  own.onMouseDown(UPoint(1, 1));
  EXPECT_EQ(own.getValue()->getValue(), 1) << "disabled";
}

}  // namespace knob_tests
