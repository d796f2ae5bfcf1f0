// The style player's control against programs and kit changes: a program decides what the
// player does when it is applied (its style loaded, "Run" shown, before any block), a press
// made before it never changes what it applied, and a start leaves no wait of the run before.
#include "engine/kernel/EngineRoot.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/PlayerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace midi_file_player_control_test {

using plk::PlayerRig;

// "Classic.mid" plays note 60 on every eighth of variation A.
bool hasNote(const std::vector<int>& notes, int note) {
  for (int n : notes)
    if (n == note) return true;
  return false;
}

// A program (one value set) giving the player a style, "PAUSE" and "Run".
void applyProgram(PlayerRig& rig, const char* style, int pause, int run) {
  const ValueSetScope set(rig.player->getEngineRoot());
  if (style) rig.player->setStyleByName(style);
  rig.select("PAUSE", pause);
  rig.select("Run", run);
}

TEST(StylePlayerControl, AProgramAppliedBeforeTheFirstBlockHasItsStyleLoadedAndPlaysTheDownbeat) {
  for (bool hostPlays : {false, true}) {
    SCOPED_TRACE(hostPlays ? "host playing" : "host stopped");
    PlayerRig rig(MidiFilePlayer::kClassicTypeId);
    rig.host().setPlaying(hostPlays);
    applyProgram(rig, "Classic.mid", 1, 0);
    // Decided when applied, before any block has run: playing with the host shows "Run";
    // armed and waiting, the program's "Run" holds.
    EXPECT_NE(rig.player->getFiles().published(), nullptr) << "the style waits for the idle call";
    EXPECT_EQ(rig.index("Run"), hostPlays ? 1 : 0);
    EXPECT_EQ(rig.index("PAUSE"), 1);
    rig.host().setPlaying(true);
    rig.block();
    EXPECT_TRUE(rig.player->isRunning());
    EXPECT_TRUE(hasNote(rig.notesBetween(0.0, plk::kBlockBeats), 60)) << "the downbeat is missing";
  }
}

// A stop press still queued when a program arrives (armed, the host playing) is taken first:
// the program's arming holds and the style plays on. The other order stops and disarms.
TEST(StylePlayerControl, AStopPressBeforeAProgramNeverChangesWhatTheProgramApplies) {
  for (bool stopFirst : {true, false}) {
    SCOPED_TRACE(stopFirst ? "stop, then the program" : "the program, then stop");
    PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
    applyProgram(rig, nullptr, 1, 0);
    rig.playTo(2.0);
    ASSERT_TRUE(rig.player->isRunning());
    auto stopPress = [&rig] {
      rig.select("Stop", 1);
      rig.select("Stop", 0);
    };
    if (stopFirst) stopPress();
    applyProgram(rig, nullptr, 1, 0);
    if (!stopFirst) stopPress();
    const size_t heard = rig.recorder.onsets().size();
    rig.playTo(6.0);
    EXPECT_EQ(rig.player->isRunning(), stopFirst);
    EXPECT_EQ(rig.recorder.onsets().size() > heard, stopFirst);
    EXPECT_EQ(rig.index("PAUSE"), stopFirst ? 1 : 0);
    EXPECT_EQ(rig.index("Run"), stopFirst ? 1 : 0);
  }
}

// Programs applied to a player whose blocks do not run (nothing takes what is published
// for it): the sets loaded for it do not pile up.
TEST(StylePlayerControl, ProgramsAppliedToAPlayerWhoseBlocksDoNotRunKeepFewSets) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId);
  for (int program = 0; program < 20; ++program)
    applyProgram(rig, program % 2 ? "Classic.mid" : "Funk.mid", 0, 0);
  rig.root.onTimer();
  EXPECT_LE(rig.player->getFiles().retiredCount(), 2);
  ASSERT_NE(rig.player->getFiles().published(), nullptr);
  // Once a block has taken the newest, the rest go at the next idle call (which may load
  // the style the block's tick asked for, retiring the one the block took).
  rig.block();
  rig.root.onTimer();
  EXPECT_LE(rig.player->getFiles().retiredCount(), 1);
}

