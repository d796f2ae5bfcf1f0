// Pattern tracks: cutting file events into segments, the tail, swing and the play cursor.
#include "samplers/MidiTrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace midi_track_test {

constexpr unsigned kPpq = 480;

// A 4/4 track of `bars` bars with note-ons at the given file deltas, read like a file.
struct Rig {
  explicit Rig(const std::vector<uint32_t>& deltas, float bars = 4.0f, bool sixteenth = false)
      : track(44100, kPpq, bars, sixteenth) {
    uint8_t note = 36;
    for (uint32_t d : deltas) track.appendFileEvent(new MidiEvNoteOn(9, note++, 100, d));
    track.buildPlaySegments(4.0);
    track.trimTail();
  }
  // Absolute play positions of segment s.
  std::vector<uint32_t> positions(int s = 0) const {
    std::vector<uint32_t> out;
    uint32_t at = 0;
    for (const MidiEvent* e : track.getPlaySegments()[static_cast<size_t>(s)]) out.push_back(at += e->ticks);
    return out;
  }
  // Every event of one block: (note, frame) pairs.
  std::vector<std::pair<int, float>> block(double quarterNotes, double tempo = 120.0) {
    std::vector<std::pair<int, float>> out;
    bool more = true, held = true;
    float frame = -1.0f;
    for (int calls = 0; more && calls < 1000; ++calls)
      if (MidiEvent* e = track.nextDueEvent(tempo, quarterNotes, frame, more, held)) out.emplace_back(e->note, frame);
    return out;
  }
  MidiTrack track;
};

TEST(MidiTrackTest, EventsDescribeThemselvesWithTheirFileTicks) {
  EXPECT_EQ(MidiEvNoteOn(9, 0x24, 0x64, 480).describe(), "Note On (ch 9, note 24, vel 64, ticks 480");
  EXPECT_EQ(MidiEvNoteOff(9, 36, 0, 5).describe(), "Note Off (ch 9, note 36, vel 0, ticks 5");
  EXPECT_EQ(MidiEvPitch(1, 0, 64, 0).describe(), "Pitch bend (ch 1, lsb 0, msb 64, ticks 0");
  EXPECT_EQ(MidiEvent(2, 3, 4, 7).describe(), "Abstract MIDI event (ch 2, d1 3, d2 4, ticks 7");
  std::unique_ptr<MidiEvent> copy(MidiEvPitch(1, 2, 3, 4).clone());
  EXPECT_EQ(copy->kind, MidiEvent::PitchBend);
  EXPECT_NE(dynamic_cast<MidiEvPitch*>(copy.get()), nullptr);
}

TEST(MidiTrackTest, LeadingSilenceFoldsIntoTheFirstBar) {
  Rig rig({4800, 480});  // 2.5 bars in
  const MidiEvent* first = rig.track.getRawSegments()[0][0];
  EXPECT_EQ(first->ticks, 960u);
  EXPECT_EQ(first->fileTicks, 960);
  EXPECT_FLOAT_EQ(first->beatPosition, 2.0f);
}

TEST(MidiTrackTest, AnEventAtTheSegmentEndOpensTheNextSegmentWithZeroTicks) {
  Rig rig({0, 7680, 100, 20000});
  const auto& raw = rig.track.getRawSegments();
  ASSERT_EQ(raw.size(), 3u);  // one segment per event, however long its delta
  EXPECT_EQ(raw[1][0]->ticks, 0u);
  EXPECT_EQ(raw[1][1]->ticks, 100u);
  EXPECT_EQ(raw[2][0]->ticks, 20000u - (7680u - 100u));
  EXPECT_EQ(rig.track.getSegmentCount(), 3);
}

TEST(MidiTrackTest, SwingMovesOffbeatsAndZeroRestoresTheFile) {
  Rig rig({480, 120, 120, 240});  // beats 1, 1.25, 1.5 and 2
  rig.track.applySwing(0.5f);
  EXPECT_EQ(rig.positions(), (std::vector<uint32_t>{480, 660, 840, 960}));
  EXPECT_EQ(rig.track.getPlaySegments()[0][2]->fileTicks, 120);
  rig.track.applySwing(0.0f);
  EXPECT_EQ(rig.positions(), (std::vector<uint32_t>{480, 600, 720, 960}));

  Rig sixteenths({240, 60}, 4.0f, true);  // eighth-note cells: 0.5 stays, 0.625 -> 0.6875
  sixteenths.track.applySwing(0.5f);
  EXPECT_EQ(sixteenths.positions(), (std::vector<uint32_t>{240, 330}));
}

TEST(MidiTrackTest, PostedSwingWaitsForTheNextBlockStart) {
  Rig rig({480, 240, 6000});
  rig.track.restart(0.0);
  rig.track.postSwing(0.5f);
  EXPECT_EQ(rig.positions()[1], 720u);  // nothing rewritten by the posting thread
  rig.block(0.5);
  EXPECT_EQ(rig.positions()[1], 840u);
  EXPECT_FLOAT_EQ(rig.track.getSwingAmount(), 0.5f);
}

