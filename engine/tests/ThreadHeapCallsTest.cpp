// The heap-call counter of the tests: the counted thread's calls through the C runtime are
// counted, walking its stack a frame at a time, and none after the scope stopped.
#include "engine/tests/ThreadHeapCalls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#ifdef _WIN32
namespace {

void* volatile kept = nullptr;

TEST(ThreadHeapCalls, CountsTheCountedThreadsCallsThroughTheRuntime) {
  long counted = -1, uncounted = -1;
  ASSERT_TRUE(thread_heap_calls::runOnSystemThread([&] {
    thread_heap_calls::Scope heap;
    EXPECT_TRUE(heap.watchesRuntime());
    kept = std::malloc(4000);
    std::free(kept);
    counted = heap.stop();
    kept = std::malloc(4000);
    std::free(kept);
    uncounted = heap.count() - counted;
  }));
  EXPECT_GE(counted, 2);
  EXPECT_EQ(uncounted, 0);
}

}  // namespace
#endif
