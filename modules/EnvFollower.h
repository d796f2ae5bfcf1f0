// EnvFollower: the amplitude envelope of a mono signal (rectifier and one-pole smoother
// with separate attack and release), scaled by "Gain".
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <string>

class TimeParam;

class EnvFollower : public ADspModule {
 public:
  EnvFollower(int typeId, std::string name, double sampleRate, ModuleOwner owner);

  // Clears the envelope and recomputes both coefficients.
  void reset() override;
  void silenced() override;  // clears the signal memory
  void tick(int frames) override;

  float getAttackCoef() const { return attackCoef_; }
  float getReleaseCoef() const { return releaseCoef_; }
  float getEnvelope() const { return envelope_; }

 private:
  int32_t process(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  InputPinM* input_;
  OutputPinM* output_;
  TimeParam* attack_;
  TimeParam* release_;
  ADspParam* gain_;
  float attackCoef_ = 0.0f;
  float attackMs_ = -1.0f;
  float releaseCoef_ = 0.0f;
  float releaseMs_ = -1.0f;
  float gainValue_ = 1.0f;
  float envelope_ = 0.0f;
};
