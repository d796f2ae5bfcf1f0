// The program folder end to end (see SondrelProgramFixture.h) with a damaged settings file: the
// program tells it, uses what could be read, and keeps the damaged file beside the fresh one its
// quit writes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "player/folder/tests/SondrelProgramFixture.h"

namespace sondrel_settings_program_test {

using namespace program_windows;
using namespace sondrel_program_fixture;

// Lets the delivered program write its own settings file, then starts it again once for each way
// of damaging that file. A first run supplies the whole file that the cut case shortens; each
// later run has its alert answered, its kept copy compared byte for byte and its quit checked by
// loading the defaults afresh.
class SondrelSettingsProgram : public SondrelProgramFixture {};

// Until the editor shows: the alerts answered with their default button, in order.
std::vector<std::string> answerAlertsUntilTheEditor(ProgramRun& run, Shown& shown) {
  std::vector<std::string> told;
  // Four turns bound the loop, so a program that keeps raising alerts ends in a failed comparison,
  // not a hang.
  for (int turn = 0; turn < 4; ++turn) {
    HWND alert = nullptr;
    // The alert is looked for before the editor, so one that shows together with the editor is
    // still recorded.
    watch(run, shown, 30000, [&] { return (alert = topAlert(run)) != nullptr || !shown.editors.empty(); });
    if (!alert) break;
    told.push_back(alertText(alert));
    postKeyPress(alert, VK_RETURN);
    // Without this wait the next turn could find the same alert and record it twice.
    run.waitFor([&] { return !IsWindow(alert) || !IsWindowVisible(alert); }, 5000);
  }
  watch(run, shown, 30000, [&] { return !shown.editors.empty(); });
  return told;
}

TEST_F(SondrelSettingsProgram, ADamagedSettingsFileIsToldAndKeptBesideTheFreshOne) {
  DriverRegistration driver;
  ASSERT_TRUE(driver.isSet());
  const std::string folder = prepare("damaged_settings", buildLibrary(), true);
  const std::string settings = appDataFolder() + "Quorvanix\\" + kApplicationName + "\\";
  const std::string defaults = settings + "Defaults.xml";
  const std::string kept = settings + "Defaults (damaged).xml";
  DeleteFileA(kept.c_str());

  // The first start writes a whole file.
  {
    ProgramRun run(folder + "Rhyvex3.exe", folder);
    ASSERT_TRUE(run.started());
    Shown shown;
    watch(run, shown, 30000, [&] { return !shown.preferences.empty() && !shown.editors.empty(); });
    for (HWND preferences : shown.preferences) PostMessageA(preferences, WM_CLOSE, 0, 0);
    int questions = 0;
    ASSERT_EQ(quitThroughTheMenu(run, shown, questions), 0);
  }
  const std::string whole = readFile(defaults);
  // The cut below keeps 2,300 bytes, so a file no longer than that would come through undamaged.
  ASSERT_GT(whole.size(), 2300u) << defaults;

  std::string noise(3000, '\0');
  uint32_t seed = 96;
  // A fixed seed gives the same bytes in each run. The first step yields 96 * 1664525 + 1013904223
  // = 1173698623, whose top byte is 69.
  for (char& c : noise) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"cut at 2,300 bytes", whole.substr(0, 2300)}, {"random bytes", noise}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(kept.c_str());
    ASSERT_TRUE(writeFile(defaults, c.bytes));
    ProgramRun run(folder + "Rhyvex3.exe", folder);
    ASSERT_TRUE(run.started());
    Shown shown;
    EXPECT_EQ(answerAlertsUntilTheEditor(run, shown), std::vector<std::string>{std::string(kApplicationName) + " [OK]"})
        << "one message about the settings";
    ASSERT_FALSE(shown.editors.empty());
    EXPECT_EQ(readFile(kept), c.bytes) << "the damaged file, kept while the program runs";
    // The condition is never true, so this watches for the full 500 ms and can still catch a late
    // preferences window.
    watch(run, shown, 500, [] { return false; });
    for (HWND preferences : shown.preferences) PostMessageA(preferences, WM_CLOSE, 0, 0);
    int questions = 0;
    EXPECT_EQ(quitThroughTheMenu(run, shown, questions), 0);
    EXPECT_EQ(readFile(kept), c.bytes) << "and after the quit";
    FDefaultPool pool;
    EXPECT_TRUE(loadDefaults(pool)) << "the quit wrote a whole file";
    FDefaults* audio = pool.getGroup("SondrelAudio", 0, false);
    EXPECT_TRUE(audio && audio->getString("ZEPO Driver"));
  }
  DeleteFileA(kept.c_str());
  forgetSettings();
}

}  // namespace sondrel_settings_program_test
