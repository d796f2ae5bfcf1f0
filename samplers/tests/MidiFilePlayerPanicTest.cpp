// The style players against a host's panic (All Sound Off, All Notes Off on every channel)
// and against a host without a transport of its own: what notes or "Run" started stops at
// once and shows "Run" off; what plays with the host's transport goes on with it; without a
// transport an armed player goes by its own "Run" and "Stop".
#include "engine/graph/CompoundModule.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/PhraseSampler.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/PlayerTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace midi_file_player_panic_test {

using plk::PlayerRig;

constexpr int kAllSoundOff = 120;
constexpr int kResetControllers = 121;
constexpr int kAllNotesOff = 123;

// A player of each kind on a style with notes (plk::makeStyleRig), the host stopped.
std::unique_ptr<PlayerRig> makeRig(MidiFilePlayer::Variant kind) {
  std::unique_ptr<PlayerRig> rig = plk::makeStyleRig(kind);
  // The loading tick saw the host play; a "Stop" makes that forgotten.
  rig->host().setPlaying(false);
  rig->select("Stop", 1);
  rig->player->tick(128);
  rig->select("Stop", 0);
  rig->player->tick(128);
  return rig;
}

// The controllers of a panic on all 16 MIDI channels, through the root's dispatch on the
// player's routing number.
void panic(PlayerRig& rig, const std::vector<int>& controllers) {
  for (int channel = 0; channel < 16; ++channel)
    for (int controller : controllers) rig.root.dispatchMidiEvent(0xB0 | channel, controller, 0, 0, 0);
}

size_t heard(const PlayerRig& rig) { return rig.recorder.onsets().size(); }

struct RunNote {
  const char* what;
  MidiFilePlayer::Variant kind;
  int status, note, velocity;
};
const RunNote kRunNotes[] = {
    {"Classic, channel 2", MidiFilePlayer::Classic, 0x91, 72, 100},
    {"Classic, channel 1", MidiFilePlayer::Classic, 0x90, 80, 64},
    {"Classic, channel 15", MidiFilePlayer::Classic, 0x9E, 96, 64},
    {"SA", MidiFilePlayer::Sa, 0x90, 2, 64},
    {"PA", MidiFilePlayer::Pa, 0x90, 26, 100},
};
const struct Panic {
  const char* what;
  std::vector<int> controllers;
} kPanics[] = {
    {"All Sound Off", {kAllSoundOff}},
    {"All Notes Off", {kAllNotesOff}},
    {"both, with Reset All Controllers", {kAllSoundOff, kResetControllers, kAllNotesOff}},
};

// The host's transport stopped: a run note starts the player; the panic stops it within the
// block it came in, "Run" reads 0, and nothing plays for eight beats after.
TEST(StylePlayerPanic, AllSoundOffOrAllNotesOffStopsWhatARunNoteStarted) {
  for (const RunNote& start : kRunNotes) {
    for (const Panic& p : kPanics) {
      SCOPED_TRACE(std::string(start.what) + ", " + p.what);
      std::unique_ptr<PlayerRig> rig = makeRig(start.kind);
      rig->playTo(1.0);
      ASSERT_FALSE(rig->player->isRunning());
      EXPECT_TRUE(rig->player->receiveMidi(static_cast<uint8_t>(start.status), static_cast<uint8_t>(start.note),
                                           static_cast<uint8_t>(start.velocity), 0, false));
      rig->playTo(5.0);
      ASSERT_TRUE(rig->player->isRunning());
      ASSERT_GT(heard(*rig), 0u) << "the run note started nothing";
      const size_t before = heard(*rig);
      panic(*rig, p.controllers);
      rig->block();  // the block it came in
      EXPECT_EQ(heard(*rig), before);
      EXPECT_FALSE(rig->player->isRunning());
      EXPECT_EQ(rig->index("Run"), 0);
      rig->playTo(13.0);
      EXPECT_EQ(heard(*rig), before) << "the style plays on after the panic";
      EXPECT_FALSE(rig->player->isRunning());
      EXPECT_EQ(rig->index("Run"), 0);
    }
  }
}

// A run note and the panic in the same block, before the control tick took the note up: the
// player never starts.
TEST(StylePlayerPanic, APanicCancelsARunNoteNotYetTakenUp) {
  for (const RunNote& start : kRunNotes) {
    SCOPED_TRACE(start.what);
    std::unique_ptr<PlayerRig> rig = makeRig(start.kind);
    rig->playTo(1.0);
    rig->player->receiveMidi(static_cast<uint8_t>(start.status), static_cast<uint8_t>(start.note),
                             static_cast<uint8_t>(start.velocity), 0, false);
    panic(*rig, {kAllNotesOff});
    rig->playTo(9.0);
    EXPECT_EQ(heard(*rig), 0u);
    EXPECT_FALSE(rig->player->isRunning());
    EXPECT_EQ(rig->index("Run"), 0);
  }
}

