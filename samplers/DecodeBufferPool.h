// DecodeBuffer, DecodeBufferPool: the buffers that samples decoded on demand decode
// into, taken and given back on the audio thread through a lock-free free list.
#pragma once

#include "samplers/StereoBufferPool.h"

#include <cstdint>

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
  bool reserve(int count, int frames) noexcept { return buffers_.reserve(count, frames); }

  // A free buffer of at least frames frames, or none (the miss counter goes up); never
  // allocates, never waits.
  DecodeBuffer* acquire(int frames) noexcept;
  void release(DecodeBuffer* buffer) noexcept { buffers_.give(buffer); }

  int getCount() const { return buffers_.getCount(); }
  int getFrames() const { return buffers_.getFrames(); }
  int getAvailable() const noexcept { return buffers_.getAvailable(); }
  std::uint32_t getMisses() const noexcept { return buffers_.getMisses(); }

 private:
  StereoBufferPool<float, DecodeBuffer> buffers_;
};
