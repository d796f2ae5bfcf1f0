// URubberBand over a shown canvas: the rectangle after each tracked step (no flip, flip, move
// within limits, line, clipping), the inverted pixels while shown and the restored ones after.
#include <gtest/gtest.h>

#include <vector>

#include "framework/editing/RubberBand.h"
#include "framework/editing/tests/PixelRig.h"

namespace rubber_band_tests {

// Drives a rubber band over a white canvas and compares its reported rectangle and the canvas
// pixels with what is expected. The band draws by inverting, so the tests compare the pixels
// before it is drawn, while it is shown and after hide(). One table covers resizing, flipping,
// moving, clipping and the line mode; smaller tests cover repeated points, a band of no size and
// setRect. The last two tests check construction and cloning without drawing.
constexpr uint32_t kWhite = 0xFFFFFF;
// The largest int32_t. Its negative fits too, but the distance between the two does not, so a
// width of these limits cannot be held in 32 bits.
constexpr int32_t kNoLimit = 2147483647;

void expectRect(const URect& r, const URectCoords& expected) {
  EXPECT_EQ(r.left, expected.left);
  EXPECT_EQ(r.top, expected.top);
  EXPECT_EQ(r.right, expected.right);
  EXPECT_EQ(r.bottom, expected.bottom);
}

URectCoords coords(int32_t l, int32_t t, int32_t r, int32_t b) { return URectCoords{l, t, r, b}; }

// The pixels a frame of r inverts: its outline, one pixel wide, inside r.
bool onOutline(const URectCoords& r, int32_t x, int32_t y) {
  // An empty rectangle has no outline. The first table row ends with width 0, so no pixel may
  // differ from white although the band still counts as shown.
  if (r.right <= r.left || r.bottom <= r.top) return false;
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
  // Right and bottom are exclusive, so for (40, 40, 150, 120) the outline runs along columns 40
  // and 149 and rows 40 and 119.
  return x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
}

class BandOnCanvas : public pixel_rig::PixelRig {
 protected:
  BandOnCanvas() : PixelRig(kWhite) {}
};

struct BandCase {
  const char* what;
  uint16_t options;
  URectCoords start;
  UPoint press;
  URectCoords limits;
  // Points given to track() in turn on one band, so a later step starts from the edges and options
  // the earlier one left.
  std::vector<UPoint> steps;
  URectCoords expected;
  // A flip exchanges the edge bit: 0x8 (right) becomes 0x4 (left), and 0x10 (top) becomes 0x20
  // (bottom). The rows without a flip end with the options they began with.
  uint16_t expectedOptions;
};

TEST_F(BandOnCanvas, TracksAsItsModeSaysAndHidingRestoresThePixels) {
  const URectCoords none = coords(-kNoLimit, -kNoLimit, kNoLimit, kNoLimit);
  // In the first flip row the mouse at x 30 passes the left edge 60, so the band becomes 30 to 60
  // and the dragged edge is now the left, which x 20 then moves. In the first move row the press
  // lies (5, 5) into the rectangle, so the mouse at (200, 50) asks for left 195 and top 45, and
  // the width 30 caps left at 70.
  const BandCase cases[] = {
      {"resize right and bottom, no flip: the right edge stops at the left", 0x8 | 0x20,
       coords(40, 40, 100, 90), UPoint(100, 90), none, {UPoint(120, 110), UPoint(10, 150)},
       coords(40, 40, 40, 150), 0x8 | 0x20},
      {"resize right with flip: the edges swap and the left follows", 0x8 | 0x8000,
       coords(60, 40, 100, 90), UPoint(100, 90), none, {UPoint(30, 70), UPoint(20, 70)},
       coords(20, 40, 60, 90), 0x4 | 0x8000},
      {"resize top with flip past the bottom", 0x10 | 0x8000, coords(60, 40, 100, 90),
       UPoint(80, 40), none, {UPoint(80, 120)}, coords(60, 90, 100, 120), 0x20 | 0x8000},
      {"resize clipped to the limits", 0x8 | 0x20, coords(40, 40, 100, 90), UPoint(100, 90),
       coords(0, 0, 150, 120), {UPoint(250, 190)}, coords(40, 40, 150, 120), 0x8 | 0x20},
      {"move within limits: x never above 100 - 30", 0x2, coords(10, 10, 40, 30), UPoint(15, 15),
       coords(0, 0, 100, 100), {UPoint(200, 50)}, coords(70, 45, 100, 65), 0x2},
      {"move within limits: raised to the top-left", 0x2, coords(10, 10, 40, 30), UPoint(15, 15),
       coords(5, 5, 100, 100), {UPoint(50, 50), UPoint(-20, -20)}, coords(5, 5, 35, 25), 0x2},
      {"move without limits keeps the grab offset", 0x2, coords(10, 10, 40, 30), UPoint(15, 15),
       none, {UPoint(105, 125)}, coords(100, 120, 130, 140), 0x2},
      {"line from the start to the mouse", 0x1, coords(20, 30, 20, 30), UPoint(20, 30), none,
       {UPoint(90, 60), UPoint(150, 100)}, coords(20, 30, 150, 100), 0x1},
  };
  // Taken once for the whole table: a case that left marks behind would spoil the pixel counts of
  // the next one.
  const std::vector<uint32_t> before = capture();
  ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.what);
    URubberBand band(canvas_, URect(c.start), c.press, c.options);
    band.setLimits(URect(c.limits));
    for (const UPoint& step : c.steps) band.track(step);
    URect rect;
    band.getRect(rect);
    expectRect(rect, c.expected);
    EXPECT_EQ(band.getOptions(), c.expectedOptions);
    EXPECT_TRUE(band.isShown());
    const std::vector<uint32_t> shown = capture();
    if (c.options & URubberBand::kLine) {
      // A line of 130 pixels from the press, the mouse's own pixel left out.
      int black = 0, outside = 0;
      for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
          if (at(shown, x, y) != kWhite) {
            ++black;
            if (x < 20 || x >= 150 || y < 30 || y > 100) ++outside;
          }
      EXPECT_EQ(at(shown, c.start.left, c.start.top), 0u) << "the line starts at the press";
      // The line is wider (130) than high (70), so it has one pixel per column, for x from 20 to
      // 149.
      EXPECT_EQ(black, 130);
      EXPECT_EQ(outside, 0);
    } else {
      int wrong = 0;
      for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
          if (at(shown, x, y) != (onOutline(rect, x, y) ? 0u : kWhite)) ++wrong;
      EXPECT_EQ(wrong, 0) << "exactly the outline is inverted";
    }
    band.hide();
    EXPECT_FALSE(band.isShown());
    EXPECT_TRUE(capture() == before) << "hiding restores every pixel";
  }
}

