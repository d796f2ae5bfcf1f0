#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/views/Animation.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/DynamicBitmap.h"
#include "framework/views/ImageDrawing.h"
#include "framework/views/tests/DrawFixture.h"

namespace nine_slice_test {

// The fixture picture: nine flat pieces of 10 x 10; column c and row r give red 30 + 90c and
// green 30 + 90r.
uint32_t pieceColour(int column, int row) {
  return uint32_t(column * 90 + 30) << 16 | uint32_t(row * 90 + 30) << 8 | 0x40;
}

UDIBitmap* loadNine() {
  ensureBitmapFileHandler();
  std::vector<uint8_t> bytes = readFixture("nine30.bmp");
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  auto* picture = new UDIBitmap(stream, 0);
  EXPECT_EQ(picture->getWidth(), 30) << "bmps/nine30.bmp";
  return picture;
}

// A bitmap of a given size that records what it is asked to draw.
class RecordingPicture : public UBitmap {
 public:
  struct Call {
    URect src, dst;
    int mode;
  };
  RecordingPicture(int32_t w, int32_t h) : UBitmap(UPoint(w, h)), w_(w), h_(h) {}
  void getRect(URect& out) override { out.set(0, 0, w_, h_); }
  int32_t getWidth() override { return w_; }
  int32_t getHeight() override { return h_; }
  bool draw(UPhysicalDrawDevice&, const URect& src, const URect& dst, int mode) override {
    calls.push_back({src, dst, mode});
    return true;
  }
  std::vector<Call> calls;

 private:
  int32_t w_, h_;
};

::testing::AssertionResult sameRect(const URect& got, const URect& want) {
  if (got.equals(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.left << "," << got.top << "," << got.right
                                       << "," << got.bottom << ") instead of (" << want.left
                                       << "," << want.top << "," << want.right << ","
                                       << want.bottom << ")";
}

// The calls whose source lies inside a piece of the picture.
std::vector<RecordingPicture::Call> callsFrom(const RecordingPicture& picture, const URect& piece) {
  std::vector<RecordingPicture::Call> out;
  for (const auto& call : picture.calls)
    if (piece.containsRect(call.src)) out.push_back(call);
  return out;
}

// Cells of a drawn layout: edges in x and y with the picture column and row shown between them
// (-1: nothing drawn), and a hole that stays white. Every pixel of an unscaled cell is checked; a stretched cell (stretched
// along x or y) only at its interior points. Outside the cells the canvas stays white.
struct Layout {
  std::vector<int> xs, columns, ys, rows;
  std::vector<bool> stretchedX, stretchedY;
};

void expectLayout(const DibCanvas& canvas, const Layout& layout, const URect& hole = URect()) {
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      if (hole.containsPoint(UPoint(x, y))) {
        ASSERT_EQ(canvas.at(x, y), 0xFFFFFFu) << "inside the hole at " << x << "," << y;
        continue;
      }
      int cx = -1, cy = -1;
      for (size_t i = 0; i + 1 < layout.xs.size(); ++i)
        if (x >= layout.xs[i] && x < layout.xs[i + 1]) cx = int(i);
      for (size_t i = 0; i + 1 < layout.ys.size(); ++i)
        if (y >= layout.ys[i] && y < layout.ys[i + 1]) cy = int(i);
      if (cx < 0 || cy < 0 || layout.columns[size_t(cx)] < 0 || layout.rows[size_t(cy)] < 0) {
        ASSERT_EQ(canvas.at(x, y), 0xFFFFFFu) << "outside at " << x << "," << y;
        continue;
      }
      const bool stretched = layout.stretchedX[size_t(cx)] || layout.stretchedY[size_t(cy)];
      const bool edge = x == layout.xs[size_t(cx)] || x == layout.xs[size_t(cx) + 1] - 1 ||
                        y == layout.ys[size_t(cy)] || y == layout.ys[size_t(cy) + 1] - 1;
      if (stretched && edge) continue;
      ASSERT_EQ(canvas.at(x, y),
                pieceColour(layout.columns[size_t(cx)], layout.rows[size_t(cy)]))
          << "at " << x << "," << y;
    }
}

// Every case runs with the image library, and with its addresses forced null.
class NineSlice : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UBitmap::forceImageLibraryMissing(GetParam()); }
  void TearDown() override { UBitmap::forceImageLibraryMissing(false); }
};

