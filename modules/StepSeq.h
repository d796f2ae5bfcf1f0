// StepSeq: 8, 16 or 32 step values output one after another in step with the engine's
// global clock; a rising edge on "Trig" restarts at step 1.
#pragma once

#include "engine/kernel/Module.h"

#include <string>

class TimeParam;

class StepSeq : public ADspModule {
 public:
  static constexpr int kMaxSteps = 32;

  StepSeq(int typeId, std::string name, double sampleRate, ModuleOwner owner, int steps);
  ~StepSeq() override;

  // Step length from "StepTime".
  void tick(int frames) override;
  // Sends the current step's value for the block.
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void reset() override;

  // The zero-based step for a clock count, as the block processing picks it.
  int stepIndexAt(double clockSamples) const;
  int getStepCount() const { return stepCount_; }
  float getStepLength() const { return stepLength_; }
  double getTriggerTime() const { return triggerTime_; }
  bool isTriggerLatched() const { return triggerLatch_; }

 private:
  int32_t processTrig(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  InputPinM* trig_;
  OutputPinM* out_;
  ADspParam* trigLevel_;
  TimeParam* stepTime_;
  ADspParam* steps_[kMaxSteps] = {};
  int stepCount_;
  float stepLength_ = 0.0f;  // samples
  bool triggerLatch_ = false;
  double triggerTime_ = 0.0;
  alignas(64) float block_[128] = {};
};
