// Comparator, Rectify: sample-by-sample waveshapers.
#pragma once

#include "engine/kernel/Module.h"

#include <string>

class IntegerParam;

// +1 at or above "Threshold", -1 below; with "Divide by" N above 1 the output flips
// after every N crossings of the threshold.
class Comparator : public ADspModule {
 public:
  static constexpr int kTypeId = 155;

  Comparator(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~Comparator() override;

  void tick(int frames) override;
  void reset() override;

 private:
  int32_t processIn(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  OutputPinM* out_;
  ADspParam* thresholdParam_;
  IntegerParam* divideParam_;
  float threshold_ = 0.0f;
  int divideBy_ = 0;  // set by the first tick
  int edgeCount_ = 0;
  float outputValue_ = 1.0f;
  bool above_ = false;
  alignas(64) float block_[128] = {};
};

// Folds every sample at or below "Threshold" up about it (full-wave at 0).
class Rectify : public ADspModule {
 public:
  static constexpr int kMonoTypeId = 145;
  static constexpr int kStereoTypeId = 146;

  Rectify(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);
  ~Rectify() override;

  void tick(int frames) override;

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  float fold(float x) const { return x > threshold_ ? x : 2.0f * threshold_ - x; }

  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  ADspParam* thresholdParam_;
  float threshold_ = 0.0f;
  alignas(64) float left_[128] = {};
  alignas(64) float right_[128] = {};
};
