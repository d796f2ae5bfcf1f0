// The text stream viewer: its size from the line index, keyword colours drawn on a recording
// device, find scrolling its scroll view; and the edit controller saving a copy, also onto the
// file it views.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/base/tests/PeakMemory.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/lists/Registration.h"
#include "framework/lists/TextStreamViewer.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/ScrollView.h"
#include "framework/views/values/Value.h"

namespace text_stream_viewer_tests {

struct Drawn {
  std::string text;
  UPoint at;
  uint32_t rgb;
};

// Records the strings drawn with their font colour; every byte is 7 pixels wide.
class RecordingDevice : public UPhysicalDrawDevice {
 public:
  // The font colour is read at the moment of the call, so each entry keeps the colour that was set
  // for that token even if the viewer changes the font for the next one. A null text is recorded
  // as an empty string.
  void drawString(const char* text, const UPoint& point) override {
    drawn.push_back({text ? text : "", point, getFont()->getColor().toRGB()});
  }
  // The fixed width lets the tests work out positions by hand: "return" is 6 * 7 = 42 pixels.
  int32_t getStringWidth(const char* text) override { return text ? 7 * int32_t(std::strlen(text)) : 0; }
  void fillRect(const URect&) override {}
  std::vector<Drawn> drawn;
};

// The stream is rewound because writing leaves its position behind the last byte. The caller holds
// the reference and releases it after the viewer.
FMemoryStream* streamOf(const std::string& text) {
  auto* stream = new FMemoryStream;
  if (!text.empty()) stream->write(text.data(), int64_t(text.size()));
  stream->rewind();
  return stream;
}

TEST(TextStreamViewer, AnEmptyStreamIsOneLineAndTwoLinesTallOrItsParent) {
  registerFrameworkLists();
  FMemoryStream* empty = streamOf("");
  auto* viewer = new UTextStreamViewer(URect(0, 0, 100, 10), empty);
  EXPECT_EQ(viewer->getIndex().getLineCount(), 1);
  EXPECT_EQ(viewer->getHeight(), 2 * 14) << "line height 14: (1 + 1) lines";
  EXPECT_EQ(viewer->getWidth(), UTextStreamViewer::kWidth);
  auto* parent = new UView(URect(0, 0, 300, 200), nullptr);
  parent->addSubView(viewer);  // the parent takes the reference
  // The size is computed again now that there is a parent: the two lines need only 28 pixels, so
  // the parent's 200 win.
  viewer->updateSize();
  EXPECT_EQ(viewer->getHeight(), 200) << "at least the parent's height";
  // This also drops the viewer, whose reference went to the parent, so a separate release of the
  // viewer would be one too many.
  parent->release();
  empty->release();
}

TEST(TextStreamViewer, LfCrPairsAreOneLineEach) {
  FMemoryStream* stream = streamOf("first\n\rsecond\n\rthird\n\r");
  auto* viewer = new UTextStreamViewer(URect(0, 0, 100, 10), stream);
  EXPECT_EQ(viewer->getIndex().getLineCount(), 3);
  std::string line;
  ASSERT_TRUE(viewer->readLine(1, line));
  EXPECT_EQ(line, "second");
  EXPECT_EQ(viewer->getHeight(), 4 * 14);
  viewer->release();
  stream->release();
}

TEST(TextStreamViewer, KeywordsAreDrawnInTheKeywordColour) {
  FMemoryStream* stream = streamOf("return x;\n\tif return_value\nreturn");
  auto* viewer = new UTextStreamViewer(URect(0, 0, 100, 10), stream);
  const char* const words[] = {"return", "if", nullptr};
  viewer->setKeywordList(CmRef<UKeywordList>::adopt(new UKeywordList(words)));
  auto* device = new RecordingDevice;
  viewer->setDrawDevice(device);
  // The rectangle covers all three lines, so one paint yields every token of the text. Spaces and
  // tabs only move the position and are not recorded.
  ASSERT_TRUE(viewer->draw(URect(0, 0, 2500, 200)));
  const uint32_t blue = UColor::UColorPredefined(18).toRGB();
  const uint32_t plain = viewer->getFont().getColor().toRGB();
  // If both colours were equal, the colour checks below could not tell a keyword from plain text.
  ASSERT_NE(blue, plain);
  struct Expected {
    const char* text;
    bool keyword;
    int32_t x;
  };
  // Margin one space (7); a tab is four spaces; a run of letters ends at '_'.
  const Expected expected[] = {
      {"return", true, 7}, {"x", false, 7 + 42 + 7}, {";", false, 7 + 42 + 7 + 7},
      {"if", true, 7 + 28}, {"return", true, 7 + 28 + 14 + 7}, {"_", false, 7 + 28 + 14 + 7 + 42},
      {"value", false, 7 + 28 + 14 + 7 + 42 + 7}, {"return", true, 7},
  };
  // The count must match before the loop, which uses the index of a drawn token to read the
  // expected table.
  ASSERT_EQ(device->drawn.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < device->drawn.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(device->drawn[i].text, expected[i].text);
    EXPECT_EQ(device->drawn[i].rgb, expected[i].keyword ? blue : plain);
    EXPECT_EQ(device->drawn[i].at.x, expected[i].x);
  }
  EXPECT_LT(device->drawn[0].at.y, device->drawn[3].at.y);
  device->release();
  viewer->release();
  stream->release();
}

// One paint draws the tokens that meet its rectangle, not the whole line: a 1.75 MB line of
// "word " (35 pixels each after a 7-pixel margin), painted at its start and far into it.
TEST(TextStreamViewer, APaintDrawsOnlyTheTokensMeetingItsRectangle) {
  std::string text;
  for (int i = 0; i < 350000; ++i) text += "word ";
  FMemoryStream* stream = streamOf(text);
  auto* viewer = new UTextStreamViewer(URect(0, 0, 700, 100), stream);
  auto* device = new RecordingDevice;
  viewer->setDrawDevice(device);
  struct Case {
    int32_t left;
    size_t words;
  };
  // Word k spans 7 + 35k to 35 + 35k; 700 pixels meet 20 of them.
  for (const Case& c : {Case{0, 20}, Case{10500, 20}, Case{10510, 21}}) {
    // At 10500, word 299 ends exactly on the left edge and is left out, so words 300 to 319 are
    // drawn. At 10510, word 300 (10507 to 10535) still reaches in on the left and word 320,
    // starting at 11207, lies before the right edge of 11210, which makes 21.
    SCOPED_TRACE(c.left);
    // The device is shared by the cases, so the tokens of the previous paint must go before this
    // one is counted.
    device->drawn.clear();
    ASSERT_TRUE(viewer->draw(URect(c.left, 0, c.left + 700, 14)));
    EXPECT_EQ(device->drawn.size(), c.words);
    for (const Drawn& drawn : device->drawn) {
      EXPECT_EQ(drawn.text, "word");
      // A word is 4 * 7 = 28 pixels wide. Its right edge must lie beyond the left side of the
      // rectangle and its left edge before the right side.
      EXPECT_GT(drawn.at.x + 28, c.left);
      EXPECT_LT(drawn.at.x, c.left + 700);
      // Positions stay on the grid of the whole line, so skipping the words before the rectangle
      // must not shift those that are drawn.
      EXPECT_EQ((drawn.at.x - 7) % 35, 0);
    }
  }
  EXPECT_EQ(viewer->getWidth(), 7 + 7 * int32_t(text.size())) << "wide enough to scroll to the end";
  device->release();
  viewer->release();
  stream->release();
}

// A run longer than 256 bytes is drawn in pieces, each placed after the one before; a keyword
// is found only in a whole run.
TEST(TextStreamViewer, ALongRunIsDrawnInPieces) {
  // The 600 letters split into 256 + 256 + 88 bytes. The space is byte 600, so the single "r" is
  // byte 601 and starts at 7 + 7 * 601.
  const std::string run(600, 'r');
  FMemoryStream* stream = streamOf(run + " r");
  auto* viewer = new UTextStreamViewer(URect(0, 0, 700, 100), stream);
  const char* const words[] = {"r", nullptr};
  viewer->setKeywordList(CmRef<UKeywordList>::adopt(new UKeywordList(words)));
  auto* device = new RecordingDevice;
  viewer->setDrawDevice(device);
  ASSERT_TRUE(viewer->draw(URect(0, 0, 10000, 14)));
  const uint32_t blue = UColor::UColorPredefined(18).toRGB();
  // The arrays below have four entries, so another number of tokens has to stop the test here.
  ASSERT_EQ(device->drawn.size(), 4u);
  const int32_t xs[] = {7, 7 + 7 * 256, 7 + 7 * 512, 7 + 7 * 601};
  const size_t lengths[] = {256, 256, 88, 1};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(device->drawn[i].at.x, xs[i]);
    EXPECT_EQ(device->drawn[i].text.size(), lengths[i]);
    EXPECT_EQ(device->drawn[i].rgb == blue, i == 3) << "only the whole run is a keyword";
  }
  device->release();
  viewer->release();
  stream->release();
}

