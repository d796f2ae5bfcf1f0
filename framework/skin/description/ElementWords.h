// Reading and writing the word and number attributes that many element classes share: flag
// words, "attach", a kind word followed by flag words, offsets and the background style words.
#pragma once

#include <cstdint>

#include "framework/skin/description/AttributeList.h"

class UPoint;

namespace uiwords {

// "scale" 0x1 ... "keepaspect" 0x100: template backgrounds and images.
extern const UIWordRow kBackgroundStyle[];

// The flag words of flags joined by "|" (empty for none).
void setFlagWords(UIAttributeList& attributes, const char* name, int32_t flags,
                  const UIWordRow* table);
// "all" gives 0xF00; otherwise the words "left", "top", "right", "bottom".
int32_t readAttach(const char* text);
// "all" for 0xF00, else the words.
void writeAttach(UIAttributeList& attributes, int32_t attach);
// A kind word, then the flag words after a "|".
void writeKindAndFlags(UIAttributeList& attributes, const char* name, const char* kind,
                       int32_t flags, const UIWordRow* table);
// A decimal attribute that leaves the field alone when it is absent or no number.
void readDecimal(const UIAttributeList& attributes, const char* name, int32_t& field);
// "offset" as "%d,%d".
void writeOffset(UIAttributeList& attributes, const UPoint& offset);

}  // namespace uiwords
