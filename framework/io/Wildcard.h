// CmRegularExpression: a name pattern with the wildcards "*" (any run of characters) and "?"
// (zero or one character) and the escape "\", matched with or without regard to case.
#pragma once

#include "framework/base/Object.h"
#include "framework/base/Text.h"

class CmRegularExpression : public CmObject {
  CM_CLASS(CmRegularExpression, CmObject)
 public:
  CmRegularExpression() = default;
  CmRegularExpression(const char* pattern, bool caseSensitive)
      : pattern_(pattern), caseSensitive_(caseSensitive) {}
  CmRegularExpression(const CmRegularExpression& other)
      : CmObject(), pattern_(other.pattern_), caseSensitive_(other.caseSensitive_) {}
  CmObject* clone() const override { return new CmRegularExpression(*this); }

  // False when the pattern holds "**" whose first star is not escaped.
  static bool isWildcardPattern(const char* pattern);
  // A pattern that is no wildcard pattern is compared as plain text.
  bool matches(const char* text) const;

  const char* getPattern() const { return pattern_.text(); }
  bool isCaseSensitive() const { return caseSensitive_; }
  // The pattern as a stream string, then the flag as a stream boolean.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  // Kind of a character of an expression: 4 blank, 2 opening and 3 closing bracket, 1 operator.
  static int classifyCharacter(char c);

 private:
  CmText pattern_;
  bool caseSensitive_ = false;
};
