/*
 * Checks that a value picks the right part of a bitmap and that this part reaches the screen. A
 * value is set, the rectangle the view derives from it is compared with a worked one, and then the
 * panel is painted and the view's pixels are read back. The source bitmaps are painted from known
 * colour functions, so a pixel tells which bitmap or which row it came from. The drag tests go the
 * other way, from a point to a value, and use the rig's clock, cursor and log to check each step
 * of the edit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls/tests/PressRig.h"
#include "framework/io/Message.h"
#include "framework/lists/BitmapDisplay.h"
#include "framework/lists/tests/ExpandRig.h"
#include "framework/views/values/ValueKinds.h"

namespace bitmap_display_tests {

using expand_rig::paintedBitmap;
using expand_rig::readPixels;

// Row y of the frame strip: its own colour.
uint32_t rowColour(int32_t, int32_t y) { return 0x200000u + uint32_t(y) * 0x000503u; }
// Two flat colours, so a single pixel shows whether the lit or the unlit bitmap was drawn there.
constexpr uint32_t kLit = 0x30C050;
constexpr uint32_t kUnlit = 0x402010;

// The pixels come back row by row: in a view 10 wide, pixel (9, 2) is element 29. The tests check
// the size before they index.
class BitmapViews : public control_rig::Rig {
 protected:
  // Paints the panel now and reads the view's pixels.
  std::vector<uint32_t> shown(UView* view) {
    return expand_rig::paintAndRead(panel_, view, [this] {
      for (int i = 0; i < 5; ++i) controller_->processNextMessage();
    });
  }
};

TEST_F(BitmapViews, TheDisplayShowsTheValuesFrameOfTheStrip) {
  // The strip holds four frames of 10 rows, one for each value from 0 to 3. Its rows all differ in
  // colour, so a frame that is off by a single row is noticed.
  UBitmap* strip = paintedBitmap(10, 40, &rowColour);
  UValue* state = value(0, 3, 0);
  auto* display = place(new UBitmapDisplay(URect(20, 20, 30, 30), state, strip, 0));
  for (int32_t v = 0; v <= 3; ++v) {
    SCOPED_TRACE(v);
    state->setValue(v);
    // Value 2 selects rows 20 to 30 of the strip, so row 3 of the view must have the colour of
    // strip row 23.
    EXPECT_TRUE(display->getSourceRect().equals(URect(0, 10 * v, 10, 10 * v + 10)));
    const std::vector<uint32_t> pixels = shown(display);
    ASSERT_EQ(pixels.size(), 100u);
    for (int32_t y = 0; y < 10; ++y) {
      EXPECT_EQ(pixels[size_t(y * 10)], rowColour(0, 10 * v + y)) << "row " << y;
      EXPECT_EQ(pixels[size_t(y * 10 + 9)], rowColour(9, 10 * v + y)) << "row " << y;
    }
  }
  EXPECT_FALSE(display->isEditableControl());

  // A range of a single step shows the first frame; a hidden disabled display draws nothing.
  UValue* single = value(5, 5, 5);
  auto* one = place(new UBitmapDisplay(URect(40, 20, 50, 30), single, strip, 0));
  EXPECT_TRUE(one->getSourceRect().equals(URect(0, 0, 10, 10)));
  // Value 3 would show the frame starting at strip row 30, so that row's colour at the top left
  // corner would mean the disabled display was drawn after all.
  UValue* off = value(0, 3, 3);
  off->setEnabled(false);
  auto* hidden = place(new UBitmapDisplay(URect(60, 20, 70, 30), off, strip, UBitmapDisplay::kHideDisabled));
  const std::vector<uint32_t> blank = shown(hidden);
  EXPECT_NE(blank[0], rowColour(0, 30));
  // Without a value and a bitmap there is no frame to choose, and the source rectangle is empty.
  UBitmapDisplay bare(URect(0, 0, 10, 10), nullptr, nullptr, 0);
  EXPECT_TRUE(bare.getSourceRect().isEmpty());
  strip->release();
}

TEST_F(BitmapViews, TheScaleLightsWholeStepsAndThePeakSegment) {
  struct Case {
    const char* what;
    uint32_t style;
    int32_t step, value, peak;  // of 0..100; peak -1: none
    URect lit, peakRect;
  };
  // The lit length is rounded down to whole steps: half of 100 pixels is 50, which holds 12 steps
  // of 4, so 48. Vertically half of 60 is 30, which holds 28, and the scale fills from the bottom,
  // so the lit part starts at 60 - 28 = 32. The peak lights one step: 99 lies in the segment from
  // 96 to 100.
  const Case cases[] = {
      {"half of 100 at step 4", 0, 4, 50, -1, URect(0, 0, 48, 60), URect()},
      {"half of 100 at step 1", 0, 1, 50, -1, URect(0, 0, 50, 60), URect()},
      {"step 0 counts as 1", 0, 0, 33, -1, URect(0, 0, 33, 60), URect()},
      {"vertical half at step 4", UBitmapScale::kVertical, 4, 50, -1, URect(0, 32, 100, 60), URect()},
      {"vertical peak at the top", UBitmapScale::kVertical, 4, 0, 100, URect(0, 60, 100, 60), URect(0, 0, 100, 4)},
      {"horizontal peak near the end", 0, 4, 0, 99, URect(0, 0, 0, 60), URect(96, 0, 100, 60)},
      {"a peak at 0 shows none", 0, 4, 10, 0, URect(0, 0, 8, 60), URect()},
  };
  UBitmap* lit = paintedBitmap(100, 60, [](int32_t, int32_t) { return kLit; });
  UBitmap* unlit = paintedBitmap(100, 60, [](int32_t, int32_t) { return kUnlit; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UValue* level = value(0, 100, c.value);
    UValue* peak = c.peak >= 0 ? value(0, 100, c.peak) : nullptr;
    auto* scale = place(new UBitmapScale(URect(10, 10, 110, 70), level, peak, c.style, lit, unlit, UPoint()));
    scale->setStep(c.step);
    EXPECT_TRUE(scale->getLitRect().equals(c.lit));
    EXPECT_TRUE(scale->getPeakRect().equals(c.peakRect));
    const std::vector<uint32_t> pixels = shown(scale);
    ASSERT_EQ(pixels.size(), 6000u);
    for (int32_t y = 0; y < 60; ++y) {
      for (int32_t x = 0; x < 100; ++x) {
        // A pixel is expected lit inside either rectangle; an empty peak rectangle adds none.
        const bool on = c.lit.containsPoint(UPoint(x, y)) || c.peakRect.containsPoint(UPoint(x, y));
        if (pixels[size_t(y * 100 + x)] != (on ? kLit : kUnlit)) {
          ADD_FAILURE() << "pixel " << x << "," << y;
          // Setting y to its limit ends the outer loop too, so a wrong case reports its first bad
          // pixel and not thousands.
          y = 60;
          break;
        }
      }
    }
    // The next case is placed at the same spot, so the old scale leaves the panel first.
    panel_->removeSubView(scale);
  }
  lit->release();
  unlit->release();
}

TEST_F(BitmapViews, ThePeakValueRedrawsTheScaleAndIsForgottenWhenItGoes) {
  UBitmap* lit = paintedBitmap(100, 60, [](int32_t, int32_t) { return kLit; });
  UBitmap* unlit = paintedBitmap(100, 60, [](int32_t, int32_t) { return kUnlit; });
  // The level stays at 0, so lit pixels in this test can come from the peak alone.
  auto* scale = place(new UBitmapScale(URect(10, 10, 110, 70), value(0, 100, 0), UBitmapScale::kVertical, lit,
                                       unlit, UPoint()));
  scale->setStep(4);
  {
    // The peak value lives in an inner block and dies before the scale, which must then drop its
    // pointer to it.
    UIntValue peak(0, 100);
    peak.setImmediate(true);
    scale->setPeakValue(&peak);
    shown(scale);
    peak.setValue(100);  // draws at once: both bitmaps are opaque
    // The pixels are read without another paint, so they show what setting the value drew by
    // itself. At step 4 the peak covers rows 0 to 3, which makes row 4 the first unlit one.
    const std::vector<uint32_t> top = readPixels(scale, URect(0, 0, 100, 5));
    EXPECT_EQ(top[0], kLit);
    EXPECT_EQ(top[4 * 100], kUnlit);
  }
  EXPECT_EQ(scale->getPeakValue(), nullptr);
  EXPECT_TRUE(scale->getPeakRect().isEmpty());
  FMessage wheel("Wheel");
  EXPECT_EQ(scale->notify(wheel), 1);
  lit->release();
  unlit->release();
}

TEST(BitmapScaleTargets, DragTargetsByAxisAndReversal) {
  struct Case {
    uint32_t style;
    int reversed;
    UPoint point;
    int32_t target;
  };
  // On 100 pixels for 0 to 100 a pixel is one unit. The vertical axis counts from the bottom, so y
  // = 75 gives 25, and a reversed horizontal scale turns 20 into 80.
  const Case cases[] = {
      {0, 0, UPoint(20, 0), 20},  {0, 0, UPoint(99, 0), 99},  {0, 0, UPoint(0, 0), 0},
      {0, 1, UPoint(20, 0), 80},  {UBitmapScale::kVertical, 0, UPoint(0, 0), 100},
      {UBitmapScale::kVertical, 0, UPoint(0, 75), 25}, {UBitmapScale::kVertical, 1, UPoint(0, 75), 76},
  };
  for (const Case& c : cases) {
    auto* level = new UIntValue(0, 100);
    // The reversal is a style of the value, not of the scale.
    if (c.reversed) level->setStyle(UValue::kReversed);
    UBitmapScale scale(URect(0, 0, 100, 100), level, nullptr, c.style | UBitmapScale::kDraggable, nullptr, nullptr,
                       UPoint());
    EXPECT_EQ(scale.dragTarget(c.point), c.target) << c.point.x << "," << c.point.y;
    EXPECT_TRUE(scale.isEditableControl());
    level->release();
  }
}

TEST_F(BitmapViews, DraggingSetsTheValueAndShiftMovesATenthOfTheWay) {
  UValue* level = value(0, 100, 0);
  auto* scale = place(new UBitmapScale(URect(10, 10, 110, 30), level, UBitmapScale::kDraggable, nullptr,
                                       nullptr, UPoint()));
  // The press at 20 sets 20. With the modifier the value then moves a tenth of the way from there:
  // the cursor at 80 gives 20 + 60 / 10 = 26, and at 90 gives 20 + 70 / 10 = 27.
  postClick(scale, UPoint(20, 5), 8, [&](uint32_t t, control_rig::RigClock& clock) {
    if (t == 3) {
      clock.modifiers = 1;
      clock.cursor = screen(scale, UPoint(80, 5));
    }
    if (t == 6) clock.cursor = screen(scale, UPoint(90, 5));
  });
  // The modifier is cleared so that the later click is a plain one.
  clock_.modifiers = 0;
  EXPECT_EQ(level->getValue(), 27) << "a tenth of 20 to 90 from 20";
  // Each change is set and then reported, and the whole drag lies in one pair of edit calls.
  EXPECT_EQ(log_, (control_rig::Log{"BeginEdit", "set 20", "report 20", "set 26", "report 26", "set 27",
                                    "report 27", "EndEdit"}));

  // Without the style, or disabled, the scale takes no drag.
  UValue* still = value(0, 100, 40);
  auto* fixed = place(new UBitmapScale(URect(10, 40, 110, 60), still, 0, nullptr, nullptr, UPoint()));
  postClick(fixed, UPoint(80, 5));
  EXPECT_EQ(still->getValue(), 40);
}

TEST_F(BitmapViews, AScaleWithoutExtentIgnoresTheDrag) {
  for (uint32_t style : {0u, uint32_t(UBitmapScale::kVertical)}) {
    UValue* level = value(0, 100, 37);
    // The frame has no length along the scale's own axis: no height for the vertical style, no
    // width for the other. No position in it can be turned into a value.
    const URect frame = style ? URect(10, 10, 30, 10) : URect(10, 10, 10, 30);
    auto* scale = place(new UBitmapScale(frame, level, style | UBitmapScale::kDraggable, nullptr, nullptr, UPoint()));
    log_.clear();
    hold(scale, UPoint(0, 0), 3);
    // The press is still accepted, but it must neither change the value nor open an edit, as the
    // empty log shows.
    EXPECT_TRUE(scale->onMouseDown(UPoint(0, 0)));
    letGo();
    EXPECT_EQ(level->getValue(), 37);
    // The streamed text is evaluated only when the check fails, and then the log has a first entry
    // to print.
    EXPECT_TRUE(log_.empty()) << log_.front();
    EXPECT_EQ(scale->dragTarget(UPoint(5, 5)), 0);
  }
}

}  // namespace bitmap_display_tests
