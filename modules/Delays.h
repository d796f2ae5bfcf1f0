// TempoDel, AModDelay, ModDelay, ModDelayS: pure delays (no feedback, no mix) by note
// steps at a tempo, by milliseconds or by samples. Lines hold ten seconds at the rate
// given at construction.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <memory>
#include <string>

class EnumParam;
class IntegerParam;

// A delay of "Delay L" ("Delay" in mono) and "Delay R" steps of a "Unit" of a beat, at
// the host's tempo when it has one, else at "Tempo".
class TempoDel : public ADspModule {
 public:
  TempoDel(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);

  void reset() override;
  void tick(int frames) override;

  uint32_t getMaxLength() const { return maxLength_; }
  uint32_t getDelayL() const { return delayL_; }
  uint32_t getDelayR() const { return delayR_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  uint32_t delayOf(double samplesPerBeat, double steps, double divisor) const;

  uint32_t maxLength_;
  std::unique_ptr<float[]> lineL_;
  std::unique_ptr<float[]> lineR_;  // stereo only
  OutputPinM* monoOut_ = nullptr;
  OutputPinS* stereoOut_ = nullptr;
  ADspParam* tempo_;
  EnumParam* unit_;
  IntegerParam* delayLParam_;
  IntegerParam* delayRParam_ = nullptr;
  uint32_t delayL_ = 0;
  uint32_t delayR_ = 0;
  uint32_t readIndex_ = 0;
  uint32_t writeIndexL_ = 0;
  uint32_t writeIndexR_ = 0;
};

// The delay of "Delay" (ms, variant 0) or "Samples" (variant 1), read per block, or per
// frame with linear interpolation when "Interpolate" is on (a modulated delay). Every
// delay is held within the line: at most maxLength - 1 samples.
class AModDelay : public ADspModule {
 public:
  void reset() override;

  uint32_t getMaxLength() const { return maxLength_; }
  bool isSamplesVariant() const { return samplesVariant_; }

 protected:
  AModDelay(int typeId, std::string name, double sampleRate, int variant, ModuleOwner owner,
            bool stereo);

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  // The delay in samples at a frame, within 0 .. maxLength - 1.
  double delayAt(int frame) const noexcept;
  // A block without interpolation whose delay reaches past it and whose read does not
  // wrap: writes the inputs and points the outputs into the lines (nothing writes them
  // while they are sent on). false, with nothing done, for any other block.
  bool runFromLine(const float* inL, const float* inR, int frames, const float*& outL,
                   const float*& outR) noexcept;
  // Writes the inputs and reads the outputs (right side only in stereo); returns the
  // tag to send on.
  int32_t run(const float* inL, const float* inR, float* outL, float* outR, int frames,
              int32_t tag) noexcept;

  uint32_t maxLength_;
  OutputPinM* monoOut_ = nullptr;
  OutputPinS* stereoOut_ = nullptr;
  bool samplesVariant_;
  ADspParam* delay_;
  EnumParam* interpolate_;
  std::unique_ptr<float[]> lineL_;
  std::unique_ptr<float[]> lineR_;  // stereo only
  uint32_t writeIndex_ = 0;
};

class ModDelay : public AModDelay {
 public:
  ModDelay(int typeId, std::string name, double sampleRate, int variant, ModuleOwner owner);
};

class ModDelayS : public AModDelay {
 public:
  ModDelayS(int typeId, std::string name, double sampleRate, int variant, ModuleOwner owner);
};
