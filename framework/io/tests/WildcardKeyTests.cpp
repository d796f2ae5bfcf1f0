/*
 * Checks wildcard matching, then encryption keys and the store that loads them from files. The
 * matcher is held against a fixed table and against reference(), a plain recursive matcher, on
 * generated patterns. Both comparisons ask reference() only about texts that isWildcardPattern
 * accepts, since it treats every pattern as a wildcard. The key tests cover hex forms, size limits
 * and which files of a folder are taken.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "framework/base/Text.h"
#include "framework/io/EncryptionKey.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/Wildcard.h"

namespace wildcard_key_test {

char fold(char c, bool caseSensitive) { return caseSensitive ? c : CmTextBase::toLowerChar(c); }

// The straightforward recursive matcher the set-of-positions matcher must agree with.
bool reference(const char* pattern, const char* text, bool caseSensitive) {
  // A used-up pattern matches only if the text is used up too, so "" matches "" but not "x".
  if (!*pattern) return !*text;
  if (*pattern == '*') {
    if (!*text && !pattern[1]) return true;
    // Tries every tail of the text, including the empty one at its end, before giving up.
    for (const char* start = text;; ++start) {
      // "*" as "?" from this start: zero or one character.
      if (reference(pattern + 1, start, caseSensitive)) return true;
      if (*start && reference(pattern + 1, start + 1, caseSensitive)) return true;
      if (!*start) return false;
    }
  }
  // Stands for zero or one character: "a?" matches "a" and "ab" but not "abc".
  if (*pattern == '?')
    return reference(pattern + 1, text, caseSensitive) ||
           (*text && reference(pattern + 1, text + 1, caseSensitive));
  // A backslash makes the next character literal. At the very end of the pattern there is none, so
  // it stands for itself, as in "trail\".
  if (*pattern == '\\' && pattern[1]) ++pattern;
  return *text && fold(*pattern, caseSensitive) == fold(*text, caseSensitive) &&
         reference(pattern + 1, text + 1, caseSensitive);
}

struct Case {
  const char* pattern;
  const char* text;
  bool caseSensitive;
  bool matches;
};

const Case kCases[] = {
    {"a*b", "ab", true, true},      {"a*b", "axb", true, true},     {"a*b", "axyb", true, true},
    {"a*b", "abx", true, false},    {"a?", "a", true, true},        {"a?", "ab", true, true},
    {"a?", "abc", true, false},     {"a\\*b", "a*b", true, true},   {"a\\*b", "axb", true, false},
    {"A*B", "axb", false, true},    {"A*B", "axb", true, false},    {"a**b", "a**b", true, true},
    {"a**b", "A**B", false, true},  {"a**b", "axb", true, false},   {"a\\**b", "a*xb", true, true},
    {"*", "", true, true},          {"*", "anything", true, true},  {"", "", true, true},
    {"", "x", true, false},         {"*.qrf", "Skin.QRF", false, true},
    {"?x", "x", true, true},        {"*a*a*b", "aaaaab", true, true},
    {"*a*a*b", "aaaaaa", true, false}, {"trail\\", "trail\\", true, true},
};

TEST(CmRegularExpression, MatchesTheTableAndAgreesWithTheRecursiveMatcher) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    CmRegularExpression expression(c.pattern, c.caseSensitive);
    EXPECT_EQ(expression.matches(c.text), c.matches);
    // The table wants "a**b" to reject "axb", but reference() would let the two stars take the
    // "x", so it is asked only about real wildcard patterns.
    if (CmRegularExpression::isWildcardPattern(c.pattern)) {
      EXPECT_EQ(reference(c.pattern, c.text, c.caseSensitive), c.matches);
    }
  }
}

TEST(CmRegularExpression, AgreesWithTheRecursiveMatcherOnGeneratedCases) {
  const char alphabet[] = "ab*?\\";
  // A fixed start value gives the same cases on each run, so a failure can be repeated.
  uint32_t state = 7;
  // Unsigned arithmetic wraps at 32 bits, and the shift keeps the top byte, giving 0 to 255.
  auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 24; };
  for (int i = 0; i < 3000; ++i) {
    std::string pattern, text;
    // Patterns have up to 6 characters and texts up to 7, which keeps the recursive matcher's
    // branching small.
    for (uint32_t n = next() % 7; n > 0; --n) pattern += alphabet[next() % 5];
    for (uint32_t n = next() % 8; n > 0; --n) text += "abAB"[next() % 4];
    if (!CmRegularExpression::isWildcardPattern(pattern.c_str())) continue;
    bool caseSensitive = next() & 1;
    ASSERT_EQ(CmRegularExpression(pattern.c_str(), caseSensitive).matches(text.c_str()),
              reference(pattern.c_str(), text.c_str(), caseSensitive))
        << pattern << " / " << text;
  }
}

TEST(CmRegularExpression, ClassifiesExpressionCharacters) {
  EXPECT_EQ(CmRegularExpression::classifyCharacter(' '), 4);
  EXPECT_EQ(CmRegularExpression::classifyCharacter('['), 2);
  EXPECT_EQ(CmRegularExpression::classifyCharacter('}'), 3);
  EXPECT_EQ(CmRegularExpression::classifyCharacter('~'), 1);
  EXPECT_EQ(CmRegularExpression::classifyCharacter('q'), 0);
}

TEST(FEncryptionKey, HexFormsAndGeneratedSizes) {
  FEncryptionKey key;
  const uint8_t bytes[] = {0x0A, 0xFF};
  key.setBytes(bytes, 2);
  CmText hex;
  key.toHex(hex);
  EXPECT_STREQ(hex.text(), "0aff");
  // With an odd number of digits the last one makes a byte of its own: 0A, FF, 01. A length of -1
  // takes the whole text.
  key.fromHex("0aff1", -1);
  ASSERT_EQ(key.size(), 3);
  EXPECT_EQ(key.data()[2], 1);
  // Zero selects a 16-byte key, and a request for 40 is held to 20.
  key.generate(0);
  EXPECT_EQ(key.size(), 16);
  key.generate(40);
  EXPECT_EQ(key.size(), 20);
  FEncryptionKey copy(key);
  EXPECT_TRUE(copy.isEqual(&key));
  copy.setBytes("abc", -1);
  EXPECT_EQ(copy.size(), 3);
  EXPECT_FALSE(copy.isEqual(&key));
}

TEST(FKeyStore, LoadsKeyFilesOfAtMost4096Bytes) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "fwio_keys" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  auto put = [&](const char* name, size_t size) {
    HANDLE file = CreateFileA((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    std::string bytes(size, 'k');
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(size), &written, nullptr);
    CloseHandle(file);
  };
  // Only this file is loaded: the next is over the limit, the third is empty and the last has
  // another extension. Its key is stored under the name without ".key".
  put("alpha.key", 16);
  put("huge.key", 5000);
  put("empty.key", 0);
  put("other.txt", 16);
  FKeyStore store;
  EXPECT_STREQ(store.getName(), "Keys");
  FNPath path(folder.c_str(), FPath::kFolder);
  EXPECT_EQ(store.loadFromFolder(&path), 1);
  ASSERT_NE(store.find("alpha"), nullptr);
  EXPECT_EQ(store.find("alpha")->size(), 16);
  // Adding under a name already in use replaces the key, so the count stays at 1 while the size
  // drops from 16 to 2.
  store.add("alpha", FEncryptionKey("xy", 2));
  EXPECT_EQ(store.getCount(), 1);
  EXPECT_EQ(store.find("alpha")->size(), 2);
  FNFileSystem::instance().deleteFolder(&path, true);
}

}  // namespace wildcard_key_test