// Programs naming other styles applied one after another before the first block, the host
// playing and the player armed: the first block plays the style the last one names.
TEST(StylePlayerControl, TheFirstBlockAfterFourProgramsPlaysTheStyleOfTheLast) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId);
  for (const char* style : {"Funk.mid", "Beats.mid", "Funk.mid", "Classic.mid"}) applyProgram(rig, style, 1, 0);
  ASSERT_EQ(rig.enumParam("Style")->getSelectedText(), "Classic.mid");
  rig.block();
  EXPECT_EQ(rig.notesBetween(0.0, plk::kBlockBeats), std::vector<int>{60}) << "not Classic's downbeat";
}

// One block with the host's transport stopped: it reports no position, and a run counts
// its own.
void freeBlock(PlayerRig& rig) {
  rig.host().setPlaying(false);
  rig.host().setPpqPosition(-1.0);
  rig.recorder.blockStart = rig.frame;
  rig.player->tick(128);
  rig.root.processBlock(128);
  rig.frame += 128;
}

// A new kit while the style runs silences it to the next bar line; STOP and RUN after it
// start a new run whose first block plays, whichever block of the bar they fall in.
TEST(StylePlayerControl, StopAndRunAfterAKitChangePlayTheFirstBeatAtOnce) {
  for (int blocks : {100, 390, 680}) {
    SCOPED_TRACE(blocks);
    PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
    rig.select("Run", 1);
    for (int b = 0; b < blocks; ++b) freeBlock(rig);
    ASSERT_TRUE(rig.player->isRunning());
    rig.player->requestBarLineWait();
    freeBlock(rig);
    ASSERT_TRUE(rig.player->isWaitingForBarLine());
    rig.select("Stop", 1);
    rig.select("Stop", 0);
    freeBlock(rig);
    ASSERT_FALSE(rig.player->isRunning());
    rig.recorder.notes.clear();
    const long pressed = rig.frame;
    rig.select("Run", 1);
    freeBlock(rig);
    EXPECT_FALSE(rig.player->isWaitingForBarLine());
    const std::vector<plk::Recorder::Note> onsets = rig.recorder.onsets();
    ASSERT_FALSE(onsets.empty()) << "RUN is silent after the kit change";
    EXPECT_LT(onsets.front().frame - pressed, 128);
  }
}

// A free-running style (run note at frame 0, the host stopped) and a fill controller on its
// first bar line (frame 88,200), or a few frames before or after it: the fill plays the bar
// from that line (note 80 on each beat) and the main pattern (60) comes back after it.
TEST(StylePlayerControl, AFillPressedOnTheFreeRunningBarLinePlaysTheBarFromIt) {
  constexpr long kLine = 4 * 22050;
  for (long pressed : {kLine - 9, kLine, kLine + 1, kLine + 100}) {
    SCOPED_TRACE(pressed);
    PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
    // The free-running position counts the clock's frames, as the root's blocks advance it.
    auto block = [&rig] {
      freeBlock(rig);
      rig.player->getGlobalClock()->advance(128);
    };
    rig.player->receiveMidi(0x90, 72, 80, 0, false);
    while (rig.frame + 128 <= pressed) block();
    rig.player->receiveMidi(0xB0, 1, 127, static_cast<int32_t>(pressed - rig.frame), false);
    while (rig.frame < 9 * 22050) block();
    auto count = [&rig](int note, double from, double to) {
      const std::vector<int> notes = rig.notesBetween(from, to);
      return std::count(notes.begin(), notes.end(), note);
    };
    EXPECT_EQ(count(80, 4.0, 8.0), 4) << "the fill bar";
    EXPECT_EQ(count(60, 4.0, 8.0), 0);
    EXPECT_EQ(count(60, 8.0, 9.0), 1) << "the main pattern after the fill";
  }
}

// A run note at frame 100 and a new kit's bar-line wait in one block, the host playing: the
// style is silent up to the bar line and plays its downbeat there (in the first frames of
// its block).
TEST(StylePlayerControl, ARunNoteAndABarLineWaitInOneBlockPlayTheNextDownbeat) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
  rig.playTo(3.0);
  rig.player->receiveMidi(0x90, 72, 80, 100, false);
  rig.player->requestBarLineWait();
  rig.playTo(5.5);
  EXPECT_EQ(rig.notesBetween(3.0, 4.0), std::vector<int>{});
  EXPECT_EQ(rig.notesBetween(4.0, 5.5), (std::vector<int>{60, 60})) << "the downbeat at 4 is lost";
}

