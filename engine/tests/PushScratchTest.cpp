// The blocks an engine lends for pushes: nested leases, the last pair, none without a scratch.
#include "engine/kernel/PushScratch.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace push_scratch_test {

// Nested leases take distinct pairs inside the scratch, the innermost given back first;
// past the last pair a lease has none, and nothing is lent once every lease has ended.
TEST(PushScratch, NestedLeasesTakeDistinctPairsUntilAllAreLent) {
  auto scratch = std::make_unique<PushScratch>();
  std::vector<std::unique_ptr<PushScratch::Lease>> leases;
  std::set<const float*> blocks;
  for (int k = 0; k < PushScratch::kPairs; ++k) {
    leases.push_back(std::make_unique<PushScratch::Lease>(scratch.get()));
    const PushScratch::Lease& lease = *leases.back();
    ASSERT_TRUE(lease) << k;
    EXPECT_TRUE(scratch->holds(lease.left()) && scratch->holds(lease.left() + PushScratch::kFrames - 1)) << k;
    EXPECT_TRUE(scratch->holds(lease.right()) && scratch->holds(lease.right() + PushScratch::kFrames - 1)) << k;
    blocks.insert(lease.left());
    blocks.insert(lease.right());
    EXPECT_EQ(scratch->getLent(), k + 1);
  }
  EXPECT_EQ(blocks.size(), 2u * PushScratch::kPairs);  // no two share a block
  {
    const PushScratch::Lease past(scratch.get());
    EXPECT_FALSE(past);
    EXPECT_EQ(past.left(), nullptr);
    EXPECT_EQ(scratch->getLent(), PushScratch::kPairs);
  }
  // The innermost lease ends: the next one takes its pair again.
  const float* innermost = leases.back()->left();
  leases.pop_back();
  {
    const PushScratch::Lease again(scratch.get());
    EXPECT_EQ(again.left(), innermost);
  }
  while (!leases.empty()) leases.pop_back();
  EXPECT_EQ(scratch->getLent(), 0);
  const PushScratch::Lease first(scratch.get());
  EXPECT_TRUE(first);
}

TEST(PushScratch, WithoutAScratchALeaseHasNoPair) {
  const PushScratch::Lease lease(nullptr);
  EXPECT_FALSE(lease);
  EXPECT_EQ(lease.left(), nullptr);
  EXPECT_EQ(lease.right(), nullptr);
}

}  // namespace push_scratch_test
