/*
 * Checks how the online help reads its map of topics, opens pages and PDF manuals, and serves help
 * buttons and the help key. Recording functions stand in for HTML Help and the shell, and a
 * recorder for the alert seam, so tests compare the calls made and no viewer or message box
 * appears. A test writes its files into a temporary folder of its own, loads the map and then asks
 * for a topic or presses a button. The help object, its calls, the root folder, the language and
 * the seam are shared by the whole process, which is why the fixture sets and resets them around
 * each test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/Language.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/OnlineHelp.h"
#include "framework/controls/Registration.h"
#include "framework/io/tests/HookLookup.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace online_help_tests {

using namespace window_test_support;

// The file name is copied because the caller's pointer need not outlive the call. data stays a
// plain number: an address when help is started, the cookie itself when it is ended.
struct HelpCall {
  void* owner;
  std::string file;  // empty for none
  uint32_t command;
  uintptr_t data;
};

// Null arguments are stored as empty strings.
struct ShellCall {
  std::string verb, file, folder;
  int show;
};

// Global because the recorders are plain functions with no user pointer to reach the fixture.
std::vector<HelpCall> gHelpCalls;
std::vector<ShellCall> gShellCalls;
// ShellExecute reports success with values above 32, so 42 means opened, and the 2 used further
// down means refused.
intptr_t gShellAnswer = 42;
constexpr uint32_t kCookie = 0x5EED;

intptr_t recordHtmlHelp(void* owner, const char* file, uint32_t command, uintptr_t data) {
  // HTML Help hands out its cookie through the address passed when it is started and expects it
  // back when it is ended. A known value here lets a test follow it.
  if (command == UOnlineHelp::kInitialize && data) *reinterpret_cast<uint32_t*>(data) = kCookie;
  gHelpCalls.push_back({owner, file ? file : "", command, data});
  return 1;
}

intptr_t recordShell(const char* verb, const char* file, const char* folder, int show) {
  gShellCalls.push_back({verb ? verb : "", file ? file : "", folder ? folder : "", show});
  return gShellAnswer;
}

// Replaces just the alert question and answers at once, so nothing blocks waiting for a user. The
// rest of the seam keeps its default behaviour, on which the F1 test depends.
class AlertRecorder : public FModalSeam {
 public:
  int askAlert(const char* text, const char*, const char*, const char*, bool*) override {
    alerts.emplace_back(text ? text : "");
    return 1;
  }
  std::vector<std::string> alerts;
};

// Replaces an existing file, so one test can write several maps in turn. A failed ASSERT leaves
// just this helper: the failure is recorded, but the calling test goes on.
void writeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

class OnlineHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    registerFrameworkControls();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    // The process id separates test programs running at the same time, and the serial separates
    // tests within one. The trailing backslash lets file names be appended directly.
    root_ = std::string(temp) + "rx_help_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++serial) + "\\";
    // CreateDirectory makes one level at a time, so the root has to come before its two
    // subfolders.
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA((root_ + "Help").c_str(), nullptr);
    CreateDirectoryA((root_ + "documentation").c_str(), nullptr);
    UOnlineHelp::setRootFolder(root_.c_str());
    UHelpCalls calls{&recordHtmlHelp, &recordShell};
    UOnlineHelp::setCalls(&calls);
    // The lists outlive a test, and the previous TearDown() still added calls when it released the
    // help object.
    gHelpCalls.clear();
    gShellCalls.clear();
    gShellAnswer = 42;
    FModalSeam::install(&alerts_);
  }
  void TearDown() override {
    // Released while the recorders are still in place, so the closing calls do not go to the real
    // HTML Help.
    UOnlineHelp::releaseInstance();
    UOnlineHelp::setCalls(nullptr);
    UOnlineHelp::setRootFolder(nullptr);
    FModalSeam::install(nullptr);
    setLanguageOverride(0);
    // Files go before folders because RemoveDirectory takes away empty folders only.
    for (const std::string& name : written_) DeleteFileA(name.c_str());
    RemoveDirectoryA((root_ + "Help").c_str());
    RemoveDirectoryA((root_ + "documentation").c_str());
    RemoveDirectoryA(root_.c_str());
    controller_.reset();
    deletePlacement();
  }
  void put(const std::string& relative, const std::string& bytes = "") {
    // Noted before writing, so TearDown() covers the path whatever the write does. A path written
    // twice is listed twice; the second delete fails and its result is ignored.
    written_.push_back(root_ + relative);
    writeFile(root_ + relative, bytes);
  }
  // Overwrites the map of an earlier call, then returns the loader's own verdict.
  bool loadMap(const std::string& text) {
    put("Help\\help map.txt", text);
    return UOnlineHelp::loadHelpMap();
  }
  std::string helpFile(const char* name) const { return root_ + "Help\\" + name; }
  // The display calls recorded, without the close-all calls.
  std::vector<HelpCall> displays() const {
    std::vector<HelpCall> shown;
    // Relies on the numbering: topic, contents and index lie at or below kDisplayIndex, while the
    // start and close-all commands lie above it.
    for (const HelpCall& call : gHelpCalls)
      if (call.command <= UOnlineHelp::kDisplayIndex) shown.push_back(call);
    return shown;
  }
  int closeAllCount() const {
    int n = 0;
    for (const HelpCall& call : gHelpCalls) n += call.command == UOnlineHelp::kCloseAll;
    return n;
  }

  // Declared before the controller that is given its address, so it is also destroyed later.
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  AlertRecorder alerts_;
  std::string root_;
  std::vector<std::string> written_;
};

// A stored topic begins with the index of the file declared last above it, such as [1]/k.htm after
// two files. A topic ahead of the first file is stored without an index.
TEST_F(OnlineHelp, TheMapStoresTopicsWithTheIndexOfTheLastDeclaredFile) {
  struct Case {
    const char* map;
    bool loaded;
    std::vector<std::string> files;
    std::vector<std::pair<const char*, const char*>> topics;  // key -> stored text, null: none
  };
  const Case cases[] = {
      {"<manual>\nMixer: /mixer.htm", true, {"manual"}, {{"Mixer", "[0]/mixer.htm"}}},
      {"Intro: /intro.htm\n<manual>\n", true, {"manual"}, {{"Intro", "/intro.htm"}}},
      {"<a>\n<b>\nK: /k.htm\n", true, {"a", "b"}, {{"K", "[1]/k.htm"}}},
      // a second colon ends the reading; the lines before it stay
      {"<a>\nA: /a.htm\nB: x:y\nC: /c.htm\n", false, {"a"},
       {{"A", "[0]/a.htm"}, {"B", nullptr}, {"C", nullptr}}},
      // blanks around keys, values and names go; blanks inside stay
      {"   < manual >  \n\n \t \n   Key Word  :   /page one.htm   \n", true, {"manual"},
       {{"Key Word", "[0]/page one.htm"}}},
      // "/x" is a key, "//" a comment
      {"<m>\n/x: /x.htm\n// note: /n.htm\n", true, {"m"}, {{"/x", "[0]/x.htm"}, {"// note", nullptr}}},
      // a line break before the colon discards the line; empty keys and values are skipped
      {"<m>\nKey\n: /v.htm\nEmpty:   \n  : /nokey.htm\n", true, {"m"},
       {{"Key", nullptr}, {"Empty", nullptr}, {"", nullptr}}},
      {"<m>\r\nK: /k.htm\r\n", true, {"m"}, {{"K", "[0]/k.htm"}}},
      // a name without '>' and an empty name declare nothing
      {"<broken\n<>\n<m>\nK: /k.htm", true, {"m"}, {{"K", "[0]/k.htm"}}},
      // a repeated key keeps its first page
      {"<m>\nK: /first.htm\nK: /second.htm\n", true, {"m"}, {{"K", "[0]/first.htm"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    // The cases reuse one help object's place, so the exact file count below also shows that a new
    // map does not add to the previous one.
    EXPECT_EQ(loadMap(c.map), c.loaded);
    UOnlineHelp* help = UOnlineHelp::get();
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->getFileCount(), int32_t(c.files.size()));
    for (size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(help->getFileName(int32_t(i)), c.files[i]);
    // A null stored text means that the key must not be found, and that includes the empty key.
    for (const auto& [key, stored] : c.topics) {
      SCOPED_TRACE(key);
      const char* found = help->findTopic(key);
      if (stored) {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found, stored);
      } else {
        EXPECT_EQ(found, nullptr);
      }
    }
    EXPECT_EQ(help->getHelpFolder().text(), root_ + "Help\\");
  }
}

// The load fails but still leaves a help object with no files, unlike the state before a load,
// when get() returns null.
TEST_F(OnlineHelp, AMissingMapFailsAndLeavesNoFiles) {
  EXPECT_FALSE(UOnlineHelp::loadHelpMap());
  ASSERT_NE(UOnlineHelp::get(), nullptr);
  EXPECT_EQ(UOnlineHelp::get()->getFileCount(), 0);
}

TEST_F(OnlineHelp, ShowTopicOpensTheMappedFileAndPageAndClosesHelpOnAFileChange) {
  // Far and Near stand above the first file name, so no index is put before them and the bracketed
  // numbers written in the map take effect. With two files, 7 is limited to 1 and -3 to 0.
  ASSERT_TRUE(loadMap("Lead: /lead.htm\nFar: [7]/far.htm\nNear: [-3]/near.htm\n<manual>\n"
                      "Mixer: /mixer.htm\n<extra>\nPads: /pads.htm\n"));
  const std::string manual = helpFile("manual.chm"), extra = helpFile("extra.chm");
  struct Case {
    const char* topic;
    bool shown;
    uint32_t command;
    std::string file;
    bool closesAll;
  };
  // The order matters, because help is closed when the file differs from the one shown before.
  // Mixer is the first page and closes too, Pads moves to extra, Far stays there, and index
  // returns to manual; "toc" and "index" open the first file.
  const Case cases[] = {
      {"Mixer", true, UOnlineHelp::kDisplayTopic, manual + "::/mixer.htm", true},
      {"Lead", true, UOnlineHelp::kDisplayTopic, manual + "::/lead.htm", false},
      {"toc", true, UOnlineHelp::kDisplayToc, manual, false},
      {"Pads", true, UOnlineHelp::kDisplayTopic, extra + "::/pads.htm", true},
      {"Far", true, UOnlineHelp::kDisplayTopic, extra + "::/far.htm", false},  // clamped to the last
      {"index", true, UOnlineHelp::kDisplayIndex, manual, true},
      {"Near", true, UOnlineHelp::kDisplayTopic, manual + "::/near.htm", false},  // below 0: file 0
      {"Unknown", false, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    // Drops the start call and the calls of the case before, so the counts below belong to this
    // topic.
    gHelpCalls.clear();
    EXPECT_EQ(UOnlineHelp::showTopic(c.topic), c.shown);
    EXPECT_EQ(closeAllCount(), c.closesAll ? 1 : 0);
    const std::vector<HelpCall> shown = displays();
    if (!c.shown) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].command, c.command);
    EXPECT_EQ(shown[0].file, c.file);
    EXPECT_EQ(shown[0].owner, static_cast<void*>(controller_->getFrameWindow()));
    if (c.closesAll) {
      // Closing must come before the new page is opened, or it would take that page away as well.
      EXPECT_EQ(gHelpCalls.front().command, UOnlineHelp::kCloseAll);
    }
  }
  // Covers the unknown topic too: it returns false without telling the user.
  EXPECT_TRUE(alerts_.alerts.empty());
}

TEST_F(OnlineHelp, ShiftAltAndCtrlTogetherShowTheTopicNameInstead) {
  ASSERT_TRUE(loadMap("<manual>\nMixer: /mixer.htm\n"));
  // The three bits together make 7. The later 1 | 4 = 5 lacks one of them, so the page is shown as
  // usual.
  controller_->setModifiers(1 | 2 | 4);
  // Counts as shown although no page was opened.
  EXPECT_TRUE(UOnlineHelp::showTopic("Mixer"));
  ASSERT_EQ(alerts_.alerts.size(), 1u);
  EXPECT_EQ(alerts_.alerts[0], "Mixer");
  EXPECT_TRUE(displays().empty());
  controller_->setModifiers(1 | 4);  // two of them show the page
  EXPECT_TRUE(UOnlineHelp::showTopic("Mixer"));
  EXPECT_EQ(displays().size(), 1u);
  EXPECT_EQ(alerts_.alerts.size(), 1u);
}

TEST_F(OnlineHelp, WithoutHelpFilesATopicIsNotShownAndTheManualIsReportedMissing) {
  EXPECT_FALSE(UOnlineHelp::showTopic("toc")) << "no map loaded";
  ASSERT_TRUE(loadMap("Mixer: /mixer.htm\n"));
  // This topic is in the map, but there is no file to open it in. That raises the same alert as
  // having no map, hence two alerts in the end.
  EXPECT_FALSE(UOnlineHelp::showTopic("Mixer"));
  ASSERT_EQ(alerts_.alerts.size(), 2u);
  for (const std::string& text : alerts_.alerts) EXPECT_EQ(text, "Could not find the manual !\n");
  EXPECT_TRUE(displays().empty());
}

TEST_F(OnlineHelp, AGermanManualBesideTheMapReplacesItsFile) {
  // An empty file is enough, since what counts is whether the name exists.
  put("Help\\manual_de.chm");
  put("Help\\extra_fr.chm");
  // Set before the map is loaded, because the names checked below have already been chosen by
  // then. extra_fr does not match "de", so extra keeps its plain name.
  setLanguageOverride(findLanguageByCode("de"));
  ASSERT_STREQ(getLanguageCode(getLanguageIndex()), "de");
  ASSERT_TRUE(loadMap("<manual>\nMixer: /mixer.htm\n<extra>\nPads: /pads.htm\n"));
  EXPECT_STREQ(UOnlineHelp::get()->getFileName(0), "manual_de");
  EXPECT_STREQ(UOnlineHelp::get()->getFileName(1), "extra");
  ASSERT_TRUE(UOnlineHelp::showTopic("Mixer"));
  ASSERT_EQ(displays().size(), 1u);
  EXPECT_EQ(displays()[0].file, helpFile("manual_de.chm") + "::/mixer.htm");
}

TEST_F(OnlineHelp, OpenDocumentationOpensThePdfWithTheShell) {
  put("documentation\\guide.pdf");
  put("documentation\\tour_de.pdf");
  put("documentation\\tour.pdf");
  const std::string folder = root_ + "documentation";
  struct Case {
    const char* name;
    const char* language;
    intptr_t shellAnswer;
    bool opened;
    std::string file;  // empty: no shell call
  };
  // The language-specific file is preferred and the plain name is the fallback. Each case sets its
  // own shell answer and language, so their order does not matter.
  const Case cases[] = {
      {"guide", "us", 42, true, folder + "\\guide.pdf"},
      {"guide", "de", 42, true, folder + "\\guide.pdf"},  // no German one: the plain name
      {"tour", "de", 42, true, folder + "\\tour_de.pdf"},
      {"tour", "us", 42, true, folder + "\\tour.pdf"},
      {"guide", "us", 2, false, folder + "\\guide.pdf"},  // the shell refused
      {"missing", "de", 42, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.language);
    gShellCalls.clear();
    alerts_.alerts.clear();
    gShellAnswer = c.shellAnswer;
    setLanguageOverride(findLanguageByCode(c.language));
    EXPECT_EQ(openDocumentation(c.name), c.opened);
    if (c.file.empty()) {
      EXPECT_TRUE(gShellCalls.empty());
      ASSERT_EQ(alerts_.alerts.size(), 1u);
      // The alert names the plain path, without "_de", even though the language is German.
      EXPECT_EQ(alerts_.alerts[0],
                "Could not find the manual !\n" + folder + "\\" + c.name + ".pdf");
      continue;
    }
    ASSERT_EQ(gShellCalls.size(), 1u);
    EXPECT_EQ(gShellCalls[0].verb, "open");
    EXPECT_EQ(gShellCalls[0].file, c.file);
    EXPECT_EQ(gShellCalls[0].folder, folder);
    EXPECT_EQ(gShellCalls[0].show, SW_SHOWNORMAL);
    // Holds for the refused case as well: a shell failure is reported by the result alone, without
    // an alert.
    EXPECT_TRUE(alerts_.alerts.empty());
  }
}

TEST_F(OnlineHelp, HtmlHelpIsStartedOnceAndEndedWithItsCookie) {
  ASSERT_TRUE(loadMap("<manual>\n"));
  // The second load reuses the running HTML Help, so the one call counted below is the start made
  // by the first load.
  ASSERT_TRUE(loadMap("<manual>\n"));
  ASSERT_EQ(gHelpCalls.size(), 1u);
  EXPECT_EQ(gHelpCalls[0].command, UOnlineHelp::kInitialize);
  gHelpCalls.clear();
  UOnlineHelp::releaseInstance();
  EXPECT_EQ(UOnlineHelp::get(), nullptr);
  // Open help windows are closed before HTML Help is ended, and the cookie goes back by value.
  ASSERT_EQ(gHelpCalls.size(), 2u);
  EXPECT_EQ(gHelpCalls[0].command, UOnlineHelp::kCloseAll);
  EXPECT_EQ(gHelpCalls[1].command, UOnlineHelp::kUninitialize);
  EXPECT_EQ(gHelpCalls[1].data, kCookie);
}

// The online help's hooks as registration lists them, taken before any test: an ended
// controller empties the lists.
struct HelpHooks : ::testing::Environment {
  static FHookCallback start, end;
  // Googletest runs an environment's SetUp() before the first fixture. A hook that is not found
  // stays null, and the test that uses it asserts on that.
  void SetUp() override {
    registerFrameworkControls();
    if (FInitializer* hook = hook_lookup::findInitializer("UOnlineHelp")) start = hook->callback;
    if (FTerminator* hook = hook_lookup::findTerminator("UOnlineHelp")) end = hook->callback;
  }
};
FHookCallback HelpHooks::start = nullptr;
FHookCallback HelpHooks::end = nullptr;
::testing::Environment* const kHelpHooks = ::testing::AddGlobalTestEnvironment(new HelpHooks);

// Calls the hooks directly, as a starting and ending program would, and checks their effect on the
// shared help object.
TEST_F(OnlineHelp, TheStartUpHookLoadsTheMapAndTheExitHookReleasesIt) {
  ASSERT_NE(HelpHooks::start, nullptr);
  ASSERT_NE(HelpHooks::end, nullptr);
  EXPECT_TRUE(HelpHooks::start()) << "a missing map does not stop the start";
  // Drops what the first start left behind, so the file count below comes from the second start
  // alone.
  UOnlineHelp::releaseInstance();
  put("Help\\help map.txt", "<manual>\nMixer: /mixer.htm\n");
  EXPECT_TRUE(HelpHooks::start());
  ASSERT_NE(UOnlineHelp::get(), nullptr);
  EXPECT_EQ(UOnlineHelp::get()->getFileCount(), 1);
  gHelpCalls.clear();
  HelpHooks::end();
  EXPECT_EQ(UOnlineHelp::get(), nullptr);
  ASSERT_EQ(gHelpCalls.size(), 2u);
  EXPECT_EQ(gHelpCalls[1].command, UOnlineHelp::kUninitialize);
}

// Adds an open window for the buttons. It needs the controller, so the base SetUp() runs first,
// and the window is closed and released before the base TearDown() ends the controller.
class HelpButtons : public OnlineHelp {
 protected:
  void SetUp() override {
    OnlineHelp::SetUp();
    window_ = new UWindow(URect(0, 0, 300, 200), "help");
    window_->open();
  }
  void TearDown() override {
    window_->close();
    window_->release();
    OnlineHelp::TearDown();
  }
  // Presses the button the way a click does.
  static void press(UHelpButton& button) { button.onMouseDown(UPoint(2, 2)); }

  UWindow* window_ = nullptr;
};

TEST_F(HelpButtons, ATopiclessButtonShowsItsWindowsTopic) {
  ASSERT_TRUE(loadMap("<manual>\nMixer: /mixer.htm\n"));
  // Set before the button is added, which lets the check below show that a button without a topic
  // does not overwrite it.
  window_->setHelpTopic("toc");
  auto* button = new UHelpButton(URect(10, 10, 90, 34), nullptr, nullptr, nullptr);
  window_->addSubView(button);
  EXPECT_STREQ(window_->getHelpTopic().text(), "toc") << "no topic of its own to give";
  EXPECT_STREQ(button->getName().text(), "Help");
  press(*button);
  ASSERT_EQ(displays().size(), 1u);
  EXPECT_EQ(displays()[0].command, UOnlineHelp::kDisplayToc);
  EXPECT_EQ(displays()[0].file, helpFile("manual.chm"));
}

TEST_F(HelpButtons, AButtonGivesItsTopicToItsWindowAndShowsIt) {
  ASSERT_TRUE(loadMap("<manual>\nMixer: /mixer.htm\nPads: /pads.htm\n"));
  auto* button = new UHelpButton(URect(10, 10, 90, 34), nullptr, "What?", "Mixer");
  window_->addSubView(button);
  // Adding the button is what passes its topic to the window; setTopic() further down passes on a
  // later change too.
  EXPECT_STREQ(window_->getHelpTopic().text(), "Mixer");
  EXPECT_STREQ(button->getName().text(), "What?");
  // The button is the target of its own value, so a press comes back to it and opens the help.
  EXPECT_EQ(button->getValue()->getTargetObject(), button);
  press(*button);
  ASSERT_EQ(displays().size(), 1u);
  EXPECT_EQ(displays()[0].file, helpFile("manual.chm") + "::/mixer.htm");
  button->setTopic("Pads");
  EXPECT_STREQ(window_->getHelpTopic().text(), "Pads");
  // A copy keeps the topic and answers its value's presses.
  UHelpButton* copy = static_cast<UHelpButton*>(button->clone());
  EXPECT_STREQ(copy->getTopic().text(), "Pads");
  // A value has one target, and for this value it is now the copy. The last check reads it through
  // the original button once the copy is gone.
  EXPECT_EQ(copy->getValue()->getTargetObject(), copy);
  copy->release();
  EXPECT_EQ(button->getValue()->getTargetObject(), nullptr) << "the released copy let go";
}

// showTopic() would report the manual missing in this state. The button has to stop before that,
// and it must not create a help object either.
TEST_F(HelpButtons, PressingBeforeAnyMapWasLoadedDoesNothing) {
  window_->setHelpTopic("toc");
  auto* button = new UHelpButton(URect(10, 10, 90, 34), nullptr, nullptr, "Mixer");
  window_->addSubView(button);
  press(*button);
  EXPECT_TRUE(gHelpCalls.empty());
  EXPECT_TRUE(alerts_.alerts.empty());
  EXPECT_EQ(UOnlineHelp::get(), nullptr);
}

TEST_F(HelpButtons, TheSchemesStandardControlOneIsTheHelpButton) {
  // The test keeps its own reference, so the value can still be examined after the control has
  // been released.
  auto* value = new UIntValue(0, 1);
  UView* made = UScheme::makeStandardControl(kHelpButtonControl, URect(0, 0, 80, 24), 0, value, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->getClassName(), "UHelpButton");
  EXPECT_EQ(static_cast<UHelpButton*>(made)->getValue(), value);
  EXPECT_EQ(value->getTargetObject(), made);
  made->release();
  // A control that goes away must clear itself as the target, or the value would point at a
  // destroyed object.
  EXPECT_EQ(value->getTargetObject(), nullptr);
  value->release();
}

TEST_F(HelpButtons, F1ShowsTheWindowsTopicThroughTheSeamsDefaultHelp) {
  ASSERT_TRUE(loadMap("<manual>\nMixer: /mixer.htm\n"));
  window_->setHelpTopic("Mixer");
  // No button is involved: the key reaches the help through the window and the installed seam.
  EXPECT_TRUE(window_->onKeyDown(UKeyCode(0, 40, 0)));
  ASSERT_EQ(displays().size(), 1u);
  EXPECT_EQ(displays()[0].file, helpFile("manual.chm") + "::/mixer.htm");
  // The recorder does not override showHelp(), so this runs the default one. The list was not
  // cleared in between, hence two displays.
  EXPECT_TRUE(FModalSeam::instance().showHelp("toc"));
  EXPECT_EQ(displays().size(), 2u);
}

}  // namespace online_help_tests