TEST_P(NineSlice, PixelsStretchedTiledAndShortOnADib) {
  UDIBitmap* picture = loadNine();
  const URect whole(0, 0, 30, 30);
  struct Case {
    const char* name;
    int32_t flags;
    URect dst;
    Layout layout;
  };
  const Case cases[] = {
      // Corners unscaled, edges and centre stretched; the canvas is 2 larger all round.
      {"stretched", 0, URect(2, 2, 102, 52),
       {{2, 12, 92, 102}, {0, 1, 2}, {2, 12, 42, 52}, {0, 1, 2},
        {false, true, false}, {false, true, false}}},
      // Tiled both ways the 10-pixel pieces fill 80 x 30 exactly: every pixel is checked.
      {"tiled", UDynamicBitmap::kTileHorizontally | UDynamicBitmap::kTileVertically,
       URect(2, 2, 102, 52),
       {{2, 12, 92, 102}, {0, 1, 2}, {2, 12, 42, 52}, {0, 1, 2},
        {false, false, false}, {false, false, false}}},
      // 15 high: no middle row, the top row shortened to 5 above the 10 of the bottom row.
      {"short", 0, URect(2, 2, 102, 17),
       {{2, 12, 92, 102}, {0, 1, 2}, {2, 7, 17}, {0, 2},
        {false, true, false}, {false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibCanvas canvas(104, 54);
    UPhysicalDrawDevice device(canvas.dc());
    UDynamicBitmap nine(picture, c.flags, URect(10, 10, 20, 20));
    EXPECT_EQ(nine.getWidth(), 30);
    EXPECT_TRUE(nine.draw(device, whole, c.dst, 0));
    GdiFlush();
    expectLayout(canvas, c.layout);
  }
  picture->release();
}

TEST_P(NineSlice, TiledPiecesFollowChangesOfThePictureAndKeepTheKeyColour) {
  UDIBitmap* picture = loadNine();
  const URect whole(0, 0, 30, 30), dst(2, 2, 102, 52);
  const int32_t both = UDynamicBitmap::kTileHorizontally | UDynamicBitmap::kTileVertically;
  UDynamicBitmap nine(picture, both, URect(10, 10, 20, 20));
  DibCanvas canvas(104, 54);
  UPhysicalDrawDevice device(canvas.dc());
  EXPECT_TRUE(nine.draw(device, whole, dst, 0));
  EXPECT_GT(nine.countSheets(), 0) << "the tiled pieces come from sheets";
  expectLayout(canvas, {{2, 12, 92, 102}, {0, 1, 2}, {2, 12, 42, 52}, {0, 1, 2},
                        {false, false, false}, {false, false, false}});
  // Pixels changed: the sheets are made again.
  picture->fill(UColor(0x8080, 0x8080, 0x8080));
  canvas.clear();
  EXPECT_TRUE(nine.draw(device, whole, dst, 0));
  EXPECT_EQ(canvas.marked(), rectPixels(2, 2, 102, 52));
  for (int y = 2; y < 52; ++y)
    for (int x = 2; x < 102; ++x) ASSERT_EQ(canvas.at(x, y), 0x808080u) << x << "," << y;
  // That colour as key: nothing shows, the tiled pieces included.
  picture->setKeyColor(UColor(0x8080, 0x8080, 0x8080));
  canvas.clear(0x123456);
  EXPECT_TRUE(nine.draw(device, whole, dst, 0));
  EXPECT_TRUE(canvas.marked(0x123456).empty());
  picture->release();
}

INSTANTIATE_TEST_SUITE_P(Link, NineSlice, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Fallbacks" : "ImageLibrary";
                         });

TEST(UDynamicBitmap, TilesFromThePhaseOfTheSourceAndCutsTheLastCopy) {
  DibCanvas canvas(120, 60);
  UPhysicalDrawDevice device(canvas.dc());
  auto* picture = new RecordingPicture(30, 30);

  // Horizontal tiling: the top edge 8 times over x 10 to 90.
  UDynamicBitmap across(picture, UDynamicBitmap::kTileHorizontally, URect(10, 10, 20, 20));
  across.draw(device, URect(0, 0, 30, 30), URect(0, 0, 100, 50), 0);
  auto top = callsFrom(*picture, URect(10, 0, 20, 10));
  ASSERT_EQ(top.size(), 8u);
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_TRUE(sameRect(top[i].src, URect(10, 0, 20, 10)));
    EXPECT_TRUE(sameRect(top[i].dst, URect(10 + 10 * int(i), 0, 20 + 10 * int(i), 10)));
  }
  // The centre: tiled across, stretched down over its full height 10 to 40.
  auto centre = callsFrom(*picture, URect(10, 10, 20, 20));
  ASSERT_EQ(centre.size(), 8u);
  EXPECT_TRUE(sameRect(centre[7].dst, URect(80, 10, 90, 40)));

  // A source starting at x 13: the middle column starts at 13 with the piece's part from 13,
  // then whole copies up to 90; 95 wide leaves a last copy cut to 5.
  picture->calls.clear();
  across.draw(device, URect(13, 0, 30, 30), URect(0, 0, 95, 50), 0);
  top = callsFrom(*picture, URect(10, 0, 20, 10));
  ASSERT_EQ(top.size(), 8u);
  EXPECT_TRUE(sameRect(top[0].src, URect(13, 0, 20, 10)));
  EXPECT_TRUE(sameRect(top[0].dst, URect(13, 0, 20, 10)));
  EXPECT_TRUE(sameRect(top[1].dst, URect(20, 0, 30, 10)));
  EXPECT_TRUE(sameRect(top[7].src, URect(10, 0, 15, 10)));
  EXPECT_TRUE(sameRect(top[7].dst, URect(80, 0, 85, 10)));

  // Both ways with a source starting at y 14: the centre's rows start at 14 with its part
  // from row 14 (6 high), then a 10-high row and one cut at yB = 45 + 20 - 30 = 35.
  picture->calls.clear();
  UDynamicBitmap both(picture, UDynamicBitmap::kTileHorizontally | UDynamicBitmap::kTileVertically,
                      URect(10, 10, 20, 20));
  both.draw(device, URect(0, 14, 30, 30), URect(0, 0, 40, 45), 0);
  centre = callsFrom(*picture, URect(10, 10, 20, 20));
  // Columns 10 .. 30 (xR = 40 + 20 - 30); rows 14 .. 35: 6 + 10 + 5 high.
  std::vector<URect> dsts;
  for (const auto& call : centre) dsts.push_back(call.dst);
  ASSERT_EQ(dsts.size(), 6u);
  EXPECT_TRUE(sameRect(centre[0].src, URect(10, 14, 20, 20)));
  EXPECT_TRUE(sameRect(dsts[0], URect(10, 14, 20, 20)));
  EXPECT_TRUE(sameRect(dsts[1], URect(20, 14, 30, 20)));
  EXPECT_TRUE(sameRect(dsts[2], URect(10, 20, 20, 30)));
  EXPECT_TRUE(sameRect(centre[5].src, URect(10, 10, 20, 15)));
  EXPECT_TRUE(sameRect(dsts[5], URect(20, 30, 30, 35)));
  picture->release();
}

TEST(UDynamicBitmap, PiecesOfNoAreaDrawNothingAndEnd) {
  DibCanvas canvas(60, 60);
  UPhysicalDrawDevice device(canvas.dc());
  const int32_t both = UDynamicBitmap::kTileHorizontally | UDynamicBitmap::kTileVertically;
  // A picture of no size.
  auto* empty = new RecordingPicture(0, 30);
  UDynamicBitmap none(empty, both, URect(0, 0, 0, 0));
  EXPECT_TRUE(none.draw(device, URect(0, 0, 30, 30), URect(0, 0, 50, 50), 0));
  EXPECT_TRUE(empty->calls.empty());
  empty->release();
  // A centre of no width or no height: the middle column or row is empty and skipped.
  auto* picture = new RecordingPicture(30, 30);
  // Corners and three copies of each remaining edge; an inverted centre: the four corners.
  const struct {
    URect centre;
    size_t calls;
  } cases[] = {{URect(10, 10, 10, 20), 10}, {URect(10, 10, 20, 10), 10}, {URect(25, 25, 5, 5), 4}};
  for (const auto& c : cases) {
    picture->calls.clear();
    UDynamicBitmap nine(picture, both, c.centre);
    EXPECT_TRUE(nine.draw(device, URect(0, 0, 30, 30), URect(0, 0, 50, 50), 0));
    for (const auto& call : picture->calls) {
      EXPECT_FALSE(call.src.isEmpty());
      EXPECT_FALSE(call.dst.isEmpty());
    }
    EXPECT_EQ(picture->calls.size(), c.calls) << c.centre.left << "," << c.centre.top;
  }
  picture->release();
  UDynamicBitmap orphan(nullptr, 0, URect(10, 10, 20, 20));
  EXPECT_FALSE(orphan.draw(device, URect(0, 0, 30, 30), URect(0, 0, 50, 50), 0));
}

TEST(ImageDrawing, TileRowColumnAndAreaDrawOnlyWhatMeetsTheUpdate) {
  DibCanvas canvas(64, 64);
  UPhysicalDrawDevice device(canvas.dc());
  auto* tile = new RecordingPicture(16, 16);
  auto dsts = [&] {
    std::vector<URect> out;
    for (const auto& call : tile->calls) out.push_back(call.dst);
    tile->calls.clear();
    return out;
  };
  tileRow(device, tile, URect(0, 0, 40, 16), URect(0, 0, 40, 16));
  ASSERT_EQ(tile->calls.size(), 3u);
  EXPECT_TRUE(sameRect(tile->calls[2].src, URect(0, 0, 8, 16)));
  EXPECT_EQ(tile->calls[0].mode, 4);
  auto got = dsts();
  EXPECT_TRUE(sameRect(got[0], URect(0, 0, 16, 16)));
  EXPECT_TRUE(sameRect(got[1], URect(16, 0, 32, 16)));
  EXPECT_TRUE(sameRect(got[2], URect(32, 0, 40, 16)));
  // Update x 0 to 10: only the first tile; the cut one starts right of 10.
  tileRow(device, tile, URect(0, 0, 40, 16), URect(0, 0, 10, 16));
  got = dsts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(sameRect(got[0], URect(0, 0, 16, 16)));
  // An area lower than the bitmap: no copy reaches below it.
  tileRow(device, tile, URect(0, 5, 40, 10), URect(0, 0, 40, 40));
  ASSERT_EQ(tile->calls.size(), 3u);
  EXPECT_TRUE(sameRect(tile->calls[0].src, URect(0, 0, 16, 5)));
  EXPECT_TRUE(sameRect(dsts()[2], URect(32, 5, 40, 10)));

  tileColumn(device, tile, URect(4, 0, 20, 40), URect(0, 20, 64, 30));
  got = dsts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(sameRect(got[0], URect(4, 16, 20, 32)));

  // 40 x 40: three rows of three; with a small update only the tile under it.
  tileArea(device, tile, URect(0, 0, 40, 40), URect(0, 0, 40, 40));
  got = dsts();
  ASSERT_EQ(got.size(), 9u);
  EXPECT_TRUE(sameRect(got[8], URect(32, 32, 40, 40)));
  tileArea(device, tile, URect(0, 0, 40, 40), URect(20, 20, 25, 25));
  got = dsts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(sameRect(got[0], URect(16, 16, 32, 32)));
  tile->release();

  // Nothing for a bitmap of no area.
  auto* flat = new RecordingPicture(16, 0);
  tileArea(device, flat, URect(0, 0, 40, 40), URect(0, 0, 40, 40));
  tileRow(device, flat, URect(0, 0, 40, 40), URect(0, 0, 40, 40));
  drawScaledToFit(device, flat, URect(0, 0, 40, 40), true);
  drawTiledMargins(device, URect(0, 0, 40, 40), flat, URect(2, 2, 2, 2));
  drawTiledHorizontal(device, URect(0, 0, 40, 40), flat, URect(2, 2, 2, 2));
  EXPECT_TRUE(flat->calls.empty());
  flat->release();
}

TEST(ImageDrawing, ScaledToFitKeepsProportionsAndCentres) {
  DibCanvas canvas(64, 64);
  UPhysicalDrawDevice device(canvas.dc());
  struct Case {
    int32_t w, h;
    bool always;
    URect dst;
    int mode;
  };
  const Case cases[] = {
      {30, 20, true, URect(0, 10, 60, 50), 4},    // scaled up: 60 x 40, centred down
      {30, 20, false, URect(15, 20, 45, 40), 3},  // fits: unscaled, centred
      {120, 30, false, URect(0, 22, 60, 37), 4},  // too wide: 60 x 15
      {30, 120, false, URect(22, 0, 37, 60), 4},  // too high: 15 x 60
  };
  for (const Case& c : cases) {
    auto* picture = new RecordingPicture(c.w, c.h);
    drawScaledToFit(device, picture, URect(0, 0, 60, 60), c.always);
    ASSERT_EQ(picture->calls.size(), 1u) << c.w << " x " << c.h;
    EXPECT_TRUE(sameRect(picture->calls[0].src, URect(0, 0, c.w, c.h)));
    EXPECT_TRUE(sameRect(picture->calls[0].dst, c.dst)) << c.w << " x " << c.h;
    EXPECT_EQ(picture->calls[0].mode, c.mode);
    picture->release();
  }
}

class TiledMargins : public NineSlice {};

TEST_P(TiledMargins, MarginsBorderAndHorizontalByPixels) {
  UDIBitmap* picture = loadNine();
  const URect margins(10, 10, 10, 10);
  const URect dest(2, 2, 47, 37);  // 45 x 35: edges cut at 2.5 and 1.5 copies
  const Layout full{{2, 12, 37, 47}, {0, 1, 2}, {2, 12, 27, 37}, {0, 1, 2},
                    {false, false, false}, {false, false, false}};
  {
    DibCanvas canvas(50, 40);
    UPhysicalDrawDevice device(canvas.dc());
    drawTiledMargins(device, dest, picture, margins);
    expectLayout(canvas, full);
  }
  {
    // The border leaves the centre as it was.
    DibCanvas canvas(50, 40);
    UPhysicalDrawDevice device(canvas.dc());
    drawTiledBorder(device, dest, picture, margins);
    expectLayout(canvas, full, URect(12, 12, 37, 27));
  }
  {
    // Horizontal: the picture's full height, the middle column tiled between the ends.
    DibCanvas canvas(50, 40);
    UPhysicalDrawDevice device(canvas.dc());
    drawTiledHorizontal(device, dest, picture, margins);
    expectLayout(canvas, {{2, 12, 37, 47}, {0, 1, 2}, {2, 12, 22, 32}, {0, 1, 2},
                          {false, false, false}, {false, false, false}});
  }
  picture->release();
}

INSTANTIATE_TEST_SUITE_P(Link, TiledMargins, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Fallbacks" : "ImageLibrary";
                         });

