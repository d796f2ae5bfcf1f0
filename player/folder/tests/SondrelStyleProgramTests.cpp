// The program folder end to end (see SondrelProgramFixture.h): the STYLE page's RUN and STOP,
// pressed in the plug-in's editor, start and stop the delivered program's style, which is
// armed to a host's transport that the player does not have.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/folder/tests/OnsetSchedule.h"
#include "player/folder/tests/SondrelProgramFixture.h"
#include "tools/test-clock/TestClock.h"

namespace sondrel_style_program_test {

using namespace program_windows;
using namespace sondrel_program_fixture;

class SondrelStyleProgram : public SondrelProgramFixture {};

// A press of `holdMs` at the window's client point; the time it went down, on the driver's clock.
int64_t press(ProgramRun& run, HWND window, int x, int y, DWORD holdMs) {
  PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  const int64_t at = test_clock::nowMicroseconds();
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  run.waitFor([] { return false; }, holdMs);
  PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  return at;
}

// Onsets between two frames: windows of 10 ms whose peak is at least four times the one
// before and above -30 dBFS.
int onsetsBetween(const Wav& wav, long from, long to) {
  const long window = wav.sampleRate / 100;
  int onsets = 0, last = 0;
  for (long f = from; f + window <= to; f += window) {
    const int peak = peakBetween(wav, f, f + window);
    if (peak > 1036 && peak >= 4 * std::max(last, 1)) ++onsets;
    last = peak;
  }
  return onsets;
}

TEST_F(SondrelStyleProgram, RunOnTheStylePageStartsTheStyleAndStopStopsIt) {
  DriverRegistration driver;
  ASSERT_TRUE(driver.isSet());
  const std::string folder = prepare("style_run", buildLibrary(), true);
  ProgramRun run(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(run.started());
  Shown shown;
  watch(run, shown, 30000, [&] { return !shown.preferences.empty() && !shown.editors.empty(); });
  ASSERT_FALSE(shown.editors.empty());
  for (HWND preferences : shown.preferences) PostMessageA(preferences, WM_CLOSE, 0, 0);
  HWND plugin = pluginWindow(*shown.editors.begin());
  ASSERT_NE(plugin, nullptr) << "no plug-in window in the editor";
  // The kits and the style load in the plug-in's idle calls; the transport stays stopped.
  watch(run, shown, 3000, [] { return false; });
  press(run, plugin, kStyleTabX, kStyleTabY, 50);
  watch(run, shown, 500, [] { return false; });
  const int64_t runAt = press(run, plugin, kRunX, kSwitchY, 50);
  watch(run, shown, 4000, [] { return false; });
  const int64_t stopAt = press(run, plugin, kStopX, kSwitchY, 200);
  watch(run, shown, 5000, [] { return false; });
  EXPECT_TRUE(shown.alerts.empty());
  int questions = 0;
  EXPECT_EQ(quitThroughTheMenu(run, shown, questions), 0);

  const auto blocks = onset_schedule::parseBlockLog(readFile(folder + "blocks.txt"));
  std::vector<onset_schedule::NoteMark> marks = {{runAt, {0x90, 1, 1}}, {stopAt, {0x90, 2, 1}}};
  const auto frames = onset_schedule::arrivalFrames(blocks, marks);
  ASSERT_EQ(frames.size(), 2u) << "the presses fell outside the driver's blocks";
  const Wav wav = readWav(folder + "driver.wav");
  ASSERT_TRUE(wav.ok);
  const long rate = wav.sampleRate, runFrame = frames[0].frame, stopFrame = frames[1].frame;
  ASSERT_GT(runFrame, rate);
  ASSERT_GT(long(wav.frames()), stopFrame + 4 * rate);
  EXPECT_EQ(peakBetween(wav, 0, runFrame), 0) << "the style played before RUN";
  // The first bar's notes within half a second of RUN, then the groove (120 beats a minute).
  EXPECT_GT(peakBetween(wav, runFrame, runFrame + rate / 2), 1036) << "RUN started nothing";
  EXPECT_GE(onsetsBetween(wav, runFrame, stopFrame), 6) << "no groove between RUN and STOP";
  // STOP ends it: after two seconds of tails nothing sounds above -60 dBFS.
  EXPECT_LT(peakBetween(wav, stopFrame + 2 * rate, long(wav.frames())), 33) << "the style plays on after STOP";
}

}  // namespace sondrel_style_program_test
