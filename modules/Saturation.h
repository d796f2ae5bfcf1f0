// Saturate: the "Saturation" module, a memoryless rational curve (types "A" and "B")
// whose strength follows "Amount"; ±1.0 always passes unchanged.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <string>

class ADspParam;
class EnumParam;

class Saturate : public ADspModule {
 public:
  Saturate(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);
  ~Saturate() override = default;

  // Recomputes the drive k when "Amount" or "Type" changed.
  void tick(int frames) override;

  float getDrive() const { return k_; }
  // One sample through the curve of the given type (0 "A", 1 "B") with drive k.
  static float shape(float x, float k, int type) noexcept;

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  bool stereo_;
  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  ADspParam* amount_;
  EnumParam* type_;
  float k_ = 0.0f;
  float amountUsed_ = -1.0f;
  int typeUsed_ = 0;
  alignas(64) float left_[128] = {};
  alignas(64) float right_[128] = {};
};
