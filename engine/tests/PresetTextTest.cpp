// The preset text block: exact bytes written, and readers that take outside data.
#include "engine/effects/UserPresetFolders.h"
#include "engine/graph/CompoundModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace preset_text_test {

using namespace std::string_literals;

// A heap copy of exactly the given bytes, so that any read past the end shows under ASan.
class Bytes {
 public:
  explicit Bytes(const std::string& text) : size_(static_cast<int>(text.size())) {
    data_ = std::make_unique<char[]>(text.size() ? text.size() : 1);
    std::memcpy(data_.get(), text.data(), text.size());
  }
  const char* data() const { return data_.get(); }
  int size() const { return size_; }

 private:
  std::unique_ptr<char[]> data_;
  int size_;
};

struct Fixture : ::testing::Test {
  CompoundModule root{CompoundModule::kTypeId, "Drums", 44100, nullptr};
  Fixture() { root.setEffectName("Kit"); }

  std::string write(const CmPreset& preset, bool editor = false) {
    const std::vector<char> block = root.writePreset(preset, editor);
    return std::string(block.begin(), block.end());
  }
  CmPreset read(const std::string& text, std::string* first = nullptr, bool editor = false) {
    Bytes bytes(text);
    std::string line = "untouched";
    CmPreset preset = root.readPreset(bytes.data(), bytes.size(), line, editor);
    if (first) *first = line;
    return preset;
  }
};

CmPreset mixPreset() {
  CmPreset p("Mix");
  p.addParamEntry("Gain", 0.5f, 255, true);
  p.addParamEntry("Cutoff", 1234.5678f, 10, true);
  p.addParamEntry("Res", 1e-05f, 13, true);
  p.addParamEntry("Bank", -3.25f, 0, true);
  p.setStringValue("Title", "Rock");
  p.setStringValue("Drums", "Memory 2");
  return p;
}

const std::string kMixBlock =
    "Kit\nDrums\nMix\n4\n"
    "Gain\n0.5\n\xff\n"
    "Cutoff\n1234.5677\n\n\n"
    "Res\n1e-05\n\r\n"
    "Bank\n-3.25\n"s + "\0\n"s +
    "2\nTitle\nRock\nDrums\nMemory 2\n"
    "7\n"
    "VersionTrace:2\n50332174\n50331663\n"s + "\0"s;

using PresetText = Fixture;

TEST_F(PresetText, EmptyPresetIsSeventeenBytesEndingInNul) {
  const std::vector<char> block = root.writePreset(CmPreset("P"), false);
  EXPECT_EQ(block.size(), 17u);
  EXPECT_EQ(std::string(block.begin(), block.end()), "Kit\nDrums\nP\n0\n0\n\0"s);

  std::string first;
  const CmPreset back = read(std::string(block.begin(), block.end()), &first);
  EXPECT_EQ(first, "Kit");
  EXPECT_EQ(back.getOwnerName(), "Drums");
  EXPECT_EQ(back.getName(), "P");
  EXPECT_TRUE(back.getParamEntries().empty());
  EXPECT_TRUE(back.getStringEntries().empty());
}

TEST_F(PresetText, WritesEveryLineByteForByteWithRawControllerBytes) {
  root.setEditorValue(7);
  root.addVersionTrace(0x0300020E);
  root.addVersionTrace(0x0300000F);
  EXPECT_EQ(write(mixPreset(), true), kMixBlock);
}

TEST_F(PresetText, ReadsBackEveryFieldAndControllersTenThirteenAndZero) {
  root.setEditorValue(3);
  std::string first;
  const CmPreset back = read(kMixBlock, &first, true);
  EXPECT_EQ(first, "Kit");
  EXPECT_EQ(back.getOwnerName(), "Drums");
  EXPECT_EQ(back.getName(), "Mix");
  const auto& e = back.getParamEntries();
  ASSERT_EQ(e.size(), 4u);
  const struct { const char* name; float value; int controller; } expected[] = {
      {"Gain", 0.5f, 255}, {"Cutoff", 1234.5678f, 10}, {"Res", 1e-05f, 13}, {"Bank", -3.25f, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].getName(), expected[i].name);
    EXPECT_FLOAT_EQ(e[i].getValue(), expected[i].value);
    EXPECT_EQ(e[i].getController(), expected[i].controller) << e[i].getName();
    EXPECT_TRUE(e[i].getApplies());
  }
  ASSERT_EQ(back.getStringEntries().size(), 2u);
  EXPECT_EQ(back.getStringEntries()[1].getName(), "Drums");
  EXPECT_EQ(back.getStringEntries()[1].getText(), "Memory 2");
  EXPECT_EQ(root.getEditorValue(), 7);
  // readPreset takes no version.
  EXPECT_TRUE(root.getVersionTrace().empty());

  // And the round trip writes the same bytes again.
  root.addVersionTrace(0x0300020E);
  root.addVersionTrace(0x0300000F);
  CmPreset again = back;
  EXPECT_EQ(write(again, true), kMixBlock);
}