// The index of four million line ends keeps a bounded number of starts (8 bytes a line would
// be 32 MB) and still finds every line.
TEST(TextLineIndex, ManyLinesKeepTheIndexBoundedAndEveryLineFound) {
  // Each line is a single byte, so line n starts at offset n and the expected start is the line
  // number itself.
  const std::string text(4000000, '\n');
  FMemoryStream* stream = streamOf(text);
  // Measured once the text and the stream exist, so that their own megabytes are not counted as
  // growth of the index.
  const size_t before = robustness_support::peakMemory();
  UTextLineIndex index;
  index.build(stream);
  const size_t grown = robustness_support::peakMemory() - before;
  EXPECT_EQ(index.getLineCount(), 4000000);
  EXPECT_LT(grown, size_t(4) << 20);
  // Keeping every 64th start gives 62,500 entries; every 32nd would give 125,000 and break the
  // limit.
  EXPECT_EQ(index.getSpacing(), 64) << "4,000,000 lines over at most 65,536 kept starts";
  for (int64_t line : {0, 1, 63, 64, 65, 65535, 65536, 1234567, 3999999})
    EXPECT_EQ(index.findLineStart(stream, line), line) << line;
  // Lines count from 0 and the final line end starts no further line, so 4,000,000 is one past the
  // last.
  EXPECT_EQ(index.findLineStart(stream, 4000000), -1);
  // Paired ends between kept starts are read as build reads them.
  std::string pairs;
  // The lines are 3, 2 and 2 bytes long in turn, so they start at 0, 3, 5, 7, 10 and so on. Where
  // "a\r\n" meets "\n\r", four end characters stand in a row and must be read as two pairs;
  // pairing them from the wrong byte would shift the lines.
  for (int i = 0; i < 200000; ++i) pairs += (i % 3 == 0 ? "a\r\n" : i % 3 == 1 ? "\n\r" : "b\r");
  FMemoryStream* paired = streamOf(pairs);
  // The same index is built a second time, so nothing of the four million lines may remain in its
  // count.
  index.build(paired);
  ASSERT_EQ(index.getLineCount(), 200000);
  // With a spacing of 1 every start would be kept, and the loop would not test the reading between
  // kept starts.
  ASSERT_GT(index.getSpacing(), 1);
  int64_t at = 0;
  for (int i = 0; i < 200000; ++i) {
    // Every 997th line and the last nine are looked up. As 997 is not a multiple of 3, the samples
    // fall on all three kinds of line end.
    if (i % 997 == 0 || i > 199990) {
      ASSERT_EQ(index.findLineStart(paired, i), at) << i;
    }
    // The length of line i is added after its check, so the offset is the start of line i when it
    // is compared.
    at += i % 3 == 1 ? 2 : i % 3 == 0 ? 3 : 2;
  }
  paired->release();
  stream->release();
}