// Program 1 runs free ("Run" 1, "PAUSE" "ON"), as the plug-in tells the player. The host
// stopped, or playing from beat 0; the blocks run up to the one holding frame 22,050.
struct MemoryRig : PlayerRig {
  static constexpr int kProgram = 1;
  static constexpr long kBeat = 22050;
  explicit MemoryRig(bool hostPlays) : PlayerRig(MidiFilePlayer::kClassicTypeId, "Classic.mid"), hostPlays_(hostPlays) {
    MidiFilePlayer& p = *player;
    p.setProgramSwitches(kProgram, p.switchBitsOf(1.0f, p.getPauseParam()->normalisedValueOf(0), 0.0f, 1.0f));
    while (frame + 128 <= kBeat) step();
  }
  void step() {
    if (hostPlays_) {
      block();
      return;
    }
    freeBlock(*this);
    player->getGlobalClock()->advance(128);
  }
  void stepTo(long end) {
    while (frame < end) step();
  }
  // 10 frames before frame 22,050.
  int32_t noteFrame() const { return static_cast<int32_t>(kBeat - frame - 10); }
  void memoryNote() { player->receiveMidi(0x9F, MidiFilePlayer::ClassicNotes::kMemory[kProgram], 100, noteFrame(), false); }
  // The idle call changes the program; the plug-in applies its values as the note's.
  void idleApply() {
    root.onTimer();
    ASSERT_EQ(root.getCurrentProgram(), kProgram);
    noteApply(kProgram, 0, 1);
  }
  // The plug-in's apply of a program a memory note chose, with its "PAUSE" and "Run".
  void noteApply(int program, int pause, int run) {
    player->markNoteApply(program);
    applyProgram(*this, nullptr, pause, run);
    player->markNoteApply(-1);
  }

 private:
  bool hostPlays_;
};

// A program's stored "Run", "PAUSE", "Fill" and "SyncToHost" (engine values) as the bits a
// memory note acts on: "PAUSE" "OFF" counts only with "SyncToHost" on.
TEST(StylePlayerControl, SwitchBitsOfAProgramsStoredValues) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId);
  const MidiFilePlayer& p = *rig.player;
  const float on = p.getPauseParam()->normalisedValueOf(0);
  const float off = p.getPauseParam()->normalisedValueOf(1);
  struct Case {
    float run, pause, fill, sync;
    int bits;
  };
  const Case cases[] = {{0, on, 0, 1, 0}, {1, on, 0, 1, 1}, {0, off, 0, 1, 2}, {1, off, 1, 1, 7}, {1, off, 1, 0, 5}};
  for (const Case& c : cases) EXPECT_EQ(p.switchBitsOf(c.run, c.pause, c.fill, c.sync), c.bits) << c.run << c.pause << c.fill << c.sync;
}

// The host stopped, a memory note choosing a program that runs and a panic (All Notes Off)
// in one block, in either order, then the idle call's program change: the note then the
// panic stays silent with "Run" off; the panic then the note plays.
TEST(StylePlayerControl, AMemoryNoteDecidesAtItsFrameBeforeAPanicAfterIt) {
  for (bool panicLast : {true, false}) {
    SCOPED_TRACE(panicLast ? "memory note, then panic" : "panic, then memory note");
    MemoryRig rig(false);
    if (panicLast) {
      rig.memoryNote();
      rig.player->endAllNotes(0);
    } else {
      rig.player->endAllNotes(0);
      rig.memoryNote();
    }
    rig.step();
    rig.idleApply();
    const size_t heard = rig.recorder.onsets().size();
    rig.stepTo(4 * MemoryRig::kBeat);
    EXPECT_EQ(rig.player->isRunning(), !panicLast);
    EXPECT_EQ(rig.recorder.onsets().size() > heard, !panicLast);
    EXPECT_EQ(rig.index("Run"), panicLast ? 0 : 1);
  }
}

