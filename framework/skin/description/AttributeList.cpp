/*
 * Reads and writes named XML attributes as typed values such as numbers, points, rectangles,
 * colours and flag words. The typed getters fetch the text by name and pass it to parsers that
 * leave the output alone on failure; the setters format text and end in setAttribute. A list
 * either owns its attributes or views another array, and adding a new name to a view first copies
 * the entries. Word tables ending in a null word translate between text and flag or enum values in
 * both directions.
 */
#include "framework/skin/description/AttributeList.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"
#include "framework/views/Scheme.h"

namespace {

// Fixed set of blanks that, unlike isspace, does not depend on the locale.
bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first occurrence of word in text, when it stands as a whole word.
bool hasWholeWord(const char* text, const char* word) {
  if (!word || !*word) return false;
  const char* at = strstr(text, word);
  if (!at) return false;
  size_t n = strlen(word);
  // Only letters join onto a word; digits and punctuation separate. So "left" is found in
  // "left|top" but not in "leftmost". The cast to uint8_t keeps isalpha defined for negative
  // chars.
  if (at > text && isalpha(uint8_t(at[-1]))) return false;
  return !isalpha(uint8_t(at[n]));
}

// Row order is also the order in which words are written. "center" has no row because its value 0
// sets no bit; the justification functions handle it themselves.
const UIWordRow kJustification[] = {
    {"left", 0x01}, {"right", 0x02}, {"top", 0x10}, {"bottom", 0x20}, {"wordwrap", 0x40},
    {nullptr, 0},
};

}  // namespace

