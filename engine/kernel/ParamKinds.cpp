/*
 * Turns parameter values into display text and back, and adds the kinds that store more than a
 * plain number. The parse methods read the number through ADspParam::parse and convert it to the
 * stored form; the format methods go the other way through formatTo. IntegerParam corrects the
 * value after the base class has stored it, and EnumParam maps list positions onto equal slices of
 * 0..1. ControlParam passes its writes on to the parameters it controls and answers reads from the
 * first of them.
 */
#include "engine/kernel/ParamKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

// Replaces out completely. Text beyond 63 characters is cut, since vsnprintf never writes past the
// buffer and always ends it with a zero.
void formatTo(std::string& out, const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out = text;
}

}  // namespace

// RatioParam

float RatioParam::parse(const std::string& text) const {
  const float x = ADspParam::parse(text);
  // Ratios below 1 are stored as 1, which also keeps "0" from dividing by zero. "8" gives 0.125,
  // which format inverts back to "8.0:1".
  return x < 1.0f ? 1.0f : 1.0f / x;
}

void RatioParam::format(std::string& out, float x, bool) const {
  formatTo(out, "%.1f:1", 1.0 / x);
}

// DbParam

float DbParam::parse(const std::string& text) const {
  // Twenty decibels are a factor of ten: "-20" gives 10^-1 = 0.1.
  return std::pow(10.0f, ADspParam::parse(text) * 0.05f);
}

void DbParam::format(std::string& out, float x, bool) const {
  // The floor keeps log10 away from zero and negative gains, so a gain of 0 reads "-480.0 dB".
  formatTo(out, "%.1f dB", 20.0 * std::log10(std::max(static_cast<double>(x), 1e-24)));
}

// TimeParam

TimeParam::TimeParam(ADspModule* owner, std::string name, float min, float max, float initial,
                     bool published, bool smoothingRegistered)
    : ADspParam(owner, std::move(name), min, max, initial, published, smoothingRegistered) {
  setHelpText("TimeParam");
}

float TimeParam::parse(const std::string& text) const { return ADspParam::parse(text); }

void TimeParam::format(std::string& out, float x, bool) const {
  // Fewer decimals as the value grows: 4.256 reads "4.26 ms", 42.42 reads "42.4 ms" and 250.4
  // reads "250 ms".
  if (x < 10.0f) formatTo(out, "%.2f ms", x);
  else if (x < 100.0f) formatTo(out, "%.1f ms", x);
  else formatTo(out, "%.0f ms", x);
}

// FreqParam

FreqParam::FreqParam(ADspModule* owner, std::string name, float min, float max, float initial,
                     bool published, bool smoothingRegistered)
    : ADspParam(owner, std::move(name), min, max, initial, published, smoothingRegistered) {
  setHelpText("FreqParam");
}

float FreqParam::parse(const std::string& text) const { return ADspParam::parse(text); }

void FreqParam::format(std::string& out, float x, bool precise) const {
  // precise is tested first, so it keeps two decimals in Hz at any size: 12345 reads "12345.00 Hz"
  // with it and "12.3 kHz" without.
  if (x < 10.0f || precise) formatTo(out, "%.2f Hz", x);
  else if (x < 100.0f) formatTo(out, "%.1f Hz", x);
  else if (x < 1000.0f) formatTo(out, "%.0f Hz", x);
  else if (x < 10000.0f) formatTo(out, "%.2f kHz", x / 1000.0);
  else formatTo(out, "%.1f kHz", x / 1000.0);
}

// VolParam

VolParam::VolParam(ADspModule* owner, std::string name, float min, float max, float initial,
                   bool published, bool smoothingRegistered)
    : ADspParam(owner, std::move(name), min, max, initial, published, smoothingRegistered) {
  setHelpText("VolParam");
}

float VolParam::parse(const std::string& text) const { return ADspParam::parse(text); }

