// Chaos: each rising edge on "Trig" moves every chaos-flagged parameter of its compound
// to a random value near its present one.
#pragma once

#include "engine/kernel/Module.h"

#include <string>

class PercentParam;

class Chaos : public ADspModule {
 public:
  static constexpr int kTypeId = 144;

  Chaos(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~Chaos() override;

  void tick(int frames) override;
  // After a reset the input must fall to or below "TrigLvl" before a trigger counts.
  void reset() override { triggerLatch_ = true; }

  // Gives every flagged parameter of the owning compound a new value; rand15 gives
  // uniform integers 0..32767.
  void randomise();
  // The new normalised value for one parameter: window of width amount centred on x in
  // the controller scale of the curve, moved inside 0..1, at position r / 32767.
  static float randomValue(float normalised, int curve, float amount, int r);
  bool isTriggerLatched() const { return triggerLatch_; }

 private:
  int32_t processTrig(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  CompoundModule* ownerCompound_;
  PercentParam* amountParam_;
  ADspParam* trigLevel_;
  float amount_ = 1.0f;
  bool triggerLatch_ = true;
};
