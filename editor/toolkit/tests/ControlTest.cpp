/*
 * Drives knobs, a plain control and a value display with mouse, wheel and key calls, and checks
 * values, edit notifications and drawn pixels. A knob reports its edits twice: the listener counts
 * them and the editor logs them as text. The log adds up, so a test that compares it clears it
 * first. The editor's knobStyle picks the drag, 0 for circular and 2 for linear, and alt swaps
 * them.
 */
#include "editor/toolkit/tests/ToolkitTestKit.h"

#include "engine/content/DiskImage.h"

#include <cmath>
#include <limits>

namespace controltest {
using namespace kgtest;

class CountingListener : public KgControlListener {
 public:
  void valueChanged(KgControl* control) override {
    ++changes;
    last = control->value();
  }
  void controlBeginEdit(KgControl*) override { ++begins; }
  void controlEndEdit(KgControl*) override { ++ends; }
  int changes = 0, begins = 0, ends = 0;
  float last = -1;
};

class ControlTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    frame = new KgFrame(ViewRect(0, 0, 300, 300), nullptr, &editor);
  }
  // Runs before the members are destroyed, so the frame goes while the editor and the listener
  // still exist.
  void TearDown() override { delete frame; }
  KgKnob* addKnob(int32_t knobStyle) {
    editor.log.knobStyle = knobStyle;
    // The tag 5 shows up in the log as "begin 5" and "end 5". The frame takes the knob over, so
    // tests do not release it.
    auto* knob = new KgKnob(ViewRect(0, 0, 100, 100), &listener, 5, nullptr, nullptr);
    frame->addView(knob);
    return knob;
  }
  RecordingEditor editor;
  CountingListener listener;
  KgFrame* frame = nullptr;
};

const std::vector<std::string> kOneEdit = {"begin 5", "end 5"};

TEST_F(ControlTest, LinearKnobDragIsOneEditOfHalfAPixelRange) {
  struct DragCase {
    MouseButtons buttons;
    float expected;
  } const cases[] = {{kgmouse::left, 0.5f}, {kgmouse::left | kgmouse::shift, 1.0f / 3.0f}};
  for (const DragCase& c : cases) {
    KgKnob* knob = addKnob(2);
    editor.log.events.clear();
    EXPECT_EQ(frame->mouseDown(ViewPoint(50, 50), c.buttons), kMouseTracking);
    // Right and up both add, 100 pixels in all. The full range is 200 pixels, giving 0.5, or 300
    // with shift, giving one third.
    frame->mouseMoved(ViewPoint(100, 0), c.buttons);  // 50 right and 50 up
    EXPECT_NEAR(knob->value(), c.expected, 1e-5f);
    frame->mouseUp(ViewPoint(100, 0), c.buttons);
    EXPECT_EQ(editor.log.events, kOneEdit);
    frame->removeView(knob);
  }
  EXPECT_EQ(listener.begins, 2);
  EXPECT_EQ(listener.ends, 2);
}

TEST_F(ControlTest, ShiftPressedMidDragKeepsTheValueAndChangesTheRate) {
  KgKnob* knob = addKnob(2);
  frame->mouseDown(ViewPoint(50, 50), kgmouse::left);
  frame->mouseMoved(ViewPoint(90, 50), kgmouse::left);
  EXPECT_NEAR(knob->value(), 0.2f, 1e-5f);
  // The move that brings shift in still counts at the old rate, 1 / 200 = 0.005. The next 30
  // pixels count as 30 / 300 = 0.1, and the value does not jump.
  frame->mouseMoved(ViewPoint(91, 50), kgmouse::left | kgmouse::shift);
  EXPECT_NEAR(knob->value(), 0.205f, 1e-5f);
  frame->mouseMoved(ViewPoint(121, 50), kgmouse::left | kgmouse::shift);
  EXPECT_NEAR(knob->value(), 0.305f, 1e-5f);
  frame->mouseUp(ViewPoint(121, 50), kgmouse::left);
}

// Gives a point at radius 40 around (50, 50), counter-clockwise from the right; y is subtracted
// because it grows downwards. 0 degrees is (90, 50). The cast drops fractions, so callers compare
// with a tolerance.
ViewPoint onCircle(float degrees) {
  const float a = degrees * 3.14159265f / 180.0f;
  return ViewPoint(static_cast<int32_t>(50 + 40 * std::cos(a)), static_cast<int32_t>(50 - 40 * std::sin(a)));
}

