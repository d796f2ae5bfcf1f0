// Idle style players and kit samplers: their compound skips their blocks until something
// wakes them. Each case runs two rigs on the same input, the second woken before every
// block so that every block runs in full, and compares what they play.
#include "samplers/MidiFilePlayer.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace block_idle_test {

using plk::PlayerRig;

// One engine block as the root runs it: the parameter clock (slow ticks on the first and
// every eighth block), then the per-block list. `always` wakes the player first.
void clockedBlock(PlayerRig& rig, bool always) {
  rig.host().setPpqPosition(rig.beat);
  rig.recorder.blockStart = rig.frame;
  rig.root.getParamClock()->tick(128);
  if (always) rig.player->setBlockIdle(false);
  rig.root.processBlock(128);
  rig.frame += 128;
  rig.beat += plk::kBlockBeats;
}

std::vector<std::tuple<int, int, long>> onsets(const PlayerRig& rig) {
  std::vector<std::tuple<int, int, long>> out;
  for (const plk::Recorder::Note& n : rig.recorder.onsets()) out.emplace_back(n.note, n.velocity, n.frame);
  return out;
}

// Armed ("PAUSE" "OFF") on a stopped host; "Beats.mid" has a note on every beat.
void armStopped(PlayerRig& rig) {
  rig.host().setPlaying(false);
  rig.select("Stop", 1);
  rig.player->tick(128);
  rig.select("Stop", 0);
  rig.select("PAUSE", 1);
}

// Stopped and not armed, the player is skipped. Armed, it stays awake: the host may start at
// any block, and the player starts in that block, from the host's position, not at its next
// slow tick. Both rigs play the same notes, the first on the host's first beat.
TEST(BlockIdle, AStoppedPlayerIsSkippedUnlessArmedAndStartsInTheHostsFirstBlock) {
  for (bool armed : {false, true}) {
    SCOPED_TRACE(armed ? "armed" : "not armed");
    PlayerRig skipped(MidiFilePlayer::kClassicTypeId, "Beats.mid"), full(MidiFilePlayer::kClassicTypeId, "Beats.mid");
    for (PlayerRig* rig : {&skipped, &full}) {
      armStopped(*rig);
      if (!armed) rig->select("PAUSE", 0);
    }
    for (int b = 0; b < 30; ++b) {
      clockedBlock(skipped, false);
      clockedBlock(full, true);
    }
    EXPECT_EQ(skipped.player->isBlockIdle(), !armed);
    EXPECT_FALSE(skipped.player->isRunning());
    if (!armed) continue;
    // The host starts from beat 0 between two slow ticks.
    const long start = skipped.frame;
    for (PlayerRig* rig : {&skipped, &full}) {
      rig->host().setPlaying(true);
      rig->beat = 0.0;
    }
    for (int b = 0; b < 900; ++b) {
      clockedBlock(skipped, false);
      clockedBlock(full, true);
    }
    EXPECT_TRUE(skipped.player->isRunning());
    ASSERT_GE(onsets(full).size(), 4u);
    EXPECT_EQ(onsets(skipped), onsets(full));
    EXPECT_EQ(std::get<2>(onsets(skipped).front()), start) << "the first beat came late";
  }
}

// Running on a playing host with nothing to play, the player is skipped; the idle call
// that publishes its style wakes it for the next block, not only at the next slow tick:
// the note on beat 1 comes two blocks after the publication, before that tick.
TEST(BlockIdle, ANewlyPublishedStyleWakesARunningPlayerForTheNextBlock) {
  PlayerRig skipped, full;
  for (PlayerRig* rig : {&skipped, &full}) {
    rig->player->setStyleByName("Beats.mid");
    rig->select("PAUSE", 1);
  }
  const int publishAt = 170;  // slow ticks at blocks 169 and 177; beat 1 is in block 172
  for (int b = 0; b < 700; ++b) {
    if (b == publishAt) {
      EXPECT_TRUE(skipped.player->isRunning());
      EXPECT_TRUE(skipped.player->isBlockIdle());
      EXPECT_EQ(skipped.player->getCurrentFile(), nullptr);
      for (PlayerRig* rig : {&skipped, &full}) rig->root.onTimer();
    }
    clockedBlock(skipped, false);
    clockedBlock(full, true);
  }
  const auto played = onsets(full);
  ASSERT_GE(played.size(), 3u);
  EXPECT_EQ(std::get<2>(played[0]) / 128, 172);
  EXPECT_EQ(onsets(skipped), played);
}

