// The MIDI file writer: the file image, delta times from frames, event filtering, the
// shared instance, and a recording read back by the reader.
#include "samplers/MidiFile.h"
#include "samplers/MidiFileWriter.h"
#include "samplers/tests/PatternTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace midi_file_writer_test {

using Bytes = std::vector<uint8_t>;

// Records channel events into the shared writer and checks its bytes, both in the buffer and in
// the written file. Every fixture test takes the instance in SetUp and gives it back in TearDown,
// so the next one starts with a new writer. The 56 bytes before the first event are 22 of chunk
// headers, 4 + 15 for the track name, 7 for the tempo and 8 for the time signature. Event times
// are passed as frames since the previous event, together with sample rate and tempo.
struct Writer : ::testing::Test {
  void SetUp() override {
    std::filesystem::create_directories("writer_scratch");
    writer = MidiFileWriter::instance("Rhyvex 3 Output", 120.0, 480, 0x40000);
  }
  void TearDown() override { MidiFileWriter::destroyInstance(); }
  // The channel events recorded so far (after the 56 header bytes).
  Bytes events() const { return Bytes(writer->getBuffer() + 56, writer->getBuffer() + writer->getLength()); }
  static Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  MidiFileWriter* writer = nullptr;
};

TEST_F(Writer, AnEmptyRecordingIsHeaderTempoSignatureAndEnd) {
  const std::string path = "writer_scratch/empty.mid";
  // The returned length leaves out the four end-of-track bytes, hence 56 here and 60 in the file.
  EXPECT_EQ(writer->writeFile(path), 56);
  const Bytes file = readFile(path);
  ASSERT_EQ(file.size(), 60u);
  // 0x01E0 is 480 ticks per quarter note, and the track length 38 is 60 - 22.
  const Bytes head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 38,
                      0, 0xFF, 0x03, 15};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 26), head);
  EXPECT_EQ(std::string(file.begin() + 26, file.begin() + 41), "Rhyvex 3 Output");
  // 0x07A120 is 500000 microseconds per quarter note, or 60000000 / 120. The signature stores its
  // denominator as a power of two, so 4 becomes 2.
  const Bytes tail = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x2F, 0};
  EXPECT_EQ(Bytes(file.begin() + 41, file.end()), tail);
  // The next recording starts anew: nothing recorded, nothing written.
  EXPECT_EQ(writer->getLength(), 56);
}

TEST_F(Writer, FramesBecomeDeltaTicks) {
  writer->writeEvent(0x80, 36, 0, 5000, 44100, 120);  // before the first note on: delta 0
  writer->writeEvent(0x90, 36, 100, 0, 44100, 120);
  // 22050 frames are half a second, one quarter note at 120 BPM. 480 is 3 * 128 + 96, written in
  // seven-bit groups as 0x83 0x60.
  writer->writeEvent(0x99, 38, 90, 22050, 44100, 120);  // 480 ticks
  writer->writeEvent(0x89, 38, 0, 752640, 44100, 120);  // 16384 ticks
  writer->writeEvent(0xC0, 5, 77, 0, 44100, 120);       // one data byte
  writer->writeEvent(0xF0, 1, 2, 0, 44100, 120);        // not channel statuses
  writer->writeEvent(0x70, 1, 2, 0, 44100, 120);
  EXPECT_EQ(events(), (Bytes{0, 0x80, 36, 0, 0, 0x90, 36, 100, 0x83, 0x60, 0x99, 38, 90, 0x81, 0x80, 0x00, 0x89,
                             38, 0, 0, 0xC0, 5}));
}