// Skips blanks, takes one optional sign and needs at least one digit. Text after the digits is not
// an error; end tells where it starts. out changes only on success.
bool uiParseDecimal(const char* text, int32_t& out, const char** end) {
  if (!text) return false;
  const char* p = text;
  while (isBlankChar(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t value = 0;
  bool overflow = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (!overflow) value = value * 10 + (*p - '0');
    // The limit is one above INT32_MAX so that "-2147483648" passes; the unsigned "2147483648" is
    // refused by the range check below. After an overflow the digits are still consumed but no
    // longer added, so the 64-bit value cannot overflow and end lands behind the whole number.
    if (value > int64_t(INT32_MAX) + 1) overflow = true;
  }
  if (end) *end = p;
  if (negative) value = -value;
  if (overflow || value > INT32_MAX || value < INT32_MIN) return false;
  out = int32_t(value);
  return true;
}

bool uiParseHex(const char* text, int32_t& out, const char** end) {
  if (!text) return false;
  const char* p = text;
  while (isBlankChar(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The prefix is skipped only when a hex digit follows, so "0x" alone reads as 0 and stops at the
  // x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) p += 2;
  if (hexDigit(*p) < 0) return false;
  uint64_t value = 0;
  bool overflow = false;
  for (int d; (d = hexDigit(*p)) >= 0; ++p) {
    if (!overflow) value = value * 16 + uint64_t(d);
    if (value > UINT32_MAX) overflow = true;
  }
  if (end) *end = p;
  if (overflow) return false;
  // All 32-bit patterns are accepted, so "FFFFFFFF" gives -1, as does "-1" through the unsigned
  // negation, which wraps without undefined behaviour.
  uint32_t bits = uint32_t(value);
  if (negative) bits = 0u - bits;
  out = int32_t(bits);
  return true;
}

// Reads count numbers separated by commas, at most 8. Blanks may precede a number but not a comma:
// "1, 2" is read, "1 ,2" is refused. Text after the last number is ignored.
bool uiParseNumbers(const char* text, int count, int32_t* out) {
  if (!text) return false;
  int32_t values[8];
  if (count > 8) return false;
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (*p != ',') return false;
      ++p;
    }
    if (!uiParseDecimal(p, values[i], &p)) return false;
  }
  // Copied only after all numbers have parsed, so a failure leaves the caller's values untouched.
  for (int i = 0; i < count; ++i) out[i] = values[i];
  return true;
}

// Adds in 64 bits and clamps, so INT32_MAX plus 1 stays INT32_MAX instead of overflowing.
int32_t uiSaturatingAdd(int32_t a, int32_t b) {
  int64_t sum = int64_t(a) + int64_t(b);
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return int32_t(sum);
}

// --- UIAttributeList ---

UIAttributeList::UIAttributeList() : items_(0, 10) { items_.setOwnership(CmContainer::kOwning); }

// Makes a view without copying: the array must outlive this list, or at least last until
// takeOwnership has run.
UIAttributeList::UIAttributeList(const CmArray& attributes) : items_(0, 10), view_(&attributes) {}

// Copying gives another view of the same attributes, not a duplicate; use clone for independent
// ones.
UIAttributeList::UIAttributeList(const UIAttributeList& other)
    : items_(0, 10), view_(&other.list()) {}

// Turns a view into an owning list by duplicating each attribute and skipping null entries. It
// does nothing when there is no view, so it can be called before every add.
void UIAttributeList::takeOwnership() {
  if (!view_) return;
  const CmArray* source = view_;
  view_ = nullptr;
  items_.setOwnership(CmContainer::kOwning);
  for (int i = 0; i < source->getCount(); ++i)
    if (source->at(i)) items_.add(new FXmlAttribute(*static_cast<FXmlAttribute*>(source->at(i))));
}

// Gives an owning list with its own attributes, whether this one owns or views; the caller owns
// the result.
UIAttributeList* UIAttributeList::clone() const {
  auto* copy = new UIAttributeList;
  for (int i = 0; i < getCount(); ++i)
    if (at(i)) copy->items_.add(new FXmlAttribute(*at(i)));
  return copy;
}

// The first match wins. The pointer refers to the attribute's own text, so it should not be kept
// across a change of that attribute.
const char* UIAttributeList::getAttribute(const char* name) const {
  for (int i = 0; i < getCount(); ++i) {
    FXmlAttribute* attribute = at(i);
    if (attribute && attribute->getName().compare(name, kCaseDefault) == 0)
      return attribute->getValue().text();
  }
  return nullptr;
}

int32_t UIAttributeList::getIntAttribute(const char* name, int32_t defaultValue) const {
  const char* value = getAttribute(name);
  if (!value) return defaultValue;
  int32_t n;
  // A leading # selects hex: "#10" gives 16 and "10" gives 10. Trailing text is accepted, so
  // "12px" gives 12.
  bool ok = value[0] == '#' ? uiParseHex(value + 1, n) : uiParseDecimal(value, n);
  return ok ? n : defaultValue;
}

bool UIAttributeList::getPointAttribute(const char* name, UPoint& out) const {
  int32_t v[2];
  if (!uiParseNumbers(getAttribute(name), 2, v)) return false;
  out.x = v[0];
  out.y = v[1];
  return true;
}

namespace {

bool readFourWithStars(const char* value, int32_t* v) {
  if (!value) return false;
  // Works on a copy so that replacing the stars does not alter the stored attribute. The
  // replacement must itself read as a decimal number, since the result goes straight to
  // uiParseNumbers.
  CmText text(value);
  text.replaceAll("*", UIAttributeList::kStarText, true);
  return uiParseNumbers(text.text(), 4, v);
}

}  // namespace

bool UIAttributeList::getRectAttribute(const char* name, URect& out) const {
  int32_t v[4];
  if (!readFourWithStars(getAttribute(name), v)) return false;
  out.set(v[0], v[1], v[2], v[3]);
  return true;
}

// Same four-number text as a rectangle, but the last two are width and height instead of right and
// bottom.
bool UIAttributeList::getSizeAttribute(const char* name, UPoint& position, int32_t& width,
                                       int32_t& height) const {
  int32_t v[4];
  if (!readFourWithStars(getAttribute(name), v)) return false;
  position.x = v[0];
  position.y = v[1];
  width = v[2];
  height = v[3];
  return true;
}

bool UIAttributeList::getColorAttribute(const char* name, UColor& out) const {
  const char* value = getAttribute(name);
  if (!value) return false;
  if (value[0] == '#' && strlen(value) == 7) {
    // The common "#rrggbb" without the formatted scan; other texts as UColor reads them.
    uint32_t rgb = 0;
    int i = 1;
    // Each digit shifts in four bits, so "#ff8000" gives 0xff8000. A character that is not hex
    // stops the loop before i reaches 7, and the text goes on to the general parser.
    for (int d; i < 7 && (d = hexDigit(value[i])) >= 0; ++i) rgb = rgb << 4 | uint32_t(d);
    if (i == 7) {
      out.setRGB(rgb);
      return true;
    }
  }
  if (UColor::parseText(value, out)) return true;
  // Text that is no literal colour is looked up as a name, first among the scheme's indexed
  // colours, then among its named ones. Without an application scheme, names cannot be resolved.
  UScheme* scheme = UScheme::getApplicationScheme();
  if (!scheme) return false;
  int index = UScheme::colorIndexByName(value);
  if (index >= 0) {
    out = scheme->getBrushColor(index);
    return true;
  }
  return scheme->getColorByName(value, out);
}

bool UIAttributeList::setAttribute(const char* name, const char* value) {
  for (int i = 0; i < getCount(); ++i) {
    FXmlAttribute* attribute = at(i);
    if (attribute && attribute->getName().compare(name, kCaseDefault) == 0) {
      // An existing attribute is changed in place before any copy is made, so on a view the change
      // reaches the viewed array's own attribute.
      attribute->setValue(value);
      return true;
    }
  }
  // Must come before the add: items_ is not what a view reads from, and the entries viewed so far
  // have to be carried over.
  takeOwnership();
  items_.add(new FXmlAttribute(name, value));
  return true;
}

void UIAttributeList::setIntAttribute(const char* name, int32_t value) {
  // Large enough for the longest value, "-2147483648", which takes 11 characters and the
  // terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", int(value));
  setAttribute(name, text);
}

void UIAttributeList::appendToAttribute(const char* name, const char* text, char separator) {
  const char* current = getAttribute(name);
  // The current text is copied first, because setAttribute replaces the text that current points
  // to.
  CmText value(current ? current : "");
  // The separator goes only between two non-empty parts: "a" plus "b" with '|' gives "a|b", while
  // appending to an empty value gives just "b". A zero separator joins them directly.
  if (!value.isEmpty() && text && *text && separator) value.append(&separator, 1);
  value.append(text ? text : "");
  setAttribute(name, value.text());
}

void UIAttributeList::setRectAttribute(const char* name, const URect& rect) {
  // Four numbers of up to 11 characters, three commas and the terminator need 48 bytes.
  char text[64];
  snprintf(text, sizeof text, "%d,%d,%d,%d", int(rect.left), int(rect.top), int(rect.right),
           int(rect.bottom));
  setAttribute(name, text);
}

void UIAttributeList::setSizeAttribute(const char* name, const UPoint& position, int32_t width,
                                       int32_t height) {
  char text[64];
  snprintf(text, sizeof text, "%d,%d,%d,%d", int(position.x), int(position.y), int(width),
           int(height));
  setAttribute(name, text);
}

void UIAttributeList::setColorAttribute(const char* name, const UColor& colour) {
  CmText text;
  UColor::toText(colour, text);
  setAttribute(name, text.text());
}

// Values from other replace those of the same name here; other names are added.
bool UIAttributeList::addAttributes(const UIAttributeList& other) {
  for (int i = 0; i < other.getCount(); ++i)
    if (FXmlAttribute* attribute = other.at(i))
      setAttribute(attribute->getName().text(), attribute->getValue().text());
  return true;
}

// Combines the values of all table words found, in any order and with any non-letter separator:
// "left|top" gives 0x01 | 0x10 = 0x11. Unknown words are ignored.
int32_t UIAttributeList::parseFlagWords(const char* text, const UIWordRow* table) {
  if (!text) return 0;
  int32_t flags = 0;
  for (const UIWordRow* row = table; row->word; ++row)
    if (hasWholeWord(text, row->word)) flags |= row->value;
  return flags;
}

// When several words occur, the earliest table row wins, not the first word in the text. 0 also
// means no match, so a row with value 0 cannot be told apart from unknown text.
int32_t UIAttributeList::parseEnumWord(const char* text, const UIWordRow* table) {
  if (!text) return 0;
  for (const UIWordRow* row = table; row->word; ++row)
    if (hasWholeWord(text, row->word)) return row->value;
  return 0;
}

void UIAttributeList::writeFlagWords(int32_t flags, const UIWordRow* table, CmTextBase& out) {
  out.assign("");
  for (const UIWordRow* row = table; row->word; ++row) {
    // One shared bit is enough to write the word. With the justification table, 0x12 becomes
    // "right|top".
    if ((row->value & flags) == 0) continue;
    if (!out.isEmpty()) out.append("|");
    out.append(row->word);
  }
}

const char* UIAttributeList::writeEnumWord(int32_t value, const UIWordRow* table) {
  for (const UIWordRow* row = table; row->word; ++row)
    if (row->value == value) return row->word;
  return "";
}

int32_t UIAttributeList::parseJustification(const char* text, int32_t defaultValue) {
  if (!text) return defaultValue;
  // Only the exact text "center" gives 0. In "center|top" the word is ignored and the result is
  // 0x10.
  if (strcmp(text, "center") == 0) return 0;
  int32_t flags = parseFlagWords(text, kJustification);
  // No known word, as in empty text, means the caller's default rather than centred.
  return flags ? flags : defaultValue;
}

void UIAttributeList::writeJustification(int32_t value, CmTextBase& out) {
  // Left alone is written as empty text, which parseJustification reads back as the caller's
  // default. Left combined with other flags is still spelled out, as "left|top" for 0x11.
  if (value == 1) out.assign("");
  else if (value == 0) out.assign("center");
  else writeFlagWords(value, kJustification, out);
}