void VolParam::format(std::string& out, float x, bool) const {
  // The limits are strict and work on both signs: -30 still reads "-30.0 dB", while -45.6 reads
  // "-46 dB".
  if (x < -30.0f || x > 30.0f) formatTo(out, "%.0f dB", x);
  else if (x < -10.0f || x > 10.0f) formatTo(out, "%.1f dB", x);
  else formatTo(out, "%.2f dB", x);
}

// PercentParam

PercentParam::PercentParam(ADspModule* owner, std::string name, float min, float max,
                           float initial, bool published, bool smoothingRegistered)
    : ADspParam(owner, std::move(name), min, max, initial, published, smoothingRegistered) {
  setHelpText("PercentParam");
}

float PercentParam::parse(const std::string& text) const {
  // In a range of 20 to 220, "50" gives 20 + 200 * 0.5 = 120. Nothing is clamped here.
  return getMin() + (getMax() - getMin()) * (ADspParam::parse(text) * 0.01f);
}

void PercentParam::format(std::string& out, float x, bool) const {
  const float range = getMax() - getMin();
  // An empty range reads "0.0 %" instead of dividing by zero.
  formatTo(out, "%.1f %%", range != 0.0f ? (x - getMin()) * 100.0f / range : 0.0f);
}

// IntegerParam

IntegerParam::IntegerParam(ADspModule* owner, std::string name, float min, float max,
                           float initial, bool published, bool smoothingRegistered)
    : ADspParam(owner, std::move(name), min, max, initial, published, smoothingRegistered) {
  setHelpText("IntegerParam");
}

void IntegerParam::setValue(float x, int code) {
  ADspParam::setValue(x, code);
  // Truncates what the base class stored, not x itself: a stored 3.7 becomes 3 and -3.7 becomes
  // -3. The notification follows, so whoever it reaches reads the whole number.
  setStoredValue(std::trunc(getRawValue()));
  notify(code);
}

float IntegerParam::parse(const std::string& text) const {
  // Rounds down, unlike the truncation in setValue: "-2.5" parses to -3.
  return std::floor(ADspParam::parse(text));
}

void IntegerParam::format(std::string& out, float x, bool) const { formatTo(out, "%.0f", x); }

float IntegerParam::normalizedAt(int frame) const {
  const int size = getRangeSize();
  // The value is divided as it stands, without taking off the minimum: 3 with a size of 12 gives
  // 0.25.
  return size != 0 ? valueAt(frame) / static_cast<float>(size) : 0.0f;
}

// EnumParam

EnumParam::EnumParam(ADspModule* owner, std::string name, const char* const* entries, int count,
                     bool published)
    : ADspParam(owner, std::move(name), 0.0f, 1.0f, 0.0f, published, false) {
  setHelpText("EnumParam");
  // A null entry becomes an empty text rather than being skipped, so the entries after it keep
  // their index.
  for (int i = 0; entries && i < count; ++i) entries_.emplace_back(entries[i] ? entries[i] : "");
}

EnumParam::EnumParam(ADspModule* owner, std::string name, std::vector<std::string> entries,
                     bool published)
    : ADspParam(owner, std::move(name), 0.0f, 1.0f, 0.0f, published, false),
      entries_(std::move(entries)) {
  setHelpText("EnumParam");
}

void EnumParam::format(std::string& out, float x, bool) const {
  // Without entries indexOf answers -1 or 0 depending on x; the range check below turns both into
  // an empty text.
  const int index = indexOf(x);
  out = index >= 0 && index < getEntryCount() ? entries_[index] : std::string();
}

float EnumParam::normalisedValueOf(int index) const {
  const int count = getEntryCount();
  if (count == 0) return 0.0f;
  // Needs the check for an empty list above, because std::clamp is undefined when the upper bound
  // is below the lower one.
  index = std::clamp(index, 0, count - 1);
  // The middle of the entry's slice, so that small rounding errors cannot select a neighbour.
  // Index 1 of 4 gives 1.5 / 4 = 0.375, and indexOf turns that back into 1.
  return (static_cast<float>(index) + 0.5f) / static_cast<float>(count);
}

