// IndexFreeList: indexes 0..count-1 taken and given back on any thread, lock-free, never
// allocating once reset: what the pools of buffers used on the audio thread hand out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class IndexFreeList {
 public:
  static constexpr std::uint32_t kNone = 0xffffffffu;

  // Loading thread, while nothing is taken: count free indexes (none when memory runs
  // out; false then).
  bool reset(int count) noexcept;
  // A free index, or kNone (the miss counter goes up).
  std::uint32_t take() noexcept;
  // index must have been taken (and not given back since).
  void give(std::uint32_t index) noexcept;

  int getAvailable() const noexcept { return available_.load(std::memory_order_relaxed); }
  std::uint32_t getMisses() const noexcept { return misses_.load(std::memory_order_relaxed); }
  void countMiss() noexcept { misses_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::unique_ptr<std::atomic<std::uint32_t>[]> next_;
  // The first free index in the low half, a change count in the high half (ABA).
  std::atomic<std::uint64_t> head_{kNone};
  std::atomic<int> available_{0};
  std::atomic<std::uint32_t> misses_{0};
};
