// The style player's request queue: arrival order from several threads, and a full queue
// that keeps the newest request.
#include "samplers/StyleRequests.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace style_requests_test {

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

TEST(StyleRequestQueue, AFullQueueKeepsTheNewestRequestAfterTheOthers) {
  StyleRequestQueue queue;
  const int pushed = static_cast<int>(StyleRequestQueue::kCapacity) + 6;
  for (int n = 0; n < pushed - 1; ++n) queue.push(numbered(0, n));
  queue.push({StyleRequest::StopPress, 0, 99});
  StyleRequest r;
  for (int n = 0; n < static_cast<int>(StyleRequestQueue::kCapacity); ++n) {
    ASSERT_TRUE(queue.pop(r));
    EXPECT_EQ(r.frame, n);
  }
  ASSERT_TRUE(queue.pop(r));
  EXPECT_EQ(r.kind, StyleRequest::StopPress);
  EXPECT_EQ(r.frame, 99);
  EXPECT_FALSE(queue.pop(r));

  // Emptied, it takes a full round again, wrapping around.
  for (int n = 0; n < static_cast<int>(StyleRequestQueue::kCapacity); ++n) queue.push(numbered(1, n));
  for (int n = 0; n < static_cast<int>(StyleRequestQueue::kCapacity); ++n) {
    ASSERT_TRUE(queue.pop(r));
    EXPECT_EQ(r.frame, n);
  }
  EXPECT_FALSE(queue.pop(r));
}

// Past its capacity, with the drain begun, another thread's request comes after the one in
// the overflow place: it is taken after it, replacing it when it does something and never
// when it changes nothing.
TEST(StyleRequestQueue, PastItsCapacityNothingNewerIsTakenBeforeAnOlderRequest) {
  struct Case {
    StyleRequest::Kind later;
    int lastFrame;  // of the last request taken
  };
  const Case cases[] = {{StyleRequest::StopPress, 101}, {StyleRequest::RunRelease, 100}, {StyleRequest::FillRelease, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.later));
    StyleRequestQueue queue;
    const int capacity = static_cast<int>(StyleRequestQueue::kCapacity);
    for (int n = 0; n < capacity; ++n) queue.push(numbered(0, n));
    queue.push({StyleRequest::ValuesApplied, 5, 100});
    StyleRequest r;
    ASSERT_TRUE(queue.pop(r));
    EXPECT_EQ(r.frame, 0);
    std::thread other([&queue, &c] { queue.push({c.later, 0, 101}); });
    other.join();
    std::vector<StyleRequest> taken;
    while (queue.pop(r)) taken.push_back(r);
    ASSERT_EQ(taken.size(), static_cast<size_t>(capacity));
    for (size_t i = 1; i < taken.size(); ++i) EXPECT_GT(taken[i].frame, taken[i - 1].frame) << "taken out of order at " << i;
    EXPECT_EQ(taken.back().frame, c.lastFrame);
    EXPECT_EQ(taken.back().kind, c.lastFrame == 100 ? StyleRequest::ValuesApplied : c.later);
  }
}

}  // namespace style_requests_test
