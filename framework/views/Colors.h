// UColor: an RGB, palette-relative or palette-index colour with 16-bit channels, the 33
// predefined colours, text forms and HSV/HLS models. UFont: size, style, colour and face of a
// text font, mapped to a Win32 LOGFONT.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class CmTextBase;
struct tagLOGFONTA;
struct HFONT__;

class UColor : public CmObject {
  CM_CLASS(UColor, CmObject)
 public:
  static constexpr int16_t kRGB = -1;              // 0xFFFF
  static constexpr int16_t kPaletteRelative = -2;  // 0xFFFE
  static constexpr int kPredefinedCount = 33;

  UColor() { setPredefined(0); }
  UColor(int red16, int green16, int blue16) { setRGB16(red16, green16, blue16); }
  UColor(const UColor& from, const UColor& to, float t);
  // A colour of the loaded skin, else parseText, else predefined colour fallback.
  UColor(const char* name, int fallback);
  UColor(const UColor& other)
      : CmObject(), index_(other.index_), red_(other.red_), green_(other.green_),
        blue_(other.blue_) {}
  UColor& operator=(const UColor& other);
  CmObject* clone() const override { return new UColor(*this); }

  static UColor UColorPredefined(int number);
  static UColor UColorFromRGB(uint32_t rgb);

  int16_t getIndex() const { return index_; }
  uint16_t getRed() const { return red_; }
  uint16_t getGreen() const { return green_; }
  uint16_t getBlue() const { return blue_; }

  void setColorRef(uint32_t word);
  uint32_t toColorRef() const;
  void setPredefined(int number);
  void setRGB(uint32_t rgb);
  void setRGB16(int red16, int green16, int blue16);
  uint32_t toRGB() const;  // 0x00RRGGBB from the high bytes
  bool equals(const UColor& other) const;
  bool differs(const UColor& other) const { return !equals(other); }
  void invert();

  // All components 0..255.
  void getHSV(int& hue, int& saturation, int& value) const;
  void setHSV(int hue, int saturation, int value);
  void setHue(int hue);
  void getHLS(int& hue, int& lightness, int& saturation) const;
  void setHLS(int hue, int lightness, int saturation);
  void scaleLightness(float factor);

  // "#RRGGBB" or a keyword (exact case); false leaves colour unchanged.
  static bool parseText(const char* text, UColor& colour);
  static void toText(const UColor& colour, CmTextBase& text);
  static const char* getKeyword(int number);  // null outside 0..32
  static const char* getDisplayName(int number);
  // Predefined entries become palette-index words through nearest(0x00BBGGRR).
  static void mapPredefinedToPalette(int (*nearest)(uint32_t colorRef));
  // Restores the plain RGB words of the predefined colours.
  static void resetPredefined();
  // The loaded skin's colours by name (installed by the skin code); null uninstalls.
  using SkinColorLookup = bool (*)(const char* name, UColor& colour);
  static void setSkinColorLookup(SkinColorLookup lookup);

  // uint16 red, blue, green; reading sets the RGB index.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  // "Red", "Green", "Blue" as 16-bit channel values.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  int16_t index_ = kRGB;
  uint16_t red_ = 0;
  uint16_t green_ = 0;
  uint16_t blue_ = 0;
};

class UFont : public CmObject {
  CM_CLASS(UFont, CmObject)
 public:
  enum Style : uint16_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeout = 8 };
  // The face pointer designates a whole LOGFONTA.
  static constexpr uint16_t kNativeDescription = 0xFFFF;
  static constexpr int kFaceCount = 6;

  UFont() = default;
  UFont(int familyNumber, int size, int style, int textMode, float scale);
  UFont(int familyWord, const char* face, int size, int style, int textMode, float scale);
  UFont(const UFont& other);
  UFont(const UFont& other, int size);
  UFont& operator=(const UFont& other);
  CmObject* clone() const override { return new UFont(*this); }

  void setFamily(int number);
  void setFace(int familyWord, const char* face);
  void setSize(int size) { size_ = size; }
  int getSize() const { return size_; }
  void setStyle(int bits) { style_ = uint16_t(bits); }
  void addStyle(int bits) { style_ = uint16_t(style_ | bits); }
  void removeStyle(int bits) { style_ = uint16_t(style_ & ~bits); }
  int getStyle() const { return style_; }
  void setTextMode(int mode) { textMode_ = int16_t(mode); }
  int getTextMode() const { return textMode_; }
  float getScale() const { return scale_; }
  void setColor(const UColor& colour) { color_ = colour; }
  const UColor& getColor() const { return color_; }
  uint16_t getFamilyWord() const { return family_; }
  const char* getFace() const { return face_; }
  const char* getFaceName() const;
  bool sameFamily(const UFont& other) const { return family_ == other.family_; }

  void toLogFont(tagLOGFONTA& description) const;
  void fromLogFont(const tagLOGFONTA& description);
  // A new font handle the caller deletes.
  HFONT__* createNativeFont() const;

  // The face text of the skin's font table entry of that name, or null (installed by the skin
  // code); null uninstalls.
  using FontTableLookup = const char* (*)(const char* face);
  static void setFontTableLookup(FontTableLookup lookup);
  static const char* getTableFace(int number);

  // Fonts are stored by the skin's font descriptions: nothing here.
  bool writeBinary(FObjectArchive&) override { return true; }
  bool readBinary(FObjectArchive&) override { return true; }

 private:
  int32_t size_ = 12;
  uint16_t style_ = 0;
  int16_t textMode_ = 0;
  float scale_ = 1.0f;
  UColor color_;
  uint16_t family_ = 0;
  const char* face_ = nullptr;  // not owned
};
