// The style player's control against programs and kit changes: a program decides what the
// player does when it is applied (its style loaded, "Run" shown, before any block), a press
// made before it never changes what it applied, and a start leaves no wait of the run before.
#include "engine/kernel/EngineRoot.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/StyleRequests.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/PlayerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace midi_file_player_control_test {

using plk::PlayerRig;

// "Classic.mid" plays note 60 on every eighth of variation A.
bool hasNote(const std::vector<int>& notes, int note) {
  for (int n : notes)
    if (n == note) return true;
  return false;
}

// A program (one value set) giving the player a style, "PAUSE", "Run" and, from 0 on, "Fill".
void applyProgram(PlayerRig& rig, const char* style, int pause, int run, int fill = -1) {
  const ValueSetScope set(rig.player->getEngineRoot());
  if (style) rig.player->setStyleByName(style);
  rig.select("PAUSE", pause);
  rig.select("Run", run);
  if (fill >= 0) rig.select("Fill", fill);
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

// A style chosen outside a program (the host's or the editor's "Style") asks for its load at
// once: the idle call that follows, before any control tick, loads it, and the host's start
// in the next block plays its downbeat. A program's style loads with the program: nothing
// waits after it.
TEST(StylePlayerControl, AStyleChosenLoadsInTheNextIdleCallAndPlaysFromTheNextBlock) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Funk.mid");
  rig.host().setPlaying(false);
  applyProgram(rig, nullptr, 1, 0);  // armed, waiting for the host
  EXPECT_FALSE(rig.root.hasPendingLoad()) << "a load waits after a program";
  rig.player->setStyleByName("Classic.mid");
  EXPECT_TRUE(rig.root.hasPendingLoad()) << "the choice asked for no load";
  rig.root.onTimer();
  EXPECT_FALSE(rig.root.hasPendingLoad()) << "the idle call left the load";
  rig.host().setPlaying(true);
  rig.block();
  EXPECT_EQ(rig.notesBetween(0.0, plk::kBlockBeats), std::vector<int>{60}) << "not Classic's downbeat";
  rig.root.onTimer();  // asked again by the block's tick: loaded already
  EXPECT_FALSE(rig.root.hasPendingLoad());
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

// A free-running style (run note at frame 0, the host stopped), a fill pressed in its first
// bar (at beat 2) and again on the bar line (frame 88,200), or a few frames before or after
// it: the second press restarts the fill there, so the bar from the line plays the fill
// (note 80 on each beat) and the main pattern (60) comes back after it.
TEST(StylePlayerControl, AFillPressedInTheBarAndAgainOnTheFreeRunningBarLinePlaysTheBarFromIt) {
  constexpr long kLine = 4 * 22050;
  for (long again : {kLine - 9, kLine, kLine + 1}) {
    SCOPED_TRACE(again);
    PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
    auto block = [&rig] {
      freeBlock(rig);
      rig.player->getGlobalClock()->advance(128);
    };
    rig.player->receiveMidi(0x90, 72, 80, 0, false);
    for (long pressed : {2 * 22050L, again}) {
      while (rig.frame + 128 <= pressed) block();
      rig.player->receiveMidi(0xB0, 1, 127, static_cast<int32_t>(pressed - rig.frame), false);
    }
    while (rig.frame < 9 * 22050) block();
    auto count = [&rig](int note, double from, double to) {
      const std::vector<int> notes = rig.notesBetween(from, to);
      return std::count(notes.begin(), notes.end(), note);
    };
    EXPECT_GT(count(80, 2.0, 4.0), 0) << "the first press plays no fill";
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

// Two requests that decide, after presses that change nothing, all with no block between:
// past the queue's capacity (80 presses before them) the style plays what it plays with
// them within it (10 before them), from two beats before them to eight beats after; a RUN
// four beats after them (where it is not lit) restarts a stopped style, so both sound.
TEST(StylePlayerControl, PastTheQueuesCapacityRequestsDoWhatTheyDoInOrder) {
  using Step = void (*)(PlayerRig&);
  struct Case {
    const char* name;
    bool running;  // before them; else stopped and disarmed
    Step first;
    Step second;
  };
  const Case cases[] = {
      {"STOP, then a fill", true,
       [](PlayerRig& rig) {
         rig.select("Stop", 1);
         rig.select("Stop", 0);
       },
       [](PlayerRig& rig) {
         rig.select("Fill", 1);
         rig.select("Fill", 0);
       }},
      {"STOP, then a new kit's bar-line wait", true,
       [](PlayerRig& rig) {
         rig.select("Stop", 1);
         rig.select("Stop", 0);
       },
       [](PlayerRig& rig) { rig.player->requestBarLineWait(); }},
      {"a program that arms, then a panic", false, [](PlayerRig& rig) { applyProgram(rig, nullptr, 1, 0); },
       [](PlayerRig& rig) { rig.player->endAllNotes(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto play = [&c](int presses) {
      auto rig = std::make_unique<PlayerRig>(MidiFilePlayer::kClassicTypeId, "Classic.mid");
      rig->select("PAUSE", 0);
      if (c.running) rig->select("Run", 1);
      rig->playTo(2.0);
      EXPECT_EQ(rig->player->isRunning(), c.running);
      for (int n = 0; n < presses / 2; ++n) {
        if (c.running) {  // RUN let go and pressed again on a running style
          rig->select("Run", 0);
          rig->select("Run", 1);
        } else {  // a bar-line wait on a stopped one
          rig->player->requestBarLineWait();
          rig->player->requestBarLineWait();
        }
      }
      c.first(*rig);
      c.second(*rig);
      rig->playTo(6.0);
      if (rig->index("Run") == 0) rig->select("Run", 1);
      rig->playTo(10.0);
      return rig;
    };
    const auto within = play(10);
    const auto past = play(80);
    EXPECT_FALSE(within->notesBetween(6.0, 10.0).empty()) << "silent after the requests";
    const std::vector<plk::Recorder::Note> expected = within->recorder.onsets();
    const std::vector<plk::Recorder::Note> heard = past->recorder.onsets();
    EXPECT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < std::min(heard.size(), expected.size()); ++i) {
      EXPECT_EQ(heard[i].frame, expected[i].frame) << i;
      EXPECT_EQ(heard[i].note, expected[i].note) << i;
    }
    EXPECT_EQ(past->player->isRunning(), within->player->isRunning());
    EXPECT_EQ(past->index("Run"), within->index("Run"));
    EXPECT_EQ(past->index("PAUSE"), within->index("PAUSE"));
  }
}

// Random runs of up to 30 of what can be asked of the player (edits of its switches, notes,
// a panic, a new kit's wait, programs with and without "Fill", a memory note's program
// applied ahead of the note), all with no block between, on a stopped, a free-running and an
// armed style, the host playing: past the queue's capacity (up to 60 requests past it, other
// threads' and the audio thread's own mixed) they play what they play within it, note for
// note over the next four beats and after a RUN there, and leave the same switches. Every
// code the queue folds other threads' requests by is asked.
TEST(StylePlayerControl, PastTheQueuesCapacityAnyRequestsDoWhatTheyDoInOrder) {
  enum Start { Stopped, Free, Armed };
  int sounded = 0;
  std::set<int> codes;  // style_fold's codes asked
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    uint32_t state = seed * 2654435761u;
    auto draw = [&state](int n) {
      state = state * 1103515245u + 12345u;
      return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
    };
    const Start start = static_cast<Start>(seed % 3);
    int ops[30];
    int args[30];
    const int count = 1 + draw(30);
    for (int i = 0; i < count; ++i) {
      ops[i] = draw(12);
      args[i] = draw(128);
    }
    auto play = [&](int presses) {
      auto rig = std::make_unique<PlayerRig>(MidiFilePlayer::kClassicTypeId, "Classic.mid");
      PlayerRig& r = *rig;
      MidiFilePlayer& p = *r.player;
      p.setHeldProgram(0);
      p.setProgramSwitches(1, 1);  // runs free
      p.setProgramSwitches(2, 0);  // stopped
      r.select("PAUSE", start == Armed ? 1 : 0);
      if (start == Free) r.select("Run", 1);
      r.playTo(2.0);
      EXPECT_EQ(r.player->isRunning(), start != Stopped);
      for (int n = 0; n < presses / 2; ++n) {  // presses that change nothing
        if (start == Stopped) {
          r.player->requestBarLineWait();
          r.player->requestBarLineWait();
        } else {
          r.select("Run", 0);
          r.select("Run", 1);
        }
      }
      for (int i = 0; i < count; ++i) {
        const int a = args[i];
        switch (ops[i]) {
          case 0:
            if (r.index("Run") == 1) r.select("Run", 0);
            r.select("Run", 1);
            codes.insert(0);
            break;
          case 1:
            r.select("Stop", 1);
            r.select("Stop", 0);
            codes.insert(1);
            break;
          case 2:
            if (r.index("Fill") == 0) codes.insert(2);
            r.select("Fill", 1);
            r.select("Fill", 0);
            break;
          case 3:
          case 4:
            if (r.index("PAUSE") != ops[i] - 3) codes.insert(ops[i]);
            r.select("PAUSE", ops[i] - 3);
            break;
          case 5:
            p.requestBarLineWait();
            codes.insert(5);
            break;
          case 6:
            p.endAllNotes(0);
            break;
          case 7:  // "Run" | "PAUSE" "OFF" << 1 | "Fill" << 2 ("SyncToHost" is on)
            applyProgram(r, nullptr, a & 1, (a >> 1) & 1, (a >> 2) & 1);
            codes.insert(7 + ((a >> 1) & 1) + (a & 1) * 2 + ((a >> 2) & 1) * 4);
            break;
          case 11: {  // the note's program applied ahead of it (an offline render), then the note
            const int program = 1 + (a & 1);
            p.expectNote(program);
            p.markNoteApply(program);
            applyProgram(r, nullptr, 0, program == 1 ? 1 : 0, 0);
            p.markNoteApply(-1);
            p.receiveMidi(0x9F, MidiFilePlayer::ClassicNotes::kMemory[program], 100, a, false);
            codes.insert(6);
            break;
          }
          case 8:
            r.player->receiveMidi(0x90, 72, 80, args[i], false);
            break;
          case 9:
            r.player->receiveMidi(0xB0, 1, 127, args[i], false);
            break;
          default:
            r.player->receiveMidi(0x90, MidiFilePlayer::ClassicNotes::kStop, 80, args[i], false);
            break;
        }
      }
      r.playTo(6.0);
      if (r.index("Run") == 0) r.select("Run", 1);
      r.playTo(8.0);
      return rig;
    };
    const auto within = play(0);
    const auto past = play(80);
    if (!within->notesBetween(2.0, 8.0).empty()) ++sounded;
    const std::vector<plk::Recorder::Note> expected = within->recorder.onsets();
    const std::vector<plk::Recorder::Note> heard = past->recorder.onsets();
    EXPECT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < std::min(heard.size(), expected.size()); ++i) {
      EXPECT_EQ(heard[i].frame, expected[i].frame) << i;
      EXPECT_EQ(heard[i].note, expected[i].note) << i;
    }
    EXPECT_EQ(past->player->isRunning(), within->player->isRunning());
    for (const char* name : {"Run", "PAUSE", "Fill", "Stop"}) EXPECT_EQ(past->index(name), within->index(name)) << name;
  }
  EXPECT_GT(sounded, 100) << "too few runs sound after the requests";
  EXPECT_EQ(codes.size(), static_cast<size_t>(style_fold::kCodes)) << "a fold code never asked";
}

// A program applied to a running style writes "PAUSE" "ON" and "Run" 0; a block runs while
// its value set is still open, taking a new kit's bar-line wait, which shows "Run" 1 again.
// The program's values are what the set wrote: once applied, the style stops, "Run" 0.
TEST(StylePlayerControl, ABlockInsideAnOpenValueSetLeavesWhatTheSetWrote) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
  rig.select("PAUSE", 0);
  rig.select("Run", 1);
  rig.playTo(2.0);
  ASSERT_TRUE(rig.player->isRunning());
  {
    const ValueSetScope set(rig.player->getEngineRoot());
    rig.select("PAUSE", 0);
    rig.select("Run", 0);
    rig.player->requestBarLineWait();
    rig.block();
    ASSERT_EQ(rig.index("Run"), 1) << "the block inside the set does not show the run";
  }
  const size_t heard = rig.recorder.onsets().size();
  rig.playTo(6.0);
  EXPECT_FALSE(rig.player->isRunning());
  EXPECT_EQ(rig.recorder.onsets().size(), heard);
  EXPECT_EQ(rig.index("Run"), 0);
  EXPECT_EQ(rig.index("PAUSE"), 0);
}

// The host stopped, "PAUSE" "ON": "Run" 1 and then "PAUSE" "OFF", with a block between them
// or none. Taken in the order sent, the run starts (not armed yet) and plays on, armed
// since, in both: the block decides by "PAUSE" as it took it, not as written later.
TEST(StylePlayerControl, RunThenPauseOffBeforeTheNextBlockPlaysAsWithABlockBetween) {
  for (bool blockBetween : {true, false}) {
    SCOPED_TRACE(blockBetween ? "a block between" : "no block between");
    PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
    auto block = [&rig] {
      freeBlock(rig);
      rig.player->getGlobalClock()->advance(128);
    };
    rig.select("PAUSE", 0);
    for (int b = 0; b < 4; ++b) block();
    ASSERT_FALSE(rig.player->isRunning());
    rig.select("Run", 1);
    if (blockBetween) block();
    rig.select("PAUSE", 1);
    const long written = rig.frame;
    while (rig.frame < written + 4 * 22050) block();
    EXPECT_TRUE(rig.player->isRunning());
    const std::vector<plk::Recorder::Note> onsets = rig.recorder.onsets();
    ASSERT_FALSE(onsets.empty()) << "silent";
    EXPECT_LT(onsets.front().frame, written + 128);
    EXPECT_EQ(rig.index("Run"), 1);
    EXPECT_EQ(rig.index("PAUSE"), 1);
  }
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

// A block whose MIDI holds 300 run notes each followed by All Notes Off, after 70 waits
// from another thread, then a memory note: past the ring and the audio thread's own list the
// note is taken, and the idle call passes its program on; so does a memory note in a later
// block.
TEST(StylePlayerControl, AMemoryNoteAfterAFullQueuePassesItsProgramOn) {
  MemoryRig rig(false);
  const int before = rig.root.getCurrentProgram();
  ASSERT_NE(before, MemoryRig::kProgram);
  for (int n = 0; n < 70; ++n) rig.player->requestBarLineWait();
  for (int n = 0; n < 300; ++n) {
    rig.player->receiveMidi(0x90, 72, 80, 0, false);
    rig.player->endAllNotes(0);
  }
  rig.memoryNote();
  rig.step();
  rig.root.onTimer();
  EXPECT_EQ(rig.root.getCurrentProgram(), MemoryRig::kProgram);
  rig.noteApply(MemoryRig::kProgram, 0, 1);
  rig.step();
  rig.memoryNote();
  rig.step();
  rig.idleApply();
}

// "SyncToHost" off, the player stopped on program 0: "PAUSE" "OFF" written, then a run note,
// a stop note and a memory note for program 1 before one block, with 64 bar-line waits
// between the edit and the notes (the ring full) or none. In order the run starts and the
// stop stops it, "PAUSE" "ON": program 0 keeps that, both ways.
TEST(StylePlayerControl, AStopNotePastAFullRingLeavesThePauseAsInOrder) {
  auto play = [](int waits) {
    auto rig = std::make_unique<MemoryRig>(false);
    MidiFilePlayer& p = *rig->player;
    rig->select("SyncToHost", 0);
    rig->step();
    p.setHeldProgram(0);
    rig->select("PAUSE", 1);
    for (int n = 0; n < waits; ++n) p.requestBarLineWait();
    p.receiveMidi(0x90, 72, 80, 5, false);
    p.receiveMidi(0x90, MidiFilePlayer::ClassicNotes::kStop, 80, 6, false);
    p.receiveMidi(0x9F, MidiFilePlayer::ClassicNotes::kMemory[MemoryRig::kProgram], 100, 7, false);
    rig->step();
    float left[4] = {};
    EXPECT_TRUE(p.takeLeftValues(0, left)) << "the note kept nothing";
    return p.getPauseParam()->indexOf(left[1]);
  };
  const int inOrder = play(0);
  EXPECT_EQ(inOrder, 0) << "the stop in order leaves \"PAUSE\" \"ON\"";
  EXPECT_EQ(play(64), inOrder);
}

// The host playing, the PA player stopped: its run notes at frame 72 of the block in whose
// frame 34 a beat falls, 20 of them, or 250 after 70 bar-line waits from another thread (past
// the ring and the audio thread's own list). In order the run starts at frame 72, after the
// beat: the same onsets both ways.
TEST(StylePlayerControl, RunNotesPastTheOwnListStartAtTheirFrame) {
  auto play = [](int notes, int waits) {
    std::unique_ptr<PlayerRig> rig = plk::makeStyleRig(MidiFilePlayer::Pa);
    rig->select("PAUSE", 0);
    while (rig->frame + 128 <= 22050) rig->block();
    for (int n = 0; n < waits; ++n) rig->player->requestBarLineWait();
    for (int n = 0; n < notes; ++n) rig->player->receiveMidi(0x90, MidiFilePlayer::PaNotes::kRunStop, 100, 72, false);
    rig->playTo(4.0);
    return rig->recorder.onsets();
  };
  const std::vector<plk::Recorder::Note> expected = play(20, 0);
  const std::vector<plk::Recorder::Note> heard = play(250, 70);
  ASSERT_FALSE(expected.empty()) << "silent";
  ASSERT_EQ(heard.size(), expected.size());
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].frame, expected[i].frame) << i;
    EXPECT_EQ(heard[i].note, expected[i].note) << i;
  }
}

