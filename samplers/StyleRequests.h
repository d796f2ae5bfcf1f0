// StyleRequest, StyleRequestQueue: what is asked of a style player (run, stop, fill, pause,
// panic, a program's values), queued by any thread and taken by the audio thread in the
// order it came, however many come between two blocks.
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
// dropped, one a later one covers goes (StyleRequests.cpp). False when nothing was added or
// changed, or there was no room (the caller keeps room: see StyleRequestQueue::pushOwn).
bool foldRequest(StyleRequest* list, int& count, int capacity, StyleRequest r) noexcept;

// The requests of other threads past the ring, taken at the start of a block (no frame),
// folded into the class of every sequence that does the same to the player: its switches,
// whether it runs, a run or fill started anew, a bar-line wait (StyleRequests.cpp). There
// are finitely many classes, and the shortest sequence of each is short: a class is all a
// producer has to keep, in one word, whatever number of requests it stands for.
namespace style_fold {
constexpr int kCodes = 15;    // RUN, STOP, FILL, PAUSE ON, PAUSE OFF, WAIT, SHOW, 8 x values
constexpr int kMaxLength = 9;  // the longest shortest sequence (asserted against the table)
constexpr int kNothing = -1;  // a request that changes nothing
constexpr int kNoCode = -2;   // one that is not folded: the audio thread's own kinds
// The number of classes (the table's rows).
int classCount() noexcept;
// The fold code of `r` taken at the start of a block.
int codeOf(const StyleRequest& r) noexcept;
// The class of a class's requests followed by one of `code` (class 0: none).
uint16_t next(uint16_t fold, int code) noexcept;
// The shortest sequence of the class into `out` (room for kMaxLength); its length.
int requestsOf(uint16_t fold, StyleRequest* out) noexcept;
}  // namespace style_fold

// The audio thread's own kinds (RUN, STOP, FILL, a panic, the PA note's run and stop) folded
// likewise, against the same model (StyleRequests.cpp): the queue drops those of a run in its
// own list that change nothing, and where that leaves no room folds the run into its class's
// shortest sequence.
namespace style_own_fold {
constexpr int kCodes = 6;
constexpr int kMaxLength = 10;
int classCount() noexcept;
// The fold code of `r`; style_fold::kNothing or kNoCode (a memory note, an other thread's kind).
int codeOf(const StyleRequest& r) noexcept;
uint16_t next(uint16_t fold, int code) noexcept;
// The shortest sequence of the class into `out` (room for kMaxLength), at the block's start.
int requestsOf(uint16_t fold, StyleRequest* out) noexcept;
}  // namespace style_own_fold

// A bounded multi-producer, single-consumer ring of requests. Producers never wait or
// allocate; the consumer is the audio thread. A full ring sends requests to the overflow
// word, taken after the ring; while it holds any, every newer request goes there too (so
// none is taken before it). The word holds the class of those requests, a mark that the
// audio thread's own list comes before them, and a count of the folds (a word folded back
// to a value it held before reads otherwise: the consumer takes it only as read).
// The audio thread's own requests (MIDI, at their frames) that find no room in the ring go
// to its own list, which first takes over what the word held: the word then holds only
// what came after them. Where the own list has no room left the consumer takes what waits,
// early (pushOwn with a drain), and the request goes after it at its frame. Only where it
// cannot take now, a full own list drops what changes nothing and then, if it must, folds its
// runs, keeping the frame of the start and the fill press that stand (compactOwn). A memory
// note never folds (each keeps the switches of the program it leaves, as it finds them, and
// acts on the program it chooses).
class StyleRequestQueue {
 public:
  static constexpr std::size_t kCapacity = 64;
  static constexpr int kOwnCapacity = 256;