// A memory note alone starts the program's run where a run note does (at its frame with the
// host playing, else at its block's start), and the idle call's program change after it
// leaves the run as it is.
TEST(StylePlayerControl, AMemoryNoteStartsTheProgramsRunAsARunNoteDoes) {
  for (bool hostPlays : {false, true}) {
    SCOPED_TRACE(hostPlays ? "host playing" : "host stopped");
    MemoryRig memory(hostPlays);
    MemoryRig runNote(hostPlays);
    memory.memoryNote();
    runNote.player->receiveMidi(0x90, 72, 80, runNote.noteFrame(), false);
    const long noteBlock = memory.frame;
    memory.step();
    memory.idleApply();
    runNote.step();
    runNote.root.onTimer();
    memory.stepTo(4 * MemoryRig::kBeat);
    runNote.stepTo(4 * MemoryRig::kBeat);
    const std::vector<plk::Recorder::Note> onsets = memory.recorder.onsets();
    ASSERT_FALSE(onsets.empty());
    EXPECT_LT(onsets.front().frame, noteBlock + 128) << "not in the note's block";
    ASSERT_EQ(onsets.size(), runNote.recorder.onsets().size());
    for (size_t i = 0; i < onsets.size(); ++i) {
      EXPECT_EQ(onsets[i].frame, runNote.recorder.onsets()[i].frame) << i;
      EXPECT_EQ(onsets[i].note, runNote.recorder.onsets()[i].note) << i;
    }
  }
}

// The host stopped, a memory note for program 1 (runs free), and programs applied after it in
// either order: the last apply decides. A host's program before the note's own apply takes
// the note's mark, so the note's apply then decides as its values say; after the note's apply
// no mark is left, so a host's program that stops stops.
TEST(StylePlayerControl, AfterAMemoryNoteTheLastApplyDecides) {
  enum Apply { Note, HostStops, HostRuns };
  struct Case {
    const char* name;
    std::vector<Apply> applies;
    bool runs;
  };
  const Case cases[] = {
      {"the note's apply", {Note}, true},
      {"the note's apply, then the host's stopping program", {Note, HostStops}, false},
      {"the host's stopping program, then the note's apply", {HostStops, Note}, true},
      {"the note's apply, the host's running program, then its stopping one", {Note, HostRuns, HostStops}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig(false);
    rig.memoryNote();
    rig.step();
    ASSERT_TRUE(rig.player->isRunning());
    for (Apply apply : c.applies) {
      if (apply == Note) {
        rig.root.onTimer();
        rig.noteApply(MemoryRig::kProgram, 0, 1);
      } else {
        applyProgram(rig, nullptr, 0, apply == HostRuns ? 1 : 0);
      }
      rig.step();
    }
    rig.stepTo(4 * MemoryRig::kBeat);
    EXPECT_EQ(rig.player->isRunning(), c.runs);
    EXPECT_EQ(rig.index("Run"), c.runs ? 1 : 0);
  }
}

// The player holds program 0, stopped. A memory note for program 1 (runs free) keeps
// program 0's switches as they showed just before it, once; a second note back to program 0
// in the same idle window acts on those: stopped again, and the last note's program is the
// one passed on.
TEST(StylePlayerControl, AMemoryNoteKeepsWhatTheProgramItLeftHeldAndANoteBackActsOnIt) {
  for (bool noteBack : {false, true}) {
    SCOPED_TRACE(noteBack ? "notes for 1 and 0" : "a note for 1");
    MemoryRig rig(false);
    rig.player->setHeldProgram(0);
    rig.memoryNote();
    if (noteBack) rig.player->receiveMidi(0x9F, MidiFilePlayer::ClassicNotes::kMemory[0], 100, rig.noteFrame() + 20, false);
    rig.step();
    EXPECT_EQ(rig.player->isRunning(), !noteBack);
    float left[4] = {};
    ASSERT_TRUE(rig.player->takeLeftValues(0, left));
    EXPECT_EQ(left[0], 0.0f) << "program 0 keeps \"Run\" as the note found it";
    EXPECT_EQ(rig.player->getPauseParam()->indexOf(left[1]), 0) << "program 0 keeps \"PAUSE\" \"ON\"";
    EXPECT_FALSE(rig.player->takeLeftValues(0, left)) << "kept once";
    EXPECT_EQ(rig.player->takeLeftValues(1, left), noteBack);
    if (noteBack) {
      EXPECT_EQ(left[0], 1.0f) << "program 1 keeps the run the first note started";
    }
    rig.root.onTimer();
    EXPECT_EQ(rig.root.getCurrentProgram(), noteBack ? 0 : 1);
  }
}

}  // namespace midi_file_player_control_test
