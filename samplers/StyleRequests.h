// StyleRequest, StyleRequestQueue: what is asked of a style player (run, stop, fill, pause,
// panic, a program's values), queued by any thread and taken by the audio thread in the
// order it came.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct StyleRequest {
  enum Kind : uint8_t {
    None = 0,
    RunPress,      // "Run" switched on, a run note
    RunRelease,    // "Run" switched off by an edit: a press let go
    StopPress,     // "Stop" switched on, a stop note
    FillPress,     // "Fill" switched on, a fill controller or note
    FillRelease,   // "Fill" switched off by an edit
    PauseWritten,  // "PAUSE" chosen by an edit; arg: the entry
    PaRunStop,     // the PA player's run/stop note; arg: its velocity
    Panic,         // All Notes Off or All Sound Off on the player's channel
    WaitBarLine,   // a new kit while running: silent until the next bar line
    ValuesApplied, // a program or chunk; arg: "Run" | "PAUSE" << 1 | "Fill" << 2 as applied
    ShowState,     // nothing asked: the switches show the player's state again
    MemoryNote,    // a memory note; arg: its program, | kPassesOn from the player that took it
  };
  // MemoryNote's arg: the player that received the note passes its program on to the idle call.
  static constexpr uint8_t kPassesOn = 0x80;
  // The frame of a request from outside the audio thread: the start of the block taking it.
  static constexpr int16_t kOutside = -1;
  Kind kind = None;
  uint8_t arg = 0;
  int16_t frame = 0;  // in the engine block it arrived in (MIDI), or kOutside
};

// Releases and None: taken, they change nothing.
inline bool changesNothing(StyleRequest::Kind kind) noexcept {
  return kind == StyleRequest::None || kind == StyleRequest::RunRelease || kind == StyleRequest::FillRelease;
}

// Adds `r` after the `count` requests of `list` (room for `capacity`), folded so that taking
// them in order does what taking every one of them would: one that changes nothing is
// dropped, one a later one covers goes (StyleRequests.cpp). Requests that do not fold and no
// longer fit: the newest takes the last place. False when nothing was added or changed.
bool foldRequest(StyleRequest* list, int& count, int capacity, StyleRequest r) noexcept;
// Adds the place of the audio thread's own requests (StyleRequestOverflow::kOwnMark).
void appendOwnMark(StyleRequest* list, int& count, int capacity) noexcept;

// The requests past the ring from any thread, in one word that producers fold into with a
// compare-exchange: a code of 5 bits each (no frame: requests from outside the audio
// thread have none) in the low 55 bits, and a count of the folds in the top 8 (a word folded
// back to what it held before reads otherwise, for the consumer takes it only as read).
struct StyleRequestOverflow {
  static constexpr int kMaxRequests = 11;
  // Where the audio thread's own requests past the ring come (at most one place).
  static constexpr StyleRequest kOwnMark = {StyleRequest::None, 1, StyleRequest::kOutside};
  int count = 0;
  StyleRequest requests[kMaxRequests];

  static StyleRequestOverflow unpack(uint64_t packed) noexcept;
  uint64_t pack(uint64_t foldsBefore) const noexcept;
};

// A bounded multi-producer, single-consumer ring of requests. Producers never wait or
// allocate; the consumer is the audio thread. A full ring sends requests to the overflow,
// taken after the ring; while it holds any, every newer request goes there too (so none is
// taken before it). The audio thread's own requests (MIDI, at their frames) that find no
// room go to a longer list of its own, taken where the overflow marks their place.
class StyleRequestQueue {
 public:
  static constexpr std::size_t kCapacity = 64;
  static constexpr int kOwnCapacity = 64;

