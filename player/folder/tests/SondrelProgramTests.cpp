// The program folder end to end: its Rhyvex3.exe started as a process of its own (Wine, Xvfb)
// with the ZEPO test driver and the DirectMusic stand-in registered and the library's
// "InstallDir" on the lite content. The checks read only the program's real windows (by class
// and title), the driver's logs, Defaults.xml and the exit code; keys are posted to the windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/controls/ModalDialog.h"
#include "framework/editing/DocWindow.h"
#include "framework/io/Defaults.h"
#include "framework/shell/Registration.h"
#include "framework/views/Controller.h"
#include "framework/views/WindowKinds.h"
#include "player/folder/tests/OnsetSchedule.h"
#include "framework/shell/tests/ProgramWindows.h"

namespace sondrel_program_test {

using namespace program_windows;

constexpr const char* kApplicationName = "Rhyvex3 Standalone";
const char* const kDocumentClass = UDocWindow::kClassName;
constexpr const char* kDriverKey = "Sondrel Program Test";
constexpr const char* kDriverName = "Sondrel Program Test Driver";
constexpr const char* kDriverId = "{5a1e0c01-7d2b-4c11-9e55-0123456789b7}";
constexpr const char* kDirectMusicServerKey =
    "Software\\Classes\\CLSID\\{636B9F10-0C7D-11D1-95B2-0020AFDC7421}\\InprocServer32";
constexpr const char* kRhyvexKey = "SOFTWARE\\Quorvanix\\Rhyvex 3";

// "/a/b" (a path of the build machine) as Wine sees it, "Z:\a\b".
std::string windowsPath(const std::string& path) {
  std::string out = path.rfind('/', 0) == 0 ? "Z:" + path : path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---- registry values set for the run and put back afterwards

class RegistryValue {
 public:
  RegistryValue(HKEY root, const std::string& key, const char* name, const std::string& value) : name_(name ? name : "") {
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    char old[1024] = {};
    DWORD size = sizeof old - 1;
    hadOld_ = RegQueryValueExA(key_, valueName(), nullptr, &oldType_, reinterpret_cast<BYTE*>(old), &size) ==
              ERROR_SUCCESS;
    old_.assign(old);
    set_ = RegSetValueExA(key_, valueName(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD(value.size() + 1)) == ERROR_SUCCESS;
  }
  ~RegistryValue() {
    if (!key_) return;
    if (hadOld_)
      RegSetValueExA(key_, valueName(), 0, oldType_, reinterpret_cast<const BYTE*>(old_.c_str()), DWORD(old_.size() + 1));
    else
      RegDeleteValueA(key_, valueName());
    RegCloseKey(key_);
  }
  RegistryValue(const RegistryValue&) = delete;
  RegistryValue& operator=(const RegistryValue&) = delete;
  bool isSet() const { return set_; }

 private:
  const char* valueName() const { return name_.empty() ? nullptr : name_.c_str(); }
  HKEY key_ = nullptr;
  std::string name_, old_;
  DWORD oldType_ = REG_SZ;
  bool hadOld_ = false, set_ = false;
};

// The test driver registered as a ZEPO driver while it lives.
class DriverRegistration {
 public:
  DriverRegistration() {
    const std::string server = std::string("clsid\\") + kDriverId + "\\InprocServer32";
    const std::string entry = std::string("software\\zepo\\") + kDriverKey;
    values_.emplace_back(new RegistryValue(HKEY_CLASSES_ROOT, server, nullptr, windowsPath(RX_ZEPO_TEST_DRIVER)));
    values_.emplace_back(new RegistryValue(HKEY_CLASSES_ROOT, server, "ThreadingModel", "Both"));
    values_.emplace_back(new RegistryValue(HKEY_LOCAL_MACHINE, entry, "clsid", kDriverId));
    values_.emplace_back(new RegistryValue(HKEY_LOCAL_MACHINE, entry, "description", kDriverName));
  }
  ~DriverRegistration() {
    values_.clear();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("software\\zepo\\") + kDriverKey).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("clsid\\") + kDriverId).c_str());
  }
  bool isSet() const {
    for (const auto& value : values_)
      if (!value->isSet()) return false;
    return true;
  }

