// The bitmap slider: its handle length, the background modes and their precedence read back by
// pixels, the light-strip rectangles and the repaint path of see-through bitmaps.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "framework/controls/TextMeasure.h"
#include "framework/skin/BitmapSlider.h"
#include "framework/skin/DIBitmap.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace bitmap_slider_tests {

using S = UBitmapSlider;

// A bitmap whose pixel (x, y) is RGB (2x, 2y, 0x40): a drawn pixel tells where it came from.
UDIBitmap* codedBitmap(int32_t width, int32_t height) {
  // The caller owns the returned reference. A coordinate is doubled into one byte, so it must stay
  // below 128 for sourceOf to recover it; the largest bitmaps here are 100 pixels wide or high.
  auto* bitmap = new UDIBitmap(UPoint(width, height), 24, nullptr);
  bitmap->setAlpha(-1);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Three bytes a pixel in the order blue, green, red. The constant blue marks the pixel as
      // coded, whatever its position.
      uint8_t* p = bitmap->rowAt(y) + x * 3;
      p[0] = 0x40;
      p[1] = uint8_t(2 * y);
      p[2] = uint8_t(2 * x);
    }
  return bitmap;
}

// A bitmap used for its size alone: it serves as a handle, its pixels are not written here, and no
// test reads them back.
UDIBitmap* plainBitmap(int32_t width, int32_t height) {
  auto* bitmap = new UDIBitmap(UPoint(width, height), 24, nullptr);
  bitmap->setAlpha(-1);
  return bitmap;
}

// The source pixel a canvas pixel came from; (-1, -1) for one no coded bitmap drew.
UPoint sourceOf(uint32_t rgb) {
  // Blue is the marker and the other two channels are halved back: 0x1E0E40 gives (15, 7). The
  // result (-1, -1) cannot be mistaken for a real source pixel.
  if ((rgb & 0xFF) != 0x40) return UPoint(-1, -1);
  return UPoint(int32_t(rgb >> 16) / 2, int32_t((rgb >> 8) & 0xFF) / 2);
}

// A shown window drawing into a canvas, with a slider whose track alone is drawn.
struct TrackRig {
  // The canvas is declared first because the device is built on its DC. Members are destroyed in
  // reverse order, so the DC outlives the destructor body, which closes the window and then drops
  // the rig's references to window and device.
  DibCanvas canvas{200, 160};
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  UWindow* window = new UWindow(URect(0, 0, 200, 160), "window");
  TrackRig() {
    window->setDrawDevice(device);
    window->open();
  }
  ~TrackRig() {
    window->close();
    window->release();
    device->release();
  }
  // Calls the slider's track drawing directly, so neither the handle nor the window's painting can
  // cover the pixels under test. Clearing first removes what an earlier case drew. The sliders
  // passed in sit at (0, 0), so canvas and slider coordinates agree.
  void drawTrack(UBitmapSlider* slider) {
    canvas.clear();
    UDrawPort port(slider);
    URect all;
    slider->getSizeRect(all);
    slider->drawTrack(port, all, true);
  }
};