TEST_F(Writer, BadRatesGiveZeroHugeDeltasClampAndRemaindersCarry) {
  writer->writeEvent(0x90, 36, 1, 0, 44100, 120);
  writer->writeEvent(0x90, 36, 1, 22050, 0, 120);
  writer->writeEvent(0x90, 36, 1, 22050, 44100, -5);
  // The delta is held at 0x0FFFFFFF, the largest a four-byte MIDI delta can express, written as FF
  // FF FF 7F.
  writer->writeEvent(0x90, 36, 1, 1e13, 44100, 120);
  EXPECT_EQ(events(), (Bytes{0, 0x90, 36, 1, 0, 0x90, 36, 1, 0, 0x90, 36, 1, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 36, 1}));
  writer->reset();
  // Ten events 0.4 ticks apart come to 4 ticks in all.
  writer->writeEvent(0x90, 36, 1, 0, 44100, 120);
  int total = 0;
  for (int i = 0; i < 10; ++i) {
    const int32_t before = writer->getLength();
    // 18.375 frames are 0.4 ticks. Rounding each event by itself would give 0 every time, so a
    // total of 4 requires the fraction to carry over.
    writer->writeEvent(0x90, 36, 1, 22050.0 * 0.4 / 480.0, 44100, 120);
    // The byte at the old end is the new event's delta, which fits in one byte because it is below
    // 128.
    total += writer->getBuffer()[before];
  }
  EXPECT_EQ(total, 4);
}

TEST_F(Writer, TempoAndSignatureAreRewrittenInPlace) {
  writer->updateTempoAndTimeSignature(100.0, 3, 8);
  // 60000000 / 100 is 600000, or 0x0927C0, and the denominator 8 is stored as 3. Both events keep
  // their size, so they still fill bytes 41 to 55.
  const Bytes expected = {0, 0xFF, 0x51, 3, 0x09, 0x27, 0xC0, 0, 0xFF, 0x58, 4, 3, 3, 24, 8};
  EXPECT_EQ(Bytes(writer->getBuffer() + 41, writer->getBuffer() + 56), expected);
}

TEST_F(Writer, ARecordingReadsBackWithTheSameNotesAtTheSameTicks) {
  // 11025 frames are a quarter second, or 240 ticks; 5512.5 give 120 and 33075 give 720.
  const std::vector<std::pair<int, double>> played = {{36, 0}, {38, 11025}, {42, 5512.5}, {36, 33075}};
  for (const auto& [note, frames] : played) writer->writeEvent(0x90, static_cast<uint8_t>(note), 100, frames, 44100, 120);
  const std::string path = "writer_scratch/take.mid";
  ASSERT_GT(writer->writeFile(path), 56);
  const Bytes file = readFile(path);
  MidiFile read(44100, 4, false);
  ASSERT_TRUE(read.parse(file.data(), file.size(), -1));
  std::vector<std::pair<int, uint32_t>> notes;
  for (const MidiEvent* e : read.getTrack(0)->getRawSegments()[0]) notes.emplace_back(e->note, e->ticks);
  EXPECT_EQ(notes, (std::vector<std::pair<int, uint32_t>>{{36, 0}, {38, 240}, {42, 120}, {36, 720}}));
}

TEST(MidiFileWriterTest, TheWriterLivesUntilItsLastUserLetsGo) {
  MidiFileWriter* first = MidiFileWriter::instance("A", 120.0, 480, 0x40000);
  MidiFileWriter* second = MidiFileWriter::instance("Longer name", 90.0, 96, 0x1000);
  // The second call returns the existing writer, and its name, tempo and sizes have no effect, as
  // the length below shows.
  EXPECT_EQ(first, second);
  MidiFileWriter::destroyInstance();
  first->writeEvent(0x90, 36, 1, 0, 44100, 120);  // still there for the other user
  // Headers, the one-letter name with its 4 leading bytes, tempo and signature, then one four-byte
  // event.
  EXPECT_EQ(first->getLength(), 22 + 5 + 15 + 4);
  MidiFileWriter::destroyInstance();
  MidiFileWriter* fresh = MidiFileWriter::instance("Longer name", 90.0, 96, 0x1000);
  // The 11-letter name now counts, 4 + 11 = 15, which shows that the second release really ended
  // the first writer.
  EXPECT_EQ(fresh->getLength(), 22 + 15 + 15);
  MidiFileWriter::destroyInstance();
}

}  // namespace midi_file_writer_test
