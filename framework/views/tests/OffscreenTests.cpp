/*
 * Checks drawing through an offscreen: a port draws into the one shared bitmap and copies the
 * result to the window when the port ends, or draws directly if another offscreen holds that
 * bitmap. While attached, an offscreen is the serving device of its view and has to withdraw
 * itself when it ends. The tests draw black shapes in view coordinates and look for the marked
 * pixels on a canvas in window coordinates. Screen devices and offscreens on a bitmap of their own
 * are checked as well.
 */
#include <gtest/gtest.h>

#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace offscreen_test {

// A window drawing into the canvas with two sub-views, and a 64 x 64 shared bitmap.
class OffscreenRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(createSharedOffscreenBitmap(64, 64));
    window->setDrawDevice(device);
    window->addSubView(left);
    window->addSubView(right);
  }
  // The rig's own objects are released before the counts are read, so an offscreen or a GDI object
  // still counted was left over by the test.
  void TearDown() override {
    device->release();
    window->release();
    deleteSharedOffscreenBitmap();
    EXPECT_EQ(UOffscreen::getLiveCount(), 0);
    EXPECT_EQ(gdi.created(), gdi.deleted()) << "every context and object made was deleted";
  }

  GdiDelta gdi;
  DibCanvas canvas;
  UWindow* window = new UWindow(URect(0, 0, 64, 64), nullptr);
  UView* left = new UView(URect(0, 0, 20, 20), "view");
  UView* right = new UView(URect(30, 10, 60, 40), "view");
  // Members are initialised in the order of declaration, so the canvas has to stand above this
  // line for its context to exist.
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
};

TEST_F(OffscreenRig, BufferedDrawingReachesTheWindowWhenThePortEnds) {
  {
    // adopt takes over the reference from new, so nothing here releases the offscreen. The inner
    // braces matter: the copy to the window happens when the port ends.
    UDrawPort port(right, CmRef<UOffscreen>::adopt(new UOffscreen(right, URect(0, 0, 30, 30))), nullptr, 0);
    ASSERT_TRUE(port.isOffscreenAttached());
    EXPECT_EQ(right->getServingDevice(), port.getDevice());
    port.eraseRect(URect(0, 0, 30, 30));
    port.setBrushColor(0);
    port.fillRect(URect(2, 2, 6, 5));
    EXPECT_TRUE(canvas.marked().empty()) << "nothing on the window before the copy";
  }
  // The view's origin is (30, 10), so the fill (2, 2, 6, 5) arrives at (32, 12, 36, 15). The
  // erased remainder doesn't count as marked.
  EXPECT_EQ(canvas.marked(), rectPixels(32, 12, 36, 15));
  EXPECT_EQ(right->getServingDevice(), nullptr);
}

TEST_F(OffscreenRig, UpdateRectangleLimitsTheCopy) {
  const URect update(0, 0, 3, 30);
  {
    UDrawPort port(right, CmRef<UOffscreen>::adopt(new UOffscreen(right, URect(0, 0, 30, 30))), &update, 0);
    port.eraseRect(URect(0, 0, 30, 30));
    port.setBrushColor(0);
    port.fillRect(URect(0, 0, 10, 2));
  }
  // The fill is ten pixels wide but the update area only three, so x stops at 30 + 3 = 33.
  EXPECT_EQ(canvas.marked(), rectPixels(30, 10, 33, 12));
}

TEST_F(OffscreenRig, ASecondOffscreenDrawsDirectly) {
  auto* outer = new UOffscreen(left, URect(0, 0, 20, 20));
  // This offscreen now holds the shared bitmap, so the port below can't attach and falls back to
  // the window's device.
  ASSERT_TRUE(outer->attachSharedBitmap());
  {
    UDrawPort port(right, CmRef<UOffscreen>::adopt(new UOffscreen(right, URect(0, 0, 30, 30))), nullptr, 0);
    EXPECT_FALSE(port.isOffscreenAttached());
    EXPECT_EQ(port.getDevice(), device);
    port.setBrushColor(0);
    port.fillRect(URect(-5, -5, 40, 3));
    // Direct drawing is visible while the port is still open. The port has to clip by itself: (-5,
    // -5, 40, 3) is cut to the 30 pixels of the view's width and the top three rows.
    EXPECT_EQ(canvas.marked(), rectPixels(30, 10, 60, 13)) << "clipped to the view's area";
  }
  outer->release();
}

TEST_F(OffscreenRig, AttachAndDetachInEitherOrder) {
  for (bool olderEndsFirst : {false, true}) {
    auto* older = new UOffscreen(left, URect(0, 0, 20, 20));
    ASSERT_TRUE(older->attachSharedBitmap());
    EXPECT_EQ(left->getServingDevice(), older);
    auto* younger = new UOffscreen(right, URect(0, 0, 10, 10));
    EXPECT_FALSE(younger->attachSharedBitmap());
    // A failed attach doesn't end the offscreen; it lives on and can try again once the bitmap is
    // free.
    EXPECT_EQ(UOffscreen::getLiveCount(), 2);
    if (olderEndsFirst) {
      older->release();
      EXPECT_EQ(left->getServingDevice(), nullptr) << "no pointer to the ended offscreen";
      EXPECT_TRUE(younger->attachSharedBitmap()) << "the shared bitmap is free again";
      EXPECT_EQ(right->getServingDevice(), younger);
      younger->release();
      EXPECT_EQ(right->getServingDevice(), nullptr);
    } else {
      younger->release();
      // An offscreen that never attached may not clear the serving device of another when it ends.
      EXPECT_EQ(left->getServingDevice(), older) << "the younger one leaves it alone";
      older->release();
      EXPECT_EQ(left->getServingDevice(), nullptr);
    }
    EXPECT_EQ(UOffscreen::getLiveCount(), 0);
  }
}