// The expected lengths are the text width plus 12, plus the remainder of that sum by 8: 30 gives
// 42 + 2 = 44, 36 gives 48 + 0 = 48. The second half checks which of bitmap, text or fallback
// decides the length.
TEST(UBitmapSlider, TheHandleLengthComesFromTheHandleBitmapOrTheValueTexts) {
  struct Width {
    int32_t text, handle;
  };
  // Texts of 30 and 35: w = 47, plus 47 mod 8.
  for (const Width& w : {Width{35, 54}, Width{30, 44}, Width{36, 48}})
    EXPECT_EQ(S::valueHandleLength(w.text), w.handle) << w.text;
  UDIBitmap* handle = plainBitmap(12, 7);
  S vertical(URect(0, 0, 20, 100), 0x1, 0, 0, 100, handle, nullptr, UPoint());
  S horizontal(URect(0, 0, 100, 20), 0x8, 0, 0, 100, handle, nullptr, UPoint());
  S none(URect(0, 0, 100, 20), 0x8, 0, 0, 100, nullptr, nullptr, UPoint());
  S texts(URect(0, 0, 100, 20), 0x8 | S::kShowValue, 0, -5, 1000, handle, nullptr, UPoint());
  // A vertical slider takes the bitmap's height, a horizontal one its width. With neither bitmap
  // nor value text the length falls back to 1.
  EXPECT_EQ(vertical.getHandleSize(), 7);
  EXPECT_EQ(horizontal.getHandleSize(), 12);
  EXPECT_EQ(none.getHandleSize(), 1);
  // The expected width is measured with the slider's own scheme font, so the check does not depend
  // on the fonts installed. This slider also has the 12-pixel handle bitmap, but with kShowValue
  // the texts decide.
  const UFont& font = schemeOrPlain(&texts).getFont(5);
  const int32_t widest = std::max(measureTextWidth(font, "-5"), measureTextWidth(font, "1000"));
  EXPECT_EQ(texts.getHandleSize(), S::valueHandleLength(widest)) << "the wider of the two texts";
  // One reference is the test's own and three belong to vertical, horizontal and texts; the slider
  // named none was given no bitmap.
  EXPECT_EQ(handle->getRefCount(), 4);
  {
    S copy(horizontal);
    EXPECT_EQ(handle->getRefCount(), 5) << "a copy holds its own reference";
  }
  EXPECT_EQ(S(URect(0, 0, 9, 9), 0x8 | S::kNoBackground, 0, 0, 1, nullptr, nullptr, UPoint()).getStyle(), 0x8u)
      << "the constructors clear the no-background bit";
  // Drops the test's reference while the sliders on the stack still exist; their own references
  // keep the bitmap alive until they are destroyed.
  handle->release();
}

// Each case reads back one track pixel and compares it with the background pixel it should show.
// The background is twice the slider in both directions, so scaling doubles a coordinate, (10, 4)
// to (20, 8), while the plain mode adds the offset, (10, 4) to (15, 7). For segments the 40-pixel
// height counts as two stacked images of 20, so the lower one shows y 4 as 24.
TEST(UBitmapSlider, TheFirstModeBitWinsAndUnsettledCombinationsDrawThePlainBackground) {
  TrackRig rig;
  UDIBitmap* background = codedBitmap(100, 40);
  UDIBitmap* handle = plainBitmap(10, 20);
  struct Case {
    const char* what;
    uint32_t style;
    int32_t value;
    UPoint at;      // a canvas (slider) pixel
    UPoint source;  // where it comes from
  };
  // Slider 50 x 20; offset (5, 3).
  const Case cases[] = {
      {"plain: the rect moved by the offset", 0x8, 50, UPoint(10, 4), UPoint(15, 7)},
      {"scale wins over tiled and split", 0x8 | S::kScale | S::kTiled | S::kSplit, 50, UPoint(10, 4), UPoint(20, 8)},
      {"tiled wins over split: the first cap", 0x8 | S::kTiled | S::kSplit, 50, UPoint(2, 4), UPoint(2, 4)},
      {"tiled: the last cap", 0x8 | S::kTiled, 50, UPoint(47, 4), UPoint(97, 4)},
      {"split-centered alone is plain", 0x8 | S::kSplitCentered, 50, UPoint(10, 4), UPoint(15, 7)},
      {"vertical segments are plain", 0x1 | S::kSegments, 50, UPoint(10, 4), UPoint(15, 7)},
      {"horizontal segments: the lower image before the value", 0x8 | S::kSegments, 20, UPoint(10, 4),
       UPoint(10, 24)},
      {"horizontal segments: the upper image after it", 0x8 | S::kSegments, 20, UPoint(30, 4), UPoint(30, 4)},
  };
  // The slider is removed before the next case, and nothing touches it after that.
  for (const Case& c : cases) {
    auto* slider = new S(URect(0, 0, 50, 20), c.style, c.value, 0, 100, handle, background, UPoint(5, 3));
    rig.window->addSubView(slider);
    rig.drawTrack(slider);
    const UPoint seen = sourceOf(rig.canvas.at(c.at.x, c.at.y));
    // One pixel of tolerance, because stretching may pick a neighbouring source pixel. An undrawn
    // pixel still fails: it reads as (-1, -1), and the smallest expected source is (2, 4).
    EXPECT_LE(std::abs(seen.x - c.source.x), 1) << c.what << ": " << seen.x;
    EXPECT_LE(std::abs(seen.y - c.source.y), 1) << c.what << ": " << seen.y;
    rig.window->removeSubView(slider);
  }
  handle->release();
  background->release();
}

