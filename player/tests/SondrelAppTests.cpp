// The player application in process (Wine with a display): start-up with the test plug-in and the
// ZEPO test driver, the first-start Preferences, the File and Help menus as Win32 shows them and
// as the plug-in's vendor answers shape them, the menu commands, the quit question, ReWire mode,
// and the failures (no plug-in, no driver). Each run is the application's own message loop; the
// test's steps run inside it as a posted message.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Menu.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/SettingsFile.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/shell/Openers.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "player/KzoPlugEditorWind.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/Registration.h"
#include "player/SondrelApp.h"
#include "player/SondrelAudioBridge.h"
#include "player/SondrelMidiIn.h"
#include "player/SondrelRouting.h"
#include "player/ZepoAudioDevice.h"
#include "player/tests/PluginHostTestSupport.h"
#include "player/tests/ZepoTestSupport.h"

namespace sondrel_app_tests {

using plugin_host_support::TestPluginDll;
using plugin_host_support::fileText;
using window_test_support::FakeSystem;
using Lines = std::vector<std::string>;

using zepo_test_support::kDriverName;
// The quit question compared in the first-start test contains this name, so the expected text
// there has to change with it.
const char* const kAppName = "Rx Sondrel Standalone";

// Alerts, the quit question and modal runs, answered and recorded.
class Answers : public FModalSeam {
 public:
  // A null text is recorded as an empty string, so the count of alerts still matches the number of
  // calls.
  int alert(const char* text, const char*, uint32_t) override {
    alerts.push_back(text ? text : "");
    return kOk;
  }
  // Two kinds of question arrive here and are told apart by the buttons. With both buttons given,
  // the text is stored as "message [Quit/Cancel]" in questions and quitAnswer decides. With one
  // button it counts as a plain alert and lands in the same list as alert() fills, so a test need
  // not know which call was used.
  int askAlert(const char* message, const char* button1, const char* button2, const char*, bool*) override {
    const std::string text = message ? message : "";
    if (button1 && button2) {
      questions.push_back(text + " [" + button1 + "/" + button2 + "]");
      return quitAnswer;
    }
    alerts.push_back(text);
    return 1;
  }
  // Records the class name instead of showing the dialog, and answers as if it had been cancelled,
  // so no test waits for a user.
  int runModal(CmObject* dialog) override {
    modals.push_back(dialog ? dialog->getClassName() : "");
    return kCancel;
  }
  // The file dialogs: the next path of files, one a dialog; none left: cancel.
  bool selectFiles(FFileSelectorRequest& request) override {
    // A cancelled dialog is not counted: fileDialogs grows only when a path is handed out. With
    // one path queued, a first dialog gets it and a repeated dialog is cancelled, which leaves the
    // count at 1.
    if (files.empty()) return false;
    request.chosen.push_back(files.front());
    files.erase(files.begin());
    ++fileDialogs;
    return true;
  }
  Lines alerts, questions, modals, files;
  int fileDialogs = 0;
  int quitAnswer = 1;  // 1 "Quit", 2 "Cancel"
};

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // Success needs the full byte count, and also a successful close below, because buffered data
  // may reach the disk only then. The close stands first in the condition so that the file is
  // closed after a short write too.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// True for a folder as well as for a file, since only the existence of attributes is asked.
bool fileThere(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Records what the web links would open.
class Launcher : public GShellLauncher {
 public:
  // Keeps "verb file" as one string, for example "open " followed by the address, so a test can
  // compare links and their order in a single list.
  intptr_t shellExecute(const char* verb, const char* file, const char*, int32_t) override {
    opened.push_back(std::string(verb ? verb : "") + " " + (file ? file : ""));
    // ShellExecute reports success with a value above 32, so 42 stands for a link that was opened.
    return 42;
  }
  bool findExecutable(const char*, CmTextBase&) override { return false; }
  Lines opened;
};

// The ReWire panel and the setup dialog as the application calls them.
struct PartsLog {
  // Returned by openPanel. True puts the application in ReWire mode; false makes it close and
  // destroy the panel and go on with normal audio.
  bool mixerRunning = false;
  Lines calls;
  int dialogsMade = 0;
};
// Global because the parts are plain function pointers with no context argument. SetUp replaces it
// with a fresh log, and the ReWire test does so again for each of its cases.
PartsLog gParts;

bool openPanel() {
  gParts.calls.push_back("open");
  return gParts.mixerRunning;
}
// A null plug-in is logged as "attach -", so it can be told from the expected "attach
// kzo_test_plugin".
void attachPlugin(KzoPlugin* plugin) { gParts.calls.push_back(std::string("attach ") + (plugin ? plugin->getName() : "-")); }
void closePanel() { gParts.calls.push_back("close"); }
void destroyPanel() { gParts.calls.push_back("destroy"); }
// Hands a newly allocated window to the application and counts it. The count shows whether a
// Preferences command made a dialog or reused the open one.
UWindow* makeDialog() {
  ++gParts.dialogsMade;
  // In ReWire mode the application appends its suffix to this title, and the ReWire test compares
  // the result.
  return new UWindow(URect(40, 60, 380, 400), "Preferences");
}

// One native menu item: the command id, the text without access marks ("-" for a separator).
struct NativeItem {
  uint32_t id;
  std::string text;
  bool operator==(const NativeItem& other) const { return id == other.id && text == other.text; }
};
// Lets a failed list comparison print items as "id:text" rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const NativeItem& item) { return out << item.id << ":" << item.text; }

std::vector<NativeItem> nativeItems(HMENU menu) {
  std::vector<NativeItem> items;
  // A null menu gives an empty list, so a submenu that was not built shows up as a mismatch in the
  // comparison.
  for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
    char text[256] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID;
    info.dwTypeData = text;
    // The call overwrites cch with the length of the text it found, so the size has to be set
    // afresh for each item. The structure is therefore built inside the loop.
    info.cch = sizeof text;
    // TRUE makes the index a position. Separators have no useful command id, so a lookup by id
    // could not reach them.
    GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
    std::string shown;
    // Drops the access marks, so "&Quit" compares as "Quit". The tab and the key text after it
    // stay, because expected() adds them too.
    for (const char* c = text; *c; ++c)
      if (*c != '&') shown.push_back(*c);
    // Separators are reduced to id 0 and "-", whatever Win32 reports for them, so that they equal
    // kSeparator.
    items.push_back({(info.fType & MFT_SEPARATOR) ? 0u : uint32_t(info.wID), (info.fType & MFT_SEPARATOR) ? "-" : shown});
  }
  return items;
}

// The expected native item of a tag: its command id in the menu and "title\tkey".
NativeItem expected(UMenu* menu, int32_t tag, const char* title, const UKeyCode* key) {
  // The tag is what the application handles, while Win32 shows a command id. The id is looked up
  // in the menu rather than written into the tests.
  UMenuItem* item = menu ? menu->findItemByTag(tag) : nullptr;
  std::string text(title);
  if (key) {
    CmText keyText;
    // The key text is taken from the key code itself, so the comparison checks that the native
    // item shows the same wording after the tab.
    key->toString(keyText, true, false);
    text.append("\t").append(keyText.text());
  }
  // An absent tag gives id 0xFFFFFFFF instead of following a null pointer. It appears as
  // 4294967295 in the printed list and points to the item that was not found.
  return {item ? item->getCommandId() : 0xFFFFFFFFu, text};
}
const NativeItem kSeparator{0, "-"};

// Delivers the command straight to the application's notify, without a click on the native menu.
// The call is direct, so its effects can be checked on the next line.
void select(SondrelApplication& app, int32_t tag) {
  FMessage message("MenuSelect");
  message.setInt64("Tag", tag);
  app.notify(message);
}

int32_t storedInt(const char* group, const char* key, int32_t fallback) {
  // Passes false where the tests that store values pass true, and allows for a null group. Both an
  // absent group and an absent key give the fallback, so a fallback of 0 does not tell "absent"
  // from a stored 0.
  FDefaults* defaults = FDefaultPool::global().getGroup(group, 0, false);
  int32_t value = fallback;
  return defaults && defaults->getInt(key, value) ? value : fallback;
}

// The target of the posted message. It lives on the stack of run(), which is why run() removes
// messages still addressed to it before returning.
class Runner : public CmObject {
 public:
  int notify(FMessage&) override {
    if (body) body();
    // Set after the body returns. A failed ASSERT inside a test's lambda leaves just that lambda,
    // so this line is still reached and the failure is reported by the test framework, not by ran.
    ran = true;
    return 1;
  }
  std::function<void()> body;
  bool ran = false;
};

// The application whose start-up posts the test's steps: they run in its loop once start-up is
// done (a message posted before would be delivered while the start window shows).
class StepsApplication : public SondrelApplication {
 public:
  // The steps object is borrowed and must live until the loop has ended.
  StepsApplication(const char* name, CmObject* steps) : SondrelApplication(name), steps_(steps) {}
  void startup() override {
    // The base start-up runs first, so the alerts, the first-start dialog and the audio start have
    // already happened when the steps look at them.
    SondrelApplication::startup();
    // Posted whatever the outcome of the start, so after a failed start the message can still be
    // waiting when the loop ends.
    FMessenger::instance()->postMessage(steps_, CmRef<FMessage>::adopt(new FMessage("RunBody")));
  }