void EnumParam::setSelectedIndex(int index) {
  setValue(normalisedValueOf(index), NotifyCode::ValueChanged);
}

float EnumParam::valueForText(const std::string& text) const {
  // The match is exact, including case, and the first of equal entries wins.
  auto it = std::find(entries_.begin(), entries_.end(), text);
  return normalisedValueOf(it == entries_.end() ? 0 : static_cast<int>(it - entries_.begin()));
}

void EnumParam::setEntries(std::vector<std::string> entries) {
  // The value stays as it is, so the selection can move: 0.375 selects entry 1 of 4 but entry 0 of
  // 2. The notification goes out even though no value was set.
  entries_ = std::move(entries);
  notify(NotifyCode::ValueChanged);
}

std::string EnumParam::getSelectedText() const {
  const int index = getSelectedIndex();
  return index >= 0 && index < getEntryCount() ? entries_[index] : std::string();
}

void EnumParam::selectText(const std::string& text) {
  setValue(valueForText(text), NotifyCode::ValueChanged);
}

// The new maximum is the middle of the entry's slice. For entry 2 of 4 that is 0.625, below the
// 0.75 where entry 3 starts. A text that matches nothing limits the list to entry 0.
void EnumParam::limitToText(const std::string& text) { setMax(valueForText(text)); }

// FilenameParam

FilenameParam::FilenameParam(ADspModule* owner, std::string name, bool published)
    : ADspParam(owner, std::move(name), 0.0f, 0.0f, 0.0f, published, false) {
  setHelpText("FilenameParam");
}

void FilenameParam::format(std::string& out, float, bool) const { out.clear(); }

void FilenameParam::setFileName(const std::string& name) {
  fileName_ = name;
  // The numeric value does not change with the name, so the change count and the notification
  // carry the news.
  incrementChangeCount();
  notify(NotifyCode::ValueChanged);
}

void FilenameParam::setPath(const std::string& path) { path_ = path.substr(0, kPathSize - 1); }

// ControlParam

ControlParam::ControlParam(ADspModule* owner, std::string name, float min, float max,
                           float initial, bool published, bool smoothingRegistered)
    : ADspParam(owner, std::move(name), min, max, initial, published, smoothingRegistered) {
  setHelpText("ControlParam");
}

void ControlParam::setValue(float x, int code) {
  ADspParam::setValue(x, code);
  // The controlled parameters get x as it was passed in, not what the base class stored, and each
  // applies its own setValue to it.
  for (size_t i = 0; i < controlled_.size(); ++i) controlled_[i]->setValue(x, code);
}

// Uses the base setValue because this class's own would also send the mapped value to the
// controlled parameters. With a range of 0..10, 0.5 stores 5 here, while the others receive the
// position 0.5.
void ControlParam::setNormalized(float x) {
  // Each controlled parameter maps the position into its own range.
  ADspParam::setValue(getMin() + (getMax() - getMin()) * x, NotifyCode::ValueChanged);
  for (size_t i = 0; i < controlled_.size(); ++i) controlled_[i]->setNormalized(x);
}

float ControlParam::getValue() const {
  // The value stored here counts only while nothing is controlled; after that a direct change to
  // the first target shows through.
  return controlled_.empty() ? ADspParam::getValue() : controlled_.front()->getValue();
}

float ControlParam::valueAt(int frame) const {
  return controlled_.empty() ? ADspParam::valueAt(frame) : controlled_.front()->valueAt(frame);
}

void ControlParam::addControlled(ADspParam* param) {
  if (!param || controls(param)) return;
  // Runs before the parameter joins the list, so the control and the targets already present take
  // over its value and the newcomer is not written. Adding one at 0.8 to a control whose target
  // stands at 0.2 sends 0.8 to that target.
  setValue(param->getRawValue(), NotifyCode::ValueChanged);
  controlled_.push_back(param);
}

bool ControlParam::controls(const ADspConnectable* connectable) const {
  return std::find(controlled_.begin(), controlled_.end(), connectable) != controlled_.end();
}