 private:
  std::vector<std::unique_ptr<RegistryValue>> values_;
};

// ---- the program's settings

// The settings folders "<AppData>\<company>\Rhyvex3 Standalone\" there are.
std::vector<std::string> settingsFolders(std::vector<std::string>* companies = nullptr) {
  std::vector<std::string> folders;
  CmText appData;
  if (!UController::getShellFolder("AppData", appData) || appData.length() == 0) return folders;
  const std::string root = std::string(appData.text()) + "\\";
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((root + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return folders;
  do {
    const std::string name = entry.cFileName;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..") continue;
    const std::string folder = root + name + "\\" + kApplicationName + "\\";
    if (!fileExists(folder)) continue;
    folders.push_back(folder);
    if (companies) companies->push_back(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return folders;
}

void forgetSettings() {
  for (const std::string& folder : settingsFolders()) DeleteFileA((folder + "Defaults.xml").c_str());
}

// ---- the scenarios

class SondrelProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registerFrameworkShell();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    work_ = std::string(temp) + "sondrel_program_tests_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(work_.c_str(), nullptr);
  }
  static void TearDownTestSuite() {
    for (const char* variable : {"ZEPO_TEST_SETUP", "RX_ZEPO_TEST_BLOCK_LOG", "RX_DMUSIC_STANDIN_SETUP",
                                 "RX_DMUSIC_STANDIN_SCRIPT", "RX_DMUSIC_STANDIN_LOG", "RX_TEST_PLUGIN_SETTINGS"})
      SetEnvironmentVariableA(variable, nullptr);
  }
  void SetUp() override {
    if (!fileExists(folderProgram())) GTEST_SKIP() << "no program folder: " << folderProgram();
    // Programs of one Wine session share the DirectMusic class registration: one redirect at a
    // time, held for one case.
    redirectTurn_ = CreateMutexA(nullptr, FALSE, "rx_dmusic_class_redirect");
    ASSERT_NE(redirectTurn_, nullptr);
    ASSERT_EQ(WaitForSingleObject(redirectTurn_, 120000), WAIT_OBJECT_0);
    // The ZEPO driver entries likewise (other programs register and remove theirs).
    driverTurn_ = CreateMutexA(nullptr, FALSE, "rx-zepo-test-driver-registry");
    ASSERT_NE(driverTurn_, nullptr);
    ASSERT_EQ(WaitForSingleObject(driverTurn_, 120000), WAIT_OBJECT_0);
    directMusic_ = std::make_unique<RegistryValue>(HKEY_LOCAL_MACHINE, kDirectMusicServerKey, nullptr,
                                                   windowsPath(RX_DMUSIC_STANDIN));
    installDir_ = std::make_unique<RegistryValue>(HKEY_CURRENT_USER, kRhyvexKey, "InstallDir",
                                                  windowsPath(RX_CONTENT_DIR));
    ASSERT_TRUE(directMusic_->isSet());
    ASSERT_TRUE(installDir_->isSet());
  }
  void TearDown() override {
    installDir_.reset();
    directMusic_.reset();
    for (HANDLE* turn : {&driverTurn_, &redirectTurn_}) {
      if (!*turn) continue;
      ReleaseMutex(*turn);
      CloseHandle(*turn);
      *turn = nullptr;
    }
  }

  static std::string folderProgram() { return windowsPath(std::string(RX_SONDREL_FOLDER) + "/Rhyvex3.exe"); }

  // A folder of its own for a case: the program as Rhyvex3.exe and, unless `library` is
  // empty, that file as Rhyvex3.dll.
  std::string makeCase(const std::string& name, const std::string& library) {
    const std::string folder = work_ + name + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    EXPECT_TRUE(CopyFileA(folderProgram().c_str(), (folder + "Rhyvex3.exe").c_str(), FALSE));
    DeleteFileA((folder + "Rhyvex3.dll").c_str());
    if (!library.empty()) {
      EXPECT_TRUE(CopyFileA(library.c_str(), (folder + "Rhyvex3.dll").c_str(), FALSE));
    }
    return folder;
  }

  // A case folder (makeCase) steered with the script, and Defaults forgotten when asked.
  std::string prepare(const std::string& name, const std::string& library, bool firstStart) {
    if (firstStart) forgetSettings();
    const std::string folder = makeCase(name, library);
    steer(folder, "");
    return folder;
  }

  // The driver's set-up file and logs, and the stand-in's port, script and log, in the folder.
  void steer(const std::string& folder, const std::string& script) {
    const std::string zepo = folder + "zepo.txt";
    writeFile(zepo, "outputs 8\nblockSize 512\nsampleRate 48000\nperiodMs 10\nwav " + folder + "driver.wav\n");
    writeFile(folder + "dmusic.txt", "# direction type flags audio guid name\nin 2 0 0 - Stand-in MIDI In\n");
    writeFile(folder + "script.txt", script);
    SetEnvironmentVariableA("ZEPO_TEST_SETUP", zepo.c_str());
    SetEnvironmentVariableA("RX_ZEPO_TEST_BLOCK_LOG", (folder + "blocks.txt").c_str());
    SetEnvironmentVariableA("RX_DMUSIC_STANDIN_SETUP", (folder + "dmusic.txt").c_str());
    SetEnvironmentVariableA("RX_DMUSIC_STANDIN_SCRIPT", (folder + "script.txt").c_str());
    SetEnvironmentVariableA("RX_DMUSIC_STANDIN_LOG", (folder + "notes.txt").c_str());
  }

  // Reads "Defaults" as the program left it, through a controller of the program's names.
  static bool loadDefaults(FDefaultPool& pool) {
    std::vector<std::string> companies;
    const std::vector<std::string> folders = settingsFolders(&companies);
    if (folders.size() != 1) return false;
    UController::setCompanyName(companies.front().c_str());
    UController::setApplicationName(kApplicationName);
    auto controller = std::make_unique<UController>(UController::kSingleFrame, nullptr);
    return pool.load();
  }

  static std::string work_;
  HANDLE redirectTurn_ = nullptr;
  HANDLE driverTurn_ = nullptr;
  std::unique_ptr<RegistryValue> directMusic_;
  std::unique_ptr<RegistryValue> installDir_;
};

std::string SondrelProgram::work_;

// What a run showed while the test drove it to its end.
struct Shown {
  std::set<HWND> alerts, preferences, editors;
};

// Watches the run until `until` holds, the program ended or the time is up, noting every
// Preferences window and editor (document window) it shows.
void watch(ProgramRun& run, Shown& shown, DWORD milliseconds, const std::function<bool()>& until) {
  run.waitFor(
      [&] {
        for (HWND w : findWindows(run.id(), UPanel::kClassName)) {
          char title[64] = {};
          GetWindowTextA(w, title, sizeof title);
          if (std::string(title).rfind("Preferences", 0) == 0) shown.preferences.insert(w);
        }
        for (HWND w : findWindows(run.id(), kDocumentClass)) shown.editors.insert(w);
        return until();
      },
      milliseconds);
}

// The topmost framework modal window of the program (an alert while one is up), or null.
HWND topAlert(const ProgramRun& run) { return findWindow(run.id(), UModalDialog::kClassName, kApplicationName); }

TEST_F(SondrelProgram, TheFolderHoldsTheBuildsProgramAndLibraryWithoutTestCode) {
  const std::string program = readFile(folderProgram());
  const std::string library = readFile(windowsPath(std::string(RX_SONDREL_FOLDER) + "/Rhyvex3.dll"));
  EXPECT_FALSE(program.empty());
  EXPECT_EQ(program, readFile(windowsPath(RX_SONDREL_PROGRAM)));
  EXPECT_EQ(library, readFile(windowsPath(RX_RHYVEX_DLL)));
  for (const char* marker : {"testing::", "TestPluginConfigure", "zepoTestConfigure", "RX_DMUSIC_STANDIN"}) {
    EXPECT_EQ(program.find(marker), std::string::npos) << marker;
    EXPECT_EQ(library.find(marker), std::string::npos) << marker;
  }
  const std::string description = readFile(windowsPath(std::string(RX_SONDREL_FOLDER) + "/Rhyvex3ReWire.rwdef"));
  EXPECT_NE(description.find("<ReWireDeviceDescription>"), std::string::npos);
  EXPECT_NE(description.find("name=\"deviceDLLName\" value=\"RhyvexReWire\""), std::string::npos);
}

struct MissingPlugin {
  const char* name;
  const char* library;   // copied as Rhyvex3.dll; empty: none
  const char* settings;  // the test plug-in's settings
};

TEST_F(SondrelProgram, AMissingOrBrokenPlugInIsToldAndTheProgramEndsWithoutAWindowOfItsOwn) {
  DriverRegistration driver;
  ASSERT_TRUE(driver.isSet());
  const MissingPlugin cases[] = {
      {"no_library", "", ""},
      {"no_entry", RX_TEST_PLUGIN_NOENTRY_DLL, ""},
      {"throwing_entry", RX_TEST_PLUGIN_DLL, "throwOnStart=1"},
  };
  for (const MissingPlugin& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = prepare(c.name, *c.library ? windowsPath(c.library) : "", false);
    SetEnvironmentVariableA("RX_TEST_PLUGIN_SETTINGS", c.settings);
    ProgramRun run(folder + "Rhyvex3.exe", folder);
    ASSERT_TRUE(run.started());
    Shown shown;
    HWND alert = nullptr;
    watch(run, shown, 30000, [&] { return (alert = topAlert(run)) != nullptr && IsWindowEnabled(alert); });
    ASSERT_NE(alert, nullptr) << "no alert";
    postKeyPress(alert, VK_RETURN);
    watch(run, shown, 30000, [&] { return !run.running(); });
    EXPECT_EQ(run.waitForExit(5000), 0);
    EXPECT_TRUE(shown.editors.empty());
    EXPECT_TRUE(shown.preferences.empty());
  }
  SetEnvironmentVariableA("RX_TEST_PLUGIN_SETTINGS", nullptr);
}

// Once the program shows its editor and no alert: quits with Ctrl+Q (File -> Quit) typed into
// the frame, or the editor when the frame is not shown, and answers each question with its
// default button ("Quit"), counting them. The exit code, -1 when it did not end.
long quitThroughTheMenu(ProgramRun& run, Shown& shown, int& questions) {
  HWND target = nullptr;
  watch(run, shown, 30000, [&] {
    target = findWindow(run.id(), std::string(kApplicationName) + "FrameWindowClass", "");
    if (!target) target = findWindow(run.id(), kDocumentClass, "");
    return target != nullptr && !topAlert(run);
  });
  if (!target) return -1;
  postCtrlKey(target, 'Q');
  std::set<HWND> asked;
  watch(run, shown, 30000, [&] {
    if (HWND alert = topAlert(run)) {
      if (IsWindowEnabled(alert) && asked.insert(alert).second) postKeyPress(alert, VK_RETURN);
    }
    return !run.running();
  });
  questions = int(asked.size());
  return run.waitForExit(5000);
}

TEST_F(SondrelProgram, WithoutAZepoDriverTheAudioEngineFailureIsToldAndTheProgramQuits) {
  const std::string folder = prepare("no_driver", windowsPath(RX_RHYVEX_DLL), true);
  ProgramRun run(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(run.started());
  Shown shown;
  HWND alert = nullptr;
  watch(run, shown, 60000, [&] { return (alert = topAlert(run)) != nullptr && !shown.editors.empty(); });
  ASSERT_NE(alert, nullptr) << "no alert";
  postKeyPress(alert, VK_RETURN);
  // The program keeps running so that Preferences can pick another driver: it is closed.
  watch(run, shown, 10000, [&] { return !shown.preferences.empty(); });
  for (HWND preferences : shown.preferences) PostMessageA(preferences, WM_CLOSE, 0, 0);
  int questions = 0;
  EXPECT_EQ(quitThroughTheMenu(run, shown, questions), 0);
  EXPECT_EQ(questions, 1);
}

// ---- the Preferences window, through posted presses and keys

// The program's native pop-up menu window, or null.
HWND popupMenu(const ProgramRun& run) { return findWindow(run.id(), "#32768", ""); }

// What a press on the Preferences window opened.
struct Opened {
  HWND menu = nullptr;    // a native pop-up menu, left open
  bool routing = false;   // a routing cell's menu: one item for each of the driver's 8 outputs
};

// Presses the client point (button down only: controls act on it) and waits for what it opens.
// A window other than a pop-up menu (a value's slider) is closed with Escape.
Opened pressAt(ProgramRun& run, HWND window, int x, int y) {
  const std::vector<HWND> before = findWindows(run.id(), "");
  PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  Opened opened;
  HWND other = nullptr;
  run.waitFor(
      [&] {
        if ((opened.menu = popupMenu(run)) != nullptr) return true;
        for (HWND w : findWindows(run.id(), ""))
          if (GetAncestor(w, GA_PARENT) == GetDesktopWindow() && std::find(before.begin(), before.end(), w) == before.end())
            other = w;
        return other != nullptr;
      },
      250);
  if (opened.menu) {
    // Wait until the menu has its size, then tell the eight-item routing menus from the short
    // driver and port menus (at most three items here) by their height.
    RECT menu{};
    run.waitFor([&] { return GetWindowRect(opened.menu, &menu) && menu.bottom - menu.top > 4; }, 1000);
    opened.routing = menu.bottom - menu.top >= 100;
  } else if (other) {
    postKeyPress(other, VK_ESCAPE);
    run.waitFor([&] { return !IsWindowVisible(other); }, 1000);
  }
  PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  return opened;
}

// Picks the menu's item (0-based from the top) with keys, or the last one for -1; waits until
// the menu is gone.
bool pickMenuItem(ProgramRun& run, HWND menu, int item) {
  postKeyPress(menu, item < 0 ? VK_END : VK_HOME);
  for (int i = 0; i < item; ++i) postKeyPress(menu, VK_DOWN);
  postKeyPress(menu, VK_RETURN);
  return run.waitFor([&] { return !popupMenu(run); }, 3000);
}

bool closeMenu(ProgramRun& run, HWND menu) {
  postKeyPress(menu, VK_ESCAPE);
  return run.waitFor([&] { return !popupMenu(run); }, 3000);
}

// In the Preferences window: the routing matrix's first two rows to driver outputs 3 and 4
// (scanning down, past the driver menu, for the cells' eight-item menus), and the last MIDI
// input port (scanning up from above the "Close" row for the first short menu). Presses go down
// a column near the right edge, where the option menus' and the cells' pop-up parts are.
::testing::AssertionResult routeAndPickMidiInput(ProgramRun& run, HWND preferences) {
  RECT client{};
  GetClientRect(preferences, &client);
  const int x = client.right - 60;
  int routed = 0;
  int firstRow = -1;
  for (int y = 4; y < client.bottom / 2 && routed < 2; y += 4) {
    if (firstRow >= 0 && y < firstRow + 16 * routed) continue;
    const Opened opened = pressAt(run, preferences, x, y);
    if (!opened.menu) continue;
    if (!opened.routing) {
      if (!closeMenu(run, opened.menu)) return ::testing::AssertionFailure() << "the driver menu stayed";
      continue;
    }
    if (firstRow < 0) firstRow = y;
    if (!pickMenuItem(run, opened.menu, 2 + routed)) return ::testing::AssertionFailure() << "a routing menu stayed";
    ++routed;
  }
  if (routed < 2) return ::testing::AssertionFailure() << "routing rows found: " << routed;
  for (int y = client.bottom - 36; y > firstRow + 32; y -= 4) {
    const Opened opened = pressAt(run, preferences, x, y);
    if (!opened.menu) continue;
    if (opened.routing) {
      closeMenu(run, opened.menu);
      return ::testing::AssertionFailure() << "reached the routing rows";
    }
    if (!pickMenuItem(run, opened.menu, -1)) return ::testing::AssertionFailure() << "the MIDI input menu stayed";
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no MIDI input menu";
}

// Kicks, snares and hi-hats in eighths at 120 beats a minute from 1.5 s on, with note-offs.
std::string drumScript() {
  std::string script = "# milliseconds port bytes\n";
  const int keys[] = {36, 42, 38, 42};
  for (int i = 0; i < 24; ++i) {
    const int at = 1500 + 250 * i, key = keys[i % 4];
    char line[64];
    std::snprintf(line, sizeof line, "%d 0 90 %02x 64\n%d 0 80 %02x 00\n", at, key, at + 60, key);
    script += line;
  }
  return script;
}

TEST_F(SondrelProgram, TheFirstStartSetsUpAndTheSecondPlaysTheStandInsDrumsOnTheRoutedPair) {
  const std::string out = windowsPath(RX_PROGRAM_OUT) + "\\";
  DeleteFileA((out + "schedule.txt").c_str());
  DeleteFileA((out + "driver.wav").c_str());
  DriverRegistration driver;
  ASSERT_TRUE(driver.isSet());
  const std::string folder = prepare("first_start", windowsPath(RX_RHYVEX_DLL), true);
  ProgramRun run(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(run.started());
  Shown shown;
  watch(run, shown, 60000, [&] { return !shown.preferences.empty() && !shown.editors.empty(); });
  ASSERT_EQ(shown.preferences.size(), 1u);
  EXPECT_EQ(topAlert(run), nullptr) << "an alert at the first start";
  // The driver runs blocks.
  EXPECT_TRUE(run.waitFor([&] { return !onset_schedule::parseBlockLog(readFile(folder + "blocks.txt")).empty(); },
                          10000));
  HWND preferences = *shown.preferences.begin();
  EXPECT_TRUE(routeAndPickMidiInput(run, preferences));
  PostMessageA(preferences, WM_CLOSE, 0, 0);
  int questions = 0;
  ASSERT_EQ(quitThroughTheMenu(run, shown, questions), 0);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(shown.preferences.size(), 1u);

  {
    FDefaultPool pool;
    ASSERT_TRUE(loadDefaults(pool));
    FDefaults* lower = pool.getGroup("sondrel", 0, false);
    FDefaults* upper = pool.getGroup("Sondrel", 0, false);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(lower, upper);
    int32_t value = 0;
    EXPECT_TRUE(upper->getInt("First Start", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(upper->getInt("Tempo", value));
    EXPECT_TRUE(lower->getInt("Tempo", value));
    EXPECT_EQ(value, 120);
    FDefaults* audio = pool.getGroup("SondrelAudio", 0, false);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(audio->getString("ZEPO Driver"), nullptr);
    EXPECT_STREQ(audio->getString("ZEPO Driver"), kDriverName);
    FDefaults* midi = pool.getGroup("SondrelMidi", 0, false);
    ASSERT_NE(midi, nullptr);
    ASSERT_NE(midi->getString("MIDI Port"), nullptr);
    EXPECT_NE(std::string(midi->getString("MIDI Port")).find("Stand-in MIDI In"), std::string::npos);
    FDefaults* routing = pool.getGroup((std::string("KzoPlugRouting\\Rhyvex3\\") + kDriverName).c_str(), 0, false);
    ASSERT_NE(routing, nullptr);
    EXPECT_TRUE(routing->getInt("Port0", value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(routing->getInt("Port1", value));
    EXPECT_EQ(value, 3);
  }

  // The second start opens no Preferences; the stand-in plays and the driver records.
  DeleteFileA((folder + "blocks.txt").c_str());
  DeleteFileA((folder + "notes.txt").c_str());
  steer(folder, drumScript());
  ProgramRun second(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(second.started());
  Shown again;
  watch(second, again, 60000, [&] { return !again.editors.empty(); });
  const size_t notes = 48;
  EXPECT_TRUE(second.waitFor([&] { return onset_schedule::parseNoteLog(readFile(folder + "notes.txt")).size() >= notes; },
                             30000));
  watch(second, again, 1500, [] { return false; });
  EXPECT_TRUE(again.preferences.empty());
  EXPECT_EQ(quitThroughTheMenu(second, again, questions), 0);

  // The schedule of what arrived, beside the WAV, for rxonsets (the next test).
  const auto arrivals = onset_schedule::arrivalFrames(onset_schedule::parseBlockLog(readFile(folder + "blocks.txt")),
                                                      onset_schedule::parseNoteLog(readFile(folder + "notes.txt")));
  EXPECT_EQ(arrivals.size(), notes / 2);
  CreateDirectoryA(out.c_str(), nullptr);
  EXPECT_TRUE(writeFile(out + "schedule.txt", onset_schedule::scheduleText(arrivals, 48000.0)));
  EXPECT_TRUE(CopyFileA((folder + "driver.wav").c_str(), (out + "driver.wav").c_str(), FALSE));
}

// ---- the schedule rxonsets checks the driver's WAV against

struct ScheduleCase {
  const char* name;
  const char* blocks;
  const char* notes;
  std::vector<long> frames;  // of the note-ons that count
};

TEST(SondrelOnsetSchedule, NotesArriveBetweenTheBlocksAroundThem) {
  const ScheduleCase cases[] = {
      {"halfway", "block 1000 512\nblock 2000 512\nblock 3000 512\n", "note 1500 90 24 64\n", {256}},
      {"second_block", "block 1000 512\nblock 2000 512\nblock 3000 512\n", "note 2750 90 2a 40\n", {512 + 384}},
      {"on_a_switch", "block 1000 512\nblock 2000 512\n", "note 2000 90 24 64\n", {512}},
      {"before_the_first", "block 1000 512\nblock 2000 512\n", "note 900 90 24 64\n", {}},
      {"after_the_last", "block 1000 512\nblock 2000 512\n", "note 2100 90 24 64\n", {}},
      {"note_off_and_zero_velocity", "block 1000 512\nblock 2000 512\n",
       "note 1100 80 24 00\nnote 1200 90 24 00\nnote 1300 99 26 7f\n", {153}},
      {"short_and_junk_lines", "block 1000 512\nblock x\nblock 2000 0\nblock 2000 512\n",
       "note 1500 90 24\nnoise\nnote 1500 90 24 64\n", {256}},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto arrivals = onset_schedule::arrivalFrames(onset_schedule::parseBlockLog(c.blocks),
                                                        onset_schedule::parseNoteLog(c.notes));
    std::vector<long> frames;
    for (const auto& arrival : arrivals) frames.push_back(arrival.frame);
    EXPECT_EQ(frames, c.frames);
  }
  const auto arrivals = onset_schedule::arrivalFrames(onset_schedule::parseBlockLog("block 0 480\nblock 10000 480\n"),
                                                      onset_schedule::parseNoteLog("note 5000 90 24 64\n"));
  EXPECT_EQ(onset_schedule::scheduleText(arrivals, 48000.0), "0.005000 36 100\n");
}

}  // namespace sondrel_program_test