class TestAnimation : public UAnimation {
 public:
  bool draw(CmObject* device, const URect&, const URect& destination) override {
    ++draws;
    drewOn = device;
    at = destination;
    return answer;
  }
  bool answer = true;
  int draws = 0;
  CmObject* drewOn = nullptr;
  URect at;
};

TEST(UAnimatedBitmap, TheAnimationDrawsOrLeavesItToTheDelegate) {
  DibCanvas canvas(32, 32);
  UPhysicalDrawDevice device(canvas.dc());
  auto* picture = new RecordingPicture(8, 8);
  UAnimatedBitmap animated(picture);
  EXPECT_EQ(animated.getWidth(), 8);
  EXPECT_TRUE(animated.draw(device, URect(0, 0, 8, 8), URect(4, 4, 12, 12), 0));
  EXPECT_EQ(picture->calls.size(), 1u) << "without an animation the delegate draws";

  TestAnimation animation;
  animated.setAnimation(&animation);
  EXPECT_TRUE(animated.draw(device, URect(0, 0, 8, 8), URect(4, 4, 12, 12), 0));
  EXPECT_EQ(animation.draws, 1);
  EXPECT_EQ(animation.drewOn, &device);
  EXPECT_TRUE(sameRect(animation.at, URect(4, 4, 12, 12)));
  EXPECT_EQ(picture->calls.size(), 1u) << "the animation drew instead";

  animation.answer = false;
  EXPECT_TRUE(animated.draw(device, URect(0, 0, 8, 8), URect(4, 4, 12, 12), 0));
  EXPECT_EQ(animation.draws, 2);
  EXPECT_EQ(picture->calls.size(), 2u);

  auto* copy = static_cast<UAnimatedBitmap*>(animated.clone());
  EXPECT_EQ(copy->getAnimation(), &animation);
  EXPECT_EQ(copy->getDelegate(), picture);
  EXPECT_EQ(picture->getRefCount(), 3);  // the test's and the two bitmaps'
  copy->release();
  animated.setAnimation(nullptr);
  picture->release();
}

