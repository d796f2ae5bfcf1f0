// ExclusiveRun, ManyToOneQueue, WriteWindows, PublishedTexts (and PerThread, in its own
// header): work one thread at a time runs, calls handed from any thread to one thread,
// reads that see no write half done, texts one thread writes for any thread to read whole,
// and each thread's own state; none of them locks, waits or allocates.
#pragma once

#include "engine/PerThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Work that one thread at a time runs: a thread that finds it taken does not wait and
// leaves the work to a later turn. A call from inside the work finds it taken too.
class ExclusiveRun {
 public:
  // Runs work unless another call is inside; true when this call ran it. The turn is given
  // back however work ends.
  template <class Work>
  bool tryRun(Work&& work) {
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true, std::memory_order_acquire, std::memory_order_relaxed))
      return false;
    struct GiveBack {
      std::atomic<bool>& running;
      ~GiveBack() { running.store(false, std::memory_order_release); }
    } giveBack{running_};
    work();
    return true;
  }
  // Whether some thread runs the work now (a hint: it may end just after).
  bool isRunning() const noexcept { return running_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> running_{false};
};

// A queue of fixed capacity that any number of threads push into and one thread pops from,
// in the order the pushes took their places.
template <class T, std::size_t Capacity>
class ManyToOneQueue {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "a power of two");
  static_assert(std::is_trivially_copyable_v<T>, "values are copied as plain data");

 public:
  ManyToOneQueue() noexcept {
    for (std::size_t i = 0; i < Capacity; ++i) cells_[i].turn.store(i, std::memory_order_relaxed);
  }
  ManyToOneQueue(const ManyToOneQueue&) = delete;
  ManyToOneQueue& operator=(const ManyToOneQueue&) = delete;

  // Any thread: false, and nothing queued, when the queue is full.
  bool push(const T& value) noexcept {
    std::size_t at = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[at & kMask];
      const std::size_t turn = cell.turn.load(std::memory_order_acquire);
      const auto ahead = static_cast<std::ptrdiff_t>(turn - at);
      if (ahead == 0) {
        if (tail_.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
          cell.value = value;
          cell.turn.store(at + 1, std::memory_order_release);
          return true;
        }
      } else if (ahead < 0) {
        return false;  // the cell still holds a value a lap ago
      } else {
        at = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  // The consumer thread only: false when nothing is there (a push still writing its
  // value counts as not there yet).
  bool pop(T& value) noexcept {
    const std::size_t at = head_.load(std::memory_order_relaxed);
    Cell& cell = cells_[at & kMask];
    if (cell.turn.load(std::memory_order_acquire) != at + 1) return false;
    value = cell.value;
    cell.turn.store(at + Capacity, std::memory_order_release);
    head_.store(at + 1, std::memory_order_release);
    return true;
  }

  static constexpr std::size_t capacity() { return Capacity; }

 private:
  static constexpr std::size_t kMask = Capacity - 1;
  struct Cell {
    std::atomic<std::size_t> turn;  // the push position that may write it (+1: written)
    T value;
  };
  Cell cells_[Capacity];
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::atomic<std::size_t> head_{0};
};

// Writes from any threads, each marked from its first store to its last, and one reader
// that copies what they write: the reader keeps a copy only when no write was open at
// any moment of it.
class WriteWindows {
 public:
  void beginWrite() noexcept { open_.fetch_add(1, std::memory_order_seq_cst); }
  void endWrite() noexcept {
    ended_.fetch_add(1, std::memory_order_seq_cst);
    open_.fetch_sub(1, std::memory_order_seq_cst);
  }

  // Reader: copy() runs until it ran with no write open meanwhile; between tries the
  // thread gives way (yield). What copy writes is the reader's own.
  template <class Copy, class Yield>
  void read(Copy&& copy, Yield&& yield) {
    for (;;) {
      const uint32_t ended = ended_.load(std::memory_order_seq_cst);
      if (open_.load(std::memory_order_seq_cst) == 0) {
        copy();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (open_.load(std::memory_order_seq_cst) == 0 && ended_.load(std::memory_order_seq_cst) == ended) return;
      }
      yield();
    }
  }

  // As read, but gives up after `tries` copies that each met a write: the last stays (a
  // reader that must not wait for a pause in the writes). True when the copy is whole.
  template <class Copy, class Yield>
  bool readWithin(int tries, Copy&& copy, Yield&& yield) {
    for (int t = 0; t < tries; ++t) {
      const uint32_t ended = ended_.load(std::memory_order_seq_cst);
      const bool quiet = open_.load(std::memory_order_seq_cst) == 0;
      if (quiet || t + 1 == tries) copy();
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (quiet && open_.load(std::memory_order_seq_cst) == 0 && ended_.load(std::memory_order_seq_cst) == ended)
        return true;
      if (t + 1 < tries) yield();
    }
    return false;
  }

  // Whether a write is open now (a hint: one may begin just after).
  bool anyOpen() const noexcept { return open_.load(std::memory_order_seq_cst) != 0; }

  // Marks one write for the scope's lifetime.
  class Scope {
   public:
    explicit Scope(WriteWindows& windows) noexcept : windows_(windows) { windows_.beginWrite(); }
    ~Scope() { windows_.endWrite(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    WriteWindows& windows_;
  };

 private:
  std::atomic<uint32_t> open_{0};   // writes begun and not ended
  std::atomic<uint32_t> ended_{0};  // writes ended, ever
};

// Count texts of at most Size - 1 characters that one thread writes and any thread reads
// whole. Each text is kept twice, the copies written one after the other: while the writer
// is inside one copy the other is whole, so a reader never waits for a writer that stands
// still; a read that met a write tries the other copy.
template <std::size_t Count, std::size_t Size>
class PublishedTexts {
  static_assert(Size >= 8 && Size % 8 == 0, "whole 64-bit words");

 public:
  PublishedTexts() noexcept {
    for (auto& text : texts_)
      for (Copy& copy : text) {
        copy.turn.store(0, std::memory_order_relaxed);
        for (auto& word : copy.words) word.store(0, std::memory_order_relaxed);
      }
  }
  PublishedTexts(const PublishedTexts&) = delete;
  PublishedTexts& operator=(const PublishedTexts&) = delete;

  // The writer thread only: text i (below Count) becomes `text`, cut to Size - 1 characters.
  void publish(std::size_t i, const char* text) noexcept {
    char bytes[Size] = {};
    for (std::size_t n = 0; text && n < Size - 1 && text[n] != '\0'; ++n) bytes[n] = text[n];
    std::uint64_t words[kWords];
    std::memcpy(words, bytes, Size);
    for (Copy& copy : texts_[i]) {
      const std::uint32_t turn = copy.turn.load(std::memory_order_relaxed);
      copy.turn.store(turn + 1, std::memory_order_relaxed);  // odd: being written
      std::atomic_thread_fence(std::memory_order_release);
      for (std::size_t w = 0; w < kWords; ++w) copy.words[w].store(words[w], std::memory_order_relaxed);
      copy.turn.store(turn + 2, std::memory_order_release);
    }
  }

  // Any thread: text i (below Count) as last published, NUL-terminated, into out (Size bytes).
  void read(std::size_t i, char* out) const noexcept {
    std::uint64_t words[kWords];
    for (std::size_t c = 0;; c = 1 - c) {
      const Copy& copy = texts_[i][c];
      const std::uint32_t before = copy.turn.load(std::memory_order_acquire);
      if (before & 1u) continue;
      for (std::size_t w = 0; w < kWords; ++w) words[w] = copy.words[w].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (copy.turn.load(std::memory_order_relaxed) == before) break;
    }
    std::memcpy(out, words, Size);
    out[Size - 1] = '\0';
  }

 private:
  static constexpr std::size_t kWords = Size / 8;
  struct Copy {
    std::atomic<std::uint32_t> turn;  // odd while being written
    std::atomic<std::uint64_t> words[kWords];
  };
  Copy texts_[Count][2];
};
