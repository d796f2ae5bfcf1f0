/*
 * Turns the bytes of a Standard MIDI File into sixteen tracks, one for each MIDI channel, whatever
 * chunk an event came from. The path constructor fetches the archive entry and hands its bytes to
 * parse, which walks the chunks through a bounded reader, passes notes and pitch bends to the
 * tracks and builds their play segments at the end. Until parse has run there are no tracks, so
 * selectTrack does nothing and getTrack gives null. After that selectTrack moves the current
 * track, carrying the place in the pattern over.
 */
#include "samplers/MidiFile.h"

#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"

#include <array>
#include <cmath>

namespace {

// Big-endian reads over a bounded byte range; every read checks what is left.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool byte(uint8_t& out) {
    if (at_ >= size_) return false;
    out = data_[at_++];
    return true;
  }
  bool number(int bytes, uint32_t& out) {
    // The subtraction cannot wrap, because at_ never passes size_. Bytes 01 E0 read as a two-byte
    // number give 480.
    if (size_ - at_ < static_cast<size_t>(bytes)) return false;
    out = 0;
    for (int i = 0; i < bytes; ++i) out = out << 8 | data_[at_++];
    return true;
  }
  // The four characters are compared before at_ moves, so a mismatch leaves the reader where it
  // was.
  bool id(const char* expected) {
    if (size_ - at_ < 4) return false;
    for (int i = 0; i < 4; ++i)
      if (data_[at_ + static_cast<size_t>(i)] != static_cast<uint8_t>(expected[i])) return false;
    at_ += 4;
    return true;
  }
  // Seven bits a byte, high bit for more; at most four bytes.
  bool variable(uint32_t& out) {
    out = 0;
    // Bytes 81 48 give 1 * 128 + 72 = 200. A fourth byte that still has its high bit set fails the
    // read.
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!byte(b)) return false;
      out = out << 7 | (b & 0x7Fu);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool skip(uint32_t bytes) {
    // Compared with what is left instead of adding to at_ first, so a huge length from the file
    // cannot overflow the sum.
    if (size_ - at_ < bytes) return false;
    at_ += bytes;
    return true;
  }
  size_t at() const { return at_; }
  const uint8_t* here() const { return data_ + at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

MidiFile::MidiFile(unsigned sampleRate, int bars, bool sixteenthGrid)
    : bars_(bars), sampleRate_(sampleRate), sixteenthGrid_(sixteenthGrid) {}

MidiFile::MidiFile(unsigned sampleRate, const std::string& path, int bars, int forcedChannel,
                   bool sixteenthGrid)
    : MidiFile(sampleRate, bars, sixteenthGrid) {
  std::string error;
  DiskImageStore& store = DiskImageStore::instance(error);
  std::unique_ptr<DbFileWrapper> entry = store.openEntry(path);
  if (!entry || !entry->open("rb")) return;
  // Room for the size the entry gives and one byte more, which tells a file longer than
  // it said: a style's files are small, and a buffer of the most allowed for each costs
  // more than reading them.
  const int64_t size = entry->getSize();
  if (size <= 0 || static_cast<uint64_t>(size) > kMaxFileBytes) return;
  std::vector<uint8_t> data(static_cast<size_t>(size) + 1);
  const int64_t got = entry->read(data.data(), 1, data.size());
  entry->close();
  // A short read is still parsed, with the bytes actually read as the limit.
  if (got <= 0 || got > size) return;
  // Only this constructor sets loaded_; a direct call of parse reports through its return value
  // alone.
  loaded_ = parse(data.data(), static_cast<size_t>(got), forcedChannel);
}

MidiFile::~MidiFile() = default;

// The file keeps ownership; the pointer is good until the next parse or the file's end.
MidiTrack* MidiFile::getTrack(int index) const {
  if (index < 0 || index >= static_cast<int>(tracks_.size())) return nullptr;
  return tracks_[static_cast<size_t>(index)].get();
}

bool MidiFile::parse(const uint8_t* data, size_t size, int forcedChannel) {
  ByteReader in(data, size);
  uint32_t headerLength = 0, format = 0, count = 0, division = 0;
  if (!in.id("MThd") || !in.number(4, headerLength) || headerLength != 6) return false;
  if (!in.number(2, format) || !in.number(2, count) || !in.number(2, division)) return false;
  // Division 0 and time-code divisions (high bit) carry no ticks per quarter note.
  if (division == 0 || (division & 0x8000)) return false;
  format_ = static_cast<uint16_t>(format);
  trackCount_ = static_cast<uint16_t>(count);
  ppq_ = static_cast<uint16_t>(division);
  tracks_.clear();
  // The old tracks were just destroyed, so the pointer to the current one must go with them.
  currentTrack_ = nullptr;
  currentIndex_ = -1;
  // All sixteen are made even for channels without events, so each channel number is a valid index
  // below.
  for (int c = 0; c < kTrackCount; ++c)
    tracks_.push_back(std::make_unique<MidiTrack>(sampleRate_, ppq_, static_cast<float>(bars_), sixteenthGrid_));

  uint8_t running = 0;  // kind and channel of the last channel event, across chunks
  for (uint32_t chunk = 0; chunk < trackCount_; ++chunk) {
    uint32_t length = 0;
    // The chunk's length is checked against what is left before a reader is made over it, so the
    // skip below cannot fail.
    if (!in.id("MTrk") || !in.number(4, length) || size - in.at() < length) return false;
    ByteReader events(in.here(), length);
    in.skip(length);
    // Ticks since the last event stored on each track. The file counts from event to event, a
    // track only between its own: channel 0 at delta 0, channel 1 at delta 10 and channel 0 at
    // delta 20 store 0, 10 and 30. Events that are dropped still add their time.
    std::array<uint32_t, kTrackCount> waited{};
    while (events.at() < length) {
      uint32_t delta = 0;
      uint8_t status = 0;
      if (!events.variable(delta) || !events.byte(status)) return false;
      for (uint32_t& w : waited) w += delta;
      if (status == 0xFF) {
        uint8_t type = 0;
        uint32_t metaLength = 0;
        if (!events.byte(type) || !events.variable(metaLength)) return false;
        const uint8_t* meta = events.here();
        if (!events.skip(metaLength)) return false;
        if (type != 0x58 || metaLength < 2) continue;
        const int numerator = static_cast<int8_t>(meta[0]);
        const int power = static_cast<int8_t>(meta[1]);
        if (numerator < 1 || power < 0 || power > 6) continue;  // the last valid one stays
        // The second byte is a power of two: 6/8 arrives as 6 and 3, giving 6 * 4 / 8 = 3 quarter
        // notes.
        quarterNotesPerBar_ = numerator * 4.0 / std::ldexp(1.0, power);
        for (auto& track : tracks_) track->setBarSize(quarterNotesPerBar_);
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        uint32_t sysexLength = 0;
        if (!events.variable(sysexLength) || !events.skip(sysexLength)) return false;
        continue;
      }
      uint8_t first = 0;
      if (status >= 0x80 && status <= 0xEF) {
        running = status;
        if (!events.byte(first)) return false;
      } else {
        if (running == 0) return false;  // running status before any channel event
        // In running status the byte already read is the first data byte, so only the status is
        // restored.
        first = status;
        status = running;
      }
      const uint8_t kind = status & 0xF0;
      uint8_t second = 0;
      // Program change and channel pressure have one data byte. Kinds that are not stored are
      // still read in full, or the next delta would be read from the wrong place.
      if (kind != 0xC0 && kind != 0xD0 && !events.byte(second)) return false;
      if (kind != 0x80 && kind != 0x90 && kind != 0xE0) continue;
      const int channel = forcedChannel >= 0 && forcedChannel < kTrackCount ? forcedChannel : (status & 0x0F);
      auto store = [&](int target) {
        const uint8_t ch = static_cast<uint8_t>(target);
        const uint32_t ticks = waited[static_cast<size_t>(target)];
        MidiEvent* event = kind == 0x90   ? static_cast<MidiEvent*>(new MidiEvNoteOn(ch, first, second, ticks))
                           : kind == 0x80 ? static_cast<MidiEvent*>(new MidiEvNoteOff(ch, first, second, ticks))
                                          : static_cast<MidiEvent*>(new MidiEvPitch(ch, first, second, ticks));
        tracks_[static_cast<size_t>(target)]->appendFileEvent(event);
        waited[static_cast<size_t>(target)] = 0;
      };
      store(channel);
      // MIDI channels 13 and 15 fold down onto the even tracks 0-6, 14 and 16 onto the odd 1-7.
      if (kind != 0xE0 && channel >= 12 && channel <= 15) {
        const int firstTarget = (channel & 1) ? 1 : 0;
        // Index 12 goes to tracks 0, 2, 4 and 6 and index 13 to 1, 3, 5 and 7, besides its own
        // track. Each copy takes its target's own waiting time.
        for (int target = firstTarget; target <= firstTarget + 6; target += 2) store(target);
      }
    }
  }
  // Segments wait until all chunks are read, since a later time signature can still change the bar
  // length and a damaged chunk must leave none built.
  for (auto& track : tracks_) {
    track->buildPlaySegments(quarterNotesPerBar_);
    track->trimTail();
  }
  return true;
}

void MidiFile::selectTrack(int index) {
  if (index < 0 || index >= static_cast<int>(tracks_.size())) return;
  MidiTrack* track = tracks_[static_cast<size_t>(index)].get();
  // Choosing the current track again must not disturb its position.
  if (track == currentTrack_) return;
  double position = 0.0;
  int segment = 0;
  if (currentTrack_) {
    position = currentTrack_->position();
    segment = currentTrack_->currentSegment();
  }
  currentTrack_ = track;
  track->jumpToSegment(segment);
  track->seek(position);
  currentIndex_ = index;
}
