// The Classic style player on "Classic.mid" (variations A, B, C as notes 60, 61, 62; fills
// 80 + variation; B's downbeats hold note 1, C's note 36): variation timing, automatic and
// random changes, fills with their crash, accents, the transport cycle and MIDI input.
#include "engine/graph/ParamTweaks.h"
#include "engine/presets/Preset.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace midi_file_player_classic_test {

using plk::PlayerRig;

struct ClassicRig : PlayerRig {
  ClassicRig() : PlayerRig(MidiFilePlayer::kClassicTypeId, "Classic.mid") {}
};

bool isCymbal(int note) { return note == 64 || note == 66 || note == 68; }

TEST(ClassicPlayer, AVariationChosenWhileRunningChangesATenthOfABeatBeforeTheBar) {
  ClassicRig rig;
  rig.select("Run", 1);
  rig.playTo(5.0);
  rig.select("Variation", 1);
  rig.playTo(7.85);
  ASSERT_NE(rig.track(), nullptr);
  EXPECT_EQ(rig.track()->currentSegment(), 0);
  rig.playTo(7.9);
  EXPECT_EQ(rig.track()->currentSegment(), 1);
  EXPECT_LT(rig.beat, 8.0);
  rig.playTo(12.0);
  for (int note : rig.notesBetween(0.0, 8.0)) EXPECT_EQ(note, 60);
  const std::vector<int> after = rig.notesBetween(8.0, 12.0);
  ASSERT_FALSE(after.empty());
  for (int note : after) EXPECT_TRUE(note == 1 || note == 61) << note;
}

TEST(ClassicPlayer, AVariationChosenWhileStoppedPlaysFromTheFirstBlock) {
  ClassicRig rig;
  rig.select("Variation", 2);
  rig.player->tick(128);  // taken over while stopped
  EXPECT_EQ(rig.player->getQueuedVariation(), 2);
  rig.select("Run", 1);
  rig.playTo(2.0);
  const std::vector<int> first = rig.notesBetween(0.0, 0.5);
  EXPECT_EQ(std::set<int>(first.begin(), first.end()), (std::set<int>{36, 62}));
}

// Entry 0 of a Classic list is a real style: it loads at start and takes variations.
TEST(ClassicPlayer, TheFirstStyleOfTheListGetsVariationHandling) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "", 0);
  ASSERT_NE(rig.player->getFiles().published(), nullptr);
  ASSERT_NE(rig.player->getFiles().published()->currentFile, nullptr);
  rig.select("Variation", 3);
  rig.player->tick(128);
  EXPECT_EQ(rig.player->getQueuedVariation(), 3);
}

TEST(ClassicPlayer, AutoFillFourPlaysFillsInBarsThreeSevenElevenAndCrashesAfter) {
  ClassicRig rig;
  rig.select("AutoFill", 3);  // "4"
  rig.select("Run", 1);
  rig.playTo(49.0);
  EXPECT_EQ(rig.barsWith({80}), (std::set<int>{3, 7, 11}));
  EXPECT_EQ(rig.barsWith({64, 66, 68}), (std::set<int>{4, 8, 12}));
  for (const auto& n : rig.recorder.onsets()) {
    if (!isCymbal(n.note)) continue;
    EXPECT_NEAR(rig.beatOf(n.frame), 4.0 * rig.barOf(n.frame), 1.5 / plk::kFramesPerBeat);
  }
  EXPECT_EQ(rig.index("Fill"), 0);
}

TEST(ClassicPlayer, RandomChangesTheVariationOnlyInBarsTwoSixAndTen) {
  ClassicRig rig;
  rig.player->seedRandom(7);
  rig.select("Random", 1);
  rig.select("Run", 1);
  std::set<int> changedIn;
  int last = rig.index("Variation");
  while (rig.beat < 48.0) {
    rig.block();
    const int now = rig.index("Variation");
    if (now != last) changedIn.insert(static_cast<int>(rig.beat / 4.0));
    last = now;
  }
  ASSERT_TRUE(changedIn.count(2));
  for (int bar : changedIn) EXPECT_EQ(bar % 4, 2) << bar;
}

