/*
 * Checks how a filter decides whether it takes an object, and how the converter finds a filter by
 * asking it. The first test uses a converter of its own with a counting filter, so the number of
 * questions can be followed. The second asks the shared converter instance for the registered path
 * and URL filters, so both registration calls must come before the lookups.
 */
#include <gtest/gtest.h>

#include "framework/base/String.h"
#include "framework/base/Text.h"
#include "framework/io/Converter.h"
#include "framework/io/Path.h"
#include "framework/io/Registration.h"
#include "framework/io/Url.h"

namespace object_filter_tests {

// Accepts only strings whose text is "yes"; counts the questions.
class YesFilter : public UObjectFilter {
 public:
  YesFilter() : UObjectFilter("CmString", "CmBuffer") {}
  bool canConvert(CmObject* object) override {
    // Counted before the object is looked at, so a question about null counts as well.
    ++asked;
    return object && object->isKindOf("CmString") &&
           CmText(static_cast<CmString*>(object)->text()).compare("yes") == 0;
  }
  int asked = 0;
};

TEST(UObjectFilter, AcceptsWhatCanConvertAnswersAndTheConverterAsksIt) {
  registerFrameworkIo();
  UObjectFilter plain;
  CmString yes("yes"), no("no");
  EXPECT_FALSE(plain.accepts(&yes)) << "the base accepts nothing";
  EXPECT_STREQ(plain.getSourceClass(), "");
  EXPECT_STREQ(plain.getTargetClass(), "");

  UConverter converter;
  auto* filter = new YesFilter;
  converter.addObjectFilter(filter);
  EXPECT_TRUE(filter->accepts(&yes));
  EXPECT_FALSE(filter->accepts(&no));
  EXPECT_FALSE(filter->accepts(nullptr));
  EXPECT_EQ(filter->asked, 3);
  EXPECT_EQ(converter.findObjectFilter(&yes, "CmBuffer"), filter);
  EXPECT_EQ(converter.findObjectFilter(&no, "CmBuffer"), nullptr);
  // Three direct questions and one for each of the two lookups make five, though the second lookup
  // found nothing.
  EXPECT_EQ(filter->asked, 5) << "the converter asks the filter's accepts";
}

TEST(UObjectFilter, ThePathAndUrlFiltersAcceptTheirSourceOnly) {
  registerFrameworkIo();
  registerUrlConverters();
  FNPath path("C:\\Data\\song.txt", FPath::kFile);
  FUrl file("file", "", "/C:/Data/song.txt");
  FUrl web("http", "example.test", "/song.txt");
  UObjectFilter* toUrl = UConverter::instance().findObjectFilter(&path, "FUrl");
  ASSERT_NE(toUrl, nullptr);
  EXPECT_STREQ(toUrl->getSourceClass(), "FNPath");
  EXPECT_STREQ(toUrl->getTargetClass(), "FUrl");
  EXPECT_TRUE(toUrl->accepts(&path));
  // Refused for its class: this filter's source is FNPath and the object is an FUrl.
  EXPECT_FALSE(toUrl->accepts(&file));
  UObjectFilter* toPath = UConverter::instance().findObjectFilter(&file, "FNPath");
  ASSERT_NE(toPath, nullptr);
  EXPECT_STREQ(toPath->getSourceClass(), "FUrl");
  EXPECT_TRUE(toPath->accepts(&file));
  // The class fits here, so the refusal comes from the URL's scheme. The lookup below then finds
  // no filter at all.
  EXPECT_FALSE(toPath->accepts(&web)) << "only file URLs become paths";
  EXPECT_EQ(UConverter::instance().findObjectFilter(&web, "FNPath"), nullptr);
}

}  // namespace object_filter_tests
