// The style player's request queue: arrival order from several threads, and the order kept
// past its capacity.
#include "samplers/StyleRequests.h"

#include <gtest/gtest.h>

#include <atomic>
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

// Runs past the ring and a stop after them: the stop, which leaves nothing of them, is taken
// after the ring.
TEST(StyleRequestQueue, AFullQueueTakesAStopPastItAfterTheOthers) {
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
  EXPECT_FALSE(queue.pop(r));

  // Emptied, it takes a full round again, wrapping around.
  for (int n = 0; n < static_cast<int>(StyleRequestQueue::kCapacity); ++n) queue.push(numbered(1, n));
  for (int n = 0; n < static_cast<int>(StyleRequestQueue::kCapacity); ++n) {
    ASSERT_TRUE(queue.pop(r));
    EXPECT_EQ(r.frame, n);
  }
  EXPECT_FALSE(queue.pop(r));
}

// Past its capacity, another thread presses STOP, RUN and FILL, over and over, while the
// audio thread takes what is there: whatever reached the ring or the overflow when, a run
// is taken only after its stop and a fill only after its run (a stop, which leaves nothing
// of them, may stand for those before it), and the last is the last fill. The pushes race the drain: the thread is
// joined only once the drain has taken everything it pushed.
TEST(StyleRequestQueue, PastItsCapacityAThreadPushingWhileTheDrainRunsKeepsTheOrder) {
  using R = StyleRequest;
  constexpr int kRounds = 300;
  const int capacity = static_cast<int>(StyleRequestQueue::kCapacity);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    StyleRequestQueue queue;
    for (int n = 0; n < capacity; ++n) queue.push({R::ValuesApplied, 1, static_cast<int16_t>(n)});
    std::atomic<bool> done{false};
    std::thread other([&queue, &done] {
      for (int n = 0; n < kRounds; ++n)
        for (R::Kind kind : {R::StopPress, R::RunPress, R::FillPress}) queue.push({kind, 0, R::kOutside});
      done.store(true, std::memory_order_release);
    });
    std::vector<StyleRequest> taken;
    StyleRequest r;
    for (bool finished = false; !finished;) {
      finished = done.load(std::memory_order_acquire);  // then nothing comes after this drain
      while (queue.pop(r)) taken.push_back(r);
    }
    other.join();
    ASSERT_GE(taken.size(), static_cast<size_t>(capacity + 3));
    for (int n = 0; n < capacity; ++n) ASSERT_EQ(taken[n].frame, n);
    // A stop may come after anything (it leaves nothing of a run and a fill before it).
    R::Kind before = R::FillPress;
    for (size_t i = capacity; i < taken.size(); ++i) {
      const R::Kind kind = taken[i].kind;
      if (kind == R::RunPress) {
        EXPECT_EQ(int(before), int(R::StopPress)) << "a run before its stop at " << i;
      } else if (kind == R::FillPress) {
        EXPECT_EQ(int(before), int(R::RunPress)) << "a fill before its run at " << i;
      }
      before = kind;
    }
    EXPECT_EQ(taken.back().kind, R::FillPress) << "the last fill is lost";
  }
}

}  // namespace style_requests_test
