/*
 * Feeds the persistence readers with valid sample records and with mutated copies of them. Samples
 * have to be accepted, whereas a mutated record may be accepted or refused as long as reading it
 * returns.
 */
#include <gtest/gtest.h>

#include <random>

#include "../../io/tests/Mutator.h"
#include "PersistRecords.h"

namespace persist_record_test {

using persist_records::Kind;

TEST(PersistRecords, SamplesAreAcceptedAndMutationsReadSafely) {
  for (int k = 0; k < persist_records::kKindCount; ++k) {
    SCOPED_TRACE(k);
    const auto kind = Kind(k);
    const robustness::Bytes seed = persist_records::sampleRecord(kind);
    ASSERT_FALSE(seed.empty());
    EXPECT_TRUE(persist_records::readRecord(kind, seed.data(), seed.size()));
    // A fixed seed for each kind makes a failing mutation come back on the next run.
    std::mt19937 random(uint32_t(70 + k));
    for (int i = 0; i < 400; ++i) {
      const robustness::Bytes data = robustness::mutate(seed, random);
      if (!data.empty()) persist_records::readRecord(kind, data.data(), data.size());
    }
  }
}

TEST(PersistRecords, TheSeededEntryReplaysTheSameRecord) {
  int accepted = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Kind kind = persist_records::kKindCount;
    robustness::Bytes data;
    const bool first = persist_records::readMutatedRecord(seed, &kind, &data);
    ASSERT_LT(int(kind), int(persist_records::kKindCount));
    Kind again = persist_records::kKindCount;
    robustness::Bytes replay;
    // The second call must repeat the kind, the bytes and the verdict, so a seed alone is enough
    // to reproduce a case.
    EXPECT_EQ(persist_records::readMutatedRecord(seed, &again, &replay), first);
    EXPECT_EQ(again, kind);
    EXPECT_EQ(replay, data);
    if (first) ++accepted;
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace persist_record_test
