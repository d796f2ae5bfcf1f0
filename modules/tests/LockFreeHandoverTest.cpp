/*
 * Checks a fixed-size text type and a slot that hands the latest value from one writer thread to
 * one reader. The single-threaded tests pin the slot's rules: publishing replaces a value not yet
 * taken, and taking reports whether something new arrived while the current value stays readable.
 * The threaded test then publishes without pause and polls from the other side, looking for torn
 * or reordered values.
 */
#include "engine/LockFreeHandover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace lock_free_handover_test {

TEST(FixedTextTest, KeepsShortTextsAndCutsLongOnes) {
  FixedText<8> t("abc");
  EXPECT_STREQ(t.c_str(), "abc");
  // Eight bytes hold seven characters and the terminator, so ten digits are cut to "0123456".
  t.assign("0123456789");
  EXPECT_STREQ(t.c_str(), "0123456");
  t.assign(nullptr);
  EXPECT_STREQ(t.c_str(), "");
  EXPECT_EQ(FixedText<8>("x"), FixedText<8>("x"));
  EXPECT_NE(FixedText<8>("x"), FixedText<8>("y"));
}

TEST(LockFreeHandoverTest, ReaderTakesOnlyTheLatestFreshValue) {
  LockFreeHandover<int> slot(-1);
  EXPECT_FALSE(slot.take());
  EXPECT_EQ(slot.current(), -1);
  slot.publish(1);
  slot.publish(2);
  EXPECT_TRUE(slot.hasFresh());
  EXPECT_TRUE(slot.take());
  EXPECT_EQ(slot.current(), 2);
  EXPECT_FALSE(slot.take());
  EXPECT_EQ(slot.current(), 2);
  slot.publish(3);
  EXPECT_TRUE(slot.take());
  EXPECT_EQ(slot.current(), 3);
}

// A value whose halves must match: a torn copy shows.
struct Pair {
  uint64_t a;
  uint64_t b;
  char text[48];
};

TEST(LockFreeHandoverTest, ValuesCrossThreadsWholeAndInOrder) {
  // On the heap: in a local handover clang takes the slots' computed addresses for unshared
  // and leaves their reads and writes out of ThreadSanitizer's checks.
  const auto handover = std::make_unique<LockFreeHandover<Pair>>(Pair{0, ~0ull, "0"});
  LockFreeHandover<Pair>& slot = *handover;
  constexpr uint64_t kCount = 200000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint64_t i = 1; i <= kCount; ++i) {
      Pair p{i, ~i, {}};
      std::snprintf(p.text, sizeof p.text, "%llu", static_cast<unsigned long long>(i));
      slot.publish(p);
    }
    done = true;
  });
  uint64_t last = 0;
  bool whole = true, ordered = true;
  // The writer sets done after its last publish, so once done reads true, hasFresh still reveals a
  // final untaken value.
  while (!done.load() || slot.hasFresh()) {
    if (!slot.take()) continue;
    const Pair& p = slot.current();
    whole = whole && p.b == ~p.a && std::strtoull(p.text, nullptr, 10) == p.a;
    // Gaps are allowed, repeats and steps back are not.
    ordered = ordered && p.a > last;
    last = p.a;
  }
  writer.join();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(last, kCount);
}

}  // namespace lock_free_handover_test
