// The editor of the real library in the Kzo test host: opened, idled, clicked, dragged,
// shot and closed through the host's opcodes and window messages, on the generated
// default content and on a content with a front panel.
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "engine/Platform.h"

#include <gtest/gtest.h>
#include <png.h>
#include <windows.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace editor_dll_test {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  uint32_t at(int x, int y) const {
    const unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
};

bool readPng(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = int(png.width);
  image.height = int(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class EditorDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hadValue_ = settings_.readString("InstallDir", savedValue_);
    makeContentFolder(defaultContent_, true, RX_CONTENT_DIR);
    makeContentFolder(panelContent_, true, RX_EDITOR_CONTENT_DIR);
  }
  void TearDown() override {
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    if (hadValue_) settings_.writeString("InstallDir", savedValue_);
  }
  ProgramRun host(const std::string& content, const std::string& arguments) {
    char folder[MAX_PATH] = {};
    GetFullPathNameA(content.c_str(), MAX_PATH, folder, nullptr);
    return runProgram(RX_KZOHOST_EXE,
                      "--install-dir \"" + std::string(folder) + "\" " + arguments.substr(0, arguments.find(" -- ")) +
                          " \"" + windowsPath(RX_RHYVEX_DLL) + "\" " +
                          (arguments.find(" -- ") == std::string::npos ? "" : arguments.substr(arguments.find(" -- ") + 4)),
                      "editor_dll_out.txt");
  }

  RegistrySettings settings_{kRhyvexSettingsKey, false};
  bool hadValue_ = false;
  std::string savedValue_;
  const std::string defaultContent_ = "rx_editor_default";
  const std::string panelContent_ = "rx_editor_panel";
};

TEST_F(EditorDllTest, OnTheDefaultContentTheEditorOpensIdlesAndWritesAShotOfItsSize) {
  std::remove("default-shot.png");
  ProgramRun run = host(defaultContent_, " -- editor 2 default-shot.png");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("editor-open width=640 height=400"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("editor-closed"), std::string::npos) << run.output;
  Image shot;
  ASSERT_TRUE(readPng("default-shot.png", shot));
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 400);
}

TEST_F(EditorDllTest, ThePanelOpensAtItsSizeTakesItsLastPagesSizeAndShowsItsFirstPage) {
  std::remove("panel-shot.png");
  ProgramRun run = host(panelContent_, " -- dispatch 61 0 0 0 editor-open editor-idle 200 editor-shot panel-shot.png");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // The knob mode request is granted (the mode itself stays 2).
  EXPECT_NE(run.output.find("answer 1"), std::string::npos) << run.output;
  // The size before any window is the panel's; the pages then ask for the last page's.
  EXPECT_NE(run.output.find("editor-open width=200 height=150"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("size-window width=240 height=180\n"), std::string::npos) << run.output;
  Image shot;
  ASSERT_TRUE(readPng("panel-shot.png", shot));
  ASSERT_EQ(shot.width, 240);
  ASSERT_EQ(shot.height, 180);
  // Page 0's background (page-a: red 120, green 80, blue 40) away from its controls.
  for (auto xy : {std::pair<int, int>{150, 120}, {5, 140}, {190, 5}})
    EXPECT_EQ(shot.at(xy.first, xy.second), 0x785028u) << xy.first << "," << xy.second;
  // The option menu and the text field draw their picture (image-005's first frame).
  EXPECT_EQ(shot.at(15, 125), 0x000AC8u);
  EXPECT_EQ(shot.at(45, 125), 0x000AC8u);
}

TEST_F(EditorDllTest, AClickOnThePageTabShowsTheTargetPageAndAReopenShowsItAgain) {
  std::remove("tab-shot.png");
  std::remove("reopen-shot.png");
  ProgramRun run = host(panelContent_,
                        " -- editor-open editor-idle 100 editor-click 155 105 editor-idle 100 editor-shot tab-shot.png "
                        "editor-close editor-open editor-idle 100 editor-shot reopen-shot.png");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  for (const char* file : {"tab-shot.png", "reopen-shot.png"}) {
    Image shot;
    ASSERT_TRUE(readPng(file, shot)) << file;
    // Page 1's background (page-b: red 80, green 40, blue 120).
    ASSERT_GE(shot.width, 200) << file;
    ASSERT_GE(shot.height, 150) << file;
    for (auto xy : {std::pair<int, int>{150, 120}, {5, 140}, {190, 5}})
      EXPECT_EQ(shot.at(xy.first, xy.second), 0x502878u) << file << " " << xy.first << "," << xy.second;
  }
}

// The program chunk keeps the editor's page: a fresh instance that loads it opens on it.
TEST_F(EditorDllTest, AProgramChunkKeepsThePageTheEditorOpensOn) {
  std::remove("page.chunk");
  std::remove("chunk-shot.png");
  ProgramRun run = host(panelContent_,
                        " -- editor-open editor-idle 100 editor-click 155 105 editor-idle 100 editor-close "
                        "save-chunk page.chunk program");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  run = host(panelContent_, " -- load-chunk page.chunk program editor-open editor-idle 100 editor-shot chunk-shot.png");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  Image shot;
  ASSERT_TRUE(readPng("chunk-shot.png", shot));
  ASSERT_GE(shot.width, 200);
  ASSERT_GE(shot.height, 150);
  for (auto xy : {std::pair<int, int>{150, 120}, {5, 140}, {190, 5}})
    EXPECT_EQ(shot.at(xy.first, xy.second), 0x502878u) << xy.first << "," << xy.second;  // page 1 (page-b)
}

TEST_F(EditorDllTest, ARefusedResizeSizesTheWindowsThemselves) {
  ProgramRun run = host(panelContent_, "--refuse-resize -- editor-open editor-idle 100 editor-shot refused.png");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("size-window width=240 height=180 refused"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("frame=240x180"), std::string::npos) << run.output;
}

TEST_F(EditorDllTest, AKnobDraggedInTheEditorReachesTheHostAsOneEditWithItsIndex) {
  ProgramRun run = host(panelContent_, " -- editor-open editor-idle 100 editor-drag 45 40 0 -30 editor-close");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.output, m, std::regex("edit-start index=(\\d+)\n"))) << run.output;
  const std::string index = m[1];
  const size_t start = run.output.find("edit-start index=" + index);
  const size_t automate = run.output.find("automate index=" + index + " ", start);
  const size_t end = run.output.find("edit-end index=" + index, start);
  EXPECT_NE(automate, std::string::npos) << run.output;
  EXPECT_NE(end, std::string::npos) << run.output;
  EXPECT_LT(automate, end);
  EXPECT_EQ(count(run.output, "edit-start"), 1u);
  EXPECT_EQ(count(run.output, "edit-end"), 1u);
}

