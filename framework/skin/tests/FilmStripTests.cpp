/*
 * Checks how a picture is cut into frames or shown through a rectangle, with the pixels staying in
 * the shared picture. In the drawing tests colours encode columns or rows, so a wrong offset
 * appears as a wrong colour. Strips, sections and their clones hold references on the picture,
 * which counts taken before and after confirm.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/tests/DrawFixture.h"

namespace film_strip_test {

TEST(UFilmStrip, FramesOfAHundredPixelStrip) {
  auto* source = new UDIBitmap(UPoint(100, 10), 32, nullptr);
  UFilmStrip strip(source, 3, 1, 40, 0);
  // 100 / 3 rounds down to 33, so the frames start at 0, 33 and 66 and end at 99; the last pixel
  // column belongs to no frame.
  EXPECT_EQ(strip.getWidth(), 33);
  EXPECT_EQ(strip.getHeight(), 10);
  const int lefts[3] = {0, 33, 66};
  for (int i = 0; i < 3; ++i) {
    URect r;
    strip.getFrameRect(i, r);
    EXPECT_EQ(r.left, lefts[i]);
    EXPECT_EQ(r.right, lefts[i] + 33);
    EXPECT_EQ(r.bottom, 10);
  }
  strip.setFrame(2);
  EXPECT_EQ(strip.getOffset().x, 66);

  UFilmStrip vertical(source, 0, 0, 0, 0);
  // A count of 0 is taken as one frame covering the whole picture.
  EXPECT_EQ(vertical.getFrameCount(), 1);
  EXPECT_EQ(vertical.getWidth(), 100);
  EXPECT_EQ(vertical.getHeight(), 10);
  source->release();
}

TEST(UFilmStrip, FrameForValue) {
  auto* source = new UDIBitmap(UPoint(10, 50), 32, nullptr);
  UFilmStrip strip(source, 5, 0, 0, 0);
  source->release();
  struct Case {
    double value;
    int frame;
  };
  // With five frames the expected frame is value * 4 rounded to the nearest: 0.124 gives 0.496 and
  // frame 0, 0.125 gives 0.5 and frame 1. Values outside 0 to 1 end at the last or first frame.
  for (const Case& c : {Case{0.124, 0}, Case{0.125, 1}, Case{0.5, 2}, Case{1.7, 4}, Case{-3, 0}}) {
    URect r;
    strip.getFrameRectForValue(c.value, r);
    EXPECT_EQ(r.top, c.frame * 10) << c.value;
  }
}

TEST(UFilmStrip, DrawsTheCurrentFrameAndCountsReferences) {
  auto* source = new UDIBitmap(UPoint(6, 2), 24, nullptr);
  source->setAlpha(-1);
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 2; ++y) source->rowAt(y)[x * 3 + 2] = uint8_t(x * 40);  // red
  const int before = source->getRefCount();
  auto* strip = new UFilmStrip(source, 3, 1, 0, 1);
  auto* copy = static_cast<UFilmStrip*>(strip->clone());
  EXPECT_EQ(copy->getOffset().x, 2);
  EXPECT_EQ(source->getRefCount(), before + 2);

  DibCanvas canvas(4, 2);
  UPhysicalDrawDevice device(canvas.dc());
  device.drawBitmapAt(copy, UPoint(1, 0), 0);
  // Frame 1 spans columns 2 and 3, whose red is 80 and 120. Drawn at x = 1 it fills x = 1 and 2,
  // and x = 3 keeps the white background.
  EXPECT_EQ(canvas.at(1, 0), 80u << 16);
  EXPECT_EQ(canvas.at(2, 1), 120u << 16);
  EXPECT_EQ(canvas.at(3, 0), 0xFFFFFFu);
  canvas.clear();
  EXPECT_TRUE(strip->drawFrame(device, UPoint(0, 0), 2, 0));
  EXPECT_EQ(canvas.at(0, 0), 160u << 16);
  EXPECT_EQ(canvas.at(2, 0), 0xFFFFFFu);
  copy->release();
  strip->release();
  EXPECT_EQ(source->getRefCount(), before);
  source->release();
}

TEST(UBitmapSection, OffsetsAndReferences) {
  auto* source = new UDIBitmap(UPoint(40, 50), 24, nullptr);
  source->setAlpha(-1);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = source->rowAt(y) + x * 3;
      p[2] = uint8_t(x);
      p[1] = uint8_t(y);
    }
  const int before = source->getRefCount();
  auto* section = new UBitmapSection(source, URect(20, 30, 35, 45));
  EXPECT_EQ(section->getWidth(), 15);
  URect r;
  section->getRect(r);
  EXPECT_EQ(r.right, 15);
  auto* copy = static_cast<UBitmapSection*>(section->clone());
  EXPECT_EQ(source->getRefCount(), before + 2);

  DibCanvas canvas(10, 10);
  UPhysicalDrawDevice device(canvas.dc());
  EXPECT_TRUE(copy->draw(device, URect(0, 0, 10, 10), URect(0, 0, 10, 10), 0));
  // GDI may queue drawing calls, so they are flushed before the pixels are read from memory.
  GdiFlush();
  // Section pixel (0, 0) is picture pixel (20, 30), and red and green there hold those two
  // numbers; (9, 9) is (29, 39).
  EXPECT_EQ(canvas.at(0, 0), (20u << 16) | (30u << 8));
  EXPECT_EQ(canvas.at(9, 9), (29u << 16) | (39u << 8));

  // Copies into a section land at its offset.
  auto* dot = new UDIBitmap(UPoint(1, 1), 24, nullptr);
  dot->fill(UColor(0, 0, 0xFFFF));
  EXPECT_TRUE(copy->copyFromBitmap(dot, URect(0, 0, 1, 1), URect(1, 2, 2, 3)));
  // Section point (1, 2) is picture point (21, 32), and the blue byte changes in the shared
  // picture itself.
  EXPECT_EQ(source->rowAt(32)[21 * 3], 255);
  dot->release();
  copy->release();
  section->release();
  EXPECT_EQ(source->getRefCount(), before);
  source->release();
}

}  // namespace film_strip_test
