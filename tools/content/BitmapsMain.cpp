// rxbitmaps: writes the test bitmaps (PNG and BMP files) into a folder, for
// rxpack to put into fixture archives.
#include "tools/content/ContentImages.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace content_images;

// Solid RGBA frames side by side: a film strip of frameCount frames of frameWidth pixels.
std::vector<uint8_t> stripPixels(int frameWidth, int frameCount, int height) {
  const int width = frameWidth * frameCount;
  std::vector<uint8_t> p(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int frame = x / frameWidth;
      uint8_t* q = &p[(size_t(y) * width + x) * 4];
      q[0] = uint8_t(40 + frame * 50);
      q[1] = uint8_t(200 - frame * 30);
      q[2] = uint8_t((frame * 70) & 0xFF);
      q[3] = 255;
    }
  return p;
}


// A ".cur" file: the directory, then per image a 40-byte bitmap header, a two-colour palette
// and the XOR and AND masks (32 x 32, one bit a pixel, bottom row first).
struct CursorImage {
  int size;  // 32 or 16
  uint16_t hotX, hotY;
  std::vector<uint8_t> xorMask, andMask;  // top row first, size rows of 4 bytes
};

std::vector<uint8_t> cursorFile(const std::vector<CursorImage>& images) {
  std::vector<uint8_t> out;
  put16(out, 0);
  put16(out, 2);
  put16(out, uint16_t(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const CursorImage& image : images) {
    const uint32_t bytes = 40 + 8 + uint32_t(image.size) * 4 * 2;
    out.push_back(uint8_t(image.size));
    out.push_back(uint8_t(image.size));
    out.push_back(2);
    out.push_back(0);
    put16(out, image.hotX);
    put16(out, image.hotY);
    put32(out, bytes);
    put32(out, offset);
    offset += bytes;
  }
  for (const CursorImage& image : images) {
    put32(out, 40);
    put32(out, uint32_t(image.size));
    put32(out, uint32_t(image.size) * 2);  // XOR and AND masks together
    put16(out, 1);
    put16(out, 1);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    put32(out, 0);          // black
    put32(out, 0xFFFFFF);   // white
    for (int row = image.size - 1; row >= 0; --row)
      out.insert(out.end(), image.xorMask.begin() + row * 4, image.xorMask.begin() + row * 4 + 4);
    for (int row = image.size - 1; row >= 0; --row)
      out.insert(out.end(), image.andMask.begin() + row * 4, image.andMask.begin() + row * 4 + 4);
  }
  return out;
}

// Cursor n: a white-filled black frame with n bars inside, hot spot in the middle.
CursorImage cursorPicture(int n, int size) {
  CursorImage image{size, uint16_t(size / 2), uint16_t(size / 2),
                    std::vector<uint8_t>(size_t(size) * 4, 0), std::vector<uint8_t>(size_t(size) * 4, 0xFF)};
  auto set = [&](int x, int y, bool white) {
    const size_t at = size_t(y) * 4 + size_t(x / 8);
    const uint8_t bit = uint8_t(0x80 >> (x % 8));
    image.andMask[at] &= uint8_t(~bit);
    if (white) image.xorMask[at] |= bit;
  };
  const int lo = size / 4, hi = size - size / 4;
  for (int y = lo; y < hi; ++y)
    for (int x = lo; x < hi; ++x) {
      const bool border = x == lo || y == lo || x == hi - 1 || y == hi - 1;
      const bool bar = !border && ((x - lo) % 2 == 0) && (x - lo) / 2 <= n;
      set(x, y, !border && !bar);
    }
  return image;
}

// The program's cursors 1 to 18 ("cursor<n>.cur") and the reader's fixtures.
int writeCursors(const std::string& dir) {
  bool ok = true;
  for (int n = 1; n <= 18; ++n)
    ok = writeAll(dir + "/cursor" + std::to_string(n) + ".cur", cursorFile({cursorPicture(n, 32)})) && ok;
  // A 16 x 16 image before the 32 x 32 one, with its own hot spot.
  CursorImage small = cursorPicture(1, 16);
  CursorImage big = cursorPicture(3, 32);
  big.hotX = 5;
  big.hotY = 7;
  ok = writeAll(dir + "/two-sizes.cur", cursorFile({small, big})) && ok;
  ok = writeAll(dir + "/only16.cur", cursorFile({small})) && ok;
  // Cut inside the masks, and inside the directory.
  std::vector<uint8_t> cut = cursorFile({big});
  ok = writeAll(dir + "/short-masks.cur", std::vector<uint8_t>(cut.begin(), cut.end() - 100)) && ok;
  ok = writeAll(dir + "/short-directory.cur", std::vector<uint8_t>(cut.begin(), cut.begin() + 12)) && ok;
  return ok ? 0 : 1;
}


// A BMP with the given info header size (12 core, 40 or 64), palette entries (0x00RRGGBB, written
// 3 or 4 bytes each), colours-used field, a gap before the pixels and packed rows top first.
struct BmpLayout {
  int width, height, bits, headerSize;
  std::vector<uint32_t> palette;
  uint32_t usedField;
  uint32_t gap;
  std::vector<uint8_t> rows;  // rowBytes each, unpadded
};

std::vector<uint8_t> bmpFile(const BmpLayout& l) {
  const size_t packed = (size_t(l.width) * size_t(l.bits) + 7) / 8;
  const size_t stride = (packed + 3) & ~size_t(3);
  const int entry = l.headerSize == 12 ? 3 : 4;
  const uint32_t offset = uint32_t(14 + l.headerSize + l.palette.size() * size_t(entry) + l.gap);
  std::vector<uint8_t> b = {'B', 'M'};
  put32(b, uint32_t(offset + stride * size_t(l.height)));
  put32(b, 0);
  put32(b, offset);
  put32(b, uint32_t(l.headerSize));
  if (l.headerSize == 12) {
    put16(b, uint16_t(l.width));
    put16(b, uint16_t(l.height));
    put16(b, 1);
    put16(b, uint16_t(l.bits));
  } else {
    put32(b, uint32_t(l.width));
    put32(b, uint32_t(l.height));
    put16(b, 1);
    put16(b, uint16_t(l.bits));
    put32(b, 0);
    put32(b, uint32_t(stride * size_t(l.height)));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, l.usedField);
    put32(b, 0);
    b.insert(b.end(), size_t(l.headerSize - 40), 0);
  }
  for (uint32_t c : l.palette) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
    b.push_back(uint8_t(c >> 16));
    if (entry == 4) b.push_back(0);
  }
  b.insert(b.end(), l.gap, 0xEE);
  for (int y = l.height - 1; y >= 0; --y) {
    const uint8_t* row = l.rows.data() + packed * size_t(y);
    b.insert(b.end(), row, row + packed);
    b.insert(b.end(), stride - packed, 0);
  }
  return b;
}

