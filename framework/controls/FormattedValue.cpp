/*
 * Turns integer values into display text by kind: numbers, rates, channel counts, byte sizes,
 * durations and dates. UFormatedValue holds the value and its kind and leaves the formatting to
 * formatValueToText, which shares the kinds with formatValueText: dates and durations are built as
 * text objects, the others in a character buffer, and each function calls the other for the kinds
 * it does not build itself. The clock-time formatters and makeCopyName, which numbers copied
 * names, stand apart from that path.
 */
#include "framework/controls/FormattedValue.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/controls/TimeDate.h"

CM_REGISTER_CLASS(UFormatedValue, UIntValue, 0);

UFormatedValue::UFormatedValue(int32_t kind, int32_t min, int32_t max)
    : UIntValue(kind == kDateTime ? INT32_MIN : min, kind == kDateTime ? INT32_MAX : max),
      kind_(kind) {}

void UFormatedValue::getText(CmTextBase& text) { formatValueToText(text, value_, kind_); }

void UFormatedValue::setText(const char* text) {
  if (kind_ != kDateTime) {
    UIntValue::setText(text);
    return;
  }
  CmTime time{uint32_t(value_)};
  // Null or unreadable text writes the present value again, so the date does not change.
  if (text && time.parse(text))
    writeValue(int32_t(time.getSeconds()));
  else
    writeValue(value_);
}

bool UFormatedValue::getTime(CmTime& time) const {
  if (kind_ != kDateTime) return false;
  time.setSeconds(uint32_t(value_));
  return true;
}

const char* unitWord(int unit, bool singular) {
  static const char* const kWords[3][2] = {
      {"hours", "hour"}, {"minutes", "minute"}, {"seconds", "second"}};
  // Units are 0 for hours, 1 for minutes and 2 for seconds; another index gives an empty word.
  if (unit < 0 || unit > 2) return "";
  return translateText(kWords[unit][singular ? 1 : 0]);
}

char* formatByteSize(char* buffer, int size, double bytes) {
  static const char* const kUnits[] = {"Bytes", "KB", "MB", "GB"};
  int step = 0;
  // The comparison is strict and stops at GB: 1024 stays "1024 Bytes", 1536 becomes "1.50 KB", and
  // 5120 GB is not scaled further.
  while (bytes > 1024 && step < 3) {
    bytes /= 1024;
    ++step;
  }
  if (step == 0)
    std::snprintf(buffer, size_t(size), "%d %s", int(truncateToInt32(bytes)),
                  translateText(kUnits[0]));
  else
    std::snprintf(buffer, size_t(size), "%.2f %s", bytes, translateText(kUnits[step]));
  return buffer;
}

char* formatClockTime(char* buffer, int size, int32_t seconds, bool padded, int units) {
  // Leading zero parts are left out: 3725 gives "1:02:05", 65 gives "1:05" and 5 gives "5". The
  // largest part shown selects the unit, so 65 with units 1 reads "1:05 m".
  const int h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  int written;
  int largest, number;
  if (h) {
    written = std::snprintf(buffer, size_t(size), padded ? "%.2d:%.2d:%.2d" : "%d:%.2d:%.2d", h, m, s);
    largest = 0;
    number = h;
  } else if (m) {
    written = std::snprintf(buffer, size_t(size), padded ? "%.2d:%.2d" : "%d:%.2d", m, s);
    largest = 1;
    number = m;
  } else {
    written = std::snprintf(buffer, size_t(size), padded ? "%.2d" : "%d", s);
    largest = 2;
    number = s;
  }
  // snprintf answers the length it wanted to write; if that does not fit, there is no room for a
  // unit and the truncated text is returned.
  if (units == 0 || written < 0 || written >= size) return buffer;
  static const char* const kLetters[] = {"h", "m", "s"};
  const char* unit = units == 1 ? kLetters[largest] : unitWord(largest, number == 1);
  std::snprintf(buffer + written, size_t(size - written), " %s", unit);
  return buffer;
}

char* formatClockTimeHMS(char* buffer, int size, int32_t seconds, bool padded) {
  // Hours and minutes are kept even when zero: 65 gives "0:01:05", or "00:01:05" when padded.
  std::snprintf(buffer, size_t(size), padded ? "%.2d:%.2d:%.2d" : "%d:%.2d:%.2d", seconds / 3600,
                seconds % 3600 / 60, seconds % 60);
  return buffer;
}