  StyleRequestQueue() noexcept {
    for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  StyleRequestQueue(const StyleRequestQueue&) = delete;
  StyleRequestQueue& operator=(const StyleRequestQueue&) = delete;

  // Any thread but the consumer's.
  void push(const StyleRequest& request) noexcept {
    if (overflow_.load(std::memory_order_acquire) != 0 || !toRing(request)) toOverflow(request);
  }
  // The consumer's thread (the audio thread), between its drains. Past the ring its
  // requests keep their frames in a list of its own, whose place is marked in the overflow;
  // when others came after that place, in the overflow (at the block's start).
  void pushOwn(const StyleRequest& request) noexcept {
    const uint64_t held = overflow_.load(std::memory_order_acquire);
    if (own_.count > 0) {
      const StyleRequestOverflow list = StyleRequestOverflow::unpack(held);
      if (list.count > 0 && list.requests[list.count - 1].kind == StyleRequest::None)
        foldRequest(own_.requests, own_.count, kOwnCapacity, request);
      else
        toOverflow(request);
      return;
    }
    if (held == 0 && toRing(request)) return;
    if (!foldRequest(own_.requests, own_.count, kOwnCapacity, request)) return;
    update([](StyleRequestOverflow& list) {
      appendOwnMark(list.requests, list.count, StyleRequestOverflow::kMaxRequests);
      return true;
    });
  }

  // Audio thread: the next request in arrival order; false when none is there.
  bool pop(StyleRequest& out) noexcept {
    // The overflow taken out comes before anything pushed since.
    if (taken_ < outCount_) {
      out = out_[taken_++];
      return true;
    }
    for (;;) {
      // The overflow read before the ring: a producer's requests in the ring before the
      // ones it folded into what was read are there to be seen, and come first.
      uint64_t packed = overflow_.load(std::memory_order_acquire);
      Cell& cell = cells_[tail_ % kCapacity];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      if (static_cast<std::ptrdiff_t>(sequence - (tail_ + 1)) == 0) {
        out = cell.request;
        cell.sequence.store(tail_ + kCapacity, std::memory_order_release);
        ++tail_;
        return true;
      }
      if (packed == 0) break;
      // Taken only as read: a request folded in since may follow one of the ring's.
      if (!overflow_.compare_exchange_strong(packed, 0, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      const StyleRequestOverflow list = StyleRequestOverflow::unpack(packed);
      outCount_ = 0;
      for (int i = 0; i < list.count; ++i) {
        if (list.requests[i].kind != StyleRequest::None) {
          out_[outCount_++] = list.requests[i];
          continue;
        }
        for (int k = 0; k < own_.count; ++k) out_[outCount_++] = own_.requests[k];
        own_.count = 0;
      }
      taken_ = 0;
      if (outCount_ > 0) return pop(out);
    }
    return false;
  }

  // Audio thread: whether anything waits (a hint; a push may follow at once).
  bool empty() const noexcept {
    const Cell& cell = cells_[tail_ % kCapacity];
    return taken_ >= outCount_ &&
           static_cast<std::ptrdiff_t>(cell.sequence.load(std::memory_order_acquire) - (tail_ + 1)) != 0 &&
           overflow_.load(std::memory_order_acquire) == 0;
  }

 private:
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    StyleRequest request;
  };
  // False when the ring is full.
  bool toRing(const StyleRequest& request) noexcept {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos % kCapacity];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(sequence - pos);
      if (diff == 0) {
        if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.request = request;
          cell.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;
      } else {
        pos = head_.load(std::memory_order_relaxed);
      }
    }
  }
  void toOverflow(StyleRequest request) noexcept {
    request.frame = StyleRequest::kOutside;
    update([&request](StyleRequestOverflow& list) {
      return foldRequest(list.requests, list.count, StyleRequestOverflow::kMaxRequests, request);
    });
  }
  // `change` (false: nothing changed) applied to the overflow as one step.
  template <class Change>
  void update(Change&& change) noexcept {
    uint64_t held = overflow_.load(std::memory_order_acquire);
    uint64_t changed = 0;
    do {
      StyleRequestOverflow list = StyleRequestOverflow::unpack(held);
      if (!change(list)) return;
      changed = list.pack(held);
    } while (!overflow_.compare_exchange_weak(held, changed, std::memory_order_acq_rel, std::memory_order_acquire));
  }

  Cell cells_[kCapacity];
  std::atomic<std::size_t> head_{0};
  std::size_t tail_ = 0;  // the consumer's alone
  std::atomic<uint64_t> overflow_{0};  // a packed StyleRequestOverflow; 0: empty
  // The consumer's alone: its own requests past the ring, and the overflow it took out
  // (with them in their place) and how much of it pop returned.
  struct {
    int count = 0;
    StyleRequest requests[kOwnCapacity];
  } own_;
  StyleRequest out_[StyleRequestOverflow::kMaxRequests + kOwnCapacity];
  int outCount_ = 0;
  int taken_ = 0;
};
