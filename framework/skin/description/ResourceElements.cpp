/*
 * Carries the attributes of the resource elements between attribute lists and typed fields, and
 * turns the text of a bitmap font element into widths and a fallback font. Each read or write
 * override runs its base class first and then handles its own fields. Collections and bitmap fonts
 * arrive through setters that take over one reference, which the destructors give back. Attributes
 * must be read before the width list or fallback text is used, and the widths also need a bitmap
 * font already set.
 */
#include "framework/skin/description/ResourceElements.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/skin/BitmapFont.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/Colors.h"

namespace resource_elements {

// Reading and writing share this table, so a flag word added here, before the null row, works in
// both directions.
const UIWordRow kPresetFlags[] = {{"temporary", UIPresetElement::kTemporary}, {nullptr, 0}};

}  // namespace resource_elements

void UIThemeBitmapElement::readAttributes(const UIAttributeList& attributes) {
  UIBitmapElement::readAttributes(attributes);
  group.assign(attributes.getAttribute("group"));
}

void UIThemeBitmapElement::writeAttributes(UIAttributeList& attributes) const {
  UIBitmapElement::writeAttributes(attributes);
  attributes.setAttribute("group", group.text());
}

void UISectionElement::readAttributes(const UIAttributeList& attributes) {
  UIBitmapElement::readAttributes(attributes);
  // A readable "rect" wins, and "size" is consulted only without one.
  if (attributes.getRectAttribute("rect", rect)) return;
  UPoint origin;
  int32_t width = 0, height = 0;
  // "size" gives an origin and an extent: 10, 20, 30, 40 becomes the rect 10, 20, 40, 60. The
  // saturating sums keep huge extents from overflowing.
  if (attributes.getSizeAttribute("size", origin, width, height))
    rect.set(origin.x, origin.y, uiSaturatingAdd(origin.x, width), uiSaturatingAdd(origin.y, height));
}

// Writes the "rect" form even when the element was read from "size".
void UISectionElement::writeAttributes(UIAttributeList& attributes) const {
  UIBitmapElement::writeAttributes(attributes);
  attributes.setRectAttribute("rect", rect);
}

bool UISectionElement::isReference() const { return data_.find("reference") >= 0; }

void UIPresetElement::readAttributes(const UIAttributeList& attributes) {
  UIResElement::readAttributes(attributes);
  flags = UIAttributeList::parseFlagWords(attributes.getAttribute("flags"), resource_elements::kPresetFlags);
}

void UIPresetElement::writeAttributes(UIAttributeList& attributes) const {
  UIResElement::writeAttributes(attributes);
  CmText words;
  UIAttributeList::writeFlagWords(flags, resource_elements::kPresetFlags, words);
  attributes.setAttribute("flags", words.text());
}

UICollectionElement::~UICollectionElement() { setCollection(nullptr); }

// Takes over the caller's reference before releasing the old one, so setting the same collection
// again is harmless. Null just clears.
void UICollectionElement::setCollection(CmRef<UBitmapCollection> held) {
  UBitmapCollection* collection = held.detach();
  if (collection_) collection_->release();
  collection_ = collection;
}

// --- bitmap fonts ---

UIBitmapFontElement::~UIBitmapFontElement() {
  setBitmapFont(nullptr);
  delete fallbackFont_;
}

void UIBitmapFontElement::setBitmapFont(CmRef<UBitmapFont> held) {
  UBitmapFont* font = held.detach();
  if (bitmapFont_) bitmapFont_->release();
  bitmapFont_ = font;
}

void UIBitmapFontElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  bitmapName.assign(attributes.getAttribute("bitmap"));
  chars.assign(attributes.getAttribute("chars"));
  charWidths.assign(attributes.getAttribute("charwidth"));
  columns = int16_t(attributes.getIntAttribute("columns", 1));
  givenWidth = int16_t(attributes.getIntAttribute("givenwidth", 0));
  fallback.assign(attributes.getAttribute("fallback"));
}

void UIBitmapFontElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("bitmap", bitmapName.text());
  attributes.setAttribute("chars", chars.text());
  attributes.setAttribute("charwidth", charWidths.text());
  attributes.setIntAttribute("columns", columns);
  attributes.setIntAttribute("givenwidth", givenWidth);
  attributes.setAttribute("fallback", fallback.text());
}

// Walks the list as key, "=", number, separator. "A=7;B=0.5;" gives A with 7 and B with the share
// 0.5; without the last ";" B would be dropped. The first character after a separator is the key
// whatever it is, even a space.
std::vector<UIBitmapFontElement::CharWidth> UIBitmapFontElement::parseCharWidths(const char* list) {
  std::vector<CharWidth> out;
  enum { kKey, kEquals, kNumber } state = kKey;
  char key = 0;
  std::string number;
  for (const char* p = list ? list : ""; *p; ++p) {
    const char c = *p;
    if (state == kKey) {
      key = c;
      state = kEquals;
    } else if (state == kEquals) {
      if (c == '=') state = kNumber;
    } else if ((c >= '0' && c <= '9') || c == '.') {
      number += c;
    } else if (c == ',' || c == ';') {
      float value = 0;
      // An empty number or a lone "." does not convert, so its entry is left out.
      if (std::sscanf(number.c_str(), "%f", &value) == 1) {
        // The point decides: "1.0" is the full share, while "1" and "1.5" are plain widths.
        bool share = number.find('.') != std::string::npos && value <= 1.0f;
        out.push_back({key, double(value), share});
      }
      number.clear();
      state = kKey;
    }
  }
  return out;
}

void UIBitmapFontElement::applyCharWidths() {
  if (!bitmapFont_) return;
  for (const CharWidth& entry : parseCharWidths(charWidths.text())) {
    // Through uint8_t a character above 127 stays positive where char is signed: -28 becomes 228.
    const uint8_t character = uint8_t(entry.character);
    // Plain widths are capped before the cast, since converting an out-of-range double to int is
    // undefined.
    if (entry.fraction)
      bitmapFont_->setCharWidthFraction(character, entry.value);
    else
      bitmapFont_->setCharWidth(character, entry.value < INT32_MAX ? int(entry.value) : INT32_MAX);
  }
}

// Splits the text at "|" into attributes and lets a temporary font element read them, so the
// fallback follows the same rules as a font element.
void UIBitmapFontElement::makeFallbackFont() {
  delete fallbackFont_;
  fallbackFont_ = nullptr;
  if (fallback.isEmpty()) return;
  UIAttributeList pieces;
  const char* p = fallback.text();
  while (true) {
    const char* bar = strchr(p, '|');
    CmText piece(p, bar ? int(bar - p) : -1);
    piece.trim();
    if (!piece.isEmpty()) {
      int colon = piece.findChar(':');
      if (colon < 0) {
        // A bare word becomes an attribute with itself as value: "x" gives x="x".
        pieces.setAttribute(piece.text(), piece.text());
      } else {
        CmText key(piece.text(), colon);
        // Only the first colon splits: "a:b:c" gives a="b:c".
        pieces.setAttribute(key.text(), piece.text() + colon + 1);
      }
    }
    if (!bar) break;
    p = bar + 1;
  }
  UIFontElement font;
  font.readAttributes(pieces);
  UFont resolved;
  // Text that resolves to no font still yields a default one, so only empty text leaves the
  // pointer null.
  fallbackFont_ = font.resolveFont(resolved) ? new UFont(resolved) : new UFont(0, 12, 0, 0, 1.0f);
}
