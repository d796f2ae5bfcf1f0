// The ReWire device description: its file's path and loading, the record's fields and channel
// table, references, the tokenizer's items and its failures.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "framework/base/Text.h"
#include "framework/io/Path.h"
#include "player/ReWireDescription.h"

namespace rewire_description_tests {

std::string described(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<ReWireDeviceDescription>\n" + body +
         "\n</ReWireDeviceDescription>\n";
}

// Puts name and value in unescaped, which lets the tests pass references such as &amp; or a broken
// one through to the reader.
std::string info(const std::string& name, const std::string& value) {
  return "<info name=\"" + name + "\" value=\"" + value + "\"/>";
}

std::string infos(const std::string& inside) {
  return "<ReWireDeviceInfos>" + inside + "</ReWireDeviceInfos>";
}

bool readInto(ReWireDeviceDescription& record, const std::string& text) {
  return record.readText(text.data(), int32_t(text.size()));
}

void expectEmpty(const ReWireDeviceDescription& record) {
  for (const char* text : {record.getDeviceName(), record.getDeviceDLLName(),
                           record.getDeviceIPCName(), record.getDeviceSignature(),
                           record.getMidiChannelPrefix()})
    EXPECT_STREQ(text, "");
  for (int32_t number : {record.getNumMidiChannels(), record.getNumStereoOutputs(),
                         record.getNumMonoOutputs(), record.getNum51Outputs(),
                         record.getChannelCount()})
    EXPECT_EQ(number, 0);
  EXPECT_EQ(record.getChannel(0), nullptr);
  EXPECT_FALSE(record.isLoaded());
}

// Every item in order, one line each; elements descend into their content.
class Recorder : public XmlTokenizer {
 public:
  // Keeps its own copy of the text.
  explicit Recorder(const std::string& text) : XmlTokenizer(nullptr, 0), source_(text) {
    // The base is constructed before source_, so it starts with null and gets its text here, once
    // the copy exists. The tokenizer then reads from source_ as long as the recorder lives.
    setText(source_.data(), int32_t(source_.size()));
  }
  std::vector<std::string> items;

 protected:
  bool onText(const char* text) override {
    items.push_back("text " + std::string(text));
    return true;
  }
  bool onProcessingInstruction(const char* text) override {
    items.push_back("pi " + std::string(text));
    return true;
  }
  // Returning false here does not stop the parse: in ComeInDocumentOrder the root element still
  // follows the comment.
  bool onComment(const char* text) override {
    items.push_back("comment " + std::string(text));
    return false;  // not consulted
  }
  bool onElement(const char* name, bool empty, int count, const char* const* names,
                 const char* const* values) override {
    std::string line = std::string(empty ? "empty " : "element ") + name;
    for (int i = 0; i < count; ++i) line += std::string(" ") + names[i] + "=" + values[i];
    items.push_back(line);
    // An element with content is read by a nested parse that ends at the end tag matching name.
    // Its false travels up through the outer calls, so one failure ends the whole parse. The line
    // was pushed before the descent, so a parent stands ahead of its children.
    return empty || parse(name);
  }

