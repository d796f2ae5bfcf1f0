/*
 * Keeps a date as a Julian day number and a moment as unsigned universal seconds counted from day
 * kJulian1901, and converts both to and from calendar parts, locale text, archives and the host's
 * interfaces. CmDate works through toJulian, which answers 0 for an invalid date, and fromJulian.
 * CmTime adds the zone offset on the way in and takes it off in toLocal, with an hour's correction
 * when isSummerTime finds the moment in the summer period. The zone in gZone is shared by all
 * moments, so changing it changes the local time that existing ones give.
 */
#include "framework/controls/TimeDate.h"

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/base/OwnInterface.h"
#include "framework/base/Persistence.h"
#include "framework/base/Text.h"

const FUID CmDateInterface::kIid(0x6C1F2A40, 0x3B7E4D11, 0x9A52C0DE, 0x1D8E7F30);
const FUID CmDate::kClassId(0x6C1F2A41, 0x3B7E4D11, 0x9A52C0DE, 0x1D8E7F30);
const FUID CmTimeInterface::kIid(0x6C1F2A42, 0x3B7E4D11, 0x9A52C0DE, 0x1D8E7F30);
const FUID CmTime::kClassId(0x6C1F2A43, 0x3B7E4D11, 0x9A52C0DE, 0x1D8E7F30);

namespace {

constexpr FResult kInvalidArgument = int32_t(0x80070057u);  // E_INVALIDARG

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthsUpper[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                      "MAY",     "JUNE",     "JULY",      "AUGUST",
                                      "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* const kWeekdays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};
const char* const kWeekdaysUpper[7] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                                       "FRIDAY", "SATURDAY", "SUNDAY"};
const int kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int kFirstDayOfMonth[12] = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

struct Zone {
  std::atomic<bool> custom{false};
  std::atomic<int32_t> offset{0};
  std::atomic<bool> daylight{false};
};
Zone gZone;

// Compared from the last name back to the first, in capitals.
int findUpper(const char* name, const char* const* names, int count) {
  if (!name) return 0;
  char upper[32];
  size_t length = std::strlen(name);
  // Keeps the capitals and the final zero, which the loop copies too, within upper. The longest
  // name has 9 letters, so no possible match is lost.
  if (length >= sizeof upper) return 0;
  for (size_t i = 0; i <= length; ++i) upper[i] = char(std::toupper(uint8_t(name[i])));
  for (int i = count - 1; i >= 0; --i)
    if (std::strcmp(upper, names[i]) == 0) return i + 1;
  return 0;
}

// The locale of the program's language with the default sublanguage.
LCID textLocale() { return MAKELCID(uint16_t(getLangId(getLanguageIndex()) | 0x400), SORT_DEFAULT); }

bool readVariantDate(const char* text, ULONG flags, SYSTEMTIME& result) {
  if (!text) return false;
  // One element more than the conversions may fill, so a text cut at 100 characters still ends in
  // zero.
  wchar_t wide[101] = {};
  if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 100) && text[0]) {
    // Longer than 100 characters: the first 100.
    MultiByteToWideChar(CP_ACP, 0, text, 100, wide, 100);
  }
  DATE date = 0;
  if (FAILED(VarDateFromStr(wide, textLocale(), flags, &date))) return false;
  return VariantTimeToSystemTime(date, &result) != 0;
}

// An interface getter's answer.
FResult reply(int32_t& out, int value) {
  out = value;
  return kResultOk;
}

template <class T>
int compareUnsigned(T a, T b) {
  return a == b ? 0 : (a > b ? 1 : -1);
}

FUnknown* createDate() {
  auto* date = new (std::nothrow) CmDate;
  return date ? static_cast<CmDateInterface*>(date) : nullptr;
}

FUnknown* createTime() {
  auto* time = new (std::nothrow) CmTime;
  return time ? static_cast<CmTimeInterface*>(time) : nullptr;
}

}  // namespace

// ---- CmDate

CM_REGISTER_CLASS(CmDate, CmObject, 0);

const CmDate& CmDate::reference() {
  static const CmDate date(kJulian1901);
  return date;
}

