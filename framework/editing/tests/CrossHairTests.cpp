// UCrossHairCursor over a shown canvas: the drawn mask and lines, the bands a move invalidates,
// the restored horizontal line after an x-only move, vertical-only cursors (the mirrors), and
// the preview view.
#include <gtest/gtest.h>

#include <vector>

#include "framework/editing/CrossHair.h"
#include "framework/editing/tests/PixelRig.h"

namespace cross_hair_tests {

// Checks a cross-hair cursor from two sides: the pixel colours captured from a grey canvas, and
// the rectangles that canvas records as invalidated. The canvas tests share a fixture that fixes
// the settings first; most then place a cursor at (100, 80), show, move or hide it, and compare
// narrow strips of pixels with the expected colours. The last two tests work on the settings and
// on cursors without a canvas. The settings are shared by the whole program, so both kinds of test
// restore them through a scope object.
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// The settings of one test, put back afterwards.
class SettingsScope {
 public:
  // Copies the whole struct, so a field a test changes needs no restoring of its own.
  SettingsScope() : saved_(crossHairSettings()) {}
  ~SettingsScope() { crossHairSettings() = saved_; }
  // A copy would write the saved values back a second time, over changes made since.
  SettingsScope(const SettingsScope&) = delete;
  SettingsScope& operator=(const SettingsScope&) = delete;

 private:
  UCrossHairSettings saved_;
};

// Holds one cursor per test in cursor_; a test that never calls makeCursor leaves it null, and
// TearDown then skips it.
class CrossHairOnCanvas : public pixel_rig::PixelRig {
 protected:
  CrossHairOnCanvas() : PixelRig(kGrey) {}
  void SetUp() override {
    PixelRig::SetUp();
    UCrossHairSettings& s = crossHairSettings();
    s.maskWidth = 2;
    s.maskColor = kWhite;
    s.lineColor = kBlack;
    // Style 2 gives a dotted pen, which would leave gaps in the runs of black the tests expect.
    s.lineStyle = 0;
  }
  void TearDown() override {
    if (cursor_) {
      // The canvas must forget the cursor before its reference is given up, and both must happen
      // while the rig still has its canvas.
      canvas_->cursor = nullptr;
      cursor_->release();
    }
    PixelRig::TearDown();
  }
  UCrossHairCursor* makeCursor(bool verticalOnly, const UPoint& at) {
    cursor_ = new UCrossHairCursor(canvas_, verticalOnly);
    // A new cursor has mask width 0 until the preferences are loaded, so without this call the
    // mask set in SetUp would not be used.
    cursor_->loadPreferences();
    cursor_->moveTo(at);
    canvas_->cursor = cursor_;
    return cursor_;
  }
  // The colours of a row from x0 to x1 (exclusive) or of a column.
  std::vector<uint32_t> row(const std::vector<uint32_t>& pixels, int32_t y, int32_t x0, int32_t x1) {
    std::vector<uint32_t> out;
    for (int32_t x = x0; x < x1; ++x) out.push_back(at(pixels, x, y));
    return out;
  }
  std::vector<uint32_t> column(const std::vector<uint32_t>& pixels, int32_t x, int32_t y0, int32_t y1) {
    std::vector<uint32_t> out;
    for (int32_t y = y0; y < y1; ++y) out.push_back(at(pixels, x, y));
    return out;
  }