// RUN pressed on another thread while a stopped player's block goes idle (after the block
// took what was asked, before it set itself idle: the press found it awake and woke nothing)
// starts the player in the next block, as a press between the two blocks does, not at the
// next slow tick. The press is made from inside the block by an observer of "PAUSE", which
// the block sets "ON" after taking the requests ("SyncToHost" off).
TEST(BlockIdle, ARunPressedWhileTheBlockGoesIdleStartsInTheNextBlock) {
  struct PressRunOnOwnPause : Observer {
    PlayerRig* rig = nullptr;
    bool armed = false, pressed = false;
    void update(Observable*, int code) override {
      if (!armed || code != NotifyCode::EngineChange) return;
      armed = false;
      pressed = true;
      rig->select("Run", 1);
    }
  };
  PlayerRig during(MidiFilePlayer::kClassicTypeId, "Beats.mid"), between(MidiFilePlayer::kClassicTypeId, "Beats.mid");
  for (PlayerRig* rig : {&during, &between}) {
    rig->host().setPlaying(false);
    rig->select("SyncToHost", 0);
  }
  PressRunOnOwnPause press;
  press.rig = &during;
  during.param("PAUSE")->addObserver(&press);
  for (int b = 0; b < 20; ++b)
    for (PlayerRig* rig : {&during, &between}) clockedBlock(*rig, false);
  EXPECT_TRUE(during.player->isBlockIdle());
  // "PAUSE" "OFF" written between two slow ticks; the block that takes it sets it "ON" again.
  const int pressBlock = 22;
  for (int b = 20; b < 900; ++b) {
    if (b == pressBlock) {
      for (PlayerRig* rig : {&during, &between}) rig->select("PAUSE", 1);
      press.armed = true;
    }
    for (PlayerRig* rig : {&during, &between}) clockedBlock(*rig, false);
    if (b == pressBlock) {
      ASSERT_TRUE(press.pressed) << "the block did not set \"PAUSE\"";
      between.select("Run", 1);
      EXPECT_FALSE(during.player->isBlockIdle()) << "the press inside the block woke nothing";
    }
    if (b == pressBlock + 1) {
      EXPECT_TRUE(between.player->isRunning());
      EXPECT_TRUE(during.player->isRunning()) << "the press waits for the next slow tick";
    }
  }
  during.param("PAUSE")->removeObserver(&press);
  ASSERT_GE(onsets(between).size(), 3u);
  EXPECT_EQ(onsets(during), onsets(between));
}

// A phrase player without a style skips its control tick while nothing changes; the host's
// transport, a value written and a style chosen wake it as if every tick had run.
TEST(BlockIdle, AnIdlePhrasePlayersTickIsSkippedUntilTheHostOrAValueChanges) {
  PlayerRig skipped(MidiFilePlayer::kPaTypeId), full(MidiFilePlayer::kPaTypeId);
  for (PlayerRig* rig : {&skipped, &full}) armStopped(*rig);
  int quietBlocks = 0;
  auto play = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      quietBlocks += skipped.player->isTickQuiet();
      clockedBlock(skipped, false);
      full.player->noteParamWrite();  // every tick of this one runs
      clockedBlock(full, true);
      ASSERT_EQ(skipped.player->isRunning(), full.player->isRunning()) << b;
      ASSERT_EQ(skipped.index("Run"), full.index("Run")) << b;
      ASSERT_EQ(skipped.index("PAUSE"), full.index("PAUSE")) << b;
    }
  };
  play(40);
  EXPECT_TRUE(skipped.player->isTickQuiet());
  EXPECT_FALSE(skipped.player->isRunning());

  for (PlayerRig* rig : {&skipped, &full}) rig->host().setPlaying(true);
  play(20);
  EXPECT_TRUE(skipped.player->isRunning());
  play(20);
  EXPECT_TRUE(skipped.player->isTickQuiet());  // running with nothing to play

  for (PlayerRig* rig : {&skipped, &full}) rig->host().setPlaying(false);
  play(20);
  EXPECT_FALSE(skipped.player->isRunning());

  // "Inst" 2 and variation 1, between two slow ticks; the style loads at the idle call.
  for (PlayerRig* rig : {&skipped, &full}) {
    rig->select("Inst", 2);
    rig->set("Variation", 1);
  }
  play(5);
  EXPECT_FALSE(skipped.player->isTickQuiet());
  for (PlayerRig* rig : {&skipped, &full}) {
    rig->root.onTimer();
    rig->host().setPlaying(true);
  }
  play(700);
  EXPECT_GT(quietBlocks, 40);
  ASSERT_GE(onsets(full).size(), 3u);
  EXPECT_EQ(onsets(skipped), onsets(full));
}

// A kit sampler without voices is skipped; a note wakes it and sounds at its frame, and
// once its voice has ended it is skipped again until the next note.
TEST(BlockIdle, AnIdleKitSamplerIsSkippedAndANoteSoundsAtItsFrame) {
  stk::KitRig skipped(0), full(0);
  for (stk::KitRig* rig : {&skipped, &full}) rig->load("Rock");
  int idleBlocks = 0;
  bool idleBeforeSecond = false;
  for (int b = 0; b < 3000; ++b) {
    if (b == 10 || b == 2500) {
      if (b == 2500) idleBeforeSecond = skipped.sampler->isBlockIdle();
      for (stk::KitRig* rig : {&skipped, &full}) ASSERT_TRUE(rig->note(0x99, 36, 100, 57));
    }
    skipped.root.processBlock(128);
    full.sampler->setBlockIdle(false);
    full.root.processBlock(128);
    idleBlocks += skipped.sampler->isBlockIdle();
  }
  EXPECT_GT(idleBlocks, 100);
  EXPECT_TRUE(idleBeforeSecond);
  ASSERT_FALSE(full.out.blocks.empty());
  EXPECT_EQ(skipped.out.blocks.size(), full.out.blocks.size());
  EXPECT_EQ(skipped.out.left(), full.out.left());
  EXPECT_EQ(skipped.out.right(), full.out.right());
  EXPECT_EQ(skipped.amb.left(), full.amb.left());
  EXPECT_EQ(skipped.amb.right(), full.amb.right());
}

}  // namespace block_idle_test
