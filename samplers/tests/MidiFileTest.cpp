// The MIDI file reader: channels into tracks, fold-down, deltas of skipped events, time
// signatures, forced channels, running status, and files it must refuse.
#include "samplers/MidiFile.h"
#include "samplers/tests/PatternTestKit.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

namespace midi_file_test {

// Builds a reader, feeds it a small MIDI file held in memory and compares the resulting tracks as
// lists of note number and delta ticks. The helper fetches the fixture and parses it in its
// constructor, so a test starts from a finished result. A forced channel of -1 leaves events on
// their own channels. Later tests turn to damaged and truncated input, loading by path through the
// other constructor, and switching tracks after a seek.
struct Read {
  explicit Read(const std::string& name, int forced = -1, int bars = 4) : file(44100, bars, false) {
    bytes = ptk::fixture(name);
    // A fixture without bytes is never parsed, so loaded is false both for that and for a refused
    // file.
    loaded = !bytes.empty() && file.parse(bytes.data(), bytes.size(), forced);
  }
  // (note, ticks) of raw segment 0 of a track.
  std::vector<std::pair<int, uint32_t>> notes(int track) const {
    std::vector<std::pair<int, uint32_t>> out;
    for (const MidiEvent* e : file.getTrack(track)->getRawSegments()[0]) out.emplace_back(e->note, e->ticks);
    return out;
  }
  std::vector<uint8_t> bytes;
  MidiFile file;
  bool loaded = false;
};

using Notes = std::vector<std::pair<int, uint32_t>>;

TEST(MidiFileTest, FormatZeroOnChannelTenFillsTrackNineOnly) {
  Read r("format0_ch10.mid");
  ASSERT_TRUE(r.loaded);
  EXPECT_EQ(r.file.getPpq(), 480);
  // Ticks are deltas: the four events lie at 0, 480, 960 and 1440.
  EXPECT_EQ(r.notes(9), (Notes{{0x24, 0}, {0x24, 480}, {0x26, 480}, {0x26, 480}}));
  const auto& events = r.file.getTrack(9)->getRawSegments()[0];
  EXPECT_EQ(events[0]->kind, MidiEvent::NoteOn);
  EXPECT_EQ(events[1]->kind, MidiEvent::NoteOff);
  for (int t = 0; t < MidiFile::kTrackCount; ++t) {
    if (t == 9) continue;
    // An unused track still owns one empty segment, which is what makes index 0 valid here and in
    // notes().
    ASSERT_EQ(r.file.getTrack(t)->getRawSegments().size(), 1u) << t;
    EXPECT_TRUE(r.file.getTrack(t)->getRawSegments()[0].empty()) << t;
  }
}

TEST(MidiFileTest, ChannelThirteenFoldsDownWithEachTracksOwnDelta) {
  Read r("fold13.mid");
  ASSERT_TRUE(r.loaded);
  EXPECT_EQ(r.notes(12), (Notes{{0x2A, 720}, {0x2C, 480}}));
  // Track 0 has its own note at 240, so the folded 0x2A needs only 480 more to reach 720, the same
  // position as in track 12.
  EXPECT_EQ(r.notes(0), (Notes{{0x24, 240}, {0x2A, 480}, {0x2C, 480}, {0x00, 0}}));  // the bend is its own
  for (int t : {2, 4, 6}) {
    EXPECT_EQ(r.notes(t), (Notes{{0x2A, 720}, {0x2C, 480}})) << t;
    // A folded copy carries the channel of the track it lands in, not 12.
    EXPECT_EQ(r.file.getTrack(t)->getRawSegments()[0][0]->channel, t);
    EXPECT_EQ(r.file.getTrack(t)->getRawSegments()[0][1]->velocity, 0x71);
  }
  for (int t : {1, 3, 5, 7}) EXPECT_TRUE(r.notes(t).empty()) << t;
}

TEST(MidiFileTest, SkippedEventsKeepTheirDeltas) {
  Read r("cc_gap.mid");
  ASSERT_TRUE(r.loaded);
  EXPECT_EQ(r.notes(0), (Notes{{0x24, 0}, {0x26, 480}}));
}

TEST(MidiFileTest, TimeSignaturesSetTheBarAndBadOnesAreIgnored) {
  Read waltz("sig34.mid");
  ASSERT_TRUE(waltz.loaded);
  EXPECT_DOUBLE_EQ(waltz.file.getQuarterNotesPerBar(), 3.0);
  // Four bars of three quarter notes make 12, and at 480 ticks each that is 5760.
  EXPECT_FLOAT_EQ(waltz.file.getTrack(0)->getLengthQuarterNotes(), 12.0f);
  EXPECT_EQ(waltz.file.getTrack(0)->getPlayLength(), 5760);

  Read odd("bad_sig.mid");  // 6/8, then numerator 0, power 7, power -1 and a short one
  ASSERT_TRUE(odd.loaded);
  // 6/8 is 6 * 4 / 8 = 3 quarter notes, and the bad signatures after it must leave that value
  // alone.
  EXPECT_DOUBLE_EQ(odd.file.getQuarterNotesPerBar(), 3.0);
  EXPECT_DOUBLE_EQ(odd.file.getTrack(5)->getQuarterNotesPerBar(), 3.0);
}

TEST(MidiFileTest, AForcedChannelTakesEveryChannelEvent) {
  Read r("channels.mid", 1);
  ASSERT_TRUE(r.loaded);
  // Forced into one track, the events keep file order and deltas, giving positions 0, 480, 720 and
  // 720. The final pair is a pitch bend, listed by its first data byte.
  EXPECT_EQ(r.notes(1), (Notes{{0x24, 0}, {0x25, 480}, {0x26, 240}, {0x00, 0}}));
  for (int t : {0, 3, 5}) EXPECT_TRUE(r.notes(t).empty()) << t;
  Read free("channels.mid");
  EXPECT_EQ(free.notes(3), (Notes{{0x25, 480}}));
  EXPECT_EQ(free.notes(5), (Notes{{0x26, 240}, {0x00, 0}}));
}

TEST(MidiFileTest, RunningStatusCarriesAcrossChunks) {
  Read r("running.mid");
  ASSERT_TRUE(r.loaded);
  EXPECT_EQ(r.notes(2), (Notes{{0x24, 0}, {0x26, 96}, {0x28, 48}}));
}

TEST(MidiFileTest, EventKindsAndDataBytes) {
  Read r("kinds.mid");
  ASSERT_TRUE(r.loaded);
  const auto& events = r.file.getTrack(1)->getPlaySegments()[0];
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1]->kind, MidiEvent::NoteOff);
  EXPECT_EQ(events[1]->velocity, 0x40);
  EXPECT_EQ(events[2]->kind, MidiEvent::NoteOn);  // velocity 0 stays a note on
  EXPECT_EQ(events[3]->kind, MidiEvent::PitchBend);
  // A bend stores its two data bytes in the note and velocity fields.
  EXPECT_EQ(events[3]->note, 0x11);
  EXPECT_EQ(events[3]->velocity, 0x22);
  EXPECT_NE(dynamic_cast<const MidiEvPitch*>(events[3]), nullptr);
}

