// The style player against the host's time through the root's own block processing (host
// calls of other sizes than the engine's blocks, MIDI lagging the host's position): a run
// asked for while the host plays lands on the frames of the host's own start.
#include "engine/graph/CompoundModule.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/PlayerTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace midi_file_player_host_time_test {

using plk::PlayerRig;

// The note-ons the player sends, at the host's output frame where they sound.
class OutputRecorder : public MidiReceiver {
 public:
  explicit OutputRecorder(const CompoundModule& root) : root_(root) {}
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override { return channel == 0; }
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset, bool) override {
    if ((status & 0xF0) == 0x90 && data2 > 0) onsets.push_back({callStart + root_.getBlockFrameInCall() + offset, data1});
    return true;
  }
  long callStart = 0;
  std::vector<std::pair<long, int>> onsets;  // frame, note

 private:
  const CompoundModule& root_;
};

enum class Start { Host, RunNote, RunEdit };

struct Render {
  std::vector<std::pair<long, int>> onsets;
  long startCall = 0;  // the first frame of the host's first playing call
  int lag = 0;         // the MIDI lag of that call's blocks
};

// "Classic.mid" through host calls of `call` frames: five calls stopped, then the host plays
// from `quarter` for three beats. The player is armed and started by the host, or not armed
// and started by a run note at frame 0 of the host's first playing call, or by "Run" written
// before that call.
Render render(int call, double quarter, Start how) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
  OutputRecorder recorder(rig.root);
  rig.root.removeMidiReceiver(&rig.recorder);
  rig.root.addMidiReceiver(&recorder);
  rig.host().setOutputCount(2);
  rig.host().setMaxBlockSize(512);
  rig.root.setActive(true);
  rig.host().setPlaying(false);
  rig.host().setPpqPosition(-1.0);
  std::vector<float> in(static_cast<size_t>(call)), left(in.size()), right(in.size());
  float* outs[2] = {left.data(), right.data()};
  Render r;
  long frame = 0;
  auto process = [&] {
    recorder.callStart = frame;
    rig.root.process(in.data(), in.data(), outs, call, false);
    frame += call;
  };
  for (int c = 0; c < 5; ++c) {
    process();
    if (c == 0) rig.select("PAUSE", how == Start::Host ? 1 : 0);  // armed once it saw the host stopped
  }
  r.startCall = frame;
  rig.host().setPlaying(true);
  while (frame < r.startCall + 3 * static_cast<long>(plk::kFramesPerBeat)) {
    const bool first = frame == r.startCall;
    rig.host().reportPlayingPosition(quarter + (frame - r.startCall) / plk::kFramesPerBeat, false, 0.0);
    if (first && how == Start::RunNote) rig.root.queueMidiEvent(0x90, 72, 80, 0, 0);
    if (first && how == Start::RunEdit) rig.select("Run", 1);
    process();
    if (first) r.lag = rig.root.getBlockMidiLag();
  }
  rig.root.removeMidiReceiver(&recorder);
  r.onsets = recorder.onsets;

  return r;
}

// The same notes on the same frames, but for the float noise of a beat that falls on half a
// frame (or within `frames`).
::testing::AssertionResult sameOnsets(const std::vector<std::pair<long, int>>& have,
                                      const std::vector<std::pair<long, int>>& want, long frames = 1) {
  bool same = have.size() == want.size();
  for (size_t i = 0; same && i < have.size(); ++i)
    same = have[i].second == want[i].second && std::abs(have[i].first - want[i].first) <= frames;
  if (same) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (const auto* list : {&have, &want}) {
    failure << (list == &have ? "have" : "\nwant");
    for (const auto& [frame, key] : *list) failure << " " << key << "@" << frame;
  }
  return failure;
}

// A run started by a note or by "Run" while the host plays, at quarters on and off the
// beat (1.003 and 2.001 just after one, with its onset in the MIDI lag before them), with
// host calls of 100 and 512 frames: every note from the note's frame on lands on the frame
// of the host's own start there. A note sounds one MIDI lag after its place in the host's
// time; the notes of that lag play at its frame. "Run" written before the call plays as the
// host's start does, with no lag: the beat just before it is not played.
TEST(StylePlayerHostTime, ARunWhileTheHostPlaysLandsOnTheFramesOfTheHostsOwnStart) {
  for (int call : {100, 512}) {
    for (double quarter : {0.0, 0.5, 1.003, 1.75, 2.001, 3.99, 11.0}) {
      SCOPED_TRACE(::testing::Message() << call << "-frame calls, quarter " << quarter);
      const Render host = render(call, quarter, Start::Host);
      ASSERT_GE(host.onsets.size(), 3u) << "the host's own start plays nothing";
      EXPECT_TRUE(sameOnsets(render(call, quarter, Start::RunEdit).onsets, host.onsets)) << "\"Run\" written";

      const Render note = render(call, quarter, Start::RunNote);
      ASSERT_GT(note.lag, 0);
      const long noteFrame = note.startCall + 128;  // the note sounds at the engine's delay
      std::vector<std::pair<long, int>> want;
      for (const auto& [frame, key] : host.onsets)
        if (frame >= noteFrame - note.lag) want.push_back({std::max(frame, noteFrame), key});
      EXPECT_TRUE(sameOnsets(note.onsets, want)) << "the run note's lag is " << note.lag;
    }
  }
}

