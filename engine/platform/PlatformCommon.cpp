/*
 * Keeps a message-box hook and a heap-release request in process-wide atomics, so one thread can
 * ask for the release and another carry it out later.
 */
#include "engine/Platform.h"

#include <atomic>

namespace platform {

int systemMessageBox(const char* text, const char* caption, unsigned flags);
void releaseFreeHeap() noexcept;

namespace {
std::atomic<MessageBoxHook> messageHook{nullptr};
std::atomic<bool> heapReleaseAsked{false};
}  // namespace

void requestHeapRelease() noexcept { heapReleaseAsked.store(true, std::memory_order_relaxed); }

// The exchange reads and clears the flag in one step, so several requests made before this call
// lead to one releaseFreeHeap.
void releaseRequestedHeap() noexcept {
  if (heapReleaseAsked.exchange(false, std::memory_order_relaxed)) releaseFreeHeap();
}

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) { return messageHook.exchange(hook); }

int messageBox(const char* text, const char* caption, unsigned flags) {
  if (MessageBoxHook hook = messageHook.load()) return hook(text ? text : "", caption ? caption : "", flags);
  return systemMessageBox(text ? text : "", caption ? caption : "", flags);
}

}  // namespace platform
