// The help map reader on bytes in memory: what it reports, in order, for each kind of line, its
// limits, and the split of stored page texts. Each map is read from a buffer of exactly its
// size, so a read past the end shows under the address sanitiser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/io/HelpMap.h"
#include "HelpMapFixtures.h"

namespace help_map_tests {

// Every reported line as text: "<name>" for a file, "key=page@index" for a topic.
class Recorder : public UHelpMapSink {
 public:
  void declareFile(const char* name, size_t length) override {
    lines.push_back("<" + std::string(name, length) + ">");
  }
  void addTopic(const char* key, size_t keyLength, const char* page, size_t pageLength,
                int32_t fileIndex) override {
    lines.push_back(std::string(key, keyLength) + "=" + std::string(page, pageLength) + "@" +
                    std::to_string(fileIndex));
  }
  std::vector<std::string> lines;
};

// Reads the text from a heap copy of exactly its size.
bool readExact(const std::string& text, Recorder& recorder) {
  std::vector<char> bytes(text.begin(), text.end());
  return readHelpMap(bytes.empty() ? nullptr : bytes.data(), bytes.size(), recorder);
}

struct Case {
  std::string map;
  bool complete;
  std::vector<std::string> lines;
};

TEST(HelpMapReader, ReportsFilesAndTopicsInReadingOrder) {
  const Case cases[] = {
      {"<manual>\nMixer: /mixer.htm", true, {"<manual>", "Mixer=/mixer.htm@0"}},
      // a topic before any declaration belongs to no file
      {"Intro: /intro.htm\n<manual>\n", true, {"Intro=/intro.htm@-1", "<manual>"}},
      {"<a>\n<b>\nK: /k.htm\n", true, {"<a>", "<b>", "K=/k.htm@1"}},
      // a second colon ends the reading; the lines before it stay reported
      {"<a>\nA: /a.htm\nB: x:y\nC: /c.htm\n", false, {"<a>", "A=/a.htm@0"}},
      // blanks around keys, values and names go; blanks inside stay
      {"   < manual >  \n\n \t \n   Key Word  :   /page one.htm   \n", true,
       {"<manual>", "Key Word=/page one.htm@0"}},
      // "/x" is a key, "//" a comment
      {"<m>\n/x: /x.htm\n// note: /n.htm\n", true, {"<m>", "/x=/x.htm@0"}},
      // a line break before the colon discards the line; empty keys and values are skipped
      {"<m>\nKey\n: /v.htm\nEmpty:   \n  : /nokey.htm\n", true, {"<m>"}},
      {"<m>\r\nK: /k.htm\r\n", true, {"<m>", "K=/k.htm@0"}},
      {"<m>\rK: /k.htm\r", true, {"<m>", "K=/k.htm@0"}},
      // a name without '>' and an empty name declare nothing; text after '>' is ignored
      {"<broken\n<>\n<m> tail\nK: /k.htm", true, {"<m>", "K=/k.htm@0"}},
      // a line holding a NUL is skipped whole
      {std::string("<m>\nA: /a\0.htm\nB: /b.htm\n", 25), true, {"<m>", "B=/b.htm@0"}},
      // the last line needs no break, a lone colon nothing
      {":", true, {}},
      {"", true, {}},
      {"\n\n\n", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    Recorder recorder;
    EXPECT_EQ(readExact(c.map, recorder), c.complete);
    EXPECT_EQ(recorder.lines, c.lines);
  }
}

TEST(HelpMapReader, LongLinesAreSkippedWholeAndTheNextLineIsRead) {
  const std::string key(UHelpMapLimits::kMaxLine - 8, 'k');
  const std::string fits = key + ": /p.htm";  // kMaxLine bytes
  ASSERT_EQ(fits.size(), UHelpMapLimits::kMaxLine);
  Recorder recorder;
  EXPECT_TRUE(readExact("<m>\n" + fits + "\n" + "x" + fits + "\nK: /k.htm\n", recorder));
  ASSERT_EQ(recorder.lines.size(), 3u);
  EXPECT_EQ(recorder.lines[1], key + "=/p.htm@0");
  EXPECT_EQ(recorder.lines[2], "K=/k.htm@0");
  // a long line with a second colon is skipped, not taken as the end
  Recorder second;
  EXPECT_TRUE(readExact(std::string(UHelpMapLimits::kMaxLine + 1, ':') + "\nK: /k.htm", second));
  EXPECT_EQ(second.lines, std::vector<std::string>{"K=/k.htm@-1"});
}

TEST(HelpMapReader, DeclarationsAndTopicsStopAtTheirLimits) {
  std::string map;
  for (int32_t i = 0; i <= UHelpMapLimits::kMaxFiles; ++i) map += "<f" + std::to_string(i) + ">\n";
  map += "K: /k.htm\n";
  Recorder files;
  EXPECT_TRUE(readExact(map, files));
  ASSERT_EQ(files.lines.size(), size_t(UHelpMapLimits::kMaxFiles) + 1);
  EXPECT_EQ(files.lines.back(), "K=/k.htm@" + std::to_string(UHelpMapLimits::kMaxFiles - 1));

  std::string topics;
  for (int32_t i = 0; i <= UHelpMapLimits::kMaxTopics; ++i) topics += "k" + std::to_string(i) + ":p\n";
  Recorder many;
  EXPECT_TRUE(readExact(topics, many));
  EXPECT_EQ(many.lines.size(), size_t(UHelpMapLimits::kMaxTopics));
}

TEST(HelpMapReader, AMapOverTheSizeLimitOrWithoutDataReportsNothing) {
  std::string big(UHelpMapLimits::kMaxBytes + 1, '\n');
  big.replace(0, 9, "<m>\nK: /k");
  Recorder recorder;
  EXPECT_TRUE(readExact(big, recorder));
  EXPECT_TRUE(recorder.lines.empty());
  EXPECT_TRUE(readHelpMap(nullptr, 10, recorder));
  EXPECT_TRUE(recorder.lines.empty());
}

TEST(HelpMapReader, TheSampleMapsReportOnlyLinesWithinTheReadersPromises) {
  for (const std::string& map : help_map_fixtures::sampleMaps()) {
    SCOPED_TRACE(map);
    Recorder recorder;
    readExact(map, recorder);
    int32_t files = 0;
    for (const std::string& line : recorder.lines) {
      EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
      if (line.front() == '<') {
        ++files;
        continue;
      }
      const int32_t index = std::stoi(line.substr(line.rfind('@') + 1));
      EXPECT_GE(index, -1);
      EXPECT_LT(index, files);
    }
  }
}

TEST(HelpPageSplit, TheIndexIsClampedToTheFilesAndThePageFollowsTheBracket) {
  const struct {
    const char* stored;
    int32_t fileCount;
    int32_t file;
    const char* page;
  } cases[] = {
      {"[0]/mixer.htm", 3, 0, "/mixer.htm"},
      {"[2]/a.htm", 3, 2, "/a.htm"},
      {"[7]/a.htm", 3, 2, "/a.htm"},   // past the last file: the last
      {"[-4]/a.htm", 3, 0, "/a.htm"},  // below 0: file 0
      {"[99999999999999999999]/a", 2, 1, "/a"},
      {"/plain.htm", 3, 0, "/plain.htm"},  // no index: file 0, the whole text
      {"[]/a", 3, 0, "[]/a"},
      {"[1/a", 3, 0, "[1/a"},
      {"[x]/a", 3, 0, "[x]/a"},
      {"[1]", 3, 1, ""},
      {"", 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string copy(c.stored);  // ends where the text ends
    const UHelpPageRef ref = splitHelpPage(copy.c_str(), c.fileCount);
    EXPECT_EQ(ref.fileIndex, c.file);
    EXPECT_STREQ(ref.page, c.page);
  }
  EXPECT_EQ(splitHelpPage(nullptr, 1).fileIndex, 0);
  EXPECT_STREQ(splitHelpPage(nullptr, 1).page, "");
}

}  // namespace help_map_tests