// Packs one index or value per pixel (top row first) into rows of the depth.
std::vector<uint8_t> packRows(int width, int height, int bits, uint32_t (*pixel)(int x, int y)) {
  const size_t packed = (size_t(width) * size_t(bits) + 7) / 8;
  std::vector<uint8_t> rows(packed * size_t(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      uint8_t* row = rows.data() + packed * size_t(y);
      if (bits < 8) {
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        row[x / perByte] = uint8_t(row[x / perByte] | (v << shift));
      } else {
        for (int i = 0; i < bits / 8; ++i) row[size_t(x) * size_t(bits / 8) + size_t(i)] = uint8_t(v >> (8 * i));
      }
    }
  return rows;
}

std::vector<uint32_t> paletteOf(int count, uint32_t (*entry)(int i)) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(entry(i));
  return out;
}

// The BMP reader's fixtures, one per depth and header form; the tests know the same formulas.
int writeBmpFixtures(const std::string& dir) {
  bool ok = true;
  auto write = [&](const char* name, const BmpLayout& layout) {
    ok = writeAll(dir + "/" + name, bmpFile(layout)) && ok;
  };
  write("depth1.bmp", {33, 2, 1, 40, {0x000000, 0xFFFFFF}, 2, 0,
                       packRows(33, 2, 1, [](int x, int y) { return uint32_t((x + y) % 2); })});
  write("core4.bmp", {3, 2, 4, 12,
                      paletteOf(16, [](int i) { return uint32_t((i * 16) << 16 | (255 - i * 16) << 8 | i); }),
                      0, 0, packRows(3, 2, 4, [](int x, int y) { return uint32_t(x + 3 * y); })});
  write("depth8.bmp", {5, 3, 8, 40,
                       paletteOf(256, [](int i) { return uint32_t(i << 16 | (i / 2) << 8 | (255 - i)); }),
                       0, 0, packRows(5, 3, 8, [](int x, int y) { return uint32_t(x * 10 + y); })});
  write("used16.bmp", {4, 2, 8, 64,
                       paletteOf(16, [](int i) { return uint32_t((i * 10) << 16 | (i * 5) << 8 | i); }),
                       16, 8, packRows(4, 2, 8, [](int x, int y) { return uint32_t((x + y * 4) % 16); })});
  write("depth16.bmp", {3, 2, 16, 40, {}, 0, 0, packRows(3, 2, 16, [](int x, int y) {
                          return uint32_t((x * 10) << 10 | (y * 10) << 5 | (x + y));
                        })});
  write("depth24.bmp", {5, 2, 24, 40, {}, 0, 0, packRows(5, 2, 24, [](int x, int y) {
                          return uint32_t((x * 40) << 16 | (y * 100) << 8 | 7);
                        })});
  // Alpha in the fourth byte: blue at half, opaque, fully transparent, a quarter.
  write("depth32.bmp", {2, 2, 32, 40, {}, 0, 0, packRows(2, 2, 32, [](int x, int y) {
                          static const uint32_t kPixels[4] = {0x800000FF, 0xFF1E140A, 0x00000000,
                                                              0x40326496};
                          return kPixels[y * 2 + x];
                        })});
  // Bitmap-font glyph strips, one flat colour a cell (cell k of the set): the 26 capitals in
  // 13 columns of 20 x 20 cells, and the 216 "extended" characters in 20 columns of 8 x 8.
  write("glyphs-capitals.bmp", {260, 40, 24, 40, {}, 0, 0, packRows(260, 40, 24, [](int x, int y) {
                                  const uint32_t k = uint32_t(y / 20 * 13 + x / 20);
                                  return (k * 9 + 10) << 16 | (250 - k * 9) << 8 | 128;
                                })});
  write("glyphs-extended.bmp", {160, 88, 24, 40, {}, 0, 0, packRows(160, 88, 24, [](int x, int y) {
                                  const uint32_t k = uint32_t(y / 8 * 20 + x / 8);
                                  return k << 16 | (255 - k) << 8 | 60;
                                })});
  // Animation film strips: 3 and 4 frames of 12 x 8 side by side, one flat colour a frame.
  write("frames-3.bmp", {36, 8, 24, 40, {}, 0, 0, packRows(36, 8, 24, [](int x, int) {
                           const uint32_t f = uint32_t(x / 12);
                           return (40 + f * 50) << 16 | (20 + f * 30) << 8 | (200 - f * 40);
                         })});
  write("frames-4.bmp", {48, 8, 24, 40, {}, 0, 0, packRows(48, 8, 24, [](int x, int) {
                           const uint32_t f = uint32_t(x / 12);
                           return (40 + f * 50) << 16 | (20 + f * 30) << 8 | (200 - f * 40);
                         })});
  // Compiled in as a resource bitmap.
  write("resource24.bmp", {6, 4, 24, 40, {}, 0, 0, packRows(6, 4, 24, [](int x, int y) {
                             return uint32_t((x * 40) << 16 | (y * 60) << 8 | 200);
                           })});
  // Nine-slice drawing: 30 x 30 cut at 10 and 20 into nine flat pieces, red by column and
  // green by row (30, 120, 210), blue 0x40.
  write("nine30.bmp", {30, 30, 24, 40, {}, 0, 0, packRows(30, 30, 24, [](int x, int y) {
                         return uint32_t((x / 10 * 90 + 30) << 16 | (y / 10 * 90 + 30) << 8 | 0x40);
                       })});
  // The timing picture: 1024 x 768, 32 bits.
  write("large32.bmp", {1024, 768, 32, 40, {}, 0, 0, packRows(1024, 768, 32, [](int x, int y) {
                          return uint32_t(0x80000000u | uint32_t(x & 0xFF) << 8 | uint32_t(y & 0xFF));
                        })});
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--cursors") return writeCursors(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--bmps") return writeBmpFixtures(argv[2]);
  if (argc != 2) {
    std::fputs("usage: rxbitmaps OUTPUT-FOLDER | --cursors OUTPUT-FOLDER | --bmps OUTPUT-FOLDER\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  auto png = [&](const char* name, const PngLayout& layout, const std::vector<uint8_t>& pixels) {
    ok = writePng(dir + "/" + name, layout, pixels) && ok;
  };

  // RGBA: alpha 128 over red 200, opaque white, fully transparent colour, opaque blue.
  const std::vector<uint8_t> rgba = {200, 100, 50, 128, 255, 255, 255, 255, 10, 20, 30, 0, 0, 0, 255, 255};
  png("rgba.png", {4, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, nullptr}, rgba);
  png("name.png.bmp", {4, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, nullptr}, rgba);
  // Palette: red, green, blue, white.
  const std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  png("palette.png", {4, 1, 8, PNG_COLOR_TYPE_PALETTE, &palette, nullptr}, {0, 1, 2, 3});
  // Grey, 4 bits: 0, 5, 10, 15 packed two to a byte.
  png("grey4.png", {4, 1, 4, PNG_COLOR_TYPE_GRAY, nullptr, nullptr}, {0x05, 0xAF});
  // RGB with a transparent colour (1, 2, 3).
  const std::vector<uint8_t> key = {0, 1, 0, 2, 0, 3};
  png("trns.png", {2, 1, 8, PNG_COLOR_TYPE_RGB, nullptr, &key}, {1, 2, 3, 200, 0, 0});
  // 16 bits per channel, big-endian samples.
  png("rgb16.png", {1, 1, 16, PNG_COLOR_TYPE_RGB, nullptr, nullptr}, {0xAB, 0xCD, 0x12, 0x34, 0xFF, 0xFF});
  // Film strip of three 50 x 10 frames.
  png("strip.png", {150, 10, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, nullptr}, stripPixels(50, 3, 10));
  // Timing pictures: a 3000 x 40 strip and a 900 x 560 background.
  png("strip3000.png", {3000, 40, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, nullptr}, stripPixels(40, 75, 40));
  png("background900.png", {900, 560, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, nullptr}, stripPixels(100, 9, 560));

  // Damaged PNGs: cut short, and with a changed byte inside the image data.
  std::vector<uint8_t> whole = readAll(dir + "/strip.png");
  if (whole.size() < 80) return 1;
  ok = writeAll(dir + "/truncated.png", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)) && ok;
  std::vector<uint8_t> corrupt = whole;
  corrupt[corrupt.size() - 20] ^= 0x5A;
  ok = writeAll(dir + "/corrupt.png", corrupt) && ok;
  // Wider than any strip the editor accepts.
  png("wide.png", {20000, 1, 8, PNG_COLOR_TYPE_GRAY, nullptr, nullptr}, std::vector<uint8_t>(20000, 7));

  // BMPs: 8-bit palette (bottom-up), 24-bit (bottom-up, padded rows), 32-bit (top-down).
  const std::vector<uint8_t> bmpPalette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};  // BGRX: red, green, blue, black
  ok = writeAll(dir + "/pal8.bmp", makeBmp(3, 2, 8, bmpPalette, {0, 1, 2, 3, 3, 0}, false)) && ok;
  ok = writeAll(dir + "/rgb24.bmp",
                makeBmp(3, 2, 24, {}, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 10, 20, 30}, false)) && ok;
  ok = writeAll(dir + "/rgb32.bmp",
                makeBmp(2, 2, 32, {}, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 1, 2, 3, 0}, true)) && ok;
  // Black key colour between coloured pixels, for transparent drawing.
  ok = writeAll(dir + "/keyed.bmp",
                makeBmp(4, 2, 24, {}, {0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 9, 9, 9, 0, 0, 0},
                        false)) && ok;
  std::vector<uint8_t> shortBmp = makeBmp(3, 2, 24, {}, std::vector<uint8_t>(18, 7), false);
  shortBmp.resize(shortBmp.size() - 8);
  ok = writeAll(dir + "/short.bmp", shortBmp) && ok;

  // Film strips for the editor's bitmap cache and controls: frame count in the name.
  auto stripBmp = [&](const char* name, int frameWidth, int frameCount, int height) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < frameWidth * frameCount; ++x) {
        const int f = x / frameWidth;
        rows.push_back(uint8_t(f % 2 ? 0 : 200));         // blue
        rows.push_back(uint8_t((f * 4 + 10) & 0xFF));      // green
        rows.push_back(uint8_t(f % 2 ? 200 : 0));          // red
      }
    ok = writeAll(dir + "/" + name, makeBmp(frameWidth * frameCount, height, 24, {}, rows, false)) && ok;
  };
  stripBmp("knob-060.bmp", 50, 60, 40);
  stripBmp("count-1a2.bmp", 10, 1, 4);
  stripBmp("count-abc.bmp", 10, 1, 4);
  ok = writeAll(dir + "/third-003.bmp", makeBmp(100, 4, 24, {}, std::vector<uint8_t>(100 * 4 * 3, 90), false)) && ok;
  stripBmp("meter-002.bmp", 10, 2, 20);
  stripBmp("image-005.bmp", 8, 5, 8);
  stripBmp("m-meterLED1-037.bmp", 4, 37, 6);
  stripBmp("memory-004.bmp", 12, 4, 10);
  // The bendy sliders' default strips: 27 selected and 27 unselected 10 x 20 frames.
  std::error_code made;
  std::filesystem::create_directories(dir + "/Private", made);
  stripBmp("Private/UpSlider-054.bmp", 10, 54, 20);
  stripBmp("Private/DownSlider-054.bmp", 10, 54, 20);

  // Page backgrounds of the editor's panel fixture: one colour each (BGR), sizes growing.
  auto pageBmp = [&](const char* name, int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    std::vector<uint8_t> rows;
    for (int i = 0; i < width * height; ++i) rows.insert(rows.end(), {b, g, r});
    ok = writeAll(dir + "/" + name, makeBmp(width, height, 24, {}, rows, false)) && ok;
  };
  pageBmp("page-a.bmp", 200, 150, 40, 80, 120);
  pageBmp("page-b.bmp", 220, 160, 120, 40, 80);
  pageBmp("page-c.bmp", 240, 180, 80, 120, 40);

  if (!ok) std::fputs("rxbitmaps: could not write every file\n", stderr);
  return ok ? 0 : 1;
}
