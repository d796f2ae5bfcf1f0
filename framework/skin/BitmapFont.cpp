/*
 * Draws and measures text whose glyphs are cells of one picture. The constructor derives the cell
 * size from the picture and fills two tables indexed by byte value: the character's position in
 * the grid and its width in picture pixels. Measuring and drawing read these tables, so width
 * setters take effect on the next call. Drawing runs from drawText, which chooses between fallback
 * font and glyphs, through drawTextInRect, which aligns or wraps, to drawString, which copies
 * glyph after glyph. The choice of double-byte handling is one value shared by the fonts of the
 * process.
 */
#include "framework/skin/BitmapFont.h"

#include <cstring>
#include <string>

#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/TextMeasure.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Colors.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Geometry.h"

CM_REGISTER_ABSTRACT(UBitmapFont, CmObject, 0);

namespace bitmap_font {

// 0 undecided, 1 single-byte, 2 double-byte.
int gDoubleByteDecision = 0;

// The order is the contract with the picture: a character's place here is its cell number. The set
// starts at the space (32), so 'A' (65) is cell 33.
const char kStandard[] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
const char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Added to the standard set by "extended": code page 1252 values; 0x3F stands for glyphs
// without one.
const char kExtendedTail[] =
    "\xC4\xC5\xC7\xC9\xD1\xD6\xDC\xE1\xE0\xE2\xE4\xE3\xE5\xE7\xE9\xE8\xEA\xEB\xED\xEC\xEE\xEF"
    "\xF1\xF3\xF2\xF4\xF6\xF5\xFA\xF9\xFB\xFC\x3F\xB0\xA2\xA3\xA7\xA5\xB6\xDF\xAE\xA9\x99\xB4"
    "\xA8\x96\xC6\xD8\xB0\xB1\x3F\x3F\xA5\xB5\xB6\xB7\xB8\x3F\xBA\xAA\xBA\x3F\xE6\xF8\xBF\xA1"
    "\xAC\xC3\xC4\xC5\xC6\xAB\xBB\xC9\xC0\xC3\xD5\xCE\x2D\xCF\x2D\x22\x27\xF7\x3F\xFF\xD9\xDA"
    "\xA4\x3F\x3F\x3F\x3F\x3F\xB7\xE2\xE3\xE4\xC2\xCA\xC1\xCB\xC8\xCD\xCE\xCB\xCC\xD3\xD4\x3F"
    "\xD2\xDA\xDB\xD9\xF5\xF6\xF7\xAF\xF9\xFA\xFB";
// Both sizes count the terminating zero, leaving 95 and 121 characters. One character too many or
// too few would shift each glyph after it to the wrong cell.
static_assert(sizeof kStandard == 96 && sizeof kExtendedTail == 122, "set lengths");

// The joined string is built on the first call and lives until the process ends, so the returned
// pointer stays valid.
const char* extendedSet() {
  static const std::string set = std::string(kStandard) + kExtendedTail;
  return set.c_str();
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// width.
int16_t clampWidth(int64_t pixels) {
  if (pixels < INT16_MIN) return INT16_MIN;
  if (pixels > INT16_MAX) return INT16_MAX;
  return int16_t(pixels);
}

// Word-wrapped layout measured and drawn with the bitmap font.
class Layout : public UTextLayout {
 public:
  Layout(UBitmapFont& font, const char* text, const URect& rect, int mode)
      : UTextLayout(rect, UFont()), font_(font), mode_(mode) {
    // Called from this body, not from the base constructor: only here is font_ set and do virtual
    // calls reach the overrides below.
    layOut(text);
  }
  int32_t textWidth(const char* text) override { return font_.getStringWidth(text); }
  void textSize(const char* text, URect& out) override {
    out.set(0, 0, font_.getStringWidth(text), font_.getLineHeight());
  }
  // Each line goes back through drawText, so the choice between glyphs and fallback font is made
  // anew per line.
  void drawLine(UDrawDevice& port, const char* text, const URect& lineRect, int alignment, int) override {
    font_.drawText(text, port, lineRect, alignment | UBitmapFont::kTop, 0, mode_);
  }

 private:
  UBitmapFont& font_;
  int mode_;
};

}  // namespace bitmap_font

UBitmapFont::UBitmapFont(UBitmap* picture, const char* characters, int columns, int width)
    : picture_(picture) {
  if (picture_) picture_->addRef();
  isDoubleByteProcess();  // the first font decides for the process
  // Filling the bytes with 0xFF makes each 16-bit entry -1, the mark for "no glyph".
  std::memset(index_, 0xFF, sizeof index_);
  const size_t length = characters ? std::strlen(characters) : 0;
  const int32_t pictureWidth = picture_ ? picture_->getWidth() : 0;
  const int32_t pictureHeight = picture_ ? picture_->getHeight() : 0;
  if (columns > 0 && columns <= INT16_MAX) columns_ = int16_t(columns);
  // A picture at least as wide as its column count gives cells of one pixel or more, so cellWidth_
  // can serve as a divisor later.
  if (columns_ > 0 && length > 0 && pictureWidth >= columns_) {
    cellWidth_ = pictureWidth / columns_;
    // Rounded up so that a partly filled last row counts: 95 characters in 16 columns make 110 /
    // 16 = 6 rows, and a picture 60 high then has cells 10 high.
    const int64_t rows = (int64_t(length) + columns_ - 1) / columns_;
    cellHeight_ = int32_t(pictureHeight / rows);
    // Positions past the 16-bit range have no glyph.
    const size_t kept = length < size_t(INT16_MAX) ? length : size_t(INT16_MAX);
    // The cast keeps characters above 127 from becoming negative indexes. A character listed twice
    // keeps its last position: in "ABA", A is cell 2.
    for (size_t k = 0; k < kept; ++k) index_[uint8_t(characters[k])] = int16_t(k);
  }
  drawnCellWidth_ = cellWidth_;
  lineHeight_ = cellHeight_;
  const int16_t start = bitmap_font::clampWidth(width > 0 ? width : cellWidth_);
  for (int16_t& w : widths_) w = start;
}

UBitmapFont::UBitmapFont(const UBitmapFont& other)
    : CmObject(),
      cellWidth_(other.cellWidth_),
      cellHeight_(other.cellHeight_),
      drawnCellWidth_(other.drawnCellWidth_),
      lineHeight_(other.lineHeight_),
      picture_(other.picture_),
      columns_(other.columns_) {
  if (picture_) picture_->addRef();
  std::memcpy(index_, other.index_, sizeof index_);
  std::memcpy(widths_, other.widths_, sizeof widths_);
  // fallback_ is still null here, so nothing is released, and the copy gets a clone of its own
  // that its destructor can release.
  setFallbackFont(other.fallback_);
}

UBitmapFont::~UBitmapFont() {
  if (fallback_) fallback_->release();
  if (picture_) picture_->release();
}

const char* UBitmapFont::characterSet(const char* nameOrCharacters) {
  if (!nameOrCharacters) return "";
  if (std::strcmp(nameOrCharacters, "standard") == 0) return bitmap_font::kStandard;
  if (std::strcmp(nameOrCharacters, "capitals") == 0) return bitmap_font::kCapitals;
  if (std::strcmp(nameOrCharacters, "extended") == 0) return bitmap_font::extendedSet();
  return nameOrCharacters;
}

// The width is in picture pixels. Zero or a negative number is accepted: drawString then paints no
// glyph but still moves by the scaled width.
void UBitmapFont::setCharWidth(uint8_t character, int pixels) {
  widths_[character] = bitmap_font::clampWidth(pixels);
}

void UBitmapFont::setCharWidthFraction(uint8_t character, double fraction) {
  // With a cell width of 10, a fraction of 0.55 gives 5.5 and is stored as 5. The limits are
  // tested before the cast because converting a double outside the target's range is undefined.
  const double pixels = double(cellWidth_) * fraction;
  // Out-of-range (and not-a-number) products end at the 16-bit limits.
  if (!(pixels > double(INT16_MIN)))
    widths_[character] = pixels != pixels ? 0 : INT16_MIN;
  else if (pixels >= double(INT16_MAX))
    widths_[character] = INT16_MAX;
  else
    widths_[character] = int16_t(pixels);
}

void UBitmapFont::setFallbackFont(const UFont* font) {
  // Cloned before the old font is released, so passing the font returned by getFallbackFont works.
  UFont* copy = font ? static_cast<UFont*>(font->clone()) : nullptr;
  if (fallback_) fallback_->release();
  fallback_ = copy;
}

int32_t UBitmapFont::advanceOf(int32_t glyphWidth) const {
  return cellWidth_ > 0 ? int32_t(int64_t(glyphWidth) * drawnCellWidth_ / cellWidth_) : 0;
}

// Sums in 64 bits and scales the total once, whereas drawString scales glyph by glyph. For
// characters with glyphs both agree as long as the drawn cell width equals the cell width, as the
// constructor sets it.
int32_t UBitmapFont::getStringWidth(const char* text) {
  if (!text || cellWidth_ <= 0) return 0;
  int64_t sum = 0;
  for (const char* p = text; *p; ++p) sum += widths_[uint8_t(*p)];
  const int64_t width = sum * drawnCellWidth_ / cellWidth_;
  return width > INT32_MAX ? INT32_MAX : width < INT32_MIN ? INT32_MIN : int32_t(width);
}

void UBitmapFont::getGlyphRect(uint8_t character, URect& out) const {
  const int32_t k = index_[character];
  if (k < 0 || columns_ <= 0) {
    out.setEmpty();
    return;
  }
  // Position 33 in 16 columns is column 1, row 2; with cells of 8 by 10 the area starts at (8,
  // 20). Its right edge follows the character's own width, not the cell's.
  const int32_t x = cellWidth_ * (k % columns_);
  const int32_t y = cellHeight_ * (k / columns_);
  out.set(x, y, x + widths_[character], y + cellHeight_);
}

void UBitmapFont::drawText(const char* text, UDrawDevice& device, const URect& rect, int flags, int margin,
                           int mode) {
  if (!text) return;
  if (fallback_ && isDoubleByteProcess()) {
    const int language = getLanguageIndex();
    // One lead byte sends the whole text to the fallback font, single-byte characters included.
    for (const char* p = text; *p; ++p)
      if (isLeadByte(language, uint8_t(*p))) {
        drawTextWithFallback(text, device, rect, flags, margin);
        return;
      }
  }
  drawTextInRect(text, device, rect, flags, margin, mode);
}

void UBitmapFont::drawTextInRect(const char* text, UDrawDevice& device, const URect& rect, int flags,
                                 int margin, int mode) {
  if (!text) return;
  if (flags & kWordWrap) {
    bitmap_font::Layout layout(*this, text, rect, 4);
    // The mask keeps the left, right, top and bottom flags and drops kWordWrap, which would start
    // another layout if it came back through drawLine.
    layout.draw(device, flags & (3 | kTop | kBottom));
    return;
  }
  const int32_t w = getStringWidth(text);
  int32_t x, y;
  // Left wins over right and top over bottom when both are set. Centring ignores the margin; a
  // text 130 wide in a rectangle from 0 to 100 starts at -15.
  if (flags & kLeft)
    x = rect.left + margin;
  else if (flags & kRight)
    x = rect.right - w - margin;
  else
    x = rect.left + (rect.right - w - rect.left) / 2;
  if (flags & kTop)
    y = rect.top;
  else if (flags & kBottom)
    y = rect.bottom - lineHeight_;
  else
    y = rect.top + (rect.bottom - rect.top - lineHeight_) / 2;
  drawString(text, device, UPoint(x, y), mode);
}

void UBitmapFont::drawString(const char* text, UDrawDevice& device, const UPoint& at, int mode) {
  if (!text) return;
  URect clip;
  device.getClipRect(clip);
  URect destination(at.x, at.y, at.x, at.y + lineHeight_);
  UBitmapDrawBatch batch(picture_);  // one source context for all the glyphs
  for (const char* p = text; *p; ++p) {
    const uint8_t c = uint8_t(*p);
    if (index_[c] < 0) {
      destination.offset(drawnCellWidth_, 0);
      continue;
    }
    URect source;
    getGlyphRect(c, source);
    const int32_t advance = advanceOf(widths_[c]);
    // The right edge is set before drawing; the offset at the end of the turn then moves the left
    // edge exactly onto it.
    destination.right = destination.left + advance;
    // Glyphs outside the clip are not drawn but still advance the position, so the visible ones
    // keep their places.
    const bool touches = destination.right >= clip.left && destination.left <= clip.right &&
                         destination.bottom >= clip.top && destination.top <= clip.bottom;
    if (touches && widths_[c] > 0 && advance > 0 && cellHeight_ > 0)
      device.drawBitmap(picture_, source, destination, mode);
    destination.offset(advance, 0);
  }
}

void UBitmapFont::drawTextWithFallback(const char* text, UDrawDevice& device, const URect& rect, int flags,
                                       int margin) {
  if (!text || !fallback_) return;
  if (flags & kWordWrap) {
    drawWrappedText(device, text, rect, *fallback_, flags & (3 | kTop | kBottom));
    return;
  }
  // The fallback font stays set on the device afterwards.
  device.setFont(*fallback_);
  device.drawStringInRect(text, rect, flags, margin);
}

bool UBitmapFont::isDoubleByteProcess() {
  if (bitmap_font::gDoubleByteDecision == 0)
    bitmap_font::gDoubleByteDecision = isDoubleByteLanguage(getLanguageIndex()) ? 2 : 1;
  return bitmap_font::gDoubleByteDecision == 2;
}

// Fonts already made are affected too, since drawText asks for the decision on each call.
void UBitmapFont::resetDoubleByteDecision() { bitmap_font::gDoubleByteDecision = 0; }

// Names are resolved here, not in the constructor, which would take "capitals" as the letters to
// map.
UBitmapFont* createBitmapFont(UBitmap* picture, const char* setNameOrCharacters, int columns, int width) {
  return new UBitmapFont(picture, UBitmapFont::characterSet(setNameOrCharacters), columns, width);
}
