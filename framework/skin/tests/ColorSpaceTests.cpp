/*
 * Checks how the program's colour space follows the display it is given, using made-up display
 * descriptions instead of the real screen. A UColorSpace becomes the current instance when
 * constructed and stops being it when destroyed, so the tests scope it in blocks and make the one
 * they need before the colours, devices or bitmaps that consult it. True-colour displays must get
 * no palette. On the 8-bit display, colours, drawing, DIBs and resource bitmaps all go through the
 * one shared palette.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/skin/Registration.h"
#include "framework/views/Bitmap.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Palette.h"
#include "framework/views/tests/DrawFixture.h"

namespace color_space_test {

// An 8-bit palette display with the system's twenty static colours; the middle entries black.
UDisplayCaps eightBitDisplay() {
  UDisplayCaps caps;
  caps.palette = true;
  caps.paletteSize = 256;
  // The twenty static colours sit at the two ends of the table: these ten at 0 to 9, the other ten
  // at 246 to 255. An expected index such as 249 is therefore 246 + 3, red in the second row.
  const uint32_t low[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                            0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
  const uint32_t high[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                             0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // Splits 0xRRGGBB into an entry whose first byte is red, the reverse of the blue-first order of
  // a DIB colour table.
  auto set = [&](int i, uint32_t rgb) {
    caps.systemPalette[i] = {BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb), 0};
  };
  for (int i = 0; i < 10; ++i) {
    set(i, low[i]);
    set(246 + i, high[i]);
  }
  return caps;
}

class ColorSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override { registerFrameworkSkin(); }
};

TEST_F(ColorSpaceTest, ColourCountsOfTrueColourDisplays) {
  UDisplayCaps caps;
  caps.bitsPerPixel = 16;
  {
    UColorSpace space(caps);
    EXPECT_EQ(UColorSpace::instance(), &space);
    // 2 to the power of 16. At 32 bits the count would not fit an int32, and -1 is answered
    // instead.
    EXPECT_EQ(space.getColorCount(), 65536);
    EXPECT_EQ(space.getPalette(), nullptr);
    EXPECT_EQ(space.getBitsPerPixel(), 16);
  }
  // The block's end destroyed the space, which must also withdraw it as the current instance.
  EXPECT_EQ(UColorSpace::instance(), nullptr);
  caps.bitsPerPixel = 32;
  UColorSpace deep(caps);
  EXPECT_EQ(deep.getColorCount(), -1);
  EXPECT_EQ(deep.getPalette(), nullptr);
}

TEST_F(ColorSpaceTest, EightBitDisplayFillsThePaletteInRGBOrder) {
  {
    UColorSpace space(eightBitDisplay());
    UAbstractPalette* palette = space.getPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(space.getColorCount(), 256);
    EXPECT_EQ(palette->getColorValue(1), 0x800000u) << "dark red, red in the high byte";
    EXPECT_EQ(palette->getColorValue(252), 0x0000FFu);
    EXPECT_EQ(palette->getUseCount(5), 1);
    // Predefined colours become palette indexes of the same colour: red is the static red,
    // not the blue a swapped word would find.
    const UColor red = UColor::UColorPredefined(12);
    EXPECT_EQ(red.getIndex(), 249);
    EXPECT_EQ(UColor::UColorPredefined(18).getIndex(), 252);
    EXPECT_EQ(UColor::UColorPredefined(1).getIndex(), 255);
    // Gold is not among the static colours, so it has to take an entry from the free range, with
    // exactly its own value.
    const int16_t gold = UColor::UColorPredefined(30).getIndex();
    ASSERT_GE(gold, UPalette::kFirstFree);
    EXPECT_EQ(palette->getColorValue(gold), 0xFFCC66u);

    // The copy shares the palette object itself. Releasing the copy must neither withdraw the
    // current instance nor end the palette, which the space goes on using.
    auto* copy = static_cast<UColorSpace*>(space.clone());
    EXPECT_EQ(copy->getPalette(), palette);
    copy->release();
    EXPECT_EQ(UColorSpace::instance(), &space) << "a copy is not the program's colour space";
  }
  EXPECT_EQ(UColor::UColorPredefined(12).getIndex(), UColor::kRGB) << "plain RGB again";
}

TEST_F(ColorSpaceTest, DevicesRealizeThePaletteOncePerDevice) {
  DibCanvas canvas;
  // Fills twice with one new device and answers the selections of the first fill. The second must
  // select nothing, since brush, clip and palette are still in place.
  auto firstFillSelections = [&]() {
    auto* device = new UPhysicalDrawDevice(canvas.dc());
    device->setBrushColor(12);
    GdiDelta first;
    device->fillRect(URect(0, 0, 4, 4));
    const int64_t selections = first.selected();
    GdiDelta second;
    device->fillRect(URect(4, 4, 8, 8));
    EXPECT_EQ(second.selected(), 0);
    device->release();
    return selections;
  };
  UDisplayCaps trueColour;
  trueColour.bitsPerPixel = 24;
  {
    UColorSpace space(trueColour);
    EXPECT_EQ(firstFillSelections(), 2) << "brush and clip";
  }
  UColorSpace space(eightBitDisplay());
  EXPECT_EQ(firstFillSelections(), 3) << "brush, clip and the palette";
  EXPECT_EQ(canvas.at(1, 1), 0xFF0000u) << "the palette index draws its colour";
}

TEST_F(ColorSpaceTest, MapsAnEightBitDibToThePalette) {
  UColorSpace space(eightBitDisplay());
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = 4;
  header.biHeight = 1;
  header.biPlanes = 1;
  header.biBitCount = 8;
  header.biCompression = BI_RGB;
  header.biSizeImage = 4;
  header.biClrUsed = 3;
  // DIB colour tables store blue, green, red and a spare byte, so these are red, 0x123456 and
  // white.
  const uint8_t table[12] = {0, 0, 0xFF, 0,  0x56, 0x34, 0x12, 0,  0xFF, 0xFF, 0xFF, 0};
  // Four pixels of one byte each fill a 4-byte row exactly, so no padding is needed. Index 1
  // appears twice to check that equal pixels map alike.
  const uint8_t pixels[4] = {0, 1, 2, 1};
  std::vector<uint8_t> dib(sizeof header);
  memcpy(dib.data(), &header, sizeof header);
  dib.insert(dib.end(), table, table + 12);
  dib.insert(dib.end(), pixels, pixels + 4);

  size_t length = 0;
  uint8_t* mapped = space.mapDibToPalette(dib.data(), dib.size(), &length);
  ASSERT_NE(mapped, nullptr);
  // 40 bytes of header, 256 table entries of 4 bytes and 4 pixels: 1068 bytes.
  ASSERT_EQ(length, sizeof header + 256 * 4 + 4);
  BITMAPINFOHEADER out;
  memcpy(&out, mapped, sizeof out);
  EXPECT_EQ(out.biClrUsed, 256u);
  // The mapped table begins with 16-bit palette indexes, each equal to its position, in place of
  // colours.
  uint16_t indexes[3];
  memcpy(indexes, mapped + sizeof out, sizeof indexes);
  EXPECT_EQ(indexes[0], 0);
  EXPECT_EQ(indexes[2], 2);
  const uint8_t* result = mapped + sizeof out + 256 * 4;
  EXPECT_EQ(result[0], 249) << "red";
  EXPECT_EQ(result[2], 255) << "white";
  EXPECT_EQ(result[1], result[3]);
  EXPECT_EQ(space.getPalette()->getColorValue(result[1]), 0x123456u);
  delete[] mapped;

  // One byte less than the header, table and pixels need must be refused.
  EXPECT_EQ(space.mapDibToPalette(dib.data(), dib.size() - 1), nullptr) << "short";
  header.biBitCount = 4;
  memcpy(dib.data(), &header, sizeof header);
  EXPECT_EQ(space.mapDibToPalette(dib.data(), dib.size()), nullptr) << "not 8-bit";
}

// The 8-bit resource bitmap 2002 (depth8.bmp: pixel (x, y) is index x * 10 + y, colour i is red
// i, green i / 2, blue 255 - i) on a palette display and on a true-colour one.
TEST_F(ColorSpaceTest, AnEightBitResourceBitmapIsMappedToTheScreenPalette) {
  // GetObject fills a whole DIBSECTION only for a DIB section; for a device bitmap it answers a
  // smaller size, so the comparison tells the two apart.
  auto sectionOf = [](HBITMAP handle, DIBSECTION& section) {
    return GetObjectA(handle, sizeof section, &section) == int(sizeof section);
  };
  {
    UColorSpace space(eightBitDisplay());
    auto* resource = new UBitmapResource(2002, nullptr);
    HBITMAP handle = resource->getHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(resource->getWidth(), 5);
    EXPECT_EQ(resource->getHeight(), 3);
    DIBSECTION section{};
    ASSERT_TRUE(sectionOf(handle, section)) << "a DIB section";
    EXPECT_EQ(section.dsBm.bmBitsPixel, 8);
    HDC dc = CreateCompatibleDC(nullptr);
    // The colour table can only be read through a DC that has the section selected. The old object
    // goes back in before the DC is deleted.
    HGDIOBJ old = SelectObject(dc, handle);
    RGBQUAD table[256] = {};
    const UINT colours = GetDIBColorTable(dc, 0, 256, table);
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_EQ(colours, 256u);
    const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // Rows are stored bottom-up, so the top row, y = 0, is row 2 in memory.
        const uint8_t index = bits[(2 - y) * section.dsBm.bmWidthBytes + x];
        const RGBQUAD& q = table[index];
        // For x = 4 and y = 2 this is 42, so the colour must be red 42, green 21 and blue 213,
        // whatever index the mapping chose.
        const uint32_t i = uint32_t(x * 10 + y);
        EXPECT_EQ(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue,
                  i << 16 | (i / 2) << 8 | (255 - i))
            << x << "," << y;
        EXPECT_EQ(space.getPalette()->getColorValue(index), i << 16 | (i / 2) << 8 | (255 - i));
      }
    resource->release();
  }
  UDisplayCaps trueColour;
  trueColour.bitsPerPixel = 24;
  UColorSpace space(trueColour);
  auto* resource = new UBitmapResource(2002, nullptr);
  ASSERT_NE(resource->getHandle(), nullptr);
  EXPECT_EQ(resource->getWidth(), 5);
  DIBSECTION section{};
  EXPECT_FALSE(sectionOf(resource->getHandle(), section)) << "LoadBitmap's device bitmap";
  resource->release();
}

}  // namespace color_space_test
