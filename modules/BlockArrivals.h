// BlockArrivals: counts the pushes of a module's inputs in each engine block, for a module
// that sends once a block, when every input it expects has pushed in it (the output routers,
// the counting mixers, the crossfaders, the modules pairing two inputs). An input is expected
// while it is connected and not muted.
#pragma once

#include "engine/kernel/HostTimeInfo.h"

#include <cstdint>

class BlockArrivals {
 public:
  static constexpr int kMaxInputs = 16;

  // What an input's push does.
  enum class Arrival {
    Waits,      // add it to the round, which waits for more inputs
    Completes,  // add it, then send the round
    Late,       // its block's round went out already (the input was unmuted since): pass
                // the push on alone, in this block
  };

  // Inputs outside 0 to kMaxInputs - 1 are ignored.
  void setConnected(int input, bool connected) noexcept {
    if (inRange(input)) connected_ = withBit(connected_, input, connected);
  }
  // Records an input's mute flag. True when that completes the current block's open round
  // (every input still expected has pushed, so no further push of this block would): send
  // it now, with roundFrames() and roundTag().
  bool setMuted(int input, bool muted, const HostTimeInfo* time) noexcept {
    if (inRange(input)) muted_ = withBit(muted_, input, muted);
    if (arrivals_ == 0 || arrivals_ < expectedCount() || sent_) return false;
    if (!time || time->blocksRun() != block_) return false;  // an earlier block's: dropped
    arrivals_ = 0;
    sent_ = true;
    return true;
  }
  bool isConnected(int input) const noexcept { return inRange(input) && ((connected_ >> input) & 1u); }
  bool isMuted(int input) const noexcept { return inRange(input) && ((muted_ >> input) & 1u); }
  bool expects(int input) const noexcept { return isConnected(input) && !isMuted(input); }
  int connectedCount() const noexcept { return __builtin_popcount(connected_); }
  int expectedCount() const noexcept { return __builtin_popcount(connected_ & ~muted_); }
  int arrivalCount() const noexcept { return arrivals_; }

  // A push of `frames` frames with `tag` in the engine block `time` is running (null without
  // an engine root: in a graph driven by hand the blocks are told by the count alone).
  // dropOpen() runs first when an earlier block left its round open: what was added to it
  // goes (that block's output is gone; sent now, it would sound a block late).
  template <class DropOpen>
  Arrival arrive(const HostTimeInfo* time, int frames, int32_t tag, DropOpen&& dropOpen) noexcept {
    if (time) {
      const unsigned long long block = time->blocksRun();
      if (block != block_) {
        block_ = block;
        sent_ = false;
        if (arrivals_ > 0) {
          arrivals_ = 0;
          dropOpen();
        }
      }
      if (sent_) return Arrival::Late;
    }
    frames_ = frames;
    tag_ = tag;
    if (++arrivals_ < expectedCount()) return Arrival::Waits;
    arrivals_ = 0;
    sent_ = true;
    return Arrival::Completes;
  }

  int roundFrames() const noexcept { return frames_; }
  int32_t roundTag() const noexcept { return tag_; }

  // Forgets the round (a module's reset); connections and mutes stay.
  void reset() noexcept {
    arrivals_ = 0;
    block_ = ~0ull;
    sent_ = false;
  }

 private:
  static bool inRange(int input) noexcept { return input >= 0 && input < kMaxInputs; }
  static uint16_t withBit(uint16_t mask, int input, bool set) noexcept {
    const auto bit = static_cast<uint16_t>(1u << input);
    return static_cast<uint16_t>(set ? mask | bit : mask & ~bit);
  }

  unsigned long long block_ = ~0ull;  // the engine block of the round counted
  int arrivals_ = 0;
  int frames_ = 0;  // frames and tag of the round's last push
  int32_t tag_ = 0;
  uint16_t connected_ = 0;
  uint16_t muted_ = 0;
  bool sent_ = false;  // the round of block_ went out
};