// Takes the controllers on routing channel 0, as the samplers behind a player do.
class ControllerLog : public MidiReceiver {
 public:
  bool acceptsNotes() const override { return false; }
  bool listensOnChannel(int8_t channel) const override { return channel == 0; }
  bool acceptsControllers() const override { return true; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t, int32_t, bool) override {
    if ((status & 0xF0) == 0xB0 && data1 == kAllSoundOff) cutChannels.insert(status & 0x0F);
    return true;
  }
  std::set<int> cutChannels;  // MIDI channels (0 .. 15) an All Sound Off reached
};

// A run note started the style (transport stopped); All Sound Off on the run note's channel
// alone: every channel the style's notes sounded on gets its All Sound Off in that call,
// before the next block, so the samplers cut the style's voices there; nothing sounds after.
TEST(StylePlayerPanic, AllSoundOffCutsTheStylesVoicesOnEveryChannelTheyPlayOn) {
  for (const RunNote& start : kRunNotes) {
    SCOPED_TRACE(start.what);
    std::unique_ptr<PlayerRig> rig = makeRig(start.kind);
    ControllerLog log;
    rig->root.addMidiReceiver(&log);
    rig->playTo(1.0);
    rig->player->receiveMidi(static_cast<uint8_t>(start.status), static_cast<uint8_t>(start.note),
                             static_cast<uint8_t>(start.velocity), 0, false);
    rig->playTo(5.0);
    std::set<int> sounding;
    for (const plk::Recorder::Note& n : rig->recorder.onsets()) sounding.insert(n.channel);
    ASSERT_FALSE(sounding.empty()) << "the run note started nothing";
    const size_t before = heard(*rig);
    rig->root.dispatchMidiEvent(0xB0 | (start.status & 0x0F), kAllSoundOff, 0, 0, 0);
    for (int channel : sounding)
      EXPECT_EQ(log.cutChannels.count(channel), 1u) << "the voices on MIDI channel " << channel + 1 << " ring on";
    rig->playTo(9.0);
    EXPECT_EQ(heard(*rig), before) << "the style plays on after All Sound Off";
    EXPECT_EQ(rig->index("Run"), 0);
    rig->root.removeMidiReceiver(&log);
  }
}

// Armed ("PAUSE" "OFF") with the host playing, the player goes on through the panic as a
// twin without the panic does, note for note; then it stops with the host's stop and starts
// again with its start. Switching off (every channel, -1) stops nothing either.
TEST(StylePlayerPanic, APlayerFollowingTheTransportKeepsFollowingIt) {
  auto armed = [] {
    std::unique_ptr<PlayerRig> rig = makeRig(MidiFilePlayer::Classic);
    rig->select("PAUSE", 1);
    rig->host().setPlaying(true);
    rig->playTo(4.0);
    return rig;
  };
  auto notesFrom = [](const PlayerRig& rig, size_t first) {
    std::vector<std::vector<long>> out;
    for (size_t i = first; i < rig.recorder.notes.size(); ++i) {
      const plk::Recorder::Note& n = rig.recorder.notes[i];
      out.push_back({n.status, n.note, n.velocity, n.frame});
    }
    return out;
  };
  for (const Panic& p : kPanics) {
    SCOPED_TRACE(p.what);
    std::unique_ptr<PlayerRig> rig = armed(), twin = armed();
    ASSERT_TRUE(rig->player->isRunning());
    const size_t before = rig->recorder.notes.size();
    ASSERT_EQ(twin->recorder.notes.size(), before);
    panic(*rig, p.controllers);
    rig->root.endAllNotes();
    rig->playTo(8.0);
    twin->playTo(8.0);
    EXPECT_TRUE(rig->player->isRunning());
    EXPECT_GT(rig->recorder.notes.size(), before);
    EXPECT_EQ(notesFrom(*rig, before), notesFrom(*twin, before)) << "the panic changed the transport's style";
    EXPECT_EQ(rig->index("Run"), 1);
    EXPECT_EQ(rig->index("PAUSE"), 1);

    rig->host().setPlaying(false);
    rig->playTo(10.0);
    EXPECT_FALSE(rig->player->isRunning());
    panic(*rig, p.controllers);  // with the transport stopped
    rig->host().setPlaying(true);
    const size_t stopped = heard(*rig);
    rig->playTo(14.0);
    EXPECT_TRUE(rig->player->isRunning()) << "the panic disarmed the player";
    EXPECT_GT(heard(*rig), stopped);
    EXPECT_EQ(rig->index("PAUSE"), 1);
  }
}

