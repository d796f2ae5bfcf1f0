#include "engine/CrossThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cross_thread_test {

// One thread inside the work and held there; a second thread asks for the same work: it
// returns at once without running it, and the work is free again once the first is done.
TEST(ExclusiveRunTest, TwoThreadsRunningTheWorkOneRunsIt) {
  ExclusiveRun idle;
  std::promise<void> inside, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  std::future<bool> first = std::async(std::launch::async, [&] {
    return idle.tryRun([&] {
      ++runs;
      inside.set_value();
      released.wait();
    });
  });
  inside.get_future().wait();
  EXPECT_TRUE(idle.isRunning());
  std::future<bool> second = std::async(std::launch::async, [&] { return idle.tryRun([&] { ++runs; }); });
  EXPECT_FALSE(second.get()) << "the second thread ran the work beside the first";
  EXPECT_EQ(runs.load(), 1);
  release.set_value();
  EXPECT_TRUE(first.get());
  EXPECT_FALSE(idle.isRunning());
  EXPECT_TRUE(std::async(std::launch::async, [&] { return idle.tryRun([&] { ++runs; }); }).get());
  EXPECT_EQ(runs.load(), 2);
}

TEST(ExclusiveRunTest, ACallFromInsideTheWorkAndAWorkThatThrowsLeaveItFree) {
  ExclusiveRun idle;
  bool nested = true;
  EXPECT_TRUE(idle.tryRun([&] { nested = idle.tryRun([] {}); }));
  EXPECT_FALSE(nested);
  EXPECT_THROW(idle.tryRun([] { throw std::runtime_error("load failed"); }), std::runtime_error);
  EXPECT_FALSE(idle.isRunning());
  EXPECT_TRUE(idle.tryRun([] {}));
}

// Threads that all ask for the work at once, many times: never two inside, and each
// round someone ran it.
TEST(ExclusiveRunTest, ThreadsAskingAtOnceNeverOverlap) {
  ExclusiveRun idle;
  constexpr int kThreads = 4, kRounds = 2000;
  std::atomic<int> inside{0}, most{0}, ready{0};
  std::vector<std::atomic<int>> ranIn(kRounds);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        // All threads start each round together.
        ready.fetch_add(1);
        while (ready.load() < kThreads * (round + 1)) std::this_thread::yield();
        idle.tryRun([&] {
          const int now = inside.fetch_add(1) + 1;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          ranIn[static_cast<size_t>(round)].fetch_add(1);
          inside.fetch_sub(1);
        });
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
  for (int round = 0; round < kRounds; ++round) ASSERT_GE(ranIn[static_cast<size_t>(round)].load(), 1) << round;
}

TEST(ManyToOneQueueTest, EveryPushArrivesOnceInEachThreadsOrder) {
  static ManyToOneQueue<uint32_t, 64> queue;  // small: the producers keep meeting a full queue
  constexpr uint32_t kProducers = 3, kEach = 20000;
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < kProducers; ++p)
    producers.emplace_back([p] {
      for (uint32_t i = 0; i < kEach;)
        if (queue.push(p << 24 | i)) ++i;
    });
  std::vector<uint32_t> next(kProducers, 0);
  bool ordered = true;
  for (uint32_t got = 0, value = 0; got < kProducers * kEach;) {
    if (!queue.pop(value)) continue;
    ++got;
    const uint32_t p = value >> 24;
    ordered = ordered && p < kProducers && (value & 0xFFFFFF) == next[p];
    if (p < kProducers) next[p] = (value & 0xFFFFFF) + 1;
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(ordered);
  for (uint32_t p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kEach);
  uint32_t left = 0;
  EXPECT_FALSE(queue.pop(left));
}

TEST(ManyToOneQueueTest, AFullQueueRefusesAndTakesAgainOncePopped) {
  ManyToOneQueue<int, 4> queue;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.push(i));
  EXPECT_FALSE(queue.push(4));
  int value = -1;
  EXPECT_TRUE(queue.pop(value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(queue.push(5));
  for (int expected : {1, 2, 3, 5}) {
    EXPECT_TRUE(queue.pop(value));
    EXPECT_EQ(value, expected);
  }
  EXPECT_FALSE(queue.pop(value));
}

// A writer sets a row of values to one number, one store after another (an icon's targets);
// the reader's copies never catch the row half written.
TEST(WriteWindowsTest, AReadNeverHoldsAWriteHalfDone) {
  WriteWindows windows;
  constexpr int kRow = 64;
  std::atomic<int> row[kRow] = {};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; !done.load(std::memory_order_relaxed); ++i) {
      {
        const WriteWindows::Scope write(windows);
        for (std::atomic<int>& value : row) value.store(i, std::memory_order_relaxed);
      }
      std::this_thread::yield();  // a host's writes come between its blocks
    }
  });
  int torn = 0, reads = 0;
  int copy[kRow] = {};
  for (; reads < 20000; ++reads) {
    windows.read(
        [&] {
          for (int k = 0; k < kRow; ++k) copy[k] = row[k].load(std::memory_order_relaxed);
        },
        [] { std::this_thread::yield(); });
    torn += std::count(copy, copy + kRow, copy[0]) != kRow;
  }
  done = true;
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads;
}

// A writer publishes one text after another (each one letter, repeated to a length of its
// own), two readers read it meanwhile: every read is one of the texts whole, and a read
// after the writer's last publish is the last text.
TEST(PublishedTextsTest, ReadsAreWholeTextsWhileTheWriterPublishes) {
  constexpr size_t kSize = 80;
  PublishedTexts<2, kSize> texts;
  auto textOf = [](int k, char* out) {
    const size_t length = 1 + static_cast<size_t>(k * 7) % (kSize - 1);
    std::memset(out, 'a' + k % 26, length);
    out[length] = '\0';
  };
  std::atomic<bool> done{false};
  auto whole = [&](const char* read) {
    const size_t length = std::strlen(read);
    if (length == 0) return true;  // not published yet
    if (std::count(read, read + length, read[0]) != static_cast<long>(length)) return false;
    for (int k = read[0] - 'a'; k < 2000; k += 26) {
      char expected[kSize];
      textOf(k, expected);
      if (std::strcmp(expected, read) == 0) return true;
    }
    return false;
  };
  std::atomic<int> torn{0}, reads{0};
  auto reader = [&] {
    char read[kSize];
    while (!done.load()) {
      texts.read(1, read);
      torn += !whole(read);
      ++reads;
    }
  };
  std::thread first(reader), second(reader);
  char text[kSize];
  for (int k = 0; k < 200000; ++k) {
    textOf(k % 2000, text);
    texts.publish(1, text);
  }
  done = true;
  first.join();
  second.join();
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load();
  char read[kSize];
  texts.read(1, read);
  EXPECT_STREQ(read, text);
  texts.read(0, read);
  EXPECT_STREQ(read, "");
  // Cut to Size - 1 characters.
  const std::string longer(kSize + 5, 'z');
  texts.publish(0, longer.c_str());
  texts.read(0, read);
  EXPECT_EQ(std::string(read), longer.substr(0, kSize - 1));
}

}  // namespace cross_thread_test
