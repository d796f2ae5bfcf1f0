#include "framework/views/Colors.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/base/Text.h"

CM_REGISTER_CLASS(UColor, CmObject, 0);
CM_REGISTER_CLASS(UFont, CmObject, 0);

namespace {

struct Predefined {
  const char* keyword;
  const char* display;
  uint32_t rgb;
};

const Predefined kPredefined[UColor::kPredefinedCount] = {
    {"black", "Black", 0x000000},         {"white", "White", 0xFFFFFF},
    {"gray5", "Gray 5", 0xF0F0F0},        {"gray10", "Gray 10", 0xEBEBEB},
    {"gray20", "Gray 20", 0xDEDEDE},      {"gray30", "Gray 30", 0xC8C8C8},
    {"gray40", "Gray 40", 0xB4B4B4},      {"gray50", "Gray 50", 0xA0A0A0},
    {"gray60", "Gray 60", 0x8C8C8C},      {"gray70", "Gray 70", 0x787878},
    {"gray80", "Gray 80", 0x6E6E6E},      {"gray90", "Gray 90", 0x505050},
    {"red", "Red", 0xFF0000},             {"lightred", "Light Red", 0xFF7D7D},
    {"darkred", "Dark Red", 0x5A0000},    {"green", "Green", 0x00FF00},
    {"lightgreen", "Light Green", 0x8CFF8C}, {"darkgreen", "Dark Green", 0x005A00},
    {"blue", "Blue", 0x0000FF},           {"lightblue", "Light Blue", 0x99C1FF},
    {"darkblue", "Dark Blue", 0x00005A},  {"magenta", "Magenta", 0xFF00FF},
    {"lightmagenta", "Light Magenta", 0xFFA3FF}, {"darkmagenta", "Dark Magenta", 0x700070},
    {"yellow", "Yellow", 0xFFFF00},       {"lightyellow", "Light Yellow", 0xFFFFC8},
    {"darkyellow", "Dark Yellow", 0x646400}, {"orange", "Orange", 0xFFA500},
    {"lightorange", "Light Orange", 0xFFD564}, {"darkorange", "Dark Orange", 0x9F6700},
    {"gold", "Gold", 0xFFCC66},           {"black50", "Black 50", 0x323232},
    {"black70", "Black 70", 0x464646},
};

uint32_t rgbToColorRef(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// The platform colour word of each predefined colour.
uint32_t gPredefinedWords[UColor::kPredefinedCount];
const bool gWordsReady = (UColor::resetPredefined(), true);

UColor::SkinColorLookup gSkinColors = nullptr;
UFont::FontTableLookup gFontTable = nullptr;

struct FaceRow {
  const char* face;
  uint16_t family;
};

const FaceRow kFaces[UFont::kFaceCount] = {
    {"System", 0x0020}, {"Arial", 0x0022},           {"Helv", 0x0022},
    {"Courier New", 0x0030}, {"Times New Roman", 0x0012}, {"Wingdings", 0x0250},
};

int high(uint16_t channel) { return channel >> 8; }

}  // namespace

void UColor::resetPredefined() {
  for (int i = 0; i < kPredefinedCount; ++i) gPredefinedWords[i] = rgbToColorRef(kPredefined[i].rgb);
}

void UColor::mapPredefinedToPalette(int (*nearest)(uint32_t colorRef)) {
  if (!nearest) return;
  for (int i = 0; i < kPredefinedCount; ++i)
    gPredefinedWords[i] = 0x01000000u | (uint32_t(nearest(gPredefinedWords[i])) & 0xFFFF);
}

void UColor::setSkinColorLookup(SkinColorLookup lookup) { gSkinColors = lookup; }

UColor::UColor(const UColor& from, const UColor& to, float t) {
  auto mix = [t](uint16_t a, uint16_t b) { return int(float(a) + (float(b) - float(a)) * t); };
  setRGB16(mix(from.red_, to.red_), mix(from.green_, to.green_), mix(from.blue_, to.blue_));
}

UColor::UColor(const char* name, int fallback) {
  if (gSkinColors && name && gSkinColors(name, *this)) return;
  if (parseText(name, *this)) return;
  setPredefined(fallback);
}

UColor& UColor::operator=(const UColor& other) {
  index_ = other.index_;
  red_ = other.red_;
  green_ = other.green_;
  blue_ = other.blue_;
  return *this;
}

UColor UColor::UColorPredefined(int number) {
  UColor colour;
  colour.setPredefined(number);
  return colour;
}

UColor UColor::UColorFromRGB(uint32_t rgb) {
  UColor colour;
  colour.setRGB(rgb);
  return colour;
}

void UColor::setColorRef(uint32_t word) {
  if ((word & 0x02000000u) || !(word & 0x01000000u)) {
    red_ = uint16_t((word & 0xFF) << 8);
    green_ = uint16_t(word & 0xFF00);
    blue_ = uint16_t(((word >> 16) & 0xFF) << 8);
    index_ = (word & 0x02000000u) ? kPaletteRelative : kRGB;
  } else {
    index_ = int16_t(word & 0xFFFF);
    red_ = green_ = blue_ = 0;
  }
}

uint32_t UColor::toColorRef() const {
  uint32_t rgb = uint32_t(high(red_)) | uint32_t(high(green_)) << 8 | uint32_t(high(blue_)) << 16;
  if (index_ == kRGB) return rgb;
  if (index_ == kPaletteRelative) return 0x02000000u | rgb;
  return 0x01000000u + uint32_t(uint16_t(index_));
}

void UColor::setPredefined(int number) { setColorRef(gPredefinedWords[number]); }

void UColor::setRGB(uint32_t rgb) {
  setRGB16(int((rgb >> 16) & 0xFF) << 8, int(rgb & 0xFF00), int(rgb & 0xFF) << 8);
}

void UColor::setRGB16(int red16, int green16, int blue16) {
  index_ = kRGB;
  red_ = uint16_t(red16);
  green_ = uint16_t(green16);
  blue_ = uint16_t(blue16);
}

uint32_t UColor::toRGB() const {
  return uint32_t(high(red_)) << 16 | uint32_t(high(green_)) << 8 | uint32_t(high(blue_));
}

bool UColor::equals(const UColor& other) const {
  if (index_ != other.index_) return false;
  if (index_ >= 0) return true;
  return red_ == other.red_ && green_ == other.green_ && blue_ == other.blue_;
}

void UColor::invert() {
  if (index_ != kRGB) return;
  red_ = uint16_t(0xFF00 - red_);
  green_ = uint16_t(0xFF00 - green_);
  blue_ = uint16_t(0xFF00 - blue_);
}

void UColor::getHSV(int& hue, int& saturation, int& value) const {
  int r = high(red_), g = high(green_), b = high(blue_);
  int max = std::max(r, std::max(g, b)), min = std::min(r, std::min(g, b));
  value = max;
  saturation = max ? (max - min) * 255 / max : 0;
  if (!saturation) {
    hue = 0;
    return;
  }
  float d = float(max - min), h6;
  if (r == max) h6 = float(g - b) / d;
  else if (g == max) h6 = 2 + float(b - r) / d;
  else h6 = 4 + float(r - g) / d;
  if (h6 < 0) h6 += 6;
  hue = int(h6 / 6 * 255);
}

void UColor::setHSV(int hue, int saturation, int value) {
  if (saturation == 0) {
    red_ = green_ = blue_ = uint16_t(value << 8);
    return;
  }
  double f = hue * 6 / 256.0;
  int sector = int(f);
  double frac = f - sector;
  int v = value;
  int p = int(v * (1 - saturation / 255.0));
  int q = int(v * (1 - saturation * frac / 255.0));
  int t = int(v * (1 - saturation * (1 - frac) / 255.0));
  int rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  const int* c = rgb[std::min(std::max(sector, 0), 5)];
  red_ = uint16_t(c[0] << 8);
  green_ = uint16_t(c[1] << 8);
  blue_ = uint16_t(c[2] << 8);
}

void UColor::setHue(int hue) {
  int h, s, v;
  getHSV(h, s, v);
  setHSV(hue, s, v);
}

void UColor::getHLS(int& hue, int& lightness, int& saturation) const {
  double r = high(red_) / 255.0, g = high(green_) / 255.0, b = high(blue_) / 255.0;
  double max = std::max(r, std::max(g, b)), min = std::min(r, std::min(g, b));
  double l = (max + min) / 2, h = 0, s = 0;
  if (max != min) {
    double d = max - min;
    s = l <= 0.5 ? d / (max + min) : d / (2 - max - min);
    if (r == max) h = (g - b) / d;
    else if (g != max) h = 4 + (r - g) / d;
    else h = 2 + (b - r) / d;
    h /= 6;
    if (h < 0) h += 1;
  }
  hue = int(h * 255);
  lightness = int(l * 255);
  saturation = int(s * 255);
}

namespace {

double hlsValue(double m1, double m2, double x) {
  if (x < 0) x += 360;
  else if (x > 360) x -= 360;
  if (x < 60) return m1 + (m2 - m1) * x / 60;
  if (x < 180) return m2;
  if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
  return m1;
}

}  // namespace

void UColor::setHLS(int hue, int lightness, int saturation) {
  double L = lightness / 255.0, S = saturation / 255.0;
  double r, g, b;
  if (S == 0) {
    r = g = b = L;
  } else {
    double m2 = L < 0.5 ? L * (1 + S) : L + S - L * S;
    double m1 = 2 * L - m2;
    double H = hue / 255.0 * 360;
    r = hlsValue(m1, m2, H + 120);
    g = hlsValue(m1, m2, H);
    b = hlsValue(m1, m2, H - 120);
  }
  red_ = uint16_t(int(r * 255) << 8);
  green_ = uint16_t(int(g * 255) << 8);
  blue_ = uint16_t(int(b * 255) << 8);
}

void UColor::scaleLightness(float factor) {
  int h, l, s;
  getHLS(h, l, s);
  float scaled = (l == 0 && factor > 1) ? (factor - 1) * 255 : factor * float(l);
  setHLS(h, std::min(int(scaled), 255), s);
}

bool UColor::parseText(const char* text, UColor& colour) {
  if (!text || !*text) return false;
  if (strlen(text) == 7 && text[0] == '#') {
    char hash;
    unsigned rgb[3] = {0, 0, 0};
    sscanf(text, "%c%2x%2x%2x", &hash, &rgb[0], &rgb[1], &rgb[2]);
    colour.setRGB(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    return true;
  }
  for (int i = 0; i < kPredefinedCount; ++i) {
    if (strcmp(text, kPredefined[i].keyword) == 0) {
      colour.setPredefined(i);
      return true;
    }
  }
  return false;
}

void UColor::toText(const UColor& colour, CmTextBase& text) {
  for (int i = 0; i < kPredefinedCount; ++i) {
    if (UColorPredefined(i).equals(colour)) {
      text.assign(kPredefined[i].keyword);
      return;
    }
  }
  char hex[16];
  snprintf(hex, sizeof hex, "#%02X%02X%02X", high(colour.red_), high(colour.green_),
           high(colour.blue_));
  text.assign(hex);
}

const char* UColor::getKeyword(int number) {
  return number >= 0 && number < kPredefinedCount ? kPredefined[number].keyword : nullptr;
}

const char* UColor::getDisplayName(int number) {
  if (number < 0 || number >= kPredefinedCount) return "Unknown Color";
  return translateText(kPredefined[number].display);
}

bool UColor::writeBinary(FObjectArchive& archive) {
  FBinaryIO* s = archive.getStream();
  s->writeUInt16(red_);
  s->writeUInt16(blue_);
  s->writeUInt16(green_);
  return archive.getStatus() == 0;
}

bool UColor::readBinary(FObjectArchive& archive) {
  FBinaryIO* s = archive.getStream();
  bool read = s->readUInt16(red_) && s->readUInt16(blue_) && s->readUInt16(green_);
  index_ = kRGB;
  return read && archive.getStatus() == 0;
}

bool UColor::storeState(FAttributeStore& attributes) {
  attributes.setInt("Red", red_);
  attributes.setInt("Green", green_);
  attributes.setInt("Blue", blue_);
  return true;
}

bool UColor::restoreState(FAttributeStore& attributes) {
  int64_t value;
  if (attributes.getInt64("Red", value)) red_ = uint16_t(value);
  if (attributes.getInt64("Green", value)) green_ = uint16_t(value);
  if (attributes.getInt64("Blue", value)) blue_ = uint16_t(value);
  return true;
}

// --- fonts ---

void UFont::setFontTableLookup(FontTableLookup lookup) { gFontTable = lookup; }

const char* UFont::getTableFace(int number) {
  return kFaces[number >= 0 && number < kFaceCount ? number : 0].face;
}

UFont::UFont(int familyNumber, int size, int style, int textMode, float scale)
    : size_(size), style_(uint16_t(style)), textMode_(int16_t(textMode)), scale_(scale) {
  setFamily(familyNumber);
}

UFont::UFont(int familyWord, const char* face, int size, int style, int textMode, float scale)
    : size_(size), style_(uint16_t(style)), textMode_(int16_t(textMode)), scale_(scale),
      family_(uint16_t(familyWord)), face_(face) {}

UFont::UFont(const UFont& other) : CmObject() { *this = other; }

UFont::UFont(const UFont& other, int size) : CmObject() {
  *this = other;
  size_ = size;
}

UFont& UFont::operator=(const UFont& other) {
  size_ = other.size_;
  style_ = other.style_;
  textMode_ = other.textMode_;
  scale_ = other.scale_;
  color_ = other.color_;
  family_ = other.family_;
  face_ = other.face_;
  return *this;
}

void UFont::setFamily(int number) {
  const FaceRow& row = kFaces[number >= 0 && number < kFaceCount ? number : 0];
  setFace(row.family, row.face);
}

void UFont::setFace(int familyWord, const char* face) {
  family_ = uint16_t(familyWord);
  face_ = face;
}

const char* UFont::getFaceName() const {
  if (family_ == kNativeDescription)
    return face_ ? reinterpret_cast<const LOGFONTA*>(face_)->lfFaceName : "";
  return face_ ? face_ : "";
}

void UFont::toLogFont(LOGFONTA& description) const {
  memset(&description, 0, sizeof description);
  const BYTE symbolSet = SYMBOL_CHARSET;
  BYTE charset = BYTE(family_ >> 8);
  const BYTE readSet = charset;
  description.lfPitchAndFamily = BYTE(family_ & 0xFF);
  const char* face = getFaceName();
  snprintf(description.lfFaceName, sizeof description.lfFaceName, "%s", face);
  if (charset != symbolSet) {
    if (getSystemLanguageIndex() == kLanguageJapanese) charset = SHIFTJIS_CHARSET;
    else if (getLanguageIndex() == 23) charset = RUSSIAN_CHARSET;
  }
  description.lfCharSet = charset;
  description.lfHeight = -size_;
  description.lfWeight = (style_ & kBold) ? FW_BOLD : FW_NORMAL;
  description.lfItalic = (style_ & kItalic) ? 1 : 0;
  description.lfUnderline = (style_ & kUnderline) ? 1 : 0;
  description.lfStrikeOut = (style_ & kStrikeout) ? 1 : 0;
  description.lfOutPrecision = OUT_STRING_PRECIS;
  description.lfClipPrecision = CLIP_STROKE_PRECIS;
  description.lfQuality = readSet == symbolSet ? NONANTIALIASED_QUALITY : ANTIALIASED_QUALITY;
}

void UFont::fromLogFont(const LOGFONTA& description) {
  const char* known = gFontTable ? gFontTable(description.lfFaceName) : nullptr;
  if (known) setFace(description.lfCharSet * 256 + description.lfPitchAndFamily, known);
  else setFamily(0);
  style_ = uint16_t((description.lfWeight == FW_BOLD ? kBold : 0) |
                    (description.lfItalic ? kItalic : 0) |
                    (description.lfUnderline ? kUnderline : 0) |
                    (description.lfStrikeOut ? kStrikeout : 0));
  size_ = -description.lfHeight;
}

HFONT UFont::createNativeFont() const {
  if (family_ == kNativeDescription && face_)
    return CreateFontIndirectA(reinterpret_cast<const LOGFONTA*>(face_));
  LOGFONTA description;
  toLogFont(description);
  return CreateFontIndirectA(&description);
}