TEST(MidiFileTest, DamagedFilesAreRefusedAndPlayNothing) {
  for (const char* name : {"bad_header_length.mid", "no_mtrk.mid", "missing_chunk.mid", "chunk_past_end.mid",
                           "event_past_chunk.mid", "meta_past_chunk.mid", "long_delta.mid",
                           "running_first.mid", "division_0.mid", "timecode.mid", "header_only.mid"}) {
    Read r(name);
    // Without this check a missing fixture would also leave loaded false and pass as a refusal.
    ASSERT_FALSE(r.bytes.empty()) << name;
    EXPECT_FALSE(r.loaded) << name;
    r.file.selectTrack(0);
    // A refused file may have no current track at all; if there is one, it must hold no segments.
    if (MidiTrack* track = r.file.getCurrentTrack()) {
      EXPECT_EQ(track->getSegmentCount(), 0) << name;
    }
  }
  // Every cut of a good file is refused without reading past the cut.
  const std::vector<uint8_t> good = ptk::fixture("format0_ch10.mid");
  // The loop stops one byte short of the full size, since the whole file is valid. Each cut gets a
  // buffer of its own, so the bytes after it are not simply the rest of the good file.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    MidiFile file(44100, 4, false);
    EXPECT_FALSE(file.parse(cut.data(), cut.size(), -1)) << n;
  }
}

TEST(MidiFileTest, ArchiveEntriesLoadUnlessMissingDamagedOrTooLong) {
  MidiFile funk(44100, "C:/RX3/Styles/Funk.mid", 4, -1, false);
  EXPECT_TRUE(funk.isLoaded());
  for (const char* path : {"C:/RX3/Styles/Huge.mid", "C:/RX3/Styles/Broken.mid", "C:/RX3/Styles/None.mid"}) {
    MidiFile file(44100, path, 4, -1, false);
    EXPECT_FALSE(file.isLoaded()) << path;
  }
  MidiFile missing(44100, "C:/RX3/Styles/None.mid", 4, -1, false);
  missing.selectTrack(0);
  EXPECT_EQ(missing.getCurrentTrack(), nullptr);
}

TEST(MidiFileTest, SelectingATrackKeepsSegmentAndPosition) {
  Read r("channels.mid");
  r.file.selectTrack(3);
  ASSERT_NE(r.file.getCurrentTrack(), nullptr);
  r.file.getCurrentTrack()->seek(100);
  r.file.selectTrack(5);
  EXPECT_EQ(r.file.getCurrentIndex(), 5);
  EXPECT_DOUBLE_EQ(r.file.getCurrentTrack()->position(), 100.0);
  // An index past the last track is ignored, and the earlier selection stays.
  r.file.selectTrack(16);
  EXPECT_EQ(r.file.getCurrentIndex(), 5);
}

}  // namespace midi_file_test
