// Param, VtlParam: the host's view of one engine parameter, a normalised 0..1 value
// under a host index. Declared here; implemented with the host parameter calls
// (HostParams.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class ADspParam;
class CompoundModule;
class KZOPlugin;

class Param {
 public:
  Param() = default;
  virtual ~Param() = default;

  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  // Engine value as text: "%.2f" below 10, "%.1f" below 100, "%.0f" otherwise.
  virtual void getDisplayText(std::string& text) const;
  virtual void pushToEngine() = 0;
  virtual void refreshFromEngine() = 0;

  // Clamps to 0..1, a switch to its state; with notify, a value other than the one held is
  // pushed to the engine. The one held is what the host reads: written back, it moves nothing.
  void setNormalized(float value, bool notify);
  // With switch set 0.0 or 1.0, else the value.
  float getHostValue() const;
  // The state of a two-state value: 1.0 from 0.5 on, where a two-entry choice selects its
  // second entry; else 0.0.
  static float switchState(float value);
  float getValue() const { return value_; }

  float getMin() const { return min_; }
  float getMax() const { return max_; }
  const std::string& getName() const { return name_; }
  const std::string& getUnit() const { return unit_; }
  bool isSwitch() const { return switch_; }

 protected:
  float min_ = 0.0f;
  float max_ = 1.0f;
  std::atomic<float> value_{0.0f};  // written by host calls on any thread
  std::string name_;
  std::string unit_;
  bool switch_ = false;
};

class VtlParam : public Param {
 public:
  // Takes name, unit and range from the engine parameter, stores the host index in it
  // and reads its current value without notification.
  VtlParam(KZOPlugin* plugin, int32_t hostIndex, CompoundModule* engine, ADspParam* param);

  void pushToEngine() override;
  void refreshFromEngine() override;
  // Engine value clamped to the range and normalised (a choice's as the middle of the entry
  // it selects), then setNormalized; the engine's reading is this one's from now on.
  void setFromEngineValue(float engineValue, bool notify);

  // What the host reads of the engine parameter: its value, or an icon's targets' common
  // value, the lowest of them when they differ.
  float engineReading() const;
  // Whether the engine's reading differs from when this one last took or set it: something
  // else (a style or kit choice, a program, an icon's target) moved it.
  bool engineMoved() const;
  // The engine parameter's value is this one's from now on (set past it, as "Pause Active").
  void noteEngineValue();
  // setFromEngineValue of the engine's reading.
  void takeEngineValue();
  // The host reads the engine's reading at once, while engineMoved still answers that it
  // moved (for the timer to keep it in the program).
  void showEngineValue();

  ADspParam* getEngineParam() const { return param_; }
  CompoundModule* getEngine() const { return engine_; }
  int32_t getHostIndex() const { return hostIndex_; }
  void setHostIndex(int32_t index);

 private:
  CompoundModule* engine_;
  ADspParam* param_;
  float engineValue_ = 0.0f;  // the engine parameter's value when this one last agreed with it
  int32_t hostIndex_;
  KZOPlugin* plugin_;
};
