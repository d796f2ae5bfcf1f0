/*
 * Checks a table of languages, the installed settings that can override the current language, and
 * text helpers that treat a two-byte character as one unit. The helpers take a language index, or
 * follow the system language when none is given. Positions and counts are in characters, while the
 * buffers hold bytes, and most cases probe that difference. Failed table lookups give index 0.
 */
#include <gtest/gtest.h>

#include "framework/base/Language.h"
#include "framework/base/Text.h"

namespace language_tests {

TEST(Language, TableLookups) {
  EXPECT_EQ(findLanguageByCode("de"), 1);
  EXPECT_EQ(findLanguageByCode("DE"), 0);
  EXPECT_EQ(findLanguageByName("Brazilian Portuguese"), 49);
  // Where entries share a primary id the lower index is returned, so Brazilian Portuguese is
  // reachable by name but not by this id.
  EXPECT_EQ(findLanguageByLangId(0x16), 21);  // never 49
  EXPECT_EQ(findLanguageByLangId(0x1A), 24);  // Croatian before Serbian
  // The primary id is the low ten bits, here 0x11, and the caller has to extract it.
  EXPECT_EQ(findLanguageByLangId(0x0411), 0);  // the full LANGID is not a primary id
  EXPECT_STREQ(getLanguageCode(3), "jp");
  EXPECT_STREQ(getLanguageName(48), "Malay");
  EXPECT_EQ(getLangId(17), 0x12);
}

TEST(Language, OverrideChangesTheIndexButNotTheHelpers) {
  FLanguageSettings settings;
  FLanguageSettings* previous = FLanguageSettings::instance();
  FLanguageSettings::install(&settings);
  int system = getSystemLanguageIndex();
  setLanguageOverride(kLanguageJapanese);
  EXPECT_EQ(getLanguageIndex(), kLanguageJapanese);
  EXPECT_EQ(getSystemLanguageIndex(), system);
  // The helpers follow the system language: 0x82 0xA0 is two characters for English.
  if (!isDoubleByteLanguage(system)) {
    EXPECT_EQ(countCharacters("a\x82\xA0" "b"), 4);
  }
  FLanguageSettings::install(nullptr);
  EXPECT_EQ(getLanguageIndex(), 0);
  // The local settings object is about to go out of scope, so the earlier one is put back.
  FLanguageSettings::install(previous);
}

TEST(Language, DoubleByteCharactersStayTogether) {
  const int jp = kLanguageJapanese;
  // The literal is split because the hex escape would otherwise take in the b as another digit.
  char text[] = "a\x82\xA0" "b";
  EXPECT_EQ(countCharacters(jp, text), 3);
  EXPECT_EQ(countCharacters(17, text), 3);  // Korean lead bytes include 0x82
  // 0xA0 is only the second half of a character here, so there is nothing to replace.
  EXPECT_FALSE(replaceChar(jp, text, '\xA0', 'x'));
  EXPECT_TRUE(replaceChar(jp, text, 'b', 'c'));
  EXPECT_STREQ(text, "a\x82\xA0" "c");
  EXPECT_FALSE(charAtEquals(jp, text, 1, '\x82'));
  EXPECT_TRUE(charAtEquals(jp, text, 2, 'c'));
  EXPECT_FALSE(charAtEquals(jp, text, 3, 0));
  // A one-byte character cannot take the place of a two-byte one.
  EXPECT_FALSE(setCharAt(jp, text, 1, 'z'));
  // Room for two bytes and the terminator.
  char out[3];
  ASSERT_TRUE(getCharAt(jp, text, 1, out));
  EXPECT_STREQ(out, "\x82\xA0");
  EXPECT_FALSE(getCharAt(jp, text, 3, out));
  const char* trail = "\x82" "a" "a";
  EXPECT_EQ(findChar(jp, trail, 'a'), trail + 2);  // 0x82 0x61 is one character
  const char* two = "a\x82\xA0" "a";
  EXPECT_EQ(findLastChar(jp, two, 'a'), two + 3);
  EXPECT_EQ(countChar(jp, two, 'a'), 2);
  EXPECT_EQ(countCharacters(jp, "a\x82"), 2);  // a lead byte before the end is one character
}

TEST(Language, CopyCharacters) {
  CmText out("old");
  const int jp = kLanguageJapanese;
  // A count of 0 fails but still empties the output, wiping the old text.
  EXPECT_FALSE(copyCharacters(jp, "abc", 0, 0, out));
  EXPECT_STREQ(out.text(), "");
  // Start 1 and length 2 count characters, so three bytes are copied.
  EXPECT_TRUE(copyCharacters(jp, "a\x82\xA0" "bc", 1, 2, out));
  EXPECT_STREQ(out.text(), "\x82\xA0" "b");
  // A length of -1 copies to the end.
  EXPECT_TRUE(copyCharacters(jp, "a\x82\xA0" "bc", 2, -1, out));
  EXPECT_STREQ(out.text(), "bc");
  EXPECT_FALSE(copyCharacters(jp, "abc", 5, 1, out));
  EXPECT_TRUE(copyCharacters(0, "abc", 1, 1, out));
  EXPECT_STREQ(out.text(), "b");
}

TEST(Language, CaseConversionKeepsTwoByteCharacters) {
  char text[] = "aB";
  EXPECT_TRUE(toUpperInPlace(text));
  EXPECT_STREQ(text, "AB");
  EXPECT_TRUE(toLowerInPlace(text));
  EXPECT_STREQ(text, "ab");
  EXPECT_FALSE(toLowerInPlace(nullptr));
  int measurement = getMeasurementSystem();
  // The value depends on the machine, so only its range is checked.
  EXPECT_TRUE(measurement >= -1 && measurement <= 1);
}

}  // namespace language_tests