// A value that six digits give back is written as "%g" writes it (a value read from a
// block writes the same line again); another with as many more digits as it needs to read
// back as itself.
TEST_F(PresetText, ValuesAreWrittenAsPrintfGeneralWithSixDigitsOrTheMoreTheyNeed) {
  const struct {
    float value;
    const char* line;
  } cases[] = {{0.0f, "0"},           {0.5f, "0.5"},           {-0.25f, "-0.25"},       {1234.5678f, "1234.5677"},
               {1e-05f, "1e-05"},     {123456.0f, "123456"},   {1234567.0f, "1234567"}, {20000.0f, "20000"},
               {0.0001f, "0.0001"},   {3.14159265f, "3.1415927"}, {-1e10f, "-1e+10"},  {0.3f, "0.3"},
               {-10.8604f, "-10.8604"}, {-12.0f + 24.0f * 0.0474833f, "-10.860401"}};
  for (const auto& c : cases) {
    CmPreset p("P");
    p.addParamEntry("V", c.value, 255, true);
    const std::string block = write(p);
    EXPECT_NE(block.find("\nV\n"s + c.line + "\n\xff\n"), std::string::npos) << c.line << " in " << block;
    ASSERT_EQ(read(block).getParamEntries().size(), 1u);
    EXPECT_EQ(read(block).getParamEntries()[0].getValue(), c.value) << c.line;
  }
}

TEST_F(PresetText, BlocksOfNineBytesOrLessReadAsAnEmptyCurrent) {
  std::string first;
  CmPreset small = read("K\nD\nP\n0\n0"s, &first);
  EXPECT_EQ(small.getName(), "Current");
  EXPECT_EQ(small.getOwnerName(), "");
  EXPECT_EQ(first, "");

  CmPreset ten = read("K\nD\nP\n0\n0\n"s, &first);
  EXPECT_EQ(ten.getName(), "P");
  EXPECT_EQ(ten.getOwnerName(), "D");
  EXPECT_EQ(first, "K");
  EXPECT_EQ(root.readPreset(nullptr, 100, first, false).getName(), "Current");
}

TEST_F(PresetText, CarriageReturnLineFeedPairsAreAccepted) {
  const std::string block =
      "Kit\r\nDrums\r\nP\r\n2\r\nA\r\n0.5\r\nJ\r\nB\r\n2\r\n\r\r\n1\r\nT\r\nx\r\n"s + "\0"s;
  const CmPreset p = read(block);
  EXPECT_EQ(p.getName(), "P");
  ASSERT_EQ(p.getParamEntries().size(), 2u);
  EXPECT_EQ(p.getParamEntries()[0].getName(), "A");
  EXPECT_EQ(p.getParamEntries()[0].getController(), 'J');
  EXPECT_EQ(p.getParamEntries()[1].getName(), "B");
  EXPECT_EQ(p.getParamEntries()[1].getController(), 13);
  ASSERT_EQ(p.getStringEntries().size(), 1u);
  EXPECT_EQ(p.getStringEntries()[0].getText(), "x");
}