TEST_F(ControlTest, CircularDragPinsTheValueAtTheDeadZone) {
  KgKnob* knob = addKnob(0);
  // The value runs clockwise from 225 to -45 degrees, 270 in all, so 90 degrees gives 135 / 270 =
  // 0.5 and -40 about 0.98. The remaining quarter at the bottom is the dead zone.
  EXPECT_NEAR(knob->pointToValue(onCircle(225)), 0.0f, 0.01f);
  EXPECT_NEAR(knob->pointToValue(onCircle(90)), 0.5f, 0.01f);
  EXPECT_NEAR(knob->pointToValue(onCircle(-45)), 1.0f, 0.01f);
  frame->mouseDown(onCircle(-40), kgmouse::left);
  EXPECT_GT(knob->value(), 0.97f);
  frame->mouseMoved(onCircle(240), kgmouse::left);  // across the dead zone to the min side
  EXPECT_EQ(knob->value(), 1.0f);
  frame->mouseUp(onCircle(240), kgmouse::left);
  // With alt the modes swap: circular under knob mode 2.
  editor.log.knobStyle = 2;
  // The knob was made under style 0, so this passes only if the style is read at the press.
  frame->mouseDown(onCircle(90), kgmouse::left | kgmouse::alt);
  EXPECT_NEAR(knob->value(), 0.5f, 0.01f);
  frame->mouseUp(onCircle(90), kgmouse::left);
}

TEST_F(ControlTest, ControlClickResetsToTheDefaultInsideOneEdit) {
  KgKnob* knob = addKnob(2);
  knob->setValue(0.9f);
  knob->setDefaultValue(0.25f);
  editor.log.events.clear();
  EXPECT_EQ(knob->mouseDown(ViewPoint(50, 50), kgmouse::left | kgmouse::control), kMouseHandled);
  EXPECT_EQ(knob->value(), 0.25f);
  // One change in spite of the earlier setValue(): setting a value from code does not call the
  // listener.
  EXPECT_EQ(listener.changes, 1);
  EXPECT_EQ(editor.log.events, kOneEdit);
  knob->setValue(0.9f);
  knob->mouseDown(ViewPoint(50, 50), kgmouse::left | kgmouse::control | kgmouse::shift);
  knob->mouseUp(ViewPoint(50, 50), 0);
  EXPECT_NE(knob->value(), 0.25f);
}

TEST_F(ControlTest, WheelAndKeysStepByTheIncrement) {
  KgKnob* knob = addKnob(2);
  knob->setValue(0.5f);
  knob->setDirty(false);
  editor.log.events.clear();
  EXPECT_TRUE(knob->wheel(ViewPoint(), 1.0f, 0));
  EXPECT_NEAR(knob->value(), 0.6f, 1e-5f);
  EXPECT_EQ(editor.log.events, kOneEdit);
  knob->wheel(ViewPoint(), 1.0f, kgmouse::shift);
  EXPECT_NEAR(knob->value(), 0.61f, 1e-5f);
  // From 0.61, key 11 goes down by the full 0.1, and key 13 with modifier 1 goes up by the fine
  // step of 0.01.
  EXPECT_EQ(knob->keyDown(key(11)), 1);
  EXPECT_NEAR(knob->value(), 0.51f, 1e-5f);
  EXPECT_EQ(knob->keyDown(key(13, 1)), 1);
  EXPECT_NEAR(knob->value(), 0.52f, 1e-5f);
  EXPECT_EQ(knob->keyDown(key(40)), -1);
  knob->setMouseEnabled(false);
  EXPECT_FALSE(knob->wheel(ViewPoint(), 1.0f, 0));
}

TEST_F(ControlTest, DirtyFollowsTheValue) {
  KgControl control(ViewRect(0, 0, 10, 10), nullptr, 0);
  control.setDirty(false);
  EXPECT_FALSE(control.isDirty());
  control.setValue(0.3f);
  EXPECT_TRUE(control.isDirty());
  // Asking for dirty has to work with the value at -1 too.
  control.setValue(-1.0f);
  control.setDirty(false);
  control.setDirty(true);
  EXPECT_TRUE(control.isDirty());
}

