// APanner, Panner, PannerS: linear-law panning of a mono signal and balance of a pair.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <string>

// "Position" 0 (left) to 1 (right); left gain 1 - p, right gain p. A change of position
// ramps the gains linearly over 20 frames.
class APanner : public ADspModule {
 public:
  static constexpr int kRampFrames = 20;

  void tick(int frames) override;
  void reset() override;

  float getLeftGain() const { return leftGain_; }
  float getRightGain() const { return lastPosition_; }
  int getRampCount() const { return rampCount_; }

 protected:
  APanner(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo);

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  // What a block without a ramp reads, together at the front.
  OutputPinS* out_;
  float leftGain_;
  float lastPosition_;  // also the right gain
  int32_t rampCount_ = 0;
  float rampGain_ = 0.0f;
  float rampStep_ = 0.0f;
  ADspParam* position_;
};

// Mono in, pair out.
class Panner : public APanner {
 public:
  Panner(int typeId, std::string name, double sampleRate, ModuleOwner owner);
};

// Pair in, pair out: scales each side, never moves one side into the other.
class PannerS : public APanner {
 public:
  PannerS(int typeId, std::string name, double sampleRate, ModuleOwner owner);
};
