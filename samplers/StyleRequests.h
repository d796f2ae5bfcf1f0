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

// Releases, ShowState and None: taken, they change nothing.
inline bool changesNothing(StyleRequest::Kind kind) noexcept {
  return kind == StyleRequest::None || kind == StyleRequest::RunRelease || kind == StyleRequest::FillRelease ||
         kind == StyleRequest::ShowState;
}

// A bounded multi-producer, single-consumer ring of requests. Producers never wait or
// allocate; the consumer is the audio thread. A full ring sends requests to one overflow
// place, taken after the ring; while it holds one, every newer request goes there too (so
// none is taken before it): one that does something replaces it, the last press wins.
class StyleRequestQueue {
 public:
  static constexpr std::size_t kCapacity = 64;

  StyleRequestQueue() noexcept {
    for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  StyleRequestQueue(const StyleRequestQueue&) = delete;
  StyleRequestQueue& operator=(const StyleRequestQueue&) = delete;

  // Any thread.
  void push(const StyleRequest& request) noexcept {
    if (overflow_.load(std::memory_order_acquire) != 0) {
      toOverflow(request);
      return;
    }
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos % kCapacity];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(sequence - pos);
      if (diff == 0) {
        if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.request = request;
          cell.sequence.store(pos + 1, std::memory_order_release);
          return;
        }
      } else if (diff < 0) {
        toOverflow(request);
        return;
      } else {
        pos = head_.load(std::memory_order_relaxed);
      }
    }
  }

  // Audio thread: the next request in arrival order; false when none is there.
  bool pop(StyleRequest& out) noexcept {
    Cell& cell = cells_[tail_ % kCapacity];
    const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
    if (static_cast<std::ptrdiff_t>(sequence - (tail_ + 1)) == 0) {
      out = cell.request;
      cell.sequence.store(tail_ + kCapacity, std::memory_order_release);
      ++tail_;
      return true;
    }
    const uint32_t packed = overflow_.exchange(0, std::memory_order_acquire);
    if (packed == 0) return false;
    out = unpack(packed);
    return true;
  }

  // Audio thread: whether anything waits (a hint; a push may follow at once).
  bool empty() const noexcept {
    const Cell& cell = cells_[tail_ % kCapacity];
    return static_cast<std::ptrdiff_t>(cell.sequence.load(std::memory_order_acquire) - (tail_ + 1)) != 0 &&
           overflow_.load(std::memory_order_acquire) == 0;
  }

 private:
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    StyleRequest request;
  };
  void toOverflow(const StyleRequest& request) noexcept {
    const uint32_t packed = pack(request);
    uint32_t held = overflow_.load(std::memory_order_acquire);
    do {
      if (held != 0 && changesNothing(request.kind)) return;
    } while (!overflow_.compare_exchange_weak(held, packed, std::memory_order_acq_rel, std::memory_order_acquire));
  }
  static uint32_t pack(const StyleRequest& r) noexcept {
    return static_cast<uint32_t>(r.kind) | static_cast<uint32_t>(r.arg) << 8 |
           static_cast<uint32_t>(static_cast<uint16_t>(r.frame)) << 16;
  }
  static StyleRequest unpack(uint32_t packed) noexcept {
    StyleRequest r;
    r.kind = static_cast<StyleRequest::Kind>(packed & 0xFF);
    r.arg = static_cast<uint8_t>(packed >> 8);
    r.frame = static_cast<int16_t>(static_cast<uint16_t>(packed >> 16));
    return r;
  }

  Cell cells_[kCapacity];
  std::atomic<std::size_t> head_{0};
  std::size_t tail_ = 0;  // the consumer's alone
  std::atomic<uint32_t> overflow_{0};  // a packed request with kind None: empty
};
