/*
 * Checks the pixels of DIB bitmaps directly in memory: row layout, reuse of freed pixels,
 * palettes, alpha and key colour, partial copies, turns and cloning. Small helpers make 32-bit
 * bitmaps and read or write single pixels as 0xAARRGGBB words through rowAt, which hides that rows
 * are stored bottom-up. Most expected values are worked out by hand or from a simple formula. Kept
 * pixels are shared by the whole program, so the test of their reuse empties that store before and
 * after.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/skin/DIBitmap.h"
#include "framework/views/Palette.h"

namespace dibitmap_test {

// The caller owns the bitmap and has to release it.
UDIBitmap* full(int32_t w, int32_t h) { return new UDIBitmap(UPoint(w, h), 32, nullptr); }

// The address of a pixel's first byte, for depths of whole bytes. At 1 bit the division gives 0,
// so the answer is the start of the row whatever x is.
uint8_t* at(UDIBitmap& b, int32_t x, int32_t y) {
  return b.rowAt(y) + x * (b.getBitsPerPixel() / 8);
}

// Reads four bytes, so it suits 32-bit bitmaps only. Copying them avoids reading through a cast
// pointer.
uint32_t word(UDIBitmap& b, int32_t x, int32_t y) {
  uint32_t v;
  std::memcpy(&v, at(b, x, y), 4);
  return v;
}

void put(UDIBitmap& b, int32_t x, int32_t y, uint32_t v) { std::memcpy(at(b, x, y), &v, 4); }

TEST(UDIBitmap, RowBytesAndDepths) {
  UDibPalette palette(2);
  struct Case {
    int depth, width, rowBytes;
  };
  // Rows are padded to a multiple of 4 bytes: 33 pixels of 1 bit need 5 bytes and take 8, and 5
  // pixels of 24 bits need 15 and take 16.
  for (const Case& c : {Case{1, 33, 8}, Case{4, 3, 4}, Case{8, 5, 8}, Case{16, 3, 8},
                        Case{24, 5, 16}, Case{32, 3, 12}}) {
    UDIBitmap b(UPoint(c.width, 2), c.depth, &palette);
    ASSERT_NE(b.getBits(), nullptr) << c.depth;
    EXPECT_EQ(b.getRowBytes(), c.rowBytes) << c.depth;
    EXPECT_EQ(b.getBitsPerPixel(), c.depth);
    // Rows are bottom-up: the top row is the last in memory.
    EXPECT_EQ(b.rowAt(0), b.getBits() + c.rowBytes);
  }
  // A depth that is not supported leaves the bitmap without pixels, and so does 8 bits without a
  // palette, so getBits has to be checked.
  for (int depth : {0, 2, 7, 15, 31, 33}) {
    UDIBitmap b(UPoint(4, 4), depth, &palette);
    EXPECT_EQ(b.getBits(), nullptr) << depth;
  }
  UDIBitmap noPalette(UPoint(4, 4), 8, nullptr);
  EXPECT_EQ(noPalette.getBits(), nullptr);
}

// A large true-colour bitmap's pixels are kept for the next of its size: it starts cleared, and
// a bitmap of another depth or size gets pixels of its own.
TEST(UDIBitmap, KeptPixelsOfAFreedBitmapComeBackCleared) {
  // Pixels kept from an earlier bitmap of this size could otherwise be handed out here and upset
  // the address comparisons.
  UDIBitmap::releaseRecycledPixels();
  auto* first = new UDIBitmap(UPoint(512, 256), 32, nullptr);
  // Marks every byte, so that the zeros counted later prove a clearing and not merely untouched
  // memory.
  std::memset(first->getBits(), 0xAB, size_t(first->getRowBytes()) * 256);
  uint8_t* kept = first->getBits();
  first->release();
  // Same size but 24 bits, and made while the freed pixels are waiting: it must not take them, or
  // they would not be there for next.
  UDIBitmap other(UPoint(512, 256), 24, nullptr);
  EXPECT_NE(other.getBits(), kept);
  UDIBitmap next(UPoint(512, 256), 32, nullptr);
  ASSERT_EQ(next.getBits(), kept) << "the freed one's pixels";
  const size_t bytes = size_t(next.getRowBytes()) * 256;
  EXPECT_EQ(std::count(next.getBits(), next.getBits() + bytes, uint8_t(0)), ptrdiff_t(bytes));
  EXPECT_NE(next.getHandle(), nullptr);
  BITMAP shape{};
  ASSERT_EQ(GetObjectA(next.getHandle(), sizeof shape, &shape), int(sizeof shape));
  EXPECT_EQ(shape.bmWidth, 512);
  EXPECT_EQ(shape.bmBitsPixel, 32);
  UDIBitmap::releaseRecycledPixels();
}

TEST(UDIBitmap, PaletteReadBack) {
  UDibPalette sixteen(16);
  sixteen.setColorValue(3, 0x123456);
  UDIBitmap b(UPoint(2, 2), 8, &sixteen);
  UDibPalette* back = b.getPalette();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getColorCount(), 16);
  EXPECT_EQ(back->getColorValue(3), 0x123456u);
  back->release();
  // A colours-used count of 0 means the whole table.
  UDIBitmap all(UPoint(2, 2), 8, &sixteen);
  // Zeroes the count in the bitmap's own header, so the read has to fall back on all 256 entries
  // that 8 bits can address.
  const_cast<BITMAPINFO*>(all.getInfo())->bmiHeader.biClrUsed = 0;
  back = all.getPalette();
  EXPECT_EQ(back->getColorCount(), 256);
  back->release();
  UDIBitmap* deep = full(2, 2);
  EXPECT_EQ(deep->getPalette(), nullptr);
  deep->release();
}

TEST(UDIBitmap, AlphaKeyColourAndFill) {
  UDIBitmap* b = full(2, 1);
  put(*b, 0, 0, 0x80326496);  // blue 150, green 100, red 50, alpha 128
  // Each colour becomes colour * 128 / 255: red 50 gives 25 (0x19), green 100 gives 50 (0x32) and
  // blue 150 gives 75 (0x4B). Alpha stays at 0x80.
  b->premultiplyAlpha();
  EXPECT_EQ(word(*b, 0, 0), 0x8019324Bu);
  put(*b, 1, 0, 0x00FFFFFF);
  b->premultiplyAlpha();
  EXPECT_EQ(word(*b, 1, 0), 0u);

  // hasKeyColor holds for every 32-bit bitmap.
  EXPECT_TRUE(b->hasKeyColor());
  // Colour components have 16 bits here, so 0xFFFF is full red; the fill also sets the alpha byte
  // to 255.
  b->fill(UColor(0xFFFF, 0, 0));
  EXPECT_EQ(word(*b, 0, 0), 0xFFFF0000u);
  put(*b, 1, 0, 0xFF00FF00);
  // -1 stands for no constant alpha. The key colour is then only remembered, while with 255 the
  // matching green pixel is cleared to 0, alpha included.
  b->setAlpha(-1);
  b->setKeyColor(UColor(0, 0xFFFF, 0));
  EXPECT_NE(b->getKeyColor(), nullptr);
  EXPECT_EQ(word(*b, 1, 0), 0xFF00FF00u) << "without a constant alpha no pixel changes";
  b->setAlpha(255);
  b->setKeyColor(UColor(0, 0xFFFF, 0));
  EXPECT_EQ(word(*b, 1, 0), 0u);
  EXPECT_EQ(word(*b, 0, 0), 0xFFFF0000u);
  // Dropping the key colour makes the cleared pixel opaque again; only its alpha byte is checked.
  b->clearKeyColor();
  EXPECT_EQ(word(*b, 1, 0) >> 24, 255u);
  b->release();

  UDibPalette palette(2);
  UDIBitmap eight(UPoint(2, 2), 8, &palette);
  EXPECT_FALSE(eight.hasKeyColor());
}

TEST(UDIBitmap, CopyPart) {
  UDIBitmap* b = full(4, 3);
  // Each pixel gets its own value, with an alpha byte of 0x10 to 0x40 by column, so a shifted copy
  // or a changed alpha shows.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) put(*b, x, y, uint32_t(0x10000000 * (x + 1)) | uint32_t(y * 16 + x));
  EXPECT_EQ(b->copyPart(URect(10, 10, 20, 20)), nullptr);
  b->setAlpha(77);
  // The rectangle reaches past the 4 by 3 bitmap and is clipped to x 2 to 3 and y 1 to 2, giving 2
  // by 2.
  auto* part = static_cast<UDIBitmap*>(b->copyPart(URect(2, 1, 9, 9)));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->getWidth(), 2);
  EXPECT_EQ(part->getHeight(), 2);
  EXPECT_EQ(part->getAlpha(), 77);
  // Alpha bytes stay as they were.
  EXPECT_EQ(word(*part, 0, 0), word(*b, 2, 1));
  EXPECT_EQ(word(*part, 1, 1), word(*b, 3, 2));
  part->release();

  UDibPalette palette(4);
  palette.setColorValue(2, 0xABCDEF);
  UDIBitmap eight(UPoint(3, 2), 8, &palette);
  *at(eight, 2, 1) = 2;
  // Starts at x = 1, so the marked pixel at source x = 2 is at x = 1 in the part. The palette has
  // to come along for its index to keep its colour.
  auto* small = static_cast<UDIBitmap*>(eight.copyPart(URect(1, 1, 3, 2)));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(*at(*small, 1, 0), 2);
  UDibPalette* back = small->getPalette();
  EXPECT_EQ(back->getColorValue(2), 0xABCDEFu);
  back->release();
  small->release();
  b->release();
}

TEST(UDIBitmap, QuarterTurnsAndRotation) {
  UDIBitmap* source = full(3, 2);
  // Numbers the pixels 1 2 3 in the top row and 4 5 6 below, so each expected table can be read as
  // a picture.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) put(*source, x, y, uint32_t(y * 3 + x + 1));
  UDIBitmap* tall = full(2, 3);
  UDIBitmap* flat = full(3, 2);
  UDIBitmap::copyRotated90Ccw(*tall, *source);
  // Counter-clockwise: source (x, y) goes to (y, W - 1 - x).
  const uint32_t ccw[3][2] = {{3, 6}, {2, 5}, {1, 4}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(word(*tall, x, y), ccw[y][x]) << x << "," << y;
  // Clockwise, source (x, y) goes to (H - 1 - y, x): pixel 1 at the top left moves to the top
  // right.
  UDIBitmap::copyRotated90Cw(*tall, *source);
  const uint32_t cw[3][2] = {{4, 1}, {5, 2}, {6, 3}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(word(*tall, x, y), cw[y][x]) << x << "," << y;
  UDIBitmap::copyRotated180(*flat, *source);
  EXPECT_EQ(word(*flat, 0, 0), 6u);
  EXPECT_EQ(word(*flat, 2, 1), 1u);

  // Angle 0 onto a larger destination: the overlap centred, the first column and row repeated
  // once to its left and above, the rest untouched.
  UDIBitmap* big = full(6, 5);
  big->fill(UColor(0, 0, 0xFFFF));
  const uint32_t blue = word(*big, 0, 0);
  UDIBitmap::copyRotated(*big, *source, 0.0);
  // cx, cy = 3, 2; sx, sy = 1, 1: destination x maps to x - 2, y to y - 1.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // Column x = 1 maps to -1 and is pulled to source column 0, the repeated one; x = 0 maps to
      // -2 and stays blue. Only x 1 to 4 and y 0 to 2 are drawn.
      const int u = int(x - 2 + 0.5 < 0 ? 0 : x - 2), v = int(y - 1 + 0.5 < 0 ? 0 : y - 1);
      const bool inside = x - 2 >= -1 && x - 2 < 3 && y - 1 >= -1 && y - 1 < 2;
      EXPECT_EQ(word(*big, x, y), inside ? word(*source, u, v) : blue) << x << "," << y;
    }
  for (UDIBitmap* b : {source, tall, flat, big}) b->release();
}

TEST(UDIBitmap, CloneIsA32BitCopy) {
  UDibPalette palette(2);
  palette.setColorValue(1, 0x00FF00);
  // At 1 bit a pixel the highest bit is the leftmost pixel, so 0x80 gives pixel 0 palette entry 1,
  // green, and leaves the rest at entry 0.
  UDIBitmap one(UPoint(9, 1), 1, &palette);
  *at(one, 0, 0) = 0x80;
  one.setAlpha(40);
  auto* copy = static_cast<UDIBitmap*>(one.clone());
  EXPECT_EQ(copy->getBitsPerPixel(), 32);
  EXPECT_EQ(copy->getAlpha(), 40);
  // The alpha byte is masked off, since only the colour looked up in the palette is compared.
  EXPECT_EQ(word(*copy, 0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(word(*copy, 1, 0) & 0xFFFFFF, 0u);
  copy->release();
}

}  // namespace dibitmap_test
