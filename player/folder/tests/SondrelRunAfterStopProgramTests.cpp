// The program folder end to end (see SondrelProgramFixture.h), clicked as a user clicks: the
// system's mouse input, sent from this process at the screen points of the STYLE page's RUN and
// STOP, and the driver's blocks logged on the same clock. RUN clicked just after STOP while the
// style plays starts it again at once, as RUN alone does, counted from when the press reached
// the program's input queue: what the program does from there on is counted, what the system
// takes to get it there is waited for.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "player/folder/tests/OnsetSchedule.h"
#include "player/folder/tests/SondrelProgramFixture.h"
#include "tools/window-pilot/WindowPilot.h"

namespace sondrel_run_after_stop_test {

using namespace program_windows;
using namespace sondrel_program_fixture;

class SondrelRunAfterStop : public SondrelProgramFixture {};

constexpr long kBlock = 512;   // the driver's block (the fixture's set-up)
constexpr long kWindow = 64;   // frames of the WAV a beat is looked for in
constexpr int kBeatLevel = 3277;  // -20 dBFS: a drum's attack, well above the tails' noise

// Whether a drum starts in the frame window at `w`: above kBeatLevel and half again the loudest
// of the eight windows before the one just before it (an attack may begin late in that one). A
// stopped style's cymbals ring on, their peaks swelling and fading within those 512 frames, but
// never that far above them.
bool beatAt(const Wav& wav, long w) {
  const int peak = peakBetween(wav, w, w + kWindow);
  return peak > kBeatLevel && 2 * peak >= 3 * std::max(peakBetween(wav, w - 9 * kWindow, w - kWindow), 1);
}

// The first window at or after `from` (and before `to`) where a drum starts, -1 when none.
long firstBeat(const Wav& wav, long from, long to) {
  for (long w = from; w + kWindow <= to; w += kWindow)
    if (beatAt(wav, w)) return w;
  return -1;
}

// The next three attacks of a run that started at `start`, in frames after it (its first beat's
// own windows left out), within `span` frames; fewer when there are fewer.
std::vector<long> attacksAfter(const Wav& wav, long start, long span) {
  std::vector<long> attacks;
  for (long w = start + 8 * kWindow; w + kWindow <= start + span && attacks.size() < 3; w += kWindow)
    if (beatAt(wav, w)) {
      attacks.push_back(w - start);
      w += 7 * kWindow;
    }
  return attacks;
}

// A run starts from its first beat each time: the window from `from` (before `to`) a run most
// likely started in, given that each of `attacks` (attacksAfter RUN alone's start) comes after
// it within two windows (humanise moves a drum by a few milliseconds): of the windows where all
// of them are found, the one they fit nearest, the earliest of equals. Its first beat may be
// lost under the loud tails of the style stopped just before; its next attacks, where the tails
// have gone, show where it began (to two windows). -1 when none.
long runStart(const Wav& wav, const std::vector<long>& attacks, long from, long to) {
  if (attacks.size() < 3) return -1;
  long best = -1, bestMiss = 0;
  for (long w = from; w < to; w += kWindow) {
    long miss = 0;
    bool all = true;
    for (long a : attacks) {
      long nearest = -1;
      for (long k = 0; k <= 2 && nearest < 0; ++k)
        if (beatAt(wav, w + a - k * kWindow) || beatAt(wav, w + a + k * kWindow)) nearest = k;
      all = all && nearest >= 0;
      miss += nearest;
    }
    if (all && (best < 0 || miss < bestMiss)) {
      best = w;
      bestMiss = miss;
    }
  }
  return best;
}

// The index of the first block the driver logged after `micros`, -1 when none.
long blockAfter(const std::vector<onset_schedule::BlockMark>& blocks, int64_t micros) {
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].micros > micros) return long(i);
  return -1;
}

// A press on its way, in microseconds on the driver's clock: sent (the call to the system) and
// queued (the system put it in the program's input queue: its arrival), -1 when not within a
// second.
struct Press {
  int64_t sent = 0, queued = -1;
};

struct Round {
  int64_t stopAt = 0;
  Press run;
};

// The system's button state (GetAsyncKeyState) turns down when the system queues the press
// for the window under the pointer, which it does before the send returns: looked at without a
// pause from then on, the first look that reads it down is the arrival, or just after it (when
// the processors are busy, this thread may look late; the program is then given that time).
// (The button state of a thread's own input would not do: it turns down when that input's
// thread takes the press, or at once while the release of the click before still waits.)
void seePress(Press& press) {
  const int64_t last = press.sent + 1000000;
  for (int64_t now = timingMicroseconds(); press.queued < 0 && now <= last; now = timingMicroseconds())
    if (GetAsyncKeyState(VK_LBUTTON) < 0) press.queued = now;
}

