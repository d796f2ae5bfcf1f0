// HostCallGate: an instance's calls to its host, counted for its close.
#include "plugin/HostCallGate.h"

#include "engine/Platform.h"

#include <chrono>
#include <thread>

namespace {

void noEnd(void*) noexcept {}

// The innermost call to a host the thread is in (null: none); the calls live on its stack.
platform::ThreadSlot& callsSlot() noexcept {
  static platform::ThreadSlot slot(&noEnd);
  return slot;
}

}  // namespace

HostCallGate::Call::Call(HostCallGate& gate) noexcept : gate_(gate) {
  uint32_t state = gate.state_.load(std::memory_order_acquire);
  do {
    if (state & kClosed) return;
  } while (!gate.state_.compare_exchange_weak(state, state + 1, std::memory_order_seq_cst));
  in_ = true;
  outer_ = static_cast<Call*>(callsSlot().get());
  linked_ = callsSlot().set(this);
}

HostCallGate::Call::~Call() {
  if (!in_) return;
  if (linked_) callsSlot().set(outer_);
  gate_.state_.fetch_sub(1, std::memory_order_seq_cst);
}

bool HostCallGate::close(uint32_t ms) noexcept {
  state_.fetch_or(kClosed, std::memory_order_seq_cst);
  // The closing thread's own calls (it closes from inside them) stay in until it returns.
  uint32_t own = 0;
  for (const Call* call = static_cast<const Call*>(callsSlot().get()); call; call = call->outer_)
    if (&call->gate_ == this) ++own;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; (state_.load(std::memory_order_seq_cst) & ~kClosed) > own; ++round) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms)) return false;
    if (round < 64)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
