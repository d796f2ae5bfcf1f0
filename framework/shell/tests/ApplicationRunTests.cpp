// The application's run: start-up hooks, the start-window wait on a scripted clock, startup's
// steps, the command line, a second start's hand-over, the default menus (read back from the
// native menu) and skin files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/editing/FileDrop.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/lists/Preferences.h"
#include "framework/shell/Application.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace application_run_tests {

using window_test_support::appName;
using window_test_support::FakeSystem;

// Alerts are recorded and answered at once.
class AlertSeam : public FModalSeam {
 public:
  // Installing null on destruction takes the seam away instead of restoring an earlier one, so two
  // of these must not be nested.
  AlertSeam() { FModalSeam::install(this); }
  ~AlertSeam() { FModalSeam::install(nullptr); }
  // Nothing is shown. A null message is stored as an empty text, so the size of the list still
  // counts that alert.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::vector<std::string> alerts;
};

// An application that records what it is asked to open and when its start window closes, and
// whose loop ends after its first act.
class TestApp : public UApplication {
 public:
  // The fake system is a member, built after the base class, so it can be handed to the controller
  // no earlier than in this body.
  explicit TestApp(int mode = UController::kSingleFrame, bool deferFrameShow = false)
      : UApplication(mode, appName(), deferFrameShow) {
    getController()->setSystem(&system);
  }
  // The member system is destroyed before the base destructor runs. The controller has to let go
  // of it here, or it would keep a pointer to a dead object during the base's teardown.
  ~TestApp() override {
    if (getController()) getController()->setSystem(nullptr);
  }
  // Opens nothing and reports success, so the tests can use paths that don't exist. Null is logged
  // as "(null)" and an empty text as nothing after the colon, which keeps the two apart.
  bool openFile(const char* path) override {
    log.push_back(std::string("open:") + (path ? path : "(null)"));
    return true;
  }
  // Logs first and then passes on, because the tests also check that the window was really closed
  // and forgotten.
  void closeStartWindow() override {
    log.push_back("close");
    UApplication::closeStartWindow();
  }
  // The base startup runs first, so the tick count and the menu bar state are those after its
  // steps. The quit request then lets run() return. If startup is not reached, startupTicks keeps
  // its 0, which the aborted run checks.
  void startup() override {
    UApplication::startup();
    startupTicks = system.ticks;
    menuBarInstalled = false;
    if (auto* bar = dynamic_cast<UMenuBar*>(getController()->getMenuBar()))
      menuBarInstalled = bar->isInstalled();
    getController()->requestQuit();
  }
  // Counts the questions as well as answering them, so a test can tell a load that was refused
  // here from one that failed before the application was asked.
  bool acceptSkin() override {
    ++acceptAsked;
    return accept;
  }

  FakeSystem system;
  std::vector<std::string> log;
  uint32_t startupTicks = 0;
  bool menuBarInstalled = false;
  bool accept = true;
  int acceptAsked = 0;
};

// A start window the test owns; its close is recorded.
class StartWindow : public UWindow {
 public:
  StartWindow() : UWindow(URect(0, 0, 300, 200), "start", kDocumentPlane) {}
  void close() override {
    ++closed;
    UWindow::close();
  }
  int closed = 0;
};

// The start-window hook is a free function without state of its own, so a test passes it the
// window and the clock through these globals. TearDown clears both pointers, as they point into
// objects on the test's stack.
StartWindow* gStartWindow = nullptr;
uint32_t gStartTicks = 0;
FakeSystem* gSystem = nullptr;

// Notes the clock at the moment the window is asked for, which is where the measured wait begins.
// With no window set it returns null, the case of a program without a start window.
UWindow* makeStartWindow(UApplication&) {
  gStartTicks = gSystem ? gSystem->ticks : 0;
  return gStartWindow;
}

