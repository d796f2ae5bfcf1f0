// FixedText, LockFreeHandover: hand a value from one writer thread (the audio thread) to
// one reader thread (the GUI thread) without a lock and without allocating.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

// A text of at most Capacity - 1 characters stored inline; longer texts are cut.
template <std::size_t Capacity>
class FixedText {
  static_assert(Capacity >= 2, "room for one character and the terminator");

 public:
  FixedText() noexcept { text_[0] = '\0'; }
  explicit FixedText(const char* text) noexcept { assign(text); }

  void assign(const char* text) noexcept {
    std::size_t n = 0;
    if (text)
      while (n < Capacity - 1 && text[n] != '\0') ++n;
    if (n) std::memcpy(text_, text, n);
    text_[n] = '\0';
  }
  const char* c_str() const noexcept { return text_; }
  std::size_t size() const noexcept { return std::strlen(text_); }
  static constexpr std::size_t capacity() { return Capacity - 1; }

  friend bool operator==(const FixedText& a, const FixedText& b) noexcept {
    return std::strcmp(a.text_, b.text_) == 0;
  }
  friend bool operator!=(const FixedText& a, const FixedText& b) noexcept { return !(a == b); }

 private:
  char text_[Capacity];
};

// A triple buffer: the writer fills its own slot and swaps it with the shared middle
// slot; the reader swaps its slot with the middle one when a fresh value is there. Each
// side only ever touches its own slot, so neither waits and nothing is torn. Exactly one
// writer thread and one reader thread.
template <class T>
class LockFreeHandover {
  static_assert(std::is_trivially_copyable_v<T>, "slots are copied as plain data");

 public:
  explicit LockFreeHandover(const T& initial = T{}) noexcept {
    for (T& slot : slots_) slot = initial;
  }
  LockFreeHandover(const LockFreeHandover&) = delete;
  LockFreeHandover& operator=(const LockFreeHandover&) = delete;

  // Writer: hands over a new value, replacing one the reader has not taken yet.
  void publish(const T& value) noexcept {
    slots_[back_] = value;
    const unsigned previous = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
    back_ = previous & kIndexMask;
  }

  // Reader: takes the latest value if one arrived since the last take; true when it did.
  bool take() noexcept {
    if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return false;
    const unsigned previous = middle_.exchange(front_, std::memory_order_acq_rel);
    front_ = previous & kIndexMask;
    return true;
  }

  // Reader: the value taken last (the initial value before the first take).
  const T& current() const noexcept { return slots_[front_]; }

  // Reader: whether a value is waiting (a hint; it may arrive just after).
  bool hasFresh() const noexcept { return (middle_.load(std::memory_order_relaxed) & kFresh) != 0; }

 private:
  static constexpr unsigned kIndexMask = 3u;
  static constexpr unsigned kFresh = 4u;

  T slots_[3];
  unsigned back_ = 0;                 // writer's slot
  std::atomic<unsigned> middle_{1};   // shared slot index, plus the fresh bit
  unsigned front_ = 2;                // reader's slot
};
