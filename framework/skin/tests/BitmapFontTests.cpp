/*
 * Checks bitmap fonts against two glyph strips in which each cell has its own flat colour, so a
 * single canvas pixel tells which glyph was drawn. A recording device also keeps the source and
 * target rectangles and the strings that went to the fallback font, which separates what the font
 * asked for from what became visible. The tests cover the grid, alignment, char widths, wrapping,
 * double-byte texts, empty grids and copying. Language settings and the double-byte decision are
 * process-wide, so the fixture restores them after each test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/base/Language.h"
#include "framework/io/MemoryStream.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/views/Colors.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/tests/DrawFixture.h"

namespace bitmap_font_test {

// Returns a picture with one reference, which the caller has to release. The bytes and the stream
// end with this function, so the bitmap must have read everything by then.
UDIBitmap* loadPicture(const char* name) {
  std::vector<uint8_t> bytes = readFixture(name);
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return new UDIBitmap(stream, 0);
}

// The flat colours rxbitmaps gives cell k of the two glyph strips.
const char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Cell 13, the letter N, is (127, 133, 128). Over the 26 letters red runs from 10 to 235 and green
// from 250 down to 25, so no channel leaves its byte.
uint32_t capitalsCell(uint32_t k) { return (k * 9 + 10) << 16 | (250 - k * 9) << 8 | 128; }
// Cell 204 is (204, 51, 60). The formula fits a byte for k up to 255, which covers the 216 cells
// of the strip.
uint32_t extendedCell(uint32_t k) { return k << 16 | (255 - k) << 8 | 60; }

// A device on a canvas that also keeps what it was asked to draw.
class RecordingDevice : public UPhysicalDrawDevice {
 public:
  explicit RecordingDevice(HDC dc) : UPhysicalDrawDevice(dc) {}
  void drawBitmap(UBitmap* bitmap, const URect& src, const URect& dst, int mode) override {
    // Recorded before the device draws, so a glyph that clipping hides is still listed. The lists
    // therefore show which glyphs the font itself left out.
    glyphs.push_back(URect(dst));
    sources.push_back(URect(src));
    UPhysicalDrawDevice::drawBitmap(bitmap, src, dst, mode);
  }
  // Bitmap glyphs go through drawBitmap(), so an entry in this list means that the text was given
  // to the fallback font.
  void drawStringInRect(const char* text, const URect& rect, int align, int margin) override {
    strings.push_back(text);
    UPhysicalDrawDevice::drawStringInRect(text, rect, align, margin);
  }
  std::vector<URect> glyphs;
  std::vector<URect> sources;
  std::vector<std::string> strings;
};

class BitmapFont : public ::testing::Test {
 protected:
  // Installs language settings owned by the fixture and remembers the previous ones, so that the
  // tests work on their own object.
  void SetUp() override {
    previousLanguage_ = FLanguageSettings::instance();
    FLanguageSettings::install(&language_);
    capitals_ = loadPicture("glyphs-capitals.bmp");
    extended_ = loadPicture("glyphs-extended.bmp");
    // The expected cell sizes rest on these dimensions: 260 / 13 = 20 wide for the capitals and 88
    // / 11 = 8 high for the extended strip.
    ASSERT_EQ(capitals_->getWidth(), 260);
    ASSERT_EQ(extended_->getHeight(), 88);
  }
  void TearDown() override {
    capitals_->release();
    extended_->release();
    FLanguageSettings::install(previousLanguage_);
    // A decision made under this test's language would otherwise be used by the fonts of the next
    // test.
    UBitmapFont::resetDoubleByteDecision();
  }
  FLanguageSettings language_;
  FLanguageSettings* previousLanguage_ = nullptr;
  UDIBitmap* capitals_ = nullptr;
  UDIBitmap* extended_ = nullptr;
};

TEST_F(BitmapFont, CapitalsInThirteenColumnsDrawNFromTheSecondRow) {
  UBitmapFont* font = createBitmapFont(capitals_, "capitals", 13, 0);
  EXPECT_EQ(font->getCellWidth(), 20);
  EXPECT_EQ(font->getCellHeight(), 20);
  EXPECT_EQ(font->getLineHeight(), 20);
  EXPECT_EQ(font->getGlyphIndex('N'), 13);
  // Characters are matched with their case, and one that is not in the set gives -1.
  EXPECT_EQ(font->getGlyphIndex('a'), -1);
  EXPECT_EQ(font->getStringWidth("NAN"), 60);

  DibCanvas canvas(80, 30);
  RecordingDevice device(canvas.dc());
  font->drawString("NA", device, UPoint(5, 4), 0);
  ASSERT_EQ(device.sources.size(), 2u);
  // Index 13 with 13 columns is column 0 of row 1, hence the source from y = 20 to 40.
  EXPECT_TRUE(device.sources[0].equals(URect(0, 20, 20, 40)));
  EXPECT_TRUE(device.glyphs[1].equals(URect(25, 4, 45, 24)));
  EXPECT_EQ(canvas.at(5, 4), capitalsCell(13));
  // The last pixel of the cell, at 5 + 20 - 1 and 4 + 20 - 1. The two white checks below look just
  // past the right and bottom edges.
  EXPECT_EQ(canvas.at(24, 23), capitalsCell(13));
  EXPECT_EQ(canvas.at(25, 4), capitalsCell(0));
  EXPECT_EQ(canvas.at(45, 4), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(5, 24), 0xFFFFFFu);
  font->release();
}

TEST_F(BitmapFont, TheExtendedQuestionSignIsItsLastPosition) {
  struct Case {
    const char* set;
    uint32_t questionCell;
  };
  // 95 characters fill 5 rows of 20, 216 fill 11: both in 8 x 8 cells.
  UBitmap* fiveRows = extended_->copyPart(URect(0, 0, 160, 40));
  for (const Case& c : {Case{"standard", 31}, Case{"extended", 204}}) {
    SCOPED_TRACE(c.set);
    UBitmapFont* font = createBitmapFont(c.questionCell == 31 ? fiveRows : extended_, c.set, 20, 0);
    ASSERT_EQ(font->getCellHeight(), 8);
    // In the standard set the sign sits at 0x3F - 0x20 = 31. In the extended set the answer is
    // 204, which is row 10, column 4.
    EXPECT_EQ(font->getGlyphIndex('?'), int(c.questionCell));
    DibCanvas canvas(20, 8);
    UPhysicalDrawDevice device(canvas.dc());
    font->drawString("A?", device, UPoint(0, 0), 0);
    EXPECT_EQ(canvas.at(0, 0), extendedCell('A' - 0x20));
    EXPECT_EQ(canvas.at(8, 0), extendedCell(c.questionCell));
    EXPECT_EQ(canvas.at(15, 7), extendedCell(c.questionCell));
    font->release();
  }
  fiveRows->release();
  // Bytes above 0x7F index the tables unsigned: e-acute is position 103.
  UBitmapFont* font = createBitmapFont(extended_, "extended", 20, 0);
  // The first 95 positions hold the characters from 0x20 on, and this one is 14 further, so its
  // index is 109: row 5, column 9.
  EXPECT_EQ(font->getGlyphIndex(0xE9), 95 + 14);
  EXPECT_EQ(font->getGlyphIndex(0xFF), 95 + 85);
  DibCanvas canvas(8, 8);
  UPhysicalDrawDevice device(canvas.dc());
  font->drawString("\xE9", device, UPoint(0, 0), 0);
  EXPECT_EQ(canvas.at(3, 3), extendedCell(95 + 14));
  font->release();
  // Any other text is the set itself.
  UBitmapFont own(extended_, "Standard", 20, 0);
  EXPECT_EQ(own.getGlyphIndex('S'), 0);
  EXPECT_EQ(own.getGlyphIndex('d'), 7);
}

TEST_F(BitmapFont, AlignmentInARectangle) {
  // 260 x 24: two rows of 20 x 12 cells.
  UBitmap* low = capitals_->copyPart(URect(0, 0, 260, 24));
  UBitmapFont font(low, kCapitals, 13, 0);
  // The font holds its own reference, so the picture can be released before the font is used.
  low->release();
  ASSERT_EQ(font.getLineHeight(), 12);
  struct Case {
    int flags, margin;
    URect rect;
    int x, y;
  };
  // AB is 40 pixels wide and 12 high. Right: 110 - 3 - 40 = 67. Bottom: 50 - 12 = 38. Left with a
  // margin: 2 + 4 = 6. Centred: (101 - 40) / 2 = 30 and (51 - 12) / 2 = 19, both rounded down.
  const Case cases[] = {
      {UBitmapFont::kRight | UBitmapFont::kTop, 3, URect(10, 0, 110, 50), 67, 0},
      {UBitmapFont::kLeft | UBitmapFont::kBottom, 0, URect(0, 0, 100, 50), 0, 38},
      {UBitmapFont::kLeft | UBitmapFont::kTop, 4, URect(2, 3, 100, 50), 6, 3},
      {0, 0, URect(0, 0, 101, 51), 30, 19},  // centred both ways, integer halves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DibCanvas canvas(120, 60);
    RecordingDevice device(canvas.dc());
    font.drawText("AB", device, c.rect, c.flags, c.margin, 0);
    ASSERT_EQ(device.glyphs.size(), 2u);
    EXPECT_TRUE(device.glyphs[0].equals(URect(c.x, c.y, c.x + 20, c.y + 12)));
    EXPECT_EQ(canvas.at(c.x, c.y), capitalsCell(0));
    EXPECT_EQ(canvas.at(c.x + 39, c.y + 11), capitalsCell(1));
    // At x = 0 there is no pixel to the left that could be checked.
    if (c.x > 0) {
      EXPECT_EQ(canvas.at(c.x - 1, c.y), 0xFFFFFFu);
    }
    EXPECT_EQ(canvas.at(c.x, c.y + 12), 0xFFFFFFu);
  }
}

TEST_F(BitmapFont, CharWidthsByPixelsAndFraction) {
  UBitmapFont font(capitals_, UBitmapFont::characterSet("capitals"), 13, 0);
  // Half of the 20 pixel cell is 10, so the text ABC measures 10 + 20 + 7 = 37.
  font.setCharWidthFraction('A', 0.5);
  font.setCharWidth('C', 7);
  EXPECT_EQ(font.getCharWidth('A'), 10);
  EXPECT_EQ(font.getCharWidth('B'), 20);
  EXPECT_EQ(font.getStringWidth("ABC"), 37);
  DibCanvas canvas(60, 20);
  RecordingDevice device(canvas.dc());
  font.drawString("ABC", device, UPoint(0, 0), 0);
  ASSERT_EQ(device.glyphs.size(), 3u);
  // A smaller width cuts the source as well as the target, so the glyph is cropped on the right
  // and not squeezed.
  EXPECT_TRUE(device.sources[0].equals(URect(0, 0, 10, 20)));
  EXPECT_TRUE(device.glyphs[1].equals(URect(10, 0, 30, 20)));
  EXPECT_TRUE(device.glyphs[2].equals(URect(30, 0, 37, 20)));
  EXPECT_EQ(canvas.at(9, 0), capitalsCell(0));
  EXPECT_EQ(canvas.at(10, 0), capitalsCell(1));
  EXPECT_EQ(canvas.at(36, 0), capitalsCell(2));
  EXPECT_EQ(canvas.at(37, 0), 0xFFFFFFu);
  // A width given at construction starts every character; huge fractions stop at the limit.
  UBitmapFont narrow(capitals_, "AB", 13, 5);
  EXPECT_EQ(narrow.getCharWidth('A'), 5);
  // The width given at construction also applies to characters that are not in the set.
  EXPECT_EQ(narrow.getCharWidth('z'), 5);
  narrow.setCharWidthFraction('A', 1e30);
  // The result is held at the largest 16-bit signed value instead of overflowing in the conversion
  // from double.
  EXPECT_EQ(narrow.getCharWidth('A'), 32767);
}

TEST_F(BitmapFont, GapsForMissingCharactersAndGlyphsOutsideTheClipSkipped) {
  UBitmapFont* font = createBitmapFont(capitals_, "capitals", 13, 0);
  DibCanvas canvas(120, 20);
  RecordingDevice device(canvas.dc());
  // The hyphen is not among the capitals: it draws nothing but still advances by a full cell, so B
  // starts at 40.
  font->drawString("A-B", device, UPoint(0, 0), 0);
  ASSERT_EQ(device.glyphs.size(), 2u);
  EXPECT_EQ(device.glyphs[1].left, 40);
  EXPECT_EQ(canvas.at(30, 5), 0xFFFFFFu);
  device.glyphs.clear();
  // A covers 0 to 20 and B begins at 20, inside the clip, so B is drawn although it is cut at 30.
  // C and D are never passed to the device.
  device.setClipRect(URect(0, 0, 30, 30));
  font->drawString("ABCD", device, UPoint(0, 0), 0);
  EXPECT_EQ(device.glyphs.size(), 2u);  // C starts at 40, past the clip
  font->release();
}

TEST_F(BitmapFont, WordWrapLaysLinesOutWithTheGlyphs) {
  UBitmapFont* font = createBitmapFont(capitals_, "capitals", 13, 0);
  DibCanvas canvas(60, 60);
  RecordingDevice device(canvas.dc());
  // The gap for the space counts as 20 pixels, so the whole text needs 100 and only one word of 40
  // fits into the width of 50. The break falls at the space.
  font->drawText("AB BA", device, URect(0, 0, 50, 60),
                 UBitmapFont::kWordWrap | UBitmapFont::kLeft | UBitmapFont::kTop, 0, 0);
  ASSERT_EQ(device.glyphs.size(), 4u);
  EXPECT_EQ(device.glyphs[0].top, 0);
  // The third glyph is the B of the second word. It starts again at the left edge, at least one
  // line height of 20 further down.
  EXPECT_EQ(device.glyphs[2].left, 0);
  EXPECT_GE(device.glyphs[2].top, 20);
  EXPECT_EQ(canvas.at(5, device.glyphs[2].top + 5), capitalsCell(1));
  EXPECT_TRUE(device.strings.empty());
  font->release();
}

TEST_F(BitmapFont, DoubleByteTextsGoToTheFallbackFontOncePerProcess) {
  // The literal is split because a hex escape takes all hex digits that follow, so a B right after
  // \xA0 would become part of it.
  const char* text =
      "A\x82\xA0"
      "B";
  UFont fallback(0, 12, 0, 0, 1.0f);
  struct Case {
    int language;
    bool withFallback;
    bool expectFallback;
  };
  // The fallback font is used only when the language is double-byte and a fallback is set; lacking
  // either, the text is drawn with bitmap glyphs.
  const Case cases[] = {
      {kLanguageJapanese, true, true},
      {kLanguageJapanese, false, false},
      {0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language * 10 + c.withFallback);
    setLanguageOverride(c.language);
    // Has to come between the language change and the new font, because making a font fixes the
    // decision.
    UBitmapFont::resetDoubleByteDecision();
    UBitmapFont font(capitals_, kCapitals, 13, 0);
    if (c.withFallback) font.setFallbackFont(&fallback);
    EXPECT_EQ(font.getFallbackFont() != nullptr, c.withFallback);
    DibCanvas canvas(120, 30);
    RecordingDevice device(canvas.dc());
    font.drawText(text, device, URect(0, 0, 120, 30), UBitmapFont::kLeft | UBitmapFont::kTop, 0, 0);
    if (c.expectFallback) {
      ASSERT_EQ(device.strings.size(), 1u);
      EXPECT_EQ(device.strings[0], text);
      EXPECT_TRUE(device.glyphs.empty());
    } else {
      EXPECT_TRUE(device.strings.empty());
      ASSERT_EQ(device.glyphs.size(), 2u);
      // The lead and trail bytes count as two characters without a glyph, 20 pixels each, so B
      // starts at 20 + 40 = 60.
      EXPECT_EQ(device.glyphs[1].left, 60);  // A, two gaps, B
    }
    // A text without lead bytes keeps the glyphs.
    device.glyphs.clear();
    device.strings.clear();
    // Even with a fallback set, a text without a lead byte is not handed over.
    font.drawText("AB", device, URect(0, 0, 120, 30), UBitmapFont::kLeft, 0, 0);
    EXPECT_TRUE(device.strings.empty());
    EXPECT_EQ(device.glyphs.size(), 2u);
  }
  // Decided by the first font: a later language change does not count until a reset.
  setLanguageOverride(0);
  UBitmapFont::resetDoubleByteDecision();
  // This font is made only to fix the decision while no double-byte language is set.
  UBitmapFont first(capitals_, kCapitals, 13, 0);
  setLanguageOverride(kLanguageJapanese);
  UBitmapFont second(capitals_, kCapitals, 13, 0);
  second.setFallbackFont(&fallback);
  EXPECT_FALSE(UBitmapFont::isDoubleByteProcess());
  DibCanvas canvas(120, 30);
  RecordingDevice device(canvas.dc());
  second.drawText(text, device, URect(0, 0, 120, 30), UBitmapFont::kWordWrap, 0, 0);
  EXPECT_TRUE(device.strings.empty());
  EXPECT_EQ(device.glyphs.size(), 2u);
  // The decision is made anew at the next use, not only when a font is made: the language is still
  // Japanese, so the same font object now goes to the fallback.
  UBitmapFont::resetDoubleByteDecision();
  second.drawText(text, device, URect(0, 0, 120, 30), UBitmapFont::kWordWrap, 0, 0);
  EXPECT_EQ(device.strings.size(), 1u);  // wrapped with the fallback font
}

TEST_F(BitmapFont, DegenerateGridsGiveAnEmptyFont) {
  // 12 pixels divided by 13 columns give a cell width of 0, which has to count as no grid at all.
  UDIBitmap* narrow = new UDIBitmap(UPoint(12, 40), 32, nullptr);
  struct Case {
    const char* name;
    UBitmap* picture;
    const char* set;
    int columns;
  };
  const Case cases[] = {
      {"no columns", capitals_, "capitals", 0},
      {"negative columns", capitals_, "capitals", -3},
      {"empty set", capitals_, "", 13},
      {"null set", capitals_, nullptr, 13},
      {"narrower than its columns", narrow, "capitals", 13},
      {"no picture", nullptr, "capitals", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UBitmapFont font(c.picture, c.set, c.columns, 0);
    EXPECT_EQ(font.getCellWidth(), 0);
    EXPECT_EQ(font.getLineHeight(), 0);
    EXPECT_EQ(font.getGlyphIndex('A'), -1);
    // Widths set on an empty font have no effect: the string below still measures 0.
    font.setCharWidth('A', 9);
    font.setCharWidthFraction('B', 0.5);
    EXPECT_EQ(font.getStringWidth("AAB"), 0);
    DibCanvas canvas(40, 40);
    RecordingDevice device(canvas.dc());
    font.drawText("ABC", device, URect(0, 0, 40, 40), 0, 0, 0);
    // Wrapping with a cell width and line height of 0 must end and draw nothing.
    font.drawText("ABC", device, URect(0, 0, 40, 40), UBitmapFont::kWordWrap, 0, 0);
    EXPECT_TRUE(device.glyphs.empty());
    EXPECT_TRUE(canvas.marked().empty());
  }
  narrow->release();
}

TEST_F(BitmapFont, CopiesHoldTheirOwnReferencesAndFallback) {
  const int before = capitals_->getRefCount();
  auto* font = new UBitmapFont(capitals_, kCapitals, 13, 0);
  UFont fallback(0, 12, 0, 0, 1.0f);
  font->setFallbackFont(&fallback);
  font->setCharWidth('Q', 3);
  auto* copy = static_cast<UBitmapFont*>(font->clone());
  // The original and the clone each hold one reference to the same picture; the pixels are not
  // copied.
  EXPECT_EQ(capitals_->getRefCount(), before + 2);
  EXPECT_TRUE(copy->isKindOf("UBitmapFont"));
  EXPECT_EQ(copy->getCharWidth('Q'), 3);
  ASSERT_NE(copy->getFallbackFont(), nullptr);
  // The clone has a fallback font object of its own, so releasing the original next must not take
  // it away.
  EXPECT_NE(copy->getFallbackFont(), font->getFallbackFont());
  font->release();
  EXPECT_EQ(copy->getFallbackFont()->getSize(), 12);
  copy->setFallbackFont(nullptr);
  EXPECT_EQ(copy->getFallbackFont(), nullptr);
  copy->release();
  // The count returns to its starting value only if both fonts gave back their reference to the
  // picture.
  EXPECT_EQ(capitals_->getRefCount(), before);
}

}  // namespace bitmap_font_test
