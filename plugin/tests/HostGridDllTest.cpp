// The style on the host's grid, through the real library in the test host: the first hit
// after play lies one engine block (the reported latency) after the host's frame for its
// position and the render is the same samples whatever the host processed before play, and
// a program chosen at a frame, by the host or by a memory note, plays the same samples at
// every block size and rate for the players of both twins, a bar line on an engine block's
// edge included; in playback (real time, the timer's turns between calls) a memory note plays
// the bars of the host's change at its frame, its program's style from its bar on, and, the
// timer turning by the wall clock, what the export plays from its program's apply on.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace host_grid_dll_test {

constexpr int kLatency = 128;  // what the plug-in reports
constexpr int kChanging = 0;   // calls whose sizes change from call to call

using Stored = KzoInstanceRig::StoredValue;

// The programs a render plays: `first` from the start, `chosen` at the change. With `stored`,
// programs 0 and 1 are made the same but for those values, the upper Classic player not armed
// unless they arm it; `run` is the switch the chosen program stores on.
struct Programs {
  const char* what;
  int first;
  int chosen;
  std::vector<Stored> stored;
  const char* run = nullptr;
};

// The default content's programs 1 and 5, both the upper Classic player's.
const Programs kUpper{"the upper Classic player", 1, 5, {}};

// A program chosen at a frame of the song (from its start).
struct SongChange {
  long frame;
  int program;
};

// A render: the host's calls, its rate, what it processed stopped before play, and the
// program chosen at `change` frames from the bar line of bar 1 (or none), by the host between
// two calls or by a memory note in a call.
struct Render {
  int rate;
  int block;             // kChanging: the sizes of kCallSizes in turn
  int preRoll = 0;       // stopped frames on top of the settling rounds
  bool offOn = false;    // switched off and on just before play
  int change = 1 << 30;  // from the bar line
  bool byNote = false;
  const Programs* programs = &kUpper;
  // In real time, the timer's turns from `turnAfter` calls after the one that holds a change.
  bool playback = false;
  int turnAfter = 0;
  // In real time, the host runs its messages for each call's length after it (the timer turns
  // by the wall clock) in place of the turns above.
  bool wallClock = false;
  // A song's changes in place of `change`.
  std::vector<SongChange> song = {};
  // The host's own kicks (note 36 on MIDI channel 1) at these frames of the song.
  std::vector<long> kicks = {};
};

constexpr int kCallSizes[] = {1, 37, 128, 511, 4096, 300, 2048, 64, 1000, 7};

std::string text(const Render& r) {
  std::string t = std::to_string(r.rate) + " Hz, " +
                  (r.block == kChanging ? std::string("changing calls") : std::to_string(r.block) + "-frame calls") +
                  ", pre-roll " + std::to_string(r.preRoll) + (r.offOn ? " and a switch off and on" : "");
  if (r.change < (1 << 30))
    t += std::string(", ") + r.programs->what + ", program " + std::to_string(r.programs->chosen) + " at the bar line " +
         std::to_string(r.change) + (r.byNote ? " by a memory note" : " by the host");
  return t;
}

class HostGridDllTest : public KzoDefaultContentTest {
 protected:
  HostGridDllTest() : KzoDefaultContentTest(44100, 512, 16 * 128) {}

