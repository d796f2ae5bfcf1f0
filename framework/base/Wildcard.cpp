#include "framework/base/Wildcard.h"

#include <cstring>
#include <vector>

#include "framework/base/Text.h"

bool cmIsWildcardPattern(const char* pattern) {
  if (!pattern) return true;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '\\' && p[1]) {
      ++p;  // an escaped character never starts a "**"
      continue;
    }
    if (p[0] == '*' && p[1] == '*') return false;
  }
  return true;
}

namespace {
bool same(char a, char b, bool caseSensitive) {
  return caseSensitive ? a == b : CmTextBase::toLowerChar(a) == CmTextBase::toLowerChar(b);
}
}  // namespace

bool cmWildcardMatch(const char* pattern, const char* text, bool caseSensitive) {
  if (!pattern) pattern = "";
  if (!text) text = "";
  if (!cmIsWildcardPattern(pattern)) {
    CmText plain(pattern);
    return plain.compare(text, caseSensitive ? kCaseDefault : kCaseIgnore) == 0;
  }
  // Rows over the text positions, filled from the pattern's end backwards: row i says from
  // which text positions pattern[i..] matches the rest. Same answers as the recursive walk,
  // without its exponential cost for many "?" or "*".
  const size_t p = std::strlen(pattern);
  const size_t t = std::strlen(text);
  enum Role : char { kPlain, kEscape, kLiteral };
  std::vector<char> roles(p, kPlain);
  for (size_t k = 0; k + 1 < p; ++k)
    if (pattern[k] == '\\') roles[k] = kEscape, roles[++k] = kLiteral;
  std::vector<char> rows[2];
  for (auto& r : rows) r.assign(t + 1, 0);
  auto row = [&](size_t i) -> std::vector<char>& { return rows[i % 2]; };
  row(p)[t] = 1;
  for (size_t i = p; i-- > 0;) {
    std::vector<char>& here = row(i);
    const std::vector<char>& next = row(i + 1);
    char c = pattern[i];
    if (roles[i] == kEscape) {
      here = next;  // the escaped character's row already holds the literal match
    } else if (c == '*' && roles[i] == kPlain) {
      char any = 0;
      for (size_t j = t + 1; j-- > 0;) here[j] = any = char(any || next[j]);
    } else if (c == '?' && roles[i] == kPlain) {
      for (size_t j = 0; j <= t; ++j) here[j] = next[j] || (j < t && next[j + 1]);
    } else {
      for (size_t j = 0; j <= t; ++j)
        here[j] = j < t && same(c, text[j], caseSensitive) && next[j + 1];
    }
  }
  return row(0)[0] != 0;
}