// Every cut of a valid block reads without running past it and gives exactly the entries
// that are there: a numeric entry once its value line is whole (a missing controller
// reads as none), a text entry once its name line is.
TEST_F(PresetText, TruncatedBlocksReadWhatIsThereAndStop) {
  const CmPreset full = read(kMixBlock);
  const auto& fullEntries = full.getParamEntries();
  const auto& fullStrings = full.getStringEntries();
  std::vector<size_t> valueEnds, nameEnds;
  size_t at = kMixBlock.find("4\n") + 2;
  for (size_t i = 0; i < fullEntries.size(); ++i) {
    at = kMixBlock.find('\n', kMixBlock.find('\n', at) + 1) + 1;  // name and value lines
    valueEnds.push_back(at);
    at = kMixBlock.find('\n', at + 1) + 1;  // the controller byte and its line feed
  }
  at = kMixBlock.find('\n', at) + 1;  // the text count
  for (size_t i = 0; i < fullStrings.size(); ++i) {
    nameEnds.push_back(kMixBlock.find('\n', at) + 1);
    at = kMixBlock.find('\n', nameEnds.back()) + 1;
  }

  for (size_t cut = 10; cut <= kMixBlock.size(); ++cut) {
    const CmPreset p = read(kMixBlock.substr(0, cut));
    const auto& e = p.getParamEntries();
    const size_t numeric = static_cast<size_t>(
        std::count_if(valueEnds.begin(), valueEnds.end(), [&](size_t end) { return cut >= end; }));
    ASSERT_EQ(e.size(), numeric) << cut;
    for (size_t i = 0; i < e.size(); ++i) {
      EXPECT_EQ(e[i].getName(), fullEntries[i].getName()) << cut;
      EXPECT_EQ(e[i].getValue(), fullEntries[i].getValue()) << cut;
      // The controller byte is there unless the cut leaves only the block's closing NUL.
      const uint8_t byte = static_cast<uint8_t>(kMixBlock[valueEnds[i]]);
      const bool present = cut > valueEnds[i] + (byte == 0 ? 1 : 0);
      EXPECT_EQ(e[i].getController(), present ? fullEntries[i].getController() : 255) << cut;
    }
    // A text cut inside its line reads as the part that is there.
    const auto& s = p.getStringEntries();
    const size_t texts = static_cast<size_t>(
        std::count_if(nameEnds.begin(), nameEnds.end(), [&](size_t end) { return cut > end; }));
    ASSERT_EQ(s.size(), texts) << cut;
    for (size_t i = 0; i < s.size(); ++i) {
      const std::string& text = fullStrings[i].getText();
      EXPECT_EQ(s[i].getName(), fullStrings[i].getName()) << cut;
      EXPECT_EQ(text.compare(0, s[i].getText().size(), s[i].getText()), 0) << cut;
      if (i + 1 < s.size()) {
        EXPECT_EQ(s[i].getText(), text) << cut;
      }
    }
  }
}

TEST_F(PresetText, CountsLargerThanTheDataStopAtItsEnd) {
  const struct {
    const char* what;
    std::string block;
    size_t numeric, strings;
  } cases[] = {
      {"numeric count lies", "K\nD\nP\n2000000000\nA\n1\n\xff\nB\n2\n\xff\n"s, 2, 0},
      {"numeric count lies, no final line end", "K\nD\nP\n99\nA\n1\n\xff"s, 1, 0},
      {"string count lies", "K\nD\nP\n0\n1000000\nS\nt\n"s + "\0"s, 0, 1},
      {"string entry without its text", "K\nD\nP\n0\n3\nS\nt\nU\n"s, 0, 1},
      {"negative count", "K\nD\nP\n-5\n1\nS\nt\n"s, 0, 1},
      {"count that does not scan", "K\nD\nP\nmany\n1\nS\nt\n"s, 0, 1},
      {"version count lies", "K\nD\nP\n0\n0\nVersionTrace:2000000000\n1\n"s, 0, 0},
  };
  for (const auto& c : cases) {
    const CmPreset p = read(c.block);
    EXPECT_EQ(p.getParamEntries().size(), c.numeric) << c.what;
    EXPECT_EQ(p.getStringEntries().size(), c.strings) << c.what;

    // The chunk reader refuses them all, and so does its check.
    Bytes bytes(c.block);
    std::vector<CompoundModule::ChunkBlock> blocks;
    int editor = 0, newest = 0;
    EXPECT_FALSE(CompoundModule::readPresetChunk(bytes.data(), bytes.size(), 1, false, blocks, editor)) << c.what;
    EXPECT_FALSE(CompoundModule::checkPresetChunk(bytes.data(), bytes.size(), 1, false, newest)) << c.what;
  }
  EXPECT_TRUE(root.getVersionTrace().empty());
}

