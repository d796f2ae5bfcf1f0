/*
 * Draws small bitmaps onto a memory canvas and compares single pixels with computed colours,
 * covering colour keys, constant and per-pixel alpha, the disabled look, resources, icons and draw
 * batches. Each case runs twice, once with the image library and once with the fallback code, and
 * both have to give the same picture apart from one rounding step in alpha blending. The library
 * switch and the application scheme are process-wide, so the fixture resets both after each case.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "framework/skin/DIBitmap.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/DrawFixture.h"

namespace bitmap_draw_test {

// Every case runs with the image library, and with its addresses forced null.
class BitmapDraw : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter is true for the run without the library, which is why the expectations test
  // !GetParam() for its presence.
  void SetUp() override { UBitmap::forceImageLibraryMissing(GetParam()); }
  void TearDown() override {
    UBitmap::forceImageLibraryMissing(false);
    UScheme::setApplicationScheme(nullptr);
  }
};

// A 24-bit picture without constant alpha: drawn the ordinary way.
UDIBitmap* opaque24(int32_t w, int32_t h, uint32_t rgb) {
  auto* b = new UDIBitmap(UPoint(w, h), 24, nullptr);
  b->setAlpha(-1);
  // Multiplying by 257 widens an 8-bit channel to 16 bits by repeating the byte: 0x33 becomes
  // 0x3333 and 0xFF becomes 0xFFFF.
  b->fill(UColor(int((rgb >> 16) & 0xFF) * 257, int((rgb >> 8) & 0xFF) * 257, int(rgb & 0xFF) * 257));
  return b;
}

// Writes the bytes in the order blue, green, red that 24-bit bitmaps use. The coordinates are not
// checked, so they have to lie inside the picture.
void setPixel24(UDIBitmap& b, int32_t x, int32_t y, uint32_t rgb) {
  uint8_t* p = b.rowAt(y) + x * 3;
  p[0] = uint8_t(rgb);
  p[1] = uint8_t(rgb >> 8);
  p[2] = uint8_t(rgb >> 16);
}

TEST_P(BitmapDraw, KeyColourInModeZeroAndTheSchemeColourInModeThree) {
  EXPECT_EQ(UBitmap::hasTransparentBlt(), !GetParam());
  for (int mode : {0, 3}) {
    DibCanvas canvas(8, 4);
    canvas.clear(0x0000FF);
    UDIBitmap* b = opaque24(4, 2, 0x336699);
    // The picture is drawn at (2, 1), so this key pixel lands on canvas (3, 1) and the red one set
    // next, at (2, 1), lands on (4, 2).
    setPixel24(*b, 1, 0, 0x00FF00);
    setPixel24(*b, 2, 1, 0xFF0000);
    if (mode == 0) b->setKeyColor(UColor(0, 0xFFFF, 0));
    else {
      auto* scheme = new UScheme;
      scheme->setTransparentColor(UColor(0, 0xFFFF, 0));
      UScheme::setApplicationScheme(scheme);
      // Drops the creating reference; the scheme stays installed for the draws below and is
      // removed in TearDown().
      scheme->release();
    }
    UPhysicalDrawDevice device(canvas.dc());
    if (mode == 3) {
      // Without a key colour (or a mask kept from keyed drawing) mode 0 is opaque.
      EXPECT_TRUE(b->draw(device, URect(0, 0, 4, 2), URect(2, 1, 6, 3), 0));
      EXPECT_EQ(canvas.at(3, 1), 0x00FF00u);
      canvas.clear(0x0000FF);
    }
    EXPECT_TRUE(b->draw(device, URect(0, 0, 4, 2), URect(2, 1, 6, 3), mode));
    // GDI may batch its drawing calls, so they are flushed before the canvas memory is read
    // directly.
    GdiFlush();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        uint32_t expected = 0x0000FF;
        if (x >= 2 && x < 6 && y >= 1 && y < 3) expected = 0x336699;
        if (x == 3 && y == 1) expected = 0x0000FF;  // the key pixel
        if (x == 4 && y == 2) expected = 0xFF0000;
        EXPECT_EQ(canvas.at(x, y), expected) << "mode " << mode << " at " << x << "," << y;
      }
    b->release();
  }
}

TEST_P(BitmapDraw, ConstantAndPixelAlpha) {
  DibCanvas canvas(4, 2);
  canvas.clear(0xC8C8C8);
  UDIBitmap* black = opaque24(4, 2, 0);
  black->setAlpha(128);
  UPhysicalDrawDevice device(canvas.dc());
  // An alpha of 0 passed here overrides the 128 set on the bitmap. The call still returns true, as
  // drawing nothing is no failure.
  EXPECT_TRUE(black->drawAlpha(device, URect(0, 0, 4, 2), URect(0, 0, 4, 2), 0));
  EXPECT_EQ(canvas.at(0, 0), 0xC8C8C8u) << "alpha 0 draws nothing";
  EXPECT_TRUE(black->draw(device, URect(0, 0, 4, 2), URect(0, 0, 4, 2), 0));
  // (128 * 0 + 127 * 200) >> 8 = 99; the library rounds 200 * 127 / 255 up.
  const uint32_t blended = canvas.at(1, 1) & 0xFF;
  // The fallback shifts by 8 and has to give exactly 99, while the library's rounding may also
  // give 100.
  if (GetParam()) EXPECT_EQ(blended, 99u);
  else EXPECT_TRUE(blended == 99u || blended == 100u) << blended;
  black->release();

  // Premultiplied pixels: alpha 0 leaves the destination, alpha 255 replaces it.
  canvas.clear(0x102030);
  auto* pixels = new UDIBitmap(UPoint(2, 1), 32, nullptr);
  // Alpha is the top byte of each word. Premultiplied channels may not exceed it, which holds for
  // both 0x00 and 0xFF.
  const uint32_t words[2] = {0x00000000, 0xFFABCDEF};
  std::memcpy(pixels->rowAt(0), words, 8);
  EXPECT_TRUE(pixels->draw(device, URect(0, 0, 2, 1), URect(0, 0, 2, 1), 0));
  EXPECT_EQ(canvas.at(0, 0), 0x102030u);
  EXPECT_EQ(canvas.at(1, 0), 0xABCDEFu);
  pixels->release();
}

TEST_P(BitmapDraw, DisabledLook) {
  DibCanvas canvas(4, 2);
  canvas.clear(0);
  UDIBitmap* white = opaque24(3, 2, 0xFFFFFF);
  setPixel24(*white, 2, 0, 0x00FF00);
  white->setKeyColor(UColor(0, 0xFFFF, 0));
  UPhysicalDrawDevice device(canvas.dc());
  // White: grey (255 * 3) / 33 = 23 at alpha 80, premultiplied 23 * 80 >> 8 = 7 over black.
  EXPECT_TRUE(white->draw(device, URect(0, 0, 3, 2), URect(0, 0, 3, 2), 5));
  // The grey value 7 fills all three channels, hence 0x070707.
  EXPECT_EQ(canvas.at(0, 0), 0x070707u);
  EXPECT_EQ(canvas.at(1, 1), 0x070707u);
  EXPECT_EQ(canvas.at(2, 0), 0u) << "the key pixel stays transparent";
  // Column 3 lies outside the destination, which is only three pixels wide, so it keeps the
  // cleared black.
  EXPECT_EQ(canvas.at(3, 0), 0u);
  white->release();
}

TEST_P(BitmapDraw, ResourceBitmapAndAMissingOne) {
  UBitmapResource resource(2001, nullptr);
  ASSERT_EQ(resource.getWidth(), 6);
  EXPECT_EQ(resource.getHeight(), 4);
  DibCanvas canvas(8, 6);
  UPhysicalDrawDevice device(canvas.dc());
  EXPECT_TRUE(resource.draw(device, URect(0, 0, 6, 4), URect(1, 1, 7, 5), 0));
  GdiFlush();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(canvas.at(x + 1, y + 1), uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | 200)
          << x << "," << y;

  UBitmapResource missing(999, nullptr);
  EXPECT_EQ(missing.getWidth(), 0);
  EXPECT_EQ(missing.getHandle(), nullptr);
  canvas.clear();
  EXPECT_TRUE(missing.draw(device, URect(0, 0, 4, 3), URect(2, 2, 6, 5), 0));
  // A bitmap that could not be loaded draws a black frame one pixel thick. Of the 4 x 3 = 12
  // pixels, the 2 x 1 inner ones stay untouched, which leaves 10.
  const PixelSet frame = canvas.marked();
  PixelSet expected = rectPixels(2, 2, 6, 5);
  const PixelSet inner = rectPixels(3, 3, 5, 4);
  for (const auto& p : inner) expected.erase(p);
  EXPECT_EQ(frame, expected);
  for (const auto& p : frame) EXPECT_EQ(canvas.at(p.first, p.second), 0u);
}

TEST_P(BitmapDraw, StandardIcons) {
  UIconBitmap question(0);
  EXPECT_NE(question.getIcon(), nullptr);
  EXPECT_GT(question.getWidth(), 0);
  ASSERT_NE(question.getKeyColor(), nullptr);
  // Green at full strength is the key colour that the icon bitmap sets for itself.
  EXPECT_EQ(question.getKeyColor()->getGreen(), 0xFFFF);
  UIconBitmap none(3);
  EXPECT_EQ(none.getIcon(), nullptr);
  DibCanvas canvas(4, 4);
  UPhysicalDrawDevice device(canvas.dc());
  // Without an icon or pixels it draws as a plain bitmap: a black frame.
  EXPECT_TRUE(none.draw(device, URect(0, 0, 4, 4), URect(0, 0, 4, 4), 0));
  EXPECT_EQ(canvas.at(0, 0), 0u);
}

TEST_P(BitmapDraw, ADrawBatchSharesOneContextAndLetsItsBitmapGo) {
  UDIBitmap* a = opaque24(4, 2, 0x102030);
  UDIBitmap* b = opaque24(4, 2, 0x405060);
  a->setKeyColor(UColor(0x1010, 0x2020, 0x3030));  // keyed: the mask path needs the bitmap free
  DibCanvas canvas(16, 2);
  UPhysicalDrawDevice device(canvas.dc());
  {
    // The batch lasts until the end of this block. Draws of other bitmaps in between, keyed draws
    // and stretched ones have to work while it is open.
    UBitmapDrawBatch batch(a);
    UBitmapDrawBatch other(b);  // a second bitmap while one is open: no batch
    device.drawBitmap(b, URect(0, 0, 4, 2), URect(0, 0, 4, 2), 0);
    // Each pixel matches the key, so nothing is painted and the white canvas shows through at (5,
    // 1).
    device.drawBitmap(a, URect(0, 0, 4, 2), URect(4, 0, 8, 2), 0);
    a->clearKeyColor();
    device.drawBitmap(a, URect(0, 0, 2, 2), URect(8, 0, 10, 2), 0);
    // Two source columns fill four on the canvas, so x = 13 is the last painted column.
    device.drawBitmap(a, URect(0, 0, 2, 2), URect(10, 0, 14, 2), 0);  // stretched
  }
  EXPECT_EQ(canvas.at(0, 0), 0x405060u);
  EXPECT_EQ(canvas.at(5, 1), 0xFFFFFFu);  // all key colour
  EXPECT_EQ(canvas.at(8, 0), 0x102030u);
  EXPECT_EQ(canvas.at(13, 1), 0x102030u);
  // Closed, the bitmap can be selected elsewhere again.
  a->fill(UColor(0xFFFF, 0, 0));
  canvas.clear();
  device.drawBitmap(a, URect(0, 0, 4, 2), URect(0, 0, 4, 2), 0);
  EXPECT_EQ(canvas.at(3, 1), 0xFF0000u);
  a->release();
  b->release();
}

// The value false runs with the library and true with the fallbacks, matching the argument of
// forceImageLibraryMissing().
INSTANTIATE_TEST_SUITE_P(Link, BitmapDraw, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Fallbacks" : "ImageLibrary";
                         });

}  // namespace bitmap_draw_test