TEST_F(BandOnCanvas, TheSamePointOnlyShowsAHiddenBand) {
  URubberBand band(canvas_, URect(10, 10, 50, 50), UPoint(50, 50), 0x8 | 0x20);
  band.track(UPoint(60, 60));
  ASSERT_TRUE(band.isShown());
  const std::vector<uint32_t> shown = capture();
  band.track(UPoint(60, 60));
  EXPECT_TRUE(capture() == shown) << "not drawn again (that would erase it)";
  band.show();
  EXPECT_TRUE(capture() == shown) << "showing a shown band draws nothing";
  band.hide();
  // The point is the one last tracked, yet it must not be skipped here: the band is hidden and has
  // to be drawn again where it was.
  band.track(UPoint(60, 60));
  EXPECT_TRUE(band.isShown());
  EXPECT_TRUE(capture() == shown);
  band.hide();
}

TEST_F(BandOnCanvas, ABandOfNoSizeIsNotDrawn) {
  const std::vector<uint32_t> before = capture();
  // A line from (30, 30) to itself covers no pixel, so show() leaves the band hidden and the later
  // hide() must not invert anything.
  URubberBand band(canvas_, URect(30, 30, 30, 30), UPoint(30, 30), 0x1);
  band.show();
  EXPECT_FALSE(band.isShown());
  band.hide();
  EXPECT_TRUE(capture() == before);
}

TEST_F(BandOnCanvas, SetRectWithRedrawMovesTheShownBand) {
  const std::vector<uint32_t> before = capture();
  URubberBand band(canvas_, URect(10, 10, 40, 40), UPoint(20, 20), 0x2);
  band.show();
  // The grab offset is taken anew from the given point: (110 - 100, 130 - 100) = (10, 30).
  band.setRect(URect(100, 100, 140, 150), UPoint(110, 130), true);
  EXPECT_TRUE(band.isShown());
  EXPECT_EQ(band.getGrabOffset().x, 10);
  EXPECT_EQ(band.getGrabOffset().y, 30);
  const std::vector<uint32_t> shown = capture();
  EXPECT_EQ(at(shown, 10, 10), kWhite) << "the old frame went";
  EXPECT_EQ(at(shown, 100, 100), 0u);
  band.hide();
  EXPECT_TRUE(capture() == before);
}

TEST(URubberBand, ConstructionSetsUnlimitedLimitsAndTheGrabOffset) {
  // The constructor with a view sets the offset in resize mode as well, (15 - 10, 27 - 20) = (5,
  // 7), even for a null view; the one without a view, used below, does not.
  URubberBand withView(nullptr, URect(10, 20, 30, 40), UPoint(15, 27), 0x8);
  EXPECT_EQ(withView.getGrabOffset().x, 5);
  EXPECT_EQ(withView.getGrabOffset().y, 7);
  expectRect(withView.getLimits(), coords(-kNoLimit, -kNoLimit, kNoLimit, kNoLimit));
  EXPECT_FALSE(withView.isShown());
  EXPECT_TRUE(withView.isKindOf("URubberBand"));
  EXPECT_STREQ(withView.getClassName(), "URubberBand");

  URubberBand resize(URect(10, 20, 30, 40), UPoint(15, 27), 0x8);
  EXPECT_EQ(resize.getGrabOffset().x, 0) << "only a moving band keeps a grab offset";
  URubberBand move(URect(10, 20, 30, 40), UPoint(15, 27), 0x2);
  EXPECT_EQ(move.getGrabOffset().x, 5);
  EXPECT_EQ(move.getView(), nullptr);
}

TEST(URubberBand, ACopyHasTheSameViewRectanglesPointsAndOptions) {
  UView view(URect(0, 0, 10, 10), "view");
  URubberBand band(&view, URect(1, 2, 3, 4), UPoint(2, 3), 0x2);
  band.setLimits(URect(0, 0, 50, 60));
  // The clone comes with one reference that belongs to the caller, hence the release() at the end.
  // The view is merely borrowed, so it must outlive both bands.
  CmObject* clone = band.clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getRefCount(), 1);
  auto* copy = static_cast<URubberBand*>(clone);
  EXPECT_EQ(copy->getView(), &view);
  EXPECT_EQ(view.getRefCount(), 1) << "the view is not referenced";
  URect rect;
  copy->getRect(rect);
  expectRect(rect, coords(1, 2, 3, 4));
  expectRect(copy->getLimits(), coords(0, 0, 50, 60));
  EXPECT_EQ(copy->getGrabOffset().x, 1);
  EXPECT_EQ(copy->getOptions(), 0x2);
  EXPECT_FALSE(copy->isShown());
  clone->release();
}

}  // namespace rubber_band_tests
