/*
 * Checks the BMP reader by decoding fixture files from memory and comparing pixels, sizes and
 * palettes with values computed in the tests. Damaged files are made by editing a good fixture's
 * header bytes or length, and a refusal shows as a bitmap without bits. The file type registry is
 * tested too, and it depends on order: a global test environment registers the handler under a
 * translator before the first test runs.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>

#include "framework/base/Arrays.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/FileType.h"
#include "framework/io/MemoryStream.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/views/Palette.h"

namespace bmp_reader_test {

// Decoding has to finish inside the constructor, because the stream and its bytes are gone when
// this returns. The caller releases the bitmap, also when the file was refused.
UDIBitmap* load(std::vector<uint8_t> bytes) {
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return new UDIBitmap(stream, 0);
}

// The colour (0x00RRGGBB) GDI reads at (x, y): the pixel through the bitmap's own header.
uint32_t colourAt(UDIBitmap& b, int32_t x, int32_t y) {
  // The old object is selected back before the DC is deleted, since a bitmap can be selected into
  // one DC at a time and the next call selects it again.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b.getHandle());
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  // A COLORREF holds red in its low byte, so the channels are put back in the order the tables
  // use.
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// Widens a 5-bit channel to 8 bits by repeating its top bits at the bottom: 31 becomes 255, and 10
// becomes 80 + 2 = 82.
uint32_t five(uint32_t v) { return (v << 3) | (v >> 2); }

TEST(UBitmapFileHandler, EveryDepthToExactPixels) {
  struct Case {
    const char* file;
    int width, height, depth, entries;
    std::function<uint32_t(int, int)> colour;
  };
  // Several widths make the rows need padding to four bytes: 33 pixels of 1 bit take 8 bytes, and
  // 5 pixels of 24 bits take 16 instead of 15.
  const Case cases[] = {
      {"depth1.bmp", 33, 2, 1, 2, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; }},
      {"core4.bmp", 3, 2, 4, 16,
       [](int x, int y) {
         // The pixel's palette index, from which the entry's colour is worked out: (2, 1) has
         // index 5, so red 80, green 175, blue 5.
         const uint32_t i = uint32_t(x + 3 * y);
         return (i * 16) << 16 | (255 - i * 16) << 8 | i;
       }},
      {"depth8.bmp", 5, 3, 8, 256,
       [](int x, int y) {
         // Here (4, 2) has index 42, which gives red 42, green 21, blue 213.
         const uint32_t i = uint32_t(x * 10 + y);
         return i << 16 | (i / 2) << 8 | (255 - i);
       }},
      {"used16.bmp", 4, 2, 8, 16,
       [](int x, int y) {
         // The palette has 16 entries although 8 bits could address 256, and the bitmap must
         // report 16.
         const uint32_t i = uint32_t((x + y * 4) % 16);
         return (i * 10) << 16 | (i * 5) << 8 | i;
       }},
      {"depth16.bmp", 3, 2, 16, 0,
       [](int x, int y) {
         // The channels are 5-bit values: (2, 1) holds 20, 10 and 3, which widen to 165, 82 and
         // 24.
         return five(uint32_t(x * 10)) << 16 | five(uint32_t(y * 10)) << 8 | five(uint32_t(x + y));
       }},
      {"depth24.bmp", 5, 2, 24, 0,
       [](int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 100) << 8 | 7; }},
  };
  for (const Case& c : cases) {
    UDIBitmap* b = load(readFixture(c.file));
    // Stops the test here, because the pixel checks below need the bits.
    ASSERT_NE(b->getBits(), nullptr) << c.file;
    EXPECT_EQ(b->getWidth(), c.width) << c.file;
    EXPECT_EQ(b->getHeight(), c.height) << c.file;
    EXPECT_EQ(b->getBitsPerPixel(), c.depth) << c.file;
    EXPECT_EQ(b->getAlpha(), -1) << c.file;
    // getPalette hands out a reference, which is given back once the count is read.
    if (UDibPalette* palette = b->getPalette()) {
      EXPECT_EQ(palette->getColorCount(), c.entries) << c.file;
      palette->release();
    }
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        EXPECT_EQ(colourAt(*b, x, y), c.colour(x, y)) << c.file << " " << x << "," << y;
    b->release();
  }
}

TEST(UBitmapFileHandler, ThirtyTwoBitsArePremultiplied) {
  UDIBitmap* b = load(readFixture("depth32.bmp"));
  ASSERT_NE(b->getBits(), nullptr);
  // The rows run from the top and the values read as alpha, red, green, blue. Premultiplied, no
  // channel exceeds its alpha: 0x400C1925 has alpha 64 and channels 12, 25 and 37, and alpha 0
  // leaves nothing but zeros.
  const uint32_t expected[2][2] = {{0x8000007F, 0xFF1E140A}, {0x00000000, 0x400C1925}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      uint32_t v;
      // Read from memory, since GetPixel would not report the alpha byte.
      std::memcpy(&v, b->rowAt(y) + x * 4, 4);
      EXPECT_EQ(v, expected[y][x]) << x << "," << y;
    }
  b->release();
}

TEST(UBitmapFileHandler, RefusedFiles) {
  const std::vector<uint8_t> good = readFixture("depth24.bmp");
  const std::vector<uint8_t> eight = readFixture("depth8.bmp");
  // A missing fixture reads as an empty vector, and the edits below would then write outside it.
  ASSERT_GT(good.size(), 54u);
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // Each case copies a good file and applies its edit, so the refusal can be traced to that one
  // change. The offsets are those of the BMP headers: 10 is where the pixels start, 14 the header
  // size, 18 the width, 22 the height, 28 the depth, 30 the compression and 46 the number of
  // colours used. The headers end at 54.
  struct Case {
    const char* name;
    const std::vector<uint8_t>* base;
    Edit edit;
  };
  const Case cases[] = {
      {"not BM", &good, [](std::vector<uint8_t>& b) { b[1] = 'A'; }},
      {"108-byte header", &good, [](std::vector<uint8_t>& b) { put32At(b, 14, 108); }},
      {"124-byte header cut after its size", &good,
       [](std::vector<uint8_t>& b) {
         // 18 bytes is the 14-byte file header plus the size field itself, so the file ends just
         // where the announced header should go on.
         put32At(b, 14, 124);
         b.resize(18);
       }},
      {"compressed", &good, [](std::vector<uint8_t>& b) { put32At(b, 30, 1); }},
      {"width 0", &good, [](std::vector<uint8_t>& b) { put32At(b, 18, 0); }},
      {"width 32768", &good, [](std::vector<uint8_t>& b) { put32At(b, 18, 32768); }},
      {"negative width", &good, [](std::vector<uint8_t>& b) { put32At(b, 18, uint32_t(-5)); }},
      {"height 32768", &good, [](std::vector<uint8_t>& b) { put32At(b, 22, 32768); }},
      {"top-down", &good, [](std::vector<uint8_t>& b) { put32At(b, 22, uint32_t(-2)); }},
      {"2 bits", &good, [](std::vector<uint8_t>& b) { put16At(b, 28, 2); }},
      {"15 bits", &good, [](std::vector<uint8_t>& b) { put16At(b, 28, 15); }},
      {"more colours than 8 bits hold", &eight, [](std::vector<uint8_t>& b) { put32At(b, 46, 257); }},
      {"pixels inside the headers", &good, [](std::vector<uint8_t>& b) { put32At(b, 10, 40); }},
      {"pixels inside the palette", &eight, [](std::vector<uint8_t>& b) { put32At(b, 10, 54 + 100); }},
      {"pixels past the file", &good,
       [](std::vector<uint8_t>& b) { put32At(b, 10, uint32_t(b.size() + 1)); }},
      {"over 256 MB", &good,
       [](std::vector<uint8_t>& b) {
         // Both sides are one below the refused 32768, so it is the product that must be caught:
         // 32767 * 32767 * 4 is nearly 4 GB.
         put32At(b, 18, 32767);
         put32At(b, 22, 32767);
         put16At(b, 28, 32);
       }},
      {"truncated rows", &good, [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
      {"truncated palette", &eight, [](std::vector<uint8_t>& b) { b.resize(54 + 500); }},
      {"truncated header", &good, [](std::vector<uint8_t>& b) { b.resize(30); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = *c.base;
    c.edit(bytes);
    UDIBitmap* b = load(bytes);
    EXPECT_EQ(b->getBits(), nullptr) << c.name;
    b->release();
  }
}

// A header that promises more pixels than the file holds is refused before any pixel buffer
// is made: the picture keeps its size and holds no bits.
TEST(UBitmapFileHandler, PixelsTheFileDoesNotHoldAreNeverAllocated) {
  const std::vector<uint8_t> eight = readFixture("depth8.bmp");
  // 54 bytes of headers and 256 palette entries of 4 bytes; the pixels follow.
  ASSERT_GT(eight.size(), 54u + 1024u);
  struct Case {
    const char* name;
    uint32_t width, height;
    size_t keep;  // bytes of the file kept
  };
  // At 8 bits, 4000 x 4000 needs 16,000,000 bytes. Width 0 in the last case means that the header
  // stays as it is and the file just loses its last byte.
  const Case cases[] = {
      {"4000 x 4000 in a few bytes", 4000, 4000, eight.size()},
      {"the same picture cut after its palette", 4000, 4000, 54 + 1024},
      {"one row short", 0, 0, eight.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = eight;
    if (c.width) {
      put32At(bytes, 18, c.width);
      put32At(bytes, 22, c.height);
    }
    bytes.resize(c.keep);
    UDIBitmap* b = load(bytes);
    EXPECT_EQ(b->getBits(), nullptr);
    // A refused picture reports 1 x 1. Seeing 4000 here would mean that the header's size had been
    // taken over before the file's length was checked.
    EXPECT_EQ(b->getWidth(), 1) << "no buffer was made for the promised size";
    EXPECT_EQ(b->getHeight(), 1);
    b->release();
  }
}

// The handler is registered once, before any test, with a translator in place.
class TranslatedRegistration : public ::testing::Environment {
 public:
  void SetUp() override {
    // Translates this one text and returns null for others.
    setTranslator([](const char* text) -> const char* {
      return std::strcmp(text, "Bitmap File") == 0 ? "Bitmap-Datei" : nullptr;
    });
    ensureBitmapFileHandler();
    // Removed again at once, so the German text seen later must have been stored during
    // registration.
    setTranslator(nullptr);
  }
};
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so it must not be deleted here.
[[maybe_unused]] const auto* const translatedRegistration =
    ::testing::AddGlobalTestEnvironment(new TranslatedRegistration);

TEST(UBitmapFileHandler, Registry) {
  // A repeated call must change nothing: no translator is set now, yet the description below is
  // still the translated one.
  ensureBitmapFileHandler();
  EXPECT_STREQ(bitmapFileType().getDescription().text(), "Bitmap-Datei") << "translated";
  EXPECT_FALSE(registerGraphicFileHandler(bitmapFileType(), new UBitmapFileHandler));
  EXPECT_NE(findGraphicFileHandler(bitmapFileType()), nullptr);
  EXPECT_EQ(findGraphicFileHandler(wildcardImporterType()), nullptr);
  CmArray types;
  // The array owns the collected types, so the test does not delete them itself.
  types.setOwnership(CmContainer::kOwning);
  collectGraphicFileTypes(types);
  // Stops here on a wrong count, because entry 0 is read next.
  ASSERT_EQ(types.getCount(), 1);
  EXPECT_STREQ(static_cast<FFileType*>(types.at(0))->getDosType().text(), "bmp");

  // The stream keeps its position for the reader and is typed by its content.
  std::vector<uint8_t> bytes = readFixture("depth24.bmp");
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  UDIBitmap b(stream, 0);
  EXPECT_NE(b.getBits(), nullptr);
  EXPECT_STREQ(stream.getFileType().getDosType().text(), "bmp");
}

}  // namespace bmp_reader_test