 private:
  CmObject* steps_;
};

// Gives each test its own settings folder, seams, parts and loaded plug-in, and run() to put an
// application through its whole life. A test may call run() several times; settings, answers and
// logs carry over between those runs unless the test clears them.
class SondrelApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registerPlayer();
    registerPluginWindowClass();
    // Held for the suite: copies of test programs side by side take turns with the drivers.
    hold_ = new zepo_test_support::RegistryHold;
  }
  static void TearDownTestSuite() {
    delete hold_;
    hold_ = nullptr;
  }
  void SetUp() override {
    UController::setApplicationName(window_test_support::appName());
    window_test_support::deletePlacement();
    // Set up before clearSettings and before any application exists, so settings read and written
    // by the test belong to a temporary folder.
    folders_.reset(new test_files::TempSettingsFolders("RxSondrelApp"));
    FModalSeam::install(&answers_);
    GShellLauncher::install(&launcher_);
    // The pool is global to the process, so groups from an earlier test would otherwise pass for
    // stored settings.
    clearSettings();
    ASSERT_TRUE(hold_ && hold_->registered());
    ASSERT_TRUE(zepo_test_support::registerDrivers());  // again after a case that removed them
    gParts = PartsLog();
    SondrelAppParts parts;
    parts.openRewirePanel = &openPanel;
    parts.attachRewirePlugin = &attachPlugin;
    parts.closeRewirePanel = &closePanel;
    parts.destroyRewirePanel = &destroyPanel;
    parts.createSetupDialog = &makeDialog;
    SondrelApplication::setParts(&parts);
    // Loaded by the test as well as by the application, so that the plug-in can be configured
    // before start-up and its log read after the application's own use of it.
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    ASSERT_TRUE(dll_->loaded());
    dll_->configure("editor", 1);
    // The vendor request checks and the "op 24" check read their lines from this log.
    dll_->configure("logDispatch", 1);
  }
  void TearDown() override {
    dll_.reset();
    SondrelApplication::setParts(nullptr);
    clearSettings();
    GShellLauncher::install(nullptr);
    FModalSeam::install(nullptr);
    folders_.reset();
    // The mode is static in the manager and the ReWire test leaves it on, so it is reset here for
    // the next test.
    KzoPluginManager::setRewireMode(false);
    window_test_support::deletePlacement();
  }
  static void clearSettings() {
    FDefaultPool& pool = FDefaultPool::global();
    // "sondrel" and "Sondrel" are two groups: the first holds tempo, meter and the hybrid setting,
    // the second the first-start flag. This empties the pool, not the file, so a test can call it
    // between two runs to make the second one depend on what was written to disk.
    for (const char* group : {"sondrel", "Sondrel", "SondrelAudio", "SondrelMidi"}) pool.removeGroup(group, 0);
    CmText routing;
    // The name of this group depends on the plug-in and the driver, so it is asked for rather than
    // spelled out.
    SondrelRouting::groupName("kzo_test_plugin", kDriverName, routing);
    pool.removeGroup(routing.text(), 0);
  }
  // Runs the application's loop; body runs inside it after start-up. The loop ends when the
  // body (or start-up) asks to quit; after the body the quit question is answered "Quit".
  void run(const std::function<void(SondrelApplication&)>& body) {
    // Declared before the application is made, as the application keeps a pointer to it until the
    // loop is over.
    Runner runner;
    auto* app = new StepsApplication(kAppName, &runner);
    // Has to come after the constructor, which would replace it, and before app->run(), which
    // reads and writes the settings.
    FStandardFolders::install(folders_.get());  // the controller installed its own
    FakeSystem system;
    // A loop that never ends would hang the test: after many clock reads it is asked to quit.
    int reads = 0;
    system.onRead = [&](FakeSystem&) {
      // Equality rather than "at least" makes the request go out once, at read 50000, however long
      // the shut-down takes afterwards.
      if (++reads == 50000) app->getController()->requestQuit();
    };
    app->getController()->setSystem(&system);
    runner.body = [&] {
      if (body) body(*app);
      // Set after the body so that a body that left the answer at 2, "Cancel", cannot keep the
      // loop alive. The quit below follows even when an ASSERT ended the body early.
      answers_.quitAnswer = 1;
      select(*app, UApplication::kQuit);
    };
    // Returns when the loop has ended. The settings tests rely on the file having been written by
    // then.
    app->run();
    // Both results are copied out before the application is released below.
    bodyRan_ = runner.ran;
    startFailed_ = app->hasStartFailed();
    // An undelivered message would still point to the local runner. The messenger may be gone
    // already, hence the check for null.
    if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(&runner);
    // The fake system is a local of this function, so the controller must let go of it before the
    // scope ends.
    app->getController()->setSystem(nullptr);
    app->release();
  }
  std::string takeDispatch(const char* prefix) {
    std::string lines;
    // Ends each line with a newline, as vendorLine does. Several requests can then be compared as
    // one string, which checks their order and that no other came between.
    for (const std::string& line : dll_->takeLines(prefix)) lines += line + "\n";
    return lines;
  }

  static zepo_test_support::RegistryHold* hold_;
  std::unique_ptr<test_files::TempSettingsFolders> folders_;
  std::unique_ptr<TestPluginDll> dll_;
  Answers answers_;
  Launcher launcher_;
  // This and startFailed_ describe the latest run only; each call of run() overwrites them.
  bool bodyRan_ = false;
  bool startFailed_ = false;
};