TEST_F(OffscreenRig, AttachLimits) {
  auto* wide = new UOffscreen(right, URect(0, 0, 40, 10));  // area right 70 > 64
  EXPECT_FALSE(wide->attachSharedBitmap());
  wide->release();
  // TearDown calls this again, by then with no bitmap left.
  deleteSharedOffscreenBitmap();
  auto* none = new UOffscreen(left, URect(0, 0, 5, 5));
  EXPECT_FALSE(none->attachSharedBitmap()) << "no shared bitmap";
  none->release();

  UOffscreen empty;
  EXPECT_TRUE(empty.copyTo(device, nullptr, 0)) << "an empty area copies nothing";
  // The missing device is refused even though the area is empty, so that check doesn't depend on
  // there being something to copy.
  EXPECT_FALSE(empty.copyTo(nullptr, nullptr, 0));
}

TEST_F(OffscreenRig, CopyModeTwoCombinesByNotXor) {
  // Green, so that a plain copy of the white fill would show as a change.
  canvas.clear(0x00FF00);
  {
    UDrawPort port(right, CmRef<UOffscreen>::adopt(new UOffscreen(right, URect(0, 0, 4, 4))), nullptr, 2);
    port.setBrush(UBrush(UColor::UColorFromRGB(0xFFFFFF)));
    port.fillRect(URect(0, 0, 4, 4));
  }
  // not (destination xor white) = destination.
  EXPECT_EQ(canvas.at(31, 11), 0x00FF00u);
  EXPECT_EQ(canvas.at(30, 10), 0x00FF00u);
}

TEST_F(OffscreenRig, BitmapOffscreenPaintsItsBitmap) {
  UBitmap* target = UBitmap::createDibSection(8, 8);
  std::fill(target->bits(), target->bits() + 64, 0xFFFFFFu);
  auto* offscreen = new UOffscreen(target);
  EXPECT_EQ(offscreen->getMaxCoordinate(), 18);
  EXPECT_EQ(offscreen->getMinCoordinate(), -5);
  offscreen->setBrushColor(0);
  offscreen->fillRect(URect(1, 1, 3, 2));
  // Drawing alone doesn't set the flag; the bitmap counts as changed once the offscreen has ended.
  EXPECT_FALSE(target->isChanged());
  offscreen->release();
  // GDI may batch its drawing, so it is flushed before the pixels are read straight from memory.
  GdiFlush();
  EXPECT_TRUE(target->isChanged());
  // Eight pixels to a row: 1 * 8 + 1 = 9 is the fill's first pixel at (1, 1). The mask leaves out
  // the unused top byte.
  EXPECT_EQ(target->bits()[9] & 0xFFFFFF, 0u);
  EXPECT_EQ(target->bits()[0] & 0xFFFFFF, 0xFFFFFFu);
  target->release();
}

TEST(UScreen, DrawsIntoAGivenContextAndServesItsWindow) {
  DibCanvas canvas;
  UWindow window(URect(0, 0, 64, 64), nullptr);
  auto* screen = new UScreen(&window, canvas.dc());
  EXPECT_TRUE(screen->isKindOf("UPhysicalDrawDevice"));
  EXPECT_EQ(window.getServingDevice(), screen);
  UPoint offset;
  UPhysicalDrawDevice* answered = window.getDrawDevice(offset);
  EXPECT_EQ(answered, screen);
  // getDrawDevice answers with a reference that the caller has to release, even for a device that
  // already exists.
  answered->release();
  screen->setBrushColor(0);
  screen->fillRect(URect(0, 0, 2, 2));
  EXPECT_EQ(canvas.at(1, 1), 0u);
  screen->release();
  EXPECT_EQ(window.getServingDevice(), nullptr);
}

TEST(UScreen, DesktopPortDrawsOnTheDisplayContext) {
  GdiDelta gdi;
  {
    // The cast picks the desktop constructor, which a bare null pointer would not name.
    UDrawPort port(static_cast<UDesktop*>(nullptr));
    ASSERT_NE(port.getDevice(), nullptr);
    EXPECT_NE(port.getDevice()->getDC(), nullptr);
    URect clip;
    port.getClipRect(clip);
    const URect screen = UDesktop::getScreenRect();  // the desktop's rectangle
    EXPECT_EQ(clip.getWidth(), screen.getWidth());
    EXPECT_EQ(clip.getHeight(), screen.getHeight());
    // Drawing with not-xor undoes itself: not (not (d xor p) xor p) = d, so two frames at the same
    // place leave the real display unchanged.
    port.getPen()->mode = UPen::kNotXor;
    port.frameRect(URect(10, 10, 50, 40));
    port.frameRect(URect(10, 10, 50, 40));  // drawn twice: the display is as it was
  }
  // Counted after the port has ended, because it holds the display context until then.
  EXPECT_EQ(gdi.created(), gdi.deleted());
}

}  // namespace offscreen_test
