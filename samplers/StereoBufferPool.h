// StereoBufferPool: buffers of two sides of frames each, made at load in one block and
// taken and given back on the audio thread through a lock-free free list.
#pragma once

#include "samplers/IndexFreeList.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

// Buffer has left and right (T*) and capacity (frames).
template <class T, class Buffer>
class StereoBufferPool {
 public:
  // Loading thread, while no buffer is taken: count buffers of frames frames each. False
  // (and no buffer) when memory runs out.
  bool reserve(int count, int frames) noexcept {
    if (count < 0 || frames < 0) count = frames = 0;
    const std::size_t perBuffer = static_cast<std::size_t>(frames) * 2;
    storage_.reset();
    // Frames are written before they are read: the storage needs no clearing.
    storage_.reset(new (std::nothrow) T[perBuffer * static_cast<std::size_t>(count) + 1]);
    bool fits = storage_ != nullptr;
    try {
      buffers_.assign(fits ? static_cast<std::size_t>(count) : 0, Buffer{});
    } catch (...) {
      fits = false;
    }
    if (fits) fits = free_.reset(count);
    if (!fits) {
      buffers_.clear();
      free_.reset(0);
      count = frames = 0;
    }
    for (int i = 0; i < count; ++i) {
      Buffer& b = buffers_[static_cast<std::size_t>(i)];
      b.left = storage_.get() + perBuffer * static_cast<std::size_t>(i);
      b.right = b.left + frames;
      b.capacity = frames;
    }
    frames_ = frames;
    return fits;
  }

  // A free buffer, or none (the miss counter goes up); never allocates, never waits.
  Buffer* take() noexcept {
    const std::uint32_t index = free_.take();
    return index == IndexFreeList::kNone ? nullptr : &buffers_[index];
  }
  // buffer must come from this pool (anything else is ignored).
  void give(Buffer* buffer) noexcept {
    if (!buffer || buffers_.empty()) return;
    const std::ptrdiff_t offset = buffer - buffers_.data();
    if (offset < 0 || offset >= static_cast<std::ptrdiff_t>(buffers_.size())) return;
    free_.give(static_cast<std::uint32_t>(offset));
  }
  void countMiss() noexcept { free_.countMiss(); }

  int getCount() const { return static_cast<int>(buffers_.size()); }
  int getFrames() const { return frames_; }
  int getAvailable() const noexcept { return free_.getAvailable(); }
  std::uint32_t getMisses() const noexcept { return free_.getMisses(); }
  std::size_t heldBytes() const noexcept { return buffers_.size() * static_cast<std::size_t>(frames_) * 2 * sizeof(T); }

 private:
  std::vector<Buffer> buffers_;
  std::unique_ptr<T[]> storage_;
  IndexFreeList free_;
  int frames_ = 0;
};