// A bank as the plug-in writes it: blocks back to back, each with its own version trace;
// the chunk reader gives each block's entries and versions, readPreset none of the versions.
TEST_F(PresetText, TheChunkReaderTakesBlocksBackToBackWithTheirTraces) {
  std::string bank;
  for (int i = 0; i < 3; ++i) {
    CmPreset p("Memory " + std::to_string(i + 1));
    p.addParamEntry("Gain", 0.25f * static_cast<float>(i), static_cast<uint8_t>(10 + i), true);
    p.setStringValue("Dry 36", i == 1 ? "" : "C:/kick.wav");
    root.clearVersionTrace();
    root.addVersionTrace(0x0300000F + i);
    if (i == 2) root.addVersionTrace(0x0300000F);
    bank += write(p);
  }
  root.clearVersionTrace();
  read(bank);
  EXPECT_TRUE(root.getVersionTrace().empty());

  Bytes bytes(bank);
  std::vector<CompoundModule::ChunkBlock> blocks;
  int editor = 5;
  ASSERT_TRUE(CompoundModule::readPresetChunk(bytes.data(), bytes.size(), 3, false, blocks, editor));
  ASSERT_EQ(blocks.size(), 3u);
  const std::vector<int> traces[] = {{0x0300000F}, {0x03000010}, {0x03000011, 0x0300000F}};
  for (int i = 0; i < 3; ++i) {
    const CmPreset& p = blocks[static_cast<size_t>(i)].preset;
    EXPECT_EQ(p.getOwnerName(), "Drums");
    EXPECT_EQ(p.getName(), "Memory " + std::to_string(i + 1));
    ASSERT_EQ(p.getParamEntries().size(), 1u);
    EXPECT_EQ(p.getParamEntries()[0].getValue(), 0.25f * static_cast<float>(i));
    EXPECT_EQ(p.getParamEntries()[0].getController(), 10 + i);
    ASSERT_EQ(p.getStringEntries().size(), 1u);
    EXPECT_EQ(p.getStringEntries()[0].getText(), i == 1 ? "" : "C:/kick.wav");
    EXPECT_EQ(blocks[static_cast<size_t>(i)].trace, traces[i]) << i;
  }
  EXPECT_EQ(editor, 5);  // blocks without the editor value
  int newest = 0;
  ASSERT_TRUE(CompoundModule::checkPresetChunk(bytes.data(), bytes.size(), 3, false, newest));
  EXPECT_EQ(newest, 0x03000011);
  // The reader leaves the compound as it was.
  EXPECT_TRUE(root.getVersionTrace().empty());
}

// A chunk reads whole or not at all: as many blocks as asked, then nothing but NULs. The
// check answers as the read and raises the newest version to the highest of every block's.
TEST_F(PresetText, TheChunkReaderTakesTheBlocksAskedForAndOnlyNulsAfterThem) {
  root.addVersionTrace(0x0300020E);
  const std::string one = write(CmPreset("One"));
  root.clearVersionTrace();
  root.addVersionTrace(0x03000300);
  root.addVersionTrace(0x0300000F);
  const std::string two = write(CmPreset("Two"));
  root.clearVersionTrace();
  const std::string three = write(CmPreset("Three"));
  const std::string bank = one + two + three;
  const struct {
    const char* what;
    std::string chunk;
    int blocks;
    bool whole;
  } cases[] = {
      {"as written", bank, 3, true},
      {"NULs after the last block", bank + std::string(9, '\0'), 3, true},
      {"without the last block's NUL", bank.substr(0, bank.size() - 1), 3, true},
      {"a block short", one + two, 3, false},
      {"a byte after the last block", bank + "x", 3, false},
      {"a byte after the NULs after it", bank + "\0\0x"s, 3, false},
      {"a block more than asked", bank, 2, false},
      {"no block asked for", bank, 0, false},
      {"more blocks asked than bytes", bank, static_cast<int>(bank.size()) + 1, false},
      {"the last block cut", bank.substr(0, bank.size() - 4), 3, false},
      {"empty", "", 1, false},
  };
  for (const auto& c : cases) {
    Bytes bytes(c.chunk);
    std::vector<CompoundModule::ChunkBlock> blocks(1);
    blocks[0].preset.setName("untouched");
    int editor = -3, newest = -5;
    EXPECT_EQ(CompoundModule::readPresetChunk(bytes.data(), bytes.size(), c.blocks, false, blocks, editor), c.whole)
        << c.what;
    EXPECT_EQ(CompoundModule::checkPresetChunk(bytes.data(), bytes.size(), c.blocks, false, newest), c.whole)
        << c.what;
    EXPECT_EQ(editor, -3) << c.what;
    if (!c.whole) {
      ASSERT_EQ(blocks.size(), 1u) << c.what;
      EXPECT_EQ(blocks[0].preset.getName(), "untouched") << c.what;
      EXPECT_EQ(newest, -5) << c.what;
      continue;
    }
    ASSERT_EQ(blocks.size(), 3u) << c.what;
    EXPECT_EQ(blocks[2].preset.getName(), "Three") << c.what;
    EXPECT_EQ(newest, 0x03000300) << c.what;
  }
  // A newest version already higher than the chunk's stays.
  Bytes bytes(bank);
  int newest = 0x7F000000;
  ASSERT_TRUE(CompoundModule::checkPresetChunk(bytes.data(), bytes.size(), 3, false, newest));
  EXPECT_EQ(newest, 0x7F000000);
}