void formatDurationWords(CmTextBase& text, int32_t seconds, bool dropSeconds) {
  // Up to a full minute the text stays in seconds, so 60 reads "60 seconds". This also gives 0 a
  // text, since the loop below skips zero parts.
  if (seconds <= 60) {
    text.format("%d %s", seconds, unitWord(2, seconds == 1));
    return;
  }
  const int parts[3] = {seconds / 3600, seconds % 3600 / 60,
                        (seconds >= 3600 && dropSeconds) ? 0 : seconds % 60};
  text.assign("");
  for (int unit = 0; unit < 3; ++unit) {
    if (!parts[unit]) continue;
    CmText part;
    part.format("%d %s", parts[unit], unitWord(unit, parts[unit] == 1));
    if (!text.isEmpty()) text.append(", ");
    text.append(part);
  }
}

void formatDateTime(CmTextBase& text, uint32_t seconds) {
  CmTime time(seconds);
  CmText date, clock;
  time.getDate().format(date, 0);
  time.getTimeText(clock, false);
  text.assign(date);
  text.append(" ");
  text.append(clock);
}

void formatValueToText(CmTextBase& text, int64_t value, int kind) {
  // The two kinds handled here are the ones formatValueText sends back to this function. A kind
  // that each passed to the other would recurse without end.
  if (kind == UFormatedValue::kDateTime) {
    formatDateTime(text, uint32_t(value));
  } else if (kind == UFormatedValue::kDuration) {
    formatDurationWords(text, truncateToInt32(double(value)), true);
  } else {
    char buffer[32];
    text.assign(formatValueText(buffer, int(sizeof buffer), value, kind));
  }
}

char* formatValueText(char* buffer, int size, int64_t value, int kind) {
  if (!buffer || size <= 0) return buffer;
  // The narrowed copy serves the channel and bit depth cases; the others work from the 64-bit
  // value.
  const int v = int(value);
  switch (kind) {
    case UFormatedValue::kAsNumber:
      std::snprintf(buffer, size_t(size), "%" PRId64, value);
      break;
    case UFormatedValue::kSampleRate:
      std::snprintf(buffer, size_t(size), "%.3f kHz", double(value) / 1000.0);
      break;
    case UFormatedValue::kChannels:
      if (v == 1)
        std::snprintf(buffer, size_t(size), "%s", translateText("Mono"));
      else if (v == 2)
        std::snprintf(buffer, size_t(size), "%s", translateText("Stereo"));
      else
        std::snprintf(buffer, size_t(size), "%d %s", v, translateText("Channels"));
      break;
    case UFormatedValue::kBitDepth:
      if (v == 32)
        std::snprintf(buffer, size_t(size), "32 bit float");
      else
        std::snprintf(buffer, size_t(size), "%d bit", v);
      break;
    case UFormatedValue::kBitRate:
      // Integer division drops the fraction, so 128500 shows as "128 kBit/s".
      std::snprintf(buffer, size_t(size), "%ld kBit/s", long(value / 1000));
      break;
    case UFormatedValue::kByteSize:
      formatByteSize(buffer, size, double(value));
      break;
    case UFormatedValue::kDateTime:
    case UFormatedValue::kDuration: {
      CmText text;
      formatValueToText(text, value, kind);
      std::snprintf(buffer, size_t(size), "%s", text.text());
      break;
    }
    default:
      // An unknown kind leaves an empty string, so the buffer is terminated on this path too.
      buffer[0] = 0;
      break;
  }
  return buffer;
}

// Successive calls turn "Track" into "Track Copy", then "Track Copy 2", then "Track Copy 3". The
// search uses the translated word, so names made under another language may not be recognised.
void makeCopyName(CmTextBase& text) {
  const char* word = translateText("Copy");
  const int at = text.findLast(word, -1, kCaseExact);
  if (at < 0) {
    // The new name is built in a separate text because the format arguments point into the old
    // one.
    CmText result;
    result.format("%s %s", text.text(), word);
    text.assign(result);
    return;
  }
  int end = at;
  while (end > 0 && text.text()[end - 1] == ' ') --end;
  if (end == at) end = text.length();  // no blank before the word: the name stays whole
  const char* after = text.text() + at + std::strlen(word);
  while (*after == ' ') ++after;
  // A copy word with no number after it counts as 1, so the next copy gets 2. strtol leaves stop
  // at after when it finds no digits.
  long long number = 1;
  char* stop = nullptr;
  long read = std::strtol(after, &stop, 10);
  if (stop != after) number = read;
  CmText name(text, end);
  CmText result;
  result.format("%s %s %lld", name.text(), word, number + 1);
  text.assign(result);
}
