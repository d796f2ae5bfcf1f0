/*
 * Checks the physical draw device by drawing into a memory bitmap and comparing the set of changed
 * pixels with an expected set. Where GDI's own rasterisation would blur the result, the tests look
 * at the planned line points, at the recorded text position or at counts of GDI calls instead.
 * Expected sets come from small helpers that treat rectangles as half-open, with right and bottom
 * excluded. Pen, brush and clip live in the device and carry over from one drawing to the next, so
 * the order of settings within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/views/DrawDevice.h"
#include "framework/views/tests/DrawFixture.h"

namespace draw_device_test {

PixelSet points(std::initializer_list<std::pair<int, int>> list) { return PixelSet(list); }

// Walks the longer axis one pixel at a time and interpolates the other with integer division, both
// ends included. With step 2, (0,0) to (8,4) gives (0,0), (2,1), (4,2) and so on. The two ends
// must differ, because their larger distance is the divisor.
PixelSet line(int x0, int y0, int x1, int y1, int step = 1) {
  PixelSet out;
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= n; i += step)
    out.insert({x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n});
  return out;
}

// Right and bottom are excluded, as in a rectangle: frame(0, 0, 10, 10) runs along rows and
// columns 0 and 9. Corners are inserted twice, which a set ignores.
PixelSet frame(int left, int top, int right, int bottom) {
  PixelSet out = line(left, top, right - 1, top);
  for (auto p : line(right - 1, top, right - 1, bottom - 1)) out.insert(p);
  for (auto p : line(left, bottom - 1, right - 1, bottom - 1)) out.insert(p);
  for (auto p : line(left, top, left, bottom - 1)) out.insert(p);
  return out;
}

struct LineCase {
  const char* name;
  int x0, y0, x1, y1;
  bool dotted;
  URect clip;
  PixelSet expected;
};

// Cases whose pixels follow from the rules alone; Wine draws these exactly.
TEST(UPhysicalDrawDevice, LinesSetExactlyTheRulePixels) {
  const URect open(-30000, -30000, 30000, 30000);
  // GDI leaves out the last point of a line. Solid verticals and horizontals still have to show
  // both ends, while a solid diagonal is drawn from its left end and loses its right one: (10,10)
  // to (0,0) marks (0,0) to (9,9). Dots count from the starting point even where it is off the
  // canvas: from x = -3 they fall on -3, -1, 1, 3 and 5, of which the canvas shows the last three.
  const std::vector<LineCase> cases = {
      {"vertical upwards includes both ends", 5, 10, 5, 3, false, open, line(5, 3, 5, 10)},
      {"horizontal leftwards includes both ends", 20, 7, 12, 7, false, open, line(12, 7, 20, 7)},
      {"diagonal drawn left to right without its end", 10, 10, 0, 0, false, open,
       line(0, 0, 9, 9)},
      {"falling diagonal", 3, 20, 13, 10, false, open, line(3, 20, 12, 11)},
      {"dotted horizontal keeps its phase left of 0", -3, 4, 6, 4, true, open,
       points({{1, 4}, {3, 4}, {5, 4}})},
      {"dotted vertical every second pixel", 8, 2, 8, 11, true, open, line(8, 2, 8, 10, 2)},
      {"dotted shallow diagonal every second x", 0, 0, 8, 4, true, open,
       points({{0, 0}, {2, 1}, {4, 2}, {6, 3}, {8, 4}})},
      {"dotted steep diagonal every second y", 0, 0, 3, 6, true, open,
       points({{0, 0}, {1, 2}, {2, 4}, {3, 6}})},
      {"clipped vertical stays inside the clip", 15, 0, 15, 40, false, URect(10, 10, 20, 20),
       line(15, 10, 15, 19)},
      {"clipped diagonal", 0, 0, 30, 30, false, URect(10, 10, 20, 20), line(10, 10, 19, 19)},
      {"line outside the clip draws nothing", 0, 5, 30, 5, false, URect(10, 10, 20, 20), {}},
      {"diagonal clipped to the first quadrant", -10, -5, 5, 10, false, open,
       line(0, 5, 4, 9)},
  };
  DibCanvas canvas;
  for (const LineCase& c : cases) {
    canvas.clear();
    auto* device = new UPhysicalDrawDevice(canvas.dc());
    device->getPen()->dotted = c.dotted ? 1 : 0;
    device->setClipRect(c.clip);
    device->moveTo(UPoint(c.x0, c.y0));
    device->lineTo(UPoint(c.x1, c.y1));
    EXPECT_EQ(canvas.marked(), c.expected) << c.name;
    // The position is the end the caller asked for, even when the line was drawn from the other
    // end, clipped or not drawn at all; a following lineTo starts there.
    EXPECT_EQ(device->getPenPosition().x, c.x1) << c.name;
    EXPECT_EQ(device->getPenPosition().y, c.y1) << c.name;
    device->release();
  }
}

// Where GDI's own rasterisation decides (wide pens, shallow slopes), the device's segments.
TEST(UPhysicalDrawDevice, LinePlansFollowTheCoordinateRules) {
  struct Case {
    const char* name;
    int width;
    int x0, y0, x1, y1;
    URect clip;
    std::vector<std::pair<int, int>> expected;  // move, line
  };
  const URect open(-30000, -30000, 30000, 30000);
  // The limits are one pair for both axes: the clip's lowest edge - 5 and its highest edge + 10.
  // For the clip (0, 0, 50, 40) that is -5 to 60, so a vertical from -900 to 900 becomes -5 to 60,
  // and the extra pixel for a 1-pixel pen makes the end 61. Diagonals are cut at 0 instead of -5.
  // A line wholly beyond a limit has an empty plan.
  const Case cases[] = {
      {"1-pixel vertical extends its lower end", 1, 5, 10, 5, 3, open, {{5, 3}, {5, 11}}},
      {"2-pixel vertical does not", 2, 5, 10, 5, 3, open, {{5, 3}, {5, 10}}},
      {"far ends clamp to clip -5 / +10", 1, 7, -900, 7, 900, URect(0, 0, 50, 40),
       {{7, -5}, {7, 61}}},
      {"vertical beyond the high limit", 1, 61, 0, 61, 10, URect(0, 0, 50, 40), {}},
      {"both ends below the low limit", 1, -20, 3, -6, 3, URect(0, 0, 50, 40), {}},
      {"shallow diagonal swaps to its left end", 1, 20, 3, 0, 0, open, {{0, 0}, {20, 3}}},
      {"diagonal clipped to 0..hi", 1, -10, -10, 100, 100, URect(0, 0, 50, 40),
       {{0, 0}, {60, 60}}},
  };
  for (const Case& c : cases) {
    // This device has no context: planLine only computes points from the pen width and the clip,
    // so nothing needs to be drawn.
    UPhysicalDrawDevice device;
    device.getPen()->width = c.width;
    device.setClipRect(c.clip);
    const auto plan = device.planLine(c.x0, c.y0, c.x1, c.y1);
    std::vector<std::pair<int, int>> got;
    for (const UPoint& p : plan.points) got.push_back({p.x, p.y});
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(UPhysicalDrawDevice, RectanglesAndRoundRects) {
  DibCanvas canvas;
  auto* device = new UPhysicalDrawDevice(canvas.dc());

  device->frameRect(URect(0, 0, 10, 10));
  EXPECT_EQ(canvas.marked(), frame(0, 0, 10, 10));

  canvas.clear();
  device->setBrush(UBrush(UColor::UColorFromRGB(0x0000FF)));
  device->fillRect(URect(4, 5, 9, 7));
  EXPECT_EQ(canvas.marked(), rectPixels(4, 5, 9, 7));
  EXPECT_EQ(canvas.at(4, 5), 0x0000FFu);

  canvas.clear();
  // The first rectangle has no width (10 to 10), the second is inverted (10 to 5). Neither may be
  // reordered into something visible.
  device->frameRect(URect(10, 10, 10, 30));  // empty
  device->fillRect(URect(10, 10, 5, 30));
  EXPECT_TRUE(canvas.marked().empty());

  // Frames are limited on the left and right to the clip -5 / +10.
  canvas.clear();
  device->setClipRect(URect(10, 10, 30, 30));
  // The sides are pulled in from -100 and 200 to 5 and 40, still outside the clip columns 10 to
  // 29. Only the top row 12 and the bottom row 19 remain visible.
  device->frameRect(URect(-100, 12, 200, 20));
  PixelSet edges = rectPixels(10, 12, 30, 13);
  for (auto p : rectPixels(10, 19, 30, 20)) edges.insert(p);
  EXPECT_EQ(canvas.marked(), edges) << "top and bottom edges within the clip";

  // Erasing paints white, which would not show on the usual white canvas, so this part starts from
  // black and counts what differs from it.
  canvas.clear(0);
  device->setClipRect(URect(0, 0, 64, 64));
  device->eraseRect(URect(2, 2, 6, 4));
  EXPECT_EQ(canvas.marked(0), rectPixels(2, 2, 6, 4));
  // The inverted square overlaps the erased area at columns and rows 2 and 3. That gives both
  // directions in one call: (0,0) was black and turns white, (3,3) was white and turns black.
  device->invertRect(URect(0, 0, 4, 4));
  EXPECT_EQ(canvas.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(3, 3), 0u) << "white inverted to black";

  // Round rects: the filled body and edges are the rectangle's; the corners stay out.
  canvas.clear();
  device->setPen(UPen(UColor::UColorFromRGB(0x0000FF)));
  device->fillRoundRect(URect(10, 10, 40, 30), 12);
  const PixelSet body = canvas.marked();
  EXPECT_TRUE(body.count({25, 20}));
  // The rectangle is half-open, so its last row is 29 and its last column 39. The probes sit in
  // the middle of each side, away from the rounding.
  EXPECT_TRUE(body.count({25, 10}) && body.count({25, 29}) && body.count({10, 20}) &&
              body.count({39, 20}));
  EXPECT_FALSE(body.count({10, 10}) || body.count({39, 10}) || body.count({10, 29}) ||
               body.count({39, 29}));
  for (auto p : body) EXPECT_TRUE(p.first >= 10 && p.first < 40 && p.second >= 10 && p.second < 30);
  device->release();
}

TEST(UPhysicalDrawDevice, StoredPenWidthsAreBoundedForGdi) {
  DibCanvas canvas;
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  // The pen is changed through the pointer, past any setter, so the limit has to be applied when
  // the pen is used and not when it is stored.
  device->getPen()->width = 50000000;  // as a stored pen may say
  device->frameRect(URect(2, 2, 60, 60));
  EXPECT_EQ(canvas.marked().size(), 64u * 64u) << "drawn, as wide as GDI is allowed";
  canvas.clear();
  device->getPen()->width = -7;
  device->moveTo(UPoint(0, 3));
  device->lineTo(UPoint(9, 3));
  EXPECT_EQ(canvas.marked(), line(0, 3, 9, 3)) << "a negative width draws one pixel wide";
  device->release();
}

TEST(UPhysicalDrawDevice, ClipTable) {
  struct Case {
    const char* name;
    URect clip;
    URect fill;
    PixelSet expected;
  };
  const Case cases[] = {
      {"inside", URect(0, 0, 64, 64), URect(5, 5, 8, 8), rectPixels(5, 5, 8, 8)},
      {"cut by the clip", URect(6, 6, 20, 20), URect(0, 0, 10, 8), rectPixels(6, 6, 10, 8)},
      {"outside the clip", URect(30, 30, 40, 40), URect(0, 0, 10, 10), {}},
      {"inverted clip is normalised and empty", URect(10, 10, 5, 5), URect(0, 0, 64, 64), {}},
  };
  DibCanvas canvas;
  for (const Case& c : cases) {
    canvas.clear();
    auto* device = new UPhysicalDrawDevice(canvas.dc());
    device->setBrushColor(0);
    device->setClipRect(c.clip);
    device->fillRect(c.fill);
    // The line runs down the fill's left column, from its top to its last row. Where the clip lets
    // it through, it covers pixels the fill has set already, so one expected set serves both; a
    // line that ignored the clip would add pixels.
    device->moveTo(UPoint(c.fill.left, c.fill.top));
    device->lineTo(UPoint(c.fill.left, c.fill.bottom - 1));
    EXPECT_EQ(canvas.marked(), c.expected) << c.name;
    device->release();
  }
  UPhysicalDrawDevice device;
  device.setClipRect(URect(10, 10, 5, 5));
  URect stored;
  device.getClipRect(stored);
  // The swapped edges collapse to an empty rectangle at the smaller corner and are not exchanged
  // into 5 to 10. The coordinate limits follow from the stored values: 5 - 5 = 0 and 5 + 10 = 15.
  EXPECT_TRUE(stored.equals(URect(5, 5, 5, 5)));
  EXPECT_EQ(device.getMinCoordinate(), 0);
  EXPECT_EQ(device.getMaxCoordinate(), 15);
}

TEST(UPhysicalDrawDevice, UnchangedSettingsMakeNoGdiCalls) {
  DibCanvas canvas;
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  GdiDelta all;
  // These first drawings create and select the brush, the pen and the clip, so that the next block
  // measures only repeated use.
  device->fillRect(URect(0, 0, 4, 4));
  device->moveTo(UPoint(0, 10));
  device->lineTo(UPoint(20, 10));
  {
    GdiDelta again;
    device->fillRect(URect(5, 5, 9, 9));
    device->lineTo(UPoint(20, 30));
    device->frameRect(URect(1, 1, 30, 30));
    EXPECT_EQ(again.created(), 0);
    EXPECT_EQ(again.selected(), 0);
    EXPECT_EQ(again.stateCalls(), 0);
    EXPECT_EQ(again.drawCalls(), 3);
  }
  {
    GdiDelta changed;
    // Assigning to the pen in place tells the device nothing, so it has to compare the pen's
    // values at the next drawing to notice the change.
    device->getPen()->color = UColor::UColorFromRGB(0xFF0000);
    device->lineTo(UPoint(0, 0));
    EXPECT_EQ(changed.created(), 1) << "one new pen";
    EXPECT_EQ(changed.deleted(), 1) << "the previous pen";
    EXPECT_EQ(changed.selected(), 1);
    device->setBrush(UBrush(UColor::UColorFromRGB(0x00FF00)));
    device->fillRect(URect(0, 0, 2, 2));
    device->fillRect(URect(0, 0, 3, 3));
    // The count runs on from the start of the block: one pen from the line above plus one brush
    // for both fills.
    EXPECT_EQ(changed.created(), 2) << "two fills of one colour make one brush";
  }
  {
    GdiDelta clipped;
    device->setClipRect(URect(0, 0, 32, 32));
    device->fillRect(URect(0, 0, 2, 2));
    device->fillRect(URect(0, 0, 2, 2));
    EXPECT_EQ(clipped.created(), 1) << "one clip region";
    EXPECT_EQ(clipped.deleted(), 1);
  }
  {
    GdiDelta uncached;
    device->setSelectionCacheEnabled(false);
    device->lineTo(UPoint(5, 5));
    device->lineTo(UPoint(6, 9));
    // Two lines, each with its own pen and clip region, make 2 x 2 = 4 objects.
    EXPECT_EQ(uncached.created(), 4) << "a pen and a clip region each time";
    device->setSelectionCacheEnabled(true);
  }
  device->release();
  // This delta spans the whole test and is read only after release(), since objects still cached
  // in the device would count as not deleted.
  EXPECT_EQ(all.created(), all.deleted()) << "the device deletes everything it made";
}

TEST(UPhysicalDrawDevice, SegmentBatchesOfUpTo1024PointsAreOneCall) {
  DibCanvas canvas;
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  // Each segment is two points, or four coordinates. The rows wrap at 64 to stay on the canvas, so
  // 1024 points are 512 segments and cover each row eight times.
  auto segments = [](int points) {
    std::vector<int32_t> coords;
    for (int i = 0; i < points / 2; ++i) {
      const int32_t y = i % 64;
      coords.insert(coords.end(), {0, y, 10, y});
    }
    return coords;
  };
  std::vector<int32_t> batch = segments(1024);
  GdiDelta one;
  // The count passed is the number of coordinates, 2048 here, not the number of points.
  device->drawLineSegments(batch.data(), int32_t(batch.size()));
  EXPECT_EQ(one.drawCalls(), 1);
  // The segments end at x = 10, and GDI leaves that pixel out, so columns 0 to 9 are set.
  EXPECT_EQ(canvas.marked(), rectPixels(0, 0, 10, 64));
  std::vector<int32_t> large = segments(1028);
  GdiDelta many;
  device->drawLineSegments(large.data(), int32_t(large.size()));
  // Above the limit the batch falls back to one call per segment: 1028 / 2 = 514.
  EXPECT_EQ(many.drawCalls(), 514);
  device->release();
}

TEST(UPhysicalDrawDevice, PolygonsAndEllipses) {
  DibCanvas canvas;
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  UPolygon square;
  square.addPoint(10, 10);
  square.addPoint(20, 10);
  square.addPoint(20, 20);
  square.addPoint(10, 20);
  device->framePolygon(square);
  const PixelSet outline = canvas.marked();
  // (10,15) lies on the edge from the last point back to the first, which was never added as a
  // point. It shows that the frame closes itself; the polyline below must leave the same pixel
  // white.
  EXPECT_TRUE(outline.count({15, 10}) && outline.count({10, 15}));
  EXPECT_FALSE(outline.count({15, 15})) << "not filled";

  canvas.clear();
  device->setBrushColor(0);
  device->fillPolygon(square);
  EXPECT_TRUE(canvas.marked().count({15, 15}));

  canvas.clear();
  device->drawPolyline(square);
  EXPECT_TRUE(canvas.marked().count({15, 10}));
  EXPECT_FALSE(canvas.marked().count({10, 15})) << "open: no closing edge";

  // fillEllipse outlines in the brush colour unless the switch keeps the pen.
  canvas.clear();
  device->setBrush(UBrush(UColor::UColorFromRGB(0x00FF00)));
  device->setPen(UPen(UColor::UColorFromRGB(0xFF0000)));
  // The box covers 10 to 30 on both axes, so (20,10) is on the outline and (20,20) is the centre.
  device->fillEllipse(URect(10, 10, 31, 31));
  EXPECT_EQ(canvas.at(20, 10), 0x00FF00u);
  EXPECT_EQ(canvas.at(20, 20), 0x00FF00u);
  EXPECT_EQ(device->getPen()->color.toRGB(), 0xFF0000u) << "the device's pen is restored";
  fillEllipseKeepsPen = true;
  device->fillEllipse(URect(10, 10, 31, 31));
  // The switch is global, so it is put back at once; left on, it would change the outline in later
  // fillEllipse calls.
  fillEllipseKeepsPen = false;
  EXPECT_EQ(canvas.at(20, 10), 0xFF0000u);

  canvas.clear();
  device->frameEllipse(URect(10, 10, 31, 31));
  EXPECT_EQ(canvas.at(20, 10), 0xFF0000u);
  EXPECT_EQ(canvas.at(20, 20), 0xFFFFFFu);
  device->release();
}

// Records where the text operations place their strings.
class RecordingDevice : public UPhysicalDrawDevice {
 public:
  using UPhysicalDrawDevice::UPhysicalDrawDevice;
  // drawStringInRect reaches this override through the virtual call, which is how its computed
  // position is caught. The base is called as well, so the text still appears on the canvas.
  void drawString(const char* text, const UPoint& point) override {
    last = point;
    UPhysicalDrawDevice::drawString(text, point);
  }
  UPoint last;
};

TEST(UPhysicalDrawDevice, TextPlacement) {
  DibCanvas canvas(200, 64);
  auto* device = new RecordingDevice(canvas.dc());
  device->setFont(UFont(1, 12, 0, 0, 1.0f));
  const int32_t w = device->getStringWidth("Hello");
  UFontMetrics m;
  device->getFontMetrics(m);
  ASSERT_GT(w, 0);
  ASSERT_GT(m.ascent, 0);
  const URect box(10, 5, 150, 45);
  struct Case {
    int align, margin;
    int x, y;
  };
  // The low digit of align places the text across (0 centred, 1 left, 2 right), the high digit
  // down (0 centred, 1 top, 2 bottom). y is the baseline, hence the added ascent; at the bottom it
  // is the box edge itself, 45. The left side adds just the margin, 10 + 3 = 13, while the right
  // side takes off one pixel more, 150 - w - 4.
  const Case cases[] = {
      {0, 3, (140 - w) / 2 + 10, (40 - m.descent - m.ascent) / 2 + 5 + m.ascent},
      {1, 3, 13, (40 - m.descent - m.ascent) / 2 + 5 + m.ascent},
      {0x12, 3, 150 - w - 4, 5 + m.ascent},
      {0x21, 0, 10, 45},
  };
  for (const Case& c : cases) {
    device->drawStringInRect("Hello", box, c.align, c.margin);
    EXPECT_EQ(device->last.x, c.x) << c.align;
    EXPECT_EQ(device->last.y, c.y) << c.align;
  }
  URect sized;
  device->getStringBox("Hello", sized);
  EXPECT_TRUE(sized.equals(URect(0, 0, w, m.height)));

  canvas.clear();
  device->drawString("Hello", UPoint(10, 30));
  EXPECT_FALSE(canvas.marked().empty());
  GdiDelta offPage;
  device->drawString("Hello", UPoint(40000, 30));
  // A position this far out is dropped before GDI is called, so the count of draw calls stays at
  // 0.
  EXPECT_EQ(offPage.drawCalls(), 0);
  device->release();
}

TEST(UPhysicalDrawDevice, PatternBrushTilesFromTheTopLeft) {
  DibCanvas canvas;
  UBitmap* tile = UBitmap::createDibSection(4, 4);
  // A single black pixel in the tile's top left corner makes the origin of the pattern readable
  // from the canvas.
  for (int i = 0; i < 16; ++i) tile->bits()[i] = (i == 0) ? 0x000000 : 0xFFFFFF;
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  device->getBrush()->setPatternBitmap(tile);
  device->setClipRect(URect(0, 0, 14, 64));
  device->fillRect(URect(2, 2, 14, 10));
  // The tiling starts at the filled rectangle's corner, not at the canvas origin: from (2,2) in
  // steps of 4, columns 2, 6, 10 and rows 2, 6. From the origin the marks would be at multiples of
  // 4.
  EXPECT_EQ(canvas.marked(), points({{2, 2}, {6, 2}, {10, 2}, {2, 6}, {6, 6}, {10, 6}}));
  EXPECT_EQ(tile->getRefCount(), 2) << "ours and the device brush's";
  device->release();
  EXPECT_EQ(tile->getRefCount(), 1);
  tile->release();
}

}  // namespace draw_device_test