zepo_test_support::RegistryHold* SondrelApp::hold_ = nullptr;

// A vendor request as the test plug-in logs it: "op 50 <'stCA'> <request> <argument>".
std::string vendorLine(const char (&request)[5], int argument) {
  // Taking the request as a five-char array admits exactly four characters and the terminator, so
  // a code of the wrong length does not compile. In these tests the "?" queries carry argument 0
  // and the "S" actions carry 1.
  return "op 50 " + std::to_string(kzo::fourCC("stCA")) + " " + std::to_string(kzo::fourCC(request)) + " " +
         std::to_string(argument) + "\n";
}

TEST_F(SondrelApp, FirstStartOpensPreferencesOnceAndStartsAudioOnTheStoredDriver) {
  dll_->configure("answer50", 1);
  // Stored before the start, so the started driver can be compared with a known name instead of
  // whichever one is found first.
  FDefaultPool::global().getGroup("SondrelAudio", 0, true)->setString("ZEPO Driver", kDriverName);
  run([&](SondrelApplication& app) {
    ASSERT_NE(app.getPlugin(), nullptr);
    EXPECT_STREQ(app.getPlugin()->getName(), "kzo_test_plugin");
    ASSERT_NE(app.getPlugin()->getEditorWindow(), nullptr);
    EXPECT_FALSE(app.isRewireMode());
    // The list is compared whole: the panel was opened once, reported no mixer and was taken down,
    // and no plug-in was attached to it.
    EXPECT_EQ(gParts.calls, (Lines{"open", "close", "destroy"})) << "no mixer: the panel goes";
    ASSERT_NE(app.getAudioBridge(), nullptr);
    ASSERT_NE(app.getAudioDevice(), nullptr);
    EXPECT_TRUE(app.getAudioDevice()->isStarted());
    char driver[32] = {};
    EXPECT_TRUE(app.getAudioDevice()->getDriverName(driver, -1));
    EXPECT_STREQ(driver, kDriverName);
    EXPECT_NE(app.getMidiInput(), nullptr);
    EXPECT_EQ(app.getAudioBridge()->getMidiInput(), app.getMidiInput());
    EXPECT_TRUE(answers_.alerts.empty());
    EXPECT_EQ(gParts.dialogsMade, 1) << "the first start opens Preferences";
    EXPECT_NE(app.getSetupDialog(), nullptr);
    // The flag is already set while the program runs, not just at quit.
    EXPECT_EQ(storedInt("Sondrel", "First Start", 0), 1);
    EXPECT_EQ(storedInt("sondrel", "First Start", 0), 0) << "the two groups stay apart";
    select(app, SondrelApplication::kPreferences);
    EXPECT_EQ(gParts.dialogsMade, 1) << "an open dialog is only brought to the front";
    ASSERT_NE(app.getSetupDialog(), nullptr);
    app.getSetupDialog()->close();
    EXPECT_EQ(app.getSetupDialog(), nullptr) << "a closed dialog is forgotten";
    select(app, SondrelApplication::kPreferences);
    EXPECT_EQ(gParts.dialogsMade, 2) << "and the next command opens a new one";
    // This second dialog is left open on purpose, so the shut-down runs with Preferences still
    // showing.
    EXPECT_NE(app.getSetupDialog(), nullptr);
  });
  EXPECT_TRUE(bodyRan_);
  EXPECT_TRUE(answers_.modals.empty()) << "no document options: the player has no documents";
  // One entry means the question came once, although the loop checks for quitting again after the
  // answer.
  EXPECT_EQ(answers_.questions, (Lines{"Do you want to quit Rx Sondrel Standalone? [Quit/Cancel]"}));
  EXPECT_EQ(storedInt("Sondrel", "First Start", 0), 1);
  FDefaults* audio = FDefaultPool::global().getGroup("SondrelAudio", 0, false);
  ASSERT_NE(audio, nullptr);
  EXPECT_STREQ(audio->getString("ZEPO Driver"), kDriverName) << "stored as the bridge went";
  CmText routing;
  SondrelRouting::groupName("kzo_test_plugin", kDriverName, routing);
  EXPECT_NE(FDefaultPool::global().getGroup(routing.text(), 0, false), nullptr) << routing.text();

  // The second start: the stored file is read, Preferences stay closed.
  clearSettings();
  // The pool was emptied above, so the flag and the driver seen in this run can come only from the
  // file that the first run wrote.
  gParts.dialogsMade = 0;
  run([&](SondrelApplication& app) {
    EXPECT_EQ(storedInt("Sondrel", "First Start", 0), 1);
    EXPECT_EQ(gParts.dialogsMade, 0);
    EXPECT_EQ(app.getSetupDialog(), nullptr);
    ASSERT_NE(app.getAudioDevice(), nullptr);
    EXPECT_TRUE(app.getAudioDevice()->isStarted());
  });
  EXPECT_TRUE(bodyRan_);
}