// The two images meet at the handle's centre, position * 90 + 5: 5 at value 0, 95 at value 100, 50
// at value 50. A pixel from the second image shows its source shifted by 20, down for the stacked
// pair and to the right for the pair side by side.
TEST(UBitmapSlider, SplitBackgroundsFollowTheHandleCentre) {
  TrackRig rig;
  // Horizontal: two stacked 100 x 20 images; handle 10 wide: travel 90, half-handle 5.
  // Vertical: two 20 x 100 images side by side; handle 10 high.
  UDIBitmap* stacked = codedBitmap(100, 40);
  UDIBitmap* besides = codedBitmap(40, 100);
  UDIBitmap* wide = plainBitmap(10, 20);
  UDIBitmap* tall = plainBitmap(20, 10);
  struct Case {
    const char* what;
    uint32_t style;
    int32_t value;
    UPoint at;
    UPoint source;
  };
  // The probes sit close to the border, such as x 4 and 6 around centre 5, and 93 and 96 around
  // 95, so an error of a few pixels in the half-handle shows. For the centered mode, value 80 puts
  // the handle's centre at 77, and the second image covers 50 to 77: x 60 lies inside, x 20
  // outside.
  const Case cases[] = {
      {"at 0 the second image only over the first half-handle", 0x8 | S::kSplit, 0, UPoint(4, 5), UPoint(4, 25)},
      {"at 0 the first image after it", 0x8 | S::kSplit, 0, UPoint(6, 5), UPoint(6, 5)},
      {"at 1 the first image only over the last half-handle", 0x8 | S::kSplit, 100, UPoint(96, 5), UPoint(96, 5)},
      {"at 1 the second image before it", 0x8 | S::kSplit, 100, UPoint(93, 5), UPoint(93, 25)},
      {"reversed: the first image left of the centre", 0x8 | S::kSplit | S::kSplitReversed, 50, UPoint(10, 5),
       UPoint(10, 5)},
      {"reversed: the second image right of it", 0x8 | S::kSplit | S::kSplitReversed, 50, UPoint(60, 5),
       UPoint(60, 25)},
      {"centered: the second image between the centre and the handle", 0x8 | S::kSplit | S::kSplitCentered, 80,
       UPoint(60, 5), UPoint(60, 25)},
      {"centered: the first image elsewhere", 0x8 | S::kSplit | S::kSplitCentered, 80, UPoint(20, 5), UPoint(20, 5)},
      {"vertical: the first image above the centre", 0x1 | S::kSplit, 50, UPoint(5, 40), UPoint(5, 40)},
      {"vertical: the second below it", 0x1 | S::kSplit, 50, UPoint(5, 60), UPoint(25, 60)},
      {"vertical reversed: the second above", 0x1 | S::kSplit | S::kSplitReversed, 50, UPoint(5, 40), UPoint(25, 40)},
      {"vertical reversed: the first below", 0x1 | S::kSplit | S::kSplitReversed, 50, UPoint(5, 60), UPoint(5, 60)},
  };
  for (const Case& c : cases) {
    const bool vertical = (c.style & 0x1) != 0;
    // Bounds, handle and background are chosen together: both handles are 10 long along their
    // slider's axis, so the same centre formula holds for the two directions.
    auto* slider = new S(vertical ? URect(0, 0, 20, 100) : URect(0, 0, 100, 20), c.style, c.value, 0, 100,
                         vertical ? tall : wide, vertical ? besides : stacked, UPoint());
    rig.window->addSubView(slider);
    rig.drawTrack(slider);
    const UPoint seen = sourceOf(rig.canvas.at(c.at.x, c.at.y));
    // Compared exactly, unlike the mode test: nothing is stretched here and the offset is zero.
    EXPECT_EQ(seen.x, c.source.x) << c.what;
    EXPECT_EQ(seen.y, c.source.y) << c.what;
    rig.window->removeSubView(slider);
  }
  for (UDIBitmap* bitmap : {stacked, besides, wide, tall}) bitmap->release();
}

