/*
 * Checks how image views are chosen, sized, drawn, animated and fed by dropped files. Small
 * bitmaps with known colours are drawn through a real window and device into a white memory
 * canvas, and the painted pixels are compared with rectangles worked out by hand. Messages are
 * caught by a recording target, and reference counts are compared at the end of several tests to
 * show that views let go of their bitmaps and values. The animated tests run under a controller
 * made for each test. The custom image test uses temporary files and the shared skin description
 * and defaults pool, so it clears its stored group before and after.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/Dependencies.h"
#include "framework/controls/Image.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/ImageViews.h"
#include "framework/skin/Registration.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/views/Animation.h"
#include "framework/views/BaseView.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/values/ValueKinds.h"

namespace image_view_tests {

// Colours are 0xRRGGBB without alpha, the form in which the canvas answers its pixels. setPixel
// adds the alpha byte itself.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// A solid 32-bit bitmap, one reference for the caller.
UDIBitmap* solid(int32_t width, int32_t height, uint32_t rgb) {
  auto* bitmap = new UDIBitmap(UPoint(width, height), 32, nullptr);
  bitmap->fill(UColor::UColorFromRGB(rgb));
  return bitmap;
}

// Pixel (x, y) of a 32-bit DIB (rows bottom-up) as 0xRRGGBB.
void setPixel(UDIBitmap* bitmap, int x, int y, uint32_t rgb) {
  // The cast makes one array element one pixel, so the bitmap must be 32 bits deep. Neither x nor
  // y is checked against the size.
  auto* row = reinterpret_cast<uint32_t*>(bitmap->rowAt(y));
  row[x] = 0xFF000000u | rgb;
  // The write above goes straight into the row memory, so the bitmap has to be told that its
  // pixels are different now.
  bitmap->pixelsChanged();
}

// A bitmap whose left half is red and right half blue.
UDIBitmap* halves(int32_t width, int32_t height) {
  // Starts all red and overwrites the columns from width / 2 on: at width 10, columns 0 to 4 stay
  // red and 5 to 9 turn blue.
  UDIBitmap* bitmap = solid(width, height, kRed);
  for (int y = 0; y < height; ++y)
    for (int x = width / 2; x < width; ++x) setPixel(bitmap, x, y, kBlue);
  return bitmap;
}

// A window drawing into a white canvas of that size; views join it for drawing.
struct Canvas {
  // The members are initialised in the order they are declared, before this body runs. canvas must
  // stay declared ahead of device, whose initialiser asks it for its DC.
  Canvas(int width, int height) : canvas(width, height) { window->setDrawDevice(device); }
  // The canvas member is destroyed after this body, so the DC is still there while the device and
  // the window are released.
  ~Canvas() {
    device->release();
    window->release();
  }
  // Adds the view, draws it whole (or within update) and answers its draw result.
  bool draw(UView* view, const URect* update = nullptr) {
    // The window takes over the caller's reference to the view. Tests therefore do not release a
    // view they have drawn here; it goes when the window goes, at the end of the Canvas.
    window->addSubView(view);
    URect all;
    view->getSizeRect(all);
    // The answer is the view's own: true even when the update misses the picture, false when there
    // is no bitmap.
    return view->draw(update ? *update : all);
  }
  DibCanvas canvas;
  // Larger than every canvas used here, so the window's frame does not cut off what a view draws.
  UWindow* window = new UWindow(URect(0, 0, 400, 400), nullptr);
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
};

// Records the messages an image sends.
class Recorder : public CmObject {
 public:
  // A message without a UPoint under "Where", such as "AnimationDone", adds a name and a view
  // entry but no point, so points can be shorter than names. The same index fits both lists only
  // while every message carries a point.
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    CmObject* where = message.getObject("Where");
    // The point is copied by value, so it can be read after the message is gone.
    if (where && where->isKindOf("UPoint")) points.push_back(*static_cast<UPoint*>(where));
    // Kept as a bare pointer, possibly null, and used only to compare identity.
    views.push_back(message.getObject("View"));
    return 1;
  }
  std::vector<std::string> names;
  std::vector<UPoint> points;
  std::vector<CmObject*> views;
};

// Walks a table of styles through createImageView and compares the class and the style that the
// view keeps. A low byte that is no known single choice or supported combination, such as 0x3,
// 0x18 or 0x80, falls back to a plain UImage. The second half repeats the animated case through
// makeViewByName.
TEST(ImageViews, TheFactoryChoosesTheClassByTheStylesLowByte) {
  registerFrameworkSkin();
  UDIBitmap* bitmap = solid(10, 10, kRed);
  const struct {
    int32_t style;
    const char* className;  // null: no view
    // A scaled image drops the low byte and keeps the rest: 0x1 becomes 0 and 0x101 becomes 0x100.
    // The other checked classes keep the style as given.
    int32_t keptStyle;      // the style the view holds (-1: none to check)
  } cases[] = {
      {0x0, "UImage", -1},
      {0x1, "UScaledImage", 0},
      {0x101, "UScaledImage", 0x100},
      {0x2, "URepeatedImage", 0x2},
      {0x4, "URepeatedImage", 0x4},
      {0x6, "URepeatedImage", 0x6},
      {0x3, "UImage", -1},  // scale and hrepeat together
      {0x8, "UAnimatedImage", -1},
      {0x10, "UCustomImage", 0x10},
      {0x11, "UCustomImage", 0x11},
      {0x20, "UTiledMarginImage", 0x20},
      {0x40, "UTiledBorderImage", 0x40},
      {0x18, "UImage", -1},
      {0x80, "UImage", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    UView* view = createImageView(URect(0, 0, 20, 20), bitmap, c.style);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->getClassName(), c.className);
    if (c.keptStyle >= 0) {
      // -2 matches no expected style, so a class that none of the branches below recognises fails
      // the comparison instead of passing unnoticed.
      int32_t kept = -2;
      if (view->isKindOf("UScaledImage")) kept = static_cast<UScaledImage*>(view)->getStyle();
      if (view->isKindOf("URepeatedImage")) kept = static_cast<URepeatedImage*>(view)->getStyle();
      // This branch also has to take the 0x40 case: UTiledBorderImage must answer as a kind of
      // UTiledMarginImage, or kept stays -2.
      if (view->isKindOf("UTiledMarginImage")) {
        kept = static_cast<UTiledMarginImage*>(view)->getStyle();
        // The call to createImageView passes no margins, so 18 on each side is what the factory
        // supplies by itself.
        EXPECT_TRUE(static_cast<UTiledMarginImage*>(view)->getMargins().equals(URect(18, 18, 18, 18)));
      }
      if (view->isKindOf("UCustomImage")) kept = static_cast<UCustomImage*>(view)->getStyle();
      EXPECT_EQ(kept, c.keptStyle);
    }
    if (view->isKindOf("UAnimatedImage")) {
      EXPECT_TRUE(static_cast<UAnimatedImage*>(view)->isStartWhenShown());
    }
    // The answer 0 means this was the last reference: the factory hands over exactly one and
    // nothing else holds the view.
    EXPECT_EQ(view->release(), 0);
  }
  EXPECT_EQ(createImageView(URect(0, 0, 20, 20), nullptr, 0x10), nullptr)
      << "a custom image needs a bitmap";
  EXPECT_EQ(createImageView(URect(0, 0, 20, 20), nullptr, 0x11), nullptr);

  // The factory's "UImage" creator goes the same way and binds an animated image's value.
  UIntValue* trigger = new UIntValue(0, 1);
  UDIBitmap* frames = solid(10, 30, kRed);
  auto* strip = new UFilmStrip(frames, 3, 0, 40, 0);
  UIViewMaking making;
  making.className = "UImage";
  making.rect = URect(0, 0, 10, 10);
  making.bitmap = strip;
  making.style = 0x8;
  making.flags = 0x20;
  making.value = trigger;
  UView* made = makeViewByName(making);
  ASSERT_NE(made, nullptr);
  ASSERT_STREQ(made->getClassName(), "UAnimatedImage");
  auto* animated = static_cast<UAnimatedImage*>(made);
  EXPECT_EQ(animated->getTriggerValue(), trigger);
  ASSERT_NE(animated->getAnimation(), nullptr);
  // Mode 17 is 0x11. Its 0x10 bit gives way to the 0x20 passed in making.flags while its 0x01 bit
  // stays, which makes 0x21. The mask leaves higher flag bits out of the comparison.
  EXPECT_EQ(animated->getAnimation()->getFlags() & 0xFF, 0x21)
      << "direction from the element, repeat from the factory's mode 17";
  made->release();
  strip->release();
  frames->release();
  trigger->release();
  bitmap->release();
}

// Each block makes its own canvas, so pixels painted by one case cannot show up in the next.
TEST(ImageViews, AZeroSizeFrameTakesTheBitmapsSizeAndAGivenFrameClipsIt) {
  UDIBitmap* bitmap = solid(10, 8, kRed);
  {
    auto* image = new UImage(URect(5, 6, 5, 6), bitmap);
    // The empty frame at (5, 6) grows by the bitmap's 10 x 8: right is 5 + 10 = 15 and bottom is 6
    // + 8 = 14. The bounds have the same size but start at 0, 0.
    EXPECT_TRUE(image->getFrameRect().equals(URect(5, 6, 15, 14)));
    EXPECT_TRUE(image->getBounds().equals(URect(0, 0, 10, 8)));
    image->release();
  }
  {
    Canvas rig(40, 40);
    auto* image = new UImage(URect(0, 0, 30, 30), bitmap);
    EXPECT_TRUE(image->getFrameRect().equals(URect(0, 0, 30, 30))) << "a given frame stays";
    EXPECT_TRUE(rig.draw(image));
    EXPECT_EQ(rig.canvas.marked(), rectPixels(0, 0, 10, 8)) << "natural size, top left";
  }
  {
    Canvas rig(40, 40);
    auto* image = new UImage(URect(0, 0, 6, 4), bitmap);
    EXPECT_TRUE(rig.draw(image));
    EXPECT_EQ(rig.canvas.marked(), rectPixels(0, 0, 6, 4)) << "clipped by the frame";
  }
  {
    Canvas rig(40, 40);
    auto* image = new UImage(URect(0, 0, 30, 30), bitmap);
    // Inside the 30 x 30 view but beyond the 10 x 8 bitmap. Drawing still answers true, because
    // having nothing to paint in the update is no failure.
    const URect away(20, 20, 30, 30);
    EXPECT_TRUE(rig.draw(image, &away));
    EXPECT_TRUE(rig.canvas.marked().empty()) << "an update the bitmap does not meet";
  }
  {
    Canvas rig(40, 40);
    auto* empty = new UImage(URect(0, 0, 30, 30), nullptr);
    EXPECT_FALSE(rig.draw(empty)) << "no bitmap: nothing drawn";
    EXPECT_TRUE(rig.canvas.marked().empty());
  }
  // Only the test's own reference is left, so the views handed to the canvases above were freed
  // with their windows.
  EXPECT_EQ(bitmap->getRefCount(), 1);
  bitmap->release();
}

// Follows the reference counts through adding, selecting, cloning and replacing. The caller's own
// reference is always one of those counted.
TEST(ImageViews, BitmapListKeepsOneReferenceEachAndSwapsTheCurrentOne) {
  UDIBitmap* a = solid(4, 4, kRed);
  UDIBitmap* b = solid(4, 4, kBlue);
  auto* image = new UImage(URect(0, 0, 4, 4), a);
  EXPECT_TRUE(image->addBitmap(b));
  EXPECT_EQ(image->getBitmap(), a) << "the first stays current";
  // One reference for the test and one for the image's list, whether or not the bitmap is the
  // current one.
  EXPECT_EQ(a->getRefCount(), 2);
  EXPECT_EQ(b->getRefCount(), 2);
  EXPECT_TRUE(image->selectBitmap(1));
  EXPECT_EQ(image->getBitmap(), b);
  auto* copy = static_cast<UImage*>(image->clone());
  EXPECT_EQ(copy->getBitmap(), b);
  // The test, the image and its clone hold one each; releasing the clone brings this back to 2.
  EXPECT_EQ(b->getRefCount(), 3);
  copy->release();
  EXPECT_TRUE(image->setBitmap(b)) << "the same bitmap again";
  EXPECT_EQ(image->getBitmap(), b);
  // Setting the bitmap that is already current must neither add a reference nor lose one.
  EXPECT_EQ(b->getRefCount(), 2);
  EXPECT_TRUE(image->setBitmap(nullptr));
  EXPECT_EQ(image->getBitmap(), nullptr);
  // Setting null takes the current entry, b, out of the list. The entry a stays, yet it does not
  // become current by itself.
  EXPECT_EQ(image->countBitmaps(), 1);
  EXPECT_EQ(b->getRefCount(), 1);
  image->release();
  EXPECT_EQ(a->getRefCount(), 1);
  a->release();
  b->release();
}

// Uses a two-coloured tile so that the cut-off last tile shows which part of the bitmap it came
// from. At width 25 there are two whole tiles and a strip over x 20 to 24, which must be red like
// the tile's left half.
TEST(ImageViews, RepeatedTilesEndInAStripFromTheBitmapsLeftPart) {
  UDIBitmap* bitmap = halves(10, 4);
  const struct {
    int32_t style;
    int width, height;
  } cases[] = {{0x2, 25, 4}, {0x4, 10, 25}, {0x6, 25, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Canvas rig(40, 40);
    auto* image = new URepeatedImage(URect(0, 0, c.width, c.height), bitmap, c.style);
    EXPECT_TRUE(rig.draw(image));
    // Style bit 0x2 repeats across and 0x4 repeats down. A direction that is not repeated keeps
    // the tile's own 10 or 4 pixels.
    const bool across = c.style & 0x2;
    const int tiledWidth = across ? 25 : 10;
    const int tiledHeight = c.style & 0x4 ? c.height : 4;
    EXPECT_EQ(rig.canvas.marked(), rectPixels(0, 0, tiledWidth, tiledHeight));
    for (int x = 0; x < tiledWidth; ++x)
      EXPECT_EQ(rig.canvas.at(x, 0), (x % 10) < 5 ? kRed : kBlue) << "x " << x;
  }
  // Tile by tile, only the tiles the update meets.
  URepeatedImage::MosaicMaker old = URepeatedImage::setMosaicMaker(nullptr);
  // The maker was set to null above, so tiles are drawn singly. It is shared by all repeated
  // images, which is why the old one is put back below; otherwise later tests would run without
  // it.
  Canvas rig(40, 40);
  auto* image = new URepeatedImage(URect(0, 0, 25, 4), bitmap, 0x2);
  const URect update(12, 0, 14, 4);
  EXPECT_TRUE(rig.draw(image, &update));
  // The update spans x 12 to 14 and meets only the second tile, at 10 to 20. That tile is painted
  // whole, so a draw may go beyond its update rectangle.
  EXPECT_EQ(rig.canvas.marked(), rectPixels(10, 0, 20, 4));
  URepeatedImage::setMosaicMaker(old);
  // The canvas above still holds the view at this point. The view has its own reference to the
  // bitmap, so giving up the test's reference early does no harm.
  bitmap->release();
}

// Every pixel of the canvas.
std::vector<uint32_t> pixels(const DibCanvas& canvas) {
  // Row by row from the top, so two canvases of the same size can be compared as plain vectors.
  std::vector<uint32_t> out;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) out.push_back(canvas.at(x, y));
  return out;
}

// Draws each tile and style twice, once with the mosaic maker and once without, and demands
// identical canvases. Sizes and update are chosen off the tile grid: 151 is 21 tiles of 7 plus 4,
// and 113 is 22 tiles of 5 plus 3.
TEST(ImageViews, ABlockOfCopiesDrawsExactlyAsTheSingleTiles) {
  registerFrameworkSkin();
  // 7 x 5, every pixel its own colour; one keyed copy with a transparent column.
  UDIBitmap* plain = solid(7, 5, kRed);
  // Red depends on x and green on y, so no two pixels match and a shift by a single pixel is
  // noticed. Pixel (3, 2) becomes 0x5A5011.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) setPixel(plain, x, y, uint32_t(x * 30) << 16 | uint32_t(y * 40) << 8 | 0x11);
  UDIBitmap* keyed = solid(7, 5, kBlue);
  for (int y = 0; y < 5; ++y) setPixel(keyed, 3, y, kGreen);
  // The green column counts as transparent from here on, so a block of copies must leave the same
  // canvas pixels white as single tiles do.
  keyed->setKeyColor(UColor::UColorFromRGB(kGreen));
  for (UDIBitmap* tile : {plain, keyed}) {
    for (int32_t style : {0x2, 0x4, 0x6}) {
      SCOPED_TRACE(style);
      std::vector<std::vector<uint32_t>> drawn;
      for (bool block : {true, false}) {
        URepeatedImage::MosaicMaker old = URepeatedImage::setMosaicMaker(block ? &makeBitmapMosaic : nullptr);
        Canvas rig(160, 120);
        auto* image = new URepeatedImage(URect(0, 0, 151, 113), tile, style);
        const URect update(3, 2, 150, 111);
        EXPECT_TRUE(rig.draw(image, &update));
        drawn.push_back(pixels(rig.canvas));
        URepeatedImage::setMosaicMaker(old);
      }
      // Index 0 is the drawing with the maker, index 1 the one tile by tile.
      EXPECT_EQ(drawn[0], drawn[1]);
    }
  }
  // Neither the views nor the blocks made from the tile may still hold a reference to it.
  EXPECT_EQ(plain->getRefCount(), 1);
  plain->release();
  keyed->release();
}

TEST(ImageViews, KeepAspectShrinksAndCentresStretchFillsTheBounds) {
  UDIBitmap* big = solid(200, 200, kGreen);
  {
    Canvas rig(120, 60);
    auto* image = new UScaledImage(URect(0, 0, 100, 50), big, UScaledImage::kKeepAspect);
    EXPECT_TRUE(rig.draw(image));
    // The smaller ratio decides: 100 / 200 is 0.5 and 50 / 200 is 0.25, so the picture becomes 50
    // x 50. The spare width is split evenly, (100 - 50) / 2 = 25.
    EXPECT_EQ(rig.canvas.marked(), rectPixels(25, 0, 75, 50)) << "50 x 50 at x 25";
  }
  {
    Canvas rig(120, 60);
    auto* image = new UScaledImage(URect(0, 0, 100, 50), big, 0);
    EXPECT_TRUE(rig.draw(image));
    EXPECT_EQ(rig.canvas.marked(), rectPixels(0, 0, 100, 50)) << "stretched";
  }
  UDIBitmap* small = solid(20, 10, kGreen);
  {
    Canvas rig(120, 60);
    auto* image = new UScaledImage(URect(0, 0, 100, 50), small, UScaledImage::kKeepAspect);
    EXPECT_TRUE(rig.draw(image));
    // Keeping the aspect only ever shrinks here: 20 x 10 would fit enlarged but stays as it is, at
    // (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
    EXPECT_EQ(rig.canvas.marked(), rectPixels(40, 20, 60, 30)) << "natural size, centred";
  }
  small->release();
  big->release();
}

// Gives corners, edges and centre a colour each, so a single pixel tells which piece was drawn
// there. The pattern is symmetric, so the order of the bitmap's rows does not matter.
TEST(ImageViews, NinePieceImagesKeepCornersAndTileEdgesAndCentre) {
  // 6 x 6: margins of 2; corners red, edges blue, centre green.
  UDIBitmap* bitmap = solid(6, 6, kBlue);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // With margins of 2 in a 6 x 6 bitmap, columns and rows 2 and 3 are the middle. A pixel in
      // neither middle is a corner, and one in both is the centre.
      const bool midX = x >= 2 && x < 4, midY = y >= 2 && y < 4;
      if (!midX && !midY) setPixel(bitmap, x, y, kRed);
      if (midX && midY) setPixel(bitmap, x, y, kGreen);
    }
  const URect margins(2, 2, 2, 2);
  for (bool border : {false, true}) {
    SCOPED_TRACE(border ? "border" : "margin");
    Canvas rig(40, 40);
    UImage* image = border ? static_cast<UImage*>(new UTiledBorderImage(URect(0, 0, 20, 16), bitmap, 0x40, margins))
                           : new UTiledMarginImage(URect(0, 0, 20, 16), bitmap, 0x20, margins);
    EXPECT_TRUE(rig.draw(image));
    // The first four are the outermost pixels of the 20 x 16 view. (1, 1) and (18, 14) are the
    // innermost pixels of two corners, which shows that the corners keep their full 2 x 2 size.
    for (auto corner : {std::make_pair(0, 0), std::make_pair(19, 0), std::make_pair(0, 15),
                        std::make_pair(19, 15), std::make_pair(1, 1), std::make_pair(18, 14)})
      EXPECT_EQ(rig.canvas.at(corner.first, corner.second), kRed);
    for (auto edge : {std::make_pair(10, 0), std::make_pair(0, 8), std::make_pair(19, 8),
                      std::make_pair(10, 15)})
      EXPECT_EQ(rig.canvas.at(edge.first, edge.second), kBlue);
    // The border class leaves the centre undrawn, so the white of the canvas shows through.
    EXPECT_EQ(rig.canvas.at(10, 8), border ? 0xFFFFFFu : kGreen) << "the centre";
    EXPECT_EQ(rig.canvas.at(20, 8), 0xFFFFFFu) << "nothing outside";
  }
  bitmap->release();
}

TEST(ImageViews, MouseMessagesGoToTheTargetWhileOneIsSet) {
  UDIBitmap* bitmap = solid(10, 10, kRed);
  auto* image = new UImage(URect(0, 0, 10, 10), bitmap);
  Recorder recorder;
  EXPECT_FALSE(image->onMouseEnter(UPoint(1, 1))) << "no target: no hover tracking";
  image->onMouseDown(UPoint(1, 2));
  EXPECT_TRUE(recorder.names.empty());
  image->setTarget(&recorder);
  EXPECT_TRUE(image->onMouseEnter(UPoint(1, 1)));
  image->onMouseDown(UPoint(1, 2));
  image->onMouseMove(UPoint(3, 4));
  image->onMouseUp(UPoint(5, 6));
  // onMouseEnter was also called with the target set but sends no message; it only answers whether
  // hover tracking is wanted.
  ASSERT_EQ(recorder.names, (std::vector<std::string>{"MouseDown", "MouseMove", "MouseUp"}));
  ASSERT_EQ(recorder.points.size(), 3u);
  EXPECT_EQ(recorder.points[1].x, 3);
  EXPECT_EQ(recorder.points[1].y, 4);
  for (CmObject* view : recorder.views) EXPECT_EQ(view, image);
  image->setTarget(nullptr);
  EXPECT_FALSE(image->onMouseEnter(UPoint(1, 1))) << "removing the target ends hover tracking";
  image->onMouseUp(UPoint(5, 6));
  // Still three, so the release after the target was removed was not reported.
  EXPECT_EQ(recorder.names.size(), 3u);
  image->release();
  bitmap->release();
}

// Gives each test its own controller, with the application name set before the controller is
// built.
class AnimatedImages : public ::testing::Test {
 protected:
  void SetUp() override {
    FDependencies::instance();
    UController::setApplicationName("RxImageViewTests");
    controller_.reset(new UController(UController::kHosted));
  }
  void TearDown() override { controller_.reset(); }
  std::unique_ptr<UController> controller_;
};

TEST_F(AnimatedImages, ATriggerValueStartsAndStopsTheFilmStrip) {
  UDIBitmap* frames = solid(10, 30, kRed);
  auto* strip = new UFilmStrip(frames, 3, 0, 40, 0);
  auto* trigger = new UIntValue(0, 1);
  auto* image = new UAnimatedImage(URect(0, 0, 10, 10), strip, 0, trigger, 17);
  ASSERT_NE(image->getAnimation(), nullptr);
  // The image holds its own reference to the trigger, and gives it back only when it is freed, as
  // the count at the end shows.
  EXPECT_EQ(trigger->getRefCount(), 2);
  // Attaching makes the image a dependant of the trigger. Without it the value changes below would
  // not reach the animation.
  image->attachedToWindow(nullptr);
  EXPECT_FALSE(image->getAnimation()->isRunning()) << "not started when shown";
  trigger->setValue(1);
  // Change notices are deferred, so they are delivered here by hand. Without the flush the
  // animation's state would be checked before the image had heard of the new value.
  FDependencies::instance()->flushDeferred(trigger);
  EXPECT_TRUE(image->getAnimation()->isRunning());
  trigger->setValue(0);
  FDependencies::instance()->flushDeferred(trigger);
  EXPECT_FALSE(image->getAnimation()->isRunning());
  image->update(frames, 0);  // other senders are ignored
  EXPECT_FALSE(image->getAnimation()->isRunning());
  // Started when shown; hidden stops it.
  image->setStartWhenShown(true);
  // The trigger is still 0 here, so it is showing the view that starts the animation, not the
  // value.
  image->show();
  EXPECT_TRUE(image->getAnimation()->isRunning());
  image->hide();
  EXPECT_FALSE(image->getAnimation()->isRunning());
  image->detachedFromWindow(nullptr);
  trigger->setValue(1);
  FDependencies::instance()->flushDeferred(trigger);
  EXPECT_FALSE(image->getAnimation()->isRunning()) << "detached: no longer a dependant";
  // "AnimationDone" goes to the target.
  Recorder recorder;
  image->setTarget(&recorder);
  FMessage done("AnimationDone");
  // The image passes the message on to its target, even while detached from a window.
  EXPECT_EQ(image->notify(done), 1);
  EXPECT_EQ(recorder.names, std::vector<std::string>{"AnimationDone"});
  image->release();
  EXPECT_EQ(trigger->getRefCount(), 1);
  trigger->release();
  strip->release();
  frames->release();
}

// The bitmap is no film strip, so there are no frames to run. The image must still draw at its
// natural 6 x 6 size inside the 10 x 10 frame.
TEST_F(AnimatedImages, APlainBitmapHasNoAnimationAndDrawsAsAnImage) {
  UDIBitmap* bitmap = solid(6, 6, kRed);
  Canvas rig(20, 20);
  auto* image = new UAnimatedImage(URect(0, 0, 10, 10), bitmap, 1, nullptr, 17);
  EXPECT_EQ(image->getAnimation(), nullptr);
  EXPECT_TRUE(rig.draw(image));
  EXPECT_EQ(rig.canvas.marked(), rectPixels(0, 0, 6, 6));
  bitmap->release();
}

// A file of these bytes in the temporary folder, removed at the end.
struct TempFile {
  TempFile(const char* name, const std::vector<uint8_t>& bytes) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test programs running at the same time from writing or deleting each
    // other's files.
    path = std::string(temp) + std::to_string(GetCurrentProcessId()) + "-" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~TempFile() { DeleteFileA(path.c_str()); }
  // Each call makes a new path object whose reference belongs to the caller.
  FNPath* make() const { return new FNPath(path.c_str(), 0); }
  std::string path;
};

// Follows one custom image through a refused file, a good one and an unreadable one, then checks
// that a second image in the same place finds the remembered path. The steps build on each other:
// later checks compare with the picture and path left by earlier ones.
TEST(CustomImages, ADroppedBitmapLoadsIsRememberedAndComesBack) {
  registerFrameworkSkin();
  const std::vector<uint8_t> bmp = readFixture("resource24.bmp");
  ASSERT_FALSE(bmp.empty()) << "the BMP fixture";
  TempFile dropped("dropped.bmp", bmp);
  // Five bytes that begin like a BMP file but end before its 14-byte file header does. The name
  // gets it past the type check, so the failure comes when it is read.
  TempFile broken("broken.bmp", std::vector<uint8_t>{'B', 'M', 1, 2, 3});
  const char kNotes[] = "plain text, no picture";
  // The - 1 leaves out the string's terminating zero.
  TempFile text("notes.txt", std::vector<uint8_t>(kNotes, kNotes + sizeof kNotes - 1));

  UIWizard* wizard = UIWizard::instance();
  UIDescription* description = wizard->getDescription();
  // The description belongs to the shared wizard, so its skin name is saved here and put back at
  // the end if there was one.
  CmText oldName;
  const bool hadName = description->getInfo("Skin-Name", oldName);
  description->setInfo("Skin-Name", "Dark", true);
  const char* const kKey = "UCustomImage\\Dark\\Main";
  // An entry left by an earlier run would be loaded on attaching, and the check for an empty
  // loaded path would fail.
  FDefaultPool::global().removeGroup(kKey, 0);

  UDIBitmap* skinBitmap = solid(8, 8, kRed);
  auto* main = new UBaseView(URect(0, 0, 100, 100), 0, "Main");
  auto* image = static_cast<UCustomImage*>(createImageView(URect(0, 0, 40, 30), skinBitmap, 0x10));
  ASSERT_NE(image, nullptr);
  main->addSubView(image);
  main->attachedToWindow(nullptr);
  // The key is put together from the class name, the "Skin-Name" entry and the name of the
  // enclosing base view. All three must be in place before attaching.
  EXPECT_STREQ(image->getKey().text(), kKey);
  EXPECT_EQ(image->getPicture(), skinBitmap);
  EXPECT_EQ(image->getLoadedPath(), nullptr);

  FNPath* textPath = text.make();
  EXPECT_FALSE(image->acceptDrag(UPoint(1, 1), textPath)) << "no image reader for the type";
  EXPECT_EQ(image->drop(UPoint(1, 1), textPath), 0);
  textPath->release();

  FNPath* path = dropped.make();
  EXPECT_TRUE(image->acceptDrag(UPoint(1, 1), path));
  EXPECT_EQ(image->drop(UPoint(1, 1), path), 2);
  UBitmap* picture = image->getPicture();
  ASSERT_NE(picture, skinBitmap);
  // The same file loaded directly gives the size to expect, so the test does not depend on the
  // fixture's dimensions.
  UDIBitmap reference(*path, 24);
  EXPECT_EQ(picture->getWidth(), reference.getWidth());
  EXPECT_EQ(picture->getHeight(), reference.getHeight());
  ASSERT_NE(image->getLoadedPath(), nullptr);

  // An unreadable file leaves the picture and the path.
  FNPath* brokenPath = broken.make();
  // The answer 2 says that the drop was taken, not that a picture was loaded: it is the same as
  // for the good file. Only the unchanged picture and path reveal the failure.
  EXPECT_EQ(image->drop(UPoint(1, 1), brokenPath), 2);
  EXPECT_EQ(image->getPicture(), picture);
  char loaded[FPath::kMaxPath];
  image->getLoadedPath()->getFullPathBuffer(loaded);
  EXPECT_EQ(std::string(loaded), dropped.path);
  brokenPath->release();

  // A package lists its items: the first path counts.
  {
    CmArray package(4, 4);
    package.add(new UPoint(1, 1));
    package.add(dropped.make());
    EXPECT_EQ(imagePathFromDrag(nullptr), nullptr);
    FNPath* found = imagePathFromDrag(&package);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, package.at(1));
    // The returned path is the very object in the package, with a reference added for the caller.
    // That one is given back here.
    found->release();
    CmArray notes(4, 4);
    notes.add(text.make());
    notes.add(dropped.make());
    // The search ends at the first path, even though a readable picture follows it.
    EXPECT_EQ(imagePathFromDrag(&notes), nullptr) << "the first path is no picture";
  }

  // Scaled to the view: drawn at the view's size.
  {
    Canvas rig(60, 60);
    // Has a key of its own, so loading here does not touch the entry that is checked under kKey
    // below.
    auto* scaled = new UCustomImage(URect(0, 0, 40, 30), skinBitmap, 0x11, "UCustomImage\\Elsewhere");
    ASSERT_TRUE(scaled->loadPath(path));
    EXPECT_TRUE(rig.draw(scaled));
    EXPECT_EQ(rig.canvas.marked().size(), rectPixels(0, 0, 40, 30).size());
  }
  path->release();

  main->detachedFromWindow(nullptr);
  FNPath* stored = static_cast<FNPath*>(FDefaultPool::global().getObject(kKey, "Path", "FNPath"));
  ASSERT_NE(stored, nullptr) << "remembered under the skin and view names";
  char storedText[FPath::kMaxPath];
  stored->getFullPathBuffer(storedText);
  // The earlier drop of the broken file must not have replaced the remembered path.
  EXPECT_EQ(std::string(storedText), dropped.path);

  // A new image in the same place shows the remembered picture.
  auto* again = static_cast<UCustomImage*>(createImageView(URect(0, 0, 40, 30), skinBitmap, 0x10));
  main->addSubView(again);
  // The base view is already detached and will not pass the call on, so the new image is attached
  // by itself. This is the step that looks up the key and loads the stored path.
  again->attachedToWindow(main);
  ASSERT_NE(again->getLoadedPath(), nullptr);
  EXPECT_EQ(again->getPicture()->getWidth(), reference.getWidth());
  again->detachedFromWindow(main);

  // Frees both custom images with the base view, before the stored group is removed and the
  // bitmap's count is checked.
  main->release();
  FDefaultPool::global().removeGroup(kKey, 0);
  if (hadName)
    description->setInfo("Skin-Name", oldName.text(), true);
  // All three custom images have given the skin's bitmap back, although each had replaced it with
  // a loaded picture.
  EXPECT_EQ(skinBitmap->getRefCount(), 1);
  skinBitmap->release();
}

}  // namespace image_view_tests
