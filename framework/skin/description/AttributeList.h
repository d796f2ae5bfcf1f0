// UIAttributeList: the attributes of one skin XML element, with the value syntax of skins
// (numbers, "#" hexadecimal numbers, points, rectangles, sizes, colours, option words).
// UIWordRow: one row of an option-word table; tables end with a row whose word is null.
#pragma once

#include <cstdint>

#include "framework/base/Arrays.h"
#include "framework/base/Text.h"
#include "framework/io/Xml.h"

class UColor;
class UPoint;
class URect;

struct UIWordRow {
  const char* word;
  int32_t value;
};

// Checked conversions: leading blanks, an optional sign and digits (decimal), or hexadecimal
// digits up to 32 bits. False when no digit converts or the number is out of range; end gets
// the first character after the number.
bool uiParseDecimal(const char* text, int32_t& out, const char** end = nullptr);
bool uiParseHex(const char* text, int32_t& out, const char** end = nullptr);
// "%d,%d,..." with count numbers; false (out untouched) when fewer convert.
bool uiParseNumbers(const char* text, int count, int32_t* out);
// a + b, held at the int32 limits.
int32_t uiSaturatingAdd(int32_t a, int32_t b);

class UIAttributeList {
 public:
  static constexpr const char* kStarText = "2147483647";

  UIAttributeList();  // empty, owning
  // Refers to the parser's attributes without owning them.
  explicit UIAttributeList(const CmArray& attributes);
  // Refers to the same attribute objects without owning them.
  UIAttributeList(const UIAttributeList& other);
  UIAttributeList& operator=(const UIAttributeList&) = delete;
  ~UIAttributeList() = default;
  // A new owning list with a copy of each attribute.
  UIAttributeList* clone() const;

  int getCount() const { return list().getCount(); }
  FXmlAttribute* at(int i) const { return static_cast<FXmlAttribute*>(list().at(i)); }
  const CmContainer& items() const { return list(); }

  const char* getAttribute(const char* name) const;
  int32_t getIntAttribute(const char* name, int32_t defaultValue) const;
  bool getPointAttribute(const char* name, UPoint& out) const;
  bool getRectAttribute(const char* name, URect& out) const;
  bool getSizeAttribute(const char* name, UPoint& position, int32_t& width, int32_t& height) const;
  bool getColorAttribute(const char* name, UColor& out) const;

  bool setAttribute(const char* name, const char* value);
  void setIntAttribute(const char* name, int32_t value);  // "%d"
  void appendToAttribute(const char* name, const char* text, char separator);
  void setRectAttribute(const char* name, const URect& rect);
  void setSizeAttribute(const char* name, const UPoint& position, int32_t width, int32_t height);
  void setColorAttribute(const char* name, const UColor& colour);
  bool addAttributes(const UIAttributeList& other);

  static int32_t parseFlagWords(const char* text, const UIWordRow* table);
  static int32_t parseEnumWord(const char* text, const UIWordRow* table);
  static void writeFlagWords(int32_t flags, const UIWordRow* table, CmTextBase& out);
  static const char* writeEnumWord(int32_t value, const UIWordRow* table);
  static int32_t parseJustification(const char* text, int32_t defaultValue);
  static void writeJustification(int32_t value, CmTextBase& out);

 private:
  const CmArray& list() const { return view_ ? *view_ : items_; }
  // A list that refers to another's attributes takes copies of them before it changes.
  void takeOwnership();

  CmArray items_;
  const CmArray* view_ = nullptr;  // the attributes referred to, or null
};
