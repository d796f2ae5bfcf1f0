// TempoDel, AModDelay, ModDelay, ModDelayS: pure delays (no feedback, no mix) by note
// steps at a tempo, by milliseconds or by samples. Lines hold at most ten seconds at the
// rate given at construction.
#pragma once

#include "engine/kernel/Module.h"

#include <atomic>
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
  void silenced() override;  // clears the signal memory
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
// delay is held within the line: at most its length - 1 samples. The line is as long as
// the delay parameter's bounds need at the current rate (at most ten seconds at the
// construction rate). A change of bounds or rate makes a new line off the audio thread
// (at construction, the effect's load, a rate change and each idle call); the audio
// thread takes it over at its next block, keeping the newest samples, and the old line
// is freed at idle.
class AModDelay : public ADspModule {
 public:
  ~AModDelay() override;

  // Takes over a line made for new bounds without the old samples, then clears the line.
  void reset() override;
  void silenced() override;  // clears the signal memory
  void setSampleRate(unsigned rate) override;
  void onEffectLoaded() override;
  // Frees a line the audio thread gave back, and makes one when the bounds changed.
  void onTimer() override;

  // The length of the line in use (the audio thread's).
  uint32_t getMaxLength() const { return line_->length; }
  bool isSamplesVariant() const { return samplesVariant_; }

 protected:
  AModDelay(int typeId, std::string name, double sampleRate, int variant, ModuleOwner owner,
            bool stereo);

 private:
  // Both channels' lines, zero when made (untouched pages until written).
  struct Line {
    Line(uint32_t samples, bool stereo);  // throws std::bad_alloc
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    uint32_t length;
    float* left;
    float* right;  // stereo only
  };

  // Samples a line needs for the delay parameter's bounds at `rate`: the longest delay
  // and the frame written, within the ten seconds.
  uint32_t lengthFor(double rate) const;
  // Off the audio thread: frees a line given back and hands over a new line when the
  // length needed at `rate` differs from the line made last.
  void sizeLine(double rate);
  // Audio thread (or while it does not process): takes over a line handed over, with the
  // newest samples of the old one when `keepHistory`. The old line waits for the idle
  // call; while one waits, a new line waits too.
  void adoptLine(bool keepHistory) noexcept;

  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  // The delay in samples at a frame, within 0 .. line length - 1.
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

  const uint32_t lengthLimit_;  // ten seconds at the construction rate
  const bool stereo_;
  OutputPinM* monoOut_ = nullptr;
  OutputPinS* stereoOut_ = nullptr;
  bool samplesVariant_;
  ADspParam* delay_;
  EnumParam* interpolate_;
  Line* line_ = nullptr;                    // the audio thread's; owned
  std::atomic<Line*> prepared_{nullptr};    // handed over, not taken yet; owned
  std::atomic<Line*> retired_{nullptr};     // given back by the audio thread; owned
  uint32_t preparedLength_ = 0;             // length of the line made last (off the audio thread)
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