TEST_F(PresetText, TheChunkReaderRefusesALineLongerThanAnyItTakes) {
  for (size_t length : {99999u, 100000u}) {
    CmPreset p("P");
    p.addParamEntry(std::string(length, 'n'), 1.0f, 255, true);
    p.addParamEntry("After", 2.0f, 255, true);
    Bytes bytes(write(p));
    std::vector<CompoundModule::ChunkBlock> blocks;
    int editor = 0, newest = 0;
    const bool whole = length == 99999u;
    EXPECT_EQ(CompoundModule::checkPresetChunk(bytes.data(), bytes.size(), 1, false, newest), whole) << length;
    ASSERT_EQ(CompoundModule::readPresetChunk(bytes.data(), bytes.size(), 1, false, blocks, editor), whole)
        << length;
    if (!whole) continue;
    const auto& entries = blocks.front().preset.getParamEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].getName().size(), 99999u);
    EXPECT_EQ(entries[1].getName(), "After");
  }
}

TEST_F(PresetText, LineFeedsInsideNamesDoNotShiftTheLines) {
  CmPreset p("Two\nLines");
  p.addParamEntry("A\nB", 1.0f, 255, true);
  p.setStringValue("S", "x\ny");
  const CmPreset back = read(write(p));
  EXPECT_EQ(back.getName(), "Two Lines");
  ASSERT_EQ(back.getParamEntries().size(), 1u);
  EXPECT_EQ(back.getParamEntries()[0].getName(), "A B");
  ASSERT_EQ(back.getStringEntries().size(), 1u);
  EXPECT_EQ(back.getStringEntries()[0].getText(), "x y");
}

// A preset file written in text mode has CR LF line ends, controller 10 included (it
// becomes CR LF itself); reading the bytes gives the preset back.
TEST_F(PresetText, AFileWrittenInTextModeReadsBackWhole) {
  CmPreset p = mixPreset();
  p.addParamEntry("Pan", 0.25f, 10, true);
  std::string crlf;
  for (char c : write(p)) crlf += c == '\n' ? "\r\n"s : std::string(1, c);
  ASSERT_NE(crlf.find("\r\n\r\n"), std::string::npos);
  int line = 0;
  std::string why;
  EXPECT_TRUE(checkPresetText(crlf, line, why)) << line << ": " << why;

  // The same preset as the block with plain line feeds gives.
  const CmPreset back = read(crlf), plain = read(write(p));
  EXPECT_EQ(back.getName(), "Mix");
  EXPECT_EQ(back.getOwnerName(), "Drums");
  ASSERT_EQ(back.getParamEntries().size(), p.getParamEntries().size());
  for (size_t i = 0; i < p.getParamEntries().size(); ++i) {
    EXPECT_EQ(back.getParamEntries()[i].getName(), p.getParamEntries()[i].getName());
    EXPECT_EQ(back.getParamEntries()[i].getValue(), plain.getParamEntries()[i].getValue());
    EXPECT_EQ(back.getParamEntries()[i].getController(), p.getParamEntries()[i].getController()) << i;
  }
  ASSERT_EQ(back.getStringEntries().size(), 2u);
  EXPECT_EQ(back.getStringEntries()[1].getText(), "Memory 2");
}

