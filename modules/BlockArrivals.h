// BlockArrivals: follows which of a module's inputs have pushed in each engine block, for a
// module that sends once a block, when every input it expects has pushed in it (the output
// routers, the counting mixers, the crossfaders, the modules pairing two inputs). An input
// is expected while it is connected and not muted.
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
    Late,       // its block's round went out already (the input was unmuted since, or its
                // source passes on a push of its own that came late): pass the push on
                // alone, in this block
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
    if (!open_ || sent_ || !allExpectedIn()) return false;
    if (!time || time->blocksRun() != block_) return false;  // an earlier block's: dropped
    closeRound();
    return true;
  }
  bool isConnected(int input) const noexcept { return inRange(input) && ((connected_ >> input) & 1u); }
  bool isMuted(int input) const noexcept { return inRange(input) && ((muted_ >> input) & 1u); }
  bool expects(int input) const noexcept { return isConnected(input) && !isMuted(input); }
  int connectedCount() const noexcept { return __builtin_popcount(connected_); }
  int expectedCount() const noexcept { return __builtin_popcount(expected()); }
  // Inputs that have pushed in the open round.
  int arrivalCount() const noexcept { return __builtin_popcount(arrived_); }

  // A push of `frames` frames with `tag` from `input` in the engine block `time` is running
  // (null without an engine root: in a graph driven by hand an input pushing again in the
  // open round starts the next block). The round completes once every expected input has
  // pushed in it; a further push of an input already in it adds to it. dropOpen() runs
  // first when an earlier block left its round open: what was added to it goes (that
  // block's output is gone; sent now, it would sound a block late).
  template <class DropOpen>
  Arrival arrive(int input, const HostTimeInfo* time, int frames, int32_t tag, DropOpen&& dropOpen) noexcept {
    const uint16_t bit = inRange(input) ? static_cast<uint16_t>(1u << input) : 0;
    const bool nextBlock = time ? time->blocksRun() != block_ : (arrived_ & bit) != 0;
    if (nextBlock) {
      if (time) block_ = time->blocksRun();
      sent_ = false;
      if (open_) {
        open_ = false;
        arrived_ = 0;
        dropOpen();
      }
    }
    if (sent_ && time) return Arrival::Late;
    frames_ = frames;
    tag_ = tag;
    arrived_ = static_cast<uint16_t>(arrived_ | bit);
    open_ = true;
    if (!allExpectedIn()) return Arrival::Waits;
    closeRound();
    return Arrival::Completes;
  }

  int roundFrames() const noexcept { return frames_; }
  int32_t roundTag() const noexcept { return tag_; }

  // Forgets the round (a module's reset); connections and mutes stay.
  void reset() noexcept {
    arrived_ = 0;
    open_ = false;
    block_ = ~0ull;
    sent_ = false;
  }

 private:
  static bool inRange(int input) noexcept { return input >= 0 && input < kMaxInputs; }
  static uint16_t withBit(uint16_t mask, int input, bool set) noexcept {
    const auto bit = static_cast<uint16_t>(1u << input);
    return static_cast<uint16_t>(set ? mask | bit : mask & ~bit);
  }
  uint16_t expected() const noexcept { return static_cast<uint16_t>(connected_ & ~muted_); }
  bool allExpectedIn() const noexcept { return (arrived_ & expected()) == expected(); }
  void closeRound() noexcept {
    arrived_ = 0;
    open_ = false;
    sent_ = true;
  }

  unsigned long long block_ = ~0ull;  // the engine block of the round counted
  int frames_ = 0;  // frames and tag of the round's last push
  int32_t tag_ = 0;
  uint16_t connected_ = 0;
  uint16_t muted_ = 0;
  uint16_t arrived_ = 0;  // inputs that pushed in the open round
  bool open_ = false;     // a push was added to a round not sent yet
  bool sent_ = false;     // the round of block_ went out
};