  // Constructed with the fixture, so it saves the settings before SetUp overwrites them, and
  // destroyed after TearDown has finished with the cursor.
  SettingsScope settings_;
  UCrossHairCursor* cursor_ = nullptr;
};

// Five pixels centred on a line: for a line at 100 these are 98 to 102, with the mask on 99 and
// 101 and bare canvas at both ends.
const std::vector<uint32_t> kThreeWideBand = {kGrey, kWhite, kBlack, kWhite, kGrey};

TEST_F(CrossHairOnCanvas, MaskWidthTwoDrawsAThreePixelBandAroundEachLine) {
  UCrossHairCursor* cursor = makeCursor(false, UPoint(100, 80));
  EXPECT_FALSE(cursor->isShown());
  EXPECT_EQ(cursor->show(), 0);
  EXPECT_EQ(cursor->show(), 1) << "already shown";
  const std::vector<uint32_t> pixels = capture();
  // Row 20 lies far from the horizontal line at 80, and column 20 far from the vertical one at
  // 100, so each strip crosses one line only.
  EXPECT_EQ(row(pixels, 20, 98, 103), kThreeWideBand) << "the vertical line on its mask";
  EXPECT_EQ(column(pixels, 20, 78, 83), kThreeWideBand) << "the horizontal line on its mask";
  EXPECT_EQ(at(pixels, 100, 80), kBlack);
  EXPECT_EQ(at(pixels, 250, 150), kGrey);
}

TEST_F(CrossHairOnCanvas, HidingInvalidatesBothBandsAndThePaintClearsThem) {
  UCrossHairCursor* cursor = makeCursor(false, UPoint(100, 80));
  cursor->show();
  // Drops what was recorded so far, so the count below belongs to hide alone.
  canvas_->invalidated.clear();
  cursor->hide();
  ASSERT_EQ(canvas_->invalidated.size(), 2u);
  panel_->paint(true);
  const std::vector<uint32_t> pixels = capture();
  EXPECT_EQ(at(pixels, 100, 20), kGrey);
  EXPECT_EQ(at(pixels, 20, 80), kGrey);
  EXPECT_EQ(at(pixels, 99, 20), kGrey);
}

TEST_F(CrossHairOnCanvas, AnXOnlyMoveRedrawsOnlyTheVerticalBand) {
  UCrossHairCursor* cursor = makeCursor(false, UPoint(100, 80));
  cursor->show();
  canvas_->invalidated.clear();
  cursor->moveTo(UPoint(150, 80));
  // The old vertical band, then the new one; the horizontal band is left alone.
  ASSERT_EQ(canvas_->invalidated.size(), 2u);
  const URect& old = canvas_->invalidated[0];
  const URect& now = canvas_->invalidated[1];
  // A band runs from 2 before the line to 4 after it: 100 gives 98 to 104, and 150 gives 148 to
  // 154.
  EXPECT_EQ(old.left, 98);
  EXPECT_EQ(old.right, 104);
  EXPECT_EQ(now.left, 148);
  EXPECT_EQ(now.right, 154);
  for (const URect& r : canvas_->invalidated) {
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, kHeight);
  }
  const std::vector<uint32_t> pixels = capture();
  EXPECT_EQ(row(pixels, 20, 98, 103), std::vector<uint32_t>(5, kGrey)) << "the old line went";
  EXPECT_EQ(row(pixels, 20, 148, 153), kThreeWideBand);
  EXPECT_EQ(column(pixels, 100, 78, 83), kThreeWideBand)
      << "the horizontal line was restored inside the old vertical band";
  // The 50 pixels from 90 to 139 cross the old band at 98 to 104 and stop short of the new one at
  // 148, so a gap left by the erasing would show.
  EXPECT_EQ(row(pixels, 80, 90, 140), std::vector<uint32_t>(50, kBlack)) << "unbroken";
}

TEST_F(CrossHairOnCanvas, AYOnlyMoveRedrawsOnlyTheHorizontalBand) {
  UCrossHairCursor* cursor = makeCursor(false, UPoint(100, 80));
  cursor->show();
  canvas_->invalidated.clear();
  cursor->moveTo(UPoint(100, 120));
  ASSERT_EQ(canvas_->invalidated.size(), 2u);
  for (const URect& r : canvas_->invalidated) {
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, kWidth);
  }
  const std::vector<uint32_t> pixels = capture();
  // The old horizontal line crossed here in black; the grey and white pixels show that the
  // vertical line was redrawn over the erased band.
  EXPECT_EQ(row(pixels, 80, 98, 103), kThreeWideBand) << "the vertical line kept its mask";
  EXPECT_EQ(column(pixels, 20, 118, 123), kThreeWideBand);
  EXPECT_EQ(at(pixels, 20, 80), kGrey);
}

TEST_F(CrossHairOnCanvas, AVerticalOnlyCursorHasNoHorizontalBand) {
  UCrossHairCursor* cursor = makeCursor(true, UPoint(100, 80));
  URect bands[2];
  // The first rectangle is the horizontal band and the second the vertical one; a vertical-only
  // cursor leaves the first empty.
  cursor->getBands(bands);
  EXPECT_TRUE(bands[0].isEmpty());
  EXPECT_EQ(bands[0].left, 0);
  EXPECT_EQ(bands[0].bottom, 0);
  cursor->show();
  cursor->moveTo(UPoint(60, 140));
  // The list was not cleared, so the rectangles recorded by show are held to the same rule as
  // those of the move.
  for (const URect& r : canvas_->invalidated) {
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, kHeight) << "only vertical bands";
  }
  const std::vector<uint32_t> pixels = capture();
  EXPECT_EQ(row(pixels, 20, 58, 63), kThreeWideBand);
  EXPECT_EQ(column(pixels, 20, 138, 143), std::vector<uint32_t>(5, kGrey));
  // This rectangle spans y 140, where a horizontal line would be, but ends at x 40, short of the
  // vertical band at 58 to 64. The next one reaches x 59 and so touches it.
  EXPECT_FALSE(cursor->overlaps(URect(0, 130, 40, 150)));
  EXPECT_TRUE(cursor->overlaps(URect(55, 0, 60, 5)));
}

TEST_F(CrossHairOnCanvas, TheBandsAreWiderThanWhatIsDrawn) {
  UCrossHairCursor* cursor = makeCursor(false, UPoint(100, 80));
  URect bands[2];
  cursor->getBands(bands);
  EXPECT_EQ(bands[0].left, 0);
  // The drawn pixels are 79 to 81, while the band covers 78 to 83 with its bottom edge at 84
  // excluded: one spare row above and two below.
  EXPECT_EQ(bands[0].top, 78);
  EXPECT_EQ(bands[0].right, kWidth);
  EXPECT_EQ(bands[0].bottom, 84);
  EXPECT_EQ(bands[1].left, 98);
  EXPECT_EQ(bands[1].top, 0);
  EXPECT_EQ(bands[1].right, 104);
  EXPECT_EQ(bands[1].bottom, kHeight);
}

