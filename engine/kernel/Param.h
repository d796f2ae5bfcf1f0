// ADspParam: a named, bounded module value with a text form; also a mono input pin
// that a control signal can drive frame by frame.
#pragma once

#include "engine/kernel/Binding.h"
#include "engine/kernel/ParamClock.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

class EngineRoot;

class ADspParam : public InputPinM, public ParamClockSmoothable {
 public:
  static constexpr int kSignalFrames = 128;
  static constexpr uint8_t kNoController = 255;

  // min and max are also the limits that setMin and setMax never pass. With smoothing
  // registered the parameter joins its root's smoothing list for its lifetime.
  ADspParam(ADspModule* owner, std::string name, float min, float max, float initial,
            bool published, bool smoothingRegistered);
  // Leaves its source, the smoothing list and the root's learn state, then sends code 7.
  ~ADspParam() override;

  void connect(OutputPinM* source) override;
  void disconnect() override;
  virtual void setNormalized(float x);
  virtual void setValue(float x, int code);
  virtual void formatEffective(std::string& out, bool precise) const;
  virtual void formatValue(std::string& out, bool precise) const;
  virtual void setFromText(const std::string& text);
  virtual float parse(const std::string& text) const;
  virtual void format(std::string& out, float x, bool precise) const;
  virtual float getValue() const { return smoothing_ ? target_ : value_; }
  // The signal while one is connected, else the stored value; clamped into the bounds.
  virtual float valueAt(int frame) const {
    if (!signalConnected_) return clampToBounds(value_);
    return clampToBounds(signal_[std::clamp(frame, 0, kSignalFrames - 1)]);
  }
  virtual float normalizedAt(int frame) const;

  // One smoothing step over a block of `frames` frames.
  void tick(int frames) override;

  // The parameter's own connection entry: its signal receiver.
  const MonoBinding& getBinding() const { return binding_; }
  // (buffer, frames, tag, silent) from a connected output; a silent block reads as 0.
  int32_t receiveSignal(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  float getMin() const { return min_; }
  float getMax() const { return max_; }
  void setMin(float x);
  void setMax(float x);
  void setRange(float low, float high);
  float getMinLimit() const { return minLimit_; }
  float getMaxLimit() const { return maxLimit_; }
  float getDefaultValue() const { return defaultValue_; }

  float getNormalizedValue() const;
  float toNormalized(float x) const;
  int getRangeSize() const;  // integer part of max, minus min, plus 1

  bool isChaosTarget() const { return chaosTarget_; }
  void setChaosTarget(bool on) { chaosTarget_ = on; }
  bool isSmoothing() const { return smoothing_; }
  void setSmoothing(bool on);
  void setSmoothingFactor(float f);
  float getSmoothingFactor() const { return smoothingFactor_; }
  bool isSettled() const { return settled_; }
  int getMidiCurve() const { return midiCurve_; }
  void setMidiCurve(int mode) { midiCurve_ = mode; }
  float getRawValue() const { return value_; }
  float getScale() const { return scale_; }
  void setScale(float x) { scale_ = x; }
  bool isTextSet() const { return textSet_; }
  bool isSignalConnected() const { return signalConnected_; }
  // The index under which a plug-in shows the parameter to its host; -1 when none does.
  int32_t getHostIndex() const { return hostIndex_; }
  void setHostIndex(int32_t index) { hostIndex_ = index; }
  const float* getRamp() const { return ramp_; }

  // MIDI learn (0-based controller numbers; 255 = none).
  uint8_t getMidiController() const { return midiController_; }
  void learnMidiController(int controller);
  void forgetMidiController();
  // Sets the normalised value from controller data shaped by the MIDI curve; false when
  // this parameter did not learn that controller.
  bool applyMidiController(int controller, int data);
  // What setValue keeps of x: x within the bounds (the lower one for NaN).
  float clampToBounds(float x) const {
    const float lo = std::min(min_, max_);
    const float hi = std::max(min_, max_);
    if (std::isnan(x)) return lo;
    return x < lo ? lo : (x > hi ? hi : x);
  }

 protected:
  // Normalising helper safe for an empty range (gives 0).
  float normalize(float x) const;
  void setStoredValue(float x) {
    value_ = x;
    noteWrite();
  }
  // The signal's blocks as they came, unclamped: 1.0 while none is connected, the stored
  // value from a connection until the first block. A change of it is a write.
  const float* getSignalBlock() const { return signal_; }
  // Tells the owner that what its tick reads may have changed.
  void noteWrite() noexcept;
  EngineRoot* engineRoot() const;

 private:
  void updateThreshold();

  uint8_t midiController_ = kNoController;
  // Aligned so that a block's copy in starts on a whole word (an inlined string copy
  // into an unaligned start runs several times slower).
  alignas(16) float signal_[kSignalFrames];
  alignas(16) float ramp_[kSignalFrames];
  float value_;
  float min_, max_;
  float minLimit_, maxLimit_;
  float scale_ = 0.0f;
  float defaultValue_;
  bool textSet_ = true;
  bool signalConnected_ = false;
  bool chaosTarget_ = true;
  bool smoothingRegistered_;
  bool smoothing_ = false;
  float target_ = 0.0f;
  float smoothingFactor_ = 1.0f;
  float threshold_ = 0.0f;
  bool settled_ = true;
  int midiCurve_ = 0;  // 0 linear, 1 cube, 2 cube root
  int32_t hostIndex_ = -1;
  MonoBinding binding_;
};