  // The first program played from position 0 for `bars` bars (120 beats a minute, 4/4),
  // every channel's samples after play; `run` (if any) read after it. In playback, after the
  // call that holds a change (turnAfter calls later), a timer turn after each call until the
  // change's program is current, or, by the wall clock, the thread's messages for each call's
  // length after it; `applied` gets, for each change, the frame of the host's time where the
  // call before the turn that made it current ended.
  Audio render(const Render& r, int bars, float* run = nullptr, std::vector<long>* applied = nullptr) {
    Audio out;
    const int hostBlock = r.block == kChanging ? 4096 : r.block;
    if (!open(RX_RHYVEX_DLL, hostBlock)) return out;
    host_.setSampleRate(static_cast<float>(r.rate));
    if (!switchOn()) return out;
    const Programs& programs = *r.programs;
    if (!programs.stored.empty() && !storeQuietPrograms(programs.stored)) return out;
    host_.dispatch(kzo::op::SetProgram, 0, programs.first);
    EXPECT_TRUE(settleRounds());
    host_.setProcessLevel(r.playback ? 0 : kzo::kProcessLevelOffline);
    std::vector<ChannelStats> stats;
    if (r.preRoll > 0) host_.process(r.preRoll, stats);
    if (r.offOn) {
      host_.dispatch(kzo::op::Switch, 0, 0);
      host_.dispatch(kzo::op::Switch, 0, 1);
    }
    host_.setPosition(0.0);
    host_.setPlaying(true);
    const long bar = 2L * r.rate;
    const long length = bars * bar;
    std::vector<SongChange> changes = r.song;
    if (changes.empty() && r.change < (1 << 30)) changes.push_back({bar + r.change, programs.chosen});
    host_.clearCapture();
    host_.setCapture(true);
    long done = 0;
    size_t call = 0;
    size_t next = 0;      // the next change
    size_t waiting = 0;   // the changes whose program a turn is still to make current
    long turnsFrom = -1;  // the call after which the turns begin
    while (done < length) {
      long n = r.block == kChanging ? kCallSizes[call % std::size(kCallSizes)] : hostBlock;
      n = std::min(n, length - done);
      for (const long kick : r.kicks)
        if (kick >= done && kick < done + n) {
          host_.queueMidi(static_cast<int32_t>(kick - done), 0x90, 36, 110);
          host_.queueMidi(static_cast<int32_t>(kick - done + 100), 0x80, 36, 0);
        }
      size_t held = next;  // the changes this call holds
      if (r.byNote) {
        for (; held < changes.size() && changes[held].frame < done + n; ++held)
          memoryNote(changes[held].program, static_cast<int>(changes[held].frame - done));
      } else {
        if (held < changes.size() && done == changes[held].frame)
          host_.dispatch(kzo::op::SetProgram, 0, changes[held++].program);
        // The host's next change between two calls.
        if (held < changes.size() && changes[held].frame < done + n) n = changes[held].frame - done;
      }
      // One call of n frames: the host's block size is the largest it makes.
      host_.process(static_cast<int32_t>(n), stats);
      if (r.playback && held > next && waiting == next) turnsFrom = static_cast<long>(call) + r.turnAfter;
      next = held;
      if (r.playback && r.wallClock) {
        const auto start = Clock::now();
        const double ms = 1000.0 * static_cast<double>(n) / r.rate;
        pumpUntil([&] { return msSince(start) >= ms; });
        if (waiting < next && host_.dispatch(kzo::op::GetProgram) == changes[next - 1].program)
          for (; waiting < next; ++waiting)
            if (applied) applied->push_back(done + n);
      } else if (r.playback && waiting < next && static_cast<long>(call) >= turnsFrom) {
        EXPECT_TRUE(timer_.run(1));
        const bool made = host_.dispatch(kzo::op::GetProgram) == changes[next - 1].program;
        // Eight turns without it: given up on, and not counted applied.
        if (made || static_cast<long>(call) >= turnsFrom + 8) {
          for (; waiting < next; ++waiting)
            if (applied && made) applied->push_back(done + n);
        }
      }
      ++call;
      done += n;
    }
    if (!r.playback && applied)
      for (const SongChange& c : changes) applied->push_back(c.frame);
    host_.setCapture(false);
    out = host_.captured();
    if (run && programs.run) {
      const int index = find(programs.run);
      if (index >= 0) *run = host_.getParameter(index);
    }
    return out;
  }

  // A memory note (channel 16) for `program` at `frame` of the next call; its note-off after it.
  void memoryNote(int program, int frame) {
    static const unsigned char kNotes[] = {73, 75, 78, 80, 82, 85, 87, 90, 92, 94};
    ASSERT_LT(program, 10) << "no memory note chooses program " << program;
    host_.queueMidi(frame, 0x9F, kNotes[program], 100);
    host_.queueMidi(frame + 8, 0x8F, kNotes[program], 0);
  }
};

