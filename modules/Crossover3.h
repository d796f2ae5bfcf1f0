// Crossover3Module: splits a signal into low, middle and high bands with two cascaded
// complementary first-order splits, so the three outputs always sum to the input.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/FilterCore.h"

#include <cstdint>
#include <string>

class ADspParam;

class Crossover3Module : public ADspModule {
 public:
  Crossover3Module(int typeId, std::string name, float sampleRate, bool stereo,
                   ModuleOwner owner);
  ~Crossover3Module() override = default;

  // Retunes the low split to "F1" and the high split to "F2" (histories kept).
  void tick(int frames) override;
  // Retunes, applies the module's sample rate and clears both splits.
  void reset() override;
  void silenced() override;  // clears the signal memory

  bool isStereo() const { return stereo_; }
  const Filt& getLowSplit() const { return low_; }
  const Filt& getHighSplit() const { return high_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  bool stereo_;
  OutputPinM* outM_[3] = {};
  OutputPinS* outS_[3] = {};
  ADspParam* f1_ = nullptr;
  ADspParam* f2_ = nullptr;
  Filt low_;
  Filt high_;
  float band_[3][2][128] = {};  // low, mid, high; left, right
};