// Counts on from 31 December of the year before: day 60 of 2000 is 2451544 + 60, which is 29
// February. The day is not checked against the year's length, so 0 or 367 falls in a neighbouring
// year. For year 0 the count starts at kJulian1901, with 0 as that day itself.
CmDate CmDate::fromDayOfYear(int dayOfYear, int year) {
  if (year == 0) return CmDate(kJulian1901 + dayOfYear);
  if (year >= 1 && year <= 100) year += 1900;
  int32_t lastOfYearBefore = toJulian(31, 12, year - 1);
  return CmDate(lastOfYearBefore ? lastOfYearBefore + dayOfYear : 0);
}

// Counts years from March, so that a leap day comes last and needs no special case. 1 January 2000
// becomes month 10 of 1999: 693960 + 36159 + 306 + 1 + 1721119 = 2451545.
int32_t CmDate::toJulian(int day, int month, int year) {
  // Has to precede the validity check: 0 passes the leap rule but 1900 does not, so 29 February
  // must be judged on the full year.
  if (year < 100) year += 1900;
  if (!isValidDate(day, month, year)) return 0;
  int m;
  if (month > 2) {
    m = month - 3;
  } else {
    m = month + 9;
    year -= 1;
  }
  int64_t c = year / 100;
  int64_t ya = year % 100;
  return int32_t((146097 * c) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + day + 1721119);
}

// The reverse of toJulian: takes off centuries, then years, then months of a year that starts in
// March. 2451545 gives century 19, y 99, m 10 and day 1; as m is not below 10, that is January of
// the following year, 2000.
void CmDate::fromJulian(int& month, int& day, int& year) const {
  int64_t j = 4 * (int64_t(julianDay_) - 1721119) - 1;
  int64_t century = j / 146097;
  int64_t d = (j - 146097 * century) / 4;
  j = 4 * d + 3;
  int64_t y = j / 1461;
  d = (j - 1461 * y + 4) / 4;
  int64_t m5 = 5 * d - 3;
  int64_t m = m5 / 153;
  day = int((m5 % 153 + 5) / 5);
  year = int(100 * century + y);
  if (m < 10) {
    month = int(m + 3);
  } else {
    month = int(m - 9);
    year += 1;
  }
}

int CmDate::getDay() const {
  int month, day, year;
  fromJulian(month, day, year);
  return day;
}

int CmDate::getMonth() const {
  int month, day, year;
  fromJulian(month, day, year);
  return month;
}

int CmDate::getYear() const {
  int month, day, year;
  fromJulian(month, day, year);
  return year;
}

bool CmDate::isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int CmDate::daysInMonth(int month, int year) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDaysPerMonth[month - 1];
}

bool CmDate::isValidDate(int day, int month, int year) {
  return day > 0 && month >= 1 && month <= 12 && day <= daysInMonth(month, year);
}

int CmDate::getFirstDayOfMonth(int month) const {
  if (month < 1 || month > 12) return 0;
  // The table is for common years; from March on, a leap year is one day later. 1 March 2000 gives
  // 61.
  return kFirstDayOfMonth[month - 1] + (month > 2 && isLeapYear() ? 1 : 0);
}

int CmDate::getDayOfYear() const {
  int month, day, year;
  fromJulian(month, day, year);
  return getFirstDayOfMonth(month) + day - 1;
}

int CmDate::monthFromName(const char* name) { return findUpper(name, kMonthsUpper, 12); }
int CmDate::weekdayFromName(const char* name) { return findUpper(name, kWeekdaysUpper, 7); }
const char* CmDate::getMonthName(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : nullptr;
}
const char* CmDate::getWeekdayName(int weekday) {
  return weekday >= 1 && weekday <= 7 ? kWeekdays[weekday - 1] : nullptr;
}

CmDate CmDate::previousWeekday(int weekday) const {
  if (weekday < 1 || weekday > 7) return CmDate();
  // The remainder by 7 is 0 on a Monday, while weekdays count from 1. The result lies 1 to 7 days
  // back, never on the day itself: from Saturday 1 January 2000 (remainder 5), weekday 7 goes back
  // 6 days to 26 December and weekday 6 a full week.
  return CmDate(julianDay_ - ((julianDay_ % 7 - weekday + 7) % 7 + 1));
}