class ApplicationRun : public ::testing::Test {
 protected:
  // The command line is static and is read during the run, so it is emptied here before a test
  // builds its application. Tests that need one set it themselves afterwards.
  void SetUp() override {
    registerFrameworkShell();
    UController::setApplicationName(appName());
    UController::setCommandLine("");
  }
  // The command line and both sets of hooks are static. Left in place, they would reach the next
  // test's application, and the start-window hook would go on being called.
  void TearDown() override {
    UController::setCommandLine("");
    UApplication::setAboutHooks({});
    UApplication::setSkinHooks({});
    gStartWindow = nullptr;
    gSystem = nullptr;
  }
  // As a member, the seam is in place before SetUp and until after TearDown, so it also catches
  // alerts raised while an application in a test body is destroyed.
  AlertSeam seam_;
};

// What the start-up hooks saw.
std::vector<std::string> gHookLog;
// A hook's return value decides whether the start goes on: true here and in the next two, false in
// failingHook.
bool preHook() {
  gHookLog.push_back("pre");
  return true;
}
bool initHook() {
  // The preference hooks among the initialisers need the manager.
  gHookLog.push_back(GPreferenceManager::get() ? "init+prefs" : "init");
  return true;
}
// Notes whether the desktop's file opener is already set, which shows that the framework's own
// set-up comes before the post-initialisers.
bool postHook() {
  gHookLog.push_back(UDesktopDrop::getFileOpener() ? "post+opener" : "post");
  return true;
}
bool failingHook() {
  gHookLog.push_back("fail");
  return false;
}

// The hook objects are created with new and not deleted here. Their constructors put them in the
// lists, and the lists are null again after the run, so a second run would not call them again.
TEST_F(ApplicationRun, RunsTheStartUpHooksInOrderWithThePreferenceManagerAndTheFrameworksHooks) {
  gHookLog.clear();
  new FPreInitializer(&preHook, "test pre");
  new FInitializer(&initHook, "test init");
  new FPostInitializer(&postHook, "test post");
  TestApp app;
  ASSERT_FALSE(app.isStartAborted());
  app.run();
  EXPECT_FALSE(app.isStartAborted());
  EXPECT_EQ(gHookLog, (std::vector<std::string>{"pre", "init+prefs", "post+opener"}));
  EXPECT_EQ(getPreInitializerList(), nullptr);
  EXPECT_EQ(getInitializerList(), nullptr);
  EXPECT_EQ(getPostInitializerList(), nullptr);
  EXPECT_TRUE(app.menuBarInstalled) << "startup installs the menu bar";
  EXPECT_NE(UApplication::getWindowMover(), nullptr);
  ASSERT_NE(GPreferenceManager::get(), nullptr);
  // The framework's own hooks ran with the manager in place: their pages exist.
  const char* general[] = {"General", nullptr};
  const char* controls[] = {"Editing", "Controls", nullptr};
  EXPECT_NE(GPreferenceManager::get()->findCategory(general, false), nullptr);
  EXPECT_NE(GPreferenceManager::get()->findCategory(controls, false), nullptr);
}

// The post-initialiser is registered to prove that it is skipped: its "post" must be missing from
// the log. The start window is there because an aborted run has to close it too, although startup,
// which closes it in a normal run, is not reached.
TEST_F(ApplicationRun, AFailingInitialiserEndsTheRunWithoutMenuBarOrLoop) {
  gHookLog.clear();
  new FInitializer(&failingHook, "test failing");
  new FPostInitializer(&postHook, "test post");
  StartWindow window;
  gStartWindow = &window;
  UApplication::AboutHooks about;
  about.createStartWindow = &makeStartWindow;
  UApplication::setAboutHooks(about);
  TestApp app;
  gSystem = &app.system;
  app.run();
  EXPECT_TRUE(app.isStartAborted());
  EXPECT_EQ(gHookLog, std::vector<std::string>{"fail"}) << "no post-initialiser, no loop";
  EXPECT_EQ(window.closed, 1);
  EXPECT_EQ(app.getStartWindow(), nullptr);
  EXPECT_EQ(app.getController()->getMenuBar(), nullptr);
  EXPECT_EQ(app.startupTicks, 0u) << "startup never ran";
  EXPECT_EQ(getPostInitializerList(), nullptr) << "the hook lists are deleted";
}