TEST_F(SondrelApp, MenusFollowThePluginsAnswersAndTheirCommandsReachTheirTargets) {
  dll_->configure("answer50", 1);
  // Marks the start as a later one, so no Preferences dialog is made and dialogsMade can be
  // expected to stay 0.
  FDefaultPool::global().getGroup("Sondrel", 0, true)->setInt("First Start", 1);
  FDefaults* transport = FDefaultPool::global().getGroup("sondrel", 0, true);
  // These three values must arrive in the plug-in's time information: 100 becomes a tempo of
  // 100.0, and 3 with 8 becomes a 3/8 meter.
  transport->setInt("Tempo", 100);
  transport->setInt("SigNumerator", 3);
  transport->setInt("SigDenominator", 8);
  run([&](SondrelApplication& app) {
    const KzoTimeInfo& time = KzoPluginManager::timeInfo();
    EXPECT_EQ(time.tempoBpm, 100.0);
    EXPECT_EQ(time.meterNumerator, 3);
    EXPECT_EQ(time.meterDenominator, 8);
    ASSERT_NE(app.getAudioBridge(), nullptr);
    EXPECT_EQ(time.frameRate, app.getAudioBridge()->getSampleRate()) << "the driver's rate";
    KzoPlugEditorWind* editor = app.getPlugin() ? app.getPlugin()->getEditorWindow() : nullptr;
    ASSERT_NE(editor, nullptr);
    HMENU bar = GetMenu(static_cast<HWND>(editor->getNativeWindow()));
    ASSERT_NE(bar, nullptr) << "the bar moved to the editor window";
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    // Shown: the bar lies right above the editor's content, File and Help laid out in it.
    HWND editorNative = static_cast<HWND>(editor->getNativeWindow());
    POINT contentTop{0, 0};
    // Menu bar rectangles are in screen coordinates, so the client origin is converted before the
    // two are compared.
    ClientToScreen(editorNative, &contentTop);
    // Item 0 is the bar as a whole; 1 and 2 are its first and second entries, File and Help. An
    // empty rectangle would mean the bar exists but is not laid out.
    for (LONG item : {0L, 1L, 2L}) {
      MENUBARINFO shown{};
      shown.cbSize = sizeof shown;
      ASSERT_TRUE(GetMenuBarInfo(editorNative, LONG(OBJID_MENU), item, &shown)) << item;
      EXPECT_GT(shown.rcBar.right - shown.rcBar.left, 0) << item;
      EXPECT_GT(shown.rcBar.bottom - shown.rcBar.top, 0) << item;
      if (item == 0) {
        EXPECT_NEAR(shown.rcBar.bottom, contentTop.y, 1) << "the bar ends where the content starts";
      }
    }
    UMenu* file = app.getFileMenu();
    UMenu* help = app.getHelpMenu();
    const UKeyCode ctrlF1(0, 40, UKeyCode::kCtrl), ctrlS('S', 0, UKeyCode::kCtrl), ctrlO('O', 0, UKeyCode::kCtrl),
        ctrlR('R', 0, UKeyCode::kCtrl), ctrlQ('Q', 0, UKeyCode::kCtrl);
    // The order is part of the check. "Save as Default Bank" is in the list because the plug-in
    // answers 1 to the vendor query about it; the second half of this test shows the menu without
    // it.
    const std::vector<NativeItem> fileItems{
        expected(file, 1001, "Preferences...", &ctrlF1),
        kSeparator,
        expected(file, 1002, "Save Program...", &ctrlS),
        expected(file, 1003, "Load Program...", &ctrlO),
        expected(file, 1004, "Save Bank...", nullptr),
        expected(file, 1005, "Save as Default Bank", nullptr),
        expected(file, 1006, "Load Bank...", nullptr),
        kSeparator,
        expected(file, 1008, "Reset MIDI", &ctrlR),
        kSeparator,
        expected(file, 7, "Quit", &ctrlQ),
    };
    EXPECT_EQ(nativeItems(GetSubMenu(bar, 0)), fileItems);
    // Help and About also depend on the plug-in's answers, while the three web links are there
    // either way.
    const std::vector<NativeItem> helpItems{
        expected(help, 1013, "Help...", nullptr),
        kSeparator,
        expected(help, 1010, "Quorvanix Home Page", nullptr),
        expected(help, 1011, "Users Forum", nullptr),
        expected(help, 1012, "Product Updates", nullptr),
        kSeparator,
        expected(help, 16, "About kzo_test_plugin", nullptr),
    };
    EXPECT_EQ(nativeItems(GetSubMenu(bar, 1)), helpItems);
    char title[64] = {};
    // Read directly rather than through nativeItems, so that the access marks stay visible in the
    // comparison.
    GetMenuStringA(bar, 0, title, sizeof title, MF_BYPOSITION);
    EXPECT_STREQ(title, "&File");
    GetMenuStringA(bar, 1, title, sizeof title, MF_BYPOSITION);
    EXPECT_STREQ(title, "&Help");
    ASSERT_NE(file->findItemByName("preferences item"), nullptr);
    EXPECT_EQ(file->findItemByName("preferences item")->getItemTag(), 1001);
    ASSERT_NE(help->findItemByName("about item"), nullptr);
    EXPECT_EQ(help->findItemByName("about item")->getItemTag(), 16);
    for (UMenuItem* item : file->items()) {
      if (!item->isSeparator()) {
        // Commands work only if they are sent to the application, so an item added with another
        // receiver fails here by name.
        EXPECT_EQ(item->getReceiver(), &app) << item->getTitle();
      }
    }

    // The web links go to the shell, in order.
    for (int32_t tag : {1010, 1011, 1012}) select(app, tag);
    EXPECT_EQ(launcher_.opened, (Lines{std::string("open ") + SondrelApplication::kHomePageAddress,
                                       std::string("open ") + SondrelApplication::kForumAddress,
                                       std::string("open ") + SondrelApplication::kUpdatesAddress}));

    // Vendor actions: answered 1, nothing else happens.
    dll_->takeLog();
    // The log was emptied just before, so the comparison below holds these three commands alone:
    // about, default bank, help, in the order they are selected.
    select(app, 16);
    select(app, 1005);
    select(app, 1013);
    EXPECT_EQ(takeDispatch("op 50"), vendorLine("SAbo", 1) + vendorLine("SADB", 1) + vendorLine("SHel", 1));
    EXPECT_TRUE(answers_.modals.empty()) << "the plug-in showed its own about box";

    // Answered 0: the about command falls back to the framework's box.
    dll_->configure("answer50", 0);
    select(app, 16);
    EXPECT_EQ(answers_.modals, (Lines{"UAboutDialog"}));

    // The same start-up steps with a plug-in that answers nothing: only the web links, no
    // default-bank item.
    help->removeAllItems();
    // Taken out by hand so that its absence at the end of this step proves addDefaultBankItem did
    // not add it again.
    file->removeItem(file->findItemByTag(1005));
    // Empties the log of the about request above, which would otherwise stand before the three
    // queries.
    dll_->takeLog();
    app.buildHelpMenu();
    app.addDefaultBankItem();
    // Each query goes out even though the one before was answered 0, and the order is fixed: help,
    // about, default bank.
    EXPECT_EQ(takeDispatch("op 50"), vendorLine("?Hel", 0) + vendorLine("?Abo", 0) + vendorLine("?ADB", 0));
    // With neither a help nor an about item there are no separators either, just the three links.
    EXPECT_EQ(nativeItems(GetSubMenu(bar, 1)),
              (std::vector<NativeItem>{expected(help, 1010, "Quorvanix Home Page", nullptr),
                                       expected(help, 1011, "Users Forum", nullptr),
                                       expected(help, 1012, "Product Updates", nullptr)}));
    EXPECT_EQ(file->findItemByTag(1005), nullptr);

    // The quit question: "Cancel" keeps running and asks again next time.
    answers_.quitAnswer = 2;
    select(app, UApplication::kQuit);
    // The refused quit leaves no mark behind, so the later quit from run() has to ask again. That
    // gives the two questions counted after the loop.
    EXPECT_FALSE(app.isQuitConfirmed());
    EXPECT_FALSE(app.getController()->isQuitting());
  });
  EXPECT_TRUE(bodyRan_);
  EXPECT_EQ(answers_.questions.size(), 2u) << "Cancel, then Quit; the loop's own check does not ask again";
  EXPECT_EQ(gParts.dialogsMade, 0) << "not the first start";
}

