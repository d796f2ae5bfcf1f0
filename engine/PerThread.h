// PerThread: each thread's own State, in a fixed table, found through the thread itself.
#pragma once

#include "engine/Platform.h"

#include <atomic>
#include <cstddef>
#include <type_traits>

// Each thread's own State for code that runs on any thread, a host's audio thread too: no
// heap call on a thread from its first touch (MinGW's thread_local and the C runtime's
// per-thread data are made on the heap there). A thread finds its place through a slot of
// its own (platform::ThreadSlot), not through its id: the place is given back as the thread
// ends, and a later thread, whatever id it is given, starts from State{}.
// Places are Count: a thread that finds them all held by live threads gets none (mine()
// answers null), and its caller says what such a thread does instead; two live threads
// never share one. Make it at namespace scope; before it is made no thread has a place.
template <class State, std::size_t Count>
class PerThread {
  static_assert(std::is_trivially_copyable_v<State> && std::is_default_constructible_v<State>,
                "a plain value each place starts from");

 public:
  PerThread() noexcept : slot_(&PerThread::ended) {}
  PerThread(const PerThread&) = delete;
  PerThread& operator=(const PerThread&) = delete;

  // The calling thread's State, taken (as State{}) at its first call and kept until it ends
  // or gives it back; null when every place is held.
  State* mine() noexcept {
    if (void* held = slot_.get()) return &static_cast<Place*>(held)->state;
    for (Place& p : places_) {
      bool free = false;
      if (!p.held.compare_exchange_strong(free, true, std::memory_order_acquire, std::memory_order_relaxed))
        continue;
      p.state = State{};
      if (slot_.set(&p)) return &p.state;
      p.held.store(false, std::memory_order_release);
      return nullptr;
    }
    return nullptr;
  }

  // The calling thread's State when it holds a place; never takes one.
  State* ifMine() const noexcept {
    void* held = slot_.get();
    return held ? &static_cast<Place*>(held)->state : nullptr;
  }

  // Gives the calling thread's place back now (for State held only for a while: others
  // may take it); its next mine() starts again from State{}.
  void giveBack() noexcept {
    if (void* held = slot_.get()) {
      slot_.set(nullptr);
      ended(held);
    }
  }

  static constexpr std::size_t places() { return Count; }

 private:
  struct Place {
    std::atomic<bool> held{false};
    State state{};  // its thread's own
  };
  static void ended(void* place) noexcept {
    static_cast<Place*>(place)->held.store(false, std::memory_order_release);
  }

  platform::ThreadSlot slot_;
  Place places_[Count];
};