// The frames and notes of `onsets`, in their order.
std::vector<std::pair<long, int>> framesAndNotes(const std::vector<plk::Recorder::Note>& onsets) {
  std::vector<std::pair<long, int>> out;
  for (const plk::Recorder::Note& n : onsets) out.emplace_back(n.frame, n.note);
  return out;
}

// Takes nothing; once armed, answers the first note-on the player plays at or after frame
// `from` of a block (a pattern's note in its block, an accent in its tick) with `waits`
// bar-line waits asked as another thread asks them (past the queue's ring), then `notes`
// (status, note, velocity) at their frames or that note's, straight back to the player: MIDI
// that comes back to the player inside its own block or tick, where it cannot take what waits
// early.
struct Echo : MidiReceiver {
  struct Note {
    int status, note, velocity;
    int frame = -1;  // -1: the answered note's
  };
  Echo(MidiFilePlayer& p, int w, std::vector<Note> n, int f = 72) : player(p), waits(w), notes(std::move(n)), from(f) {}
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override { return channel == 0; }
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t status, uint8_t, uint8_t velocity, int32_t offset, bool) override {
    if (!armed || (status & 0xF0) != 0x90 || velocity == 0 || offset < from) return false;
    armed = false;
    answeredAt = offset;
    for (int n = 0; n < waits; ++n) player.requestBarLineWait();
    for (const Note& n : notes)
      player.receiveMidi(static_cast<uint8_t>(n.status), static_cast<uint8_t>(n.note), static_cast<uint8_t>(n.velocity),
                         n.frame < 0 ? offset : n.frame, false);
    return false;
  }
  MidiFilePlayer& player;
  int waits;
  std::vector<Note> notes;
  int from;
  bool armed = false;
  int answeredAt = -1;
};

