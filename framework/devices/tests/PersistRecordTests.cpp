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
    std::mt19937 random(uint32_t(70 + k));
    for (int i = 0; i < 400; ++i) {
      const robustness::Bytes data = robustness::mutate(seed, random);
      if (!data.empty()) persist_records::readRecord(kind, data.data(), data.size());
    }
  }
}

}  // namespace persist_record_test
