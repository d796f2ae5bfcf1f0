// Volume, VolumeSt, Volume12St: gain in decibels with a 20-frame linear ramp on change.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/PinSlots.h"

#include <array>
#include <cfloat>
#include <cstdint>
#include <string>

class CompoundModule;
class PushScratch;

// The gain in force and the ramp towards it after a change.
struct GainRamp {
  static constexpr int kRampFrames = 20;
  static constexpr float kUnset = FLT_MAX;  // no gain computed yet

  float gain = kUnset;
  float rampGain = 0.0f;
  float rampStep = 0.0f;
  int rampCount = 0;

  // A ramp from the old gain to `target`; none for the first computation.
  void change(float target);
  // Scales `frames` frames of `in` into `out` (both channels of a pair alike).
  void apply(const float* in, float* out, int frames) noexcept;
  void apply(const float* inL, const float* inR, float* outL, float* outR, int frames) noexcept;
};

class Volume : public ADspModule {
 public:
  static constexpr int kBlockFrames = 128;
  Volume(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  void tick(int frames) override;
  void reset() override;
  float getGain() const { return ramp_.gain; }

 private:
  int32_t process(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  ADspParam* vol_;
  OutputPinM* out_;
  InputPinM* in_;
  GainRamp ramp_;
  float lastDb_ = GainRamp::kUnset;
  alignas(64) float buffer_[kBlockFrames] = {};
};

class VolumeSt : public ADspModule {
 public:
  static constexpr int kBlockFrames = 128;
  VolumeSt(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  void tick(int frames) override;
  void reset() override;
  float getGain() const { return ramp_.gain; }

 private:
  int32_t process(const float* left, const float* right, int frames, int32_t tag, bool silent) noexcept;

  // What every push reads, together at the front.
  OutputPinS* out_;
  // The engine's blocks for a push's output (null without an engine): the module's own
  // below serve only when they are all lent.
  PushScratch* scratch_ = nullptr;
  GainRamp ramp_;
  InputPinS* in_;
  ADspParam* vol_;
  float lastDb_ = GainRamp::kUnset;
  alignas(64) float left_[kBlockFrames] = {};
  alignas(64) float right_[kBlockFrames] = {};
};

class Volume12St : public ADspModule {
 public:
  static constexpr int kBlockFrames = 128;
  static constexpr int kPairs = 12;
  Volume12St(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  void tick(int frames) override;
  void reset() override;
  void propagateFlag(ADspConnectable* input, bool muted) override;
  float getGain() const { return gain_; }

 private:
  int32_t process(int pair, const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;
  void startRamp(float old);

  std::array<InputPinS*, kPairs> in_{};
  std::array<OutputPinS*, kPairs> out_{};
  ADspParam* absVol_;
  ADspParam* vol_;
  float gain_ = GainRamp::kUnset;
  float lastDb_ = GainRamp::kUnset;
  // Every pair ramps on its own from the same change.
  std::array<GainRamp, kPairs> ramps_{};
  std::array<PinSlot<Volume12St>, kPairs> slots_{};
  alignas(64) float left_[kBlockFrames] = {};
  alignas(64) float right_[kBlockFrames] = {};
};