// Puts `echo` ahead of the recorder, which takes the notes, and of the sampler.
void putFirst(PlayerRig& rig, Echo& echo) {
  MidiReceiver* sampler = nullptr;
  for (ADspModule* child : rig.root.getChildren())
    if (auto* phrases = dynamic_cast<PhraseSampler*>(child)) sampler = phrases;
  rig.root.removeMidiReceiver(&rig.recorder);
  if (sampler) rig.root.removeMidiReceiver(sampler);
  rig.root.addMidiReceiver(&echo);
  rig.root.addMidiReceiver(&rig.recorder);
  if (sampler) rig.root.addMidiReceiver(sampler);
}

// The host playing, the player running: inside its block, a note it plays comes back at its
// frame as a PA stop note and 250 PA run notes, or as 125 stop and run notes in turn (Classic),
// alone or after 70 bar-line waits asked as another thread asks them (past the ring and the
// audio thread's own list, which has to make room). In order the next block stops and starts
// the run again at that frame, replaying the note of its lag there: the same onsets both ways.
TEST(StylePlayerControl, RunNotesPastTheOwnListInsideTheBlockStartAtTheirFrame) {
  struct Case {
    const char* name;
    MidiFilePlayer::Variant kind;
    std::vector<Echo::Note> notes;
    Echo::Note start;  // the run note that starts the player at beat 1
  };
  using N = Echo::Note;
  const N paStop{0x90, MidiFilePlayer::PaNotes::kRunStop, 30};
  const N paRun{0x90, MidiFilePlayer::PaNotes::kRunStop, 100};
  const N stop{0x90, MidiFilePlayer::ClassicNotes::kStop, 100};
  const N run{0x90, MidiFilePlayer::ClassicNotes::kFirstRun, 80};
  std::vector<N> paRuns{paStop};
  paRuns.insert(paRuns.end(), 250, paRun);
  std::vector<N> inTurn;
  for (int n = 0; n < 125; ++n) inTurn.insert(inTurn.end(), {stop, run});
  const Case cases[] = {
      {"PA: a stop note, then 250 run notes", MidiFilePlayer::Pa, paRuns, paRun},
      {"Classic: stop and run notes in turn", MidiFilePlayer::Classic, inTurn, run},
  };
  struct Played {
    std::vector<plk::Recorder::Note> onsets;
    long answeredAt = -1;  // the frame of the note answered, from the first block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto play = [&c](int waits) {
      std::unique_ptr<PlayerRig> rig = plk::makeStyleRig(c.kind);
      Echo echo(*rig->player, waits, c.notes);
      putFirst(*rig, echo);
      rig->select("PAUSE", 0);
      rig->playTo(1.0);
      rig->player->receiveMidi(static_cast<uint8_t>(c.start.status), static_cast<uint8_t>(c.start.note),
                               static_cast<uint8_t>(c.start.velocity), 0, false);
      rig->playTo(2.5);
      echo.armed = true;
      long block = -1;
      while (rig->beat < 5.0) {
        if (echo.answeredAt < 0) block = rig->frame;
        rig->block();
      }
      rig->root.removeMidiReceiver(&echo);
      Played out;
      out.onsets = rig->recorder.onsets();
      if (echo.answeredAt >= 0) out.answeredAt = block + echo.answeredAt;
      return out;
    };
    const Played expected = play(0);
    const Played heard = play(70);
    EXPECT_GE(expected.answeredAt, 0) << "no note answered";
    EXPECT_EQ(heard.answeredAt, expected.answeredAt);
    // The run started again sounds in the next block, at the frame of the note answered.
    const long restart = (expected.answeredAt / 128 + 1) * 128 + expected.answeredAt % 128;
    EXPECT_TRUE(std::any_of(expected.onsets.begin(), expected.onsets.end(),
                            [restart](const plk::Recorder::Note& n) { return n.frame == restart; }))
        << "the run started again plays nothing at its frame";
    EXPECT_EQ(framesAndNotes(heard.onsets), framesAndNotes(expected.onsets));
  }
}

