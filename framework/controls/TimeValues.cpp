/*
 * Converts between stored integers and time or date text. A temporary CmTime or CmDate does the
 * formatting and parsing, while the inherited integer value keeps the result.
 */
#include "framework/controls/TimeValues.h"

#include "framework/base/MetaClass.h"
#include "framework/controls/TimeDate.h"

CM_REGISTER_CLASS(USecondsValue, UIntValue, 0);
CM_REGISTER_CLASS(UDateValue, UIntValue, 0);

namespace {
// A negative day number becomes the largest int32, which lies above kLastDay instead of below
// kFirstDay.
int32_t storedDay(int32_t julianDay) { return julianDay < 0 ? 0x7FFFFFFF : julianDay; }
}  // namespace

void USecondsValue::setFormat(int32_t format) {
  if (format == format_) return;
  format_ = format;
  changed(kHintChanged);
}

void USecondsValue::getText(CmTextBase& text) {
  CmTime(uint32_t(value_)).getTimeText(text, true);
}

void USecondsValue::setText(const char* text) {
  CmTime time;
  // The mask drops the top bit so that the unsigned seconds fit the range 0 to 0x7FFFFFFF;
  // 0x80000005 would be stored as 5.
  if (text && time.parse(text)) writeValue(int32_t(time.getSeconds() & 0x7FFFFFFF));
}

UDateValue::UDateValue(int32_t format) : UIntValue(kFirstDay, kLastDay), format_(format) {
  CmDate today;
  today.setTodayLocal();
  setValue(today.getJulianDay());
  setStepExact(true);
}

void UDateValue::setFormat(int32_t format) {
  if (format == format_) return;
  format_ = format;
  changed(kHintChanged);
}

void UDateValue::setDate(const CmDate& date) { setValue(storedDay(date.getJulianDay())); }

void UDateValue::getText(CmTextBase& text) { CmDate(value_).format(text, format_); }

void UDateValue::setText(const char* text) {
  CmDate date;
  if (text && date.parse(text)) writeValue(storedDay(date.getJulianDay()));
}
