// UBitmapFont: text drawn with glyphs painted into one picture, a grid of equal cells holding the
// characters of a character set in order, row by row. Measures strings and draws them aligned in
// a rectangle or word-wrapped; in a double-byte user interface language, texts with lead bytes
// go to an ordinary fallback font when one is set.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class UBitmap;
class UDrawDevice;
class UFont;
class UPoint;
class URect;

class UBitmapFont : public CmObject {
  CM_CLASS(UBitmapFont, CmObject)
 public:
  // Alignment flags (the skin's justification flags); neither of a pair centres.
  static constexpr int kLeft = 0x1;
  static constexpr int kRight = 0x2;
  static constexpr int kTop = 0x10;
  static constexpr int kBottom = 0x20;
  static constexpr int kWordWrap = 0x40;

  // Holds one reference to the picture (may be null). Zero columns, an empty character set or a
  // picture narrower than its columns make an empty font: no glyphs, every width 0. Glyph
  // widths start at width, or at the cell width when width <= 0.
  UBitmapFont(UBitmap* picture, const char* characters, int columns, int width);
  UBitmapFont(const UBitmapFont& other);
  UBitmapFont& operator=(const UBitmapFont&) = delete;
  ~UBitmapFont() override;
  CmObject* clone() const override { return new UBitmapFont(*this); }

  // The character set a name stands for ("standard", "capitals", "extended"), else the text.
  static const char* characterSet(const char* nameOrCharacters);

  void setCharWidth(uint8_t character, int pixels);
  // Width := cell width * fraction, truncated.
  void setCharWidthFraction(uint8_t character, double fraction);
  // Keeps a copy of the font; null drops the one kept.
  void setFallbackFont(const UFont* font);
  const UFont* getFallbackFont() const { return fallback_; }

  virtual int32_t getStringWidth(const char* text);
  virtual int32_t getLineHeight() { return lineHeight_; }
  // The fallback font for a text with lead bytes in a double-byte language, else the glyphs.
  virtual void drawText(const char* text, UDrawDevice& device, const URect& rect, int flags, int margin,
                        int mode);
  virtual void drawTextInRect(const char* text, UDrawDevice& device, const URect& rect, int flags, int margin,
                              int mode);
  // Glyphs from the point (top left of the line); characters without one leave a cell's gap.
  virtual void drawString(const char* text, UDrawDevice& device, const UPoint& at, int mode);
  virtual void drawTextWithFallback(const char* text, UDrawDevice& device, const URect& rect, int flags,
                                    int margin);

  UBitmap* getPicture() const { return picture_; }
  int32_t getCellWidth() const { return cellWidth_; }
  int32_t getCellHeight() const { return cellHeight_; }
  int32_t getColumns() const { return columns_; }
  // Position of the character in the set, -1 without a glyph.
  int32_t getGlyphIndex(uint8_t character) const { return index_[character]; }
  int32_t getCharWidth(uint8_t character) const { return widths_[character]; }
  // The glyph's area of the picture (empty without a glyph).
  void getGlyphRect(uint8_t character, URect& out) const;

  // Whether this process runs in a double-byte language: decided by the first bitmap font made
  // (from the language seam) and kept. Tests set the language, then reset the decision.
  static bool isDoubleByteProcess();
  static void resetDoubleByteDecision();

 private:
  int32_t advanceOf(int32_t glyphWidth) const;

  int32_t cellWidth_ = 0;
  int32_t cellHeight_ = 0;
  int32_t drawnCellWidth_ = 0;
  int32_t lineHeight_ = 0;
  UBitmap* picture_ = nullptr;
  int16_t columns_ = 0;
  int16_t index_[256];
  int16_t widths_[256];
  UFont* fallback_ = nullptr;  // owned
};

// A bitmap font of the named character set ("standard", "capitals", "extended") or of the text
// itself; one reference for the caller.
UBitmapFont* createBitmapFont(UBitmap* picture, const char* setNameOrCharacters, int columns, int width);
