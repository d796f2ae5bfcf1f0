// CmDate: a calendar day as its Julian day number. CmTime: a point in time as seconds since
// 1 January 1901 in universal time, with a daylight-saving rule for the local form. Both are
// small framework objects with COM-style interfaces (CmDateInterface, CmTimeInterface) and
// texts in the locale of the program's language.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class CmTextBase;

class CmDateInterface : public FUnknown {
 public:
  static const FUID kIid;
  virtual FResult FW_COMCALL getDay(int32_t& day) = 0;
  virtual FResult FW_COMCALL getMonth(int32_t& month) = 0;
  virtual FResult FW_COMCALL getYear(int32_t& year) = 0;
  virtual FResult FW_COMCALL setToday() = 0;
  // style 0 short, 1 long; 1 when the text cannot be made.
  virtual FResult FW_COMCALL format(int32_t style, char text[128]) = 0;

 protected:
  ~CmDateInterface() = default;
};

class CmDate : public CmObject, public CmDateInterface {
  CM_CLASS(CmDate, CmObject)
 public:
  static const FUID kClassId;
  static constexpr int32_t kJulian1901 = 2415386;  // 1 January 1901
  static constexpr int32_t kJulian2000 = 2451545;

  CmDate() = default;
  explicit CmDate(int32_t julianDay) : julianDay_(julianDay) {}
  CmDate(const CmDate& other) : CmObject(), CmDateInterface(), julianDay_(other.julianDay_) {}
  CmDate& operator=(const CmDate& other) {
    julianDay_ = other.julianDay_;
    return *this;
  }
  CmDate(int day, int month, int year) : julianDay_(toJulian(day, month, year)) {}
  CmDate(int day, const char* monthName, int year)
      : julianDay_(toJulian(day, monthFromName(monthName), year)) {}
  // Year 0: a day count from 1 January 1901; 1 to 100 count from 1900; else the year itself.
  static CmDate fromDayOfYear(int dayOfYear, int year);
  CmObject* clone() const override { return new CmDate(*this); }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  FResult FW_COMCALL getDay(int32_t& day) override;
  FResult FW_COMCALL getMonth(int32_t& month) override;
  FResult FW_COMCALL getYear(int32_t& year) override;
  FResult FW_COMCALL setToday() override;
  FResult FW_COMCALL format(int32_t style, char text[128]) override;

  int32_t getJulianDay() const { return julianDay_; }
  void setJulianDay(int32_t day) { julianDay_ = day; }
  bool isEmpty() const { return julianDay_ == 0; }
  void fromJulian(int& month, int& day, int& year) const;
  int getDay() const;
  int getMonth() const;
  int getYear() const;
  bool isLeapYear() const { return isLeapYear(getYear()); }
  int getDayOfYear() const;
  const char* getMonthName() const { return getMonthName(getMonth()); }
  int getWeekday() const { return julianDay_ % 7 + 1; }  // 1 Monday .. 7 Sunday
  const char* getWeekdayName() const { return getWeekdayName(getWeekday()); }
  int getFirstDayOfMonth() const { return getFirstDayOfMonth(getMonth()); }
  int getFirstDayOfMonth(int month) const;  // day of the year; 0 outside 1-12

  CmDate addDays(int32_t n) const { return CmDate(julianDay_ + n); }
  CmDate subtract(const CmDate& other) const { return CmDate(julianDay_ - other.julianDay_); }
  // The nearest date strictly before this one on that weekday; empty for one outside 1-7.
  CmDate previousWeekday(int weekday) const;
  CmDate previousWeekdayByName(const char* name) const {
    return previousWeekday(weekdayFromName(name));
  }
  bool setDay(int day);
  bool setMonth(int month);  // the date becomes empty when the day does not exist then
  bool setYear(int year);
  void setTodayLocal();

  bool parse(const char* text);
  bool format(CmTextBase& text, int style) const;

  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  int hashCode(int buckets) const override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;    // "Julian"
  bool restoreState(FAttributeStore& attributes) override;

