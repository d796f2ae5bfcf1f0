/*
 * Wraps the base library's wildcard matching in a framework object that can be saved to an archive
 * and loaded again.
 */
#include "framework/io/Wildcard.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/Wildcard.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(CmRegularExpression, CmObject, 0);

bool CmRegularExpression::isWildcardPattern(const char* pattern) { return cmIsWildcardPattern(pattern); }

bool CmRegularExpression::matches(const char* text) const {
  return cmWildcardMatch(pattern_.text(), text, caseSensitive_);
}

bool CmRegularExpression::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  bool flag = false;
  if (!stream || !pattern_.readFromStream(*stream) || !stream->readBool(flag)) return false;
  // Set only after both reads succeed, so a failed read keeps the old flag, though pattern_ may
  // already have changed.
  caseSensitive_ = flag;
  return true;
}

bool CmRegularExpression::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && pattern_.writeToStream(*stream) && stream->writeBool(caseSensitive_);
}

int CmRegularExpression::classifyCharacter(char c) {
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 4;
  // The test of c keeps a zero byte out of strchr, which would match the string's terminator.
  if (c && std::strchr("([{", c)) return 2;
  if (c && std::strchr(")]}", c)) return 3;
  if (c && std::strchr("+-*/&|=<>!~", c)) return 1;
  return 0;
}
