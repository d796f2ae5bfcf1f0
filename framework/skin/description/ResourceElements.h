// The resource element classes beyond plain files: theme-coloured bitmaps, sections of
// bitmaps, presets, bitmap collections and bitmap fonts. Their bitmaps and fonts are made by
// the description on first use.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Ref.h"
#include "framework/skin/description/Elements.h"

class UBitmapCollection;
class UBitmapFont;
class UFont;

class UIThemeBitmapElement : public UIElementOf<UIThemeBitmapElement, UIBitmapElement, 11> {
 public:
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  CmText group;  // the colour-theme group that recolours the bitmap
};

class UISectionElement : public UIElementOf<UISectionElement, UIBitmapElement, 13> {
 public:
  // "rect" (left, top, right, bottom), or else "size" (x, y, width, height).
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !path.isEmpty() && !rect.isEmpty(); }
  // Refers to its source bitmap instead of copying it ("reference" in the data).
  bool isReference() const;
  URect rect;
};

class UIPresetElement : public UIElementOf<UIPresetElement, UIResElement, 20> {
 public:
  static constexpr int32_t kTemporary = 0x1;
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  int32_t flags = 0;
};

// A named group of bitmap elements (its children).
class UICollectionElement : public UIElementOf<UICollectionElement, UIDescriptionElement, 12> {
 public:
  UICollectionElement() = default;
  ~UICollectionElement() override;
  UBitmapCollection* getCollection() const { return collection_; }
  void setCollection(CmRef<UBitmapCollection> collection);

 private:
  UBitmapCollection* collection_ = nullptr;
};

class UIBitmapFontElement : public UIElementOf<UIBitmapFontElement, UIDescriptionElement, 17> {
 public:
  UIBitmapFontElement() = default;
  ~UIBitmapFontElement() override;
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;

  // The width list ("A=7;B=0.5;") onto the bitmap font; nothing without one.
  void applyCharWidths();
  // Builds the fallback font from the "fallback" pieces; none for an empty text.
  void makeFallbackFont();

  UBitmapFont* getBitmapFont() const { return bitmapFont_; }
  void setBitmapFont(CmRef<UBitmapFont> font);

  const UFont* getFallbackFont() const { return fallbackFont_; }

  // The entries of a width list: each closed by "," or ";" and with a number that converts.
  struct CharWidth {
    char character;
    double value;
    bool fraction;  // a number with "." of at most 1: a share of the cell width
  };
  static std::vector<CharWidth> parseCharWidths(const char* list);

  CmText bitmapName;
  CmText chars;
  CmText charWidths;
  int16_t columns = 1;
  int16_t givenWidth = 0;
  CmText fallback;

 private:
  UBitmapFont* bitmapFont_ = nullptr;
  UFont* fallbackFont_ = nullptr;  // owned
};
