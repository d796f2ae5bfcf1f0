/*
 * Keeps free indexes as a linked stack: head_ names the top one and next_ links each to the one
 * below. After reset(3), take answers 0 and leaves 1 on top; giving 0 back puts it on top again.
 */
#include "samplers/IndexFreeList.h"

#include <new>

namespace {

std::uint64_t packHead(std::uint32_t index, std::uint32_t tag) {
  return (static_cast<std::uint64_t>(tag) << 32) | index;
}
std::uint32_t headIndex(std::uint64_t head) { return static_cast<std::uint32_t>(head); }
std::uint32_t headTag(std::uint64_t head) { return static_cast<std::uint32_t>(head >> 32); }

}  // namespace

bool IndexFreeList::reset(int count) noexcept {
  if (count < 0) count = 0;
  next_.reset(new (std::nothrow) std::atomic<std::uint32_t>[static_cast<std::size_t>(count) + 1]);
  const bool fits = next_ != nullptr;
  if (!fits) count = 0;
  for (int i = 0; i < count; ++i)
    next_[static_cast<std::size_t>(i)].store(i + 1 < count ? static_cast<std::uint32_t>(i + 1) : kNone,
                                             std::memory_order_relaxed);
  available_.store(count, std::memory_order_relaxed);
  // The change count carries on from the old head instead of starting over.
  const std::uint32_t tag = headTag(head_.load(std::memory_order_relaxed)) + 1;
  head_.store(packHead(count > 0 ? 0 : kNone, tag), std::memory_order_release);
  return fits;
}

std::uint32_t IndexFreeList::take() noexcept {
  std::uint64_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    const std::uint32_t index = headIndex(head);
    if (index == kNone) {
      countMiss();
      return kNone;
    }
    // Another thread may take this index and relink it meanwhile, making next stale; the changed
    // tag then fails the exchange and the loop retries.
    const std::uint32_t next = next_[index].load(std::memory_order_relaxed);
    if (head_.compare_exchange_weak(head, packHead(next, headTag(head) + 1), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      available_.fetch_sub(1, std::memory_order_relaxed);
      return index;
    }
  }
}

void IndexFreeList::give(std::uint32_t index) noexcept {
  std::uint64_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    // The link must be in place before the exchange publishes index, and is rewritten on each
    // retry because a failed exchange reloads head.
    next_[index].store(headIndex(head), std::memory_order_relaxed);
    if (head_.compare_exchange_weak(head, packHead(index, headTag(head) + 1), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      available_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}
