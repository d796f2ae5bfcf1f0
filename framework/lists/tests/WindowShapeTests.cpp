/*
 * Checks that regions made from bitmaps with a key colour become the outline of a native window,
 * pixel by pixel. The fixture writes and loads a small bitmap whose key pixels follow keyedAt, and
 * the tests turn it into a region through the installed maker, a skin template or a window shape.
 * They then read the outline back from the window system and compare it with the same function.
 * The panel is created closed; a test that needs a native window opens it before attaching a
 * region.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "framework/lists/Registration.h"
#include "framework/lists/WindowShape.h"
#include "framework/lists/tests/KeyedBitmap.h"
#include "framework/skin/Registration.h"
#include "framework/skin/TemplateShape.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/ShapeElements.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace window_shape_tests {

using namespace window_test_support;
using keyed_bitmap::keyColor;

constexpr int32_t kBmpWidth = 40;
constexpr int32_t kBmpHeight = 30;

// A key-coloured first column, a cut top-left corner and a scatter of single pixels.
bool keyedAt(int32_t x, int32_t y) {
  // The last term spreads single pixels: (10, 6) gives 70 + 18 = 88, a multiple of 11, so it is
  // keyed, while (11, 6) gives 95 and stays opaque.
  return x == 0 || (x < 8 && y < 8 && x + y < 8) || (x * 7 + y * 3) % 11 == 0;
}

class Shapes : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    registerFrameworkLists();
    controller_ = makeController();
    controller_->setSystem(&system_);
    panel_ = new UPanel(URect(300, 200, 500, 350), 0, "shaped");
    bitmap_ = keyed_bitmap::loadBmp(keyed_bitmap::writeBmp(kBmpWidth, kBmpHeight, &keyedAt));
    ASSERT_EQ(bitmap_->getWidth(), kBmpWidth);
  }
  void TearDown() override {
    // Runs for the panel of the combine test too, which is never opened.
    panel_->close();
    panel_->release();
    bitmap_->release();
    controller_.reset();
    deletePlacement();
  }
  HWND native() const { return panel_->getNativeWindow(); }
  // The window's outline now (a region the caller deletes), or null for none.
  HRGN outline() const {
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first. It
    // answers ERROR for a window without a region, and the unused handle is then deleted here.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(native(), region) == ERROR) {
      DeleteObject(region);
      return nullptr;
    }
    return region;
  }
  SIZE windowSize() const {
    RECT r{};
    GetWindowRect(native(), &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UPanel* panel_ = nullptr;
  UBitmap* bitmap_ = nullptr;
};

TEST_F(Shapes, AKeyedBitmapBecomesTheWindowOutlinePixelForPixel) {
  UIShapeMaker* maker = UIShapeMaker::getInstalled();
  ASSERT_NE(maker, nullptr) << "the lists library installs the region maker";
  CmObject* shape = maker->makeRegion();
  ASSERT_NE(shape, nullptr);
  maker->addMask(shape, bitmap_, keyColor(), 0, UPoint());
  ASSERT_TRUE(panel_->open());
  ASSERT_NE(native(), nullptr);
  panel_->setWindowRegion(static_cast<UWindowRegion*>(shape));
  // The window keeps its own reference to the region, so the one from makeRegion can go while the
  // outline stays in force.
  shape->release();
  HRGN region = outline();
  ASSERT_NE(region, nullptr);
  const SIZE size = windowSize();
  int wrong = 0;
  for (int32_t y = 0; y < size.cy; ++y)
    for (int32_t x = 0; x < size.cx; ++x) {
      // The loop covers the whole window, not just the bitmap: only key pixels are cut out, and
      // everything beyond the 40 x 30 bitmap must stay inside the outline.
      const bool expected = !(x < kBmpWidth && y < kBmpHeight && keyedAt(x, y));
      if (bool(PtInRegion(region, x, y)) != expected) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(PtInRegion(region, 0, 15)) << "the keyed column at the bounding box's edge";
  DeleteObject(region);
  panel_->setWindowRegion(nullptr);
  region = outline();
  EXPECT_EQ(region, nullptr) << "no region: rectangular again";
  if (region) DeleteObject(region);
}

TEST_F(Shapes, ATemplatesShapeBecomesTheRegionTheWindowKeeps) {
  UIWizard* wizard = UIWizard::instance();
  wizard->loadDescriptionText(
      "<skin><resources><bitmap name=\"keyed\" path=\"keyed.bmp\" mask=\"#FF00FF\"/>"
      "<shape name=\"outline\"><area bitmap=\"keyed\" attach=\"right\"/></shape></resources>"
      "<templates><template name=\"shaped\" shape=\"outline\" size=\"0,0,200,150\"/></templates></skin>");
  UIDescription* description = wizard->peekDescription();
  ASSERT_NE(description, nullptr);
  // The element is given the fixture's bitmap directly, so the outline can be checked against
  // keyedAt.
  description->findBitmapElement("keyed")->setBitmap(bitmap_);
  ASSERT_TRUE(panel_->open());
  EXPECT_EQ(makeTemplateShapeRegion("shaped", panel_), nullptr) << "no handle: the window keeps the shape";
  ASSERT_NE(panel_->getWindowRegion(), nullptr);
  EXPECT_EQ(panel_->getWindowRegion(), static_cast<UWindowRegion*>(description->getShape("outline")));
  HRGN region = outline();
  ASSERT_NE(region, nullptr);
  const SIZE size = windowSize();
  // Attached to the right, the bitmap's column 0 lands 40 pixels before the window's right edge: x
  // = 160 in a window 200 wide. The window's own left edge is far from it and stays whole.
  EXPECT_FALSE(PtInRegion(region, size.cx - kBmpWidth, 10)) << "the keyed column, at the right edge";
  EXPECT_TRUE(PtInRegion(region, 0, 10));
  DeleteObject(region);
  // The window lets go of the shape before the wizard, whose description also holds it, is
  // released.
  panel_->setWindowRegion(nullptr);
  UIWizard::releaseInstance();
}

TEST_F(Shapes, ARightAttachedAreaKeepsItsDistanceToTheGrowingEdge) {
  auto* shape = new UWindowShape;
  auto* opaque = new URegion(bitmap_, keyColor());
  const URect box(0, 0, kBmpWidth, kBmpHeight);
  shape->addArea(opaque, UView::kAttachRight, UPoint(-5, 3), &box);
  opaque->release();
  // Not yet on a window, the area is placed against a width of 100: 100 - 40 - 5 = 55.
  EXPECT_EQ(shape->getAreaFrame(0).left, 100 - kBmpWidth - 5) << "placed at the container's edge";
  ASSERT_TRUE(panel_->open());
  panel_->setWindowRegion(shape);
  shape->release();
  // The shape is set once, before the loop. The second pass only resizes the panel, and the shape
  // has to move its area and renew the outline by itself.
  for (int grow : {0, 60}) {
    SCOPED_TRACE(grow);
    if (grow) panel_->setSize(UPoint(200 + grow, 150));
    const SIZE size = windowSize();
    // The offset of -5 keeps the bitmap 5 pixels off the right edge: a window 200 wide puts it at
    // 155, one 260 wide at 215.
    const int32_t left = size.cx - 5 - kBmpWidth;
    EXPECT_EQ(shape->getAreaFrame(0).left, left);
    HRGN region = outline();
    ASSERT_NE(region, nullptr);
    int wrong = 0;
    for (int32_t y = 0; y < kBmpHeight; ++y)
      for (int32_t x = 0; x < kBmpWidth; ++x)
        if (bool(PtInRegion(region, left + x, 3 + y)) == keyedAt(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(PtInRegion(region, 1, 1)) << "the left side is whole";
    DeleteObject(region);
  }
}

// Windows takes over the handle passed to SetWindowRgn, so a region that gave away its own could
// be neither applied again nor queried afterwards. Three applies, by setting, by resizing and by
// hand, are followed by queries on the region itself.
TEST_F(Shapes, EveryApplyHandsTheWindowACopyOfTheRegion) {
  auto* region = new URegion(URect(0, 0, 50, 40));
  ASSERT_TRUE(panel_->open());
  panel_->setWindowRegion(region);
  panel_->setSize(UPoint(220, 160));  // applied again after the resize
  region->applyToWindow(panel_);
  EXPECT_EQ(region->getBounds().right, 50) << "the region's own handle is still its own";
  EXPECT_TRUE(region->contains(UPoint(49, 39)));
  HRGN now = outline();
  ASSERT_NE(now, nullptr);
  RECT box{};
  GetRgnBox(now, &box);
  EXPECT_EQ(box.right, 50);
  EXPECT_EQ(box.bottom, 40);
  EXPECT_NE(now, region->getHandle(false));
  DeleteObject(now);
  panel_->setWindowRegion(nullptr);
  region->release();
}

TEST_F(Shapes, CombineModesAndMasksWithoutKeyPixels) {
  struct Case {
    int mode;
    bool inLeft, inBoth, inRight;
  };
  // Read from the three probes: 0 joins the regions, 1 keeps the overlap, 2 keeps what is in just
  // one of them, 3 takes the second from the first.
  const Case cases[] = {{0, true, true, true},
                        {1, false, true, false},
                        {2, true, false, true},
                        {3, true, false, false},
                        {4, true, true, false}};  // unchanged
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    URegion a(URect(0, 0, 20, 10));
    URegion b(URect(10, 0, 30, 10));
    // a spans x 0 to 20 and b 10 to 30, so x = 5 lies only in a, 15 in both and 25 only in b.
    a.combine(b, c.mode);
    EXPECT_EQ(a.contains(UPoint(5, 5)), c.inLeft);
    EXPECT_EQ(a.contains(UPoint(15, 5)), c.inBoth);
    EXPECT_EQ(a.contains(UPoint(25, 5)), c.inRight);
  }
  URegion moved(URect(0, 0, 4, 4));
  moved.offset(10, 20);
  EXPECT_TRUE(moved.getBounds().equals(URect(10, 20, 14, 24)));
  URegion empty;
  // A region that was never given an area has no handle at all, even when one is asked for with
  // true, and contains no point.
  EXPECT_EQ(empty.getHandle(true), nullptr);
  EXPECT_FALSE(empty.contains(UPoint()));

  // No key pixel: the whole rectangle is opaque, and a shape of it leaves the window whole.
  UBitmap* plain = keyed_bitmap::loadBmp(keyed_bitmap::writeBmp(12, 9, [](int32_t, int32_t) { return false; }));
  URegion full(plain, keyColor());
  EXPECT_TRUE(full.getBounds().equals(URect(0, 0, 12, 9)));
  // makeColorRegion gathers the key pixels, where URegion gathers the others. With no key pixel it
  // still returns a valid handle to an empty region, which the caller deletes.
  HRGN keyPixels = makeColorRegion(plain, keyColor());
  ASSERT_NE(keyPixels, nullptr);
  RECT box{};
  EXPECT_EQ(GetRgnBox(keyPixels, &box), NULLREGION);
  DeleteObject(keyPixels);
  UWindowShape shape;
  auto* area = new URegion(plain, keyColor());
  shape.addArea(area, 0, UPoint());
  area->release();
  // The opaque 12 x 9 area lies within the 100 x 80 outline and cuts nothing out, so the result is
  // still one plain rectangle, reported as SIMPLEREGION.
  HRGN outlineOnly = shape.makeOutline(100, 80);
  EXPECT_EQ(GetRgnBox(outlineOnly, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 100);
  DeleteObject(outlineOnly);
  plain->release();
}

}  // namespace window_shape_tests
