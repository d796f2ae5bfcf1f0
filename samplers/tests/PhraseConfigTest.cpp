// Phrase style configs: the SA and PA readers, short and damaged files, the record lists
// and the style choice entries built from them.
#include "samplers/PhraseConfig.h"
#include "samplers/StyleLibrary.h"
#include "samplers/tests/PatternTestKit.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <climits>

namespace phrase_config_test {

std::vector<int> range(int from, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(from + i);
  return v;
}

TEST(PhraseConfigTest, TheSaConfigGivesNumbersGainsRangeAndHits) {
  PhraseStyleConfig c;
  ASSERT_TRUE(readSaConfig("01 Motown 120", c));
  EXPECT_EQ(c.styleName, "01 Motown 120");
  EXPECT_EQ(c.label, "Motown  Groove");  // line end removed, blanks kept
  EXPECT_EQ(c.number, 0);                // the comment between lines does not count
  EXPECT_EQ(c.loopNumbers, range(3, 25));
  EXPECT_EQ(c.fillNumbers, range(10, 25));
  EXPECT_EQ(c.halfNumbers, range(20, 25));
  EXPECT_FLOAT_EQ(c.firstValue, -2.5f);
  EXPECT_FLOAT_EQ(c.secondValue, 1.5f);
  EXPECT_EQ(c.rangeLabel, "Mid");
  EXPECT_EQ(c.hitNotes, (std::vector<int>{36, 40}));  // the line with one name is ignored
  EXPECT_EQ(c.hitDrySamples, (std::vector<std::string>{"C:/RX3/Samples/Motown_kick.flac", "C:/RX3/Samples/a.flac"}));
  EXPECT_EQ(c.hitWetSamples, (std::vector<std::string>{"C:/RX3/Samples/Motown_kick_amb.flac", "C:/RX3/Samples/b.flac"}));
  EXPECT_FALSE(c.configFlag);
}

TEST(PhraseConfigTest, AShortSaConfigLeavesMissingNumbersThatLoadNothing) {
  PhraseStyleConfig c;
  ASSERT_TRUE(readSaConfig("02 Four On Da Floor 100", c));
  ASSERT_EQ(c.loopNumbers.size(), 25u);
  EXPECT_EQ(c.loopNumbers[23], 24);
  EXPECT_EQ(c.loopNumbers[24], PhraseStyleConfig::kMissing);
  EXPECT_EQ(c.fillNumbers[2], 9);
  EXPECT_EQ(c.fillNumbers[3], PhraseStyleConfig::kMissing);
  EXPECT_EQ(c.halfNumbers, std::vector<int>(25, PhraseStyleConfig::kMissing));
  EXPECT_TRUE(c.rangeLabel.empty());
  EXPECT_EQ(PhraseStyleConfig::numberAt(c.loopNumbers, 30), PhraseStyleConfig::kMissing);

  PhraseStyleConfig untouched;
  untouched.label = "kept";
  EXPECT_FALSE(readSaConfig("05 Slow Funk 60", untouched));
  EXPECT_EQ(untouched.label, "kept");
}

TEST(PhraseConfigTest, PaGroupsAddNumbersAndTheFlagTruncates) {
  PhraseStyleConfig two;
  ASSERT_TRUE(readPaConfig("50 Shaker 120-8", two));
  // Ten numbers from two groups, the second group's fifth missing.
  EXPECT_EQ(two.loopNumbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, PhraseStyleConfig::kMissing}));
  EXPECT_EQ(two.label, "Shaker");
  EXPECT_EQ(two.number, 1);
  EXPECT_FLOAT_EQ(two.firstValue, -3.0f);
  EXPECT_FLOAT_EQ(two.secondValue, 4.0f);
  EXPECT_TRUE(two.configFlag);  // 1.7 in the first group

  PhraseStyleConfig cut;
  ASSERT_TRUE(readPaConfig("50 Shaker 120-8T", cut));
  EXPECT_EQ(cut.loopNumbers, range(1, 5));  // the group cut short is left out
  EXPECT_EQ(cut.label, "Shaker T");
  EXPECT_FALSE(cut.configFlag);  // 0.9
}

TEST(PhraseConfigTest, ListsShrinkForMissingConfigsAndEntriesStayInRange) {
  std::string sa[kSaStyleCount];
  int count = fillSaStyleNames(sa);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(sa[15], "24 Jazz Ballad 70T");
  const std::vector<PhraseStyleConfig> saList = buildSaConfigList(sa, count);
  ASSERT_EQ(count, 3);
  EXPECT_TRUE(saList[0].styleName.empty());
  EXPECT_EQ(saList[2].styleName, "02 Four On Da Floor 100");
  // Place 0 fills entry 1; place 5 lies outside a three-entry list and fills nothing.
  EXPECT_EQ(styleChoiceEntries(saList), (std::vector<std::string>{"--", "Motown  Groove", ""}));

  std::string pa[kPaStyleCount];
  count = fillPaStyleNames(pa);
  EXPECT_EQ(count, 40);
  EXPECT_EQ(pa[5], "52 HiTech Tamb. Stick 120-8");
  const std::vector<PhraseStyleConfig> paList = buildPaConfigList(pa, count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(styleChoiceEntries(paList), (std::vector<std::string>{"--", "", "Shaker T"}));

  for (int place : {-1, 1, INT_MAX, INT_MIN}) {
    PhraseStyleConfig outside;
    outside.number = place;
    outside.label = "outside";
    EXPECT_EQ(styleChoiceEntries({PhraseStyleConfig(), outside}), (std::vector<std::string>{"--", ""})) << place;
  }
}

// A place of 2^31 - 1 and a flag of 1e30 are read without overflow.
TEST(PhraseConfigTest, HugeNumbersInAPaConfigStayInRange) {
  PhraseStyleConfig huge;
  ASSERT_TRUE(readPaConfig("99 Huge Numbers", huge));
  EXPECT_EQ(huge.number, INT_MAX);
  EXPECT_FALSE(huge.configFlag);
  EXPECT_EQ(styleChoiceEntries({PhraseStyleConfig(), huge}), (std::vector<std::string>{"--", ""}));
}

}  // namespace phrase_config_test