// After a fill the bar line gets a crash and a kick, unless the main pattern's bar
// starts with note 1 (no crash) or note 36 (no kick).
TEST(ClassicPlayer, TheCrashAfterAFillLeavesOutWhatTheBarAlreadyHolds) {
  const struct {
    int variation;
    bool crash;
    bool kick;
  } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variation);
    ClassicRig rig;
    rig.select("Variation", c.variation);
    rig.select("FillVar", c.variation);
    rig.select("Run", 1);
    rig.playTo(5.0);
    rig.select("Fill", 1);
    rig.playTo(9.0);
    EXPECT_EQ(rig.barsWith({80 + c.variation}), (std::set<int>{1}));
    bool crash = false;
    bool kick = false;
    for (const auto& n : rig.recorder.onsets()) {
      if (std::fabs(rig.beatOf(n.frame) - 8.0) > 0.01) continue;
      crash = crash || (isCymbal(n.note) && n.velocity == 75);
      kick = kick || (n.note == 36 && n.velocity == 65);
    }
    EXPECT_EQ(crash, c.crash);
    EXPECT_EQ(kick, c.kick);
    EXPECT_EQ(rig.index("Fill"), 0);
  }
}

TEST(ClassicPlayer, AccentSilencesThePatternAndReleasesItsNotes) {
  ClassicRig rig;
  rig.select("Run", 1);
  rig.playTo(2.0);
  rig.recorder.notes.clear();
  rig.player->receiveMidi(0x90, 70, 100, 0, false);  // accent, velocity 100
  rig.playTo(6.0);
  std::vector<plk::Recorder::Note> held = rig.recorder.onsets();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_TRUE(isCymbal(held[0].note));
  EXPECT_EQ(held[0].velocity, 100);
  EXPECT_EQ(held[1].note, 36);
  EXPECT_EQ(held[1].velocity, 90);
  EXPECT_EQ(rig.player->getAccentVelocity(), 85);
  rig.recorder.notes.clear();
  rig.player->receiveMidi(0x80, 70, 0, 0, false);
  rig.playTo(8.0);
  std::vector<int> offs;
  for (const auto& n : rig.recorder.notes)
    if (n.status == 0x80 && n.note != 60) offs.push_back(n.note);
  EXPECT_EQ(offs, (std::vector<int>{held[0].note, 36}));
  EXPECT_FALSE(rig.notesBetween(6.0, 8.0).empty());
}

// The transport against the host: each row sets the host's flag and switches, runs one
// control tick and reads "Run", "PAUSE" (0 "ON", 1 "OFF") and the running state.
TEST(ClassicPlayer, RunStopPauseAndSyncFollowTheHostTransport) {
  const struct Step {
    const char* what;
    bool hostPlays;
    int run;   // -1 leaves it
    int stop;  // -1 leaves it
    int sync;  // -1 leaves it
    int expectRun;
    int expectPause;
    bool expectRunning;
  } steps[] = {
      {"host starts, not armed", true, -1, -1, -1, 0, 0, false},
      {"Run starts and arms", true, 1, -1, -1, 1, 1, true},
      {"host stops the player, the arming shows", false, -1, -1, -1, 1, 1, false},
      {"armed shows Run", false, -1, -1, -1, 1, 1, false},
      {"host restarts it", true, -1, -1, -1, 1, 1, true},
      {"Stop stops and disarms", true, -1, 1, -1, 0, 0, false},
      {"Stop held keeps it stopped", true, -1, -1, -1, 0, 0, false},
      {"Stop released does not restart", true, -1, 0, -1, 0, 0, false},
      {"unsynced Run starts", true, 1, -1, 0, 1, 0, true},
      {"unsynced, host plays on", true, -1, -1, -1, 1, 0, true},
      {"host stop after it played", false, -1, -1, -1, 0, 0, false},
  };
  ClassicRig rig;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    rig.host().setPlaying(s.hostPlays);
    if (s.run >= 0) rig.select("Run", s.run);
    if (s.stop >= 0) rig.select("Stop", s.stop);
    if (s.sync >= 0) rig.select("SyncToHost", s.sync);
    rig.player->tick(128);
    EXPECT_EQ(rig.index("Run"), s.expectRun);
    EXPECT_EQ(rig.index("PAUSE"), s.expectPause);
    EXPECT_EQ(rig.player->isRunning(), s.expectRunning);
  }
}