TEST_F(SondrelApp, WithoutADriverTheFailureIsToldAndTheProgramKeepsRunning) {
  // SetUp has just registered the drivers, and the next test's SetUp registers them again, so the
  // removal lasts for this test.
  zepo_test_support::unregisterDrivers();
  run([&](SondrelApplication& app) {
    EXPECT_EQ(answers_.alerts, (Lines{"Audio Engine could not be started !"}));
    EXPECT_FALSE(app.getController()->isQuitting());
    ASSERT_NE(app.getPlugin(), nullptr);
    EXPECT_NE(app.getPlugin()->getEditorWindow(), nullptr);
    EXPECT_NE(app.getAudioBridge(), nullptr) << "kept for Preferences to pick another driver";
    ASSERT_NE(app.getAudioDevice(), nullptr);
    // The device object exists but is not started, so Preferences has something to work on when
    // another driver is picked.
    EXPECT_FALSE(app.getAudioDevice()->isStarted());
    EXPECT_EQ(gParts.dialogsMade, 1) << "the first start still opens Preferences";
  });
  EXPECT_TRUE(bodyRan_);
  FDefaults* audio = FDefaultPool::global().getGroup("SondrelAudio", 0, false);
  // Either form of "nothing stored" is accepted: no group at all, or a group without the driver
  // entry.
  EXPECT_TRUE(!audio || !audio->getString("ZEPO Driver")) << "no driver, nothing stored";
}

