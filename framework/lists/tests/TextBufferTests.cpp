// The text editor's buffer in its stream and attribute forms, the line-end and find rules of
// the editor, and the stream viewer's line index, tokens and keyword list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/lists/Registration.h"
#include "framework/lists/TextEditor.h"
#include "framework/lists/TextStreamViewer.h"

namespace text_buffer_tests {

using Bytes = std::vector<uint8_t>;

// Appends the value low byte first, shifting by 0, 8, 16 and 24 bits, so 0x01020304 goes out as 04
// 03 02 01 and -7 as F9 FF FF FF. The expected streams are built with it and so don't depend on
// the archive they are compared with.
void putInt32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Returns the buffer's binary form as a copy, since the stream that owns the bytes ends with this
// function.
Bytes written(UTextEditorBuffer& buffer) {
  FMemoryStream stream;
  {
    // The archive has a scope of its own and is gone before the stream's bytes are read below, so
    // whatever it does on destruction is already in them.
    FBinaryArchive out(&stream, true);
    EXPECT_TRUE(buffer.writeBinary(out));
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// The 24 text bytes lie between two size fields and three trailing integers, 8 + 24 + 12 = 44
// bytes in all. The text holds line feeds, a control byte and a byte above 0x7F, which must all
// pass through unchanged.
TEST(TextEditorBuffer, StreamFormIsTheBufferThenCursorAndTwoZeros) {
  registerFrameworkLists();
  UTextEditorBuffer buffer;
  const std::string text("line one\nline two\n\x01\xC3 end");
  buffer.setText(text);
  // A negative cursor shows that the number is stored and read back as it is, with its sign, and
  // isn't limited to the length of the text.
  buffer.setCursor(-7);
  Bytes expected;
  putInt32(expected, uint32_t(text.size()));  // capacity
  putInt32(expected, uint32_t(text.size()));  // used size
  expected.insert(expected.end(), text.begin(), text.end());
  putInt32(expected, uint32_t(-7));
  putInt32(expected, 0);
  putInt32(expected, 0);
  EXPECT_EQ(written(buffer), expected);

  FMemoryStream stream;
  stream.write(expected.data(), int64_t(expected.size()));
  stream.rewind();
  FBinaryArchive in(&stream, false);
  UTextEditorBuffer read;
  ASSERT_TRUE(read.readBinary(in));
  EXPECT_EQ(read.getText(), text);
  EXPECT_EQ(read.getCursor(), -7);
  // The second writing covers what the two getters can't show: the capacity and the two closing
  // zeros.
  EXPECT_EQ(written(read), expected) << "read and written again, byte for byte";
}

TEST(TextEditorBuffer, AnEmptyBufferWritesTwentyBytes) {
  UTextEditorBuffer buffer;
  // Two sizes, the cursor and two zeros of 4 bytes each make 20, with no text bytes between; a new
  // buffer therefore has capacity 0 and cursor 0.
  Bytes expected(20, 0);
  EXPECT_EQ(written(buffer), expected);
}

TEST(TextEditorBuffer, ShortOrOversizedStreamsAreRefused) {
  UTextEditorBuffer buffer;
  buffer.setText(std::string("abc"));
  Bytes bytes = written(buffer);
  // "abc" is written as 8 + 3 + 12 = 23 bytes. The cuts leave nothing, half of the second size,
  // two of the three letters, and all but the last byte of the final zero, so even a missing tail
  // makes the reading fail.
  for (size_t cut : {size_t(0), size_t(6), size_t(10), bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    FMemoryStream stream;
    stream.write(bytes.data(), int64_t(cut));
    stream.rewind();
    FBinaryArchive in(&stream, false);
    UTextEditorBuffer read;
    EXPECT_FALSE(read.readBinary(in));
  }
  Bytes huge;
  // Both sizes are large but still positive as signed 32-bit numbers, so a check for negative
  // sizes would not catch them. The stream ends right after these 8 bytes.
  putInt32(huge, 0x7FFFFFF0u);
  putInt32(huge, 0x7FFFFFF0u);
  FMemoryStream stream;
  stream.write(huge.data(), int64_t(huge.size()));
  stream.rewind();
  FBinaryArchive in(&stream, false);
  UTextEditorBuffer read;
  EXPECT_FALSE(read.readBinary(in)) << "a size the stream does not hold allocates nothing";
}

TEST(TextEditorBuffer, AttributesKeepDataAndCursor) {
  UTextEditorBuffer buffer;
  buffer.setText(std::string("alpha\nbeta"));
  buffer.setCursor(6);
  FAttributes set;
  ASSERT_TRUE(buffer.storeState(set));
  // Five letters, one line feed and four letters: the stored data has no terminating zero.
  EXPECT_EQ(set.getBinarySize("Data"), 10);

  UTextEditorBuffer restored;
  restored.setText(std::string("old"));
  ASSERT_TRUE(restored.restoreState(set));
  EXPECT_EQ(restored.getText(), "alpha\nbeta");
  EXPECT_EQ(restored.getCursor(), 6);

  // The set holds "Data" with size 0 and no cursor at all. restoreState still reports success and
  // leaves both parts of the buffer as they were.
  FAttributes empty;
  empty.setBinary("Data", "", 0);
  UTextEditorBuffer kept;
  kept.setText(std::string("kept"));
  kept.setCursor(3);
  ASSERT_TRUE(kept.restoreState(empty));
  EXPECT_EQ(kept.getText(), "kept") << "empty data leaves the text";
  EXPECT_EQ(kept.getCursor(), 3) << "no cursor leaves the cursor";
}

TEST(TextEditorValue, TextGoesToTheBufferWithoutAView) {
  auto* buffer = new UTextEditorBuffer;
  auto* value = new UTextEditorValue(buffer);
  // One reference is the creator's and one is the value's, which is why the test can still read
  // the buffer after the value has let go of it.
  EXPECT_EQ(buffer->getRefCount(), 2);
  value->setText("a\r\nb\rc");
  EXPECT_EQ(buffer->getText(), "a\nb\nc");
  CmText text;
  value->getText(text);
  EXPECT_STREQ(text.text(), "a\nb\nc");
  // A null buffer doesn't leave the value without one: getBuffer() then gives an empty buffer, not
  // null.
  value->setBuffer(nullptr);
  EXPECT_EQ(buffer->getRefCount(), 1) << "the old buffer is released";
  EXPECT_EQ(value->getBuffer()->getText(), "");
  value->release();
  buffer->release();
}

TEST(TextEditorLines, EveryLineEndBecomesOneLineFeed) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only CR followed by LF counts as a pair. "a\n\rb" therefore gets two line feeds, and in
  // "x\r\r\ny" the first CR stands alone while the second joins the LF. The line index tested
  // further down pairs LF CR as well.
  const Case cases[] = {
      {"a\nb", "a\nb"},       {"a\rb", "a\nb"},     {"a\r\nb", "a\nb"},
      {"a\n\rb", "a\n\nb"},   {"\r\n\r\n", "\n\n"}, {"", ""},
      {"end\r", "end\n"},     {"x\r\r\ny", "x\n\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(textWithLineFeeds(c.in, std::strlen(c.in)), c.out);
  }
}

TEST(TextEditorFind, CaseAndWholeWordTable) {
  const std::string text = "Find the word, find_word and WORD; words.";
  struct Case {
    const char* pattern;
    int32_t from;
    uint32_t flags;
    int32_t at;
  };
  const uint32_t kCase = UTextEditorView::kMatchCase, kWord = UTextEditorView::kWholeWord;
  // The matches lie at 0 (Find), 9 (word), 15 (find_word), 29 (WORD) and 35 (words). The
  // underscore belongs to a word, so a whole-word search from 10 passes over the "word" at 20 and
  // stops at 29. With case it gives -1, although 9 would match: findInText doesn't wrap. A start
  // beyond the 41 characters and an empty pattern give -1 too.
  const Case cases[] = {
      {"find", 0, 0, 0},           {"find", 0, kCase, 15},  {"find", 1, 0, 15},
      {"word", 0, 0, 9},           {"word", 0, kWord, 9},   {"word", 10, kWord, 29},
      {"word", 10, kWord | kCase, -1}, {"WORD", 0, kCase, 29}, {"words", 0, kWord, 35},
      {"find_word", 0, kWord, 15}, {"the", 0, kWord, 5},    {"", 0, 0, -1},
      {"word", 40, 0, -1},         {"word", 100, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(c.from) + " flags " +
                 std::to_string(c.flags));
    EXPECT_EQ(findInText(text, c.pattern, c.from, c.flags), c.at);
  }
}

// Builds a fresh index over the text from the start of a stream; for empty text nothing is
// written, so the index gets a stream of size 0.
int64_t lineCountOf(const std::string& text) {
  FMemoryStream stream;
  if (!text.empty()) stream.write(text.data(), int64_t(text.size()));
  stream.rewind();
  UTextLineIndex index;
  index.build(&stream);
  return index.getLineCount();
}

TEST(TextLineIndex, LineEndsAndPairsTable) {
  struct Case {
    const char* name;
    std::string text;
    int64_t lines;
  };
  // LF CR and CR LF are each one line end, while two equal characters are two. A line end at the
  // close of the text opens no further line, so "\r\r" has 2 lines and "text\n" has 1, yet an
  // empty stream still counts as 1. "a\n\r\nb" is a pair and then a lone LF, which leaves an empty
  // line in the middle.
  const Case cases[] = {
      {"empty", "", 1},
      {"LF CR alone", "\n\r", 1},
      {"LF CR pairs", "a\n\rb\n\rc", 3},
      {"CR LF pairs", "a\r\nb\r\nc", 3},
      {"lone CRs", "a\rb\rc", 3},
      {"two LFs", "a\n\nb", 3},
      {"CR CR", "\r\r", 2},
      {"trailing end", "text\n", 1},
      {"LF CR LF", "a\n\r\nb", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lineCountOf(c.text), c.lines);
  }
}

TEST(TextLineIndex, PairsAcrossTheReadBufferStayOnePair) {
  std::string text(UTextLineIndex::kReadSize - 1, 'x');
  text += "\r\ny";  // CR ends the first read, LF starts the second
  FMemoryStream stream;
  stream.write(text.data(), int64_t(text.size()));
  stream.rewind();
  UTextLineIndex index;
  index.build(&stream);
  ASSERT_EQ(index.getLineCount(), 2);
  EXPECT_EQ(index.findLineStart(&stream, 1), int64_t(text.size()) - 1);
}

TEST(TextTokens, LettersOthersSpacesAndTabs) {
  // The byte 0xC4 counts as a letter and stays inside its word, while "42;" is a single token of
  // the other kind. Spaces and tabs become tokens without text. Splitting stops at the CR,
  // although the length passed in covers "next" too.
  const std::string line = "if(x\xC4y) \treturn 42;\r\nnext";
  std::vector<UTextToken> tokens;
  splitTextLine(line.data(), line.size(), tokens);
  const std::vector<std::pair<UTextToken::Kind, std::string>> expected = {
      {UTextToken::kWord, "if"},  {UTextToken::kOther, "("},      {UTextToken::kWord, "x\xC4y"},
      {UTextToken::kOther, ")"},  {UTextToken::kSpace, ""},       {UTextToken::kTab, ""},
      {UTextToken::kWord, "return"}, {UTextToken::kSpace, ""},    {UTextToken::kOther, "42;"},
  };
  // The loop below indexes the expected list by the number of tokens, so a difference in size has
  // to end the test here.
  ASSERT_EQ(tokens.size(), expected.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tokens[i].kind, expected[i].first);
    EXPECT_EQ(tokens[i].text, expected[i].second);
  }
}

TEST(KeywordList, ContainsExactWordsThroughABorrowedString) {
  // The array carries no count; the null pointer marks its end.
  const char* const words[] = {"return", "if", "while", nullptr};
  UKeywordList list(words);
  list.addKeyword("if");  // a repeat is kept once
  EXPECT_TRUE(list.contains("return"));
  EXPECT_TRUE(list.contains("while"));
  EXPECT_FALSE(list.contains("Return"));
  EXPECT_FALSE(list.contains("ret"));
  EXPECT_FALSE(list.contains(nullptr));
  EXPECT_EQ(list.getColor().toRGB(), UColor::UColorPredefined(18).toRGB());
  // The text is a local array, so the string must neither free it nor change it when it is
  // destroyed. Comparing the addresses inside the scope shows that it points at the array itself.
  char text[] = "while";
  {
    CmTmpString borrowed(text);
    EXPECT_EQ(borrowed.text(), text) << "no copy is made";
  }
  EXPECT_STREQ(text, "while") << "the borrowed text outlives the string";
}

}  // namespace text_buffer_tests