TEST_F(EditorDllTest, MessagesFromBeforeAnyWindowShowOnceAtTheFirstOpen) {
  ProgramRun saved = host(panelContent_, " -- save-chunk editor-bank.bin bank");
  ASSERT_EQ(saved.exitCode, 0u) << saved.output;
  // The first block as written by a newer version.
  std::FILE* f = std::fopen("editor-bank.bin", "rb");
  ASSERT_NE(f, nullptr);
  std::string bank;
  for (int c; (c = std::fgetc(f)) != EOF;) bank += char(c);
  std::fclose(f);
  const size_t first = bank.find('\0');
  const size_t trace = bank.rfind("VersionTrace:", first);
  ASSERT_NE(trace, std::string::npos);
  bank = bank.substr(0, trace) + "VersionTrace:1\n" + std::to_string(0x04000000) + "\n" + bank.substr(first);
  f = std::fopen("editor-newer.bin", "wb");
  std::fwrite(bank.data(), 1, bank.size(), f);
  std::fclose(f);

  ProgramRun run = host(panelContent_,
                        "--dismiss-boxes -- load-chunk editor-newer.bin bank editor-open editor-idle 300 editor-close "
                        "editor-open editor-idle 300 editor-close");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("chunk-loaded"), std::string::npos) << run.output;
  EXPECT_EQ(count(run.output, "message-box caption=\"Loading Error\""), 1u) << run.output;
  EXPECT_LT(run.output.find("chunk-loaded"), run.output.find("message-box")) << run.output;
}

TEST_F(EditorDllTest, TwentyOpenCloseCyclesLeaveTheGdiObjectCountWhereItWas) {
  std::string cycles = " -- editor-open editor-close gdi";
  for (int i = 0; i < 20; ++i) cycles += " editor-open editor-idle 20 editor-close";
  ProgramRun run = host(panelContent_, cycles + " gdi");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  std::smatch m;
  std::vector<std::string> counts;
  for (std::string rest = run.output; std::regex_search(rest, m, std::regex("gdi objects=(\\d+)")); rest = m.suffix())
    counts.push_back(m[1]);
  ASSERT_EQ(counts.size(), 2u) << run.output;
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(count(run.output, "editor-closed"), 21u);
}

// The default content's front panel has no page tabs yet: a click on it switches nothing,
// and after a reopen the editor shows what it showed before, at the same size.
TEST_F(EditorDllTest, OnTheDefaultContentAClickAndAReopenShowTheSamePage) {
  std::remove("default-click.png");
  std::remove("default-reopen.png");
  ProgramRun run = host(defaultContent_,
                        " -- editor-open editor-idle 100 editor-click 155 105 editor-idle 100 editor-shot "
                        "default-click.png editor-close editor-open editor-idle 100 editor-shot default-reopen.png");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  Image clicked, reopened;
  ASSERT_TRUE(readPng("default-click.png", clicked));
  ASSERT_TRUE(readPng("default-reopen.png", reopened));
  EXPECT_EQ(clicked.width, 640);
  EXPECT_EQ(clicked.height, 400);
  EXPECT_EQ(reopened.width, clicked.width);
  EXPECT_EQ(reopened.height, clicked.height);
  EXPECT_TRUE(reopened.rgba == clicked.rgba);
}

}  // namespace editor_dll_test
