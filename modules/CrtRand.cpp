#include "modules/CrtRand.h"

#ifdef _WIN32
#include "engine/Platform.h"

#include <windows.h>

#include <atomic>

namespace {

struct RandPlace {
  std::atomic<std::uint32_t> thread{0};
  std::uint32_t state = 1;  // its thread's own
};
constexpr int kRandPlaces = 64;
RandPlace randPlaces[kRandPlaces];
// Drawn from by the threads that find every place taken.
std::atomic<std::uint32_t> sharedRandState{1};

RandPlace* randPlaceOf(std::uint32_t me) noexcept {
  for (RandPlace& p : randPlaces)
    if (p.thread.load(std::memory_order_acquire) == me) return &p;
  for (RandPlace& p : randPlaces) {
    std::uint32_t free = 0;
    if (p.thread.compare_exchange_strong(free, me, std::memory_order_acq_rel)) {
      p.state = 1;
      return &p;
    }
  }
  return nullptr;
}

void NTAPI giveBackRandPlace(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_DETACH) return;
  const std::uint32_t me = platform::currentThreadId();
  for (RandPlace& p : randPlaces)
    if (p.thread.load(std::memory_order_acquire) == me) p.thread.store(0, std::memory_order_release);
}

}  // namespace

// Called by the system as each thread of the program ends, in every module linking this.
extern "C" {
__attribute__((used, section(".CRT$XLF"))) PIMAGE_TLS_CALLBACK rxCrtRandThreadEnds = giveBackRandPlace;
}

int crtRand() noexcept {
  if (RandPlace* p = randPlaceOf(platform::currentThreadId())) return static_cast<int>(crt_rand::next(p->state));
  std::uint32_t state = sharedRandState.load(std::memory_order_relaxed);
  std::uint32_t next = state;
  int value = 0;
  do {
    next = state;
    value = static_cast<int>(crt_rand::next(next));
  } while (!sharedRandState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return value;
}
#endif
