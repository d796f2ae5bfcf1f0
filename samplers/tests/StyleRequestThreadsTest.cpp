// The style player's request queue across threads, alone (the tsan build runs it): requests
// that several threads push while the consumer takes them all arrive, each thread's in order.
#include "samplers/StyleRequests.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace style_request_threads_test {

StyleRequest numbered(int producer, int n) {
  return {StyleRequest::RunPress, static_cast<uint8_t>(producer), static_cast<int16_t>(n)};
}

TEST(StyleRequestQueue, FourThreadsPushingWhileTheConsumerTakesLoseNothingAndKeepEachThreadsOrder) {
  constexpr int kProducers = 4;
  constexpr int kEach = static_cast<int>(StyleRequestQueue::kCapacity) / kProducers;
  for (int round = 0; round < 50; ++round) {
    StyleRequestQueue queue;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
      producers.emplace_back([&queue, p] {
        for (int n = 0; n < kEach; ++n) queue.push(numbered(p, n));
      });
    std::vector<int> next(kProducers, 0);
    int taken = 0;
    StyleRequest r;
    while (taken < kProducers * kEach) {
      if (!queue.pop(r)) continue;
      ASSERT_EQ(r.kind, StyleRequest::RunPress);
      ASSERT_LT(r.arg, kProducers);
      ASSERT_EQ(r.frame, next[r.arg]) << "producer " << int(r.arg) << " out of order";
      ++next[r.arg];
      ++taken;
    }
    for (std::thread& t : producers) t.join();
    EXPECT_FALSE(queue.pop(r));
    EXPECT_TRUE(queue.empty());
  }
}

}  // namespace style_request_threads_test