// A carriage return at the end of a name or text is the text's own in a block whose lines
// end in line feeds: every reader gives it back, so a save and a load change nothing. A
// block of CR LF lines still loses only its line ends.
TEST_F(PresetText, ACarriageReturnEndingANameOrTextSurvivesASaveAndLoad) {
  CmPreset p("Loud kit\r");
  p.addParamEntry("Gain\r", 0.5f, 255, true);
  p.setStringValue("Dry 36\r", "C:/kick.wav\r");
  const std::string block = write(p);

  auto expectSame = [&](const CmPreset& back, const char* reader) {
    EXPECT_EQ(back.getName(), "Loud kit\r") << reader;
    ASSERT_EQ(back.getParamEntries().size(), 1u) << reader;
    EXPECT_EQ(back.getParamEntries()[0].getName(), "Gain\r") << reader;
    ASSERT_EQ(back.getStringEntries().size(), 1u) << reader;
    EXPECT_EQ(back.getStringEntries()[0].getName(), "Dry 36\r") << reader;
    EXPECT_EQ(back.getStringEntries()[0].getText(), "C:/kick.wav\r") << reader;
  };
  expectSame(read(block), "readPreset");
  Bytes bytes(block);
  std::vector<CompoundModule::ChunkBlock> chunk;
  int editor = 0;
  ASSERT_TRUE(CompoundModule::readPresetChunk(bytes.data(), bytes.size(), 1, false, chunk, editor));
  expectSame(chunk.front().preset, "readPresetChunk");
  EXPECT_EQ(write(chunk.front().preset), block);

  std::string crlf;
  for (char c : block) crlf += c == '\n' ? "\r\n"s : std::string(1, c);
  expectSame(read(crlf), "CR LF lines");
}

