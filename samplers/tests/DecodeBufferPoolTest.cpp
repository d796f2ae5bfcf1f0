#include "samplers/DecodeBufferPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace decode_buffer_pool_test {

TEST(DecodeBufferPool, HandsOutEachBufferOnceAndCountsMisses) {
  DecodeBufferPool pool;
  pool.reserve(3, 100);
  std::set<DecodeBuffer*> taken;
  for (int i = 0; i < 3; ++i) {
    DecodeBuffer* b = pool.acquire(100);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(b->capacity, 100);
    b->left[99] = b->right[99] = 1.0f;  // the whole range is usable
    taken.insert(b);
  }
  EXPECT_EQ(taken.size(), 3u);
  EXPECT_EQ(pool.acquire(10), nullptr);
  EXPECT_EQ(pool.getMisses(), 1u);
  pool.release(*taken.begin());
  EXPECT_EQ(pool.acquire(101), nullptr);
  EXPECT_EQ(pool.getMisses(), 2u);
  EXPECT_EQ(pool.acquire(50), *taken.begin());
  EXPECT_EQ(pool.getAvailable(), 0);
}

TEST(DecodeBufferPool, TwoThreadsNeverShareABuffer) {
  DecodeBufferPool pool;
  pool.reserve(4, 16);
  std::map<DecodeBuffer*, int> index;
  for (int i = 0; i < 4; ++i) index[pool.acquire(16)] = i;
  for (const auto& entry : index) pool.release(entry.first);
  ASSERT_EQ(index.size(), 4u);

  // The owner marks are relaxed: only the pool orders one holder's frames before the next
  // holder's (ThreadSanitizer sees a hand-over without it as a race on the frames).
  std::atomic<int> owners[4] = {};
  std::atomic<int> clashes{0}, turns{0};
  auto work = [&](int id) {
    for (int i = 0; i < 20000; ++i) {
      DecodeBuffer* b = pool.acquire(16);
      if (!b) continue;
      std::atomic<int>& owner = owners[index.at(b)];
      if (owner.exchange(id, std::memory_order_relaxed) != 0) ++clashes;
      b->left[0] = b->right[15] = static_cast<float>(id);
      if (b->left[0] != b->right[15]) ++clashes;
      ++turns;
      owner.store(0, std::memory_order_relaxed);
      pool.release(b);
    }
  };
  std::thread a(work, 1), b(work, 2);
  a.join();
  b.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(turns.load(), 40000);  // four buffers for two threads: never empty
  EXPECT_EQ(pool.getAvailable(), 4);
}

}  // namespace decode_buffer_pool_test
