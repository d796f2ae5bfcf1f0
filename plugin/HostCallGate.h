// HostCallGate: the calls one instance makes to its host, counted, so that its close knows
// when none can start any more.
// - A call passes the gate for its length (Call) or is not made: none passes once the close has
//   begun, whatever thread makes it.
// - The close waits for the calls other threads are in: one that has passed the gate cannot be
//   told from one inside the host, and after the close returns none may start. It waits as long
//   as they take, at most a bound: a call still in then has been inside the host all along (a
//   host whose callback waits for the closing thread meanwhile). Calls of the closing thread's
//   own (a close from inside the host's callback) are never waited for.
#pragma once

#include <atomic>
#include <cstdint>

class HostCallGate {
 public:
  HostCallGate() = default;
  HostCallGate(const HostCallGate&) = delete;
  HostCallGate& operator=(const HostCallGate&) = delete;

  // One call to the host for the scope's life; false (not to be made) once the close began.
  class Call {
   public:
    explicit Call(HostCallGate& gate) noexcept;
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    explicit operator bool() const { return in_; }

   private:
    friend class HostCallGate;
    HostCallGate& gate_;
    Call* outer_ = nullptr;  // the thread's call it is made inside, of any gate
    bool in_ = false;
    bool linked_ = false;  // on the thread's list
  };

  // No call passes from now on. Waits for those other threads are in, ms at most; true when
  // none is left.
  bool close(uint32_t ms) noexcept;
  bool isClosed() const noexcept { return (state_.load(std::memory_order_acquire) & kClosed) != 0; }

 private:
  static constexpr uint32_t kClosed = 0x80000000u;
  std::atomic<uint32_t> state_{0};  // kClosed and the calls in
};