// With no handle bitmap the 60-pixel background repeats from the left edge, so column x shows
// source x mod 60: 60 gives 0, 130 gives 10, 149 gives 29. A last cap would show column 59 at x
// 149 instead.
TEST(UBitmapSlider, TiledWithoutAHandleBitmapHasNoCaps) {
  TrackRig rig;
  UDIBitmap* background = codedBitmap(60, 20);
  auto* slider = new S(URect(0, 0, 150, 20), 0x8 | S::kTiled, 0, 0, 100, nullptr, background, UPoint());
  rig.window->addSubView(slider);
  rig.drawTrack(slider);
  for (int32_t x : {0, 59, 60, 130, 149}) {
    EXPECT_EQ(sourceOf(rig.canvas.at(x, 3)).x, x % 60) << x;
    EXPECT_EQ(sourceOf(rig.canvas.at(x, 3)).y, 3) << x;
  }
  rig.window->removeSubView(slider);
  background->release();
}

// The strip is inset by 2 across the slider, so a thickness of 20 gives 2 to 18. Along the slider
// it runs from an end, or from the middle for bilinear, to the nearer edge of the handle. A
// vertical linear strip starts at the bottom end, a linear max one at the top.
TEST(UBitmapSlider, LightStripRectanglesFollowTheHandle) {
  UDIBitmap* wide = plainBitmap(10, 20);
  UDIBitmap* tall = plainBitmap(20, 10);
  struct Case {
    const char* what;
    uint32_t style;
    URect frame;
    bool handleBitmap;
    URect handle;
    URect strip;
  };
  // Two cases need care. With a height of 3 the inset would give 2 to 1, so the bottom is raised
  // to 4 and passes the bounds. Without a handle bitmap the bilinear strip counts the handle as 10
  // long: it starts at 20 + 10 = 30, although the given rectangle ends at 21.
  const Case cases[] = {
      {"linear: bounds' left to the handle", 0x8 | S::kLightStripLinear, URect(0, 0, 100, 20), true,
       URect(40, 0, 50, 20), URect(0, 2, 40, 18)},
      {"linear at 0 is empty", 0x8 | S::kLightStripLinear, URect(0, 0, 100, 20), true, URect(0, 0, 10, 20),
       URect(0, 2, 0, 18)},
      {"linear max: the handle to the right", 0x8 | S::kLightStripLinearMax, URect(0, 0, 100, 20), true,
       URect(40, 0, 50, 20), URect(50, 2, 100, 18)},
      {"bilinear left of the centre", 0x8 | S::kLightStripBilinear, URect(0, 0, 100, 20), true,
       URect(20, 0, 30, 20), URect(30, 2, 50, 18)},
      {"bilinear right of the centre", 0x8 | S::kLightStripBilinear, URect(0, 0, 100, 20), true,
       URect(70, 0, 80, 20), URect(50, 2, 70, 18)},
      {"bilinear without a handle bitmap: 10", 0x8 | S::kLightStripBilinear, URect(0, 0, 100, 20), false,
       URect(20, 0, 21, 20), URect(30, 2, 50, 18)},
      {"a flat strip is 2 high", 0x8 | S::kLightStripLinear, URect(0, 0, 100, 3), true, URect(40, 0, 50, 3),
       URect(0, 2, 40, 4)},
      {"vertical linear: below the handle", 0x1 | S::kLightStripLinear, URect(0, 0, 20, 100), true,
       URect(0, 40, 20, 50), URect(2, 50, 18, 100)},
      {"vertical linear max: above it", 0x1 | S::kLightStripLinearMax, URect(0, 0, 20, 100), true,
       URect(0, 40, 20, 50), URect(2, 0, 18, 40)},
      {"vertical bilinear", 0x1 | S::kLightStripBilinear, URect(0, 0, 20, 100), true, URect(0, 20, 20, 30),
       URect(2, 30, 18, 50)},
  };
  for (const Case& c : cases) {
    const bool vertical = (c.style & 0x1) != 0;
    // The value stays 0 in all cases and the slider is in no window: the strip must follow the
    // handle rectangle passed in, not the slider's value.
    S slider(c.frame, c.style, 0, 0, 100, c.handleBitmap ? (vertical ? tall : wide) : nullptr, nullptr, UPoint());
    URect strip;
    slider.lightStripRect(c.handle, strip);
    EXPECT_TRUE(strip.equals(c.strip)) << c.what << ": " << strip.left << "," << strip.top << "," << strip.right
                                       << "," << strip.bottom;
  }
  wide->release();
  tall->release();
}