// A run started on a bar line whose position, summed block by block, lies a rounding past it
// (as at 96 kHz, where an engine block is no whole number of a beat's binary places) plays the
// line's notes at its first frame, as a run from the line itself does.
TEST(StylePlayerHostTime, ARunFromARoundingPastABarLinePlaysTheLinesNotes) {
  for (int call : {100, 512}) {
    for (Start how : {Start::RunEdit, Start::RunNote}) {
      SCOPED_TRACE(::testing::Message() << call << "-frame calls, " << (how == Start::RunEdit ? "\"Run\"" : "a run note"));
      const Render line = render(call, 4.0, how);
      ASSERT_GE(line.onsets.size(), 3u);
      // The output follows the host's frames by the engine's delay.
      EXPECT_LE(line.onsets.front().first, line.startCall + 128 + 1) << "the line's notes are not played";
      EXPECT_TRUE(sameOnsets(render(call, 4.0 + 4e-13, how).onsets, line.onsets));
    }
  }
}

// "Classic.mid" armed to the host, through host calls of 1,000 frames: a call stopped, then
// the host plays from quarter 0 at 123.456 beats a minute for 100 bars, reporting at each call's
// first frame its position, `jitter` frames off its own in turn (+3, -2, +1, -3, 0), and the
// tempo `told`, its position marked exact or not: the onsets.
std::vector<std::pair<long, int>> renderAtTempo(double told, bool exact, bool jitter) {
  constexpr int kCall = 1000;
  constexpr double kPerBeat = 44100.0 * 60.0 / 123.456;
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
  OutputRecorder recorder(rig.root);
  rig.root.removeMidiReceiver(&rig.recorder);
  rig.root.addMidiReceiver(&recorder);
  rig.host().setOutputCount(2);
  rig.host().setMaxBlockSize(kCall);
  rig.root.setActive(true);
  rig.host().setPlaying(false);
  rig.host().setPpqPosition(-1.0);
  std::vector<float> in(kCall), left(in.size()), right(in.size());
  float* outs[2] = {left.data(), right.data()};
  long frame = 0;
  auto process = [&] {
    recorder.callStart = frame;
    rig.root.process(in.data(), in.data(), outs, kCall, false);
    frame += kCall;
  };
  process();
  rig.select("PAUSE", 1);  // armed once it saw the host stopped
  const long start = frame;
  rig.host().setPlaying(true);
  rig.host().setTempo(told);
  rig.host().setPositionExact(exact);
  static const int kJitter[] = {3, -2, 1, -3, 0};
  for (int call = 0; frame < start + static_cast<long>(100 * 4 * kPerBeat); ++call) {
    const int off = jitter && call > 0 ? kJitter[call % 5] : 0;
    rig.host().reportPlayingPosition((frame - start + off) / kPerBeat, false, 0.0);
    process();
  }
  rig.root.removeMidiReceiver(&recorder);
  return recorder.onsets;
}

// The host's own position at 123.456 beats a minute, its tempo told as 123.46 (in hundredths,
// as a DirectX-instrument host's tempo map has it) and the position marked exact (that host's
// tempo walk): for 100 bars the notes land where they do with the exact tempo told, as the
// host's position has them, within two frames (its own count follows the host's by a frame, and
// a note's frame is whole), where the style's own clock goes 2.8 frames a bar ahead.
// A position the host reports with jitter of up to 3 frames, not marked exact (a Kzo host's),
// is not followed: the notes are those of the steady reports.
TEST(StylePlayerHostTime, AnExactPositionIsFollowedToTheFrameAtOneTempoAndAJitteredOneIsNot) {
  const std::vector<std::pair<long, int>> steady = renderAtTempo(123.456, false, false);
  ASSERT_GE(steady.size(), 400u) << "the style plays too little";
  EXPECT_TRUE(sameOnsets(renderAtTempo(123.46, true, false), steady, 2)) << "the exact position is not followed";
  EXPECT_TRUE(sameOnsets(renderAtTempo(123.456, false, true), steady)) << "the jittered position is followed";
}

}  // namespace midi_file_player_host_time_test
