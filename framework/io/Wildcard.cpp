#include "framework/io/Wildcard.h"

#include <cstring>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(CmRegularExpression, CmObject, 0);

namespace {

enum TokenKind : char { kAny, kOptional, kLiteral };
struct Token {
  TokenKind kind;
  char c;
};

std::vector<Token> tokenize(const char* pattern) {
  std::vector<Token> tokens;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '*') {
      tokens.push_back({kAny, 0});
    } else if (*p == '?') {
      tokens.push_back({kOptional, 0});
    } else if (*p == '\\' && p[1]) {
      tokens.push_back({kLiteral, *++p});
    } else {
      tokens.push_back({kLiteral, *p});
    }
  }
  return tokens;
}

// Positions that need no character: a star and an optional character may match nothing.
void closeOver(const std::vector<Token>& tokens, std::vector<char>& states) {
  for (size_t i = 0; i < tokens.size(); ++i)
    if (states[i] && tokens[i].kind != kLiteral) states[i + 1] = 1;
}

}  // namespace

bool CmRegularExpression::isWildcardPattern(const char* pattern) {
  if (!pattern) return true;
  for (size_t i = 0; pattern[i]; ++i) {
    if (pattern[i] == '\\' && pattern[i + 1]) {
      ++i;
    } else if (pattern[i] == '*' && pattern[i + 1] == '*') {
      return false;
    }
  }
  return true;
}

bool CmRegularExpression::matches(const char* text) const {
  if (!text) text = "";
  if (isWildcardPattern(pattern_.text())) return matchWildcards(text);
  return pattern_.compare(text, caseSensitive_ ? kCaseDefault : kCaseIgnore) == 0;
}

bool CmRegularExpression::matchWildcards(const char* text) const {
  std::vector<Token> tokens = tokenize(pattern_.text());
  std::vector<char> states(tokens.size() + 1, 0), next(tokens.size() + 1, 0);
  states[0] = 1;
  closeOver(tokens, states);
  for (const char* t = text; *t; ++t) {
    char c = caseSensitive_ ? *t : CmTextBase::toLowerChar(*t);
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (!states[i]) continue;
      const Token& token = tokens[i];
      if (token.kind == kAny) {
        next[i] = 1;
      } else if (token.kind == kOptional) {
        next[i + 1] = 1;
      } else {
        char p = caseSensitive_ ? token.c : CmTextBase::toLowerChar(token.c);
        if (p == c) next[i + 1] = 1;
      }
      any = true;
    }
    if (!any) return false;
    states.swap(next);
    closeOver(tokens, states);
  }
  return states[tokens.size()] != 0;
}

bool CmRegularExpression::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  bool flag = false;
  if (!stream || !pattern_.readFromStream(*stream) || !stream->readBool(flag)) return false;
  caseSensitive_ = flag;
  return true;
}

bool CmRegularExpression::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && pattern_.writeToStream(*stream) && stream->writeBool(caseSensitive_);
}

int CmRegularExpression::classifyCharacter(char c) {
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 4;
  if (c && std::strchr("([{", c)) return 2;
  if (c && std::strchr(")]}", c)) return 3;
  if (c && std::strchr("+-*/&|=<>!~", c)) return 1;
  return 0;
}
