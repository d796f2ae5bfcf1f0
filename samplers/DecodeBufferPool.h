// DecodeBuffer, DecodeBufferPool: the buffers that samples decoded on demand decode
// into, taken and given back on the audio thread through a lock-free free list.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct DecodeBuffer {
  float* left = nullptr;
  float* right = nullptr;
  int capacity = 0;  // frames
};

class DecodeBufferPool {
 public:
  DecodeBufferPool();
  ~DecodeBufferPool();
  DecodeBufferPool(const DecodeBufferPool&) = delete;
  DecodeBufferPool& operator=(const DecodeBufferPool&) = delete;

  // Loading thread, while no buffer is taken: count buffers of frames frames each. False
  // (and no buffer) when memory runs out.
  bool reserve(int count, int frames) noexcept;

  // A free buffer of at least frames frames, or none (the miss counter goes up); never
  // allocates, never waits.
  DecodeBuffer* acquire(int frames) noexcept;
  void release(DecodeBuffer* buffer) noexcept;

  int getCount() const { return static_cast<int>(buffers_.size()); }
  int getFrames() const { return frames_; }
  int getAvailable() const noexcept { return available_.load(std::memory_order_relaxed); }
  std::uint32_t getMisses() const noexcept { return misses_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;

  std::vector<DecodeBuffer> buffers_;
  std::unique_ptr<float[]> storage_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> next_;
  // Index of the first free buffer in the low half, a change count in the high half (ABA).
  std::atomic<std::uint64_t> head_{kNone};
  std::atomic<int> available_{0};
  std::atomic<std::uint32_t> misses_{0};
  int frames_ = 0;
};
