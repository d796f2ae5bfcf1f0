// The fixture of the program folder's end-to-end tests: the folder's Rhyvex3.exe copied into a
// case folder and started as a process of its own (Wine, Xvfb) with the ZEPO test driver and the
// DirectMusic stand-in registered and the library's "InstallDir" on the lite content. Checks read
// only the program's real windows (by class and title, posted input), the driver's logs and WAV,
// Defaults.xml and the exit code.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/io/Defaults.h"
#include "framework/shell/tests/ProgramWindows.h"

namespace sondrel_program_fixture {

using program_windows::ProgramRun;

// The program's name (its settings folder and its alerts' and start window's title).
extern const char* const kApplicationName;
extern const char* const kDocumentClass;  // the editor's document window
extern const char* const kDriverName;     // the ZEPO test driver as registered

// Where the panel puts them (rxpanel): the page tabs, 104 x 30 from (340, 18), 110 apart;
// on the STYLE page (the third) the Classic switches, 40 x 20 from (44, 216), 60 apart: RUN
// first, STOP the eighth.
constexpr int kStyleTabX = 340 + 2 * 110 + 52, kStyleTabY = 18 + 15;
constexpr int kRunX = 44 + 20, kStopX = 44 + 7 * 60 + 20, kSwitchY = 216 + 10;

// Paths of the build (as Wine sees them, "Z:\...").
std::string windowsPath(const std::string& path);  // "/a/b" -> "Z:\a\b"
std::string folderProgram();                       // the folder's Rhyvex3.exe
std::string folderLibrary();                       // the folder's Rhyvex3.dll
std::string folderDescription();                   // the folder's Rhyvex3ReWire.rwdef
std::string buildProgram();                        // the build's sondrel
std::string buildLibrary();                        // the build's rhyvex3 DLL
std::string testPluginLibrary(bool withEntry);     // the test plug-in, with or without its entry
std::string programOut();                          // where a case leaves files for later checks, "...\"

std::string readFile(const std::string& path);  // empty when it cannot be read
bool writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

// A registry value set while it lives; the old one (or none) put back afterwards.
class RegistryValue {
 public:
  RegistryValue(HKEY root, const std::string& key, const char* name, const std::string& value);
  ~RegistryValue();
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

// The ZEPO test driver registered (as kDriverName) while it lives.
class DriverRegistration {
 public:
  DriverRegistration();
  ~DriverRegistration();
  DriverRegistration(const DriverRegistration&) = delete;
  DriverRegistration& operator=(const DriverRegistration&) = delete;
  bool isSet() const;

 private:
  std::vector<std::unique_ptr<RegistryValue>> values_;
};

// ---- the program's settings

// The settings folders "<AppData>\<company>\<application>\" holding the program's files, with
// their company names when asked.
std::vector<std::string> settingsFolders(std::vector<std::string>* companies = nullptr);
// The user's application data folder, "...\" (empty when unknown).
std::string appDataFolder();
void forgetSettings();  // deletes Defaults.xml in every settings folder of the program

// ---- the driver's WAV

// A 16-bit PCM WAV as written by the ZEPO test driver; `ok` false when it is not one.
struct Wav {
  bool ok = false;
  int channels = 0;
  int sampleRate = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
  // The largest magnitude on the channel (1-based) in dBFS; -200 for silence or no such channel.
  double peakDb(int channel) const;
};
Wav readWav(const std::string& path);
// The largest magnitude of any channel between two frames of the WAV (clipped to it).
int peakBetween(const Wav& wav, long from, long to);

// ---- a run's windows

// What a run showed while a test drove it.
struct Shown {
  std::set<HWND> alerts, preferences, editors;
  std::vector<std::string> answered;  // the alerts quitThroughTheMenu answered (alertText)
};

// Watches the run until `until` holds, the program ended or the time is up, noting every
// Preferences window, editor (document window) and alert it shows.
void watch(ProgramRun& run, Shown& shown, DWORD milliseconds, const std::function<bool()>& until);
// The topmost framework alert of the program, or null: a modal window with a title bar (the
// start window has none).
HWND topAlert(const ProgramRun& run);
std::string windowTitle(HWND window);
// The plug-in's own window inside the editor's document window (class "Plugin<module>"), or null.
HWND pluginWindow(HWND document);
// The texts of the window's push buttons (child windows of class "Button"), left to right.
std::vector<std::string> buttonTexts(HWND window);
// "<title> [<button>/<button>...]" of an alert, e.g. "Rhyvex3 Standalone [Quit/Cancel]".
std::string alertText(HWND alert);
// Once the program shows its menu bar and no alert: File -> Quit picked from the keyboard; each
// question answered with its default button ("Quit") and counted in `questions`. The exit code,
// -1 when it did not end.
long quitThroughTheMenu(ProgramRun& run, Shown& shown, int& questions);

// ---- the fixture

class SondrelProgramFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // Skips when the folder is not assembled; holds the DirectMusic class redirect's and the ZEPO
  // driver registry's turns and sets the stand-in and "InstallDir" for the case.
  void SetUp() override;
  void TearDown() override;

  // A folder of its own for a case, "<temp>\sondrel_program_tests_<pid>\<name>\": the program as
  // <program>.exe and, unless `library` is empty, that file as <program>.dll (the program loads
  // the DLL named like itself and is named "<program> Standalone").
  std::string makeCase(const std::string& name, const std::string& library, const std::string& program = "Rhyvex3");
  // makeCase, steered with an empty script; Defaults forgotten for a first start.
  std::string prepare(const std::string& name, const std::string& library, bool firstStart,
                      const std::string& program = "Rhyvex3");
  // The driver's set-up (8 outputs, 512 frames, 48 kHz, WAV "driver.wav"), block log
  // "blocks.txt", and the stand-in's port "Stand-in MIDI In", script and note log "notes.txt",
  // all in the folder, through the environment the program inherits.
  void steer(const std::string& folder, const std::string& script);
  // Reads Defaults.xml as the program left it (through a controller of the program's names).
  static bool loadDefaults(FDefaultPool& pool);

  static std::string work_;

 private:
  HANDLE redirectTurn_ = nullptr;
  HANDLE driverTurn_ = nullptr;
  std::unique_ptr<RegistryValue> directMusic_;
  std::unique_ptr<RegistryValue> installDir_;
};

}  // namespace sondrel_program_fixture
