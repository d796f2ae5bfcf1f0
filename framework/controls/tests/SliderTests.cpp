/*
 * Drives USlider and UVolumeSlider through real press, drag, key, wheel and paint calls and
 * compares the outcome with values worked out by hand from pixels. The fixture owns a panel and a
 * scripted system: a test places a slider, arms a script that moves the cursor and lets go at set
 * milliseconds, then sends the press. The press handler stays in its own tracking loop until the
 * release, so results can be read as soon as it returns. Presses are posted to the native window
 * where the routing between views matters. Drawing tests render into memory canvases and read
 * single pixels back.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/controls/Registration.h"
#include "framework/controls/Slider.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/io/Message.h"
#include "framework/views/KeyCode.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/values/ValueKinds.h"

namespace slider_tests {

using namespace window_test_support;
using controls_test_support::TurnClock;

// Takes every press that reaches it.
class Behind : public UView {
 public:
  explicit Behind(const URect& frame) : UView(frame, "behind") {}
  bool onMouseDown(const UPoint&) override {
    ++presses;
    // Returning true ends the search for a taker, so a press counted here was let through by
    // whatever lies in front.
    return true;
  }
  int presses = 0;
};

using controls_test_support::ValueChanges;

// A dark ground, so that the volume wedge's white lines show.
class DarkGround : public UView {
 public:
  explicit DarkGround(const URect& frame) : UView(frame, "ground") {}
  const UBrush& getBackgroundBrush() const override { return brush_; }

 private:
  // Channels are 16 bits wide: 0x4040 reaches the canvas as 0x40, which is the 0x404040 ground
  // pixel the wedge test looks for.
  UBrush brush_{UColor(0x4040, 0x4040, 0x4040)};
};

// Shared state for the tests: the panel, the controller and the fake system come from the rig. The
// order within a test is script(), then the press, then done(), then the expectations. googletest
// builds a new fixture for each test, so nothing carries over between tests, only between the
// cases of one loop.
class Sliders : public ::testing::Test, protected controls_test_support::ControlRig<> {
 protected:
  Sliders() : ControlRig(URect(200, 200, 560, 560), UWindow::kCaption, "sliders") { registerFrameworkControls(); }
  // With the default range of 0 to 100 the value reads as a percentage of the travel. Tests that
  // loop over cases take the slider out of the panel again, so that the next one doesn't share its
  // place with an old one.
  USlider* place(uint32_t style, const URect& frame, int32_t value = 50, int32_t maximum = 100) {
    auto* slider = new USlider(frame, style, value, 0, maximum);
    panel_->addSubView(slider);
    return slider;
  }
  void open() {
    // A second call does nothing. A failing ASSERT below leaves only this function, not the test
    // that called it.
    if (panel_->getNativeWindow()) return;
    ASSERT_TRUE(panel_->open());
    // Gives messages queued by the opening a chance to run before a test posts its own.
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  UPoint screen(UView* view, int32_t x, int32_t y) { return controls_test_support::screenPoint(*view, x, y); }
  // Holds the left button from now at a local point; moves(t) may move or let go; released at until.
  void script(UView* view, const UPoint& at, uint32_t until,
              const std::function<void(uint32_t, FakeSystem&)>& moves = nullptr) {
    // The point is local to the view and is turned into screen coordinates here, because the fake
    // cursor works in those. Times given to moves are milliseconds from the start kept in start_.
    start_ = controls_test_support::holdButtons(system_, *controller_, screen(view, at.x, at.y), 1, until, moves);
  }
  // Call this once the press is over. The scripted moves capture locals of the test by reference,
  // so the hook must not run after those have gone.
  void done() { system_.onTurn = nullptr; }

  uint32_t start_ = 0;
};

// The travel is the track length less the handle, which is 16 pixels long normally and 10 for
// small styles. Vertical sliders have their maximum at the top, so 25 % puts the handle at 75 % of
// the travel from there; a horizontal one starts at the left.
TEST_F(Sliders, HandleGeometryFollowsOrientationReversalAndSmallRamp) {
  struct Case {
    const char* what;
    uint32_t style;
    URect frame;
    int valueStyle;
    URect handle;  // at 25 %
    int32_t travel;
  };
  // Examples: 116 - 16 = 100 for the plain vertical case, with the top at 0.75 * 100 = 75. A small
  // ramp also gives up 12 pixels at both ends: 134 - 24 - 10 = 100, top 75 + 12 = 87. The border
  // takes 4 pixels off both dimensions, 120 - 4 - 16 = 100, and the handle is given inside it.
  // Without room the travel goes negative, 10 - 16 = -6, and 0.75 * -6 = -4.5 lands on -5 while
  // the handle keeps its length of 16.
  const Case cases[] = {
      {"vertical", 0x1, URect(0, 0, 20, 116), 0, URect(0, 75, 20, 91), 100},
      {"vertical, small reversed", 0x4, URect(0, 0, 20, 110), 0, URect(0, 25, 20, 35), 100},
      {"vertical small ramp", 0x2 | 0x200, URect(0, 0, 20, 134), 0, URect(0, 87, 20, 97), 100},
      {"horizontal", 0x8, URect(0, 0, 116, 20), 0, URect(25, 0, 41, 20), 100},
      {"horizontal, small reversed", 0x20, URect(0, 0, 110, 20), 0, URect(75, 0, 85, 20), 100},
      {"horizontal small ramp", 0x10 | 0x200, URect(0, 0, 134, 20), 0, URect(37, 0, 47, 20), 100},
      {"small reversed ramp is no small ramp", 0x20 | 0x200, URect(0, 0, 110, 20), 0, URect(75, 0, 85, 20), 100},
      {"reversed value", 0x1, URect(0, 0, 20, 116), UValue::kReversed, URect(0, 25, 20, 41), 100},
      {"reversed value, no-reverse", 0x1 | 0x40, URect(0, 0, 20, 116), UValue::kReversed, URect(0, 75, 20, 91), 100},
      {"border", 0x1 | 0x400, URect(0, 0, 24, 120), 0, URect(0, 75, 20, 91), 100},
      {"popup takes the smaller side", 0x8 | 0x800, URect(0, 0, 112, 12), 0, URect(25, 0, 37, 12), 100},
      {"no room", 0x1, URect(0, 0, 20, 10), 0, URect(0, -5, 20, 11), -6},
  };
  for (const Case& c : cases) {
    USlider slider(c.frame, c.style, 25, 0, 100);
    // The value can be reversed by its own style, apart from the slider's. Style 0x40 makes the
    // slider disregard that, which is why that case gives the plain result again.
    slider.getValue()->setStyle(c.valueStyle);
    URect handle;
    int32_t travel = 0;
    slider.computeHandleRect(handle, slider.getValue()->getNormalized(), &travel);
    EXPECT_TRUE(handle.equals(c.handle)) << c.what << ": " << handle.left << "," << handle.top << ","
                                         << handle.right << "," << handle.bottom;
    EXPECT_EQ(travel, c.travel) << c.what;
  }
}

// The press is either beside the handle (y 20) or on it (y 58). A jump puts the handle's centre
// under the mouse: top 20 - 8 = 12, value 88, and the 10 pixels of drag make it 98. On the handle
// the grab offset of 8 is kept, so only the drag counts: 50 + 10 = 60. A ramp takes one step of
// 0.01, since the release comes long before the second step is due.
TEST_F(Sliders, ClickModesDecideWhatAPressDoes) {
  // Vertical, travel 100: at 50 the handle is (0, 50, 20, 66). Each press moves up 10 pixels
  // at 2 ms and lets go at 4 ms.
  enum { kOff = 20, kOn = 58 };
  struct Case {
    const char* what;
    uint32_t style;
    int sliderMode, modifiers;
    int32_t y;
    int32_t expected;
  };
  const Case cases[] = {
      {"jump beside: the centre jumps, then drags", 0x80, 0, 0, kOff, 98},
      {"jump on the handle drags without a jump", 0x80, 0, 0, kOn, 60},
      {"touch beside does nothing", 0x100, 0, 0, kOff, 50},
      {"touch beside with Alt jumps", 0x100, 0, 2, kOff, 98},
      {"touch on the handle drags", 0x100, 0, 0, kOn, 60},
      {"ramp beside steps once at once", 0x200, 0, 0, kOff, 51},
      {"ramp beside with Alt jumps", 0x200, 0, 2, kOff, 98},
      {"ramp on the handle drags", 0x200, 0, 0, kOn, 60},
      {"Slider Mode jump", 0, kSliderJump, 0, kOff, 98},
      {"Slider Mode touch", 0, kSliderTouch, 0, kOff, 50},
      {"Slider Mode ramp", 0, kSliderRamp, 0, kOff, 51},
      {"Slider Mode relative beside drags from the centre", 0, kSliderRelative, 0, kOff, 60},
      {"Slider Mode relative with Alt", 0, kSliderRelative, 2, kOff, 60},
      {"Slider Mode relative on the handle", 0, kSliderRelative, 0, kOn, 60},
      {"the style wins over Slider Mode", 0x80, kSliderTouch, 0, kOff, 98},
  };
  for (const Case& c : cases) {
    // Adds the vertical bit to each case, so the table names only the click mode. A case with
    // style 0 falls back on the global Slider Mode.
    auto* slider = place(c.style | 0x1, URect(10, 10, 30, 126));
    setSliderMode(c.sliderMode);
    controller_->setModifiers(c.modifiers);
    script(slider, UPoint(5, c.y), 4, [&](uint32_t t, FakeSystem& s) {
      if (t == 2) s.cursor = screen(slider, 5, c.y - 10);
    });
    EXPECT_TRUE(slider->onMouseDown(UPoint(5, c.y))) << c.what;
    done();
    controller_->setModifiers(0);
    EXPECT_EQ(slider->getIntValue(), c.expected) << c.what;
    // Each way through the press, even one that changes nothing, must close the edit it may have
    // begun.
    EXPECT_FALSE(slider->getValue()->isEditing()) << c.what;
    panel_->removeSubView(slider);
  }
}

// The steps come at once, then after a delay of 500 ms, then every 50 ms. The handle covers the
// press from the first step on (147 to 157), yet two more follow: its centre goes 155, 152, 149,
// 146 and passes 149 only at the third.
TEST_F(Sliders, RampStepsAt0And500And550AndStopsAtTheMouse) {
  // Vertical small (handle 10, travel 300): 0.01 is 3 pixels. At 50 the handle is
  // (0, 150, 20, 160); the press just above it is reached after three steps.
  auto* slider = place(0x2, URect(10, 10, 30, 320));
  setSliderMode(kSliderRamp);
  ValueChanges changes(system_, start_);
  slider->getValue()->setTarget(&changes, 1, false);
  uint32_t ended = 0;
  script(slider, UPoint(5, 149), 2000);
  EXPECT_TRUE(slider->onMouseDown(UPoint(5, 149)));
  ended = system_.ticks - start_;
  done();
  EXPECT_EQ(changes.times(), (std::vector<uint32_t>{0, 500, 550}));
  EXPECT_EQ(slider->getIntValue(), 53);
  // A fourth step would fall at 600 and the button is held to 2000, so an early return shows that
  // reaching the mouse ended the ramp, not the release.
  EXPECT_LT(ended, 700u) << "the ramp ends with the button still held";
  // With Shift a step is a third: once at once.
  controller_->setModifiers(1);
  slider->setIntValue(50);
  // Drops what was recorded so far, so that only the Shift ramp is counted below.
  changes.seen.clear();
  script(slider, UPoint(5, 149), 3);
  slider->onMouseDown(UPoint(5, 149));
  done();
  controller_->setModifiers(0);
  // The change is reported even though the integer value stays where it was; a target can't take a
  // message as proof of a new number.
  ASSERT_EQ(changes.seen.size(), 1u);
  EXPECT_EQ(slider->getIntValue(), 50) << "0.0033 of 0..100 rounds to no change";
  EXPECT_NEAR(slider->getValue()->getNormalized(), 0.5, 1e-6);
  // The recorder is a local of this test while the slider stays in the panel, so the value must
  // let go of it before the test returns.
  slider->getValue()->setTarget(nullptr, 0, false);
}

// The side of the press picks the direction. Each press lies just outside the handle and is
// released after 3 ms, well before the second step at 500, so the value moves by exactly one.
TEST_F(Sliders, RampDownwardsAndHorizontalMoveTowardsThePress) {
  struct Case {
    const char* what;
    uint32_t style;
    URect frame;
    UPoint press;
    int32_t expected;
  };
  // Vertical: below the handle (0, 150, 20, 160). Horizontal small (travel 300): the handle at
  // (150, 0, 160, 20); a press right of it increases, left decreases.
  const Case cases[] = {
      {"below a vertical handle", 0x2, URect(10, 10, 30, 320), UPoint(5, 161), 49},
      {"right of a horizontal handle", 0x10, URect(10, 10, 320, 30), UPoint(161, 5), 51},
      {"left of a horizontal handle", 0x10, URect(10, 10, 320, 30), UPoint(148, 5), 49},
  };
  setSliderMode(kSliderRamp);
  for (const Case& c : cases) {
    auto* slider = place(c.style, c.frame);
    script(slider, c.press, 3);
    slider->onMouseDown(c.press);
    done();
    EXPECT_EQ(slider->getIntValue(), c.expected) << c.what;
    panel_->removeSubView(slider);
  }
}

// Pressing Shift sets a new starting point for the drag. The last 10 pixels then count as one, 70
// + 1 = 71; scaling the whole 30 pixels from the original press would give 53 instead.
TEST_F(Sliders, AFineDragMovesATenthFromWhereShiftWasPressed) {
  auto* slider = place(0x1 | 0x80, URect(10, 10, 30, 126));
  // On the handle (0, 50, 20, 66) with a grab of 8; up 20 pixels coarse (70), then 10 with
  // Shift (a tenth of 0.1 more).
  int32_t coarse = 0;
  script(slider, UPoint(5, 58), 20, [&](uint32_t t, FakeSystem& s) {
    if (t == 2) s.cursor = screen(slider, 5, 38);
    if (t == 5) {
      coarse = slider->getIntValue();
      // The fake system and the controller each hold modifiers, so both are set here and both are
      // cleared after the drag.
      s.modifiers = 1;
      controller_->setModifiers(1);
    }
    if (t == 8) s.cursor = screen(slider, 5, 28);
  });
  slider->onMouseDown(UPoint(5, 58));
  done();
  system_.modifiers = 0;
  controller_->setModifiers(0);
  EXPECT_EQ(coarse, 70);
  EXPECT_EQ(slider->getIntValue(), 71);
}

TEST_F(Sliders, ADragAcrossTheDefaultStopsOnItForOnePixel) {
  // 0..1000 with default 505 on a travel of 100: a pixel is 10. From 300 (handle top 70,
  // grab 8) the drag passes y 58 (500), 57 (505: the default lies between 510 and 500), 56.
  auto* slider = new USlider(URect(10, 10, 30, 126), 0x1 | 0x80, 300, 0, 1000, 505);
  panel_->addSubView(slider);
  std::vector<int32_t> values;
  script(slider, UPoint(5, 78), 20, [&](uint32_t t, FakeSystem& s) {
    if (t == 2) s.cursor = screen(slider, 5, 58);
    if (t == 5) s.cursor = screen(slider, 5, 57);
    if (t == 8) s.cursor = screen(slider, 5, 56);
    // Samples fall two milliseconds after each move, which gives the tracking loop time to read
    // the new cursor position. At y 57 the raw value would be 510 and is held at 505; at 56 the
    // step from 510 to 520 no longer spans the default, so the drag catches up with the mouse.
    if (t == 4 || t == 7 || t == 10) values.push_back(slider->getIntValue());
  });
  slider->onMouseDown(UPoint(5, 78));
  done();
  EXPECT_EQ(values, (std::vector<int32_t>{500, 505, 520}));
}

// A drag turns pixels into a value by way of the travel. A travel of 0 would mean a division by
// zero and a negative one would turn the direction round, so the press is taken but the value
// stays at 40.
TEST_F(Sliders, ATrackWithoutRoomLeavesTheValueAlone) {
  // Handles of 16 on tracks of 10 and 16 pixels: travels of -6 and 0.
  for (int32_t height : {10, 16}) {
    auto* slider = place(0x1 | 0x80, URect(10, 10, 30, 10 + height), 40);
    script(slider, UPoint(5, 2), 6, [&](uint32_t t, FakeSystem& s) {
      if (t == 2) s.cursor = screen(slider, 5, 8);
    });
    EXPECT_TRUE(slider->onMouseDown(UPoint(5, 2)));
    done();
    EXPECT_EQ(slider->getIntValue(), 40) << height;
    EXPECT_FALSE(std::isnan(slider->getValue()->getNormalized())) << height;
    panel_->removeSubView(slider);
  }
}

// Taking a key and changing the value are separate results. A disabled value still has its key
// taken, so the key goes no further, while a slider that can't have the focus, a key with a
// modifier and an unknown key are all refused with the value untouched.
TEST_F(Sliders, KeysStepSetTheEndsAndReset) {
  struct Case {
    const char* what;
    int keyCode, modifiers;
    bool focusable, enabled, taken;
    int32_t expected;
  };
  const Case cases[] = {
      {"Space resets to the default", 7, 0, true, true, true, 20},
      {"End sets the minimum", 9, 0, true, true, true, 0},
      {"Home sets the maximum", 10, 0, true, true, true, 100},
      {"Left decrements", 11, 0, true, true, true, 49},
      {"Down decrements", 14, 0, true, true, true, 49},
      {"Up increments", 12, 0, true, true, true, 51},
      {"Right increments", 13, 0, true, true, true, 51},
      {"Page Up is ten increments", 15, 0, true, true, true, 60},
      {"Page Down is ten decrements", 16, 0, true, true, true, 40},
      {"a modifier is not taken", 12, UKeyCode::kShift, true, true, false, 50},
      {"not focusable: not taken", 12, 0, false, true, false, 50},
      {"a disabled value ignores keys", 12, 0, true, false, true, 50},
      {"other keys are not taken", 3, 0, true, true, false, 50},
  };
  for (const Case& c : cases) {
    USlider slider(URect(0, 0, 20, 116), 0x1, 50, 0, 100, 20);
    slider.setFocusable(c.focusable);
    slider.getValue()->setEnabled(c.enabled);
    EXPECT_EQ(slider.onKeyDown(UKeyCode(0, uint8_t(c.keyCode), uint8_t(c.modifiers))), c.taken) << c.what;
    EXPECT_EQ(slider.getIntValue(), c.expected) << c.what;
  }
}

// Both sliders answer 1, so the vertical one takes the message too; it just doesn't move. A
// distance of 1 is one increment on the horizontal one, 50 to 51.
TEST_F(Sliders, TheHorizontalWheelMovesOnlyHorizontalSliders) {
  USlider vertical(URect(0, 0, 20, 116), 0x1, 50, 0, 100);
  USlider horizontal(URect(0, 0, 116, 20), 0x8, 50, 0, 100);
  for (USlider* slider : {&vertical, &horizontal}) {
    FMessage wheel("Wheel");
    wheel.setInt64("Distance", 1);
    wheel.setInt64("Axis", 2);
    EXPECT_EQ(slider->notify(wheel), 1);
  }
  EXPECT_EQ(vertical.getIntValue(), 50);
  EXPECT_EQ(horizontal.getIntValue(), 51);
}

// The press goes through the native window, because calling the slider directly wouldn't show
// which view receives it. The view behind is added first and has the same frame, so the slider
// lies over it. The handle covers y 50 to 66: 20 is beside it and 58 is on it.
TEST_F(Sliders, MouseTransparentPassesPressesBesideTheHandleBehind) {
  open();
  auto* behind = new Behind(URect(10, 10, 30, 126));
  panel_->addSubView(behind);
  auto* slider = place(0x1 | 0x80 | 0x2000, URect(10, 10, 30, 126));
  // Presses posted to the panel's native window at the window points of (5, 20) and (5, 58).
  struct Case {
    int32_t y;
    bool passes;
  };
  const Case cases[] = {{20, true}, {58, false}};
  int expected = 0;
  for (const Case& c : cases) {
    UPoint at(15, 10 + c.y);
    script(slider, UPoint(5, c.y), 2);
    HWND native = HWND(panel_->getNativeWindow());
    UPoint client(at);
    // Going by way of the screen gives the right client point even when the panel's origin isn't
    // that of the native client area.
    panel_->localToScreen(client);
    POINT p{client.x, client.y};
    ScreenToClient(native, &p);
    PostMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    // The count runs on over both cases: 1 after the first, and still 1 after the press that the
    // slider keeps.
    if (c.passes) ++expected;
    // Behind takes the press, or the slider runs its drag to the release.
    pumpUntil(*controller_, [&] { return c.passes ? behind->presses == expected : system_.buttons == 0; }, 200);
    done();
    EXPECT_EQ(behind->presses, expected) << c.y;
    EXPECT_EQ(slider->getIntValue(), 50) << c.y;
  }
}

// In window coordinates the handle moves from y 60..76 to y 80..96. The red pixel at y 20 would
// vanish if the update repainted the whole track, and comparing with a full redraw shows that the
// old handle is gone and the new one complete.
TEST_F(Sliders, AnUpdateErasesOnlyTheOldHandle) {
  DibCanvas canvas(60, 140);
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  auto* window = new UWindow(URect(0, 0, 60, 140), "window");
  window->setDrawDevice(device);
  window->open();
  auto* slider = new USlider(URect(10, 10, 30, 126), 0x1, 50, 0, 100);
  window->addSubView(slider);
  canvas.clear();
  window->draw(URect(0, 0, 60, 140));
  // A mark on the track far from both handles survives the update.
  SetPixel(canvas.dc(), 20, 20, RGB(255, 0, 0));
  slider->setIntValue(30);
  // The rectangle is in the slider's own coordinates. The drawn position is remembered, which is
  // how the next update can tell what to erase or that there is nothing to do.
  slider->update(URect(0, 0, 20, 116));
  EXPECT_FLOAT_EQ(slider->getDrawnPosition(), 0.3f);
  const uint32_t mark = canvas.at(20, 20);
  std::vector<uint32_t> updated;
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 60; ++x) updated.push_back(canvas.at(x, y));
  canvas.clear();
  window->draw(URect(0, 0, 60, 140));
  EXPECT_EQ(mark, 0xFF0000u) << "the mark";
  int differ = 0;
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 60; ++x)
      if (!(x == 20 && y == 20) && updated[size_t(y * 60 + x)] != canvas.at(x, y)) ++differ;
  EXPECT_EQ(differ, 0) << "the update leaves what a full redraw draws";
  // No change: nothing is drawn.
  SetPixel(canvas.dc(), 20, 70, RGB(255, 0, 0));
  slider->update(URect(0, 0, 20, 116));
  EXPECT_EQ(canvas.at(20, 70), 0xFF0000u);
  window->close();
  window->release();
  device->release();
}

// The factory passes the value and the style on as given: the slider holds the very same value
// object, not a copy.
TEST_F(Sliders, SchemeKind5MakesASlider) {
  UValue* value = new UIntValue(0, 10);
  UView* made = UScheme::makeStandardControl(kSliderControl, URect(0, 0, 100, 20), 8, value, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isKindOf("USlider"));
  EXPECT_EQ(static_cast<USlider*>(made)->getValue(), value);
  EXPECT_EQ(static_cast<USlider*>(made)->getStyle(), 8u);
  made->release();
  value->release();
}

TEST_F(Sliders, AVolumeSliderIsMadeByNameAndClonedWithItsStyle) {
  CmObject* made = CmClassRegistry::createObject("UVolumeSlider");
  ASSERT_NE(made, nullptr);
  auto* value = new UIntValue(0, 100);
  UVolumeSlider framed(URect(0, 0, 100, 20), value);
  EXPECT_EQ(framed.getValue(), value);
  // The slider holds its own reference, so the test can drop the one from new. The pointer stays
  // good for the comparison below as long as framed lives.
  value->release();
  CmObject* copy = framed.clone();
  // The three ways to get one, by class name, by constructor and by cloning, must agree. The style
  // contains 0x80, the jump mode, and the horizontal bits 0x8 and 0x10, which fit the small handle
  // of 10.
  for (CmObject* object : {made, static_cast<CmObject*>(&framed), copy}) {
    EXPECT_TRUE(object->isKindOf("UVolumeSlider"));
    EXPECT_TRUE(object->isKindOf("USlider"));
    EXPECT_TRUE(object->isKindOf("UControl"));
    EXPECT_STREQ(object->getClassName(), "UVolumeSlider");
    auto* slider = static_cast<USlider*>(object);
    EXPECT_EQ(slider->getStyle(), 0x1098u);
    EXPECT_EQ(slider->getHandleSize(), 10);
  }
  EXPECT_EQ(static_cast<USlider*>(copy)->getValue(), value) << "the copy shares the value";
  // Release returns the references left; 0 shows that the test was the last holder.
  EXPECT_EQ(copy->release(), 0);
  EXPECT_EQ(made->release(), 0);
}

TEST_F(Sliders, AVolumeSliderDrawsAWedgeAndAHandleWithoutGrip) {
  DibCanvas canvas(120, 40);
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  auto* window = new UWindow(URect(0, 0, 120, 40), "window");
  window->setDrawDevice(device);
  window->open();
  auto* ground = new DarkGround(URect(0, 0, 120, 40));
  window->addSubView(ground);
  auto* volume = new UVolumeSlider(URect(10, 10, 110, 30), nullptr);
  volume->setIntValue(50);
  ground->addSubView(volume);
  // A plain small horizontal slider of the same size, for its grip.
  DibCanvas plainCanvas(120, 40);
  auto* plainDevice = new UPhysicalDrawDevice(plainCanvas.dc());
  auto* plainWindow = new UWindow(URect(0, 0, 120, 40), "plain");
  plainWindow->setDrawDevice(plainDevice);
  plainWindow->open();
  auto* plain = new USlider(URect(10, 10, 110, 30), 0x18 | 0x80, 50, 0, 100);
  plainWindow->addSubView(plain);
  // Magenta is none of the colours expected below, so a pixel that was never painted can't pass
  // for ground, wedge or handle.
  canvas.clear(0xFF00FF);
  plainCanvas.clear(0xFF00FF);
  window->draw(URect(0, 0, 120, 40));
  plainWindow->draw(URect(0, 0, 120, 40));
  // Converts slider coordinates to canvas coordinates; both sliders have their origin at (10, 10).
  // The columns sampled for the wedge stay clear of 45 to 54, where the handle hides it.
  auto at = [&](int x, int y) { return canvas.at(10 + x, 10 + y); };
  // The wedge in (3, 1, 97, 17): white along the bottom and up the right, grey back diagonally.
  for (int x : {10, 20, 40, 60, 80, 95}) EXPECT_EQ(at(x, 17), 0xFFFFFFu) << "bottom " << x;
  for (int y : {3, 8, 12, 16}) EXPECT_EQ(at(97, y), 0xFFFFFFu) << "right " << y;
  for (int x : {10, 30, 70, 90}) {
    // The diagonal from (97, 1) to (3, 17) crosses each column once.
    int grey = 0;
    for (int y = 0; y < 20; ++y)
      if (at(x, y) == 0x6E6E6Eu) ++grey;
    EXPECT_GE(grey, 1) << "diagonal " << x;
    EXPECT_LE(grey, 2) << "diagonal " << x;
    EXPECT_EQ(at(x, 0), 0x404040u) << "ground above " << x;
  }
  // The handle covers x 45 to 54 at 50 (travel 90) over the whole height, framed; nothing of
  // the wedge shows through it.
  const uint32_t edge = at(45, 0);
  EXPECT_NE(edge, 0x404040u);
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(at(45, y), edge) << "left edge " << y;
    EXPECT_EQ(at(54, y), edge) << "right edge " << y;
    for (int x = 45; x < 55; ++x) EXPECT_NE(at(x, y), 0x6E6E6Eu) << x << "," << y;
  }
  // The columns next to the handle are still ground at y 3, because the diagonal is lower there,
  // at about y 10 and y 8. This fixes the handle's width at exactly 10.
  EXPECT_EQ(at(44, 3), 0x404040u);
  EXPECT_EQ(at(55, 3), 0x404040u);
  const uint32_t face = at(50, 10);
  // Inside the handle (inset by 2 and 3) a plain slider draws grip lines; the volume slider none.
  int plainDiffers = 0, volumeDiffers = 0;
  for (int y = 2; y < 17; ++y)
    for (int x = 47; x < 52; ++x) {
      if (at(x, y) != face) ++volumeDiffers;
      // The plain slider is compared with its own corner pixel inside the handle, so a different
      // face colour alone wouldn't count as a grip.
      if (plainCanvas.at(10 + x, 10 + y) != plainCanvas.at(10 + 47, 10 + 2)) ++plainDiffers;
    }
  EXPECT_EQ(volumeDiffers, 0) << "no grip";
  EXPECT_GT(plainDiffers, 0) << "a plain slider has grip lines there";
  window->close();
  window->release();
  device->release();
  plainWindow->close();
  plainWindow->release();
  plainDevice->release();
}

// The sample at 3 ms separates the jump from the drag: 76 / 90 is 0.844, so 84, and the move at 4
// ms then gives 36 / 90, exactly 40. The same offset of 4 serves both, so the drag goes on from
// the jump without a shift.
TEST_F(Sliders, AVolumeSliderJumpsToAClickAndFollowsTheDrag) {
  auto* volume = new UVolumeSlider(URect(10, 10, 110, 30), nullptr);
  volume->setIntValue(50);
  panel_->addSubView(volume);
  open();
  // Beside the handle (45..55) a press takes the handle's centre less one: (80 - 4) / 90.
  // The press is posted to the panel's native window; the button is held to 12 ms.
  int32_t jumped = -1;
  script(volume, UPoint(80, 10), 12, [&](uint32_t t, FakeSystem& s) {
    if (t == 3) jumped = volume->getIntValue();
    if (t == 4) s.cursor = screen(volume, 40, 10);
  });
  HWND native = HWND(panel_->getNativeWindow());
  UPoint at(10 + 80, 10 + 10);
  panel_->localToScreen(at);
  POINT p{at.x, at.y};
  ScreenToClient(native, &p);
  PostMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  pumpUntil(*controller_, [&] { return system_.buttons == 0; }, 200);
  done();
  EXPECT_EQ(jumped, 84);
  EXPECT_EQ(volume->getIntValue(), 40) << "(40 - 4) / 90";
  EXPECT_FALSE(volume->getValue()->isEditing());
}

TEST_F(Sliders, AVolumeSliderTakesHomeEndAndPageUp) {
  struct Case {
    int keyCode;
    int32_t expected;
  };
  const Case cases[] = {{10, 100}, {9, 0}, {15, 60}};
  for (const Case& c : cases) {
    // Given no value object, the slider still has a working one from 0 to 100, as the result of
    // Home shows.
    UVolumeSlider volume(URect(0, 0, 100, 20), nullptr);
    volume.setIntValue(50);
    // Without this the keys would be refused, as for any slider that can't have the focus.
    volume.setFocusable(true);
    EXPECT_TRUE(volume.onKeyDown(UKeyCode(0, uint8_t(c.keyCode), 0))) << c.keyCode;
    EXPECT_EQ(volume.getIntValue(), c.expected) << c.keyCode;
  }
}

}  // namespace slider_tests
