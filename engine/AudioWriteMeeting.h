// AudioWriteMeeting: where audio threads' writes of a fixed set of values meet the turns of
// one worker at a time (the thread that changes what the writes change).
//
// The rule:
// - Fixed room. A table of each value's last write and a log of kLog writes in order, made
//   once at construction; nothing kept grows with the writes, and neither side makes a heap
//   call for them. Past the log's room each value's last write stands in its own place.
// - A worker's wait is bounded by construction. hold() sets the worker's flag and takes a
//   mark (the epoch moves on); it waits only for the writes that began before the mark, at
//   most one a writing thread, never for a quiet moment. A write that begins after the mark
//   sees the flag and is held: it goes into the table and the log, never into what the
//   worker works on.
// - The host's order kept. A worker makes the held writes it picks in the order they were
//   made (make), one that a later write of its value passed is done, and it is told which
//   is the last of its value among those made.
//
// Writes that always go through (an audio thread's own change at a memory note) are marked as
// well (Touching): a worker waits for those open at its mark, and readers (readWithin)
// copy only between two of them.
#pragma once

#include "engine/CrossThread.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

class AudioWriteMeeting {
 public:
  static constexpr std::size_t kLog = 4096;

  // A write: the value's index, the value, its place among every write (order), and what
  // the writer counts before it (after: 0 only for a value never written), and whether it
  // waits for a worker.
  struct Write {
    int32_t index = 0;
    float value = 0.0f;
    uint32_t order = 0;
    uint32_t after = 0;
    bool held = false;
  };

  // Room for values 0 .. values - 1, made here once.
  explicit AudioWriteMeeting(std::size_t values)
      : values_(values),
        table_(std::make_unique<Slot[]>(values)),
        log_(std::make_unique<ManyToOneQueue<Write, kLog>>()),
        kept_(std::make_unique<Write[]>(kLog)),
        picked_(std::make_unique<Write[]>(kLog + values)),
        lastOrder_(std::make_unique<uint32_t[]>(values)),
        done_(std::make_unique<uint32_t[]>(values)) {
    for (std::size_t i = 0; i < values; ++i) done_[i] = ~0u;  // before order 0
  }
  AudioWriteMeeting(const AudioWriteMeeting&) = delete;
  AudioWriteMeeting& operator=(const AudioWriteMeeting&) = delete;

  std::size_t values() const noexcept { return values_; }

  // ---- audio threads: never wait, lock or allocate ----

  // One write, marked for the scope's lifetime. Held (the caller leaves what it writes
  // alone) while a worker works or when the writer asks it (`hold`: something it asked waits
  // for a worker); a value outside the table is never held.
  class Writing {
   public:
    Writing(AudioWriteMeeting& meeting, int32_t index, float value, uint32_t after, bool hold) noexcept
        : meeting_(meeting) {
      const uint32_t order = meeting.made_.fetch_add(1, std::memory_order_acq_rel);
      const bool kept = index >= 0 && static_cast<std::size_t>(index) < meeting.values_;
      Slot* slot = kept ? &meeting.table_[static_cast<std::size_t>(index)] : nullptr;
      if (slot) {
        slot->turn.fetch_add(1, std::memory_order_acq_rel);  // odd: being written
        std::atomic_thread_fence(std::memory_order_release);
        slot->order.store(order, std::memory_order_relaxed);
        slot->value.store(value, std::memory_order_relaxed);
        slot->after.store(after, std::memory_order_relaxed);
        slot->turn.fetch_add(1, std::memory_order_release);
      }
      parity_ = meeting.open();
      held_ = slot && (hold || meeting.holding_.load(std::memory_order_seq_cst));
      if (held_) {
        meeting.log_->push({index, value, order, after, true});  // full: the table's last stands
        slot->held.store(true, std::memory_order_release);
        meeting.anyHeld_.store(true, std::memory_order_release);
      } else {
        if (slot) slot->held.store(false, std::memory_order_release);  // passes those held before
        meeting.windows_.beginWrite();
      }
    }
    ~Writing() {
      if (!held_) meeting_.windows_.endWrite();
      meeting_.close(parity_);
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;
    // The worker makes it: the caller changes nothing.
    bool held() const noexcept { return held_; }

   private:
    AudioWriteMeeting& meeting_;
    unsigned parity_ = 0;
    bool held_ = false;
  };

