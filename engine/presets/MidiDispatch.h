// MidiTakers, MidiDispatchScratch: the receivers one MIDI dispatch reached, and the root's
// buffers, sized on the GUI thread, that let the dispatch run on the audio thread without
// allocating.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

class MidiReceiver;

// The receivers that got (controller, pitch bend) or took (note) one event, in order.
// A view into the root's buffer of the dispatch's nesting level: valid until the next
// dispatch made at the same level (for a caller outside any receiver, its next dispatch)
// or the next receiver registration.
class MidiTakers {
 public:
  MidiTakers() = default;
  MidiTakers(MidiReceiver* const* data, int count) : data_(data), count_(count) {}

  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  MidiReceiver* operator[](int i) const { return data_[i]; }
  MidiReceiver* const* begin() const { return data_; }
  MidiReceiver* const* end() const { return data_ + count_; }
  bool contains(const MidiReceiver* receiver) const;
  // A copy to keep (allocates; not for the audio thread).
  std::vector<MidiReceiver*> toVector() const { return {begin(), end()}; }

 private:
  MidiReceiver* const* data_ = nullptr;
  int count_ = 0;
};

inline bool MidiTakers::contains(const MidiReceiver* receiver) const {
  for (MidiReceiver* r : *this)
    if (r == receiver) return true;
  return false;
}

// Per nesting level (a receiver may dispatch from inside its handler) a copy of the
// receiver list and the list of takers. Deeper dispatches than kMaxDepth are dropped,
// which also ends a receiver that keeps feeding its own notes back.
struct MidiDispatchScratch {
  static constexpr int kMaxDepth = 8;

  struct Level {
    std::vector<MidiReceiver*> snapshot;
    std::vector<MidiReceiver*> taken;
  };

  // GUI thread, whenever the receiver list grows.
  void reserve(size_t receivers) {
    for (Level& level : levels) {
      level.snapshot.reserve(receivers);
      level.taken.reserve(receivers);
    }
  }

  std::array<Level, kMaxDepth> levels;
  int depth = 0;
};
