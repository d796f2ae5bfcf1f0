// USecondsValue: a number of seconds shown as a CmTime text. UDateValue: a Julian day number
// shown as a CmDate text (1 January 1601 to 31 December 32767).
#pragma once

#include "framework/views/values/ValueKinds.h"

class CmDate;

class USecondsValue : public UIntValue {
  CM_CLASS(USecondsValue, UIntValue)
 public:
  explicit USecondsValue(int32_t format = 0) : UIntValue(0, 0x7FFFFFFF), format_(format) {}
  USecondsValue(const USecondsValue& other) = default;
  CmObject* clone() const override { return new USecondsValue(*this); }

  int32_t getFormat() const { return format_; }
  void setFormat(int32_t format);
  void getText(CmTextBase& text) override;
  void setText(const char* text) override;  // texts CmTime rejects change nothing

 private:
  int32_t format_;
};

class UDateValue : public UIntValue {
  CM_CLASS(UDateValue, UIntValue)
 public:
  static constexpr int32_t kFirstDay = 2305814;   // 1 January 1601
  static constexpr int32_t kLastDay = 13689325;   // 31 December 32767

  explicit UDateValue(int32_t format = 0);  // today
  UDateValue(const UDateValue& other) = default;
  CmObject* clone() const override { return new UDateValue(*this); }

  int32_t getFormat() const { return format_; }
  void setFormat(int32_t format);
  void setDate(const CmDate& date);
  void getText(CmTextBase& text) override;
  void setText(const char* text) override;  // texts CmDate rejects change nothing

 private:
  int32_t format_;
};