bool CmDate::setDay(int day) {
  int month, oldDay, year;
  fromJulian(month, oldDay, year);
  if (day == 0 || day > daysInMonth(month, year)) return false;
  julianDay_ = toJulian(day, month, year);
  return true;
}

bool CmDate::setMonth(int month) {
  if (month < 1 || month > 12) return false;
  int oldMonth, day, year;
  fromJulian(oldMonth, day, year);
  julianDay_ = toJulian(day, month, year);
  return true;
}

// Refuses, with the date unchanged, when the new year lacks the day: 29 February 2000 cannot move
// to 2001. Years below 100 land in the 1900s through toJulian.
bool CmDate::setYear(int year) {
  int month, day, oldYear;
  fromJulian(month, day, oldYear);
  int32_t julian = toJulian(day, month, year);
  if (!julian) return false;
  julianDay_ = julian;
  return true;
}

void CmDate::setTodayLocal() {
  time_t now = std::time(nullptr);
  std::tm* local = std::localtime(&now);
  if (!local) {
    now = 1;
    local = std::localtime(&now);
  }
  if (local) julianDay_ = toJulian(local->tm_mday, local->tm_mon + 1, local->tm_year + 1900);
}

bool CmDate::parse(const char* text) {
  SYSTEMTIME read;
  if (!readVariantDate(text, VAR_DATEVALUEONLY, read)) return false;
  julianDay_ = toJulian(read.wDay, read.wMonth, read.wYear);
  return true;
}

bool CmDate::format(CmTextBase& text, int style) const {
  int month, day, year;
  fromJulian(month, day, year);
  SYSTEMTIME date = {};
  date.wYear = WORD(year);
  date.wMonth = WORD(month);
  date.wDay = WORD(day);
  char buffer[100];
  int length = GetDateFormatA(textLocale(), style == 1 ? DATE_LONGDATE : DATE_SHORTDATE, &date,
                              nullptr, buffer, sizeof buffer);
  // Windows refuses dates outside its range, such as years before 1601; the caller's text then
  // stays as it was.
  if (length < 1) return false;
  text.assign(buffer);
  return true;
}

FResult FW_COMCALL CmDate::queryInterface(const FUID& id, void** object) {
  return answerOwnInterface<CmDateInterface>(*this, this, id, object);
}

FResult FW_COMCALL CmDate::getDay(int32_t& day) { return reply(day, getDay()); }
FResult FW_COMCALL CmDate::getMonth(int32_t& month) { return reply(month, getMonth()); }
FResult FW_COMCALL CmDate::getYear(int32_t& year) { return reply(year, getYear()); }
FResult FW_COMCALL CmDate::setToday() {
  setTodayLocal();
  return kResultOk;
}
FResult FW_COMCALL CmDate::format(int32_t style, char text[128]) {
  CmText formatted;
  if (!text || !format(formatted, style)) return kResultFalse;
  std::snprintf(text, 128, "%s", formatted.text());
  return kResultOk;
}

bool CmDate::isEqual(const CmObject* other) const {
  if (other && other->isKindOf("CmDate"))
    return static_cast<const CmDate*>(other)->julianDay_ == julianDay_;
  return CmObject::isEqual(other);
}

int CmDate::compare(const CmObject* other) const {
  if (other && other->isKindOf("CmDate"))
    return compareUnsigned(uint32_t(julianDay_), uint32_t(static_cast<const CmDate*>(other)->julianDay_));
  return CmObject::compare(other);
}

int CmDate::hashCode(int buckets) const {
  return buckets > 0 ? int(uint32_t(julianDay_) % uint32_t(buckets)) : 0;
}

bool CmDate::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->readInt32(julianDay_);
}

bool CmDate::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->writeInt32(julianDay_);
}

bool CmDate::storeState(FAttributeStore& attributes) {
  return attributes.setInt("Julian", julianDay_);
}

bool CmDate::restoreState(FAttributeStore& attributes) {
  int32_t value = 0;
  if (!attributes.getInt32("Julian", value)) return false;
  julianDay_ = value;
  return true;
}

// ---- CmTime

