#include "engine/PublishedTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace published_tables_test {

using Clock = std::chrono::steady_clock;

struct Table {
  unsigned cells[32] = {};
  void fill(unsigned value) { std::fill(std::begin(cells), std::end(cells), value); }
  bool whole() const {
    return std::all_of(std::begin(cells), std::end(cells), [this](unsigned c) { return c == cells[0]; });
  }
};

// One thread: none before the first publish and after a withdrawal; a publish gives the table
// filled; a read open on one table leaves the worker the other at once.
TEST(PublishedTablesTest, AReadFindsThePublishedTableOrNone) {
  PublishedTables<Table> tables;
  {
    const PublishedTables<Table>::Reading read(tables);
    EXPECT_EQ(read.table(), nullptr);
  }
  tables.unpublished().fill(1);
  tables.publish();
  {
    const PublishedTables<Table>::Reading read(tables);
    ASSERT_NE(read.table(), nullptr);
    EXPECT_EQ(read.table()->cells[0], 1u);
    Table& next = tables.unpublished();  // the other one: no wait for the read
    EXPECT_NE(&next, read.table());
    next.fill(2);
    tables.publish();
    EXPECT_EQ(read.table()->cells[0], 1u) << "an open read keeps its table";
  }
  {
    const PublishedTables<Table>::Reading read(tables);
    ASSERT_NE(read.table(), nullptr);
    EXPECT_EQ(read.table()->cells[0], 2u);
  }
  tables.withdraw();
  const PublishedTables<Table>::Reading read(tables);
  EXPECT_EQ(read.table(), nullptr);
  EXPECT_FALSE(tables.anyPublished());
}

// A reader reads without a pause while a worker withdraws the tables and publishes them again,
// round after round: every worker call returns within a bound (a read that found a table just
// before a withdrawal and then found none leaves no mark behind), and no read ever meets a
// table half filled. A hang fails through the watchdog rather than blocking the run.
TEST(PublishedTablesTest, AWorkersWaitEndsWithTheReadOpenAtItsWithdrawal) {
  PublishedTables<Table> tables;
  std::atomic<bool> stop{false}, done{false};
  std::atomic<long> reads{0}, found{0}, torn{0};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const PublishedTables<Table>::Reading read(tables);
      if (const Table* t = read.table()) {
        if (!t->whole()) ++torn;
        ++found;
      }
      ++reads;
    }
  });
  double worstMs = 0.0;
  int rounds = 0;
  std::thread worker([&] {
    unsigned generation = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(1500) || rounds < 2000) {
      const auto at = Clock::now();
      if (rounds % 3 == 0) tables.withdraw();
      tables.unpublished().fill(++generation);
      tables.publish();
      worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - at).count());
      ++rounds;
      // Now and then a pause, so that reads meet the withdrawal from either side.
      if (rounds % 64 == 0) std::this_thread::yield();
    }
    done = true;
  });
  const auto begun = Clock::now();
  while (!done.load() && Clock::now() - begun < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!done.load()) {
    std::fprintf(stderr, "a worker's call waited for more than 10 s (%d rounds done)\n", rounds);
    std::fflush(stderr);
    std::_Exit(1);  // the worker spins for ever: no join
  }
  stop = true;
  worker.join();
  reader.join();
  EXPECT_GE(rounds, 2000);
  EXPECT_GT(found.load(), 0) << "no read found a table";
  EXPECT_LT(found.load(), reads.load()) << "no read found none";
  EXPECT_EQ(torn.load(), 0) << "a read met a table being filled";
  EXPECT_LT(worstMs, 1000.0) << "a worker waited for more than the read open at its call";
}

}  // namespace published_tables_test