TEST_F(SondrelApp, AStoredDriverThatIsGoneGivesWayToAnotherOne) {
  FDefaultPool::global().getGroup("SondrelAudio", 0, true)->setString("ZEPO Driver", "Gone Driver");
  FDefaultPool::global().getGroup("Sondrel", 0, true)->setInt("First Start", 1);
  run([&](SondrelApplication& app) {
    EXPECT_TRUE(answers_.alerts.empty());
    ASSERT_NE(app.getAudioDevice(), nullptr);
    EXPECT_TRUE(app.getAudioDevice()->isStarted());
    char driver[32] = {};
    EXPECT_TRUE(app.getAudioDevice()->getDriverName(driver, -1));
    // Which driver takes over is left open. The test asks only that one started and that it is not
    // the stored name.
    EXPECT_STRNE(driver, "Gone Driver");
  });
  EXPECT_TRUE(bodyRan_);
}

// The first bytes of a file, written beside the test program under another name; the path.
std::string truncatedCopy(const std::string& unixPath, const char* name, size_t bytes) {
  std::string folder, file;
  // The path is split into a folder that can be put directly before a file name, as both uses
  // below do.
  plugin_host_support::splitPath(unixPath, folder, file);
  std::string content;
  if (FILE* in = std::fopen((folder + file).c_str(), "rb")) {
    content.resize(bytes);
    // The string is first sized for the request and then cut to what was read, so a shorter source
    // leaves a shorter string and is noticed at the end.
    content.resize(std::fread(&content[0], 1, bytes, in));
    std::fclose(in);
  }
  const std::string path = folder + name;
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
  }
  // Empty when the source could not be opened or holds fewer than the requested bytes. The caller
  // asserts on this, since a complete copy would load and not test anything.
  return content.size() == bytes ? path : std::string();
}