CM_REGISTER_CLASS(CmTime, CmObject, 0);

// custom is stored last, so a thread that sees it turn true also finds the offset and the daylight
// switch in place.
void CmTime::setTimeZone(int32_t offset, bool daylight) {
  gZone.offset.store(offset);
  gZone.daylight.store(daylight);
  gZone.custom.store(true);
}

void CmTime::useSystemTimeZone() { gZone.custom.store(false); }

// Seconds to add to local standard time to reach universal time, the sign _timezone uses: 18000
// for a zone five hours behind. _tzset first takes up the current system setting.
int32_t CmTime::zoneOffset() {
  if (gZone.custom.load()) return gZone.offset.load();
  _tzset();
  return int32_t(_timezone);
}

bool CmTime::zoneHasDaylight() {
  if (gZone.custom.load()) return gZone.daylight.load();
  _tzset();
  return _daylight != 0;
}

// A clock time without a day: it lies on kJulian1901, moved by the offset, and no summer hour is
// taken off. toLocal removes the same offset again.
CmTime::CmTime(int hour, int minute, int second)
    : seconds_(uint32_t(hour * 3600 + minute * 60 + second + zoneOffset())) {}

// makeTime reads the clock as standard time. In the summer period the clock is an hour ahead, so
// that hour comes off: with offset 18000 and daylight on, 12:00 on 1 July 2000 is first 17:00
// universal, then 16:00, and toLocal turns it back into 12:00.
CmTime::CmTime(const CmDate& date, int hour, int minute, int second)
    : seconds_(makeTime(date, hour, minute, second).seconds_) {
  if (isSummerTime()) seconds_ -= 3600;
}

CmTime::CmTime(const CmDate& date, const CmTime& time)
    : CmTime(date, time.getHour(), time.getMinute(), int(time.seconds_ % 60)) {}

// Leaves summer time out on purpose of its callers: isSummerTime builds its limits here, so a
// correction at this point would recurse without end.
CmTime CmTime::makeTime(const CmDate& date, int hour, int minute, int second) {
  int64_t days = int64_t(date.getJulianDay()) - CmDate::reference().getJulianDay();
  int64_t seconds = ((days * 24 + hour) * 60 + minute) * 60 + second + zoneOffset();
  return CmTime(uint32_t(uint64_t(seconds)));  // wraps in 2037, as stored values expect
}

// Stores the wall clock only, in the form of CmTime(hour, minute, second), without today's date.
void CmTime::setNowLocal() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  seconds_ = uint32_t(now.wHour * 3600 + now.wMinute * 60 + now.wSecond + zoneOffset());
}

// The limits are universal moments made from standard time, as seconds_ is. The period starts at
// 2:00 and ends at 1:00 standard time, which is 2:00 on the summer clock. In 2000 it runs from 2
// April (31 March goes back to Sunday the 26th, plus 7 days) to 29 October. These calendar rules
// are the same for every zone; the zone supplies only its offset and the daylight switch.
bool CmTime::isSummerTime() const {
  if (!zoneHasDaylight()) return false;
  int year = CmDate(CmDate::kJulian1901 + int32_t(seconds_ / 86400)).getYear();
  CmDate start;
  if (year == 1974)
    start = CmDate(6, 1, 1974);
  else if (year == 1975)
    start = CmDate(23, 2, 1975);
  else if (year <= 1986)
    start = CmDate(30, 4, year).previousWeekday(7);
  else
    start = CmDate(31, 3, year).previousWeekday(7).addDays(7);
  CmDate end = CmDate(31, 10, year).previousWeekday(7);
  return makeTime(start, 2, 0, 0).seconds_ <= seconds_ && seconds_ < makeTime(end, 1, 0, 0).seconds_;
}

// The result holds local seconds, fit for the raw getters and for dividing into days; calling
// getHour on it would apply the offset twice.
CmTime CmTime::toLocal() const {
  // Summer time is judged on the universal moment, the form its boundaries are made in.
  uint32_t local = seconds_ - uint32_t(zoneOffset());
  if (isSummerTime()) local += 3600;
  return CmTime(local);
}

CmDate CmTime::getDate() const {
  return CmDate(int32_t(toLocal().seconds_ / 86400) + CmDate::kJulian1901);
}