 private:
  std::string source_;
};

// ---- The file

class DescriptionFile : public ::testing::Test {
 protected:
  // The process id gives each run a folder of its own. The path built from Demo.exe must name the
  // same file as file() does, or the loads would miss what write puts there.
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "player_rewire_description_" +
              std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    path_ = createReWireDescriptionPath(folder_.c_str(), "Demo.exe");
  }
  // The file goes before the folder because RemoveDirectoryA takes only an empty one. Where a test
  // wrote no file, the delete fails and changes nothing.
  void TearDown() override {
    path_->release();
    DeleteFileA(file().c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  std::string file() const { return folder_ + "DemoReWire.rwdef"; }
  // Binary mode keeps line feeds as given. The temporary stream closes at the end of the
  // statement, so the file is complete before a load starts.
  void write(const std::string& bytes) {
    std::ofstream(file(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string folder_;
  FNPath* path_ = nullptr;
};

// The cut is at the last full stop: my.player.exe keeps my.player and becomes
// my.playerReWire.rwdef. A name without a full stop is kept whole, and a folder without its
// closing backslash gets one.
TEST(DescriptionPath, IsTheProgramNameCutAtItsLastFullStopWithReWireAndRwdef) {
  const struct {
    const char* folder;
    const char* program;
    const char* full;
  } cases[] = {
      {"C:\\Sondrel\\", "Demo.exe", "C:\\Sondrel\\DemoReWire.rwdef"},
      {"C:\\Sondrel\\", "Rhyvex3.exe", "C:\\Sondrel\\Rhyvex3ReWire.rwdef"},
      {"C:\\Sondrel", "my.player.exe", "C:\\Sondrel\\my.playerReWire.rwdef"},
      {"C:\\Sondrel\\", "NoDot", "C:\\Sondrel\\NoDotReWire.rwdef"},
  };
  for (const auto& c : cases) {
    FNPath* path = createReWireDescriptionPath(c.folder, c.program);
    ASSERT_NE(path, nullptr);
    CmText full;
    path->getFullPath(full);
    EXPECT_STREQ(full.text(), c.full) << c.program;
    EXPECT_STREQ(path->fileType().getDosType().text(), "rwdef");
    EXPECT_STREQ(path->fileType().getDescription().text(), "");
    path->release();
  }
}

TEST_F(DescriptionFile, MissingOrEmptyFileLeavesTheRecordEmptyAndNotLoaded) {
  ReWireDeviceDescription missing;
  EXPECT_FALSE(loadReWireDeviceDescription(*path_, missing));
  expectEmpty(missing);

  write("");
  ReWireDeviceDescription empty;
  EXPECT_FALSE(loadReWireDeviceDescription(*path_, empty));
  expectEmpty(empty);
}

// Also pins down how loose values are read: " -2" gives -2 despite the blank, "1x" stops at the x
// and gives 1, and a channel without a stereo flag is mono.
TEST_F(DescriptionFile, AWholeFileLoadsEveryField) {
  write(described(
      infos(info("deviceName", "Rhyvex 3") + info("deviceDLLName", "RhyvexReWire") +
            info("deviceIPCName", "RhyvexIPC") + info("deviceSignature", "RHYV") +
            info("numMidiChannels", "16") + info("midiChannelPrefix", "Rhyvex ")) +
      "<KZOOutputInfos>" + info("numStereoOutputs", "8") + info("numMonoOutputs", " -2") +
      info("num51Outputs", "1x") + "</KZOOutputInfos>" +
      "<ReWireChannels numChannels=\"2\"><channel name=\"Kick\" stereo=\"1\"/>"
      "<channel name=\"Snare\"/></ReWireChannels>"));
  ReWireDeviceDescription record;
  ASSERT_TRUE(loadReWireDeviceDescription(*path_, record));
  EXPECT_TRUE(record.isLoaded());
  EXPECT_STREQ(record.getDeviceName(), "Rhyvex 3");
  EXPECT_STREQ(record.getDeviceDLLName(), "RhyvexReWire");
  EXPECT_STREQ(record.getDeviceIPCName(), "RhyvexIPC");
  EXPECT_STREQ(record.getDeviceSignature(), "RHYV");
  EXPECT_EQ(record.getNumMidiChannels(), 16);
  EXPECT_STREQ(record.getMidiChannelPrefix(), "Rhyvex ");
  EXPECT_EQ(record.getNumStereoOutputs(), 8);
  EXPECT_EQ(record.getNumMonoOutputs(), -2);
  EXPECT_EQ(record.getNum51Outputs(), 1);
  ASSERT_EQ(record.getChannelCount(), 2);
  EXPECT_STREQ(record.getChannel(0)->name, "Kick");
  EXPECT_EQ(record.getChannel(0)->stereo, 1);
  EXPECT_STREQ(record.getChannel(1)->name, "Snare");
  EXPECT_EQ(record.getChannel(1)->stereo, 0);
}

// The first file fails at the reference without its semicolon. Its fields are not checked, since a
// failed read may keep what it had already stored.
TEST_F(DescriptionFile, BrokenOrOversizedFilesAreNotLoaded) {
  write(described(infos(info("deviceName", "a&amp b"))));
  ReWireDeviceDescription broken;
  EXPECT_FALSE(loadReWireDeviceDescription(*path_, broken));
  EXPECT_FALSE(broken.isLoaded());

  // Larger than any description: refused before anything is read.
  std::string big = described(infos(info("deviceName", "big")));
  // The document in front is whole, so it would load if it were read; the appended blanks alone
  // lift the size over the limit. An empty record therefore proves the refusal came from the size.
  big.append(size_t(ReWireDeviceDescription::kMaxFileSize), ' ');
  write(big);
  ReWireDeviceDescription oversized;
  EXPECT_FALSE(loadReWireDeviceDescription(*path_, oversized));
  expectEmpty(oversized);
}

// ---- The record

TEST(DescriptionRecord, StartsEmpty) {
  ReWireDeviceDescription record;
  expectEmpty(record);
}

TEST(DescriptionRecord, AnotherRootElementFailsAtOnce) {
  ReWireDeviceDescription record;
  EXPECT_FALSE(readInto(record, "<Other>" + infos(info("deviceName", "x")) + "</Other>"));
  expectEmpty(record);
  // Nothing but a comment describes nothing.
  EXPECT_FALSE(readInto(record, "<!-- no description -->"));
  expectEmpty(record);
}

// Each ignored entry has its own reason: an unknown name, a missing value, a missing name, wrong
// case, or no section around it. The wrapper element has no meaning itself but sits inside a
// section, so the info within it still counts.
TEST(DescriptionRecord, InfosComeFromEitherSectionAndUnknownOrIncompleteOnesAreIgnored) {
  ReWireDeviceDescription record;
  ASSERT_TRUE(readInto(record, described(
      "<KZOOutputInfos>" + info("deviceIPCName", "fromOutputs") + "</KZOOutputInfos>" +
      infos(info("colour", "red") + "<info name=\"deviceName\"/>" +
            "<info value=\"v\"/>" + info("DeviceSignature", "wrong case") +
            "<wrapper>" + info("deviceSignature", "inside a wrapper") + "</wrapper>") +
      "<info name=\"deviceDLLName\" value=\"outside a section\"/>")));
  EXPECT_STREQ(record.getDeviceIPCName(), "fromOutputs");
  EXPECT_STREQ(record.getDeviceName(), "");
  EXPECT_STREQ(record.getDeviceSignature(), "inside a wrapper");
  EXPECT_STREQ(record.getDeviceDLLName(), "");
}

TEST(DescriptionRecord, OtherElementsKeepTheSectionTheyAreIn) {
  ReWireDeviceDescription record;
  ASSERT_TRUE(readInto(record, described("<group><ReWireDeviceInfos>" +
                                         info("deviceName", "nested") +
                                         "</ReWireDeviceInfos></group>")));
  EXPECT_STREQ(record.getDeviceName(), "nested");
}

// Numbers above one byte keep their low eight bits: 321 is 256 + 65 and gives A, as does
// hexadecimal 141. An unknown name, a known one in the wrong case and an empty one each give a
// question mark without failing the read.
TEST(DescriptionRecord, ReferencesGiveOneCharacter) {
  const struct {
    const char* reference;
    const char* text;
  } cases[] = {
      {"&#65;", "A"},  {"&#x41;", "A"}, {"&#x61;", "a"},    {"&#321;", "A"}, {"&#x141;", "A"},
      {"&amp;", "&"},  {"&nosuch;", "?"}, {"&AMP;", "?"}, {"&;", "?"},     {"&lt;&gt;", "<>"},
  };
  for (const auto& c : cases) {
    ReWireDeviceDescription record;
    EXPECT_TRUE(readInto(record, described(infos(info("deviceName", c.reference)))))
        << c.reference;
    EXPECT_STREQ(record.getDeviceName(), c.text) << c.reference;
  }
}

// The 32 names cover the ASCII punctuation characters. They are read in one value, which also
// shows that a decoded quote or less-than sign does not end the value as the bare character would.
TEST(DescriptionRecord, EveryNamedReferenceOfTheTable) {
  const struct {
    const char* name;
    char character;
  } table[] = {
      {"excl", '!'},   {"quot", '"'},   {"num", '#'},    {"dollar", '$'}, {"percnt", '%'},
      {"amp", '&'},    {"apos", '\''},  {"lpar", '('},   {"rpar", ')'},   {"ast", '*'},
      {"plus", '+'},   {"comma", ','},  {"hyphen", '-'}, {"period", '.'}, {"sol", '/'},
      {"colon", ':'},  {"semi", ';'},   {"lt", '<'},     {"equals", '='}, {"gt", '>'},
      {"quest", '?'},  {"commat", '@'}, {"lsqb", '['},   {"bsol", '\\'},  {"rsqb", ']'},
      {"circ", '^'},   {"horbar", '_'}, {"grave", '`'},  {"lcub", '{'},   {"verbar", '|'},
      {"rcub", '}'},   {"tilde", '~'},
  };
  std::string value, expected;
  for (const auto& entry : table) {
    value += std::string("&") + entry.name + ";";
    expected += entry.character;
  }
  ReWireDeviceDescription record;
  ASSERT_TRUE(readInto(record, described(infos(info("deviceName", value)))));
  EXPECT_EQ(std::string(record.getDeviceName()), expected);
}

// Fields are stored as their elements are read and are not taken back on failure, so the first
// info survives. The element with the broken value never reaches the record, hence the empty DLL
// name.
TEST(DescriptionRecord, AReferenceWithoutItsSemicolonFailsAndKeepsWhatCameBefore) {
  for (const std::string& bad : {info("deviceDLLName", "&amp"), std::string("text &#65 more"),
                                 info("deviceDLLName", "&#x41")}) {
    ReWireDeviceDescription record;
    EXPECT_FALSE(readInto(record, described(infos(info("deviceName", "first") + bad))));
    EXPECT_STREQ(record.getDeviceName(), "first") << bad;
    EXPECT_STREQ(record.getDeviceDLLName(), "") << bad;
  }
  Recorder tokenizer("<a>x &amp y</a>");
  EXPECT_FALSE(tokenizer.parse(nullptr));
  EXPECT_STREQ(tokenizer.getLastError(), "Bad token encountered");
}

// The announced count rules, not the number of elements: entries 4 and 5 are dropped without
// failing the read.
TEST(DescriptionRecord, FourChannelsTakeTheFirstFourOfSixElements) {
  std::string channels = "<ReWireChannels numChannels=\"4\">";
  for (int i = 0; i < 6; ++i)
    channels += "<channel name=\"Out " + std::to_string(i) + "\" stereo=\"" +
                std::to_string(i % 2) + "\"/>";
  channels += "</ReWireChannels>";
  ReWireDeviceDescription record;
  ASSERT_TRUE(readInto(record, described(channels)));
  ASSERT_EQ(record.getChannelCount(), 4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(record.getChannel(i), nullptr);
    EXPECT_EQ(std::string(record.getChannel(i)->name), "Out " + std::to_string(i));
    EXPECT_EQ(record.getChannel(i)->stereo, i % 2) << i;
  }
  EXPECT_EQ(record.getChannel(4), nullptr);
  EXPECT_FALSE(record.setChannelName(4, "late", true));
  EXPECT_FALSE(record.setChannelName(-1, "early", true));
}

// The flag is read as a number and stored as 0 or 1: 7 and -1 both become 1, while x reads as 0.
TEST(DescriptionRecord, StereoOnlyWhenTheFlagReadsNonzero) {
  const struct {
    const char* attribute;
    uint8_t stereo;
  } cases[] = {{" stereo=\"1\"", 1}, {" stereo=\"0\"", 0}, {" stereo=\"x\"", 0},
               {"", 0},               {" stereo=\" 7\"", 1}, {" stereo=\"-1\"", 1}};
  for (const auto& c : cases) {
    ReWireDeviceDescription record;
    ASSERT_TRUE(readInto(record, described(std::string("<ReWireChannels numChannels=\"1\">") +
                                           "<channel name=\"A\"" + c.attribute +
                                           "/></ReWireChannels>")));
    ASSERT_EQ(record.getChannelCount(), 1);
    EXPECT_EQ(record.getChannel(0)->stereo, c.stereo) << c.attribute;
  }
}

TEST(DescriptionRecord, AChannelWithoutANameIsCountedWithAnEmptyName) {
  ReWireDeviceDescription record;
  ASSERT_TRUE(readInto(record, described("<ReWireChannels numChannels=\"2\">"
                                         "<channel stereo=\"1\"/><channel name=\"B\"/>"
                                         "</ReWireChannels>")));
  EXPECT_STREQ(record.getChannel(0)->name, "");
  EXPECT_EQ(record.getChannel(0)->stereo, 1);
  EXPECT_STREQ(record.getChannel(1)->name, "B");
}

// 256 is the largest count taken; 257 fails and leaves the two channels of the first section.
// Counts of 0, -3 and none (read as 0) neither fail nor shrink the table, so the second section
// writes over entry 0 of the old one.
TEST(DescriptionRecord, ChannelCountsAboveTheLimitFailAndOthersOnlyGrowOnPositiveValues) {
  const struct {
    const char* count;
    bool ok;
    int32_t channels;  // after a first section of two channels
  } cases[] = {{"256", true, 256}, {"257", false, 2}, {"2147483647", false, 2},
               {"0", true, 2},     {"-3", true, 2},   {"none", true, 2}, {"3", true, 3}};
  for (const auto& c : cases) {
    ReWireDeviceDescription record;
    const bool ok = readInto(
        record, described(std::string("<ReWireChannels numChannels=\"2\">") +
                          "<channel name=\"first\"/></ReWireChannels>" +
                          "<ReWireChannels numChannels=\"" + c.count + "\">" +
                          "<channel name=\"second\"/></ReWireChannels>"));
    EXPECT_EQ(ok, c.ok) << c.count;
    ASSERT_EQ(record.getChannelCount(), c.channels) << c.count;
    // A second section starts at entry 0 again; a new table starts zero-filled.
    if (c.ok) {
      EXPECT_STREQ(record.getChannel(0)->name, "second") << c.count;
    }
    // The last entry, 2 of 3 or 255 of 256, is given no name by the document and so shows the zero
    // fill.
    if (c.channels > 2) {
      EXPECT_STREQ(record.getChannel(c.channels - 1)->name, "") << c.count;
    }
  }
  ReWireDeviceDescription record;
  // Called directly, 0 is a valid size and empties the table, unlike a count of 0 in a document,
  // which leaves it alone.
  EXPECT_FALSE(record.resizeChannels(257));
  EXPECT_FALSE(record.resizeChannels(-1));
  EXPECT_TRUE(record.resizeChannels(3));
  EXPECT_TRUE(record.resizeChannels(0));
  EXPECT_EQ(record.getChannel(0), nullptr);
}

TEST(DescriptionRecord, TextsAreCutTo255Characters) {
  const std::string long300(300, 'n');
  ReWireDeviceDescription record;
  ASSERT_TRUE(readInto(record, described(infos(info("deviceIPCName", long300)) +
                                         "<ReWireChannels numChannels=\"1\"><channel name=\"" +
                                         long300 + "\"/></ReWireChannels>")));
  EXPECT_EQ(std::string(record.getDeviceIPCName()), long300.substr(0, 255));
  EXPECT_EQ(std::string(record.getChannel(0)->name), long300.substr(0, 255));
}

// Leading white space and one sign are taken and reading stops at the first non-digit, so "
// 12abc" gives 12. In "- 1" no digit follows the sign and the result is 0. Values out of range
// stop at the nearest limit, and null reads as 0.
TEST(DescriptionRecord, NumbersReadLikePercentD) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"12", 12},           {"  12abc", 12},     {"+7", 7},          {"-3", -3},
               {"x", 0},             {"", 0},             {"- 1", 0},         {"\t\n9", 9},
               {"2147483647", INT32_MAX}, {"99999999999", INT32_MAX},
               {"-2147483648", INT32_MIN}, {"-99999999999", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(rewireScanInt(c.text), c.value) << c.text;
  EXPECT_EQ(rewireScanInt(nullptr), 0);
}

TEST(DescriptionRecord, SixtyFiveAttributesFailAndSixtyFourAreRead) {
  for (int count : {64, 65}) {
    std::string tag = "<info name=\"deviceName\" value=\"many\"";
    // Starts at 2 because name and value are the first two attributes.
    for (int i = 2; i < count; ++i)
      tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    tag += "/>";
    ReWireDeviceDescription record;
    Recorder tokenizer(described(infos(tag)));
    // Length 0 means up to the NUL. The temporary string lives until the statement ends, so its
    // pointer holds for the whole read.
    const bool ok = record.readText(described(infos(tag)).c_str(), 0);
    EXPECT_EQ(ok, count == 64) << count;
    // At 65 the name stays empty although it stands first in the tag: the element reaches the
    // record after its attributes have been counted.
    EXPECT_STREQ(record.getDeviceName(), count == 64 ? "many" : "") << count;
    EXPECT_EQ(tokenizer.parse(nullptr), count == 64);
    EXPECT_STREQ(tokenizer.getLastError(), count == 64 ? "" : "Too many attribute/value pairs");
  }
}

// ---- The tokenizer

TEST(XmlTokenizerItems, ComeInDocumentOrder) {
  // Here &#119; is w, which makes two. The line breaks between the first items give no text item,
  // while the blanks around "some text" are kept. What was read before the failure stays recorded.
  Recorder tokenizer(
      "<?xml version='1.0'?>\n<!-- made by hand -->\n<root a = 'one' b=\"t&#119;o\">"
      "  some text  <leaf/><box x='1'><![CDATA-free/></box>tail</root>");
  // "<!" other than a comment is refused where it stands.
  EXPECT_FALSE(tokenizer.parse(nullptr));
  const std::vector<std::string> expected = {
      "pi xml version='1.0'", "comment  made by hand ", "element root a=one b=two",
      "text   some text  ",   "empty leaf",             "element box x=1"};
  EXPECT_EQ(tokenizer.items, expected);
  EXPECT_STREQ(tokenizer.getLastError(), "Non supported '<!' tag");
}

// 5000 bytes arrive as 4093 and 907, in order and without loss; a handler that needs the whole
// text must join the pieces.
TEST(XmlTokenizerItems, LongTextComesInPiecesOf4093Bytes) {
  const std::string text(5000, 't');
  Recorder tokenizer("<a>" + text + "</a>");
  ASSERT_TRUE(tokenizer.parse(nullptr));
  ASSERT_EQ(tokenizer.items.size(), 3u);
  EXPECT_EQ(tokenizer.items[1], "text " + text.substr(0, 4093));
  EXPECT_EQ(tokenizer.items[2], "text " + text.substr(4093));
}

// The other kind of quote is plain data inside a value. In z="cut< the less-than sign ends the
// value and is swallowed, so the tag closes at the following slash and text x comes after it. A
// value cut off by the end of input fails without an error text.
TEST(XmlTokenizerItems, ValuesEndAtTheirQuoteAtALessThanOrAtTheEnd) {
  Recorder tokenizer("<r><a x=\"it's\" y='say \"hi\"'/><b z=\"cut< />x</r>");
  ASSERT_TRUE(tokenizer.parse(nullptr));
  const std::vector<std::string> expected = {"element r", "empty a x=it's y=say \"hi\"",
                                             "empty b z=cut", "text x"};
  EXPECT_EQ(tokenizer.items, expected);
  Recorder unterminated("<a z=\"open");
  EXPECT_FALSE(unterminated.parse(nullptr));
  EXPECT_STREQ(unterminated.getLastError(), "");
}

// The literal holds nine bytes with a NUL in the middle. Length 0 stops there and sees one
// element; the explicit length, less the literal's own closing NUL, reaches the second. The
// recorded item is bare "text " because the recorder's string also ends at the NUL.
TEST(XmlTokenizerItems, ALengthOfZeroMeansUpToTheNul) {
  const char text[] = "<a/>\0<b/>";
  Recorder upToNul("");
  upToNul.setText(text, 0);
  ASSERT_TRUE(upToNul.parse(nullptr));
  EXPECT_EQ(upToNul.items.size(), 1u);
  Recorder whole("");
  whole.setText(text, int32_t(sizeof text - 1));
  ASSERT_TRUE(whole.parse(nullptr));
  const std::vector<std::string> expected = {"empty a", "text ", "empty b"};
  EXPECT_EQ(whole.items, expected) << "a NUL byte is character data";
}

// The texts are compared letter for letter, odd spellings included. The last four cases run out of
// input and leave the error text empty, so a caller must go by the return value, not by the text.
TEST(XmlTokenizerFailures, RecordTheirText) {
  const std::string longName(5000, 'n');
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"<-x/>", "Name is not legal"},
      {"<" + longName + "/>", "Name too longDONT"},
      {"<a>&amp</a>", "Bad token encountered"},
      {"<a b=c/>", "Attribute value invalid"},
      {"<a b=\"" + longName + "\"/>", "Attribute value too longDONT"},
      {"<!DOCTYPE a>", "Non supported '<!' tag"},
      {"<!-- open", "Non closed comment"},
      {"<!--" + longName + "-->", "Too longDONT comment"},
      {"<? open", "Non closed processing instruction ( '<? ... ?>')"},
      {"<?" + longName + "?>", "Too longDONT processing instruction"},
      {"<a></b>", "Non expected end tag"},
      {"</a>", "Non expected end tag"},
      {"<a></a x>", "syntax error at end tag"},
      {"<a b c=\"1\"/>", "Attribute field not valid"},
      {"<a / >", "Name is not legal"},
      {"<a>x]]>y</a>", "Non expected ']]>' in text"},
      {"<a>text", ""},
      {"<a b=\"1\"", ""},
      {"<a", ""},
      {"<a></", ""},
  };
  for (const auto& c : cases) {
    Recorder tokenizer(c.text);
    EXPECT_FALSE(tokenizer.parse(nullptr)) << c.text.substr(0, 40);
    EXPECT_STREQ(tokenizer.getLastError(), c.error) << c.text.substr(0, 40);
  }
}

// Content is read by nested calls, so depth costs stack. Element number kMaxDepth is still
// reported, which is why the count equals the limit, but its content is refused.
TEST(XmlTokenizerFailures, DeepNestingFailsInsteadOfExhaustingTheStack) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  Recorder tokenizer(deep);
  EXPECT_FALSE(tokenizer.parse(nullptr));
  EXPECT_STREQ(tokenizer.getLastError(), "Elements nested too deep");
  EXPECT_EQ(tokenizer.items.size(), size_t(XmlTokenizer::kMaxDepth));

  // Both loops start at 1 and so build kMaxDepth - 1 elements, the deepest nesting that still
  // parses.
  std::string fits;
  for (int i = 1; i < XmlTokenizer::kMaxDepth; ++i) fits += "<a>";
  for (int i = 1; i < XmlTokenizer::kMaxDepth; ++i) fits += "</a>";
  Recorder shallow(fits);
  EXPECT_TRUE(shallow.parse(nullptr));
}

// If the name were compared with the shared buffer, it would meet itself and the outer end tag
// would pass as the end of inner.
TEST(XmlTokenizerFailures, AnEndTagIsComparedWithTheElementsOwnName) {
  // The working buffer holds the end tag's name when it is compared.
  Recorder tokenizer("<outer><inner></outer></inner>");
  EXPECT_FALSE(tokenizer.parse(nullptr));
  EXPECT_STREQ(tokenizer.getLastError(), "Non expected end tag");
}

}  // namespace rewire_description_tests
