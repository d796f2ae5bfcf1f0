// DynamicsModule (common base), CompressorModule, CompressorScModule, GateModule,
// GateScModule: the compressor and expander modules over the Compressor engine, plain
// or keyed by a "Sidechain" input, mono or stereo.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/Compressor.h"

#include <cstdint>
#include <memory>
#include <string>

class ADspParam;
class EnumParam;
class PushScratch;

class DynamicsModule : public ADspModule {
 public:
  ~DynamicsModule() override = default;

  // Writes each changed parameter into the engine and recomputes it at once.
  void tick(int frames) override;
  // Clears the detector history (and the stored key blocks); the gain stays.
  void reset() override;
  void silenced() override;  // clears the signal memory

  bool isStereo() const { return stereo_; }
  Compressor& engine() { return *engine_; }
  const float* keyBlock(int channel) const { return key_[channel]; }

 protected:
  struct Layout {
    bool expander;
    bool keyed;
    const char* pinIds[4];    // In, Sidechain, Out, Gain; null for none
    const char* paramIds[7];  // in creation order; null for none
    const char* helpText;
  };

  DynamicsModule(int typeId, std::string name, unsigned sampleRate, bool stereo,
                 ModuleOwner owner, const Layout& layout);

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  int32_t keyMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t keyStereo(const float* left, const float* right, int frames, int32_t tag,
                    bool silent) noexcept;
  // Sends the processed block (right null when mono) on "Out" and, where there is one, the
  // gains on "Gain".
  int32_t sendOut(const float* left, const float* right, int frames, int32_t tag) noexcept;

  // What a push reads, together in one cache line.
  alignas(64) bool stereo_;
  bool keyed_;
  OutputPinS* outS_ = nullptr;
  OutputPinM* gainOut_ = nullptr;
  std::unique_ptr<Compressor> engine_;
  // The engine's blocks for a stereo push's output (null without an engine): the module's
  // own below serve mono pushes, and stereo ones when they are all lent.
  PushScratch* scratch_ = nullptr;
  OutputPinM* outM_ = nullptr;
  ADspParam* thresh_ = nullptr;
  ADspParam* ratio_ = nullptr;
  ADspParam* attack_ = nullptr;
  ADspParam* release_ = nullptr;
  ADspParam* knee_ = nullptr;
  EnumParam* autoGain_ = nullptr;
  ADspParam* rmsTime_ = nullptr;
  ADspParam* hold_ = nullptr;
  alignas(64) float left_[128] = {};
  alignas(64) float right_[128] = {};
  alignas(64) float gains_[128] = {};
  float key_[2][128] = {};
};

// "Compressor": soft knee, optional automatic make-up gain, "Gain" output.
class CompressorModule : public DynamicsModule {
 public:
  CompressorModule(int typeId, std::string name, unsigned sampleRate, bool stereo,
                   ModuleOwner owner);
};

// "S/C Compressor": the compressor keyed by its "Sidechain" input.
class CompressorScModule : public DynamicsModule {
 public:
  CompressorScModule(int typeId, std::string name, unsigned sampleRate, bool stereo,
                     ModuleOwner owner);
};

// "Expander": downward expander with a hard knee and a hold time.
class GateModule : public DynamicsModule {
 public:
  GateModule(int typeId, std::string name, unsigned sampleRate, bool stereo, ModuleOwner owner);
};

// "S/C Expander": the expander keyed by its "Sidechain" input.
class GateScModule : public DynamicsModule {
 public:
  GateScModule(int typeId, std::string name, unsigned sampleRate, bool stereo,
               ModuleOwner owner);
};
