// An instance's calls to its host meet its close: from the close on no call passes; the close
// waits for a call another thread is in until it ends, and no longer than its bound when that
// call waits for the closing thread; the closing thread's own calls (a close from inside the
// host's callback) are not waited for.
#include "plugin/HostCallGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace host_call_gate_test {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool waitFor(const std::atomic<bool>& flag, int ms) {
  const auto start = Clock::now();
  while (!flag.load()) {
    if (msSince(start) > ms) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(HostCallGate, NoCallPassesFromTheCloseOnOnAnyThread) {
  HostCallGate gate;
  {
    const HostCallGate::Call call(gate);
    EXPECT_TRUE(call);
  }
  EXPECT_TRUE(gate.close(100));
  EXPECT_TRUE(gate.isClosed());
  const HostCallGate::Call here(gate);
  EXPECT_FALSE(here);
  bool passed = true;
  std::thread([&] { passed = static_cast<bool>(HostCallGate::Call(gate)); }).join();
  EXPECT_FALSE(passed);
}

// Another thread's call of 80 ms (the host works in its callback): the close returns once it
// has ended, whichever order the call and the close come in.
TEST(HostCallGate, TheCloseWaitsForACallAnotherThreadIsIn) {
  HostCallGate gate;
  std::atomic<bool> in{false}, out{false};
  std::thread host([&] {
    const HostCallGate::Call call(gate);
    in = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    out = true;
  });
  ASSERT_TRUE(waitFor(in, 5000));
  const auto start = Clock::now();
  EXPECT_TRUE(gate.close(2000));
  EXPECT_TRUE(out.load()) << "the close returned with the call still in";
  EXPECT_LT(msSince(start), 1000.0);
  host.join();
}

// The host's callback, on another thread, waits for the closing thread's close to return: the
// close returns after its bound, answering that a call is still in.
TEST(HostCallGate, TheCloseWaitsNoLongerThanItsBoundForACallThatWaitsForIt) {
  HostCallGate gate;
  std::atomic<bool> in{false}, closed{false};
  std::thread host([&] {
    const HostCallGate::Call call(gate);
    in = true;
    waitFor(closed, 10000);
  });
  ASSERT_TRUE(waitFor(in, 5000));
  const auto start = Clock::now();
  EXPECT_FALSE(gate.close(50));
  const double ms = msSince(start);
  closed = true;
  host.join();
  EXPECT_GE(ms, 45.0);
  EXPECT_LT(ms, 1000.0);
}

// The host closes from inside the plug-in's call to it, on that thread, two calls deep: the
// close waits for neither.
TEST(HostCallGate, TheClosingThreadsOwnCallsAreNotWaitedFor) {
  HostCallGate gate, other;
  const HostCallGate::Call outer(gate);
  const HostCallGate::Call another(other);
  const HostCallGate::Call inner(gate);
  ASSERT_TRUE(outer && another && inner);
  const auto start = Clock::now();
  EXPECT_TRUE(gate.close(2000));
  EXPECT_LT(msSince(start), 1000.0);
  EXPECT_FALSE(HostCallGate::Call(gate));
  EXPECT_TRUE(HostCallGate::Call(other));
}

}  // namespace host_call_gate_test