  // A change that always goes through, marked for the scope's lifetime.
  class Touching {
   public:
    explicit Touching(AudioWriteMeeting& meeting) noexcept : meeting_(meeting), parity_(meeting.open()) {
      meeting.windows_.beginWrite();
    }
    ~Touching() {
      meeting_.windows_.endWrite();
      meeting_.close(parity_);
    }
    Touching(const Touching&) = delete;
    Touching& operator=(const Touching&) = delete;

   private:
    AudioWriteMeeting& meeting_;
    const unsigned parity_;
  };

  // ---- the worker: one at a time ----

  // From now on writes are held; returns once the writes begun before this call have ended
  // (at most one a writing thread: each that begins later registers past the mark).
  void hold() noexcept {
    holding_.store(true, std::memory_order_seq_cst);
    const uint32_t mark = epoch_.fetch_add(1, std::memory_order_seq_cst);
    while (open_[mark & 1u].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }
  // Writes go through again. What is still held stays for the next turn's make.
  void release() noexcept { holding_.store(false, std::memory_order_seq_cst); }
  bool holding() const noexcept { return holding_.load(std::memory_order_acquire); }
  // Some write may be held (a hint for the worker: one may be held just after).
  bool anyHeld() const noexcept { return anyHeld_.load(std::memory_order_acquire) || keptCount_ > 0; }

  // Readers (a worker holding the writes): copy() runs between two changes that went
  // through, at most `tries` times (true: whole; else the last copy stays). See WriteWindows.
  template <class Copy, class Yield>
  bool readWithin(int tries, Copy&& copy, Yield&& yield) {
    return windows_.readWithin(tries, copy, yield);
  }

  // The place of the oldest write still held (made_ when none): what a worker makes again
  // from, so that a write that went through after it stands over it.
  uint32_t oldestHeld() noexcept {
    take();
    const uint32_t made = made_.load(std::memory_order_acquire);
    uint32_t oldest = made;
    auto mind = [&](uint32_t order) {
      if (static_cast<int32_t>(made - order) > static_cast<int32_t>(made - oldest)) oldest = order;
    };
    for (std::size_t k = 0; k < keptCount_; ++k) mind(kept_[k].order);
    for (std::size_t i = 0; i < values_; ++i)
      if (table_[i].held.load(std::memory_order_acquire))
        mind(table_[i].order.load(std::memory_order_relaxed));
    return oldest;
  }
  // Whether order a came before order b (orders wrap).
  static bool before(uint32_t a, uint32_t b) noexcept { return static_cast<int32_t>(a - b) < 0; }

  // The writes `due` picks (any held one the log kept, and each value's last write, held or
  // not, with `after` > 0), in the order they were made, each once, to make(write, last):
  // last tells that no later one of its value is among them. A held write that a later one
  // of its value passed (went through, or was made already) is done and not picked. Those
  // picked are no longer held. No heap call; not from inside make.
  template <class Due, class Make>
  void make(Due&& due, Make&& makeOne) {
    if (making_) return;
    struct Making {
      bool& flag;
      explicit Making(bool& f) : flag(f) { flag = true; }
      ~Making() { flag = false; }
    } making(making_);
    anyHeld_.store(false, std::memory_order_seq_cst);
    take();
    std::size_t n = 0;
    for (std::size_t k = 0; k < keptCount_; ++k) {
      Write& w = kept_[k];
      const Slot& last = table_[static_cast<std::size_t>(w.index)];
      // Passed, or made already (the table gave it before the log did).
      if ((before(w.order, last.order.load(std::memory_order_acquire)) &&
           !last.held.load(std::memory_order_acquire)) ||
          !before(done_[static_cast<std::size_t>(w.index)], w.order)) {
        w.held = false;
        continue;
      }
      if (due(static_cast<const Write&>(w))) {
        picked_[n++] = w;
        w.held = false;
      }
    }
    bool left = false;
    for (std::size_t i = 0; i < values_; ++i) {
      Slot& slot = table_[i];
      const bool held = slot.held.load(std::memory_order_acquire);
      Write w;
      if (!slot.read(w)) {
        left = left || held;  // being written: its log entry, or the next make, has it
        continue;
      }
      w.index = static_cast<int32_t>(i);
      w.held = held;
      if (w.after == 0) continue;
      const bool made = !before(done_[i], w.order);  // its held mark came after a make took it
      if (!made && !due(static_cast<const Write&>(w))) {
        left = left || w.held;
        continue;
      }
      if (!made) picked_[n++] = w;
      if (w.held) {
        slot.held.store(false, std::memory_order_seq_cst);
        // A write made meanwhile is still held.
        if (slot.order.load(std::memory_order_seq_cst) != w.order) {
          slot.held.store(true, std::memory_order_seq_cst);
          left = true;
        }
      }
    }
    // What is not held any more leaves the kept room.
    std::size_t still = 0;
    for (std::size_t k = 0; k < keptCount_; ++k)
      if (kept_[k].held) kept_[still++] = kept_[k];
    keptCount_ = still;
    if (left || still > 0) anyHeld_.store(true, std::memory_order_release);
    std::sort(picked_.get(), picked_.get() + n,
              [](const Write& a, const Write& b) { return before(a.order, b.order); });
    n = static_cast<std::size_t>(
        std::unique(picked_.get(), picked_.get() + n,
                    [](const Write& a, const Write& b) { return a.order == b.order; }) -
        picked_.get());
    for (std::size_t k = 0; k < n; ++k)
      lastOrder_[static_cast<std::size_t>(picked_[k].index)] = picked_[k].order;
    for (std::size_t k = 0; k < n; ++k) {
      uint32_t& done = done_[static_cast<std::size_t>(picked_[k].index)];
      if (before(done, picked_[k].order)) done = picked_[k].order;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const Write& w = picked_[k];
      makeOne(w, lastOrder_[static_cast<std::size_t>(w.index)] == w.order);
    }
  }

 private:
  // A value's last write; turn is odd while a writer writes it.
  struct Slot {
    std::atomic<uint32_t> turn{0};
    std::atomic<float> value{0.0f};
    std::atomic<uint32_t> order{0};
    std::atomic<uint32_t> after{0};
    std::atomic<bool> held{false};
    // The write whole (value, order, after); false when a writer was inside.
    bool read(Write& w) const noexcept {
      const uint32_t begun = turn.load(std::memory_order_acquire);
      if (begun & 1u) return false;
      w.value = value.load(std::memory_order_relaxed);
      w.order = order.load(std::memory_order_relaxed);
      w.after = after.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      return turn.load(std::memory_order_relaxed) == begun;
    }
  };

  // Registers a write in the epoch it sees, again when a mark moved it meanwhile: a worker
  // that marks after this sees it and waits for it.
  unsigned open() noexcept {
    for (;;) {
      const uint32_t epoch = epoch_.load(std::memory_order_seq_cst);
      open_[epoch & 1u].fetch_add(1, std::memory_order_seq_cst);
      if (epoch_.load(std::memory_order_seq_cst) == epoch) return epoch & 1u;
      open_[epoch & 1u].fetch_sub(1, std::memory_order_seq_cst);
    }
  }
  void close(unsigned parity) noexcept { open_[parity].fetch_sub(1, std::memory_order_seq_cst); }

  // Worker: the log's writes into the kept room, as far as it has room (past it, each value's
  // last in the table stands for those lost).
  void take() noexcept {
    Write w;
    while (keptCount_ < kLog && log_->pop(w))
      if (w.index >= 0 && static_cast<std::size_t>(w.index) < values_) kept_[keptCount_++] = w;
  }

  const std::size_t values_;
  const std::unique_ptr<Slot[]> table_;
  const std::unique_ptr<ManyToOneQueue<Write, kLog>> log_;
  std::atomic<uint32_t> made_{0};
  std::atomic<uint32_t> epoch_{0};
  std::atomic<uint32_t> open_[2] = {{0}, {0}};
  std::atomic<bool> holding_{false};
  std::atomic<bool> anyHeld_{false};
  WriteWindows windows_;  // the changes that went through
  // The worker's: held writes taken from the log, in order; what make picks; each value's
  // last among them; each value's latest write made.
  const std::unique_ptr<Write[]> kept_;
  std::size_t keptCount_ = 0;
  const std::unique_ptr<Write[]> picked_;
  const std::unique_ptr<uint32_t[]> lastOrder_;
  const std::unique_ptr<uint32_t[]> done_;  // each value's latest write made
  bool making_ = false;
};