  // A year below 100 gets 1900 added; 0 for a day that does not exist.
  static int32_t toJulian(int day, int month, int year);
  static bool isLeapYear(int year);
  static int daysInMonth(int month, int year);
  static bool isValidDate(int day, int month, int year);
  static int monthFromName(const char* name);  // any case; 0 when none matches
  static int weekdayFromName(const char* name);
  static const char* getMonthName(int month);      // null outside 1-12
  static const char* getWeekdayName(int weekday);  // null outside 1-7
  // 1 January 1901, the reference of CmTime.
  static const CmDate& reference();

 private:
  int32_t julianDay_ = 0;
};

class CmTimeInterface : public FUnknown {
 public:
  static const FUID kIid;
  virtual FResult FW_COMCALL getHour(int32_t& hour) = 0;
  virtual FResult FW_COMCALL getMinute(int32_t& minute) = 0;
  virtual FResult FW_COMCALL getSecond(int32_t& second) = 0;
  virtual FResult FW_COMCALL setNow() = 0;
  // E_INVALIDARG when date is missing or no CmDate.
  virtual FResult FW_COMCALL getDate(FUnknown* date) = 0;

 protected:
  ~CmTimeInterface() = default;
};

class CmTime : public CmObject, public CmTimeInterface {
  CM_CLASS(CmTime, CmObject)
 public:
  static const FUID kClassId;

  CmTime() = default;
  explicit CmTime(uint32_t seconds) : seconds_(seconds) {}
  CmTime(const CmTime& other) : CmObject(), CmTimeInterface(), seconds_(other.seconds_) {}
  CmTime& operator=(const CmTime& other) {
    seconds_ = other.seconds_;
    return *this;
  }
  // A time of day: hour * 3600 + minute * 60 + second + the zone offset.
  CmTime(int hour, int minute, int second);
  // A local moment: makeTime, then an hour less in summer time.
  CmTime(const CmDate& date, int hour, int minute, int second);
  CmTime(const CmDate& date, const CmTime& time);
  CmObject* clone() const override { return new CmTime(*this); }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  FResult FW_COMCALL getHour(int32_t& hour) override;
  FResult FW_COMCALL getMinute(int32_t& minute) override;
  FResult FW_COMCALL getSecond(int32_t& second) override;
  FResult FW_COMCALL setNow() override;
  FResult FW_COMCALL getDate(FUnknown* date) override;

  // No summer-time correction; the seconds wrap in 2037.
  static CmTime makeTime(const CmDate& date, int hour, int minute, int second);

  uint32_t getSeconds() const { return seconds_; }
  void setSeconds(uint32_t seconds) { seconds_ = seconds; }
  // Only the time of day (the date is not included).
  void setNowLocal();
  CmTime toLocal() const;
  CmDate getDate() const;
  int getHour() const;
  int getMinute() const;
  int getSecond() const { return int(seconds_ % 60); }
  int getRawHour() const { return int(seconds_ % 86400 / 3600); }
  int getRawMinute() const { return int(seconds_ % 86400 % 3600 / 60); }
  int getRawSecond() const { return int(seconds_ % 86400 % 3600 % 60); }
  bool getTimeText(CmTextBase& text, bool withSeconds) const;
  bool parse(const char* text);
  bool isSummerTime() const;

  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  int hashCode(int buckets) const override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;  // "Seconds"
  bool restoreState(FAttributeStore& attributes) override;

  // The runtime library's zone: seconds to add to local standard time for universal time, and
  // its daylight-saving flag. Tests set their own; useSystemTimeZone goes back to the library's.
  static void setTimeZone(int32_t offset, bool daylight);
  static void useSystemTimeZone();
  static int32_t zoneOffset();
  static bool zoneHasDaylight();

  // Registers both classes with the host class registry.
  static void registerHostClasses();

 private:
  uint32_t seconds_ = 0;
};