// Armed ("PAUSE" "OFF") with the host's transport playing or stopped, four beats on. The
// rig's loading tick saw the host play: a "Stop" first makes that forgotten.
void arm(ClassicRig& rig, bool hostPlays) {
  rig.host().setPlaying(false);
  rig.select("Stop", 1);
  rig.player->tick(128);
  rig.select("Stop", 0);
  rig.select("PAUSE", 1);
  rig.host().setPlaying(hostPlays);
  rig.playTo(4.0);
}

// An edit of "Run" or "PAUSE" from outside (a host, the editor): "PAUSE" "ON" disarms and
// stops the player; "Run" off is a press let go: a playing player plays on and "Run" shows
// it at once; waiting for the host, "Run" off is kept, and the arming holds. Each case starts armed ("PAUSE" "OFF"), running with the host or
// waiting for it; after the write the host plays on, then stops and starts again.
TEST(ClassicPlayer, ARunOrPauseWrittenFromOutsideHoldsAndPauseOnStopsThePlayer) {
  const struct Case {
    const char* what;
    bool hostPlays;
    int run;    // -1 leaves it
    int pause;  // -1 leaves it
    bool expectRunning;
    int expectPause;
    int expectRunOnceStopped;  // "Run" shown with the host stopped
    bool expectRunningAgain;   // at the host's next start
  } cases[] = {
      {"PAUSE ON while running with the host", true, -1, 0, false, 0, 0, false},
      {"Run 0 and PAUSE ON while running", true, 0, 0, false, 0, 0, false},
      {"Run 0 while running with the host", true, 0, -1, true, 1, 1, true},
      {"PAUSE ON while waiting for the host", false, -1, 0, false, 0, 0, false},
      {"Run 0 while waiting for the host", false, 0, -1, false, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassicRig rig;
    arm(rig, c.hostPlays);
    ASSERT_EQ(rig.player->isRunning(), c.hostPlays);
    ASSERT_EQ(rig.index("Run"), 1);
    ASSERT_EQ(rig.recorder.onsets().empty(), !c.hostPlays);
    if (c.run >= 0) rig.select("Run", c.run);
    if (c.pause >= 0) rig.select("PAUSE", c.pause);
    const size_t heard = rig.recorder.onsets().size();
    rig.playTo(12.0);
    EXPECT_EQ(rig.player->isRunning(), c.expectRunning);
    EXPECT_EQ(rig.recorder.onsets().size() > heard, c.expectRunning) << "notes after the write";
    EXPECT_EQ(rig.index("Run"), c.expectRunning ? 1 : 0) << "\"Run\" does not show what plays";
    EXPECT_EQ(rig.index("PAUSE"), c.expectPause);

    rig.host().setPlaying(false);
    rig.playTo(14.0);
    EXPECT_EQ(rig.index("Run"), c.expectRunOnceStopped);
    rig.host().setPlaying(true);
    rig.playTo(18.0);
    EXPECT_EQ(rig.player->isRunning(), c.expectRunningAgain);
    EXPECT_EQ(rig.index("Run"), c.expectRunningAgain ? 1 : 0);
    EXPECT_EQ(rig.index("PAUSE"), c.expectPause);
  }
}

// A new player given a chunk before its first tick: the chunk's "Run" holds as any write
// from outside does, off included while armed ("PAUSE" "OFF"); the host's start still
// starts the armed player and shows "Run".
TEST(ClassicPlayer, ARunWrittenBeforeTheFirstTickHolds) {
  for (int run : {0, 1}) {
    SCOPED_TRACE(run);
    PlayerRig rig(MidiFilePlayer::kClassicTypeId);
    rig.host().setPlaying(false);
    {
      const ValueSetScope chunk(rig.player->getEngineRoot());
      rig.select("PAUSE", 1);
      rig.select("Run", run);
    }
    rig.player->tick(128);
    rig.player->tick(128);
    EXPECT_EQ(rig.index("Run"), run);
    EXPECT_EQ(rig.index("PAUSE"), 1);
    EXPECT_FALSE(rig.player->isRunning());

    rig.host().setPlaying(true);
    rig.player->tick(128);
    EXPECT_TRUE(rig.player->isRunning());
    EXPECT_EQ(rig.index("Run"), 1);
  }
}

// Runs the player's control tick whenever a value it watches changes, as the audio thread
// may between two values of a program; notes "Run" after each tick.
class TickBetweenValues : public Observer {
 public:
  TickBetweenValues(MidiFilePlayer& player, std::vector<ADspParam*> watched)
      : player_(player), watched_(std::move(watched)) {
    for (ADspParam* p : watched_) p->addObserver(this);
  }
  ~TickBetweenValues() override {
    for (ADspParam* p : watched_) p->removeObserver(this);
  }
  void update(Observable*, int code) override {
    if (code != NotifyCode::ValueChanged || inside_) return;
    inside_ = true;
    player_.tick(128);
    runAfterTicks.push_back(static_cast<int>(player_.findParam("Run")->getValue()));
    inside_ = false;
  }
  std::vector<int> runAfterTicks;

 private:
  MidiFilePlayer& player_;
  std::vector<ADspParam*> watched_;
  bool inside_ = false;
};

// An SA program applied to the armed player ("Run" 0, then "PAUSE" "ON") with a control
// tick after each value: the player acts on the pair only once the program is applied, so
// it neither shows "Run" again between them nor starts without the host, and stops a run
// with the host.
TEST(ClassicPlayer, AProgramsRunAndPauseReachThePlayerAsOneSetWhateverTicksFallBetween) {
  for (bool hostPlays : {false, true}) {
    SCOPED_TRACE(hostPlays ? "running with the host" : "waiting for the host");
    ClassicRig rig;
    for (const char* name : {"Run", "PAUSE"}) rig.root.getParamTweaks(rig.param(name))->setViewsEnabled(true);
    arm(rig, hostPlays);
    ASSERT_EQ(rig.player->isRunning(), hostPlays);
    ASSERT_EQ(rig.index("Run"), 1);

    CmPreset program("SA");
    program.addParamEntry("Run", 0.0f, CmPresetParam::kNoController, true);
    program.addParamEntry("PAUSE", 0.0f, CmPresetParam::kNoController, true);
    {
      TickBetweenValues ticks(*rig.player, {rig.param("Run"), rig.param("PAUSE")});
      rig.root.applyPreset(program);
      EXPECT_EQ(ticks.runAfterTicks, (std::vector<int>{0, 0})) << "the player acted on half a program";
    }
    EXPECT_EQ(rig.player->isRunning(), hostPlays) << "the player acted on half a program";
    const size_t heard = rig.recorder.onsets().size();
    rig.playTo(12.0);
    EXPECT_FALSE(rig.player->isRunning());
    EXPECT_EQ(rig.recorder.onsets().size(), heard);
    EXPECT_EQ(rig.index("Run"), 0);
    EXPECT_EQ(rig.index("PAUSE"), 0);
  }
}

TEST(ClassicPlayer, TheBeatDisplayCountsBeatsOfTheBarModuloFour) {
  const struct {
    int numerator;
    std::vector<int> shown;
  } cases[] = {{4, {1, 2, 3, 4, 1}}, {6, {1, 2, 3, 4, 1, 2, 1}}, {8, {1, 2, 3, 4, 1, 2, 3, 0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numerator);
    ClassicRig rig;
    rig.host().setTimeSigNumerator(c.numerator);
    rig.select("Run", 1);
    std::vector<int> shown;
    for (size_t beat = 0; beat < c.shown.size(); ++beat) {
      rig.playTo(beat + 0.5);
      shown.push_back(static_cast<int>(rig.value("LEDs")));
    }
    EXPECT_EQ(shown, c.shown);
  }
  ClassicRig stopped;
  stopped.player->tick(128);
  EXPECT_EQ(stopped.value("LEDs"), 0.0f);
}

TEST(ClassicPlayer, SectionsSwitchTheMainPatternTrack) {
  ClassicRig rig;
  rig.select("Run", 1);
  rig.playTo(2.0);
  rig.select("1/2 Tempo", 1);
  rig.playTo(4.0);
  EXPECT_EQ(rig.player->getSectionCode(), 2);
  EXPECT_EQ(rig.player->getCurrentFile()->getCurrentIndex(), 4);
  rig.select("Sidestick", 1);
  rig.select("1/2 Tempo", 0);
  rig.playTo(8.0);
  EXPECT_EQ(rig.player->getSectionCode(), 1);
  EXPECT_EQ(rig.notesBetween(6.0, 8.0), (std::vector<int>{50, 50}));
}

// Controllers and notes set parameters or ask for a run, stop or fill, taken at the next
// block; the answer tells whether the note was taken.
TEST(ClassicPlayer, MidiInputSetsItsParameters) {
  ClassicRig rig;
  MidiFilePlayer& p = *rig.player;
  EXPECT_FALSE(p.receiveMidi(0xB0, 66, 30, 0, false));
  EXPECT_TRUE(p.receiveMidi(0xB0, 1, 31, 0, false));
  rig.block();
  EXPECT_EQ(rig.index("Fill"), 0) << "a fill asked for while stopped is dropped";
  EXPECT_TRUE(p.receiveMidi(0xB0, 65, 65, 0, false));
  EXPECT_EQ(rig.index("Sidestick"), 1);
  EXPECT_TRUE(p.receiveMidi(0xB0, 78, 64, 0, false));
  EXPECT_NEAR(rig.value("Shuffle"), 0.0026f, 1e-4f);
  EXPECT_TRUE(p.receiveMidi(0xB0, 76, 0, 0, false));
  EXPECT_EQ(rig.host().getTempo(), 64.0);
  EXPECT_TRUE(p.receiveMidi(0xB0, 77, 127, 0, false));
  EXPECT_FLOAT_EQ(rig.value("Humanise"), 1.0f);
  EXPECT_FALSE(p.receiveMidi(0xB0, 7, 100, 0, false));

  EXPECT_TRUE(p.receiveMidi(0x90, 71, 5, 0, false));
  EXPECT_TRUE(p.receiveMidi(0x80, 71, 5, 0, false));
  rig.block();
  EXPECT_EQ(rig.index("Stop"), 0);
  EXPECT_TRUE(p.receiveMidi(0x90, 52, 65, 0, false));
  EXPECT_EQ(rig.index("1/2 Tempo"), 1);
  EXPECT_TRUE(p.receiveMidi(0x90, 52, 64, 0, false));
  EXPECT_EQ(rig.index("1/2 Tempo"), 0);
  EXPECT_FALSE(p.receiveMidi(0x90, 52, 0, 0, false));

  const struct {
    int status;
    int note;
    int velocity;
    bool linked;
    bool taken;
    int variation;
    int fillVar;
    int fill;  // after the block: the fill the hard note asked for plays on to its bar line
  } notes[] = {
      {0x90, 75, 90, true, true, 3, 3, 0},     // channel 1: chooses both, runs, no fill
      {0x91, 77, 91, true, true, 5, 5, 1},     // channel 2, hard: plays the fill
      {0x9E, 96, 40, false, true, 24, 5, 1},   // channel 15, unlinked soft: variation only
      {0x90, 72, 90, false, true, 24, 0, 1},   // unlinked at 90: fill variation only
      {0x92, 80, 100, true, false, 24, 0, 1},  // channel 3: not taken
      {0x80, 73, 64, true, false, 24, 0, 1},   // note-off: not taken
      {0x9F, 74, 64, true, false, 24, 0, 1},   // channel 16, not a memory note
  };
  for (const auto& n : notes) {
    SCOPED_TRACE(n.note);
    rig.select("Linked", n.linked ? 1 : 0);
    EXPECT_EQ(p.receiveMidi(static_cast<uint8_t>(n.status), static_cast<uint8_t>(n.note),
                            static_cast<uint8_t>(n.velocity), 0, false), n.taken);
    EXPECT_EQ(rig.index("Variation"), n.variation);
    EXPECT_EQ(rig.index("FillVar"), n.fillVar);
    rig.block();
    EXPECT_EQ(rig.index("Fill"), n.fill);
  }
  EXPECT_EQ(rig.index("Run"), 1);

  // A memory note sets the slot in its block, at its frame, and the program in the idle
  // call after that block: never before the block took it.
  EXPECT_TRUE(p.receiveMidi(0x9F, 82, 64, 0, false));
  rig.root.onTimer();
  EXPECT_NE(rig.root.getCurrentProgram(), 4) << "passed on before its block";
  rig.block();
  EXPECT_EQ(rig.value("MemSlot"), 4.0f);
  EXPECT_NE(rig.root.getCurrentProgram(), 4);
  rig.root.onTimer();
  EXPECT_EQ(rig.root.getCurrentProgram(), 4);
}

// Every draw below takes the next value of the script (then 0).
TEST(ClassicPlayer, RandomVariationsMoveOneOrTwoStepsWithinTheRange) {
  auto choose = [](MidiFilePlayer::Variant v, int current, int reference, std::vector<int> draws) {
    size_t i = 0;
    return MidiFilePlayer::chooseRandomVariation(v, current, reference,
                                                 [&] { return i < draws.size() ? draws[i++] : 0; });
  };
  std::map<int, int> counts;
  for (int r = 0; r <= 32767; ++r) ++counts[choose(MidiFilePlayer::Classic, 10, 10, {r})];
  EXPECT_EQ(counts.count(10), 0u);
  EXPECT_EQ((std::set<int>{8, 9, 11, 12}).size(), counts.size() - (counts.count(13) ? 1 : 0));
  for (int n : {8, 9, 12}) EXPECT_NEAR(counts[11], 2.0 * counts[n], 8.0) << n;
  const struct {
    MidiFilePlayer::Variant variant;
    int current;
    std::vector<int> draws;
    int expected;
  } cases[] = {
      {MidiFilePlayer::Classic, 24, {32766, 0}, 24},     // +2 beyond 24: back to 24
      {MidiFilePlayer::Classic, 24, {32766, 20000}, 23}, // or one below
      {MidiFilePlayer::Classic, 0, {0, 20000}, 1},       // -2 below 0: 0 or 1
      {MidiFilePlayer::Pa, 5, {0}, 4},                   // -1
      {MidiFilePlayer::Pa, 5, {15000, 0, 0}, 5},         // 0 becomes +1: 6, pulled back
      {MidiFilePlayer::Pa, 5, {30000, 20000}, 4},        // +1: 6, pulled back one more
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose(c.variant, c.current, c.current, c.draws), c.expected)
        << c.current << " " << c.draws[0];
  }
}

}  // namespace midi_file_player_classic_test
