// BitCrusher: rounds every sample to a grid of 2^(bits-1) steps per unit.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <string>

class CompoundModule;

class BitCrusher : public ADspModule {
 public:
  static constexpr int kBlockFrames = 128;

  // The stereo flag comes before the sample rate.
  BitCrusher(int typeId, std::string name, bool stereo, double sampleRate, CompoundModule* owner);
  void tick(int frames) override;

  int getBitCount() const { return bitCount_; }
  // One sample on the current grid.
  float crush(float x) const noexcept;

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  ADspParam* bits_;
  OutputPinM* monoOut_ = nullptr;
  InputPinM* monoIn_ = nullptr;
  OutputPinS* stereoOut_ = nullptr;
  InputPinS* stereoIn_ = nullptr;
  float scale_ = 1.0f;
  float invScale_ = 1.0f;
  int bitCount_ = 0;
  alignas(64) float left_[kBlockFrames] = {};
  alignas(64) float right_[kBlockFrames] = {};
};