int CmTime::getHour() const { return toLocal().getRawHour(); }
int CmTime::getMinute() const { return toLocal().getRawMinute(); }

bool CmTime::getTimeText(CmTextBase& text, bool withSeconds) const {
  SYSTEMTIME time = {};
  time.wYear = 2000;
  time.wMonth = 1;
  time.wDay = 1;
  time.wHour = WORD(getHour());
  time.wMinute = WORD(getMinute());
  time.wSecond = WORD(getSecond());
  // Zeroed, so that a failed call gives an empty text. The date fields set above are filler, since
  // only the time is formatted.
  char buffer[100] = {};
  GetTimeFormatA(textLocale(), withSeconds ? 0 : TIME_NOSECONDS, &time, nullptr, buffer,
                 sizeof buffer);
  text.assign(buffer);
  return true;
}

bool CmTime::parse(const char* text) {
  SYSTEMTIME read;
  if (!readVariantDate(text, 0, read)) return false;
  // 30 December 1899 is day zero of OLE dates, which is what a text holding only a time yields; it
  // becomes a clock time without a day.
  if (read.wYear == 1899 && read.wMonth == 12 && read.wDay == 30)
    *this = CmTime(read.wHour, read.wMinute, read.wSecond);
  else
    *this = CmTime(CmDate(read.wDay, read.wMonth, read.wYear), read.wHour, read.wMinute,
                   read.wSecond);
  return true;
}

FResult FW_COMCALL CmTime::queryInterface(const FUID& id, void** object) {
  return answerOwnInterface<CmTimeInterface>(*this, this, id, object);
}

FResult FW_COMCALL CmTime::getHour(int32_t& hour) { return reply(hour, getHour()); }
FResult FW_COMCALL CmTime::getMinute(int32_t& minute) { return reply(minute, getMinute()); }
FResult FW_COMCALL CmTime::getSecond(int32_t& second) { return reply(second, getSecond()); }
FResult FW_COMCALL CmTime::setNow() {
  setNowLocal();
  return kResultOk;
}
FResult FW_COMCALL CmTime::getDate(FUnknown* date) {
  void* object = nullptr;
  if (!date || date->queryInterface(FUID(), &object) != kResultOk || !object)
    return kInvalidArgument;
  auto* cm = static_cast<CmObject*>(object);
  // The queried pointer is taken for a CmObject as it stands; this check of its kind is what
  // permits the cast to CmDate below.
  if (!cm->isKindOf("CmDate")) return kInvalidArgument;
  static_cast<CmDate*>(cm)->setJulianDay(getDate().getJulianDay());
  return kResultOk;
}

bool CmTime::isEqual(const CmObject* other) const {
  if (other && other->isKindOf("CmTime"))
    return static_cast<const CmTime*>(other)->seconds_ == seconds_;
  return CmObject::isEqual(other);
}

int CmTime::compare(const CmObject* other) const {
  if (other && other->isKindOf("CmTime"))
    return compareUnsigned(seconds_, static_cast<const CmTime*>(other)->seconds_);
  return CmObject::compare(other);
}

int CmTime::hashCode(int buckets) const {
  // Equal moments share a bucket, and the unsigned remainder stays within 0 to buckets - 1.
  return buckets > 0 ? int(seconds_ % uint32_t(buckets)) : 0;
}

bool CmTime::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->readUInt32(seconds_);
}

bool CmTime::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->writeUInt32(seconds_);
}

bool CmTime::storeState(FAttributeStore& attributes) {
  // Widened to 64 bits, since a count above 2147483647 would turn negative in a signed 32-bit
  // value.
  return attributes.setInt("Seconds", int64_t(seconds_));
}

bool CmTime::restoreState(FAttributeStore& attributes) {
  int64_t value = 0;
  if (!attributes.getInt64("Seconds", value)) return false;
  seconds_ = uint32_t(value);
  return true;
}

// Ties each class id to its factory, so it has to run before the host asks for either class by id.
void CmTime::registerHostClasses() {
  registerClass(CmTime::kClassId, &createTime);
  registerClass(CmDate::kClassId, &createDate);
}