TEST(TextStreamViewer, FindScrollsItsScrollViewToTheLine) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += (i == 120 ? "the needle here\r\n" : "hay\r\n");
  FMemoryStream* stream = streamOf(text);
  auto* viewer = new UTextStreamViewer(URect(0, 0, 300, 200), stream);
  auto* scroller = new UScrollView(URect(0, 0, 300, 200), 147, 0, viewer, 16);
  const auto position = [&] {
    // The scroll position counts steps, so it is multiplied by the step to give pixels. The lower
    // bound of 1 keeps a step of 0 from turning every position into 0.
    return scroller->getVerticalPosition() * std::max<int32_t>(1, scroller->getStep(true));
  };
  EXPECT_EQ(position(), 0);
  EXPECT_TRUE(viewer->findText("needle", 0));
  EXPECT_EQ(position(), 120 * 14);
  EXPECT_FALSE(viewer->findText("needle", 121)) << "searched from the given line on";
  EXPECT_FALSE(viewer->findText("Needle", 0)) << "case matters";
  // A search without a result leaves the view where the last match put it.
  EXPECT_EQ(position(), 120 * 14);
  // The scroll view took over the viewer, which is why only the scroll view and the stream are
  // released here.
  scroller->release();
  stream->release();
}

// ---- the edit controller on files ----

std::string tempFile(const char* name) {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  // The folder from GetTempPathA ends in a backslash, so the name is appended directly.
  return std::string(folder) + name;
}

