// MidiFile: a Standard MIDI File of the content archives read into sixteen channel tracks,
// one of them the current track that the style player plays.
#pragma once

#include "samplers/MidiTrack.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MidiFile {
 public:
  static constexpr size_t kMaxFileBytes = 500000;
  static constexpr int kTrackCount = 16;

  // Reads the archive entry at path; forcedChannel -1 keeps each event's channel.
  MidiFile(unsigned sampleRate, const std::string& path, int bars, int forcedChannel,
           bool sixteenthGrid);
  // Nothing read yet: parse fills it (tests, the fuzzer) or it stays empty (nothing to play).
  MidiFile(unsigned sampleRate, int bars, bool sixteenthGrid);
  virtual ~MidiFile();
  MidiFile(const MidiFile&) = delete;
  MidiFile& operator=(const MidiFile&) = delete;

  // The bytes of a whole file. False for anything damaged or not understood: then no
  // track has play segments and the file plays nothing. Never reads past size.
  bool parse(const uint8_t* data, size_t size, int forcedChannel);
  void selectTrack(int index);

  bool isLoaded() const { return loaded_; }
  int getCurrentIndex() const { return currentIndex_; }
  MidiTrack* getCurrentTrack() const { return currentTrack_; }
  MidiTrack* getTrack(int index) const;
  int getTrackTotal() const { return static_cast<int>(tracks_.size()); }
  double getQuarterNotesPerBar() const { return quarterNotesPerBar_; }
  uint16_t getFormat() const { return format_; }
  uint16_t getTrackCount() const { return trackCount_; }
  uint16_t getPpq() const { return ppq_; }
  int getBars() const { return bars_; }

 private:
  int currentIndex_ = -1;
  bool loaded_ = false;
  uint16_t format_ = 0;
  uint16_t trackCount_ = 0;
  uint16_t ppq_ = 0;
  std::vector<std::unique_ptr<MidiTrack>> tracks_;
  MidiTrack* currentTrack_ = nullptr;
  int bars_;
  double quarterNotesPerBar_ = 4.0;
  unsigned sampleRate_;
  bool sixteenthGrid_;
};
