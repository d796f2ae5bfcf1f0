// The style player against the host's other meters and its tempo changes, through the root's
// own block processing (host calls of other sizes than the engine's blocks): a 4/4 style
// starts its bar on each of the host's bar lines, at the line's frame, and across a tempo
// change every note follows the host's positions.
#include "engine/graph/CompoundModule.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/PlayerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace midi_file_player_meter_test {

using plk::PlayerRig;
using Onsets = std::vector<std::pair<long, int>>;  // output frame, note

constexpr int kDelay = 128;  // the engine's block delay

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
  Onsets onsets;

 private:
  const CompoundModule& root_;
};

// The host's time: 120 BPM from frame 0, then each change's tempo from its frame on.
struct TempoMap {
  std::vector<std::pair<long, double>> changes;  // frame, BPM; in order
  double tempoAt(long frame) const {
    double bpm = 120.0;
    for (const auto& [at, to] : changes)
      if (at <= frame) bpm = to;
    return bpm;
  }
  double quarterAt(double frame) const {
    double quarters = 0.0, from = 0.0, bpm = 120.0;
    for (const auto& [at, to] : changes) {
      if (at > frame) break;
      quarters += (at - from) * bpm / 60.0 / 44100.0;
      from = static_cast<double>(at);
      bpm = to;
    }
    return quarters + (frame - from) * bpm / 60.0 / 44100.0;
  }
  double frameAt(double quarter) const {
    double from = 0.0, bpm = 120.0;
    for (const auto& [at, to] : changes) {
      if (quarterAt(static_cast<double>(at)) > quarter) break;
      from = static_cast<double>(at);
      bpm = to;
    }
    return from + (quarter - quarterAt(from)) * 60.0 / bpm * 44100.0;
  }
};

// "Beats.mid" (4/4, four bars, a note of its own on every beat) through host calls of `call`
// frames, split at each tempo change: five
// calls stopped, then the armed player plays with the host from 0 for `quarters` quarters
// in the host's meter. Frames count from the first playing call.
// Without `split` the host reports at each call's first frame its tempo there and its place
// by the map, the tempo changing within the call.
Onsets render(int call, int numerator, int denominator, const TempoMap& map, double quarters, bool split = true) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Beats.mid");
  OutputRecorder recorder(rig.root);
  rig.root.removeMidiReceiver(&rig.recorder);
  rig.root.addMidiReceiver(&recorder);
  rig.host().setOutputCount(2);
  rig.host().setMaxBlockSize(512);
  rig.host().setTimeSigNumerator(numerator);
  rig.host().setTimeSigDenominator(denominator);
  rig.root.setActive(true);
  rig.host().setPlaying(false);
  rig.host().setPpqPosition(-1.0);
  std::vector<float> in(static_cast<size_t>(call)), left(in.size()), right(in.size());
  float* outs[2] = {left.data(), right.data()};
  long frame = 0;
  auto process = [&](int n) {
    recorder.callStart = frame;
    rig.root.process(in.data(), in.data(), outs, n, false);
    frame += n;
  };
  for (int c = 0; c < 5; ++c) {
    process(call);
    if (c == 0) rig.select("PAUSE", 1);  // armed once it saw the host stopped
  }
  const long start = frame;
  recorder.onsets.clear();
  rig.host().setPlaying(true);
  const long end = start + static_cast<long>(map.frameAt(quarters));
  while (frame < end) {
    const long at = frame - start;
    int n = call;
    for (const auto& change : map.changes)
      if (split && change.first > at && change.first < at + n) {
        n = static_cast<int>(change.first - at);
        break;
      }
    rig.host().setTempo(map.tempoAt(at));
    rig.host().reportPlayingPosition(map.quarterAt(static_cast<double>(at)), false, 0.0);
    process(n);
  }
  rig.root.removeMidiReceiver(&recorder);
  // What sounds after the last quarter's place in the host's time is cut.
  Onsets out;
  for (const auto& [f, key] : recorder.onsets)
    if (f - start < static_cast<long>(map.frameAt(quarters)) + kDelay) out.push_back({f - start, key});
  return out;
}

