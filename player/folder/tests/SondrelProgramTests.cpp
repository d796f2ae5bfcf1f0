// The program folder end to end (see SondrelProgramFixture.h): first and second start, a
// missing or broken plug-in, no ZEPO driver.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/folder/tests/OnsetSchedule.h"
#include "player/folder/tests/SondrelProgramFixture.h"

namespace sondrel_program_test {

using namespace program_windows;
using namespace sondrel_program_fixture;

class SondrelProgram : public SondrelProgramFixture {};

TEST_F(SondrelProgram, TheFolderHoldsTheBuildsProgramAndLibraryWithoutTestCode) {
  const std::string program = readFile(folderProgram());
  const std::string library = readFile(folderLibrary());
  EXPECT_FALSE(program.empty());
  EXPECT_EQ(program, readFile(buildProgram()));
  EXPECT_EQ(library, readFile(buildLibrary()));
  for (const char* marker : {"testing::", "TestPluginConfigure", "zepoTestConfigure", "RX_DMUSIC_STANDIN"}) {
    EXPECT_EQ(program.find(marker), std::string::npos) << marker;
    EXPECT_EQ(library.find(marker), std::string::npos) << marker;
  }
  const std::string description = readFile(folderDescription());
  EXPECT_NE(description.find("<ReWireDeviceDescription>"), std::string::npos);
  EXPECT_NE(description.find("name=\"deviceDLLName\" value=\"RhyvexReWire\""), std::string::npos);
}

struct MissingPlugin {
  const char* program;   // the copy's name: programs of one name run one at a time
  const char* library;   // copied as <program>.dll; empty: none
  const char* settings;  // the test plug-in's settings
};

TEST_F(SondrelProgram, AMissingOrBrokenPlugInIsToldAndTheProgramEndsWithoutAWindowOfItsOwn) {
  DriverRegistration driver;
  ASSERT_TRUE(driver.isSet());
  const MissingPlugin cases[] = {
      {"SondrelNoLibrary", "", ""},
      {"SondrelNoEntry", RX_TEST_PLUGIN_NOENTRY_DLL, ""},
      {"SondrelThrowingEntry", RX_TEST_PLUGIN_DLL, "throwOnStart=1"},
  };
  // Copies of their own names run side by side (each waits out its start window): all started
  // first, then each checked.
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const MissingPlugin& c : cases) {
    const std::string folder = prepare(c.program, *c.library ? windowsPath(c.library) : "", false, c.program);
    SetEnvironmentVariableA("RX_TEST_PLUGIN_SETTINGS", c.settings);
    runs.emplace_back(new ProgramRun(folder + c.program + ".exe", folder));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].program);
    ProgramRun& run = *runs[i];
    ASSERT_TRUE(run.started());
    Shown shown;
    HWND alert = nullptr;
    watch(run, shown, 30000, [&] { return (alert = topAlert(run)) != nullptr && IsWindowEnabled(alert); });
    ASSERT_NE(alert, nullptr) << "no alert";
    // "Plugin "…" not found!" (drawn text) in an alert of the program's name.
    EXPECT_EQ(alertText(alert), std::string(cases[i].program) + " Standalone [OK]");
    postKeyPress(alert, VK_RETURN);
    watch(run, shown, 30000, [&] { return !run.running(); });
    EXPECT_EQ(run.waitForExit(5000), 1) << "a start that failed";
    EXPECT_TRUE(shown.editors.empty());
    EXPECT_TRUE(shown.preferences.empty());
  }
  // Their settings folders go with them.
  for (const MissingPlugin& c : cases) {
    const std::string settings = appDataFolder() + "Quorvanix\\" + c.program + " Standalone\\";
    DeleteFileA((settings + "Defaults.xml").c_str());
    RemoveDirectoryA(settings.c_str());
  }
  SetEnvironmentVariableA("RX_TEST_PLUGIN_SETTINGS", nullptr);
}

// The text of a system message box of the program: its static texts that are not empty.
std::string messageBoxText(HWND box) {
  std::string text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") != 0) continue;
    char line[2048] = {};
    GetWindowTextA(child, line, sizeof line);
    text += line;
  }
  return text;
}