  StyleRequestQueue() noexcept {
    for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  StyleRequestQueue(const StyleRequestQueue&) = delete;
  StyleRequestQueue& operator=(const StyleRequestQueue&) = delete;

  // Any thread but the consumer's.
  void push(const StyleRequest& request) noexcept {
    if (overflow_.load(std::memory_order_acquire) != 0 || !toRing(request)) toOverflow(request);
  }
  // The consumer's thread (the audio thread), between its drains. Past the ring its requests
  // keep their frames in its own list, after what the word held. With no room left there, the
  // list is first compacted (compactOwn) and `request` takes the room that frees; with none
  // even then, a kind the word folds (RUN, STOP, FILL) folds into it at the block's start.
  // False when `request` was lost: a panic, a PA run/stop note or a memory note with no room
  // even then (the list compacted is still full of memory notes, or of the audio thread's
  // requests alternating with other threads' that came past a full ring, since the last drain).
  bool pushOwn(const StyleRequest& request) noexcept {
    // The own list is empty whenever the word is.
    if (overflow_.load(std::memory_order_acquire) == 0 && toRing(request)) return true;
    if (!ownHasRoom() && !ownFolded_) {
      compactOwn();
      ownFolded_ = true;  // compacted again as it stands, it frees nothing more
    }
    if (!ownHasRoom()) return toOverflow(request);
    ownFolded_ = false;
    uint64_t held = overflow_.load(std::memory_order_acquire);
    while (!overflow_.compare_exchange_weak(held, kMark | nextFolds(held), std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
    }
    StyleRequest folded[style_fold::kMaxLength];
    const int n = style_fold::requestsOf(classOf(held), folded);
    for (int i = 0; i < n; ++i) foldRequest(own_.requests, own_.count, kOwnCapacity, folded[i]);
    foldRequest(own_.requests, own_.count, kOwnCapacity, request);
    return true;
  }
  // As pushOwn(request); where the own list has no room left, `drain()` first: true when it
  // took every request waiting, in order (pop until false), as the next drain would have. The
  // queue is then empty but for what other threads push meanwhile, which goes after the own
  // list: `request` has room, and nothing folds (each keeps its frame). Where `drain` cannot
  // take now, the list is compacted as pushOwn(request) does. False when `request` was lost.
  template <class Drain>
  bool pushOwn(const StyleRequest& request, Drain&& drain) noexcept {
    if (overflow_.load(std::memory_order_acquire) != 0 && !ownHasRoom() && drain()) return pushOwn(request);
    return pushOwn(request) || (drain() && pushOwn(request));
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
      outCount_ = 0;
      if (packed & kMark) {
        for (int k = 0; k < own_.count; ++k) out_[outCount_++] = own_.requests[k];
        own_.count = 0;
      }
      outCount_ += style_fold::requestsOf(classOf(packed), out_ + outCount_);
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
  // The word: the class in the low 13 bits, the own list's mark, the folds above it.
  static constexpr uint64_t kClassMask = 0x1FFF;
  static constexpr uint64_t kMark = 0x2000;
  static constexpr int kFoldsShift = 14;
  static uint16_t classOf(uint64_t word) noexcept { return static_cast<uint16_t>(word & kClassMask); }
  static uint64_t nextFolds(uint64_t word) noexcept { return ((word >> kFoldsShift) + 1) << kFoldsShift; }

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
  // Room for what the word holds and one more.
  bool ownHasRoom() const noexcept { return own_.count + style_fold::kMaxLength + 1 <= kOwnCapacity; }
  // Compacts each run of the own list (a run of the audio thread's own kinds by their fold, a
  // run of those the word folds by the word's; a memory note stays): first a request that
  // leaves its run's class as it found it goes, the others keep their frames; then, where the
  // list still has no room, each run longer than its class's shortest sequence becomes that
  // sequence, its start and fill press at the frames of the run's last ones; where an earlier
  // start at another frame may stand, only up to the stop before it (StyleRequests.cpp).
  void compactOwn() noexcept;
  // Folds `request` into the word (its frame dropped). Every fold counts, even one that
  // leaves the class as it was. False for a kind with no fold code (the audio thread's own
  // past a full own list, folded): lost.
  bool toOverflow(const StyleRequest& request) noexcept {
    const int code = style_fold::codeOf(request);
    if (code == style_fold::kNothing) return true;
    if (code < 0) return false;
    uint64_t held = overflow_.load(std::memory_order_acquire);
    uint64_t changed = 0;
    do {
      changed = (held & kMark) | style_fold::next(classOf(held), code) | nextFolds(held);
    } while (!overflow_.compare_exchange_weak(held, changed, std::memory_order_acq_rel, std::memory_order_acquire));
    return true;
  }

  Cell cells_[kCapacity];
  std::atomic<std::size_t> head_{0};
  std::size_t tail_ = 0;  // the consumer's alone
  std::atomic<uint64_t> overflow_{0};  // 0: empty
  // The consumer's alone: its own requests past the ring, and the overflow it took out
  // (with them first) and how much of it pop returned.
  struct {
    int count = 0;
    StyleRequest requests[kOwnCapacity];
  } own_;
  StyleRequest out_[kOwnCapacity + style_fold::kMaxLength];
  int outCount_ = 0;
  int taken_ = 0;
  bool ownFolded_ = false;  // the own list is as compactOwn left it
};
