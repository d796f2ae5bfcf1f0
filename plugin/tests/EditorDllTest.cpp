// The editor of the real library in the Kzo test host: opened, idled, clicked, dragged,
// shot and closed through the host's opcodes and window messages, on the generated
// default content and on a content with a front panel. The default content's own panel
// is also read in this process: its pages, controls, pictures and text tables.
#include "editor/TextTables.h"
#include "engine/Platform.h"
#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "modules/ModuleRegistry.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "samplers/SamplerRegistry.h"

#include <gtest/gtest.h>
#include <png.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <tuple>
#include <sstream>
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

// Straight (not premultiplied) RGBA.
bool decodePng(const std::string& bytes, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = int(png.width);
  image.height = int(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

bool readPng(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodePng(bytes, image);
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

// Where the panel draws its page tabs (rxpanel): five of 104 x 30 from (340, 18), 110 apart.
constexpr int kTabX = 340, kTabY = 18, kTabW = 104, kTabH = 30, kTabStep = 110;
const char* const kPageFiles[] = {"Panel/Kit.png", "Panel/Mixer.png", "Panel/Style.png", "Panel/Effects.png",
                                  "Panel/Outputs.png"};

// A page picture's pixel as the editor shows it: premultiplied ((v x a) >> 8), opaque here.
uint32_t shown(const Image& page, int x, int y) {
  const unsigned char* p = &page.rgba[(size_t(y) * page.width + x) * 4];
  const unsigned a = p[3];
  return (((p[0] * a) >> 8) << 16) | (((p[1] * a) >> 8) << 8) | ((p[2] * a) >> 8);
}

TEST_F(EditorDllTest, OnTheDefaultContentTheEditorCommandWritesAShotOfTheFirstPage) {
  std::remove("default-shot.png");
  ProgramRun run = host(defaultContent_, " -- editor 2 default-shot.png");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("editor-open width=900 height=560"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("editor-closed"), std::string::npos) << run.output;
  Image shot, page;
  ASSERT_TRUE(readPng("default-shot.png", shot));
  ASSERT_EQ(shot.width, 900);
  ASSERT_EQ(shot.height, 560);
  // The first page's background away from its controls.
  ASSERT_TRUE(readPng(windowsPath(RX_PANEL_DIR) + "/files/" + kPageFiles[0], page));
  for (auto xy : {std::pair<int, int>{8, 300}, {892, 300}, {450, 70}, {8, 530}})
    EXPECT_EQ(shot.at(xy.first, xy.second), shown(page, xy.first, xy.second)) << xy.first << "," << xy.second;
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

TEST_F(EditorDllTest, TwoHundredOpenCloseCyclesLeaveTheGdiObjectAndWindowCountsWhereTheyWere) {
  std::string cycles = " -- editor-open editor-close gdi";
  for (int i = 0; i < 200; ++i) cycles += " editor-open editor-idle 5 editor-close";
  ProgramRun run = host(panelContent_, cycles + " gdi");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  std::smatch m;
  std::vector<std::pair<int, int>> counts;
  const std::regex line("gdi objects=(\\d+) windows=(\\d+)");
  for (std::string rest = run.output; std::regex_search(rest, m, line); rest = m.suffix())
    counts.push_back({std::stoi(m[1]), std::stoi(m[2])});
  ASSERT_EQ(counts.size(), 2u) << run.output;
  // The counts are real ones: the host's window and its fonts and brushes are there.
  EXPECT_GT(counts[0].first, 0);
  EXPECT_GT(counts[0].second, 0);
  EXPECT_EQ(counts[1].first, counts[0].first);
  EXPECT_EQ(counts[1].second, counts[0].second);
  EXPECT_EQ(count(run.output, "editor-closed"), 201u);
}

// ---- the default content's front panel ----

TEST_F(EditorDllTest, TheDefaultPanelHasFivePagesAndEachTabShowsItsPage) {
  // Kit first, then a click on each other tab in turn, and back to Kit.
  const int order[] = {0, 1, 2, 3, 4, 0};
  std::string script = " -- editor-open editor-idle 200 editor-shot default-page-0.png";
  for (int i = 1; i < 6; ++i)
    script += " editor-click " + std::to_string(kTabX + order[i] * kTabStep + kTabW / 2) + " " +
              std::to_string(kTabY + kTabH / 2) + " editor-idle 100 editor-shot default-page-" + std::to_string(i) +
              ".png";
  ProgramRun run = host(defaultContent_, script);
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  ASSERT_NE(run.output.find("editor-open width=900 height=560"), std::string::npos) << run.output;
  Image pages[5];
  for (int p = 0; p < 5; ++p) ASSERT_TRUE(readPng(windowsPath(RX_PANEL_DIR) + "/files/" + kPageFiles[p], pages[p]));
  // Margins of the page, the gap under the header and every tab: the tab of the page
  // shown is lit in its own picture, the others are drawn by their page switches alike.
  std::vector<std::pair<int, int>> probes = {{8, 300}, {892, 300}, {450, 70}, {8, 530}};
  for (int t = 0; t < 5; ++t) probes.push_back({kTabX + t * kTabStep + 8, kTabY + 4});
  for (int p = 1; p < 5; ++p) EXPECT_NE(shown(pages[p], 8, 300), shown(pages[0], 8, 300)) << "page " << p;
  for (int i = 0; i < 6; ++i) {
    const std::string file = "default-page-" + std::to_string(i) + ".png";
    Image shot;
    ASSERT_TRUE(readPng(file, shot)) << file;
    ASSERT_EQ(shot.width, 900) << file;
    ASSERT_EQ(shot.height, 560) << file;
    for (auto xy : probes)
      EXPECT_EQ(shot.at(xy.first, xy.second), shown(pages[order[i]], xy.first, xy.second))
          << file << " at " << xy.first << "," << xy.second;
  }
}

// The host's log of one run: "edit-start", "edit-end" and "automate" lines in order, and
// the parameter titles of "params".
struct HostLog {
  explicit HostLog(const std::string& output) {
    std::smatch m;
    const std::regex line("(edit-start|edit-end|automate) index=(\\d+)|param index=(\\d+) title=\"([^\"]*)\"");
    for (std::string rest = output; std::regex_search(rest, m, line); rest = m.suffix()) {
      if (m[1].matched) edits.push_back({m[1], std::stoi(m[2])});
      else titles[std::stoi(m[3])] = m[4];
    }
  }
  std::vector<std::pair<std::string, int>> edits;
  std::map<int, std::string> titles;
};

// "Snare Pitch" on the Kit page (rxpanel: a 40 x 40 knob at (164, 188)); the icons "Drums
// Pitch" and "All Pitch" move it too, but it has a host parameter of its own.
TEST_F(EditorDllTest, ADraggedKnobIsReportedOnItsOwnHostParameterAndOnNoIcon) {
  ProgramRun run = host(defaultContent_, " -- params editor-open editor-idle 100 editor-drag 184 208 0 -30 "
                                          "editor-idle 100 editor-close");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const HostLog log(run.output);
  ASSERT_FALSE(log.edits.empty()) << run.output;
  EXPECT_EQ(log.edits.front().first, "edit-start");
  EXPECT_EQ(log.edits.back().first, "edit-end");
  const int index = log.edits.front().second;
  ASSERT_TRUE(log.titles.count(index)) << run.output;
  EXPECT_EQ(log.titles.at(index), "Snare Pitch");
  size_t automated = 0;
  for (const auto& [what, at] : log.edits) {
    EXPECT_EQ(at, index) << what << " of \"" << (log.titles.count(at) ? log.titles.at(at) : "?") << "\"";
    if (what == "automate") ++automated;
  }
  EXPECT_GT(automated, 0u);
}

// A click on every tab switches pages and edits no host parameter.
TEST_F(EditorDllTest, PageTabsReportNoEdit) {
  std::string script = " -- editor-open editor-idle 100";
  for (int t : {1, 2, 3, 4, 0})
    script += " editor-click " + std::to_string(kTabX + t * kTabStep + kTabW / 2) + " " +
              std::to_string(kTabY + kTabH / 2) + " editor-idle 50";
  ProgramRun run = host(defaultContent_, script + " editor-close");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(count(run.output, "edit-start"), 0u) << run.output;
  EXPECT_EQ(count(run.output, "edit-end"), 0u) << run.output;
  EXPECT_EQ(count(run.output, "automate"), 0u) << run.output;
}

// A click on a tab, then a close and a reopen: the editor opens again on that page.
TEST_F(EditorDllTest, OnTheDefaultPanelAReopenShowsThePageATabChose) {
  const int style = 2;
  const std::string click = std::to_string(kTabX + style * kTabStep + kTabW / 2) + " " + std::to_string(kTabY + kTabH / 2);
  ProgramRun run = host(defaultContent_, " -- editor-open editor-idle 100 editor-click " + click +
                                             " editor-idle 100 editor-shot default-click.png editor-close editor-open "
                                             "editor-idle 100 editor-shot default-reopen.png");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  Image page;
  ASSERT_TRUE(readPng(windowsPath(RX_PANEL_DIR) + "/files/" + kPageFiles[style], page));
  for (const char* file : {"default-click.png", "default-reopen.png"}) {
    Image shot;
    ASSERT_TRUE(readPng(file, shot)) << file;
    ASSERT_EQ(shot.width, 900) << file;
    for (auto xy : {std::pair<int, int>{8, 300}, {892, 300}, {8, 530}})
      EXPECT_EQ(shot.at(xy.first, xy.second), shown(page, xy.first, xy.second)) << file << " " << xy.first;
  }
}

// The default content read in this process, as the plug-in reads it.
class DefaultPanelTest : public EditorDllTest {
 protected:
  void SetUp() override {
    EditorDllTest::SetUp();
    settings_.writeString("InstallDir", windowsPath(RX_CONTENT_DIR));
    DiskImageStore::setVirtualRoot("C:/RX3/");
  }
  void TearDown() override {
    DiskImageStore::setVirtualRoot("");
    EditorDllTest::TearDown();
  }
  static bool entry(const std::string& name, std::string& bytes) {
    std::string error;
    std::unique_ptr<DbFileWrapper> file = DiskImageStore::instance(error).openEntry(name);
    if (!file || !file->open("rb")) return false;
    bytes.assign(size_t(std::max<int64_t>(0, file->getSize())), '\0');
    const int64_t got = bytes.empty() ? 0 : file->read(&bytes[0], 1, bytes.size());
    file->close();
    return got == int64_t(bytes.size());
  }
};

TEST_F(DefaultPanelTest, EveryControlIsAViewOfAParameterOfTheGraphAtItsPlaceAndEveryPictureIsThere) {
  registerAllModules();
  registerSamplerModules();
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  std::string error;
  ASSERT_TRUE(root.openEffect("CommonFiles/Rhyvex3.enc", error)) << error;
  EXPECT_EQ(error, "");  // every section read in step
  EXPECT_EQ(root.getEditorHeight(), 560);
  EXPECT_TRUE(root.getUserPresetFolders().empty());
  const std::vector<GraphicalBackground*> groups = root.getViewGroups();
  ASSERT_EQ(groups.size(), 5u);
  std::set<std::string> pictures;
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(groups[size_t(p)]->getName(), kPageFiles[p]);
    pictures.insert(groups[size_t(p)]->getName());
  }
  // Each page switches to each other page.
  std::map<int, std::set<int>> targets;
  for (int i = 0; i < root.getHotSpotCount(); ++i) {
    const GraphicalHotSpot* spot = root.getHotSpot(i);
    targets[spot->getPage()].insert(spot->getTag());
    pictures.insert(spot->getBitmapName());
  }
  for (int p = 0; p < 5; ++p) {
    std::set<int> others = {0, 1, 2, 3, 4};
    others.erase(p);
    EXPECT_EQ(targets[p], others) << "page " << p;
  }

  // Every control of the list rxpanel wrote is a view of the one parameter of its name,
  // in the compound that owns it, drawn transparently; and there is no other view.
  // The published parameters (those a compound lists; a parameter it does not publish may
  // share a name).
  std::vector<CompoundModule*> compounds;
  root.collectCompoundModules(compounds);
  std::map<std::string, std::set<ADspParam*>> byName;
  for (CompoundModule* compound : compounds)
    for (ADspParam* param : compound->getParamList()) byName[param->getName()].insert(param);
  std::ifstream list(windowsPath(RX_PANEL_DIR "/bindings.txt"));
  std::string line;
  size_t controls = 0;
  while (std::getline(list, line)) {
    int page = 0, x = 0, y = 0;
    char name[200] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%d|%d|%d|%199[^\n]", &page, &x, &y, name), 4) << line;
    ++controls;
    ASSERT_EQ(byName[name].size(), 1u) << name;
    ADspParam* param = *byName[name].begin();
    auto* owner = dynamic_cast<CompoundModule*>(param->getOwner()->getOwner());
    ASSERT_NE(owner, nullptr) << name;
    const std::vector<int> views = owner->getParamViews(param);
    ASSERT_TRUE(std::count(views.begin(), views.end(), page)) << name << " on page " << page;
    EXPECT_EQ(owner->getParamViewX(param, page), x) << name;
    EXPECT_EQ(owner->getParamViewY(param, page), y) << name;
    EXPECT_TRUE(owner->getParamTweaksFlag(param)) << name;
    pictures.insert(owner->getParamViewBitmap(param, page));
  }
  EXPECT_GT(controls, 100u);
  size_t views = 0;
  for (const auto& named : byName)
    for (ADspParam* param : named.second)
      views += dynamic_cast<CompoundModule*>(param->getOwner()->getOwner())->getParamViews(param).size();
  EXPECT_EQ(views, controls);

  // The pictures the panel names and those the editor falls back on are in the archives.
  for (const char* fallback : {"bg-standard-v2.bmp", "knob-060.bmp", "m-meterLED1-037.bmp",
                               "Private/Backgrounds/OutputSplash.png", "Private/Backgrounds/EmptyButton.png"})
    pictures.insert(fallback);
  for (const std::string& name : pictures) {
    std::string bytes;
    EXPECT_TRUE(entry(name, bytes)) << name;
    Image image;
    if (name.find(".png") != std::string::npos) EXPECT_TRUE(decodePng(bytes, image)) << name;
    else EXPECT_EQ(bytes.substr(0, 2), "BM") << name;
  }
}

// The editor draws a film strip plainly, leaving black out: the strips' background must be
// fully transparent (black once premultiplied) and nothing else of them black.
TEST_F(DefaultPanelTest, TheControlStripsHaveATransparentBackgroundAndNoBlackInTheirPictures) {
  for (const char* name : {"Panel/knob-064.png", "Panel/switch-002.png", "Panel/button-002.png"}) {
    std::string bytes;
    ASSERT_TRUE(entry(name, bytes)) << name;
    Image strip;
    ASSERT_TRUE(decodePng(bytes, strip)) << name;
    const std::string n = name;
    const int frames = std::atoi(n.substr(n.size() - 7, 3).c_str());
    ASSERT_GT(frames, 1) << name;
    ASSERT_EQ(strip.width % frames, 0) << name;
    const int fw = strip.width / frames;
    for (int f = 0; f < frames; ++f) {
      int clear = 0, shownPixels = 0;
      for (int y = 0; y < strip.height; ++y)
        for (int x = f * fw; x < (f + 1) * fw; ++x) {
          const unsigned char* p = &strip.rgba[(size_t(y) * strip.width + x) * 4];
          if (p[3] == 0) {
            ++clear;
            continue;
          }
          ++shownPixels;
          const bool black = ((p[0] * p[3]) >> 8) == 0 && ((p[1] * p[3]) >> 8) == 0 && ((p[2] * p[3]) >> 8) == 0;
          ASSERT_FALSE(black) << name << " frame " << f << " at " << x << "," << y;
        }
      for (auto corner : {std::pair<int, int>{f * fw, 0}, {(f + 1) * fw - 1, 0}, {f * fw, strip.height - 1},
                          {(f + 1) * fw - 1, strip.height - 1}})
        EXPECT_EQ(strip.rgba[(size_t(corner.second) * strip.width + corner.first) * 4 + 3], 0)
            << name << " frame " << f;
      EXPECT_GT(clear, 0) << name;
      EXPECT_GT(shownPixels, fw * strip.height / 3) << name;
    }
  }
}

TEST_F(DefaultPanelTest, TheTextTablesReadWithTheEditorsReaders) {
  NonMouseAreaReader mouse("C:/RX3/CommonFiles/Mouse.txt", true);
  ASSERT_TRUE(mouse.isGood());
  ASSERT_TRUE(mouse.parse());
  // One record a page switch, each leaving out its tab's two rounded top corners.
  ASSERT_EQ(mouse.records().size(), 20u);
  std::set<std::tuple<int, int, int>> places;
  for (const MouseRecord& r : mouse.records()) {
    places.insert({r.page, r.x, r.y});
    EXPECT_EQ(r.y, kTabY);
    EXPECT_EQ((r.x - kTabX) % kTabStep, 0);
    ASSERT_EQ(r.triples.size(), 4u);
    EXPECT_EQ(r.triples[0].a, kTabY);  // row, first column, length
    EXPECT_EQ(r.triples[0].b, r.x);
    EXPECT_EQ(r.triples[2].b + r.triples[2].c, r.x + kTabW - 1);
  }
  EXPECT_EQ(places.size(), 20u);

  GenreReader genres("C:/RX3/CommonFiles/Genre.txt", true);
  ASSERT_TRUE(genres.isGood());
  ASSERT_TRUE(genres.parse());
  EXPECT_TRUE(genres.records().empty());
  std::multiset<std::string> members;
  for (const GenreGroup& g : genres.groups()) {
    EXPECT_FALSE(g.name.empty());
    EXPECT_FALSE(g.members.empty()) << g.name;
    members.insert(g.members.begin(), g.members.end());
  }
  // Every Classic style of the content, once.
  EXPECT_EQ(members, (std::multiset<std::string>{"Rock 8ths", "Funk 16ths", "Shuffle", "Waltz", "Bossa", "Disco",
                                                 "Half-time", "Showcase"}));
}

}  // namespace editor_dll_test
