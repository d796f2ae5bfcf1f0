/*
 * Holds one bounded value that setters, text and MIDI controllers write, and that a connected
 * signal can override. The setters meet in setValue, which clamps, drops repeats, stores and then
 * notifies. Signal blocks take another path: receiveSignal copies them into signal_, and valueAt
 * reads that instead of the stored value while a source is connected. Both paths call noteWrite
 * when the data changes, which is how an owner with quiet ticks learns that its next tick has work
 * to do.
 */
#include "engine/kernel/Param.h"

#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/Module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

ADspParam::ADspParam(ADspModule* owner, std::string name, float min, float max, float initial,
                     bool published, bool smoothingRegistered)
    : InputPinM(owner, std::move(name), MonoBinding{}, published),
      value_(initial),
      min_(min),
      max_(max),
      minLimit_(min),
      maxLimit_(max),
      defaultValue_(initial),
      smoothingRegistered_(smoothingRegistered),
      binding_(MonoBinding::of<&ADspParam::receiveSignal>(this)) {
  isParameter_ = true;
  setHelpText("nohelp");
  std::fill(std::begin(signal_), std::end(signal_), 1.0f);
  std::fill(std::begin(ramp_), std::end(ramp_), 1.0f);
  updateThreshold();
  // The parameter joins only if the root already has its engine objects at construction; they are
  // not looked for again later.
  if (smoothingRegistered_ && owner)
    if (ParamClock* clock = owner->getParamClock()) clock->addSmoothable(this);
}

ADspParam::~ADspParam() {
  if (isConnected()) disconnect();
  // This also works when the owner's destructor deletes the parameter, because the owner's root
  // pointer and engine objects still exist then.
  if (ADspModule* owner = getOwner()) {
    if (smoothingRegistered_)
      if (ParamClock* clock = owner->getParamClock()) clock->removeSmoothable(this);
  }
  if (EngineRoot* root = engineRoot()) root->forgetParam(this);
  notify(NotifyCode::Destroyed);
}

void ADspParam::noteWrite() noexcept {
  if (ADspModule* owner = getOwner()) owner->noteParamWrite();
}

EngineRoot* ADspParam::engineRoot() const {
  return getOwner() ? getOwner()->getEngineRoot() : nullptr;
}

void ADspParam::connect(OutputPinM* source) {
  // Leaving the old source first lowers the owner's count of signal parameters, so that a
  // reconnected parameter is counted once and not twice.
  if (isConnected()) disconnect();
  source_ = source;
  std::fill(std::begin(signal_), std::end(signal_), value_);
  signalConnected_ = true;
  if (ADspModule* owner = getOwner()) {
    owner->noteSignalParam(true);
    // A signal can differ in every block, so the owner needs the block list's tick.
    if (ParamClock* clock = owner->getParamClock()) clock->moveToBlockList(owner);
  }
}

// source_ guards the first part and signalConnected_ the count, so a second call neither tells the
// source again nor lowers the count twice.
void ADspParam::disconnect() {
  if (source_) {
    source_->removeParam(this);
    source_ = nullptr;
    if (getOwner()) getOwner()->inputDisconnected(this);
  }
  std::fill(std::begin(signal_), std::end(signal_), 1.0f);
  if (signalConnected_)
    if (ADspModule* owner = getOwner()) owner->noteSignalParam(false);
  signalConnected_ = false;
}

// Only the first n frames are replaced: a block of 32 leaves entries 32 to 127 as they were. More
// than 128 frames are cut to 128.
int32_t ADspParam::receiveSignal(const float* buffer, int frames, int32_t, bool silent) noexcept {
  static const float kZeros[kSignalFrames] = {};
  const int n = std::clamp(frames, 0, kSignalFrames);
  const size_t bytes = sizeof(float) * static_cast<size_t>(n);
  if (silent || !buffer) {
    // Only the first silent block after a sounding one counts as a write; later ones find zeros
    // and leave the owner's tick quiet. Observers are not notified of silence.
    if (n > 0 && std::memcmp(signal_, kZeros, bytes) != 0) {
      std::fill(signal_, signal_ + n, 0.0f);
      noteWrite();
    }
    return 0;
  }
  if (n == 0) return 0;  // a delay query carries no signal
  // A block the same bit for bit as the last leaves the owner's tick quiet.
  if (std::memcmp(signal_, buffer, bytes) != 0) {
    std::memcpy(signal_, buffer, bytes);
    noteWrite();
  }
  // Observers hear of every block that carries a signal, even one equal to the last; only the
  // write count depends on a difference.
  notify(NotifyCode::ValueChanged);
  incrementChangeCount();
  return 0;
}

float ADspParam::normalize(float x) const {
  const float range = max_ - min_;
  return range != 0.0f ? (x - min_) / range : 0.0f;
}

void ADspParam::updateThreshold() { threshold_ = 0.001f * std::fabs(max_ - min_); }

// Inverse of normalize: with bounds -12 and 12, 0.75 gives -12 + 24 * 0.75 = 6.
void ADspParam::setNormalized(float x) { setValue(min_ + (max_ - min_) * x, NotifyCode::ValueChanged); }

