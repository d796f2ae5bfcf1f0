/*
 * Checks the conversions of UColor and UFont: colours to and from text, colour words, HSV and HLS
 * values and stored records, and fonts to and from LOGFONT. Colour channels are 16 bits wide with
 * the familiar 8-bit value in the high byte, so 0x11 appears as 0x1100. Many tests run a table of
 * cases through one conversion and back. The font table lookup is shared state, which the test
 * that installs it must clear again.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/base/Text.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/views/Colors.h"
#include "framework/views/tests/StreamArchive.h"

namespace color_test {

// Gives the keyword if the colour has one, as "lightred" for 0xFF7D7D, and otherwise "#" with six
// upper-case hex digits.
std::string text(const UColor& c) {
  CmText t;
  UColor::toText(c, t);
  return t.text();
}

TEST(UColor, ParseTextTable) {
  struct Case {
    const char* in;
    bool ok;
    uint32_t rgb;
  };
  // Hex digits may be in either case, but keywords must be lower case. A "#" needs exactly six
  // characters after it, and characters that are not hex digits are accepted there: "GG" reads as
  // 0.
  const Case cases[] = {
      {"#FF8000", true, 0xFF8000}, {"gold", true, 0xFFCC66},    {"gray90", true, 0x505050},
      {"black70", true, 0x464646}, {"lightblue", true, 0x99C1FF}, {"#GG0000", true, 0x000000},
      {"#12ab0F", true, 0x12AB0F}, {"Gold", false, 0},           {"#FF800", false, 0},
      {"#FF80001", false, 0},      {"", false, 0},               {nullptr, false, 0},
  };
  for (const Case& c : cases) {
    // A recognisable start value, so that a failed parse can be seen to leave the colour alone.
    UColor colour(1, 2, 3);
    EXPECT_EQ(UColor::parseText(c.in, colour), c.ok) << (c.in ? c.in : "null");
    if (c.ok) {
      EXPECT_EQ(colour.toRGB(), c.rgb) << c.in;
      EXPECT_EQ(colour.getIndex(), UColor::kRGB);
    } else {
      EXPECT_EQ(colour.getRed(), 1);  // unchanged
    }
  }
  // Every keyword names its own colour and reads back to it.
  for (int i = 0; i < UColor::kPredefinedCount; ++i) {
    UColor colour;
    ASSERT_TRUE(UColor::parseText(UColor::getKeyword(i), colour));
    EXPECT_EQ(text(colour), UColor::getKeyword(i));
  }
  EXPECT_EQ(text(UColor::UColorFromRGB(0xFF7D7D)), "lightred");
  // Only the high byte of each channel reaches the text: 0x1200 gives "12".
  EXPECT_EQ(text(UColor(0x1200, 0x3400, 0xAB00)), "#1234AB");
  EXPECT_STREQ(UColor::getDisplayName(29), "Dark Orange");
  EXPECT_STREQ(UColor::getDisplayName(33), "Unknown Color");
  // The second argument names the predefined colour to use when the text cannot be parsed; 12 is
  // pure red.
  EXPECT_EQ(UColor("nonsense", 12).toRGB(), 0xFF0000u);
}

TEST(UColor, ColorWords) {
  struct Case {
    uint32_t word;
    int16_t index;
  };
  // The top byte of the word tells the kind: 2 is a palette-relative RGB, 1 an index into the
  // palette, here 5, and 0 a plain RGB.
  const Case cases[] = {
      {0x02112233, UColor::kPaletteRelative}, {0x01000005, 5}, {0x00112233, UColor::kRGB}};
  for (const Case& c : cases) {
    UColor colour;
    colour.setColorRef(c.word);
    EXPECT_EQ(colour.getIndex(), c.index);
    EXPECT_EQ(colour.toColorRef(), c.word);
  }
  UColor rgb;
  // A COLORREF keeps red in its lowest byte, so 0x11 is red and 0x33 is blue.
  rgb.setColorRef(0x00332211);
  EXPECT_EQ(rgb.getRed(), 0x1100);
  EXPECT_EQ(rgb.getBlue(), 0x3300);
  UColor a, b;
  a.setColorRef(0x01000007);
  b.setColorRef(0x01000007);
  EXPECT_TRUE(a.equals(b));
  // A palette index has no channels to turn round, so inverting leaves it as it was; the white
  // below does change.
  a.invert();
  EXPECT_TRUE(a.equals(b));
  UColor white = UColor::UColorPredefined(1);
  white.invert();
  EXPECT_EQ(white.toRGB(), 0u);
  EXPECT_TRUE(UColor(0, 0, 0).differs(UColor(0, 0, 1)));
  // The weight 0.5 gives the midpoint at full 16 bits: half of 0xFF00 is 0x7F80, and half of
  // 0x1000 is 0x0800.
  UColor mid(UColor(0, 0, 0), UColor(0xFF00, 0x1000, 0), 0.5f);
  EXPECT_EQ(mid.getRed(), 0x7F80);
  EXPECT_EQ(mid.getGreen(), 0x0800);
}

TEST(UColor, ColourModels) {
  UColor grey;
  // With saturation 0 the hue has no effect, and the value 200 (0xC8) fills all three channels.
  grey.setHSV(0, 0, 200);
  EXPECT_EQ(grey.toRGB(), 0xC8C8C8u);
  UColor red = UColor::UColorFromRGB(0xFF0000);
  int h, s, v;
  red.getHSV(h, s, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 255);
  EXPECT_EQ(v, 255);
  UColor blue = UColor::UColorFromRGB(0x0000FF);
  blue.getHSV(h, s, v);
  EXPECT_EQ(h, 170);  // 4/6 of 255
  UColor c;
  c.setHSV(h, s, v);
  EXPECT_EQ(c.toRGB(), 0x0003FFu);  // hue 170 lies just short of pure blue
  // Replaces the hue alone: saturation and value stay at 255, so the result is pure red.
  c.setHue(0);
  EXPECT_EQ(c.toRGB(), 0xFF0000u);

  int l;
  UColor black;
  black.getHLS(h, l, s);
  EXPECT_EQ(h + l + s, 0);
  // A plain product would leave black at 0. A factor above 1 moves the lightness towards white
  // instead: 1.5 covers half of the way to 255, which is 127.
  black.scaleLightness(1.5f);
  black.getHLS(h, l, s);
  EXPECT_EQ(l, 127);
  UColor green = UColor::UColorFromRGB(0x00FF00);
  green.getHLS(h, l, s);
  // Hues run over 255 steps, so green at 2/6 of the circle is 85. Its lightness is the mean of 255
  // and 0, cut to 127.
  EXPECT_EQ(h, 85);
  EXPECT_EQ(l, 127);
  EXPECT_EQ(s, 255);
  // Sets 128, one above the lightness just read, so only the green channel is compared.
  green.setHLS(h, 255 / 2 + 1, s);
  EXPECT_EQ(green.toRGB() & 0x00FF00, 0x00FF00u);
  EXPECT_EQ(green.getIndex(), UColor::kRGB);
}

TEST(UColor, StoredFormsInBothByteOrders) {
  for (uint16_t swap : {0, 1}) {
    FMemoryStream stream;
    stream.setByteSwap(swap);
    StreamArchive out(stream, true);
    EXPECT_TRUE(UColor(0x1100, 0x2200, 0x3300).writeBinary(out));
    ASSERT_EQ(stream.getSize(), 6);
    const uint8_t* b = stream.getBuffer();
    // The channels are stored as red, blue, green. Each high byte comes second in its pair, or
    // first when the stream swaps bytes.
    const int highs[] = {0x11, 0x33, 0x22};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i * 2 + (swap ? 0 : 1)], highs[i]);
    stream.rewind();
    StreamArchive in(stream, false);
    UColor back;
    // Starts as a palette index, so the read must also turn the colour back into a plain RGB.
    back.setColorRef(0x01000003);
    EXPECT_TRUE(back.readBinary(in));
    EXPECT_EQ(back.getIndex(), UColor::kRGB);
    EXPECT_EQ(back.toRGB(), 0x112233u);
  }
  FAttributes set;
  UColor::UColorFromRGB(0xFF0000).storeState(set);
  EXPECT_EQ(set.getInt64("Red"), 65280);
  // Without its attribute green keeps the 2 it had, while red is replaced.
  set.remove("Green");
  UColor back(1, 2, 3);
  back.restoreState(set);
  EXPECT_EQ(back.getRed(), 0xFF00);
  EXPECT_EQ(back.getGreen(), 2);
}

TEST(UFont, FaceTableAndLogFont) {
  struct Case {
    int family;
    const char* face;
    BYTE charset;
    BYTE pitchAndFamily;
    int style;
    LONG weight;
    BYTE quality;
  };
  // Each row gives a family number and style with the LOGFONT values they must produce. Bold gives
  // weight 700 and the other styles leave 400; Wingdings alone gets the symbol character set and
  // no antialiasing.
  const Case cases[] = {
      {5, "Wingdings", 2, 0x50, UFont::kBold, 700, NONANTIALIASED_QUALITY},
      {1, "Arial", 0, 0x22, UFont::kItalic | UFont::kStrikeout, 400, ANTIALIASED_QUALITY},
      {3, "Courier New", 0, 0x30, UFont::kUnderline, 400, ANTIALIASED_QUALITY},
      {4, "Times New Roman", 0, 0x12, 0, 400, ANTIALIASED_QUALITY},
      {9, "System", 0, 0x20, 0, 400, ANTIALIASED_QUALITY},
  };
  for (const Case& c : cases) {
    UFont font(c.family, 14, c.style, 1, 2.0f);
    EXPECT_STREQ(font.getFaceName(), c.face);
    LOGFONTA lf;
    font.toLogFont(lf);
    EXPECT_STREQ(lf.lfFaceName, c.face);
    // A negative height asks Windows for the character height without internal leading, so size 14
    // becomes -14.
    EXPECT_EQ(lf.lfHeight, -14);
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_EQ(lf.lfCharSet, c.charset);
    EXPECT_EQ(lf.lfPitchAndFamily, c.pitchAndFamily);
    EXPECT_EQ(lf.lfQuality, c.quality);
    EXPECT_EQ(lf.lfItalic != 0, (c.style & UFont::kItalic) != 0);
    EXPECT_EQ(lf.lfUnderline != 0, (c.style & UFont::kUnderline) != 0);
    EXPECT_EQ(lf.lfStrikeOut != 0, (c.style & UFont::kStrikeout) != 0);
    EXPECT_EQ(lf.lfOutPrecision, OUT_STRING_PRECIS);
    EXPECT_EQ(lf.lfClipPrecision, CLIP_STROKE_PRECIS);
    HFONT handle = font.createNativeFont();
    EXPECT_NE(handle, nullptr) << c.face;
    // The caller owns the handle and must delete it.
    DeleteObject(handle);
  }
}

// Stands in for the font table and knows one face. The name it returns is static, so it stays
// valid after the call.
const char* knownFaces(const char* face) {
  static const char kTahoma[] = "Tahoma";
  return strcmp(face, kTahoma) == 0 ? kTahoma : nullptr;
}

TEST(UFont, FromLogFontAndCopies) {
  LOGFONTA lf = {};
  lf.lfHeight = -11;
  // Just below the 700 that counts as bold, so the first conversion yields italic alone.
  lf.lfWeight = 600;
  lf.lfItalic = 1;
  lf.lfCharSet = 0;
  lf.lfPitchAndFamily = 0x22;
  strcpy(lf.lfFaceName, "Tahoma");
  UFont font;
  font.fromLogFont(lf);
  EXPECT_EQ(font.getStyle(), UFont::kItalic);
  EXPECT_EQ(font.getSize(), 11);
  EXPECT_STREQ(font.getFaceName(), "System");  // no font table
  UFont::setFontTableLookup(&knownFaces);
  lf.lfWeight = 700;
  font.fromLogFont(lf);
  // Cleared before the checks, so that the lookup does not carry over into other tests.
  UFont::setFontTableLookup(nullptr);
  EXPECT_EQ(font.getStyle(), UFont::kItalic | UFont::kBold);
  EXPECT_STREQ(font.getFaceName(), "Tahoma");
  EXPECT_EQ(font.getFamilyWord(), 0x22);
  font.setColor(UColor::UColorPredefined(12));
  // Takes everything but the size from the source font, including its colour.
  UFont copy(font, 30);
  EXPECT_EQ(copy.getSize(), 30);
  EXPECT_TRUE(copy.getColor().equals(UColor::UColorPredefined(12)));
  EXPECT_TRUE(copy.sameFamily(font));
  copy.removeStyle(UFont::kBold);
  copy.addStyle(UFont::kUnderline);
  EXPECT_EQ(copy.getStyle(), UFont::kItalic | UFont::kUnderline);

  // For this family value the name argument is really a pointer to a LOGFONTA. The face is found
  // although the lookup is already cleared, so it comes from the description itself.
  UFont native(UFont::kNativeDescription, reinterpret_cast<const char*>(&lf), 0, 0, 0, 1.0f);
  EXPECT_STREQ(native.getFaceName(), "Tahoma");
  HFONT handle = native.createNativeFont();
  EXPECT_NE(handle, nullptr);
  DeleteObject(handle);
}

}  // namespace color_test