// The reader of chunks takes a block whole or not at all: each row is one block and
// whether it reads.
TEST_F(PresetText, TheWholeReaderTakesOnlyBlocksThatReadWhole) {
  const struct {
    const char* what;
    std::string block;
    bool whole;
  } cases[] = {
      {"as written", kMixBlock, true},
      {"without the final NUL", kMixBlock.substr(0, kMixBlock.size() - 1), true},
      {"no version trace", "K\nD\nP\n1\nA\n0.5\n\xff\n1\nS\nt\n"s + "\0"s, true},
      {"ends after its values (old writers)", "K\nD\nP\n1\nA\n0.5\n\xff\n"s + "\0"s, true},
      {"lines ending in CR LF", "K\r\nD\r\nP\r\n1\r\nA\r\n0.5\r\n\r\r\n0\r\n"s + "\0"s, true},
      {"numeric count lies", "K\nD\nP\n2000000000\nA\n1\n\xff\nB\n2\n\xff\n"s + "\0"s, false},
      {"numeric count one short", "K\nD\nP\n1\nA\n1\n\xff\nB\n2\n\xff\n0\n"s + "\0"s, false},
      {"count that does not scan", "K\nD\nP\nmany\n0\n"s + "\0"s, false},
      {"negative count", "K\nD\nP\n-1\n0\n"s + "\0"s, false},
      {"value that does not scan whole", "K\nD\nP\n1\nA\n0.5x\n\xff\n0\n"s + "\0"s, false},
      {"value not finite", "K\nD\nP\n1\nA\ninf\n\xff\n0\n"s + "\0"s, false},
      {"controller without its line end", "K\nD\nP\n1\nA\n1\n\xff\xff\n0\n"s + "\0"s, false},
      {"string count lies", "K\nD\nP\n0\n3\nS\nt\n"s + "\0"s, false},
      {"version count lies", "K\nD\nP\n0\n0\nVersionTrace:2\n1\n"s + "\0"s, false},
      {"version that does not scan", "K\nD\nP\n0\n0\nVersionTrace:1\nv1\n"s + "\0"s, false},
      {"a line after the versions", "K\nD\nP\n0\n0\nVersionTrace:1\n1\nmore\n"s + "\0"s, false},
      {"a NUL inside a name", "K\nD\nP\n1\nA"s + "\0"s + "B\n1\n\xff\n0\n"s + "\0"s, false},
      {"the next block without a NUL before it", "K\nD\nP\n0\n0\nK\nD\nP\n0\n0\n"s + "\0"s, false},
      {"cut inside its last line", "K\nD\nP\n0\n0\nVersionTrace:1\n50"s, false},
  };
  for (const auto& c : cases) {
    Bytes bytes(c.block);
    CmPreset preset("untouched");
    int used = -2, editor = -3;
    std::vector<int> trace{-4};
    EXPECT_EQ(CompoundModule::readWholePreset(bytes.data(), bytes.size(), true, preset, used, trace, editor),
              c.whole)
        << c.what;
    // The check answers as the read, takes as much and finds the newest version it keeps.
    int checked = -2, newest = -5;
    EXPECT_EQ(CompoundModule::checkWholePreset(bytes.data(), bytes.size(), true, checked, newest), c.whole)
        << c.what;
    EXPECT_EQ(checked, used) << c.what;
    EXPECT_EQ(newest,
              c.whole && !trace.empty() ? std::max(-5, *std::max_element(trace.begin(), trace.end())) : -5)
        << c.what;
    if (!c.whole) {
      EXPECT_EQ(preset.getName(), "untouched") << c.what;
      EXPECT_EQ(used, -2) << c.what;
      EXPECT_EQ(trace, std::vector<int>{-4}) << c.what;
    } else {
      EXPECT_EQ(used, bytes.size()) << c.what;
    }
  }

  // Every cut is refused but those after a whole part that may end a block: the values,
  // the texts, the editor value (and the block's NUL alone).
  const size_t ends[] = {kMixBlock.find("2\nTitle"), kMixBlock.find("7\nVersion"), kMixBlock.find("VersionTrace")};
  for (size_t cut = 10; cut < kMixBlock.size() - 1; ++cut) {
    if (std::find(std::begin(ends), std::end(ends), cut) != std::end(ends)) continue;
    Bytes bytes(kMixBlock.substr(0, cut));
    CmPreset preset;
    int used = 0, editor = 0;
    std::vector<int> trace;
    EXPECT_FALSE(CompoundModule::readWholePreset(bytes.data(), bytes.size(), true, preset, used, trace, editor))
        << cut;
    int newest = 0;
    EXPECT_FALSE(CompoundModule::checkWholePreset(bytes.data(), bytes.size(), true, used, newest)) << cut;
  }
}

TEST_F(PresetText, TheWholeReaderTakesBlocksBackToBackWithTheirVersionsAndEditorValue) {
  root.setEditorValue(9);
  root.addVersionTrace(0x0300020E);
  CmPreset first("One");
  first.addParamEntry("Gain", 0.25f, 10, true);
  const std::string one = write(first, true);
  root.clearVersionTrace();
  const std::string two = write(CmPreset("Two"));
  Bytes bytes(one + two);

  CmPreset preset;
  int used = 0, editor = 0;
  std::vector<int> trace;
  ASSERT_TRUE(CompoundModule::readWholePreset(bytes.data(), bytes.size(), true, preset, used, trace, editor));
  EXPECT_EQ(preset.getName(), "One");
  ASSERT_EQ(preset.getParamEntries().size(), 1u);
  EXPECT_EQ(preset.getParamEntries()[0].getController(), 10);
  EXPECT_EQ(used, static_cast<int>(one.size()));
  EXPECT_EQ(trace, std::vector<int>{0x0300020E});
  EXPECT_EQ(editor, 9);
  ASSERT_TRUE(CompoundModule::readWholePreset(bytes.data() + used, bytes.size() - used, false, preset, used,
                                              trace, editor));
  EXPECT_EQ(preset.getName(), "Two");
  EXPECT_EQ(used, static_cast<int>(two.size()));
  EXPECT_TRUE(trace.empty());
  // The reader leaves the compound as it was.
  EXPECT_TRUE(root.getVersionTrace().empty());
}

}  // namespace preset_text_test
