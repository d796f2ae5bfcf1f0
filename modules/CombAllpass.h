// AllPass, AllPassBank, Comb, CombBank: Schroeder allpasses (single and in series) and
// damped feedback combs (single and summed in parallel), mono or stereo. Lengths are in
// samples, 1 to 2000. routing::LineModule and routing::LineBank hold what they share.
#pragma once

#include "engine/kernel/Binding.h"
#include "engine/kernel/Module.h"

#include <cstdint>
#include <memory>
#include <string>

namespace routing {

constexpr unsigned kMaxLineLength = 2000;
constexpr int kMaxStages = 16;

// One delay line per channel (the right one used only in stereo) with a shared index.
// Both lie in one block, the right kMaxLineLength entries after the left.
struct FilterLine {
  std::unique_ptr<float[]> entries;
  float* left = nullptr;
  float* right = nullptr;
  uint32_t length = 0;
  uint32_t position = 0;
  float filterL = 0.0f;  // comb damping states
  float filterR = 0.0f;

  void allocate();  // kMaxLineLength zeroed entries per channel
  void clear(uint32_t count) noexcept;
};

// A damped comb's settings. Its damping filter runs four frames at a time in the
// look-ahead form, which takes the first four powers of the damping.
struct CombSettings {
  float feedback = 0.0f;
  float damp = 0.0f;         // dampPowers[0]
  float undamp = 1.0f;       // 1 - damp as set
  float dampPowers[4] = {};  // damp^1 to damp^4, each 0 below 2^-40

  void set(float feedbackValue, float dampValue) noexcept;
};

// A module with one "In" and one "Out", both mono or both stereo.
class LineModule : public ADspModule {
 protected:
  using ADspModule::ADspModule;
  // Registers "In" (calling mono or stereo) then "Out".
  void addInOut(bool stereo, MonoBinding mono, StereoBinding stereoIn);

  OutputPinM* monoOut_ = nullptr;
  OutputPinS* stereoOut_ = nullptr;
};

// A LineModule with 0 to kMaxStages lines, one length parameter each.
class LineBank : public LineModule {
 public:
  int getStageCount() const { return stageCount_; }
  uint32_t getLineLength(int stage) const { return stages_[stage].length; }

 protected:
  LineBank(int typeId, std::string name, double sampleRate, ModuleOwner owner, int stages);
  // Registers "Length0", "Length1", ... in order.
  void addLengthParams(const char* helpText);

  ADspParam* lengths_[kMaxStages] = {};
  FilterLine stages_[kMaxStages];
  int32_t stageCount_;
};

}  // namespace routing

class AllPass : public routing::LineModule {
 public:
  AllPass(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo);

  void reset() override;
  void silenced() override;  // clears the signal memory
  // A new length clears the line; feedback follows "Feedback".
  void tick(int frames) override;

  uint32_t getLineLength() const { return line_.length; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  ADspParam* length_;
  ADspParam* feedbackParam_;
  routing::FilterLine line_;
  float feedback_ = 0.0f;
};

class AllPassBank : public routing::LineBank {
 public:
  AllPassBank(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo,
              int stages);

  void reset() override;
  void silenced() override;  // clears the signal memory
  // A new length of any stage clears every stage.
  void tick(int frames) override;

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  ADspParam* feedbackParam_;
  float feedback_ = 0.0f;
};

class Comb : public routing::LineModule {
 public:
  Comb(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo);

  void reset() override;
  void silenced() override;  // clears the signal memory
  // Length, feedback and damping follow their parameters; a new length clears nothing.
  void tick(int frames) override;

  uint32_t getLineLength() const { return line_.length; }
  float getDamp() const { return settings_.damp; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  ADspParam* length_;
  ADspParam* feedbackParam_;
  ADspParam* dampParam_;
  routing::FilterLine line_;
  routing::CombSettings settings_;
};

class CombBank : public routing::LineBank {
 public:
  CombBank(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo,
           int stages);

  void reset() override;
  void silenced() override;  // clears the signal memory
  void tick(int frames) override;

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  ADspParam* feedbackParam_;
  ADspParam* dampParam_;
  routing::CombSettings settings_;
};
