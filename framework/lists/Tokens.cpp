/*
 * Walks a text from front to back: consumed_ marks the read position, and each nextToken() call
 * skips a run of delimiters, copies the characters up to the next delimiter and stops in front of
 * it.
 */
#include "framework/lists/Tokens.h"

#include <cstring>

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(CmTokens, CmObject, 0);

CmTokens::CmTokens(const char* text) : text_(text ? text : "") {}

// consumed_ is left at its initial 0, so the copy starts over.
CmTokens::CmTokens(const CmTokens& other)
    : CmObject(), text_(other.text_), token_(other.token_), lastDelimiter_(other.lastDelimiter_) {}

const char* CmTokens::nextToken(const char* delimiters) {
  if (!delimiters) delimiters = "";
  const char* text = text_.text();
  const char* position = text + consumed_;
  if (!*position) {
    token_.getText().assign("");
    lastDelimiter_ = 0;
    return token_.text();
  }
  // A run counts as one separator, so no empty token arises in between: "a,,b" split at "," gives
  // "a", then "b", then "".
  size_t run = std::strspn(position, delimiters);
  position += run;
  consumed_ += int32_t(run);
  if (!*position) {
    token_.getText().assign("");
    return token_.text();
  }
  size_t length = std::strcspn(position, delimiters);
  lastDelimiter_ = position[length];  // 0 at the end of the text
  token_.getText().assign(position, int(length));
  consumed_ += int32_t(length);
  return token_.text();
}

bool CmTokens::isEqual(const CmObject* other) const {
  if (other && other->isKindOf("CmTokens"))
    return text_.isEqual(&static_cast<const CmTokens*>(other)->text_);
  return CmObject::isEqual(other);
}

int CmTokens::compare(const CmObject* other) const {
  if (other && other->isKindOf("CmTokens"))
    return text_.compare(&static_cast<const CmTokens*>(other)->text_);
  return CmObject::compare(other);
}
