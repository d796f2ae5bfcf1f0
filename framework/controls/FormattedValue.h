// UFormatedValue: an integer value shown in one of a fixed set of formats. The formatting
// functions it uses serve other code directly (byte sizes, clock times, durations in words,
// dates with times, the name of a copy). Buffers take their size; texts are terminated.
#pragma once

#include <cstdint>

#include "framework/views/values/ValueKinds.h"

class CmTime;

class UFormatedValue : public UIntValue {
  CM_CLASS(UFormatedValue, UIntValue)
 public:
  enum Kind {
    kAsNumber = -1,
    kSampleRate = 0,   // 44100 gives 44.100 kHz
    kChannels = 1,     // Mono, Stereo, 6 Channels
    kBitDepth = 2,     // 24 bit, 32 bit float
    kBitRate = 3,      // 128000 gives 128 kBit/s
    kByteSize = 4,     // 1536 gives 1.50 KB
    kDateTime = 5,     // seconds as date and time
    kDuration = 6,     // 3725 gives 1 hour, 2 minutes
  };

  // Kind 5 takes the whole 32-bit range whatever is given.
  UFormatedValue(int32_t kind = kAsNumber, int32_t min = 0, int32_t max = 1);
  UFormatedValue(const UFormatedValue& other) = default;
  CmObject* clone() const override { return new UFormatedValue(*this); }

  int32_t getKind() const { return kind_; }
  void getText(CmTextBase& text) override;
  // Kind 5: a time text (an unreadable one writes the unchanged value); other kinds: a number
  // with operators.
  void setText(const char* text) override;
  // Kind 5 only: the value's seconds into time.
  bool getTime(CmTime& time) const;

 private:
  int32_t kind_;
};

char* formatValueText(char* buffer, int size, int64_t value, int kind);
void formatValueToText(CmTextBase& text, int64_t value, int kind);
// "1024 Bytes", "1.00 KB" … up to GB (sizes beyond 1024 GB stay in GB).
char* formatByteSize(char* buffer, int size, double bytes);
// units 0: none; 1: " h", " m" or " s" after the largest unit shown; 2: its word.
char* formatClockTime(char* buffer, int size, int32_t seconds, bool padded, int units);
char* formatClockTimeHMS(char* buffer, int size, int32_t seconds, bool padded);
void formatDurationWords(CmTextBase& text, int32_t seconds, bool dropSeconds);
void formatDateTime(CmTextBase& text, uint32_t seconds);
// unit 0 hour, 1 minute, 2 second (translated); other units "".
const char* unitWord(int unit, bool singular);
// Pattern → Pattern Copy → Pattern Copy 2 → Pattern Copy 3.
void makeCopyName(CmTextBase& text);
