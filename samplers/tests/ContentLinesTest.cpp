/*
 * Checks how content text is cut into data lines by readDataLine, and how a line is cut into words
 * by the firstWord functions and LineWords. Lines are read from an archive entry and from a disk
 * file, which must agree. Much of what is checked is what happens to the caller's variable when
 * there is nothing to return.
 */
#include "samplers/ContentLines.h"
#include "samplers/tests/SampleTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace content_lines_test {

using sample_test_kit::memoryFile;

std::vector<std::string> dataLines(DbFileWrapper& file) {
  std::vector<std::string> lines;
  std::string line;
  while (readDataLine(file, line)) lines.push_back(line);
  return lines;
}

// Lines that begin with a semicolon or a space are skipped, as are blank ones; a leading tab does
// not skip a line and is kept in it. "Last" has no line end and must still be returned.
const char kText[] =
    ";comment\n"
    "  indented data\n"
    "\n"
    "\tTabbed 1\r\n"
    "Kick 36 -12.5\n"
    "\r\n"
    " ;x\n"
    "Last";

TEST(ContentLines, ArchiveEntryAndDiskFileGiveTheSameDataLines) {
  const std::vector<std::string> expected{"\tTabbed 1", "Kick 36 -12.5", "Last"};
  auto entry = memoryFile("Instruments/kit.txt", kText);
  EXPECT_EQ(dataLines(*entry), expected);

  const std::string path = "content_lines_test.txt";
  // Binary mode keeps the mix of "\r\n" and "\n" on disk exactly as in kText.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(kText, f);
  std::fclose(f);
  DbFileWrapper disk(false, path, 0);
  ASSERT_TRUE(disk.open("rb"));
  EXPECT_EQ(dataLines(disk), expected);
  disk.close();
  std::remove(path.c_str());
}

TEST(ContentLines, CommentsBlanksAndIndentedLinesYieldNoDataLine) {
  auto entry = memoryFile("a.txt", "; one\n;two\n\n   indented 1\n\r\n");
  std::string line = "untouched";
  EXPECT_FALSE(readDataLine(*entry, line));
  EXPECT_EQ(line, "untouched");
}

// The part past kMaxDataLine is not dropped: the five characters left over come back as a line of
// their own.
TEST(ContentLines, ALineLongerThanTheLimitComesBackInTwoParts) {
  const std::string longLine(kMaxDataLine + 5, 'x');
  auto entry = memoryFile("a.txt", longLine + "\nnext\n");
  const auto lines = dataLines(*entry);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), static_cast<std::size_t>(kMaxDataLine));
  EXPECT_EQ(lines[1], "xxxxx");
  EXPECT_EQ(lines[2], "next");
}

TEST(ContentLines, FirstWordReaders) {
  float number = 99.0f;
  EXPECT_TRUE(firstWordAsNumber("  -12.5 word", number));
  EXPECT_FLOAT_EQ(number, -12.5f);
  EXPECT_TRUE(firstWordAsNumber("2.5dB", number));
  EXPECT_FLOAT_EQ(number, 2.5f);
  // Text that is no number still counts as a word here: the result is true and the value 0. The
  // integer reader below returns 0 instead and keeps the old value, so -3 survives "abc 5".
  EXPECT_TRUE(firstWordAsNumber("abc", number));
  EXPECT_FLOAT_EQ(number, 0.0f);

  int integer = 7;
  EXPECT_EQ(firstWordAsInteger("\t42 x", integer), 1);
  EXPECT_EQ(integer, 42);
  EXPECT_EQ(firstWordAsInteger("-3", integer), 1);
  EXPECT_EQ(integer, -3);
  EXPECT_EQ(firstWordAsInteger("abc 5", integer), 0);
  EXPECT_EQ(integer, -3);

  std::string word;
  EXPECT_TRUE(firstWordAsText(" \tSnare\r\n", word));
  EXPECT_EQ(word, "Snare");
}

TEST(ContentLines, ALineOfSeparatorsHasNoFirstWord) {
  float number = 1.5f;
  int integer = 4;
  std::string word = "kept";
  // With no word to read, every reader reports failure and leaves its output as it was.
  for (const char* text : {"", " \t\r\n", "\t\t"}) {
    EXPECT_FALSE(firstWordAsNumber(text, number));
    EXPECT_EQ(firstWordAsInteger(text, integer), 0);
    EXPECT_FALSE(firstWordAsText(text, word));
  }
  EXPECT_FLOAT_EQ(number, 1.5f);
  EXPECT_EQ(integer, 4);
  EXPECT_EQ(word, "kept");
}

TEST(ContentLines, LineWordsTakeTheFollowingWordsInTurn) {
  // Tabs, repeated spaces and the closing "\r" all separate words, so "name" comes back without
  // the "\r" and nothing follows it.
  LineWords words("Kick\t36  -12.5 name\r");
  std::string text;
  int integer = 0;
  float number = 0.0f;
  ASSERT_TRUE(words.nextText(text));
  EXPECT_EQ(text, "Kick");
  EXPECT_EQ(words.nextInteger(integer), 1);
  EXPECT_EQ(integer, 36);
  ASSERT_TRUE(words.nextNumber(number));
  EXPECT_FLOAT_EQ(number, -12.5f);
  ASSERT_TRUE(words.nextText(text));
  EXPECT_EQ(text, "name");
  EXPECT_FALSE(words.nextText(text));
}

}  // namespace content_lines_test