TEST_F(SondrelRunAfterStop, RunClickedJustAfterStopPlaysItsFirstBeatWithinTwoBlocks) {
  DriverRegistration driver;
  ASSERT_TRUE(driver.isSet());
  const std::string folder = prepare("run_after_stop", buildLibrary(), true);
  ProgramRun run(folder + "Rhyvex3.exe", folder);
  ASSERT_TRUE(run.started());
  Shown shown;
  watch(run, shown, 30000, [&] { return !shown.preferences.empty() && !shown.editors.empty(); });
  ASSERT_FALSE(shown.editors.empty());
  for (HWND preferences : shown.preferences) PostMessageA(preferences, WM_CLOSE, 0, 0);
  watch(run, shown, 10000, [&] {
    for (HWND preferences : shown.preferences)
      if (IsWindowVisible(preferences)) return false;
    return true;
  });
  HWND plugin = pluginWindow(*shown.editors.begin());
  ASSERT_NE(plugin, nullptr) << "no plug-in window in the editor";
  auto screenPoint = [&](int x, int y) {
    POINT at{x, y};
    ClientToScreen(plugin, &at);
    return at;
  };
  // The clicks reach the plug-in's window only where nothing covers it.
  for (const POINT& at : {screenPoint(kStyleTabX, kStyleTabY), screenPoint(kRunX, kSwitchY),
                          screenPoint(kStopX, kSwitchY)})
    ASSERT_EQ(WindowFromPoint(at), plugin) << "the plug-in's window is covered at " << at.x << "," << at.y;
  // Under Wine, input sent from another process reaches the program a few milliseconds later,
  // on a busy machine now and then tens of them, in the send itself: the answer to a click is
  // timed from when the system queued the press for the program (seePress), and that wait,
  // the system's, is bounded (a second) and said.
  auto click = [&](int x, int y, DWORD holdMs, int64_t notBefore = 0, Press* press = nullptr) {
    const int64_t at = window_pilot::clickAt(screenPoint(x, y), holdMs, notBefore, [&](int64_t downAt) {
      if (!press) return;
      press->sent = downAt;
      seePress(*press);
    });
    EXPECT_GE(at, 0) << "the system refused the click";
    if (press) {
      EXPECT_GE(press->queued, 0) << "the system did not queue the press within a second";
    }
    return at;
  };

  // The kits and the style load in the plug-in's idle calls.
  watch(run, shown, 3000, [] { return false; });
  click(kStyleTabX, kStyleTabY, 50);
  watch(run, shown, 500, [] { return false; });
  Press firstRun;
  click(kRunX, kSwitchY, 50, 0, &firstRun);
  // STOP, then RUN 15 to 40 ms after it, each with a short hold, while the style plays.
  std::vector<Round> rounds;
  for (int i = 0; i < 10; ++i) {
    watch(run, shown, 2500, [] { return false; });
    const int64_t gap = 15000 + (i * 7 % 10) * 2750;
    Round round;
    round.stopAt = click(kStopX, kSwitchY, 5);
    click(kRunX, kSwitchY, 5, round.stopAt + gap, &round.run);
    rounds.push_back(round);
  }
  watch(run, shown, 1500, [] { return false; });
  click(kStopX, kSwitchY, 50);
  watch(run, shown, 1000, [] { return false; });
  EXPECT_TRUE(shown.alerts.empty());
  int questions = 0;
  EXPECT_EQ(quitThroughTheMenu(run, shown, questions), 0);

  const auto blocks = onset_schedule::parseBlockLog(readFile(folder + "blocks.txt"));
  const Wav wav = readWav(folder + "driver.wav");
  ASSERT_TRUE(wav.ok);
  ASSERT_EQ(wav.sampleRate, 48000);
  // Every block the driver switched is in the WAV, the last one perhaps not yet written.
  const long wavBlocks = long(wav.frames()) / kBlock;
  ASSERT_LE(long(blocks.size()) - wavBlocks, 1) << blocks.size() << " blocks logged, " << wavBlocks << " in the WAV";
  ASSERT_GE(long(blocks.size()) - wavBlocks, 0) << blocks.size() << " blocks logged, " << wavBlocks << " in the WAV";

  auto ms = [](int64_t micros) { return double(micros) / 1000.0; };
  auto frameMs = [&](long frame) {
    return double(blocks[size_t(frame / kBlock)].micros) / 1000.0 + double(frame % kBlock) * 1000.0 / 48000.0;
  };
  // A press counts from the first block after it reached the program's queue; its beat is
  // looked for from the block it was sent in (the driver may render that one after it).
  ASSERT_GE(firstRun.queued, 0);
  const long firstRunBlock = blockAfter(blocks, firstRun.queued), firstRunSentBlock = blockAfter(blocks, firstRun.sent);
  ASSERT_GT(firstRunSentBlock, 0);
  const long firstRunBeat = firstBeat(wav, firstRunSentBlock * kBlock, (firstRunBlock + 50) * kBlock);
  ASSERT_GE(firstRunBeat, 0) << "RUN alone started nothing";
  std::printf("RUN alone: queued %.1f ms after it was sent; first beat in block %+ld after the first block after it "
              "was queued, %.1f ms after it was queued\n",
              ms(firstRun.queued - firstRun.sent), firstRunBeat / kBlock - firstRunBlock,
              frameMs(firstRunBeat) - ms(firstRun.queued));
  EXPECT_LE(firstRunBeat / kBlock - firstRunBlock, 1)
      << "RUN alone: the first beat " << firstRunBeat / kBlock - firstRunBlock
      << " blocks after the first block after the press reached the program's queue (the system took "
      << ms(firstRun.queued - firstRun.sent) << " ms to queue it, not counted)";
  const std::vector<long> runAttacks = attacksAfter(wav, firstRunBeat, 100 * kBlock);
  EXPECT_EQ(runAttacks.size(), 3u) << "RUN alone: fewer attacks than three in its first 100 blocks";
  for (size_t i = 0; i < rounds.size(); ++i) {
    const Round& r = rounds[i];
    ASSERT_GE(r.run.queued, 0) << "round " << i;
    const long stopBlock = blockAfter(blocks, r.stopAt), runBlock = blockAfter(blocks, r.run.queued),
               sentBlock = blockAfter(blocks, r.run.sent);
    ASSERT_GT(stopBlock, 0);
    ASSERT_GT(sentBlock, 0);
    ASSERT_GT(runBlock, 0);
    ASSERT_LT(runBlock + 50, wavBlocks);
    EXPECT_GT(peakBetween(wav, (stopBlock - 40) * kBlock, stopBlock * kBlock), kBeatLevel)
        << "round " << i << ": the style did not play before STOP";
    long beat = firstBeat(wav, sentBlock * kBlock, (runBlock + 50) * kBlock);
    if (beat < 0 || beat / kBlock - runBlock > 1) {
      // What was found may be a later attack, the first beat hidden in the stopped style's tails
      // (the style's own next attack may come a few blocks after it): where the run's next
      // attacks say it began, the found beat itself among the windows weighed.
      const long start =
          runStart(wav, runAttacks, sentBlock * kBlock, beat < 0 ? (runBlock + 50) * kBlock : beat + kWindow);
      if (start >= 0) {
        std::printf("round %zu: the first beat found %ld frames after RUN's first block; the run's next attacks put its "
                    "start %ld frames after it\n",
                    i, beat < 0 ? -1L : beat - runBlock * kBlock, start - runBlock * kBlock);
        beat = start;
      }
    }
    const long beatBlock = beat < 0 ? -1 : beat / kBlock;
    const double queuedMs = ms(r.run.queued - r.run.sent);
    std::printf("round %zu: STOP -> RUN %.1f ms, RUN queued %.1f ms after it was sent; first beat in block %+ld after "
                "the first block after it was queued (%ld), %.1f ms after it was queued, %.1f ms after STOP\n",
                i, ms(r.run.sent - r.stopAt), queuedMs, beatBlock - runBlock, runBlock,
                beat < 0 ? -1.0 : frameMs(beat) - ms(r.run.queued), beat < 0 ? -1.0 : frameMs(beat) - ms(r.stopAt));
    if (beat < 0 || beatBlock - runBlock > 1) {
      // What was played around it, the loudest sample of each block, from the block STOP was
      // taken in (relative to RUN's).
      std::printf("  blocks from STOP's (%+ld):", stopBlock - runBlock);
      for (long b = std::min(stopBlock, runBlock) - 2; b < std::min(runBlock + 50, wavBlocks); ++b)
        std::printf(" %d", peakBetween(wav, b * kBlock, (b + 1) * kBlock));
      std::printf("\n");
    }
    ASSERT_GE(beat, 0) << "round " << i << ": RUN after STOP started nothing within 50 blocks";
    EXPECT_LE(beatBlock - runBlock, 1) << "round " << i << ": the first beat came " << beatBlock - runBlock
                                       << " driver blocks after the first block after RUN reached the program's queue "
                                          "(the system took "
                                       << queuedMs << " ms to queue it, not counted)";
  }
}

}  // namespace sondrel_run_after_stop_test
