#include "samplers/DecodeBufferPool.h"

#include <new>

namespace {

std::uint64_t packHead(std::uint32_t index, std::uint32_t tag) {
  return (static_cast<std::uint64_t>(tag) << 32) | index;
}
std::uint32_t headIndex(std::uint64_t head) { return static_cast<std::uint32_t>(head); }
std::uint32_t headTag(std::uint64_t head) { return static_cast<std::uint32_t>(head >> 32); }

}  // namespace

DecodeBufferPool::DecodeBufferPool() = default;
DecodeBufferPool::~DecodeBufferPool() = default;

bool DecodeBufferPool::reserve(int count, int frames) noexcept {
  if (count < 0 || frames < 0) count = frames = 0;
  const std::size_t perBuffer = static_cast<std::size_t>(frames) * 2;
  storage_.reset();
  // Frames are decoded before they are read: the storage needs no clearing.
  storage_.reset(new (std::nothrow) float[perBuffer * static_cast<std::size_t>(count) + 1]);
  next_.reset(new (std::nothrow) std::atomic<std::uint32_t>[static_cast<std::size_t>(count) + 1]);
  bool fits = storage_ && next_;
  try {
    buffers_.assign(fits ? static_cast<std::size_t>(count) : 0, DecodeBuffer{});
  } catch (...) {
    fits = false;
  }
  if (!fits) {
    buffers_.clear();
    count = frames = 0;
  }
  for (int i = 0; i < count; ++i) {
    DecodeBuffer& b = buffers_[static_cast<std::size_t>(i)];
    b.left = storage_.get() + perBuffer * static_cast<std::size_t>(i);
    b.right = b.left + frames;
    b.capacity = frames;
    next_[static_cast<std::size_t>(i)].store(i + 1 < count ? static_cast<std::uint32_t>(i + 1) : kNone,
                                             std::memory_order_relaxed);
  }
  frames_ = frames;
  available_.store(count, std::memory_order_relaxed);
  const std::uint32_t tag = headTag(head_.load(std::memory_order_relaxed)) + 1;
  head_.store(packHead(count > 0 ? 0 : kNone, tag), std::memory_order_release);
  return fits;
}

DecodeBuffer* DecodeBufferPool::acquire(int frames) noexcept {
  if (frames > frames_) {
    misses_.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  std::uint64_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    const std::uint32_t index = headIndex(head);
    if (index == kNone) {
      misses_.fetch_add(1, std::memory_order_relaxed);
      return nullptr;
    }
    const std::uint32_t next = next_[index].load(std::memory_order_relaxed);
    if (head_.compare_exchange_weak(head, packHead(next, headTag(head) + 1), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      available_.fetch_sub(1, std::memory_order_relaxed);
      return &buffers_[index];
    }
  }
}

void DecodeBufferPool::release(DecodeBuffer* buffer) noexcept {
  if (!buffer || buffers_.empty()) return;
  const std::ptrdiff_t offset = buffer - buffers_.data();
  if (offset < 0 || offset >= static_cast<std::ptrdiff_t>(buffers_.size())) return;
  const auto index = static_cast<std::uint32_t>(offset);
  std::uint64_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    next_[index].store(headIndex(head), std::memory_order_relaxed);
    if (head_.compare_exchange_weak(head, packHead(index, headTag(head) + 1), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      available_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}