// Sample for sample; the first frames apart when not.
::testing::AssertionResult sameSamples(const KzoInstanceRig::Audio& reference, const KzoInstanceRig::Audio& played) {
  if (reference.size() != played.size()) return ::testing::AssertionFailure() << "not as many channels";
  long apart = 0;
  std::string where;
  float worst = 0.0f;
  for (size_t c = 0; c < reference.size(); ++c) {
    if (reference[c].size() != played[c].size()) return ::testing::AssertionFailure() << "not as long";
    for (size_t i = 0; i < reference[c].size(); ++i) {
      const float d = std::fabs(reference[c][i] - played[c][i]);
      if (d == 0.0f) continue;
      if (++apart <= 4) where += " " + std::to_string(c) + ":" + std::to_string(i);
      worst = std::max(worst, d);
    }
  }
  if (apart == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << apart << " samples apart, up to " << worst << ", first at" << where;
}

// Whatever the host processed stopped before play, and a switch off and on, the first hit
// (beat 0) sounds exactly one engine block after play, as a host that compensates the
// reported latency expects, at every rate, and two bars play the same samples as without a pre-roll: the
// engine's blocks begin at the host's start, so nothing they do block by block (a voice's
// gain steps, the slow ticks) falls elsewhere on the host's timeline.
TEST_F(HostGridDllTest, AfterAnyPreRollTheStylePlaysTheSameSamplesFromOneReportedLatencyAfterPlay) {
  for (int rate : {44100, 48000, 88200, 96000, 192000}) {
    const Render first{rate, 512, 0};
    const Audio reference = render(first, 2);
    ASSERT_FALSE(reference.empty());
    for (const Render& r : {first, Render{rate, 512, 1}, Render{rate, 512, 64}, Render{rate, 512, 127},
                            Render{rate, 512, 100, true}, Render{rate, kChanging, 37}}) {
      SCOPED_TRACE(text(r));
      const Audio audio = r.preRoll == 0 ? reference : render(r, 2);
      ASSERT_FALSE(audio.empty());
      // The first hit's first frame above 0.1; the sample's attack reaches it within a few
      // frames of its start.
      long onset = -1;
      for (size_t i = 0; i < audio[0].size() && onset < 0; ++i)
        for (const auto& c : audio)
          if (std::fabs(c[i]) > 0.1f) onset = static_cast<long>(i);
      EXPECT_GE(onset, kLatency) << "the style does not sound, or sounds before play";
      EXPECT_LE(onset, kLatency + 8);
      EXPECT_GT(peak(audio, static_cast<size_t>(rate)), 0.1f) << "the second bar is silent";
      EXPECT_TRUE(sameSamples(reference, audio));
    }
  }
}

// Program 0 runs one of the lower twin's players, program 1 holds it off.
const Programs kLowerClassic{"the lower Classic player", 1, 0, {{0, "Style Run RX L", 1.0f}}, "Style Run RX L"};
const Programs kLowerSa{"the lower SA player", 1, 0, {{0, "SA Run RX L", 1.0f}}, "SA Run RX L"};
// Program 14's percussion phrase on the lower PA 1, in both programs.
const Programs kLowerPa{"the lower PA 1 player",
                        1,
                        0,
                        {{0, "PA 1 Style RX L", 0.0f, 14},
                         {0, "PA 1 Inst RX L", 0.0f, 14},
                         {0, "PA 1 Variation RX L", 0.0f, 14},
                         {1, "PA 1 Style RX L", 0.0f, 14},
                         {1, "PA 1 Inst RX L", 0.0f, 14},
                         {1, "PA 1 Variation RX L", 0.0f, 14},
                         {0, "PA 1 Run RX L", 1.0f}},
                        "PA 1 Run RX L"};

// A rate, the programs, and the host's block sizes compared with 64-frame blocks.
struct Row {
  int rate;
  const Programs* programs;
  std::vector<int> blocks;
};

const Row kRows[] = {
    {96000, &kUpper, {100, 512, 2048, kChanging}},
    {44100, &kUpper, {441, kChanging}},
    {48000, &kUpper, {32, 512}},
    {88200, &kUpper, {1024}},
    {48000, &kLowerClassic, {32, 1024}},
    {96000, &kLowerSa, {128, 441}},
    {44100, &kLowerSa, {2048}},
    {88200, &kLowerPa, {512, kChanging}},
};

class HostGridRowsDllTest : public HostGridDllTest, public ::testing::WithParamInterface<int> {};

// A program chosen on the bar line, a frame before and after it and mid-bar plays the same
// samples at every block size as at 64-frame blocks, by the host's change between two calls
// and by a memory note in a call alike, and leaves the chosen program's "Run": at 48 and
// 96 kHz the bar line falls on an engine block's edge. Without stored values both programs
// sound; with them only program 0's player does.
TEST_P(HostGridRowsDllTest, AProgramChosenAtAFramePlaysTheSameSamplesAtEveryBlockSizeAndRate) {
  const Row& row = kRows[GetParam()];
  const long bar = 2L * row.rate;
  for (int change : {0, -1, 1, row.rate}) {
    Render r{row.rate, 64};
    r.change = change;
    r.programs = row.programs;
    SCOPED_TRACE(text(r));
    float run = -1.0f;
    const Audio reference = render(r, 3, &run);
    ASSERT_FALSE(reference.empty());
    // The new program sounds through the bar after its choice.
    EXPECT_GT(peak(reference, static_cast<size_t>(2 * bar), static_cast<size_t>(3 * bar)), 0.05f) << "silent";
    if (row.programs->run) {
      // Past the tails of the runs that stored the programs.
      EXPECT_LT(peak(reference, static_cast<size_t>(bar / 2), static_cast<size_t>(bar - 1)), 1e-4f) << "program 1 plays";
      EXPECT_EQ(run, 1.0f) << row.programs->run;
    }
    for (bool byNote : {true, false}) {
      for (size_t k = 0; k < row.blocks.size() + 1; ++k) {
        if (!byNote && k == 0) continue;  // the reference
        if (byNote && k > 1) continue;    // a memory note at 64 frames and one other size
        r.block = k == 0 ? 64 : row.blocks[k - 1];
        r.byNote = byNote;
        SCOPED_TRACE(text(r));
        float readBack = -1.0f;
        EXPECT_TRUE(sameSamples(reference, render(r, 3, &readBack)));
        EXPECT_EQ(readBack, run);
      }
    }
  }
}

// Each eighth's peak over every channel, at 120 beats a minute.
std::vector<float> eighths(const KzoInstanceRig::Audio& audio, int rate) {
  std::vector<float> peaks;
  const size_t eighth = static_cast<size_t>(rate / 4);
  const size_t length = audio.empty() ? 0 : audio[0].size();
  for (size_t from = 0; from + eighth <= length; from += eighth) peaks.push_back(peak(audio, from, from + eighth));
  return peaks;
}

// Frames of the host's time [from, to): what a memory note's program could not play yet in real
// time (its loads wait for the timer's turn).
struct Window {
  long from;
  long to;
};

// Eighth by eighth within 2 % (float noise, a kit's random pick of a layer), but for the eighths
// that meet a window.
::testing::AssertionResult sameEighths(const KzoInstanceRig::Audio& reference, const KzoInstanceRig::Audio& played,
                                       int rate, const std::vector<Window>& windows = {}) {
  const std::vector<float> a = eighths(reference, rate), b = eighths(played, rate);
  if (a.size() != b.size() || a.empty()) return ::testing::AssertionFailure() << "not as long";
  const long eighth = rate / 4;
  int apart = 0, compared = 0;
  std::string where;
  for (size_t i = 0; i < a.size(); ++i) {
    const long from = static_cast<long>(i) * eighth, to = from + eighth;
    if (std::any_of(windows.begin(), windows.end(), [&](const Window& w) { return w.from < to && from < w.to; })) continue;
    ++compared;
    if (std::fabs(a[i] - b[i]) <= 0.02f * std::max(a[i], 0.05f)) continue;
    if (++apart <= 6) where += " " + std::to_string(i) + " (" + std::to_string(b[i]) + " for " + std::to_string(a[i]) + ")";
  }
  if (apart == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << apart << " of " << compared << " eighths apart:" << where;
}

// For each change, from its frame to an engine block past the end of the call its program was
// applied after, both with the latency.
std::vector<Window> windowsOf(const std::vector<SongChange>& changes, const std::vector<long>& applied) {
  std::vector<Window> windows;
  for (size_t i = 0; i < changes.size() && i < applied.size(); ++i)
    windows.push_back({changes[i].frame + kLatency, std::max(applied[i], changes[i].frame) + 2 * kLatency});
  return windows;
}

// In playback (real time, the timer's turns between calls) a program chosen on a bar line or a
// frame either side of it plays the bars of the export: by the host's change sample for sample,
// by a memory note eighth for eighth but for the frames before its program's apply at the
// timer's turn, whether the turn comes after the note's call or one call later. The style its
// program loads then plays the note's bar from there on, not from the next bar line.
TEST_P(HostGridRowsDllTest, InPlaybackAProgramChosenOnABarLinePlaysTheBarsOfTheExport) {
  const Row& row = kRows[GetParam()];
  const long bar = 2L * row.rate;
  for (int change : {0, -1, 1}) {
    Render r{row.rate, 64};
    r.change = change;
    r.programs = row.programs;
    SCOPED_TRACE(text(r));
    const Audio reference = render(r, 3);
    ASSERT_FALSE(reference.empty());
    EXPECT_GT(peak(reference, static_cast<size_t>(bar + change + kLatency), static_cast<size_t>(2 * bar)), 0.05f)
        << "the chosen program's bar is silent";
    EXPECT_GT(peak(reference, static_cast<size_t>(2 * bar)), 0.05f) << "silent after it";
    r.block = 512;
    r.playback = true;
    for (const bool byNote : {false, true}) {
      for (const int turnAfter : {0, 1}) {
        if (!byNote && turnAfter > 0) continue;
        r.byNote = byNote;
        r.turnAfter = turnAfter;
        SCOPED_TRACE(text(r) + ", playback, the timer's turns from " + std::to_string(turnAfter) +
                     " calls after the change's");
        std::vector<long> applied;
        const Audio played = render(r, 3, nullptr, &applied);
        ASSERT_EQ(applied.size(), 1u) << "the program was never applied";
        if (byNote) {
          EXPECT_LT(applied[0] - (bar + change), bar / 8) << "applied late";
          EXPECT_TRUE(sameEighths(reference, played, row.rate, windowsOf({{bar + change, 0}}, applied)));
        } else {
          EXPECT_TRUE(sameSamples(reference, played));
        }
      }
    }
  }
}

// The song of twenty-two bars with ten changes on bar lines, a frame either side and inside
// bars, in playback: memory notes play the bars of the host's changes, eighth for eighth but for
// the frames before each note's program is applied at the timer's turn; and so does a memory
// note at the first frame of the first call after play.
TEST_F(HostGridDllTest, InPlaybackASongOfMemoryNotesPlaysTheBarsOfTheHostsChanges) {
  constexpr int kRate = 44100;
  constexpr long kBar = 2L * kRate;
  const Programs programs{"the upper Classic player's programs", 0, 1, {}};
  const std::vector<SongChange> song = {
      {kBar, 1},          {3 * kBar - 1, 5},  {5 * kBar + 1, 3},       {7 * kBar, 0},
      {8 * kBar + 300, 1}, {10 * kBar, 5},    {12 * kBar + 5000, 3},   {14 * kBar - 1, 0},
      {16 * kBar, 1},     {19 * kBar + 1, 5},
  };
  const std::vector<std::vector<SongChange>> songs = {song, {{0, 1}}};
  for (const std::vector<SongChange>& changes : songs) {
    const int bars = changes.size() > 1 ? 22 : 3;
    Render r{kRate, 512};
    r.programs = &programs;
    r.song = changes;
    r.playback = true;
    SCOPED_TRACE(std::to_string(changes.size()) + " changes in " + std::to_string(bars) + " bars, 512-frame calls");
    std::vector<long> byHost;
    const Audio reference = render(r, bars, nullptr, &byHost);
    ASSERT_EQ(byHost.size(), changes.size());
    for (const SongChange& c : changes)
      EXPECT_GT(peak(reference, static_cast<size_t>(c.frame), static_cast<size_t>(c.frame + 2 * kBar)), 0.05f)
          << "silent after the change at " << c.frame;
    r.byNote = true;
    std::vector<long> byNotes;
    const Audio played = render(r, bars, nullptr, &byNotes);
    ASSERT_EQ(byNotes.size(), changes.size()) << "a note's program was never applied";
    EXPECT_TRUE(sameEighths(reference, played, kRate, windowsOf(changes, byNotes)));
  }
}

// A memory note for program 1 while program 0 plays (the default content's, each with a kit
// and a style of its own), `fromLine` frames from the bar line of bar 1. The old program's
// hits before the apply leave their strips as they leave them in an export whose change
// comes after those hits: the kick's and the hats' forget them within a bar; the snare's
// keeps a trace below -50 dB for the rest of the song (its equaliser's state held through
// the silent blocks between its hits), `apart` allows it.
struct NoteRow {
  const char* what;
  long fromLine;
  float apart;
  // The host's own kick 300 frames after the note, in the note's call: it plays in both.
  bool hostKick = false;
};

const NoteRow kNoteRows[] = {
    {"two beats before the bar line (kick and hat)", -44100, 0.0f},
    {"two beats before the bar line, the host's own kick 300 frames after it", -44100, 0.0f, true},
    {"a beat before the bar line (kick, snare and hat)", -22050, 0.005f},
    {"on the bar line (the downbeat)", 0, 0.0f},
    {"a beat after the bar line (snare and hat)", 22050, 0.0f},
    {"two beats after the bar line (kick and hat)", 44100, 0.0f},
};

class HostGridNotesDllTest : public HostGridDllTest, public ::testing::WithParamInterface<int> {};

// In playback, the host running its messages for each call's length after it (the timer
// turning by the wall clock), a memory note plays from its program's apply on what the export
// plays from there, wherever in the bar it came: sample for sample from the first bar line
// after the apply (the old program's hits before it may differ, and ring out before that
// line), and nothing before the note's frame differs. The new style's bars and the kit's
// round robin are the export's: the old program's hits between the note and the apply take
// no alternative of the kick from the new program's, and the host's own kick there takes
// its own.
TEST_P(HostGridNotesDllTest, InPlaybackAMemoryNotePlaysTheExportFromItsApplyOn) {
  constexpr int kRate = 44100;
  constexpr long kBar = 2L * kRate;
  constexpr int kBars = 3;
  const Programs programs{"the default content's programs 0 and 1", 0, 1, {}};
  for (const NoteRow& row : kNoteRows) {
    Render r{kRate, GetParam()};
    r.programs = &programs;
    r.song = {{kBar + row.fromLine, 1}};
    r.byNote = true;
    if (row.hostKick) r.kicks = {kBar + row.fromLine + 300};
    SCOPED_TRACE(std::string(row.what) + ", " + std::to_string(r.block) + "-frame calls");
    const Audio reference = render(r, kBars);
    ASSERT_FALSE(reference.empty());
    r.playback = true;
    r.wallClock = true;
    std::vector<long> applied;
    const Audio played = render(r, kBars, nullptr, &applied);
    ASSERT_EQ(applied.size(), 1u) << "the program was never applied";
    ASSERT_EQ(played.size(), reference.size());
    const long note = kBar + row.fromLine;
    const long from = (applied[0] + kBar - 1) / kBar * kBar;
    const long end = kBars * kBar;
    ASSERT_LT(from, end) << "applied at " << applied[0];
    SCOPED_TRACE("applied at " + std::to_string(applied[0]) + ", compared from " + std::to_string(from));
    EXPECT_GT(peak(reference, static_cast<size_t>(from)), 0.1f) << "what is compared is silent";
    float before = 0.0f, after = 0.0f;
    long worst = -1;
    for (size_t c = 0; c < reference.size(); ++c)
      for (long i = 0; i < end; ++i) {
        const float d = std::fabs(reference[c][static_cast<size_t>(i)] - played[c][static_cast<size_t>(i)]);
        if (i < note) before = std::max(before, d);
        if (i >= from && d > after) {
          after = d;
          worst = i;
        }
      }
    EXPECT_EQ(before, 0.0f) << "apart before the note";
    EXPECT_LE(after, row.apart) << "apart from the export after the apply, most at frame " << worst;
  }
}

INSTANTIATE_TEST_SUITE_P(At512And1000FrameCalls, HostGridNotesDllTest, ::testing::Values(512, 1000));

INSTANTIATE_TEST_SUITE_P(EveryRow, HostGridRowsDllTest, ::testing::Range(0, static_cast<int>(std::size(kRows))));

}  // namespace host_grid_dll_test
