#include "modules/CrtRand.h"

#include "engine/PerThread.h"

#include <atomic>

namespace {

struct RandState {
  std::uint32_t state = 1;
};
PerThread<RandState, crt_rand::kOwnStates> randStates;
// Drawn from by the threads that find every place held: the sequence, shared.
std::atomic<std::uint32_t> sharedRandState{1};

}  // namespace

int crtRand() noexcept {
  if (RandState* mine = randStates.mine()) return static_cast<int>(crt_rand::next(mine->state));
  std::uint32_t state = sharedRandState.load(std::memory_order_relaxed);
  std::uint32_t next = state;
  int value = 0;
  do {
    next = state;
    value = static_cast<int>(crt_rand::next(next));
  } while (!sharedRandState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return value;
}