TEST_F(SondrelApp, APluginThatDoesNotComeUpIsNamedWithItsPathAndTheStartFails) {
  std::string folder, name;
  plugin_host_support::splitPath(RX_TEST_PLUGIN_DLL, folder, name);
  // The first 4096 bytes give a file that is found but cannot be loaded, which separates that
  // message from "not found".
  const std::string truncated = truncatedCopy(RX_TEST_PLUGIN_DLL, "rx_truncated_plugin.dll", 4096);
  ASSERT_FALSE(truncated.empty());
  std::string noEntryFolder, noEntryName;
  plugin_host_support::splitPath(RX_TEST_PLUGIN_NOENTRY_DLL, noEntryFolder, noEntryName);
  struct Case {
    std::string folder, program;  // where the program is and its file name
    const char* setting;          // of the test plug-in; empty: none
    std::string alert;
  };
  // The plug-in is looked for in the program's folder under the program's name with ".dll" in
  // place of ".exe": "rx_truncated_plugin.exe" leads to "rx_truncated_plugin.dll". The stem is cut
  // off here to build program names that lead to the real test plug-ins.
  const std::string stem = name.substr(0, name.rfind('.'));
  const std::string noEntryStem = noEntryName.substr(0, noEntryName.rfind('.'));
  const Case cases[] = {
      {folder, "no_such_plugin.exe", "", "Plugin \"" + folder + "no_such_plugin.dll\" not found!"},
      {folder, "rx_truncated_plugin.exe", "", "Plugin \"" + truncated + "\" could not be loaded!"},
      {noEntryFolder, noEntryStem + ".exe", "",
       "Plugin \"" + noEntryFolder + noEntryName + "\" has no plug-in entry!"},
      {folder, stem + ".exe", "throwOnStart", "Plugin \"" + folder + name + "\" could not be started!"},
      {folder, stem + ".exe", "refuseStart", "Plugin \"" + folder + name + "\" could not be started!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alert);
    KzoPluginManager::setProgramLocation(c.folder.c_str(), c.program.c_str());
    // Used by the last two cases, where the plug-in loads and then throws or refuses. The user
    // sees the same message for both.
    if (*c.setting) dll_->configure(c.setting, 1);
    answers_.alerts.clear();
    KzoPlugin* loaded = nullptr;
    run([&](SondrelApplication& app) { loaded = app.getPlugin(); });
    // Switched off at once, so that the refusal case is not decided by the throw of the case
    // before it.
    if (*c.setting) dll_->configure(c.setting, 0);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(answers_.alerts, (Lines{c.alert}));
    EXPECT_TRUE(startFailed_) << "the program's exit code";
    EXPECT_TRUE(answers_.questions.empty()) << "nothing to ask without an editor";
    EXPECT_EQ(gParts.dialogsMade, 0);
    // A failed start does not use up the first start, so Preferences will still open once the
    // plug-in comes up.
    EXPECT_EQ(storedInt("Sondrel", "First Start", 0), 0);
  }
  // The location is static in the manager and would otherwise point later tests at the last case's
  // program.
  KzoPluginManager::setProgramLocation(nullptr, nullptr);
  DeleteFileA(truncated.c_str());
}

TEST_F(SondrelApp, ReWireModeMarksTheTitlesAndStartsNoAudio) {
  struct Case {
    int32_t hybrid;
    const char* suffix;
  };
  for (const Case& c : {Case{0, " (ReWire Slave Mode)"}, Case{1, " (Hybrid ReWire Slave Mode)"}}) {
    SCOPED_TRACE(c.suffix);
    // A start of its own: no settings file of the case before (the old folder goes first: the
    // new one has the same name).
    folders_.reset();
    folders_.reset(new test_files::TempSettingsFolders("RxSondrelApp"));
    FModalSeam::install(&answers_);
    gParts = PartsLog();
    // Must follow the fresh log, which resets it to false. It makes openPanel report a running
    // mixer, and with that the application enters ReWire mode.
    gParts.mixerRunning = true;
    // 0 gives the plain ReWire suffix and no MIDI input; 1 gives the hybrid suffix and a MIDI
    // input.
    FDefaultPool::global().getGroup("sondrel", 0, true)->setInt("HybridRewireMode", c.hybrid);
    answers_.questions.clear();
    run([&](SondrelApplication& app) {
      EXPECT_TRUE(app.isRewireMode());
      EXPECT_TRUE(KzoPluginManager::isRewireMode());
      // No "close" or "destroy" here: with a mixer running the panel stays and gets the plug-in
      // attached.
      EXPECT_EQ(gParts.calls, (Lines{"open", "attach kzo_test_plugin"}));
      KzoPlugEditorWind* editor = app.getPlugin() ? app.getPlugin()->getEditorWindow() : nullptr;
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(std::string(editor->getName().text()), std::string("kzo_test_plugin.dll") + c.suffix);
      EXPECT_EQ(app.getAudioBridge(), nullptr);
      EXPECT_EQ(app.getAudioDevice(), nullptr);
      EXPECT_EQ(app.getMidiInput() != nullptr, c.hybrid == 1) << "MIDI input only in the hybrid mode";
      // No first-start flag was stored, so it is the mode that keeps the dialog from opening.
      EXPECT_EQ(gParts.dialogsMade, 0) << "no first-start Preferences in ReWire mode";
      select(app, SondrelApplication::kPreferences);
      ASSERT_NE(app.getSetupDialog(), nullptr);
      EXPECT_EQ(std::string(app.getSetupDialog()->getName().text()), std::string("Preferences") + c.suffix);
      // In the plain mode there is no MIDI input object, and the command has to cope with that.
      select(app, SondrelApplication::kResetMidi);  // without MIDI input: nothing
    });
    EXPECT_TRUE(bodyRan_);
    EXPECT_EQ(gParts.calls.back(), "destroy") << "the panel closes and goes at shut-down";
    EXPECT_EQ(gParts.calls[gParts.calls.size() - 2], "close");
  }
}

// A "Defaults" file that does not read whole: the user is told once, what could be read is
// used, a copy of the damaged file stays beside the fresh one the quit writes, and the next
// start reads the fresh one without a word.
TEST_F(SondrelApp, ADamagedSettingsFileIsKeptBesideAFreshOneAndTold) {
  FDefaultPool::global().getGroup("SondrelAudio", 0, true)->setString("ZEPO Driver", kDriverName);
  FDefaultPool::global().getGroup("Sondrel", 0, true)->setInt("First Start", 1);
  FDefaultPool::global().getGroup("sondrel", 0, true)->setInt("Tempo", 97);
  // A run without steps, to let the application write a complete file. The damaged versions below
  // are cut from it, so they follow the real layout.
  run(nullptr);
  ASSERT_TRUE(bodyRan_);
  const std::string defaults = folders_->user + "Defaults.xml";
  const std::string damagedCopy = folders_->user + "Defaults (damaged).xml";
  const std::string whole = fileText(defaults);
  ASSERT_GT(whole.size(), 200u) << defaults;
  // Cut inside the last groups: "Sondrel" ("First Start") lies before the cut.
  const size_t cut = whole.find("\"Tempo\"");
  // The next checks secure the layout the cases depend on: the whole "Sondrel" item, with its
  // closing tag, lies before the cut. If the groups were written in another order, keepsFirstStart
  // would be wrong and the test would stop here instead.
  ASSERT_NE(cut, std::string::npos) << whole;
  ASSERT_LT(whole.find("value=\"Sondrel\""), cut);
  ASSERT_LT(whole.find("</item>", whole.find("value=\"Sondrel\"")), cut);
  std::string noise(1500, '\0');
  uint32_t seed = 96;
  // A fixed generator, so the noise is the same on every run. The arithmetic wraps at 32 bits and
  // the top byte is used: the first step turns 96 into 1173698623, whose top byte is 69, the
  // letter E.
  for (char& c : noise) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
  struct Case {
    const char* what;
    std::string bytes;
    bool keepsFirstStart;  // read before the damage: no first-start Preferences
  };
  // Searches from the "Sondrel" value onwards and cuts in front of an item's indentation, so no
  // tag is split. A failed search gives the largest size value, which the next check catches as
  // well.
  const size_t between = whole.find("      <item>", whole.find("value=\"Sondrel\""));
  ASSERT_LT(between, whole.size());
  const Case cases[] = {{"cut inside an element", whole.substr(0, cut), true},
                        {"cut between elements", whole.substr(0, between), true},
                        {"random bytes", noise, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the copy left by the case before, so the one compared below must come from this run.
    DeleteFileA(damagedCopy.c_str());
    ASSERT_TRUE(writeFile(defaults, c.bytes));
    clearSettings();
    answers_.alerts.clear();
    gParts.dialogsMade = 0;
    run(nullptr);
    EXPECT_TRUE(bodyRan_);
    ASSERT_EQ(answers_.alerts.size(), 1u);
    EXPECT_EQ(answers_.alerts[0], "The settings file \"Defaults\" is damaged; what could be read of it is used.\n"
                                  "A copy of the damaged file was kept as \"" + damagedCopy + "\".");
    // Both cut files still yield the first-start flag, so no dialog opens. From the noise nothing
    // can be read, and the program behaves as on a first start.
    EXPECT_EQ(gParts.dialogsMade, c.keepsFirstStart ? 0 : 1);
    EXPECT_EQ(fileText(damagedCopy), c.bytes) << "the damaged file, kept as it was";
    FAttributes fresh;
    EXPECT_TRUE(loadAttributesFromSettingsFile("Defaults", "Defaults", fresh)) << "the quit wrote a whole file";

    // The next start reads the fresh file and says nothing.
    clearSettings();
    answers_.alerts.clear();
    run(nullptr);
    EXPECT_TRUE(answers_.alerts.empty());
    // A start with a good file leaves the kept copy alone, so the user can still get at it later.
    EXPECT_EQ(fileText(damagedCopy), c.bytes);
  }
}

// Save Program and Save Bank from the menu where the file cannot be written: the message names
// the file, the dialog comes again, and an earlier file stays whole; a damaged program is told
// and loads nothing.
TEST_F(SondrelApp, FileCommandsTellWhatWasNotSavedOrLoaded) {
  FDefaultPool::global().getGroup("Sondrel", 0, true)->setInt("First Start", 1);
  char temp[MAX_PATH];
  // GetTempPathA returns a path that ends in a backslash, so file names can be appended directly.
  GetTempPathA(MAX_PATH, temp);
  const std::string blocker = std::string(temp) + "rx_app_blocker";
  const std::string earlier = std::string(temp) + "rx_app_earlier.fxp";
  ASSERT_TRUE(writeFile(blocker, "a file where a folder would be"));
  run([&](SondrelApplication& app) {
    for (int32_t command : {int32_t(SondrelApplication::kSaveProgram), int32_t(SondrelApplication::kSaveBank)}) {
      SCOPED_TRACE(command);
      // The blocker is a file, so nothing can be created below it. This makes the save fail
      // without depending on access rights.
      const std::string unwritable = blocker + "\\folder\\saved.fxp";
      answers_.alerts.clear();
      answers_.fileDialogs = 0;
      // One path only: it fails to save, the dialog comes again, finds the list empty and is
      // cancelled, which ends the command.
      answers_.files = {unwritable};
      select(app, command);
      EXPECT_EQ(answers_.fileDialogs, 1);
      ASSERT_EQ(answers_.alerts.size(), 1u);
      // Searching backwards from position 0 tests for a prefix. The reason after the colon is left
      // out of the comparison.
      EXPECT_EQ(answers_.alerts[0].rfind("The file \"" + unwritable + "\" could not be saved: ", 0), 0u)
          << answers_.alerts[0];
      EXPECT_TRUE(answers_.files.empty()) << "the dialog came again and was cancelled";

      // Over an earlier file held open elsewhere: it stays whole.
      ASSERT_TRUE(writeFile(earlier, "earlier"));
      // Sharing for reading only means that, while this handle is open, the file can be neither
      // written nor replaced nor deleted by the save.
      HANDLE held = CreateFileA(earlier.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      answers_.alerts.clear();
      answers_.files = {earlier};
      select(app, command);
      // Closed before the checks, since the handle would also stop the deletion below and the next
      // round's write.
      CloseHandle(held);
      ASSERT_EQ(answers_.alerts.size(), 1u);
      EXPECT_NE(answers_.alerts[0].find("The earlier file is unchanged."), std::string::npos) << answers_.alerts[0];
      EXPECT_EQ(fileText(earlier), "earlier");
      // The save works through a temporary file beside the target, and a failed one must not leave
      // it behind.
      EXPECT_FALSE(fileThere(std::string(temp) + "~rx_app_earlier.fxp.tmp"));
      DeleteFileA(earlier.c_str());
    }
    // A damaged program: told, nothing loaded.
    ASSERT_TRUE(writeFile(earlier, "CcnK damaged"));
    answers_.alerts.clear();
    answers_.files = {earlier};
    // Empties the log, so an "op 24" line found below could come only from this load command.
    dll_->takeLog();
    select(app, SondrelApplication::kLoadProgram);
    EXPECT_EQ(answers_.alerts,
              (Lines{"\"" + earlier + "\" is not a program of kzo_test_plugin, or it is damaged. Nothing was loaded."}));
    // The damaged file is turned down before any of its data is handed to the plug-in, so the
    // current sound is untouched.
    EXPECT_TRUE(dll_->takeLines("op 24").empty());
    DeleteFileA(earlier.c_str());
  });
  EXPECT_TRUE(bodyRan_);
  DeleteFileA(blocker.c_str());
}

}  // namespace sondrel_app_tests