TEST(UBitmapCollection, SelectAndGetAtKeepToTheElements) {
  auto* first = new RecordingPicture(4, 4);
  auto* second = new RecordingPicture(5, 5);
  auto* collection = new UBitmapCollection(first);
  EXPECT_EQ(first->getRefCount(), 2);
  EXPECT_EQ(collection->getCurrent(), first);
  EXPECT_TRUE(collection->add(second));
  EXPECT_FALSE(collection->add(nullptr));
  EXPECT_EQ(collection->getCount(), 2);
  EXPECT_EQ(collection->select(1), second);
  EXPECT_EQ(collection->getCurrent(), second);
  for (int32_t index : {-1, 2, 1000, INT32_MIN}) {
    EXPECT_EQ(collection->select(index), nullptr) << index;
    EXPECT_EQ(collection->getAt(index), nullptr) << index;
    EXPECT_EQ(collection->getCurrent(), second) << index;
  }
  EXPECT_EQ(collection->getAt(0), first);

  auto* copy = static_cast<UBitmapCollection*>(collection->clone());
  EXPECT_EQ(copy->getCurrent(), second);
  EXPECT_EQ(copy->getCount(), 2);
  EXPECT_EQ(second->getRefCount(), 3);
  collection->release();
  copy->release();
  EXPECT_EQ(first->getRefCount(), 1);
  EXPECT_EQ(second->getRefCount(), 1);
  first->release();
  second->release();

  UBitmapCollection empty;
  EXPECT_EQ(empty.getCurrent(), nullptr);
  EXPECT_EQ(empty.select(0), nullptr);
  EXPECT_TRUE(empty.isAvailable());
}

TEST(UBitmapCollection, ResourceBitmapsByRangeAndByList) {
  UBitmapCollection range(2001, 2, nullptr);
  ASSERT_EQ(range.getCount(), 2);
  EXPECT_EQ(range.getCurrent(), range.getAt(0));
  EXPECT_EQ(range.getAt(0)->getWidth(), 6);  // resource24.bmp
  EXPECT_EQ(range.getAt(1)->getWidth(), 5);  // depth8.bmp
  const int ids[] = {2002, 2001, 0, 2002};
  UBitmapCollection list(ids, nullptr);
  ASSERT_EQ(list.getCount(), 2);
  EXPECT_EQ(list.getAt(0)->getWidth(), 5);
  EXPECT_TRUE(list.addResource(2001, nullptr));
  EXPECT_EQ(list.getCount(), 3);
  EXPECT_TRUE(list.getAt(2)->isKindOf("UBitmapResource"));
}

}  // namespace nine_slice_test
