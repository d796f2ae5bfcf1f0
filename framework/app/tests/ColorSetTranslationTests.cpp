// Colour sets under the application's translation table: the skin's colour for an entry is
// found by the untranslated names, through the translation hooks this library installs.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "framework/app/Registration.h"
#include "framework/app/Translation.h"
#include "framework/skin/ColorSet.h"
#include "framework/skin/Registration.h"
#include "framework/views/Scheme.h"

namespace color_set_translation_tests {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
constexpr uint32_t kSkinColour = 0x123456;

void fill(UColorSet& set, std::initializer_list<std::pair<const char*, uint32_t>> entries) {
  for (const auto& entry : entries)
    set.insertColor(entry.first, UColor::UColorFromRGB(entry.second), -1);
}

class TranslatedColorSets : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    registerFrameworkApp();  // installs the skin's translation hooks
    // An application scheme holding the skin's colour for the third entry of "Track".
    auto* scheme = new UScheme;
    scheme->setNamedColor("ColorSet.Track.2.Red", UColor::UColorFromRGB(kSkinColour));
    UScheme::setApplicationScheme(scheme);
    scheme->release();
  }
  void TearDown() override {
    UScheme::setApplicationScheme(nullptr);
    UTranslationTable::get().reset();
  }
};

TEST_F(TranslatedColorSets, TranslatedNamesFormTheKeyUntranslated) {
  UTranslationTable& table = UTranslationTable::get();
  table.reset();
  table.addTranslation("Track", "us", "Spur");
  table.addTranslation("Red", "us", "Rot");
  UColorSet translated("Spur");
  fill(translated, {{"A", kGreen}, {"B", kBlue}, {"Rot", kRed}});
  EXPECT_EQ(translated.getColorValue(2), kSkinColour);
  // A name without a translation entry is used as it is.
  UColorSet plain("Track");
  fill(plain, {{"A", kGreen}, {"B", kBlue}, {"Red", kRed}});
  EXPECT_EQ(plain.getColorValue(2), kSkinColour);
  UColorSet other("Spur");
  fill(other, {{"A", kGreen}, {"B", kBlue}, {"Grün", kRed}});
  EXPECT_EQ(other.getColorValue(2), kRed);
}

}  // namespace color_set_translation_tests