// The start-window wait: at most 8000 ms, ended by a held button or modifier, none without a
// start window.
TEST_F(ApplicationRun, TheStartWindowWaitEndsAt8000MsOnAHeldButtonOrModifierAndAtOnceWithoutOne) {
  struct Case {
    const char* name;
    bool startWindow;
    int buttons;    // held from 100 ms on
    int modifiers;  // held from 100 ms on
    uint32_t atLeast, atMost;
  };
  // Without input the wait has to pass 8000 ms, so 8001 is the earliest end. The other cases press
  // at 100 ms and must end by 120. The 20 ms of slack leaves room for the steps in which the
  // scripted clock advances. The first case allows no wait at all.
  const Case cases[] = {
      {"no start window", false, 0, 0, 0, 0},
      {"no input", true, 0, 0, 8001, 8020},
      {"left button", true, 1, 0, 100, 120},
      {"right button", true, 4, 0, 100, 120},
      {"Ctrl", true, 0, 4, 100, 120},
      {"Shift", true, 0, 1, 100, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWindow window;
    gStartWindow = c.startWindow ? &window : nullptr;
    UApplication::AboutHooks about;
    about.createStartWindow = &makeStartWindow;
    UApplication::setAboutHooks(about);
    TestApp app;
    gSystem = &app.system;
    // The script below subtracts this value on each read of the system. It needs a base from this
    // case's own clock, even before the start-window hook writes it; one left from the previous
    // case would shift the 100 ms mark.
    gStartTicks = app.system.ticks;
    // The wait runs inside run(), where the test can't step in, so the input changes from within
    // the fake's reads. Until 100 ms have passed nothing is held. From then on the case's button
    // or modifier stays down.
    app.system.onRead = [&c](FakeSystem& system) {
      if (system.ticks - gStartTicks >= 100) {
        system.buttons = c.buttons;
        system.modifiers = c.modifiers;
      }
    };
    app.run();
    app.system.onRead = nullptr;
    // The end is taken after the base startup has finished, so the figure includes any time that
    // startup itself lets pass. The first case expects exactly 0, so startup may not advance the
    // clock.
    const uint32_t waited = app.startupTicks - gStartTicks;
    EXPECT_GE(waited, c.atLeast);
    EXPECT_LE(waited, c.atMost);
    // The count must be exactly 1: a window closed both at the end of the wait and again by
    // startup would show as 2.
    EXPECT_EQ(window.closed, c.startWindow ? 1 : 0);
    EXPECT_EQ(app.getStartWindow(), nullptr);
  }
}

TEST_F(ApplicationRun, StartupRunsItsStepsInOrderAndOpensOnlyTheQuotedPathOfTheCommandLine) {
  gHookLog.clear();
  StartWindow window;
  gStartWindow = &window;
  UApplication::AboutHooks about;
  about.createStartWindow = &makeStartWindow;
  UApplication::setAboutHooks(about);
  // The text between the quotes is the path, with its spaces kept. From this line openFile gets
  // C:\No Such Folder\song one.sdf, and -trailing text is dropped.
  UController::setCommandLine("\"C:\\No Such Folder\\song one.sdf\" -trailing text");
  TestApp app;
  gSystem = &app.system;
  new FPostInitializer(
      +[]() {
        gHookLog.push_back("post");
        return true;
      },
      "test order");
  app.run();
  // The hooks of the lower layers are in before the post-initialisers; then the start window
  // closes, the menu bar is installed and the command-line file opens.
  EXPECT_EQ(UDesktopDrop::getFileOpener() != nullptr, true);
  ASSERT_EQ(gHookLog, std::vector<std::string>{"post"});
  EXPECT_EQ(app.log,
            (std::vector<std::string>{"close", "open:C:\\No Such Folder\\song one.sdf"}));
  EXPECT_TRUE(app.menuBarInstalled);
  // Startup also makes the program's folder the current directory, which is process-wide and stays
  // changed after this test.
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  // The program folder may end in a separator, which GetCurrentDirectoryA leaves off below a
  // drive's root, so it is trimmed first. The comparison ignores case, as Windows paths do.
  std::string folder = app.getController()->getProgramFolder();
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  EXPECT_EQ(lstrcmpiA(current, folder.c_str()), 0) << current << " / " << folder;
}

TEST_F(ApplicationRun, AnUnquotedCommandLineOpensAsItIs) {
  UController::setCommandLine("C:\\NoSuchFolder\\plain.sdf");
  TestApp app;
  app.run();
  // The "close" appears although no start window was set: startup calls closeStartWindow either
  // way, so that method has to cope with having none.
  EXPECT_EQ(app.log, (std::vector<std::string>{"close", "open:C:\\NoSuchFolder\\plain.sdf"}));
}

TEST_F(ApplicationRun, ASecondStartOpensItsArgumentAndRestoresTheFrameInWindowMode0Only) {
  struct Case {
    int mode;
    bool restored;
  };
  for (const Case c : {Case{UController::kMdiFrame, true}, Case{UController::kSingleFrame, false}}) {
    SCOPED_TRACE(c.mode);
    TestApp app(c.mode);
    HWND frame = app.getController()->getFrameWindow();
    ASSERT_NE(frame, nullptr);
    // Minimises the frame without activating it, so the test doesn't take the focus. A minimised
    // frame is needed to see whether the message restores it.
    ShowWindow(frame, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(IsIconic(frame));
    FMessage message("AppStartedTwice");
    // Blanks around the quotes and the quotes themselves go, while the blank inside stays: the
    // application opens C:\Two Words\b.sdf.
    message.setObject("CommandLine", new CmString("  \"C:\\Two Words\\b.sdf\"  "), true);
    EXPECT_EQ(app.notify(message), 1);
    EXPECT_EQ(app.log, std::vector<std::string>{"open:C:\\Two Words\\b.sdf"});
    EXPECT_EQ(!IsIconic(frame), c.restored);
    ShowWindow(frame, SW_HIDE);
  }
  // A message without the attribute is still answered with 1 and still reaches openFile, with an
  // empty text rather than null, which would have been logged as "(null)".
  TestApp app;
  FMessage empty("AppStartedTwice");
  EXPECT_EQ(app.notify(empty), 1);
  EXPECT_EQ(app.log, std::vector<std::string>{"open:"}) << "no attribute: an empty text";
}

TEST_F(ApplicationRun, ADeferredFrameStaysHiddenUntilStartupInWindowMode0) {
  // The frame exists from construction on, so code that runs before startup can use its handle.
  // Showing it is what waits for the run.
  TestApp app(UController::kMdiFrame, true);
  HWND frame = app.getController()->getFrameWindow();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(IsWindowVisible(frame));
  app.run();
  EXPECT_TRUE(IsWindowVisible(frame));
  ShowWindow(frame, SW_HIDE);
}

TEST_F(ApplicationRun, MenuCommandsAnswerQuitAndAboutOnly) {
  TestApp app;
  struct Case {
    int tag;
    int canSelect;
  };
  // An answer of 0 means that the application doesn't take the command itself. It is not what
  // greys an item: tag 1 is New, which the native menu below shows enabled although it gets 0
  // here.
  for (const Case c : {Case{7, 1}, Case{16, 1}, Case{8, 0}, Case{1, 0}, Case{0, 0}}) {
    FMessage message("MenuCanSelect");
    message.setInt64("Tag", c.tag);
    EXPECT_EQ(app.notify(message), c.canSelect) << c.tag;
  }
  // No about hook is set, so the default box appears, and the seam answers it at once. About is
  // tried before Quit because Quit leaves the controller in its quitting state.
  FMessage about("MenuSelect");
  about.setInt64("Tag", 16);
  EXPECT_EQ(app.notify(about), 1);
  ASSERT_EQ(seam_.alerts.size(), 1u) << "the default about box: an alert with the name";
  EXPECT_EQ(seam_.alerts[0], appName());
  FMessage quit("MenuSelect");
  quit.setInt64("Tag", 7);
  EXPECT_FALSE(app.getController()->isQuitting());
  // Outside run() no loop is there to end, so the command's effect is seen in the controller's
  // flag.
  EXPECT_EQ(app.notify(quit), 1);
  EXPECT_TRUE(app.getController()->isQuitting());
}

TEST_F(ApplicationRun, TheFileAndEditMenusReadBackFromTheNativeMenu) {
  TestApp app;
  UMenuBar* bar = app.buildMenuBar();
  ASSERT_NE(bar, nullptr);
  // The bar is handed to the controller before its native menu is built, and the result is then
  // read from the frame window that the controller owns.
  app.getController()->setMenuBar(bar);
  bar->buildNativeMenu();
  EXPECT_EQ(app.findMenuItem(0), nullptr);
  EXPECT_EQ(app.findMenuItem(17), nullptr);
  // Command 16 is answered by the application even though the default menus hold no item for it.
  EXPECT_EQ(app.findMenuItem(16), nullptr) << "no About menu of the program";
  ASSERT_NE(app.findMenuItem(7), nullptr);
  EXPECT_STREQ(app.findMenuItem(7)->getItemName().text(), "quit item");
  EXPECT_TRUE(app.getEditMenu()->hasFlag(0x80));

  HMENU native = GetMenu(app.getController()->getFrameWindow());
  ASSERT_NE(native, nullptr);
  ASSERT_EQ(GetMenuItemCount(native), 2);
  // An empty key stands for an item without a shortcut. In a separator row only the tag is looked
  // at, so its other values don't matter.
  struct Row {
    int tag;  // 0: separator
    const char* text;
    const char* key;
    bool enabled;
  };
  const std::vector<Row> file = {
      {1, "New", "Ctrl+N", true},       {2, "Open...", "Ctrl+O", true},
      {3, "Close", "Ctrl+W", true},     {0, nullptr, nullptr, true},
      {4, "Save", "Ctrl+S", true},      {5, "Save As...", "", true},
      {6, "Revert", "", true},          {0, nullptr, nullptr, true},
      {7, "Quit", "Ctrl+Q", true},
  };
  const std::vector<Row> edit = {
      {8, "Undo", "Ctrl+Z", false},     {9, "Redo", "Ctrl+Y", false},
      {0, nullptr, nullptr, true},      {10, "Cut", "Ctrl+X", true},
      {11, "Copy", "Ctrl+C", true},     {12, "Paste", "Ctrl+V", true},
      {13, "Delete", "Del", true},      {0, nullptr, nullptr, true},
      {14, "Select All", "Ctrl+A", true}, {15, "Select None", "", true},
  };
  // The order matches the positions in the native bar: the File menu is at 0 and the Edit menu at
  // 1.
  const std::vector<Row>* menus[] = {&file, &edit};
  for (int m = 0; m < 2; ++m) {
    HMENU sub = GetSubMenu(native, m);
    ASSERT_NE(sub, nullptr);
    const std::vector<Row>& rows = *menus[m];
    ASSERT_EQ(GetMenuItemCount(sub), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      char text[128] = {};
      // The structure is filled anew for each item because GetMenuItemInfoA overwrites cch with
      // the length it copied, and a later call would take that as the buffer's size.
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
      info.dwTypeData = text;
      info.cch = sizeof text;
      // TRUE looks items up by position. Separators have no tag to find them by, and the position
      // also checks the order of the items.
      ASSERT_TRUE(GetMenuItemInfoA(sub, UINT(i), TRUE, &info));
      const Row& row = rows[i];
      if (!row.tag) {
        EXPECT_TRUE(info.fType & MFT_SEPARATOR);
        continue;
      }
      UMenuItem* item = app.findMenuItem(row.tag);
      ASSERT_NE(item, nullptr);
      // The native id is the item's command id, not its tag, so the tag has to be resolved through
      // the application first.
      EXPECT_EQ(info.wID, item->getCommandId());
      std::string shown(text);
      // The native text holds title and shortcut with a tab between them, and an ampersand marks
      // the access key. A text of "&New\tCtrl+N" would give "New" and "Ctrl+N". Without a tab the
      // whole text is the title and the key is empty.
      std::string title = shown.substr(0, shown.find('\t'));
      title.erase(std::remove(title.begin(), title.end(), '&'), title.end());
      const std::string key = shown.find('\t') == std::string::npos ? "" : shown.substr(shown.find('\t') + 1);
      EXPECT_EQ(title, row.text);
      EXPECT_EQ(key, row.key);
      EXPECT_EQ((info.fState & MFS_DISABLED) == 0, row.enabled) << row.text;
    }
  }
  // Keys with a character go to the bar's key equivalents: Ctrl+Q runs Quit.
  EXPECT_FALSE(app.handleKey(UKeyCode(0, 40, 0))) << "F1 has no character";
  EXPECT_FALSE(app.handleKey(UKeyCode('K', 0, UKeyCode::kCtrl))) << "no such item";
  EXPECT_FALSE(app.getController()->isQuitting());
  EXPECT_TRUE(app.handleKey(UKeyCode('Q', 0, UKeyCode::kCtrl)));
  EXPECT_TRUE(app.getController()->isQuitting());
  // The test still holds its reference to the bar here, so the key is refused because the
  // controller has no bar, not because the bar is gone. That reference is released last.
  app.getController()->setMenuBar(nullptr);
  EXPECT_FALSE(app.handleKey(UKeyCode('Q', 0, UKeyCode::kCtrl))) << "no menu bar";
  bar->release();
}

// An object whose release is seen.
class Counted : public CmObject {
 public:
  // The destructor writes through the reference, so the flag has to outlive the object. The test
  // therefore declares it outside the block that holds the application.
  explicit Counted(bool& gone) : gone_(gone) {}
  ~Counted() override { gone_ = true; }

 private:
  bool& gone_;
};

TEST_F(ApplicationRun, GApplicationMakesItsActionProcessorAndReleasesWhatItHolds) {
  bool gone = false;
  {
    GApplication app(UController::kSingleFrame, appName(), false);
    ASSERT_FALSE(app.isStartAborted());
    EXPECT_EQ(GApplication::get(), &app);
    EXPECT_EQ(UApplication::get(), &app);
    ASSERT_NE(app.getCurrentActionProcessor(), nullptr);
    EXPECT_EQ(app.getDocumentActionProcessor(), nullptr);
    EXPECT_FALSE(app.getAutoSave());
    EXPECT_EQ(app.getAutoSaveInterval(), 600000);
    EXPECT_EQ(app.getAutoSaveFiles(), 1);
    EXPECT_EQ(app.getUsageProfileObject(), nullptr);
    // The application takes over the creation reference, so nothing else keeps the object alive.
    // It must survive being set and die with the application.
    app.setUsageProfileObject(CmRef<CmObject>::adopt(new Counted(gone)));
    EXPECT_FALSE(gone);
    EXPECT_EQ(app.getAppConstant(), 0x3F3F3F3Fu);
    EXPECT_TRUE(app.canQuit());
  }
  EXPECT_TRUE(gone) << "the usage profile object goes with the application";
  // Both static accessors have to be null again, or the next test would find a destroyed
  // application or controller.
  EXPECT_EQ(UApplication::get(), nullptr);
  EXPECT_EQ(UController::get(), nullptr);
}

TEST_F(ApplicationRun, TheNameAndVersionTextsAreTheApplications) {
  TestApp app;
  CmText title;
  UApplication::getApplicationTitle(title);
  EXPECT_STREQ(title.text(), appName());
  EXPECT_STREQ(app.getVersion().text(), "Uninitialized");
  app.setVersions("3.1", "3.1.0 (build 7)");
  EXPECT_STREQ(app.getVersion().text(), "3.1");
  EXPECT_STREQ(app.getLongVersion().text(), "3.1.0 (build 7)");
  EXPECT_EQ(app.getAppInteger(), -1);
  app.setAppInteger(5);
  EXPECT_EQ(app.getAppInteger(), 5);
  // Puts back the number and the version text read before the changes, so that no change is left
  // behind where these outlive the application.
  app.setAppInteger(-1);
  app.setVersions("Uninitialized", "");
}

// --- skin files ---

std::string tempFile(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "rx-app-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

// Binary mode writes the text byte for byte. The close stands first in the last expression so that
// it happens even after a failed write, and a failure while closing counts as well.
bool writeText(const std::string& path, const char* text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fputs(text, file) >= 0;
  return std::fclose(file) == 0 && ok;
}

class SkinFiles : public ApplicationRun {
 protected:
  void SetUp() override {
    ApplicationRun::SetUp();
    // The broken file leaves its resources element open, so it exists but can't be parsed. The
    // good one is a skin without any content. The stored path is cleared because the pool is
    // global and would otherwise carry over from an earlier test.
    good_ = tempFile("good.xml");
    broken_ = tempFile("broken.xml");
    ASSERT_TRUE(writeText(good_, "<skin><resources/></skin>"));
    ASSERT_TRUE(writeText(broken_, "<skin><resources></skin>"));
    FDefaultPool::global().setObject("UApplication", "LastSkinfile", nullptr);
  }
  void TearDown() override {
    DeleteFileA(good_.c_str());
    DeleteFileA(broken_.c_str());
    FDefaultPool::global().setObject("UApplication", "LastSkinfile", nullptr);
    // The wizard is a shared instance, so it is dropped together with what the loads left in it
    // before the base fixture clears the skin hooks.
    UIWizard::releaseInstance();
    ApplicationRun::TearDown();
  }
  // Returns an empty text when nothing is stored and also when the stored object is not a path,
  // since the cast gives null in both cases.
  static std::string stored() {
    auto* path = dynamic_cast<FNPath*>(
        FDefaultPool::global().getObject("UApplication", "LastSkinfile", nullptr));
    if (!path) return "";
    char full[FPath::kMaxPath];
    path->getFullPathBuffer(full);
    return full;
  }
  std::string good_, broken_;
};

// The result is the same with and without reporting; the flag decides about the alert alone. The
// application's acceptance is not asked for a file that can't be found.
TEST_F(SkinFiles, AMissingFileFailsWithAnAlertOnlyWhenReporting) {
  TestApp app;
  const std::string missing = tempFile("missing.xml");
  FNPath path(missing.c_str(), FPath::kFile);
  EXPECT_FALSE(app.loadSkinFile(path, false));
  EXPECT_TRUE(seam_.alerts.empty());
  EXPECT_FALSE(app.loadSkinFile(path, true));
  ASSERT_EQ(seam_.alerts.size(), 1u);
  EXPECT_EQ(seam_.alerts[0], "Skin file '" + missing + "' not found!");
  EXPECT_EQ(app.acceptAsked, 0);
}

TEST_F(SkinFiles, AParseFailureReportsTheMessageAndItsContext) {
  TestApp app;
  FNPath path(broken_.c_str(), FPath::kFile);
  EXPECT_FALSE(app.loadSkinFile(path, false));
  EXPECT_TRUE(seam_.alerts.empty());
  EXPECT_FALSE(app.loadSkinFile(path, true));
  ASSERT_EQ(seam_.alerts.size(), 1u);
  const std::string& text = seam_.alerts[0];
  // The alert is this head, the parser's message, then a new line with the context. The head has
  // 21 characters, so a context found at 21 would mean an empty message. The file name is searched
  // for from there on, so that it counts only inside the context.
  const std::string head = "Skin parsing failed: ";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  const size_t context = text.find("\nContext: ");
  ASSERT_NE(context, std::string::npos) << text;
  EXPECT_GT(context, head.size()) << "a message before the context";
  EXPECT_NE(text.find("broken.xml", context), std::string::npos) << text;
  EXPECT_EQ(app.acceptAsked, 0);
  EXPECT_EQ(stored(), "");
}

TEST_F(SkinFiles, ALoadedSkinIsStoredOnlyWhenTheApplicationAcceptsIt) {
  TestApp app;
  FNPath path(good_.c_str(), FPath::kFile);
  // A refusal by the application makes the load fail without an alert, even with reporting on, and
  // leaves the stored path alone. Loading the same file again asks again, so a refusal is not
  // remembered.
  app.accept = false;
  EXPECT_FALSE(app.loadSkinFile(path, true));
  EXPECT_EQ(app.acceptAsked, 1);
  EXPECT_EQ(stored(), "");
  app.accept = true;
  EXPECT_TRUE(app.loadSkinFile(path, true));
  EXPECT_EQ(app.acceptAsked, 2);
  EXPECT_EQ(stored(), good_);
  EXPECT_TRUE(seam_.alerts.empty());
}

// Both skin hooks take a path and return a bool, so this one refusal serves for either.
bool gRefuse(const FNPath&) { return false; }

TEST_F(SkinFiles, TheSkinManagersRefusalsStopTheLoad) {
  TestApp app;
  FNPath path(good_.c_str(), FPath::kFile);
  UApplication::SkinHooks hooks;
  hooks.acceptsPath = &gRefuse;
  UApplication::setSkinHooks(hooks);
  EXPECT_FALSE(app.loadSkinFile(path, true));
  EXPECT_TRUE(seam_.alerts.empty()) << "a declined path is not reported";
  // The first hook is cleared so that the load gets past it and reaches the second. The two
  // refusals differ: a declined path fails silently, an invalid skin raises an alert. Both come
  // before acceptSkin.
  hooks.acceptsPath = nullptr;
  hooks.isValidSkin = &gRefuse;
  UApplication::setSkinHooks(hooks);
  EXPECT_FALSE(app.loadSkinFile(path, true));
  ASSERT_EQ(seam_.alerts.size(), 1u);
  EXPECT_NE(seam_.alerts[0].find("is no valid skin file for this application!"), std::string::npos);
  EXPECT_EQ(app.acceptAsked, 0);
}

TEST_F(SkinFiles, TheLastSkinComesBackFromTheStoredPath) {
  TestApp app;
  EXPECT_FALSE(app.loadLastSkin(true)) << "nothing stored";
  EXPECT_TRUE(seam_.alerts.empty());
  FDefaultPool::global().setObject(
      "UApplication", "LastSkinfile",
      CmRef<CmObject>::adopt(new FNPath(tempFile("gone.xml").c_str(), FPath::kFile)));
  // loadSkinFile with reporting on raises an alert for a missing file, but bringing back the last
  // skin stays silent, so a deleted skin doesn't greet the user with an error.
  EXPECT_FALSE(app.loadLastSkin(true)) << "a stored path that no longer exists";
  EXPECT_TRUE(seam_.alerts.empty());
  EXPECT_EQ(app.acceptAsked, 0);
  FDefaultPool::global().setObject("UApplication", "LastSkinfile",
                                   CmRef<CmObject>::adopt(new FNPath(good_.c_str(), FPath::kFile)));
  // A restored skin goes through the application's acceptance like any other load, and its path
  // stays stored.
  EXPECT_TRUE(app.loadLastSkin(true));
  EXPECT_EQ(app.acceptAsked, 1);
  EXPECT_EQ(stored(), good_);
}

}  // namespace application_run_tests