// The host playing, the player running; inside its block (a pattern's note at frame 102 comes
// back) or its tick (an accent's notes, in the block before the one a bar line falls in),
// stop and run notes in turn, runs and fill presses at their frames, after 70 bar-line waits
// asked as another thread asks them: past the ring the audio thread's own list fills to the
// note that compacts it, which drops what changes nothing and folds the runs, the start and
// the fill press at the frames of the last ones, making room for the notes after it. Taken in
// order (no waits: the list has room), the run starts again at the last run note's frame,
// replaying the note of its lag there, and the last fill press, from frame 8 on, plays the fill
// from the line: the same onsets both ways. The frames are heard: moved to an earlier note's,
// the same notes play otherwise.
TEST(StylePlayerControl, FoldedRunsPastTheOwnListStartAndFillAtTheFramesOfTheLastOnes) {
  using N = Echo::Note;
  using C = MidiFilePlayer::ClassicNotes;
  using Notes = std::vector<N>;
  const N stop{0x90, C::kStop, 100, 1};
  const N paStop{0x90, MidiFilePlayer::PaNotes::kRunStop, 30, 1};
  auto run = [](int frame) { return N{0x90, C::kFirstRun, 80, frame}; };
  auto runFill = [](int frame) { return N{0x90, C::kFirstRun, MidiFilePlayer::kFillVelocity + 10, frame}; };
  auto fill = [](int frame) { return N{0xB0, 1, 100, frame}; };
  auto paRun = [](int frame) { return N{0x90, MidiFilePlayer::PaNotes::kRunStop, 100, frame}; };
  // A push that finds the own list this long compacts it; each case fills it to that push.
  constexpr int kCompacts = StyleRequestQueue::kOwnCapacity - style_fold::kMaxLength;
  static_assert(kCompacts % 2 == 1, "the cases fill the own list with pairs and five more");
  constexpr int kPairs = (kCompacts - 5) / 2;
  // `pairs` stop notes, each followed by a run at a frame from 20 to 79.
  auto inTurn = [](int pairs, const N& stopNote, N (*runAt)(int)) {
    Notes out;
    for (int n = 0; n < pairs; ++n) out.insert(out.end(), {stopNote, runAt(20 + n * 7 % 60)});
    return out;
  };
  auto then = [](Notes notes, const Notes& more) {
    notes.insert(notes.end(), more.begin(), more.end());
    return notes;
  };
  // A run at 30 and a fill press at 2, then a run that changes nothing: the list drops it when
  // it first compacts, and the note that pushed that compacts it again, folding.
  const Notes runs = then({stop, run(30), fill(2), run(50)}, inTurn(kPairs, stop, +run));
  struct Case {
    const char* name;
    MidiFilePlayer::Variant kind;
    bool inTick;  // answered in the tick of the block before the line's, else at the pattern's note
    Notes notes;  // all but the last one or two fill the list to the one that compacts it
    size_t stands;   // the note whose frame stands ...
    size_t earlier;  // ... and an earlier one of its kind
  };
  const Notes lastRun = then(runs, {stop, run(90), run(5)});
  const Notes lastFill = then(runs, {runFill(3), fill(100), run(5)});
  // Pressed a third time after a run that changes nothing (both dropped), the fill moves the
  // second press to its frame; the list then has room.
  const Notes movedFill = then(inTurn(kPairs, stop, +run), {runFill(3), fill(4), run(50), fill(100), run(60), run(5)});
  // PA notes never fold with the waits' class before them, which stays.
  const Notes lastPaRun = then(inTurn(kPairs + 1, paStop, +paRun), {paStop, paRun(90), paRun(5)});
  // The fold makes room for the notes after it, which keep their frames.
  const Notes paRunAfter = then(inTurn(kPairs + 1, paStop, +paRun), {paStop, paRun(90), paStop, paRun(95)});
  const Case cases[] = {
      {"Classic: the last run note folded starts the run", MidiFilePlayer::Classic, false, lastRun,
       lastRun.size() - 2, 1},
      {"Classic: the last fill press folded plays the fill from the line", MidiFilePlayer::Classic, true, lastFill,
       lastFill.size() - 2, 2},
      {"Classic: a fill press that changes nothing moves the one before it", MidiFilePlayer::Classic, true, movedFill,
       movedFill.size() - 3, movedFill.size() - 5},
      {"PA: the last PA run note folded starts the run", MidiFilePlayer::Pa, false, lastPaRun, lastPaRun.size() - 2,
       1},
      {"PA: a PA run note after the fold starts the run", MidiFilePlayer::Pa, false, paRunAfter, paRunAfter.size() - 1,
       paRunAfter.size() - 3},
  };
  struct Played {
    std::vector<std::pair<long, int>> onsets;
    int answeredAt = -1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto play = [&c, run, paRun](const Notes& notes, int waits) {
      std::unique_ptr<PlayerRig> rig = plk::makeStyleRig(c.kind);
      Echo echo(*rig->player, waits, notes, c.inTick ? 0 : 72);
      putFirst(*rig, echo);
      rig->select("PAUSE", 0);
      rig->playTo(1.0);
      const N start = c.kind == MidiFilePlayer::Pa ? paRun(0) : run(0);
      rig->player->receiveMidi(static_cast<uint8_t>(start.status), static_cast<uint8_t>(start.note),
                               static_cast<uint8_t>(start.velocity), 0, false);
      if (c.inTick) {
        // The block that takes the notes starts 136 frames before the line at beat 4.
        const long takes = (static_cast<long>(4 * plk::kFramesPerBeat) / 128 - 1) * 128;
        while (rig->frame < takes) rig->block();
        echo.armed = true;
        rig->player->receiveMidi(0x90, C::kAccent, 100, 0, false);
        rig->block();
        rig->player->receiveMidi(0x90, C::kAccent, 0, 0, false);
      } else {
        rig->playTo(2.5);
        echo.armed = true;
      }
      rig->playTo(9.0);
      rig->root.removeMidiReceiver(&echo);
      return Played{framesAndNotes(rig->recorder.onsets()), echo.answeredAt};
    };
    const Played expected = play(c.notes, 0);
    ASSERT_EQ(expected.answeredAt, c.inTick ? 0 : 102) << "no note answered";
    ASSERT_FALSE(expected.onsets.empty()) << "silent";
    const Played heard = play(c.notes, 70);
    EXPECT_EQ(heard.answeredAt, expected.answeredAt);
    EXPECT_EQ(heard.onsets, expected.onsets);
    Notes moved = c.notes;
    moved[c.stands].frame = c.notes[c.earlier].frame;
    EXPECT_NE(play(moved, 0).onsets, expected.onsets) << "the frame that stands is not heard";
  }
}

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
// leaves the run as it is; so too past the queue's ring (80 waits that change nothing on the
// stopped style before the note, and before the run note).
TEST(StylePlayerControl, AMemoryNoteStartsTheProgramsRunAsARunNoteDoes) {
  for (int waits : {0, 80}) {
    for (bool hostPlays : {false, true}) {
      SCOPED_TRACE(hostPlays ? "host playing" : "host stopped");
      SCOPED_TRACE(waits);
      MemoryRig memory(hostPlays);
      MemoryRig runNote(hostPlays);
      for (int n = 0; n < waits; ++n) {
        memory.player->requestBarLineWait();
        runNote.player->requestBarLineWait();
      }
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
}

// A memory note's program brings "Beats.mid" (note 36 + k on beat k of its four bars) while
// "Classic.mid" plays. Exported, the program is applied before the note's block; in playback
// at a later block (the timer's turn). From that block on both play the same beats of the new
// style, whatever bar of it a placement at the apply's own beat would pick: a note before the
// middle of its bar applied after it, one on a bar line applied past the next bar's middle,
// and one whose program's wait for the bar line (a new kit's) ended at a line before the apply;
// the wait that is still on at the apply plays from the line as the export's did.
TEST(StylePlayerControl, AMemoryNotesStylePlaysTheExportsBeatsFromItsApplyOn) {
  struct Case {
    const char* what;
    double note;   // beats
    double apply;  // the block holding this beat starts with the apply
    bool wait;
  };
  const Case cases[] = {{"before the middle of the bar, applied after it", 1.9, 2.3, false},
                        {"on the bar line, applied past the next bar's middle", 4.0, 6.3, false},
                        {"waiting for the bar line, applied past the next bar's middle", 3.5, 6.5, true},
                        {"waiting for the bar line, applied before it", 1.5, 1.9, true}};
  constexpr int kProgram = 1;
  // Beats.mid's notes, by frame, from the apply's block on.
  using Onsets = std::vector<std::pair<long, int>>;
  auto play = [&](const Case& c, bool exported, long& applyBlock) {
    PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
    MidiFilePlayer& p = *rig.player;
    p.setHeldProgram(0);
    p.setProgramSwitches(kProgram, p.switchBitsOf(1.0f, p.getPauseParam()->normalisedValueOf(0), 0.0f, 1.0f));
    rig.set("Run", 1.0f);
    auto apply = [&] {
      p.markNoteApply(kProgram);
      {
        const ValueSetScope set(p.getEngineRoot());
        p.setStyleByName("Beats.mid");
        rig.select("PAUSE", 0);
        rig.select("Run", 1);
        if (c.wait) p.requestBarLineWait();  // as a new kit's control asks
      }
      p.markNoteApply(-1);
    };
    const long noteFrame = std::lround(c.note * plk::kFramesPerBeat);
    while (rig.frame + 128 <= noteFrame) rig.block();
    if (exported) {
      p.expectNote(kProgram, true);
      apply();
      applyBlock = rig.frame;
    }
    p.receiveMidi(0x9F, MidiFilePlayer::ClassicNotes::kMemory[kProgram], 100,
                  static_cast<int32_t>(noteFrame - rig.frame), false);
    if (!exported) {
      while (rig.frame + 128 <= std::lround(c.apply * plk::kFramesPerBeat)) rig.block();
      rig.root.onTimer();
      EXPECT_EQ(rig.root.getCurrentProgram(), kProgram);
      apply();
      applyBlock = rig.frame;
    }
    rig.playTo(12.0);
    Onsets onsets;
    for (const plk::Recorder::Note& n : rig.recorder.onsets())
      if (n.note >= 36 && n.note < 52) onsets.emplace_back(n.frame, n.note);
    return onsets;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    long exportApply = 0, playbackApply = 0;
    const Onsets exported = play(c, true, exportApply);
    const Onsets played = play(c, false, playbackApply);
    Onsets fromApply;
    for (const auto& onset : exported)
      if (onset.first >= playbackApply) fromApply.push_back(onset);
    EXPECT_GE(fromApply.size(), 5u) << "the new style plays too little to compare";
    EXPECT_EQ(played, fromApply);
  }
}

// The player holds program 0, stopped; program 1 runs free, program 2 is stopped, program 3
// arms (the host stopped). 400 memory notes for those programs (now and then the one held
// again) in one block, past the queue's ring and the audio thread's own list, against the
// same notes 40 to a block: each is taken in its order, leaving the same state and switches,
// what each program kept when a note left it, and the last note's program to pass on.
TEST(StylePlayerControl, MemoryNotesPastTheQueuesCapacityAreTakenInTheirOrder) {
  std::vector<int> programs;
  uint32_t state = 7;
  for (int n = 0; n < 399; ++n) {
    state = state * 1103515245u + 12345u;
    programs.push_back(static_cast<int>((state >> 16) % 4));
  }
  programs.push_back(programs[309] == 2 ? 3 : 2);  // another than the last within the queue's room
  auto play = [&programs](size_t perBlock) {
    auto rig = std::make_unique<MemoryRig>(false);
    MidiFilePlayer& p = *rig->player;
    const float pauseOn = p.getPauseParam()->normalisedValueOf(0);
    const float pauseOff = p.getPauseParam()->normalisedValueOf(1);
    p.setProgramSwitches(2, p.switchBitsOf(0.0f, pauseOn, 0.0f, 1.0f));
    p.setProgramSwitches(3, p.switchBitsOf(0.0f, pauseOff, 0.0f, 1.0f));
    p.setHeldProgram(0);
    for (size_t n = 0; n < programs.size(); ++n) {
      p.receiveMidi(0x9F, MidiFilePlayer::ClassicNotes::kMemory[programs[n]], 100, static_cast<int32_t>(n % 100), false);
      if ((n + 1) % perBlock == 0) rig->step();
    }
    rig->step();
    return rig;
  };
  const auto within = play(40);
  const auto past = play(programs.size());
  EXPECT_EQ(past->player->isRunning(), within->player->isRunning());
  EXPECT_EQ(past->index("Run"), within->index("Run"));
  EXPECT_EQ(past->index("PAUSE"), within->index("PAUSE"));
  int kept = 0;
  for (int program = 0; program < 4; ++program) {
    SCOPED_TRACE(program);
    float expected[4] = {};
    float heard[4] = {};
    const bool left = within->player->takeLeftValues(program, expected);
    ASSERT_EQ(past->player->takeLeftValues(program, heard), left);
    kept += left ? 1 : 0;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(heard[k], expected[k]) << k;
  }
  EXPECT_GE(kept, 3) << "the notes left too few programs";
  within->root.onTimer();
  past->root.onTimer();
  EXPECT_EQ(within->root.getCurrentProgram(), programs.back());
  EXPECT_EQ(past->root.getCurrentProgram(), programs.back());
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

// The player holds program 0, stopped; program 1 runs free, program 2 is stopped. The
// plug-in applies the programs of two memory notes still to come ahead of them, in turn (1,
// then 2), and the notes come 20 frames apart in one block: each acts as its program said
// and passes nothing on (the idle call changes no program). A program applied after the
// ahead applies (the host's, running) overtakes both notes: they do nothing.
TEST(StylePlayerControl, MemoryNotesAppliedAheadInTurnAreTakenInTheirOrder) {
  for (bool hostAfter : {false, true}) {
    SCOPED_TRACE(hostAfter ? "the host's running program after" : "no apply after");
    MemoryRig rig(false);
    MidiFilePlayer& p = *rig.player;
    p.setProgramSwitches(2, p.switchBitsOf(0.0f, p.getPauseParam()->normalisedValueOf(0), 0.0f, 1.0f));
    p.setHeldProgram(0);
    const int before = rig.root.getCurrentProgram();
    for (int program : {1, 2}) {
      p.expectNote(program);
      rig.noteApply(program, 0, program == 1 ? 1 : 0);
      p.setHeldProgram(program);
    }
    if (hostAfter) applyProgram(rig, nullptr, 0, 1);
    p.receiveMidi(0x9F, MidiFilePlayer::ClassicNotes::kMemory[1], 100, rig.noteFrame(), false);
    p.receiveMidi(0x9F, MidiFilePlayer::ClassicNotes::kMemory[2], 100, rig.noteFrame() + 20, false);
    rig.step();
    rig.root.onTimer();
    EXPECT_EQ(rig.root.getCurrentProgram(), before) << "a note passed its program on";
    rig.stepTo(4 * MemoryRig::kBeat);
    EXPECT_EQ(p.isRunning(), hostAfter);
  }
}

// STOP and RUN pressed before one block (as two clicks a few milliseconds apart), or with a
// block between: the run starts again in the block that takes RUN, from the first beat.
TEST(StylePlayerControl, StopAndRunBeforeOneBlockStartAgainAtOnce) {
  for (bool blockBetween : {false, true}) {
    for (int blocks : {100, 101, 390, 680}) {
      SCOPED_TRACE(::testing::Message() << blocks << (blockBetween ? " blocks, a block between" : " blocks, one block"));
      PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
      rig.select("Run", 1);
      for (int b = 0; b < blocks; ++b) freeBlock(rig);
      ASSERT_TRUE(rig.player->isRunning());
      rig.select("Stop", 1);
      rig.select("Stop", 0);
      if (blockBetween) freeBlock(rig);
      rig.recorder.notes.clear();
      const long pressed = rig.frame;
      rig.select("Run", 1);
      freeBlock(rig);
      const std::vector<plk::Recorder::Note> onsets = rig.recorder.onsets();
      ASSERT_FALSE(onsets.empty()) << "RUN after STOP is silent in its block";
      EXPECT_LT(onsets.front().frame - pressed, 128);
    }
  }
}

}  // namespace midi_file_player_control_test