// A background that covers everything lets the slider repaint without invalidating the window.
// With a key colour or no background, what lies behind must be painted too, so the window has to
// record an invalidation.
TEST(UBitmapSlider, SeeThroughBitmapsRepaintThroughTheWindow) {
  UDIBitmap* opaque = codedBitmap(100, 20);
  UDIBitmap* keyed = codedBitmap(100, 20);
  // This is the colour codedBitmap gives pixel (0, 0) and no other, so a single see-through pixel
  // is enough to change the repaint path.
  keyed->setKeyColor(UColor::UColorFromRGB(0x000040));
  UDIBitmap* handle = plainBitmap(10, 20);
  struct Case {
    const char* what;
    UBitmap* background;
    bool throughWindow;
  };
  const Case cases[] = {{"an opaque background", opaque, false},
                        {"a keyed background", keyed, true},
                        {"no background", nullptr, true}};
  for (const Case& c : cases) {
    // Canvas, device and window are made anew for each case, so no recorded rectangle or paint
    // state carries over.
    DibCanvas canvas(120, 40);
    auto* device = new UPhysicalDrawDevice(canvas.dc());
    auto* window = new window_test_support::RecordingWindow(URect(0, 0, 120, 40));
    window->setDrawDevice(device);
    window->open();
    auto* slider = new S(URect(10, 10, 110, 30), 0x8, 20, 0, 100, handle, c.background, UPoint());
    window->addSubView(slider);
    // Drops whatever opening the window and adding the slider recorded, so the check below sees
    // just the value change and the update.
    window->invalidated.clear();
    slider->setIntValue(70);
    // The rectangle is in the slider's own coordinates: its whole 100 x 20 area, not its place at
    // (10, 10) in the window.
    slider->update(URect(0, 0, 100, 20));
    EXPECT_EQ(!window->invalidated.empty(), c.throughWindow) << c.what;
    // Both paths must leave the drawn position at the new value, 70 of 0 to 100, or 0.7.
    EXPECT_FLOAT_EQ(slider->getDrawnPosition(), 0.7f) << c.what;
    EXPECT_FALSE(window->isPaintSuspended()) << c.what << ": the state is restored";
    window->close();
    window->release();
    device->release();
  }
  for (UDIBitmap* bitmap : {opaque, keyed, handle}) bitmap->release();
}

// The window is 200 wide and the slider 30, so text running past the slider would still land on
// the canvas and be found.
TEST(UBitmapSlider, AVerticalValueTextWithoutBackgroundStaysInTheSlider) {
  TrackRig rig;
  UDIBitmap* handle = plainBitmap(20, 12);
  auto* slider = new S(URect(0, 0, 30, 100), 0x1 | S::kShowValue, 50, 0, 100, handle, nullptr, UPoint());
  // The value text is looked for by this colour. The style has no light-strip bit, so red pixels
  // come from the text and not from a strip.
  slider->setLightStripColor(UColor::UColorFromRGB(0xFF0000));
  rig.window->addSubView(slider);
  rig.canvas.clear();
  // The whole window is drawn, since drawTrack would leave out the handle and its text.
  rig.window->draw(URect(0, 0, 200, 160));
  // Without this flag the test would also pass when no text was drawn at all.
  bool inside = false;
  for (const auto& p : rig.canvas.marked())
    if (rig.canvas.at(p.first, p.second) == 0xFF0000u) {
      EXPECT_LT(p.first, 30) << "text beyond the slider's width";
      inside = true;
    }
  EXPECT_TRUE(inside) << "the value's text is drawn";
  rig.window->removeSubView(slider);
  handle->release();
}

}  // namespace bitmap_slider_tests