void ADspParam::setValue(float x, int code) {
  // Clamping comes before the comparison, so with bounds 0 and 1 and a value of 1, writing 5
  // becomes 1 and is dropped without a notification.
  x = clampToBounds(x);
  // Values reach the modules directly, smoothing or not: no ramp is run, so a change is
  // read at the modules' next tick and saved by presets, programs and chunks at once.
  if (x == value_ && (!smoothing_ || x == target_)) return;
  value_ = x;
  target_ = x;
  settled_ = true;
  // The value is stored before the write is counted, so a tick that sees the new count finds the
  // new value.
  noteWrite();
  incrementChangeCount();
  notify(code);
}

// While a signal is connected this shows its first frame; formatValue keeps showing the stored
// value.
void ADspParam::formatEffective(std::string& out, bool precise) const { format(out, valueAt(0), precise); }

void ADspParam::formatValue(std::string& out, bool precise) const { format(out, value_, precise); }

// Text without a leading number parses as 0, which setValue then clamps: with bounds 20 and 200
// the result is 20.
void ADspParam::setFromText(const std::string& text) {
  setValue(parse(text), NotifyCode::ValueChanged);
  textSet_ = true;
}

float ADspParam::parse(const std::string& text) const {
  float x = 0.0f;
  // Text after the number is ignored, so "12.5 dB" gives 12.5.
  if (std::sscanf(text.c_str(), "%f", &x) != 1) return 0.0f;
  return x;
}

void ADspParam::format(std::string& out, float x, bool) const {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", x);
  out = text;
}

float ADspParam::normalizedAt(int frame) const { return normalize(valueAt(frame)); }

void ADspParam::tick(int frames) {
  if (settled_ || !smoothing_) return;
  const int n = std::clamp(frames, 0, kSignalFrames);
  if (n == 0) return;
  if (std::fabs(target_ - value_) < threshold_) {
    settled_ = true;
    value_ = target_;
  } else {
    const float begin = value_;
    const float step = (target_ - begin) * smoothingFactor_ / static_cast<float>(n);
    float previous = begin;
    for (int i = 0; i < n; ++i) {
      previous += step;
      ramp_[i] = previous;
    }
    value_ = ramp_[n - 1];
    notify(NotifyCode::ValueChanged);
  }
  noteWrite();
  incrementChangeCount();
}

void ADspParam::setMin(float x) {
  min_ = std::max(x, minLimit_);
  // setValue returns early when the value still fits, so the changed bound has to be counted as a
  // write here.
  noteWrite();
  setValue(smoothing_ ? target_ : value_, NotifyCode::ValueChanged);
  updateThreshold();
}

void ADspParam::setMax(float x) {
  max_ = std::min(x, maxLimit_);
  noteWrite();
  setValue(smoothing_ ? target_ : value_, NotifyCode::ValueChanged);
  updateThreshold();
}

// The value is clamped after each step. With limits 0 and 100, bounds 0 and 10 and value 5,
// setRange(20, 30) first clamps between 10 and 20, giving 10, then between 20 and 30, giving 20.
// Observers hear of both changes.
void ADspParam::setRange(float low, float high) {
  setMin(low);
  setMax(high);
}

float ADspParam::getNormalizedValue() const { return normalize(getValue()); }

float ADspParam::toNormalized(float x) const { return normalize(x); }

int ADspParam::getRangeSize() const {
  return static_cast<int>(std::trunc(max_) - min_ + 1.0f);
}

void ADspParam::setSmoothing(bool on) {
  // Smoothing starts from where the value stands, not from the construction target.
  if (on && !smoothing_) {
    // getValue reads target_ while smoothing is on, so without this copy it would return an older
    // target, or 0 if none was set.
    target_ = value_;
    settled_ = true;
  }
  smoothing_ = on;
  noteWrite();
}

void ADspParam::setSmoothingFactor(float f) { smoothingFactor_ = std::clamp(f, 0.001f, 1.0f); }

void ADspParam::learnMidiController(int controller) {
  EngineRoot* root = engineRoot();
  if (root) root->removeLearnedParam(this);
  midiController_ = static_cast<uint8_t>(controller);
  if (root) root->addLearnedParam(this);
}

void ADspParam::forgetMidiController() {
  if (EngineRoot* root = engineRoot()) root->removeLearnedParam(this);
  midiController_ = kNoController;
}

bool ADspParam::applyMidiController(int controller, int data) {
  // The first test keeps a parameter that learned nothing from matching controller number 255.
  if (midiController_ == kNoController || controller != midiController_) return false;
  // Both curves keep the ends 0 and 1. Data 64 gives about 0.504, which the cube lowers to 0.128
  // and the cube root raises to 0.796.
  float d = static_cast<float>(data & 127) / 127.0f;
  if (midiCurve_ == 1) d = d * d * d;
  else if (midiCurve_ == 2) d = std::cbrt(d);
  setNormalized(d);
  return true;
}
