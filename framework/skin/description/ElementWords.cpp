/*
 * Translates between packed integers or points and the attribute text that many element classes
 * share. Readers turn words into bits and writers turn the bits back into "|"-joined words through
 * the same null-terminated tables, so one row serves both directions. Nothing is kept between
 * calls: results go to the return value, the attribute list or the caller's field.
 */
#include "framework/skin/description/ElementWords.h"

#include <cstdio>
#include <cstring>

#include "framework/views/Geometry.h"

namespace uiwords {

namespace {

const UIWordRow kAttachWords[] = {
    {"left", 0x100}, {"top", 0x200}, {"right", 0x400}, {"bottom", 0x800}, {nullptr, 0}};
constexpr int32_t kAttachAll = 0xF00;

}  // namespace

const UIWordRow kBackgroundStyle[] = {{"scale", 0x1},        {"hrepeat", 0x2},
                                      {"vrepeat", 0x4},      {"animate", 0x8},
                                      {"custom", 0x10},      {"tiledmargin", 0x20},
                                      {"tiledborder", 0x40}, {"keepaspect", 0x100},
                                      {nullptr, 0}};

void setFlagWords(UIAttributeList& attributes, const char* name, int32_t flags,
                  const UIWordRow* table) {
  CmText words;
  UIAttributeList::writeFlagWords(flags, table, words);
  attributes.setAttribute(name, words.text());
}

int32_t readAttach(const char* text) {
  // Tested first because "all" has no row in kAttachWords; 0xF00 is the sum of its four bits.
  if (text && strcmp(text, "all") == 0) return kAttachAll;
  return UIAttributeList::parseFlagWords(text, kAttachWords);
}

void writeAttach(UIAttributeList& attributes, int32_t attach) {
  if (attach == kAttachAll) attributes.setAttribute("attach", "all");
  else setFlagWords(attributes, "attach", attach, kAttachWords);
}

void writeKindAndFlags(UIAttributeList& attributes, const char* name, const char* kind,
                       int32_t flags, const UIWordRow* table) {
  CmText text(kind);
  CmText words;
  UIAttributeList::writeFlagWords(flags, table, words);
  if (!words.isEmpty()) {
    // Without a kind word the bar is left out, so the text doesn't start with "|".
    if (!text.isEmpty()) text.append("|");
    text.append(words);
  }
  attributes.setAttribute(name, text.text());
}

void readDecimal(const UIAttributeList& attributes, const char* name, int32_t& field) {
  // A separate n keeps a failed parse from disturbing the field.
  int32_t n;
  if (uiParseDecimal(attributes.getAttribute(name), n)) field = n;
}

void writeOffset(UIAttributeList& attributes, const UPoint& offset) {
  char text[32];
  snprintf(text, sizeof text, "%d,%d", int(offset.x), int(offset.y));
  attributes.setAttribute("offset", text);
}

}  // namespace uiwords