TEST_F(CrossHairOnCanvas, NothingIsDrawnOutsideTheBandsOrWhileHidden) {
  UCrossHairCursor* cursor = makeCursor(false, UPoint(100, 80));
  const std::vector<uint32_t> before = capture();
  cursor->moveTo(UPoint(120, 90));
  cursor->draw(URect(0, 0, kWidth, kHeight));
  EXPECT_TRUE(capture() == before) << "hidden: no drawing";
  cursor->show();
  const std::vector<uint32_t> shown = capture();
  // With the cursor at (120, 90) the bands cover x 118 to 124 and y 88 to 94, both clear of this
  // rectangle.
  cursor->draw(URect(200, 150, 250, 190));  // overlaps neither band
  EXPECT_TRUE(capture() == shown);
}

TEST_F(CrossHairOnCanvas, ThePreviewFollowsTheMouseInsideIt) {
  auto* preview = new UCrossHairPreview(URect(0, 0, 100, 100));
  canvas_->addSubView(preview);
  UCrossHairCursor* cursor = preview->getCursor();
  EXPECT_EQ(cursor->getMaskWidth(), 0) << "the construction values, not the settings";
  EXPECT_FALSE(cursor->isVerticalOnly());
  preview->onMouseEnter(UPoint(30, 40));
  EXPECT_TRUE(cursor->isShown());
  EXPECT_EQ(cursor->getPosition().x, 30);
  preview->onMouseMove(UPoint(35, 45));
  EXPECT_EQ(cursor->getPosition().y, 45);
  preview->onMouseLeave(UPoint(35, 45));
  EXPECT_FALSE(cursor->isShown());
  canvas_->removeSubView(preview);
}

TEST(UCrossHairCursor, PreferencesLoadTheSettingsWithTheWidthHeldInRange) {
  SettingsScope scope;
  UCrossHairSettings& s = crossHairSettings();
  // The three channels differ, so a swap of red and blue would show up as 0x302010.
  s.lineColor = 0x102030;
  s.maskColor = 0xA0B0C0;
  s.lineStyle = 2;
  const struct {
    int32_t stored;
    int32_t used;
  } widths[] = {{1, 1}, {2, 2}, {3, 3}, {0, 1}, {-7, 1}, {4, 3}, {2147483647, 3}};
  for (const auto& w : widths) {
    s.maskWidth = w.stored;
    UCrossHairCursor cursor(nullptr, false);
    // The stored width is already set here, so 0 shows that construction does not read the
    // settings.
    EXPECT_EQ(cursor.getMaskWidth(), 0);
    cursor.loadPreferences();
    EXPECT_EQ(cursor.getMaskWidth(), w.used) << w.stored;
    EXPECT_EQ(cursor.getPen().getColor().toRGB(), 0x102030u);
    EXPECT_NE(cursor.getPen().dotted, 0) << "style 2 is dotted";
    EXPECT_EQ(cursor.getBrush().getColor().toRGB(), 0xA0B0C0u);
  }
  EXPECT_EQ(clampCrossHairMaskWidth(-5), 1);
  // The low 32 bits of this value are zero, so cutting it to 32 bits before the clamp would give 1
  // instead of 3.
  EXPECT_EQ(clampCrossHairMaskWidth(int64_t(1) << 40), 3);
}

TEST(UCrossHairCursor, TheSettingsStartAsDocumented) {
  // A separate object, so these defaults are checked whatever the shared settings hold at the
  // moment.
  const UCrossHairSettings fresh;
  EXPECT_FALSE(fresh.enabled);
  EXPECT_EQ(fresh.maskWidth, 2);
  EXPECT_EQ(fresh.maskColor, 0xFFFFFFu);
  EXPECT_EQ(fresh.lineColor, 0u);
  EXPECT_EQ(fresh.lineStyle, 2);
  SettingsScope scope;
  setCrossHairEnabled(true);
  EXPECT_TRUE(isCrossHairEnabled());
  setCrossHairEnabled(false);
  EXPECT_FALSE(isCrossHairEnabled());
  // Compared with the live settings and not with fixed numbers, so these checks do not depend on
  // the defaults being in force.
  EXPECT_EQ(getCrossHairMaskWidth(), crossHairSettings().maskWidth);
  EXPECT_EQ(getCrossHairMaskColor(), crossHairSettings().maskColor);
  EXPECT_EQ(getCrossHairLineColor(), crossHairSettings().lineColor);
  EXPECT_EQ(getCrossHairLineStyle(), crossHairSettings().lineStyle);
}

}  // namespace cross_hair_tests
