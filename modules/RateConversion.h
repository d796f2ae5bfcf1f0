// InterpolateModule, DecimateModule: raise the sample rate by a whole factor with zero
// stuffing, and lower it again by dropping samples.
#pragma once

#include "engine/kernel/Module.h"

#include <string>

class IntegerParam;

// Sends "Factor" blocks for every input block: each input sample followed by
// Factor - 1 zeros.
class InterpolateModule : public ADspModule {
 public:
  static constexpr int kMaxFactor = 8;

  InterpolateModule(int typeId, std::string name, float sampleRate, bool stereo,
                    ModuleOwner owner);
  ~InterpolateModule() override;

  void tick(int frames) override;
  int getFactor() const { return factor_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  // Zero-stuffs one channel into out (factor_ * n samples).
  void stuff(const float* in, float* out, int n) const noexcept;

  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  IntegerParam* factorParam_;
  int factor_ = 2;
  float left_[kMaxFactor * 128] = {};
  float right_[kMaxFactor * 128] = {};
};

// Collects "Factor" input blocks, then sends one block of every Factor-th sample.
class DecimateModule : public ADspModule {
 public:
  static constexpr int kMaxFactor = 8;

  DecimateModule(int typeId, std::string name, float sampleRate, bool stereo, ModuleOwner owner);
  ~DecimateModule() override;

  // A new factor drops what was collected.
  void tick(int frames) override;
  void reset() override;
  void silenced() override;  // clears the signal memory
  int getFactor() const { return factor_; }
  int getBlocksCollected() const { return blocksCollected_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  // Appends a block; true when the collection is complete and the output is ready.
  bool collect(const float* left, const float* right, int frames) noexcept;
  int pick(const float* collected, float* out) const noexcept;

  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  IntegerParam* factorParam_;
  int factor_ = -1;
  int blocksCollected_ = 0;
  int framesCollected_ = 0;
  // Room for the largest factor, so that a factor change allocates nothing.
  float collectedLeft_[kMaxFactor * 128] = {};
  float collectedRight_[kMaxFactor * 128] = {};
  alignas(64) float outLeft_[128] = {};
  alignas(64) float outRight_[128] = {};
};