// Binary mode keeps CR and LF as given, and the stream closes on return, so the bytes are in the
// file before the controller opens it.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Binary mode again, so the result can be compared byte for byte. A file that cannot be opened
// reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(TextEditController, SavingOntoTheViewedFileKeepsItWhole) {
  registerFrameworkLists();
  const std::string path = tempFile("rx-text-viewed.txt");
  std::string content;
  for (int i = 0; i < 3000; ++i) content += "line " + std::to_string(i) + "\r\n";
  writeFile(path, content);
  FNPath file(path.c_str(), FPath::kFile);
  auto* controller = new UTextEditController(nullptr);
  ASSERT_TRUE(controller->openFrom(&file));
  CmText title;
  controller->getTitle(title);
  EXPECT_STREQ(title.text(), "rx-text-viewed.txt");

  // Source and target are the same file, which the controller is viewing at this moment. Emptying
  // the target before reading the source would lose the text.
  ASSERT_TRUE(controller->saveTo(&file));
  EXPECT_EQ(readFile(path), content) << "the file is copied whole, not truncated first";
  ASSERT_NE(controller->getStream(), nullptr) << "the saved file is viewed again";
  FMemoryStream copy;
  EXPECT_TRUE(copy.copyFrom(*controller->getStream()));
  EXPECT_EQ(copy.getSize(), int64_t(content.size()));

  const std::string other = tempFile("rx-text-copy.txt");
  FNPath otherFile(other.c_str(), FPath::kFile);
  // After a save under another name the title follows the new file.
  ASSERT_TRUE(controller->saveTo(&otherFile));
  EXPECT_EQ(readFile(other), content);
  controller->getTitle(title);
  EXPECT_STREQ(title.text(), "rx-text-copy.txt");
  // The controller goes before the files are deleted, since it may still hold one open and Windows
  // can then refuse the deletion.
  controller->release();
  DeleteFileA(path.c_str());
  DeleteFileA(other.c_str());
}

TEST(TextEditController, WithoutAStreamNothingIsSaved) {
  const std::string path = tempFile("rx-text-none.txt");
  writeFile(path, "kept");
  FNPath file(path.c_str(), FPath::kFile);
  auto* controller = new UTextEditController(nullptr);
  // The target already has content, so the check below also catches a save that empties the file
  // before it finds there is no stream.
  EXPECT_FALSE(controller->saveTo(&file));
  EXPECT_EQ(readFile(path), "kept");
  CmText title;
  controller->getTitle(title);
  EXPECT_STREQ(title.text(), "Untitled");
  controller->release();
  DeleteFileA(path.c_str());
}

// Answers the file dialogs with the next path and notes what they offered.
class FileAnswers : public FModalSeam {
 public:
  bool chooseFile(bool saving, const char* filter, CmTextBase& path) override {
    // The request is noted before the answer is looked up, so a cancelled dialog is recorded too.
    asked.push_back(std::string(saving ? "save " : "open ") + (filter ? filter : ""));
    // Running out of answers acts as the user cancelling; the path is then left untouched.
    if (answers.empty()) return false;
    path.assign(answers.front().c_str());
    answers.erase(answers.begin());
    return true;
  }
  std::vector<std::string> answers;
  std::vector<std::string> asked;
};

TEST(TextEditController, OpenFileAndSaveFileAskThroughTheFileDialogs) {
  registerFrameworkLists();
  const std::string source = tempFile("rx-text-open.txt");
  const std::string saved = tempFile("rx-text-saved.txt");
  writeFile(source, "opened\ntext\n");
  // A copy left by an earlier run could otherwise pass for the result of this save.
  DeleteFileA(saved.c_str());
  FileAnswers seam;
  // The seam is a local object, so it is uninstalled at the end of the test before it goes out of
  // scope.
  FModalSeam::install(&seam);
  auto* controller = new UTextEditController(nullptr);
  UValue* open = controller->findValue("openFile");
  UValue* save = controller->findValue("saveFile");
  ASSERT_TRUE(open && save);
  save->setValue(1);
  controller->update(save, 1);
  EXPECT_TRUE(seam.asked.empty()) << "nothing to save without a stream";

  // The answers are used up in order: the open dialog takes the source and the save dialog takes
  // the target.
  seam.answers = {source, saved};
  open->setValue(1);
  controller->update(open, 1);
  ASSERT_NE(controller->getStream(), nullptr);
  // The save value still holds 1 from the attempt without a stream, so it is only passed to update
  // again.
  controller->update(save, 1);
  // Exactly two requests also shows that the first save attempt never reached a dialog.
  ASSERT_EQ(seam.asked.size(), 2u);
  EXPECT_NE(seam.asked[0].find("open "), std::string::npos);
  EXPECT_NE(seam.asked[0].find("*.txt"), std::string::npos) << "the text file type is offered";
  EXPECT_NE(seam.asked[1].find("save "), std::string::npos);
  EXPECT_EQ(readFile(saved), "opened\ntext\n");

  controller->update(open, 1);  // cancelled: the stream stays
  EXPECT_NE(controller->getStream(), nullptr);
  controller->release();
  FModalSeam::install(nullptr);
  DeleteFileA(source.c_str());
  DeleteFileA(saved.c_str());
}

}  // namespace text_stream_viewer_tests