// The program's visible system dialog (a message box or the folder browser) that is not `seen`.
HWND nextSystemDialog(const ProgramRun& run, const std::set<HWND>& seen) {
  for (HWND w : findWindows(run.id(), "#32770"))
    if (IsWindowVisible(w) && IsWindowEnabled(w) && !seen.count(w)) return w;
  return nullptr;
}

TEST_F(SondrelProgram, WithoutItsContentFolderThePlugInNamesItAndTheStartFails) {
  DriverRegistration driver;
  ASSERT_TRUE(driver.isSet());
  const std::string missing = work_ + "no_content_here";
  RegistryValue installDir(HKEY_CURRENT_USER, "SOFTWARE\\Quorvanix\\Rhyvex 3", "InstallDir", missing);
  ASSERT_TRUE(installDir.isSet());
  const std::string folder = prepare("no_content", buildLibrary(), false);
  ProgramRun run(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(run.started());
  Shown shown;
  std::set<HWND> seen;
  // The plug-in's message, its folder browser (cancelled), its list of missing archives.
  HWND box = nullptr;
  watch(run, shown, 30000, [&] { return (box = nextSystemDialog(run, seen)) != nullptr; });
  ASSERT_NE(box, nullptr) << "no message about the content folder";
  seen.insert(box);
  EXPECT_EQ(messageBoxText(box),
            "Rhyvex 3 can't find its content folder.\n" + missing + "\nPlease locate it to load the plug-in.");
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  HWND browser = nullptr;
  watch(run, shown, 30000, [&] { return (browser = nextSystemDialog(run, seen)) != nullptr; });
  ASSERT_NE(browser, nullptr) << "no folder browser";
  seen.insert(browser);
  PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
  HWND list = nullptr;
  watch(run, shown, 30000, [&] { return (list = nextSystemDialog(run, seen)) != nullptr; });
  ASSERT_NE(list, nullptr) << "no list of the missing archives";
  seen.insert(list);
  EXPECT_EQ(messageBoxText(list), "The following files are missing :\n\n" + missing + "\\RX3Base.bin\n" + missing +
                                      "\\RX3System1.bin\n" + missing + "\\RX3System2.bin\n" + missing +
                                      "\\RX3System3.bin\n\nPlease reinstall Rhyvex 3");
  PostMessageA(list, WM_COMMAND, IDOK, 0);
  // Then the program's own alert ("Plugin "…" could not be started!", drawn) and the end.
  HWND alert = nullptr;
  watch(run, shown, 30000, [&] { return (alert = topAlert(run)) != nullptr && IsWindowEnabled(alert); });
  ASSERT_NE(alert, nullptr) << "no alert of the program";
  EXPECT_EQ(alertText(alert), std::string(kApplicationName) + " [OK]");
  postKeyPress(alert, VK_RETURN);
  watch(run, shown, 30000, [&] { return !run.running(); });
  EXPECT_EQ(run.waitForExit(5000), 1) << "a start that failed";
  EXPECT_TRUE(shown.editors.empty());
}

// The quit question as the program asks it: titled with the program's name.
std::vector<std::string> quitQuestion() { return {std::string(kApplicationName) + " [Quit/Cancel]"}; }

TEST_F(SondrelProgram, WithoutAZepoDriverTheAudioEngineFailureIsToldAndTheProgramQuits) {
  const std::string folder = prepare("no_driver", buildLibrary(), true);
  ProgramRun run(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(run.started());
  Shown shown;
  HWND alert = nullptr;
  watch(run, shown, 30000, [&] { return (alert = topAlert(run)) != nullptr && !shown.editors.empty(); });
  ASSERT_NE(alert, nullptr) << "no alert";
  // "Audio Engine could not be started !": the text is drawn, its alert reads as one "OK".
  EXPECT_EQ(alertText(alert), std::string(kApplicationName) + " [OK]");
  postKeyPress(alert, VK_RETURN);
  // The program keeps running so that Preferences (the first start's) can pick another driver.
  watch(run, shown, 10000, [&] { return !shown.preferences.empty(); });
  EXPECT_TRUE(run.running());
  EXPECT_EQ(shown.preferences.size(), 1u);
  EXPECT_EQ(shown.alerts.size(), 1u);
  for (HWND preferences : shown.preferences) PostMessageA(preferences, WM_CLOSE, 0, 0);
  int questions = 0;
  EXPECT_EQ(quitThroughTheMenu(run, shown, questions), 0);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(shown.answered, quitQuestion());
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
  // One look at the windows decides: a menu that shows between two looks is not taken for
  // another window.
  run.waitFor(
      [&] {
        for (HWND w : findWindows(run.id(), "")) {
          if (GetAncestor(w, GA_PARENT) != GetDesktopWindow()) continue;
          char name[64] = {};
          GetClassNameA(w, name, sizeof name);
          if (std::string(name) == "#32768") {
            opened.menu = w;
            return true;
          }
          if (std::find(before.begin(), before.end(), w) == before.end() && std::string(name) != TOOLTIPS_CLASSA)
            other = w;
        }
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

// The top of the window's visible child of that class (and title, unless empty) in the window's
// client coordinates, or `fallback`.
int childTop(HWND window, const char* className, const char* title, int fallback) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, className) != 0 || !IsWindowVisible(child) || (*title && windowTitle(child) != title))
      continue;
    RECT rect{};
    GetWindowRect(child, &rect);
    POINT top{rect.left, rect.top};
    ScreenToClient(window, &top);
    return int(top.y);
  }
  return fallback;
}

// In the Preferences window: the routing matrix's first two rows to driver outputs 3 and 4
// (scanning down for the cells' eight-item menus, from the matrix's scroll bar, past the driver
// menu when there is none), and the last MIDI input port (scanning up from the "Reset MIDI"
// button for the first short menu). Presses go down a column near the right edge, where the
// option menus' and the cells' pop-up parts are.
::testing::AssertionResult routeAndPickMidiInput(ProgramRun& run, HWND preferences) {
  RECT client{};
  GetClientRect(preferences, &client);
  const int x = client.right - 60;
  int routed = 0;
  int firstRow = -1;
  for (int y = std::max(4, childTop(preferences, "ScrollBar", "", 4)); y < client.bottom / 2 && routed < 2; y += 4) {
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
  for (int y = childTop(preferences, "Button", "Reset MIDI", client.bottom - 32) - 4; y > firstRow + 32; y -= 4) {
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

// Kicks, snares and hi-hats in eighths at 120 beats a minute, two bars from 0.5 s on, with
// note-offs.
std::string drumScript() {
  std::string script = "# milliseconds port bytes\n";
  const int keys[] = {36, 42, 38, 42};
  for (int i = 0; i < 16; ++i) {
    const int at = 500 + 250 * i, key = keys[i % 4];
    char line[64];
    std::snprintf(line, sizeof line, "%d 0 90 %02x 64\n%d 0 80 %02x 00\n", at, key, at + 60, key);
    script += line;
  }
  return script;
}

TEST_F(SondrelProgram, TheFirstStartSetsUpAndTheSecondPlaysTheStandInsDrumsOnTheRoutedPair) {
  const std::string out = programOut();
  DeleteFileA((out + "schedule.txt").c_str());
  DeleteFileA((out + "driver.wav").c_str());
  DriverRegistration driver;
  ASSERT_TRUE(driver.isSet());
  const std::string folder = prepare("first_start", buildLibrary(), true);
  ProgramRun run(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(run.started());
  Shown shown;
  watch(run, shown, 30000, [&] { return !shown.preferences.empty() && !shown.editors.empty(); });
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
  EXPECT_EQ(shown.answered, quitQuestion());
  EXPECT_EQ(shown.preferences.size(), 1u);
  // The settings are the program's, under its maker and name.
  EXPECT_TRUE(fileExists(appDataFolder() + "Quorvanix\\" + kApplicationName + "\\Defaults.xml"));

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
  steer(folder, drumScript());
  ProgramRun second(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(second.started());
  Shown again;
  watch(second, again, 30000, [&] { return !again.editors.empty(); });
  const size_t notes = 32;
  EXPECT_TRUE(second.waitFor([&] { return onset_schedule::parseNoteLog(readFile(folder + "notes.txt")).size() >= notes; },
                             30000));
  watch(second, again, 500, [] { return false; });
  EXPECT_TRUE(again.preferences.empty());
  EXPECT_TRUE(again.alerts.empty());
  EXPECT_EQ(quitThroughTheMenu(second, again, questions), 0);
  EXPECT_EQ(again.answered, quitQuestion());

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