TEST(MidiTrackTest, TwoEventsAtOneTickComeOutOneByOneWithTheSameFrame) {
  Rig rig({240, 0, 7000});
  rig.track.restart(0.0);
  // 240 ticks at 120 BPM and 480 ppq: a quarter second, 11025 frames.
  bool more = false, held = true;
  float frame = 0.0f;
  MidiEvent* first = rig.track.nextDueEvent(120.0, 1.0, frame, more, held);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->note, 36);
  EXPECT_FLOAT_EQ(frame, 11025.0f);
  EXPECT_TRUE(more);
  EXPECT_FALSE(held);  // the caller's flag is cleared
  MidiEvent* second = rig.track.nextDueEvent(120.0, 1.0, frame, more, held);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->note, 37);
  EXPECT_FLOAT_EQ(frame, 11025.0f);
  EXPECT_FALSE(more);
  EXPECT_DOUBLE_EQ(rig.track.getWait(), 7000.0 - 240.0);
}

TEST(MidiTrackTest, AfterTheLastEventThePatternLoopsWithItsTail) {
  Rig rig({480, 6000}, 4.0f);  // ends 1200 ticks before the 4-bar end: no trim
  ASSERT_EQ(rig.track.getPlayLength(), 7680);
  EXPECT_EQ(rig.track.getTail(), 1200);
  rig.track.restart(0.0);
  EXPECT_EQ(rig.block(2.0), (std::vector<std::pair<int, float>>{{36, 22050.0f}}));
  EXPECT_EQ(rig.block(11.5), (std::vector<std::pair<int, float>>{{37, 253575.0f}}));
  // Next: the tail plus the first event's ticks.
  EXPECT_DOUBLE_EQ(rig.track.getWait(), 1200.0 + 480.0);
}

TEST(MidiTrackTest, SeekWrapsAndLandsOnTheNextEvent) {
  Rig rig({480, 6000});
  struct Case { double to; int index; double wait; };
  for (const Case& c : {Case{0, 0, 480}, Case{480, 0, 0}, Case{500, 1, 5980},
                        Case{7000, 0, 1200 - 520 + 480},  // past the last event: next pass
                        Case{7680 + 500, 1, 5980}}) {     // beyond the length: wraps
    rig.track.seek(c.to);
    EXPECT_EQ(rig.track.getEventIndex(), c.index) << c.to;
    EXPECT_DOUBLE_EQ(rig.track.getWait(), c.wait) << c.to;
  }
  rig.track.seekBars(1.0, 0.5);  // 4 quarter notes + 0.5
  EXPECT_DOUBLE_EQ(rig.track.position(), 2160.0);
}

TEST(MidiTrackTest, EventsAtFindsOnlyExactPositions) {
  Rig rig({480, 0, 240});
  std::vector<MidiEvent*> found;
  EXPECT_TRUE(rig.track.eventsAt(0, 480, found));
  EXPECT_EQ(found.size(), 2u);
  found.clear();
  EXPECT_FALSE(rig.track.eventsAt(0, 600, found));
  EXPECT_FALSE(rig.track.eventsAt(5, 480, found));
  EXPECT_TRUE(found.empty());
}

TEST(MidiTrackTest, JumpKeepsThePositionInTheNewSegment) {
  Rig rig({480, 6000, 1200, 960, 3000});  // segment 0: 480, 6480; segment 1: 0, 960, 3960
  rig.track.seek(600);
  EXPECT_TRUE(rig.track.jumpToSegment(1));
  EXPECT_EQ(rig.track.currentSegment(), 1);
  EXPECT_EQ(rig.track.getEventIndex(), 1);
  EXPECT_DOUBLE_EQ(rig.track.getWait(), 360.0);
  EXPECT_TRUE(rig.track.jumpToSegment(9));  // beyond the segments: segment 0
  EXPECT_EQ(rig.track.currentSegment(), 0);
}

TEST(MidiTrackTest, TrimTailKeepsAtLeastTheEventsAndOneTick) {
  Rig longTail({480});
  EXPECT_EQ(longTail.track.getPlayLength(), 480);  // 4/4: the tail goes completely
  Rig zero({0, 0});
  EXPECT_EQ(zero.track.getPlayLength(), 1);
  MidiTrack waltz(44100, kPpq, 4.0f, false);
  waltz.setBarSize(3.0);
  waltz.appendFileEvent(new MidiEvNoteOn(0, 36, 1, 0));
  waltz.appendFileEvent(new MidiEvNoteOn(0, 38, 1, 1000));
  waltz.buildPlaySegments(3.0);
  waltz.trimTail();  // four quarter notes a bar cut: never before the last event
  EXPECT_EQ(waltz.getPlayLength(), 1000);
}

TEST(MidiTrackTest, EmptyAndZeroLengthSegmentsNeverHangOrReadPastTheEvents) {
  MidiTrack empty(44100, kPpq, 4.0f, false);
  empty.buildPlaySegments(4.0);
  empty.trimTail();
  empty.restart(0.0);
  empty.seek(100.0);
  EXPECT_FALSE(empty.jumpToSegment(3));
  bool more = true, held = true;
  float frame = 0.0f;
  EXPECT_EQ(empty.nextDueEvent(120.0, 1.0, frame, more, held), nullptr);
  EXPECT_FALSE(more);
  EXPECT_DOUBLE_EQ(empty.position(), 0.0);

  Rig zero({0, 0, 0});  // all at tick 0, one tick long: each event once a block
  zero.track.restart(0.0);
  EXPECT_EQ(zero.block(4.0).size(), 3u);
  EXPECT_EQ(zero.block(4.0).size(), 3u);
}

}  // namespace midi_track_test
