// Dither (the engine) and DitherModule: reduce a stereo signal to the 16-bit grid with
// plain or high-pass shaped noise, keeping floating-point samples.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/FilterCore.h"

#include <cstdint>
#include <string>

class EnumParam;

class Dither {
 public:
  enum Mode { Off = 0, Normal = 1, Shaped = 2 };

  Dither(float sampleRate, int mode);
  Dither(const Dither&) = delete;
  Dither& operator=(const Dither&) = delete;
  virtual ~Dither() = default;

  // A new rate retunes and clears both noise filters.
  void setSampleRate(float hz) noexcept;
  void updateConstants() noexcept;
  void setMode(int mode) noexcept;  // recomputes the constants when it changes
  void clearShapers() noexcept;     // the noise shapers' memory
  int getMode() const { return mode_; }
  float getStep() const { return step_; }

  void processFrame(float inLeft, float inRight, float& outLeft, float& outRight) noexcept;
  // v (within -1..1) rounded to the nearest step, halves away from zero.
  float quantise(float v) const noexcept;

 private:
  float processChannel(float in, Filt& shaper) noexcept;

  int wordLength_ = 16;
  float fullScale_ = 32768.0f;
  float step_ = 1.0f / 32768.0f;
  int noiseShift_ = 2;
  Filt leftShaper_;
  Filt rightShaper_;
  int mode_ = Off;
  float sampleRate_ = 0.0f;
};

// "Dither" (stereo only): "Type" OFF, NORMAL or SHAPED.
class DitherModule : public ADspModule {
 public:
  DitherModule(int typeId, std::string name, float sampleRate, ModuleOwner owner);
  ~DitherModule() override = default;

  void tick(int frames) override;  // applies a changed "Type"
  void reset() override;
  void silenced() override;  // clears the signal memory
  const Dither& getDither() const { return dither_; }

 private:
  int32_t process(const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;

  EnumParam* type_;
  OutputPinS* out_;
  Dither dither_;
  alignas(64) float left_[128] = {};
  alignas(64) float right_[128] = {};
};
