/*
 * Checks how numbers, durations, clock times and dates turn into text and back. Tables drive the
 * plain formatting functions, and the kind table runs the same cases through a value object where
 * they fit its range. The value tests set a number, compare its text with the one from the time
 * and date classes, and feed that text back in. Text that cannot be parsed must leave the number
 * as it was. Tests that depend on a time zone fix it for their own duration.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/base/Dependencies.h"
#include "framework/base/Text.h"
#include "framework/controls/FormattedValue.h"
#include "framework/controls/TimeDate.h"
#include "framework/controls/TimeValues.h"
#include "framework/views/tests/ValueFixtures.h"

namespace formatted_value_tests {

using value_fixtures::textOf;

// The time zone is shared by all CmTime objects, so the destructor goes back to the system's zone
// even when an assertion leaves the test early.
class ZoneScope {
 public:
  ZoneScope(int32_t offset, bool daylight) { CmTime::setTimeZone(offset, daylight); }
  ~ZoneScope() { CmTime::useSystemTimeZone(); }
};

class TargetCount : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++updates; }
  int updates = 0;
};

// Sizes change unit only above 1024 of the smaller one: 1024 stays in bytes, 1025 becomes 1.00 KB
// and 1048576 is still 1024.00 KB. GB is the largest unit here, so 5 * 2^40 bytes read 5120.00 GB.
// Bit rates are cut, not rounded, so 999 gives 0. Unknown kinds above the table and below -1 give
// an empty text.
TEST(UFormatedValue, KindTable) {
  struct Case {
    int kind;
    int64_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, 44100, "44.100 kHz"},   {0, 0, "0.000 kHz"},         {1, 1, "Mono"},
      {1, 2, "Stereo"},           {1, 6, "6 Channels"},        {2, 24, "24 bit"},
      {2, 32, "32 bit float"},    {3, 128000, "128 kBit/s"},   {3, 999, "0 kBit/s"},
      {4, 1536, "1.50 KB"},       {4, 1024, "1024 Bytes"},     {4, 1025, "1.00 KB"},
      {4, 1048576, "1024.00 KB"}, {4, 5497558138880LL, "5120.00 GB"},
      {6, 3725, "1 hour, 2 minutes"}, {6, 61, "1 minute, 1 second"},
      {-1, 9876543210LL, "9876543210"}, {7, 5, ""}, {-2, 5, ""},
  };
  for (const Case& c : cases) {
    char buffer[64];
    EXPECT_STREQ(formatValueText(buffer, int(sizeof buffer), c.value, c.kind), c.text)
        << "kind " << c.kind << " value " << c.value;
    // A value object holds 32 bits, so the larger cases go through the function alone.
    if (c.value <= INT32_MAX) {
      UFormatedValue value(c.kind, INT32_MIN, INT32_MAX);
      value.setValue(int32_t(c.value));
      EXPECT_EQ(textOf(value), c.text);
    }
  }
  FDependencies::instance()->flushDeferred(nullptr);
}

// Exactly 60 seconds stay in seconds and 61 become a minute and a second, whereas 3600 is already
// an hour. The drop flag leaves out the seconds once there are hours: 3725 loses its 5 seconds,
// but 61 keeps its 1.
TEST(FormattingFunctions, DurationsClockTimesAndCopyNames) {
  struct Duration {
    int32_t seconds;
    bool drop;
    const char* text;
  };
  const Duration durations[] = {
      {1, false, "1 second"},     {60, false, "60 seconds"}, {61, true, "1 minute, 1 second"},
      {7200, false, "2 hours"},   {86400, true, "24 hours"}, {3600, true, "1 hour"},
      {3725, false, "1 hour, 2 minutes, 5 seconds"},        {3725, true, "1 hour, 2 minutes"},
  };
  for (const Duration& d : durations) {
    CmText text;
    formatDurationWords(text, d.seconds, d.drop);
    EXPECT_STREQ(text.text(), d.text) << d.seconds;
  }
  // Units 0 adds nothing, 1 a letter and 2 a word. With a unit the leading zero parts fall away,
  // so 125 reads 2:05 m, and the word is singular only for exactly one.
  struct Clock {
    int32_t seconds;
    bool padded;
    int units;
    const char* text;
  };
  const Clock clocks[] = {
      {3725, true, 0, "01:02:05"}, {3725, false, 0, "1:02:05"}, {125, false, 1, "2:05 m"},
      {5, true, 1, "05 s"},        {1, false, 2, "1 second"},   {5, false, 2, "5 seconds"},
      {3600, false, 2, "1:00:00 hour"}, {7322, false, 2, "2:02:02 hours"},
  };
  for (const Clock& c : clocks) {
    char buffer[32];
    EXPECT_STREQ(formatClockTime(buffer, int(sizeof buffer), c.seconds, c.padded, c.units), c.text)
        << c.seconds;
  }
  char buffer[8];
  EXPECT_STREQ(formatClockTimeHMS(buffer, int(sizeof buffer), 59, false), "0:00:59");
  // A size of 4 leaves three characters and the terminator.
  EXPECT_STREQ(formatClockTime(buffer, 4, 3725, true, 2), "01:") << "cut to the buffer";
  EXPECT_STREQ(unitWord(1, false), "minutes");
  EXPECT_STREQ(unitWord(3, true), "");

  const char* const names[][2] = {
      {"Pattern", "Pattern Copy"},          {"Pattern Copy", "Pattern Copy 2"},
      {"Pattern Copy 2", "Pattern Copy 3"}, {"Pattern   Copy 9", "Pattern Copy 10"},
      {"Copy", "Copy Copy 2"},                  {"XCopy", "XCopy Copy 2"},
  };
  // A number after Copy is counted up, from 9 to 10, and the run of spaces before Copy shrinks to
  // one. Without a word in front of it, Copy is part of the name and gets a suffix of its own.
  for (const auto& n : names) {
    CmText text(n[0]);
    makeCopyName(text);
    EXPECT_STREQ(text.text(), n[1]) << n[0];
  }
}

TEST(UFormatedValue, DateTimesParseOrKeepTheirTime) {
  ZoneScope zone(0, false);
  UFormatedValue value(UFormatedValue::kDateTime, 0, 10);
  EXPECT_EQ(value.getMin(), INT32_MIN) << "kind 5 takes the whole range";
  EXPECT_EQ(value.getMax(), INT32_MAX);
  TargetCount target;
  value.setTarget(&target, 1, false);
  CmTime moment(CmDate(24, 12, 2009), 17, 5, 0);
  // Seconds are unsigned but stored as int32_t, so late times turn negative; that is why this kind
  // needs the whole range and why the results are cast back before comparing.
  value.setValue(int32_t(moment.getSeconds()));
  CmText expected;
  formatDateTime(expected, moment.getSeconds());
  EXPECT_EQ(textOf(value), expected.text());
  value.getInterface()->setText("not a time");
  EXPECT_EQ(uint32_t(value.getValue()), moment.getSeconds());
  EXPECT_EQ(target.updates, 1) << "the unchanged value is written again";
  value.getInterface()->setText(expected.text());
  EXPECT_EQ(uint32_t(value.getValue()), moment.getSeconds());
  CmTime back;
  EXPECT_TRUE(value.getTime(back));
  EXPECT_EQ(back.getSeconds(), moment.getSeconds());
  UFormatedValue other(UFormatedValue::kBitRate, 0, 10);
  EXPECT_FALSE(other.getTime(back));
  other.setValue(3);
  // An operator at the end takes the current value as its right side: 2 * 3 = 6.
  other.getInterface()->setText("2*");
  EXPECT_EQ(other.getValue(), 6) << "other kinds read numbers with operators";
  FDependencies::instance()->flushDeferred(nullptr);
}

// 17:05:09 is 61509 seconds. The round trip gives the same number only because the text includes
// the seconds.
TEST(TimeValues, SecondsAndDatesGoThroughTheirTexts) {
  ZoneScope zone(0, false);
  USecondsValue seconds;
  seconds.setValue(17 * 3600 + 5 * 60 + 9);
  CmText text;
  CmTime(uint32_t(seconds.getValue())).getTimeText(text, true);
  EXPECT_EQ(textOf(seconds), text.text());
  USecondsValue parsed;
  parsed.getInterface()->setText(text.text());
  EXPECT_EQ(parsed.getValue(), seconds.getValue());
  parsed.getInterface()->setText("nonsense");
  EXPECT_EQ(parsed.getValue(), seconds.getValue()) << "rejected texts change nothing";

  UDateValue date;
  EXPECT_TRUE(date.isStepExact());
  CmDate today;
  today.setTodayLocal();
  EXPECT_EQ(date.getValue(), today.getJulianDay());
  CmDate christmas(24, 12, 2009);
  christmas.format(text, 0);
  date.getInterface()->setText(text.text());
  EXPECT_EQ(date.getValue(), christmas.getJulianDay());
  EXPECT_EQ(textOf(date), text.text());
  // Clamping also sets the value that the rejected text below must leave in place.
  date.setDate(CmDate(1, 1, 1500));
  EXPECT_EQ(date.getValue(), UDateValue::kFirstDay) << "dates before 1601 clamp";
  date.getInterface()->setText("nonsense");
  EXPECT_EQ(date.getValue(), UDateValue::kFirstDay);
  FDependencies::instance()->flushDeferred(nullptr);
}

}  // namespace formatted_value_tests