// The style's notes as 4/4 at 120 BPM plays them (`reference`), each bar cut to the host's
// `barQuarters` and placed on the host's bar line, at the host's frames by `map`, below
// `quarters`.
Onsets placed(const Onsets& reference, double barQuarters, const TempoMap& map, double quarters) {
  Onsets want;
  for (const auto& [frame, key] : reference) {
    const double beat = (frame - kDelay) / plk::kFramesPerBeat;
    const double bar = std::floor(beat / 4.0 + 1e-9);
    const double inBar = beat - 4.0 * bar;
    if (inBar >= barQuarters - 1e-6) continue;
    const double host = bar * barQuarters + inBar;
    if (host < quarters - 1e-6) want.push_back({std::lround(map.frameAt(host)) + kDelay, key});
  }
  std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return want;
}

// The same notes on the same frames, but for a frame's rounding.
::testing::AssertionResult sameOnsets(const Onsets& have, const Onsets& want) {
  bool same = have.size() == want.size();
  for (size_t i = 0; same && i < have.size(); ++i)
    same = have[i].second == want[i].second && std::abs(have[i].first - want[i].first) <= 1;
  if (same) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (const auto* list : {&have, &want}) {
    failure << (list == &have ? "have" : "\nwant");
    for (const auto& [frame, key] : *list) failure << " " << key << "@" << frame;
  }
  return failure;
}

// The host in 3/4, 6/8 and 7/8, at calls of 100 and 512 frames: each bar of the host plays the
// style's bar of its number from the host's bar line on, every note at its frame there, as
// 4/4 plays it from its own (bar 2 of 3/4 plays beats 1 to 3 of the style's bar 2).
TEST(StylePlayerMeter, TheStylesBarStartsOnEachOfTheHostsBarLinesAtItsFrame) {
  const TempoMap steady;
  for (int call : {100, 512}) {
    const Onsets reference = render(call, 4, 4, steady, 28.0);
    ASSERT_GE(reference.size(), 28u) << "the style plays too little";
    for (const auto& [numerator, denominator] : {std::pair{3, 4}, std::pair{6, 8}, std::pair{7, 8}}) {
      SCOPED_TRACE(::testing::Message() << numerator << "/" << denominator << " at " << call << "-frame calls");
      const double bar = 4.0 * numerator / denominator;
      EXPECT_TRUE(sameOnsets(render(call, numerator, denominator, steady, 6 * bar), placed(reference, bar, steady, 6 * bar)));
    }
  }
}

// The host's tempo changes between two calls, on bar lines and within bars, the change's
// frame anywhere in the engine's block: every note after it lies at the host's frame for its
// position, at calls of 100 and 512 frames.
TEST(StylePlayerMeter, EveryNoteFollowsTheHostsTempoChanges) {
  const struct Case {
    const char* what;
    TempoMap map;
  } cases[] = {{"on bar lines", {{{176400, 97.3}, {393954, 140.0}}}},
               {"within bars", {{{121275, 97.3}, {339000, 140.0}}}},
               {"inside the engine's blocks", {{{100037, 70.0}, {200001, 181.0}}}}};
  for (int call : {100, 512}) {
    const Onsets reference = render(call, 4, 4, TempoMap{}, 28.0);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << " at " << call << "-frame calls");
      EXPECT_TRUE(sameOnsets(render(call, 4, 4, c.map, 24.0), placed(reference, 4.0, c.map, 24.0)));
    }
  }
}

// A host that changes its tempo within a call, and says so from its next call on: the notes
// from the block after that call on lie at the host's frames for their positions again.
TEST(StylePlayerMeter, AfterATempoChangeWithinACallTheNotesFollowTheHostsPositions) {
  const TempoMap map{{{176400, 97.3}, {393954, 140.0}}};
  for (int call : {100, 512}) {
    SCOPED_TRACE(::testing::Message() << call << "-frame calls");
    const Onsets reference = render(call, 4, 4, TempoMap{}, 28.0);
    Onsets have = render(call, 4, 4, map, 24.0, false);
    Onsets want = placed(reference, 4.0, map, 24.0);
    // Near a change, where the host's call went on at the tempo before, nothing is compared.
    auto nearChange = [&](const std::pair<long, int>& onset) {
      for (const auto& change : map.changes)
        if (onset.first >= change.first && onset.first < change.first + 2 * call + 2 * kDelay) return true;
      return false;
    };
    ASSERT_EQ(have.size(), want.size());
    have.erase(std::remove_if(have.begin(), have.end(), nearChange), have.end());
    want.erase(std::remove_if(want.begin(), want.end(), nearChange), want.end());
    ASSERT_GE(want.size(), 18u);
    EXPECT_TRUE(sameOnsets(have, want));
  }
}

}  // namespace midi_file_player_meter_test
