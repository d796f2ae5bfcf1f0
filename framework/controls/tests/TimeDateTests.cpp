/*
 * Checks calendar arithmetic on Julian day numbers and clock arithmetic on unsigned seconds, then
 * takes both kinds of value through text, binary and attribute storage and through host objects
 * made by class id. A date holds one day number; a time holds a count of seconds that the getters
 * turn into local form by the zone and summer-time setting. That setting is static in CmTime, so
 * the tests of local form open a ZoneScope before they make a time.
 */
#include <gtest/gtest.h>
#include <string>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/Text.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/TestArchive.h"
#include "framework/controls/TimeDate.h"
#include "framework/controls/Registration.h"
#include "framework/base/Variant.h"

namespace time_date_tests {

// Sets the static zone for the length of a scope. The destructor goes back to the system zone, not
// to the zone set before, so an inner scope would also end the setting of an outer one.
class ZoneScope {
 public:
  ZoneScope(int32_t offset, bool daylight) { CmTime::setTimeZone(offset, daylight); }
  ~ZoneScope() { CmTime::useSystemTimeZone(); }
};

TEST(CmDate, JulianDays) {
  const struct {
    int day, month, year;
    int32_t julian;
  } cases[] = {
      {1, 1, 1901, 2415386}, {1, 1, 2000, 2451545}, {29, 2, 2000, 2451604}, {31, 12, 1999, 2451544},
      {1, 3, 1900, 2415080}, {15, 10, 1582, 2299161}, {1, 1, 99, 2451180},  // 99 is 1999
      {1, 1, 0, 2415021},                                                  // 0 is 1900
      {29, 2, 1900, 0}, {31, 4, 2001, 0}, {0, 1, 2001, 0}, {1, 13, 2001, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day << "." << c.month << "." << c.year);
    EXPECT_EQ(CmDate::toJulian(c.day, c.month, c.year), c.julian);
    // Zero marks a day that does not exist, such as 29 February 1900 (no leap year), so there is
    // nothing to convert back.
    if (!c.julian) continue;
    int month = 0, day = 0, year = 0;
    // The outputs come month first, while toJulian takes the day first. All are plain ints, so a
    // swapped pair would still compile.
    CmDate(c.julian).fromJulian(month, day, year);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(year, c.year < 100 ? c.year + 1900 : c.year);
  }
  // Every day of 1900 to 2100 goes there and back.
  for (int32_t julian = 2415021; julian < 2488070; ++julian) {
    // The bound is exclusive: 2451545 + 36525 = 2488070 is 1 January 2100, so the last day tried
    // is 31 December 2099.
    CmDate date(julian);
    ASSERT_EQ(CmDate::toJulian(date.getDay(), date.getMonth(), date.getYear()), julian);
  }
}

TEST(CmDate, CalendarQuestions) {
  CmDate newYear(1, 1, 2000);
  EXPECT_EQ(newYear.getWeekday(), 6);
  EXPECT_STREQ(newYear.getWeekdayName(), "Saturday");
  CmDate sunday(2, 1, 2000);
  // Weekdays run from Monday as 1 to Sunday as 7, and the search begins at the day before. From a
  // Sunday, 7 goes back a whole week and 1 goes back 6 days, to Monday 27 December 1999.
  EXPECT_EQ(sunday.previousWeekday(7).getJulianDay(), sunday.getJulianDay() - 7);
  EXPECT_EQ(sunday.previousWeekday(1).getJulianDay(), sunday.getJulianDay() - 6);
  EXPECT_EQ(sunday.previousWeekdayByName("saturday").getJulianDay(), newYear.getJulianDay());
  EXPECT_TRUE(sunday.previousWeekday(8).isEmpty());
  CmDate endOfJanuary(31, 1, 2001);
  // setMonth answers true even where the day does not fit the month, and leaves the date empty.
  // setYear and setDay below answer false instead, and the date stays usable.
  EXPECT_TRUE(endOfJanuary.setMonth(2));
  EXPECT_TRUE(endOfJanuary.isEmpty());
  CmDate leap(29, 2, 2000);
  EXPECT_FALSE(leap.setYear(2001));
  EXPECT_TRUE(leap.setYear(2004));
  EXPECT_FALSE(leap.setDay(30));
  EXPECT_TRUE(leap.setDay(1));
  // The date is now 1 February: 31 + 1 = 32.
  EXPECT_EQ(leap.getDayOfYear(), 32);
  EXPECT_EQ(CmDate(31, 12, 2000).getDayOfYear(), 366);
  EXPECT_EQ(CmDate::fromDayOfYear(1, 0).getJulianDay(), CmDate::kJulian1901 + 1);
  EXPECT_EQ(CmDate::fromDayOfYear(1, 100).getJulianDay(), CmDate::kJulian2000);
  // Day 60 is 29 February in a leap year (31 + 29) and 1 March in other years.
  EXPECT_EQ(CmDate::fromDayOfYear(60, 2004).getMonth(), 2);
  // Case does not matter, but the name must be complete: "Marc" gives 0.
  EXPECT_EQ(CmDate::monthFromName("march"), 3);
  EXPECT_EQ(CmDate::monthFromName("Marc"), 0);
  EXPECT_EQ(CmDate(5, "December", 2010).getMonth(), 12);
  EXPECT_EQ(CmDate::getMonthName(13), nullptr);
  EXPECT_EQ(newYear.addDays(31).getMonth(), 2);
  // The difference is itself a CmDate, whose day number is the count of days between the two.
  EXPECT_EQ(newYear.subtract(CmDate(1, 1, 1999)).getJulianDay(), 365);
}

TEST(CmTime, SummerTimeBoundaries) {
  ZoneScope zone(0, true);
  // Paired rows sit one second either side of a switch. With offset 0 the start is at 2:00 but the
  // end at 1:00, because the hours given do not include the summer hour.
  const struct {
    int day, month, year, hour, minute, second;
    bool summer;
  } cases[] = {
      {2, 4, 2023, 1, 59, 59, false},  {2, 4, 2023, 2, 0, 0, true},  // 7 days after 26 March
      {29, 10, 2023, 0, 59, 59, true}, {29, 10, 2023, 1, 0, 0, false},
      {27, 4, 1980, 1, 59, 59, false}, {27, 4, 1980, 2, 0, 0, true},  // up to 1986: April
      {6, 1, 1974, 2, 0, 0, true},     {5, 1, 1974, 12, 0, 0, false},
      {23, 2, 1975, 2, 0, 0, true},    {15, 7, 1999, 12, 0, 0, true},
      {15, 12, 1999, 12, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day << "." << c.month << "." << c.year);
    CmTime time = CmTime::makeTime(CmDate(c.day, c.month, c.year), c.hour, c.minute, c.second);
    EXPECT_EQ(time.isSummerTime(), c.summer);
  }
  // The same July noon was summer time in the table; without the daylight flag the calendar rules
  // no longer count.
  CmTime::setTimeZone(0, false);
  EXPECT_FALSE(CmTime::makeTime(CmDate(15, 7, 1999), 12, 0, 0).isSummerTime());
}

TEST(CmTime, LocalFormFollowsZoneAndSummerTime) {
  ZoneScope zone(-3600, true);  // one hour east of universal time
  CmTime winter(CmDate(15, 1, 2000), 10, 30, 15);
  EXPECT_EQ(winter.getHour(), 10);
  EXPECT_EQ(winter.getMinute(), 30);
  EXPECT_EQ(winter.getSecond(), 15);
  EXPECT_EQ(winter.getRawHour(), 9);  // universal
  EXPECT_EQ(winter.getDate().getJulianDay(), CmDate(15, 1, 2000).getJulianDay());
  CmTime summer(CmDate(15, 7, 2000), 10, 30, 15);
  EXPECT_EQ(summer.getHour(), 10);
  // Two hours come off in July, one for the zone and one for summer time: 10 - 1 - 1 = 8.
  EXPECT_EQ(summer.getRawHour(), 8);
  // Half an hour before midnight, an hour added once too often would give 16 July.
  CmTime late(CmDate(15, 7, 2000), 23, 30, 0);
  EXPECT_EQ(late.getDate().getJulianDay(), CmDate(15, 7, 2000).getJulianDay());
  CmTime same(CmDate(15, 7, 2000), summer);
  EXPECT_TRUE(same.isEqual(&summer));
  // 3600 + 120 + 3 = 3723 local seconds, less the hour of the zone.
  CmTime ofDay(1, 2, 3);
  EXPECT_EQ(ofDay.getSeconds(), uint32_t(3723 - 3600));
  // Seconds since 1901 wrap in 2037.
  EXPECT_LT(CmTime::makeTime(CmDate(1, 1, 2040), 0, 0, 0).getSeconds(),
            CmTime::makeTime(CmDate(1, 1, 2030), 0, 0, 0).getSeconds());
}

TEST(CmTime, TextsGoThereAndBack) {
  ZoneScope zone(0, false);
  CmDate date(24, 12, 2009);
  CmText text;
  for (int style : {0, 1}) {
    ASSERT_TRUE(date.format(text, style));
    CmDate parsed;
    ASSERT_TRUE(parsed.parse(text.text())) << text.text();
    EXPECT_EQ(parsed.getJulianDay(), date.getJulianDay()) << text.text();
  }
  CmTime time(CmDate(24, 12, 2009), 17, 5, 9);
  ASSERT_TRUE(time.getTimeText(text, true));
  CmTime timeOnly;
  ASSERT_TRUE(timeOnly.parse(text.text())) << text.text();
  EXPECT_EQ(timeOnly.getSeconds(), uint32_t(17 * 3600 + 5 * 60 + 9));  // no date part
  // Keeps the time text, because the next line reuses text for the date.
  CmText both(text);
  date.format(text, 0);
  CmTime full;
  CmText joined(text);
  joined.append(" ").append(both);
  ASSERT_TRUE(full.parse(joined.text())) << joined.text();
  EXPECT_TRUE(full.isEqual(&time));
  EXPECT_FALSE(full.parse("not a time"));
}

TEST(CmTimeAndDate, ValuesCompareStoreAndComeByClassId) {
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so signed handling would make
  // late negative and turn the order round.
  CmTime early(100), late(4000000000u);
  EXPECT_EQ(early.compare(&late), -1);  // unsigned
  EXPECT_EQ(late.hashCode(7), int(4000000000u % 7));
  FMemoryStream io;
  TestArchive writer(io, true);
  ASSERT_TRUE(late.writeBinary(writer));
  ASSERT_TRUE(CmDate(1, 1, 2000).writeBinary(writer));
  // Four bytes for each value and nothing more, so the reader must ask for them in the order they
  // were written.
  EXPECT_EQ(io.getSize(), 8);
  io.seek(0, FBinaryIO::seekFromStart);
  TestArchive reader(io, false);
  CmTime readTime;
  CmDate readDate;
  ASSERT_TRUE(readTime.readBinary(reader));
  ASSERT_TRUE(readDate.readBinary(reader));
  EXPECT_EQ(readTime.getSeconds(), 4000000000u);
  EXPECT_EQ(readDate.getJulianDay(), CmDate::kJulian2000);
  FAttributes attributes;
  ASSERT_TRUE(late.storeState(attributes));
  ASSERT_TRUE(CmDate(1, 1, 2000).storeState(attributes));
  CmTime restored;
  CmDate restoredDate;
  ASSERT_TRUE(restored.restoreState(attributes));
  ASSERT_TRUE(restoredDate.restoreState(attributes));
  EXPECT_EQ(restored.getSeconds(), 4000000000u);
  EXPECT_EQ(restoredDate.getJulianDay(), CmDate::kJulian2000);
  FAttributes empty;
  EXPECT_FALSE(restored.restoreState(empty));

  CmTime::registerHostClasses();
  auto* time = static_cast<CmTimeInterface*>(createHostObject(CmTime::kClassId));
  auto* date = static_cast<CmDateInterface*>(createHostObject(CmDate::kClassId));
  ASSERT_NE(time, nullptr);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(time->getDate(nullptr), int32_t(0x80070057u));
  // An object of the wrong class is refused with the same code as null, E_INVALIDARG.
  EXPECT_EQ(time->getDate(time), int32_t(0x80070057u));
  EXPECT_EQ(time->getDate(date), kResultOk);
  int32_t year = 0;
  date->getYear(year);
  EXPECT_EQ(year, 1901);
  char text[128];
  EXPECT_EQ(date->format(0, text), kResultOk);
  time->releaseThunk();
  date->releaseThunk();
}

TEST(CmTime, AVariantHoldingATimeReadsAsDateAndTimeOfDay) {
  registerFrameworkControls();
  ZoneScope zone(0, false);
  CmTime time(CmDate(24, 12, 2009), 17, 5, 9);
  // Declared after time and so destroyed before it, while the stack object it was given still
  // exists.
  CmVariant variant;
  variant.setObject(static_cast<CmObject*>(&time));
  CmText text, date, clock;
  ASSERT_TRUE(variant.toText(text));
  time.getDate().format(date, 0);
  time.getTimeText(clock, false);
  EXPECT_STREQ(text.text(), (CmText(date).append(" ").append(clock)).text());
  // The time is 17:05:09, so ":09" could come only from the seconds.
  EXPECT_EQ(std::string(text.text()).find(":09"), std::string::npos);  // no seconds
}

}  // namespace time_date_tests