// A host without a transport (the standalone player) and a player armed to the transport:
// "Run" is not shown on by the arming, "Run" starts the style and "Stop" stops it, "PAUSE"
// keeps the armed value; a panic stops it too. The same player with a transport that is
// stopped waits for it, as before.
TEST(StylePlayerPanic, WithoutAHostTransportAnArmedPlayerGoesByItsOwnRunAndStop) {
  for (bool transport : {false, true}) {
    SCOPED_TRACE(transport ? "a host with its transport stopped" : "a host without a transport");
    std::unique_ptr<PlayerRig> rig = makeRig(MidiFilePlayer::Classic);
    rig->host().setHasTransport(transport);
    rig->select("PAUSE", 1);
    rig->playTo(2.0);
    EXPECT_EQ(rig->index("Run"), transport ? 1 : 0) << "the arming shows as a run";
    EXPECT_EQ(heard(*rig), 0u);

    rig->select("Run", 1);
    rig->playTo(6.0);
    EXPECT_EQ(rig->player->isRunning(), !transport);
    EXPECT_EQ(heard(*rig) > 0, !transport);
    EXPECT_EQ(rig->index("PAUSE"), 1);
    if (transport) continue;

    rig->select("Stop", 1);
    rig->playTo(7.0);
    rig->select("Stop", 0);
    size_t before = heard(*rig);
    rig->playTo(11.0);
    EXPECT_FALSE(rig->player->isRunning());
    EXPECT_EQ(heard(*rig), before) << "Stop did not stop the style";
    EXPECT_EQ(rig->index("Run"), 0);

    rig->select("PAUSE", 1);
    rig->select("Run", 1);
    rig->playTo(15.0);
    EXPECT_TRUE(rig->player->isRunning());
    before = heard(*rig);
    panic(*rig, {kAllNotesOff});
    rig->playTo(19.0);
    EXPECT_EQ(heard(*rig), before) << "the panic did not stop the style";
    EXPECT_EQ(rig->index("Run"), 0);
    EXPECT_EQ(rig->index("PAUSE"), 1);
  }
}

// A block's MIDI far past what the player's request queue holds in its places: 700 pairs of
// a run note and All Notes Off (in either order), then the run note or the panic that
// decides. The player does what the deciding pair alone does (a player given only that,
// beside it): runs and plays the same notes, or stays stopped.
TEST(StylePlayerPanic, PastADenseBlockOfRunNotesAndPanicsTheLastOneDecides) {
  auto runNote = [](PlayerRig& rig, const RunNote& start) {
    rig.player->receiveMidi(static_cast<uint8_t>(start.status), static_cast<uint8_t>(start.note),
                            static_cast<uint8_t>(start.velocity), 37, false);
  };
  auto panicNow = [](PlayerRig& rig) { rig.root.dispatchMidiEvent(0xB0, kAllNotesOff, 0, 0, 0); };
  auto onsets = [](const PlayerRig& rig) {
    std::vector<std::vector<long>> out;
    for (const plk::Recorder::Note& n : rig.recorder.onsets()) out.push_back({n.note, n.velocity, n.frame, n.channel});
    return out;
  };
  for (const RunNote& start : kRunNotes) {
    for (bool panicFirst : {false, true}) {
      for (bool endsWithPanic : {false, true}) {
        SCOPED_TRACE(std::string(start.what) + (panicFirst ? ", pairs from a panic" : ", pairs from a run note") +
                     (endsWithPanic ? ", ending with a panic" : ", ending with a run note"));
        std::unique_ptr<PlayerRig> dense = makeRig(start.kind);
        std::unique_ptr<PlayerRig> alone = makeRig(start.kind);
        for (PlayerRig* rig : {dense.get(), alone.get()}) rig->playTo(1.0);
        for (int n = 0; n < 700; ++n) {
          if (panicFirst) panicNow(*dense);
          runNote(*dense, start);
          if (!panicFirst) panicNow(*dense);
        }
        for (PlayerRig* rig : {dense.get(), alone.get()}) {
          runNote(*rig, start);
          if (endsWithPanic) panicNow(*rig);
        }
        for (PlayerRig* rig : {dense.get(), alone.get()}) rig->playTo(9.0);
        ASSERT_EQ(alone->player->isRunning(), !endsWithPanic);
        EXPECT_EQ(dense->player->isRunning(), alone->player->isRunning());
        EXPECT_EQ(dense->index("Run"), alone->index("Run"));
        EXPECT_EQ(heard(*alone) > 0, !endsWithPanic);
        EXPECT_TRUE(onsets(*dense) == onsets(*alone));
      }
    }
  }
}

}  // namespace midi_file_player_panic_test
