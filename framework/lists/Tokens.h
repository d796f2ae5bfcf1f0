// CmTokens: splits a text into tokens at any character of a delimiter set and keeps the
// delimiter that ended the last token.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/String.h"

class CmTokens : public CmObject {
  CM_CLASS(CmTokens, CmObject)
 public:
  CmTokens() : CmTokens("") {}
  explicit CmTokens(const char* text);
  // A copy of the text from its start, with the source's last token and delimiter.
  CmTokens(const CmTokens& other);
  CmTokens& operator=(const CmTokens&) = delete;
  CmObject* clone() const override { return new CmTokens(*this); }

  // The next token, valid until the next call; "" when none is left. delimiters: single
  // characters, zero-terminated.
  const char* nextToken(const char* delimiters);
  void reset() { consumed_ = 0; }
  // The delimiter that ended the last token: 0 when it ran to the end of the text, line feed
  // before the first call.
  char getLastDelimiter() const { return lastDelimiter_; }
  const CmString& getText() const { return text_; }
  int32_t getConsumed() const { return consumed_; }

  // Against another CmTokens by text; otherwise CmObject's answers.
  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  int hashCode(int buckets) const override { return text_.hashCode(buckets); }

 private:
  CmString text_;
  int32_t consumed_ = 0;  // characters before the read position
  CmString token_;
  char lastDelimiter_ = '\n';
};