TEST_F(ControlTest, FilmStripFrames) {
  struct StripCase {
    int32_t frames;
    float value;
    float steps;
    int32_t curve;
    int32_t expectedX;  // -1: nothing drawn
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Frames are 10 wide, so the offset is the whole part of value * 30, times 10: 0.375 gives 11.25
  // and so 110. With 4 steps, 0.3 lands in the middle of its quarter, 0.375. Curve 1 acts as a
  // cube root, 0.125 to 0.5, and curve 2 as a cube. Zero or negative steps change nothing; NaN
  // gives frame 0.
  const StripCase cases[] = {
      {31, 1.0f, -1, 0, 300},   {31, 0.5f, -1, 0, 150}, {31, 0.0f, -1, 0, 0},      {31, 0.3f, 4, 0, 110},
      {31, 0.375f, -1, 0, 110}, {31, 0.125f, -1, 1, 150}, {31, 0.5f, -1, 2, 30},   {31, 1.5f, -1, 0, 300},
      {31, -0.5f, -1, 0, 0},    {31, nan, -1, 0, 0},      {31, 0.3f, 0, 0, 90},    {31, 0.3f, -2, 0, 90},
      {0, 0.5f, -1, 0, -1},
  };
  for (const StripCase& c : cases) {
    KgAnimKnobH knob(ViewRect(0, 0, 10, 10), nullptr, 0, c.frames, 10, nullptr);
    knob.setValue(c.value);
    knob.setSteps(c.steps);
    knob.setCurve(c.curve);
    EXPECT_EQ(knob.frameOffsetX(), c.expectedX) << c.frames << " " << c.value << " " << c.steps << " " << c.curve;
  }
}

TEST_F(ControlTest, FilmStripKnobDrawsTheFrameOfItsValue) {
  DiskImageStore store("fixtures");
  KgBitmap::setContentStore(&store);
  auto* strip = new KgBitmap();
  ASSERT_TRUE(strip->loadPngByName("strip.png"));
  KgBitmap::setContentStore(nullptr);
  KgAnimKnobH knob(ViewRect(0, 0, 50, 10), nullptr, 0, 3, 50, strip);
  // The test gives up its own reference; the knob's reference keeps the strip alive for the draw.
  strip->release();
  knob.setValue(1.0f);
  auto* context = new KgOffscreenContext(nullptr, 50, 10, kgcolor::black);
  knob.draw(context);
  EXPECT_EQ(readPixels(context).at(10, 5), 0x8B8B8Bu);  // frame 2: (140, 140, 140) premultiplied
  EXPECT_FALSE(knob.isDirty());
  context->release();
}

TEST_F(ControlTest, DisplayStylesWithoutTextOrWithoutDrawing) {
  auto drawn = [](int32_t style) {
    KgParamDisplay display(ViewRect(0, 0, 60, 20), nullptr, style);
    display.setValue(0.5f);
    display.setBackColor(ViewColor{0, 0, 120, 255});
    display.setFrameColor(ViewColor{200, 0, 0, 255});
    auto* context = new KgOffscreenContext(nullptr, 60, 20, ViewColor{0, 60, 0, 255});
    display.draw(context);
    Pixels p = readPixels(context);
    context->release();
    return p;
  };
  auto countOf = [](const Pixels& p, uint32_t colour) {
    int n = 0;
    for (uint32_t px : p.data) n += (px & 0xFFFFFF) == colour;
    return n;
  };
  const Pixels plain = drawn(0), noText = drawn(KgParamDisplay::kNoText), nothing = drawn(KgParamDisplay::kNoDrawing);
  EXPECT_EQ(noText.at(0, 0), 0xC80000u);  // framed
  EXPECT_EQ(noText.at(30, 10), 0x000078u);
  // The two colours together cover all 1200 pixels, which leaves no room for text.
  EXPECT_EQ(countOf(noText, 0x000078) + countOf(noText, 0xC80000), 60 * 20);
  EXPECT_GT(countOf(plain, 0xFFFFFF), 10);  // "0.50" in white
  EXPECT_EQ(countOf(nothing, 0x003C00), 60 * 20);
  KgParamDisplay clean(ViewRect(0, 0, 10, 10), nullptr, KgParamDisplay::kNoDrawing);
  EXPECT_FALSE(clean.isDirty());
}

}  // namespace controltest
