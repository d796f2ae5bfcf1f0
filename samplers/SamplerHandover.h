// SamplerHandover: keeps a sampler's loads (idle call) and its audio side apart without a
// lock. A load first publishes the pending flag and proceeds only when the audio thread is
// outside the sampler (depth 0); the audio side checks the flag each time it enters. Both
// sides use sequentially consistent order, so at least one of them sees the other: the
// audio side then stays silent and refuses notes, or the load waits for the next idle
// call. Neither waits nor spins.
#pragma once

#include "engine/Platform.h"

#include <atomic>

class SamplerHandover {
 public:
  // Audio side: false while a load is pending (the caller then stays silent); after true,
  // leave() once the sampler's state is no longer touched.
  bool enter() noexcept {
    depth_.fetch_add(1, std::memory_order_seq_cst);
    if (!pending_.load(std::memory_order_seq_cst)) return true;
    depth_.fetch_sub(1, std::memory_order_release);
    return false;
  }
  void leave() noexcept { depth_.fetch_sub(1, std::memory_order_release); }

  // Load side (one thread).
  void request() noexcept { pending_.store(true, std::memory_order_seq_cst); }
  bool isPending() const noexcept { return pending_.load(std::memory_order_acquire); }
  bool isLoading() const noexcept { return loading_; }
  // True when a load is pending, none runs and the audio side is outside: the caller loads
  // and then calls finish(). Otherwise a later idle call tries again.
  bool begin() noexcept {
    if (loading_ || !pending_.load(std::memory_order_seq_cst)) return false;
    if (depth_.load(std::memory_order_seq_cst) != 0) return false;
    loading_ = true;
    return true;
  }
  // A load lets go of what the sampler held before: the heap's free memory goes back at the
  // end of the idle turn.
  void finish() noexcept {
    loading_ = false;
    pending_.store(false, std::memory_order_seq_cst);
    platform::requestHeapRelease();
  }

 private:
  std::atomic<bool> pending_{false};
  std::atomic<int> depth_{0};
  bool loading_ = false;
};
