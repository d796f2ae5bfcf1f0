/*
 * Pins down the behaviour of the framework's text classes with tables of inputs and results.
 * CmText carries search, comparison, editing, number parsing and UTF-16 conversion; CmString adds
 * the object side, with equality, hashing and saved state. Case handling can depend on a
 * process-wide default, which the fixture sets back after each test. The stream tests write
 * through a MemoryIO and seek back to the start before reading, because both directions share one
 * position.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestFixtures.h"
#include "framework/base/String.h"
#include "framework/base/Text.h"

namespace text_test {

// Restores the process-wide case default after each test.
class TextTest : public ::testing::Test {
 protected:
  void TearDown() override { CmTextBase::setCaseSensitiveDefault(true); }
};

TEST_F(TextTest, SearchFollowsTheCaseModes) {
  struct Case {
    const char* text;
    const char* pattern;
    int mode;
    bool caseDefault;
    int find;
    int findLast;
  };
  // Mode 1 matches exactly, 2 ignores case and 0 follows the default. Mode 7 shows another value
  // counting as exact, even with the default set to ignore case. An empty pattern is not found.
  const Case cases[] = {
      {"abc", "b", 0, true, 1, 1},      {"abc", "B", 2, true, 1, 1},
      {"abc", "B", 1, true, -1, -1},    {"abc", "B", 0, true, -1, -1},
      {"abc", "B", 0, false, 1, 1},     {"abc", "B", 7, false, -1, -1},
      {"aba", "a", 1, true, 0, 2},      {"a", "a", 1, true, 0, 0},
      {"abc", "", 1, true, -1, -1},     {"", "a", 1, true, -1, -1},
      {"abcabc", "bc", 1, true, 1, 4},  {"ab", "abc", 1, true, -1, -1},
      {"xAbAB", "ab", 2, true, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " mode " + std::to_string(c.mode));
    CmTextBase::setCaseSensitiveDefault(c.caseDefault);
    CmText text(c.text);
    // A length of -1 means the whole pattern.
    EXPECT_EQ(text.find(c.pattern, -1, c.mode), c.find);
    EXPECT_EQ(text.findLast(c.pattern, -1, c.mode), c.findLast);
  }
  CmText text("Hello");
  EXPECT_EQ(text.findChar('L', kCaseIgnore), 2);
  EXPECT_EQ(text.findCharReverse('L', kCaseIgnore), 3);
  EXPECT_EQ(text.findChar('L', kCaseExact), -1);
  EXPECT_EQ(text.find("lox", 2, kCaseExact), 3);  // only the first n characters of the pattern
}

TEST_F(TextTest, CompareOrdersNullBuffersLastAndHonoursModes) {
  struct Case {
    const char* a;  // null: a text without buffer
    const char* b;
    int mode;
    int expected;
  };
  // A text without a buffer sorts after one with characters but equals the empty text. Ignoring
  // case folds letters only: '[' and '{' lie 32 apart like a letter pair and still differ. Bytes
  // compare unsigned, so 0xE9 (233) comes after 'e' (101).
  const Case cases[] = {
      {nullptr, "a", 1, 1},   {"a", nullptr, 1, -1},  {nullptr, nullptr, 1, 0},
      {nullptr, "", 1, 0},    {"", nullptr, 1, 0},    {"abc", "ABC", 2, 0},
      {"abc", "ABC", 1, 1},   {"ABC", "abc", 1, -1},  {"abc", "abd", 1, -1},
      {"abc", "ab", 1, 1},    {"a[", "A{", 2, -1},    {"\xE9", "e", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)"));
    CmText text(c.a);
    EXPECT_EQ(text.compare(c.b, c.mode), c.expected);
  }
  CmText abc("abc");
  // With 3 characters to compare, 'c' meets the end of "ab" and is greater; with 2 in the next
  // line the difference in the third is not seen.
  EXPECT_EQ(abc.compareN("ab", 3, kCaseExact), 1);
  EXPECT_EQ(abc.compareN("abd", 2, kCaseExact), 0);
  EXPECT_EQ(abc.compareN("abcd", -1, kCaseExact), -1);
  EXPECT_EQ(abc.compareN("ABX", 2, kCaseIgnore), 0);
  EXPECT_TRUE(abc.equalsText("abc"));
}

TEST_F(TextTest, EditingKeepsBoundsAndLengths) {
  CmText t;
  t.assign("abc", 2);
  EXPECT_STREQ(t.text(), "ab");
  // Assigning zero characters drops the buffer instead of keeping an empty one.
  t.assign("abc", 0);
  EXPECT_FALSE(t.hasBuffer());
  t.assign("abc");
  t.append(t);  // appending a text to itself changes nothing
  EXPECT_STREQ(t.text(), "abc");
  t.append(t.text() + 1);  // a part of its own buffer is copied first
  EXPECT_STREQ(t.text(), "abcbc");
  t.assign("abc");
  t.insert(1, "XY").insertRepeated(0, '-', 2);
  EXPECT_STREQ(t.text(), "--aXYbc");
  // An insertion index past the end is ignored, as the next result shows.
  t.insert(99, "no");
  t.replace(2, 3, "Z");
  EXPECT_STREQ(t.text(), "--Zbc");
  t.replace(4, 2, "no");  // past the end: nothing happens
  EXPECT_STREQ(t.text(), "--Zbc");
  t.replaceRepeated(0, 2, '+', 3);
  EXPECT_STREQ(t.text(), "+++Zbc");
  t.removeRange(3, 1);
  EXPECT_STREQ(t.text(), "+++bc");
  t.removeRange(3);
  EXPECT_STREQ(t.text(), "+++");
  // 1 + 5 reaches past the 3 characters, so nothing is removed; the range is not shortened as
  // substring does below.
  t.removeRange(1, 5);
  EXPECT_STREQ(t.text(), "+++");

  CmText abc("abc");
  EXPECT_STREQ(abc.substring(1).text(), "bc");
  EXPECT_STREQ(abc.substring(1, 99).text(), "bc");
  EXPECT_STREQ(abc.substring(3).text(), "");
  EXPECT_STREQ(abc.substring(-1).text(), "");
  char out[8];
  EXPECT_EQ(abc.copyTo(out, 1, 2), 2);
  EXPECT_STREQ(out, "bc");
  EXPECT_EQ(abc.copyTo(out, 2, 2), 0);

  // The range is cut to the 2 characters from index 1 on. It writes into the text's own buffer, so
  // assigning through r changes abc.
  CmTextRange r = abc.range(1, 5);
  EXPECT_EQ(r.length, 2);
  r.assign("Z");
  EXPECT_EQ(abc.length(), 2);  // the rest of the range became NUL
  EXPECT_STREQ(abc.text(), "aZ");
  CmText word("word");
  // A start outside the text is moved to its nearest character: -3 to 0 here, 9 to 3 below, which
  // leaves just "d".
  CmTextRange all = word.range(-3, 2);
  EXPECT_EQ(all.compare("wo", kCaseExact), 0);
  EXPECT_STREQ(CmTextBase::textRangeToText(word.range(9, 4)).text(), "d");

  CmText other("other");
  abc.swap(other);
  EXPECT_STREQ(abc.text(), "other");
  abc.takeOver(other);
  EXPECT_STREQ(abc.text(), "aZ");
  EXPECT_FALSE(other.hasBuffer());
  // detach hands the raw buffer to the caller, who must pass it on; adopt makes other its new
  // owner.
  char* raw = abc.detach();
  EXPECT_STREQ(raw, "aZ");
  other.adopt(raw);
  EXPECT_STREQ(other.text(), "aZ");
}

TEST_F(TextTest, FormatTrimAndNumbers) {
  CmText t;
  EXPECT_STREQ(t.format("%d-%s-%05.1f", 42, "x", 3.14159).text(), "42-x-003.1");
  EXPECT_STREQ(t.format("%08X", 0xBEEFu).text(), "0000BEEF");
  std::string big(5000, 'q');
  // format cuts its result at 4095 characters.
  EXPECT_EQ(t.format("%s", big.c_str()).length(), 4095);

  struct TrimCase {
    const char* in;
    const char* trim;
    const char* left;
    const char* right;
  };
  const TrimCase trims[] = {{" \t a b \r\n", "a b", "a b \r\n", " \t a b"},
                            {" \v\f ", "", "", ""},
                            {"x", "x", "x", "x"}};
  for (const TrimCase& c : trims) {
    EXPECT_STREQ(CmText(c.in).trim().text(), c.trim);
    EXPECT_STREQ(CmText(c.in).trimLeft().text(), c.left);
    EXPECT_STREQ(CmText(c.in).trimRight().text(), c.right);
  }
  // Characters other than letters and digits go from both ends, while the inner '-' stays. With
  // true, digits at the end go as well, so "a1-b2" shrinks to "a1-b".
  EXPECT_STREQ(CmText("--a1-b2!!").stripToAlnum(false).text(), "a1-b2");
  EXPECT_STREQ(CmText("--a1-b2!!").stripToAlnum(true).text(), "a1-b");
  EXPECT_STREQ(CmText("123").stripToAlnum(true).text(), "");

  struct NumberCase {
    const char* in;
    int64_t value;
    bool first;
    int32_t firstValue;
  };
  // toInt64 reads a signed number at the start, after blanks; parseFirstNumber looks for the first
  // digits further on too and drops the sign. So "  -42x" gives -42 and 42, and "v2.5" gives 0 and
  // 2. A firstValue of -1 leaves the parsed number unchecked.
  const NumberCase numbers[] = {{"  -42x", -42, true, 42},  {"+7", 7, true, 7},
                                {"", 0, false, 0},          {"abc", 0, false, 0},
                                {"9223372036854775807", INT64_MAX, true, -1},
                                {"v2.5", 0, true, 2}};
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.in);
    CmText text(c.in);
    EXPECT_EQ(text.toInt64(), c.value);
    int32_t first = 99;
    EXPECT_EQ(text.parseFirstNumber(first), c.first);
    if (c.firstValue != -1) {
      EXPECT_EQ(first, c.firstValue);
    }
  }
}

TEST_F(TextTest, CaseConversionAndReplacement) {
  // Only ASCII letters change; the high bytes 0xE9 and 0xC9 pass through.
  EXPECT_STREQ(CmText("aB\xE9z").toUpperAscii().text(), "AB\xE9Z");
  EXPECT_STREQ(CmText("aB\xC9Z").toLowerAscii().text(), "ab\xC9z");
  EXPECT_EQ(CmTextBase::toUpperChar('q'), 'Q');
  EXPECT_EQ(CmTextBase::toLowerChar('Q'), 'q');
  EXPECT_EQ(CmTextBase::toLowerChar('5'), '5');

  EXPECT_STREQ(CmText("a.b.c").replaceChar('.', '/').text(), "a/b/c");
  EXPECT_STREQ(CmText("a.b.c").removeChar('.').text(), "abc");
  CmText t("one two two");
  // false replaces only the first occurrence.
  EXPECT_EQ(t.replaceAll("two", "2", false), 1);
  EXPECT_STREQ(t.text(), "one 2 two");
  EXPECT_EQ(t.replaceAll("xyz", "2", true), 0);
  t.assign("aaa");
  EXPECT_EQ(t.replaceAll("a", "b", true), 2);
  EXPECT_STREQ(t.text(), "bbb");
  t.assign("aa");
  EXPECT_EQ(t.replaceAll("a", "aa", true), 2);  // a replacement holding the pattern ends
  EXPECT_STREQ(t.text(), "aaaa");
  EXPECT_EQ(t.replaceAll(nullptr, "x", true), 0);
}

TEST_F(TextTest, ConcatenationBuildsNewTexts) {
  CmText a("ab"), b("cd");
  EXPECT_STREQ(concatTexts(a, b).text(), "abcd");
  EXPECT_STREQ(concatTextAndStr(a, "!").text(), "ab!");
  EXPECT_STREQ(concatStrAndText(">", b).text(), ">cd");
  EXPECT_STREQ(concatTextAndChar(a, 'x').text(), "abx");
  EXPECT_STREQ(concatCharAndText('x', b).text(), "xcd");
  EXPECT_STREQ(CmText(3, 'z').text(), "zzz");
}

TEST_F(TextTest, ConversionsWidenBytesWithTheirSign) {
  CmText e("\xE9");
  char16_t units[4] = {1, 1, 1, 1};
  EXPECT_TRUE(e.copyToUtf16(units));
  // The byte 0xE9 is -23 as a signed char, which widens to 0xFFE9; the way back keeps the low
  // byte, 0xE9.
  EXPECT_EQ(units[0], char16_t(0xFFE9));
  EXPECT_EQ(units[1], 0);
  CmText back;
  EXPECT_TRUE(back.assignFromUtf16(units));
  EXPECT_STREQ(back.text(), "\xE9");

  char16_t cut[3];
  // The limit counts the terminator: 3 units hold two characters and a NUL.
  CmText("abcdef").copyToUtf16(cut, 3);
  EXPECT_EQ(cut[0], u'a');
  EXPECT_EQ(cut[1], u'b');
  EXPECT_EQ(cut[2], 0);
  CmText none;
  char16_t single[2] = {7, 7};
  none.copyToUtf16(single, 2);
  EXPECT_EQ(single[0], 0);

  CmText ascii;
  EXPECT_TRUE(ascii.assignWide(L"Kit 1"));
  EXPECT_STREQ(ascii.text(), "Kit 1");
  wchar_t wide[16];
  EXPECT_TRUE(ascii.toWide(wide));
  EXPECT_EQ(std::wstring(wide), L"Kit 1");
  EXPECT_TRUE(ascii.assignUtf8("Snare"));
  EXPECT_STREQ(ascii.text(), "Snare");
  EXPECT_TRUE(ascii.assignUtf8(""));
  EXPECT_TRUE(ascii.hasBuffer());
  EXPECT_TRUE(ascii.isEmpty());
}

TEST_F(TextTest, StreamFormSkipsOverlongStrings) {
  MemoryIO io;
  io.writeString("first");
  io.writeInt32(50001);
  io.bytes.resize(io.bytes.size() + 50001, 'x');
  // resize adds bytes without moving the position, so the stream must be moved behind them before
  // the next write.
  io.seek(0, FBinaryIO::seekFromEnd);
  io.writeString(nullptr);
  io.writeInt32(1);
  uint8_t nul = 0;
  io.write(&nul, 1);
  io.writeInt32(50000);
  std::vector<uint8_t> longText(50000, 'y');
  io.write(longText.data(), int64_t(longText.size()));
  io.writeInt32(4);
  io.write("abc", 2);  // short: 2 of 4 bytes

  io.seek(0, FBinaryIO::seekFromStart);
  CmText t;
  EXPECT_TRUE(t.readFromStream(io));
  EXPECT_STREQ(t.text(), "first");
  EXPECT_FALSE(t.readFromStream(io));  // skipped whole, text unchanged
  EXPECT_STREQ(t.text(), "first");
  EXPECT_TRUE(t.readFromStream(io));  // length 0
  EXPECT_FALSE(t.hasBuffer());
  EXPECT_TRUE(t.readFromStream(io));  // length 1 and a NUL
  EXPECT_TRUE(t.isEmpty());
  EXPECT_TRUE(t.readFromStream(io));  // 50000 is accepted; its last byte becomes NUL
  EXPECT_EQ(t.length(), 49999);
  // The length said 4 but 2 bytes follow: the read fails, yet the text holds the part that came.
  EXPECT_FALSE(t.readFromStream(io));
  EXPECT_STREQ(t.text(), "ab");
  EXPECT_FALSE(t.readFromStream(io));  // nothing left

  MemoryIO swapped;
  swapped.setByteSwap(1);
  CmText("hi").writeToStream(swapped);
  // Byte-swapped, the length comes high byte first, and its 3 includes the closing NUL.
  const uint8_t expected[] = {0, 0, 0, 3, 'h', 'i', 0};
  ASSERT_EQ(swapped.bytes.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(swapped.bytes.data(), expected, sizeof expected), 0);
}

TEST_F(TextTest, CmStringComparesHashesAndPersists) {
  CmString lower("abc"), upper("ABC");
  CmTextBase::setCaseSensitiveDefault(false);
  EXPECT_TRUE(lower.isEqual(&upper));
  EXPECT_EQ(lower.compare(&upper), 0);
  CmTextBase::setCaseSensitiveDefault(true);
  EXPECT_FALSE(lower.isEqual(&upper));
  EXPECT_GT(lower.compare(&upper), 0);
  EXPECT_NE(lower.hashCode(1000), upper.hashCode(1000));
  // The characters weigh 4096, 64 and 1: 97 * 4096 + 98 * 64 + 99 = 403683, so the bucket is 683.
  // By the same sum "ABC" gives 270531 and bucket 531.
  EXPECT_EQ(lower.hashCode(1000), ('a' * 64 * 64 + 'b' * 64 + 'c') % 1000);
  EXPECT_EQ(CmString().hashCode(10), 0);
  CmObject plain;
  EXPECT_FALSE(lower.isEqual(&plain));

  FAttributes attributes;
  EXPECT_TRUE(lower.storeState(attributes));
  EXPECT_EQ(attributes.strings["s"], "abc");
  CmString restored;
  EXPECT_TRUE(restored.restoreState(attributes));
  EXPECT_STREQ(restored.text(), "abc");
  FAttributes empty;
  EXPECT_FALSE(restored.restoreState(empty));

  MemoryIO io;
  MemoryArchive writer(io, true);
  EXPECT_TRUE(upper.writeBinary(writer));
  io.seek(0, FBinaryIO::seekFromStart);
  MemoryArchive reader(io, false);
  CmString read;
  EXPECT_TRUE(read.readBinary(reader));
  EXPECT_STREQ(read.text(), "ABC");
  CmObject* copy = upper.clone();
  EXPECT_TRUE(copy->isEqual(&upper));
  copy->release();
}

TEST_F(TextTest, SplittingDropsEmptyPieces) {
  struct Case {
    const char* text;
    bool trim;
    std::vector<std::string> pieces;
  };
  // Empty pieces are dropped after trimming, so " " survives only without it. In the last case ','
  // is the separator and ';' is plain text.
  const Case cases[] = {{"a, ,b", true, {"a", "b"}},
                        {"a, ,b", false, {"a", " ", "b"}},
                        {",,", false, {}},
                        {"one", false, {"one"}},
                        {" x ;y", true, {"x ;y"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> got;
    int n = splitText(c.text, ',', c.trim, [&](CmRef<CmString> s) { got.push_back(s->text()); });
    EXPECT_EQ(got, c.pieces);
    EXPECT_EQ(n, int(c.pieces.size()));
  }

  // splitTextToStrings works with a type that offers setOwnership and add, so this plain struct
  // can take the place of an array class.
  struct FakeArray {
    void setOwnership(int mode) { ownership = mode; }
    void add(CmObject* o) { items.push_back(o); }
    int getCount() const { return int(items.size()); }
    int ownership = 0;
    std::vector<CmObject*> items;
  } array;
  EXPECT_EQ(splitTextToStrings("k;s;h", array, ';', false), 3);
  EXPECT_EQ(array.ownership, 1);
  // The fake array takes the references without releasing them, so the test does.
  for (CmObject* o : array.items) o->release();
}

}  // namespace text_test
