#include "engine/Platform.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

// The slots made, for the system's calls as threads start and end: an entry is its index
// + 1 (0: free) and what to call.
struct Registered {
  std::atomic<std::uintptr_t> key{0};
  std::atomic<ThreadSlot::Ended> ended{nullptr};
};
constexpr int kMostSlots = 32;
Registered registered[kMostSlots];

void NTAPI threadEvent(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_ATTACH && reason != DLL_THREAD_DETACH) return;
  const DWORD error = GetLastError();
  for (Registered& r : registered) {
    const std::uintptr_t key = r.key.load(std::memory_order_acquire);
    if (key == 0) continue;
    const auto index = static_cast<DWORD>(key - 1);
    if (reason == DLL_THREAD_ATTACH) {
      // The system makes the new thread's block for such an index now, not at its first set.
      if (index >= TLS_MINIMUM_AVAILABLE) TlsSetValue(index, nullptr);
      continue;
    }
    if (void* value = TlsGetValue(index)) {
      TlsSetValue(index, nullptr);
      if (const ThreadSlot::Ended ended = r.ended.load(std::memory_order_acquire)) ended(value);
    }
  }
  SetLastError(error);
}

}  // namespace

// Called by the system as each thread of the process starts and ends, in every program or
// library linking this, threads older than the library included (their ends).
extern "C" {
__attribute__((used, section(".CRT$XLF"))) PIMAGE_TLS_CALLBACK rxThreadSlotEvents = threadEvent;
}

ThreadSlot::ThreadSlot(Ended ended) noexcept : ended_(ended) {
  const DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return;
  for (Registered& r : registered) {
    std::uintptr_t free = 0;
    if (r.key.compare_exchange_strong(free, std::uintptr_t{index} + 1, std::memory_order_acq_rel)) {
      r.ended.store(ended_, std::memory_order_release);  // before any thread sets a value
      key_ = std::uintptr_t{index} + 1;
      return;
    }
  }
  TlsFree(index);  // no thread's end would be told
}

ThreadSlot::~ThreadSlot() {
  if (key_ == 0) return;
  for (Registered& r : registered) {
    std::uintptr_t mine = key_;
    r.key.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
  }
  TlsFree(static_cast<DWORD>(key_ - 1));
  key_ = 0;
}

void* ThreadSlot::get() const noexcept {
  if (key_ == 0) return nullptr;
  const DWORD error = GetLastError();  // TlsGetValue sets it; the caller's stays
  void* value = TlsGetValue(static_cast<DWORD>(key_ - 1));
  SetLastError(error);
  return value;
}

bool ThreadSlot::set(void* value) noexcept {
  return key_ && TlsSetValue(static_cast<DWORD>(key_ - 1), value);
}

}  // namespace platform
