// FilterModule (base of LpModule, HpModule, BpModule, BsModule, MultimodeModule) and
// DcFilter: mono or stereo Chebyshev filters over the filter core, redesigned on the
// parameter clock's slow tick.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/FilterCore.h"

#include <cstdint>
#include <string>

class ADspParam;
class EnumParam;

class FilterModule : public ADspModule {
 public:
  ~FilterModule() override = default;

  // Reads the parameters at frame 0; a new "Type" (or "Filter") rebuilds the filter in
  // place, without allocating, from cleared histories.
  void tick(int frames) override;
  // Clears the histories and applies the module's sample rate.
  void reset() override;
  void silenced() override;  // clears the signal memory

  bool isStereo() const { return stereo_; }
  const Filt& getFilt() const { return filt_; }
  // N of the runner in use: the order for low- and high-pass, twice it for band designs.
  int getRunnerPoles() const { return runnerPoles_; }

 protected:
  enum class Corners { Single, CentredBand, UpperBand };
  struct Layout {
    int response;  // Filt::Type, or -1 when a "Filter" parameter chooses it
    Corners corners;
    const char* filterId;  // ids of the parameters in creation order; null when absent
    const char* freqId;
    const char* widthId;
    const char* qId;
    const char* typeId;
    const char* helpText;
  };

  FilterModule(int typeId, std::string name, float sampleRate, bool stereo, ModuleOwner owner,
               const Layout& layout);

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  int currentResponse() const;
  // The filter module that alone takes this one's stereo output, when there is one: the
  // two then run in one pass (Filt::processStereoSeries).
  FilterModule* seriesFilter() const noexcept;

  Layout layout_;
  bool stereo_;
  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  // Set by the filter before this one when it has run this one's block into left_ and
  // right_ already; the next block's call takes them and clears it. Beside outS_: a push
  // reads both.
  bool seriesDone_ = false;
  EnumParam* filter_ = nullptr;
  ADspParam* freq_ = nullptr;
  ADspParam* width_ = nullptr;
  ADspParam* q_ = nullptr;
  EnumParam* type_ = nullptr;
  Filt filt_;
  int orderIndex_ = -1;  // "Type" entry the filter was built for
  int response_ = -1;    // Filt::Type the filter was built for
  int runnerPoles_ = 2;
  alignas(64) float left_[128] = {};
  alignas(64) float right_[128] = {};
};

// "Low Pass": Chebyshev low-pass at "Freq" with "Q" dB of ripple.
class LpModule : public FilterModule {
 public:
  LpModule(int typeId, std::string name, float sampleRate, bool stereo, ModuleOwner owner);
};

// "High Pass".
class HpModule : public FilterModule {
 public:
  HpModule(int typeId, std::string name, float sampleRate, bool stereo, ModuleOwner owner);
};

// "Band Pass": from half a "Width" below "Freq" to a whole "Width" above it.
class BpModule : public FilterModule {
 public:
  BpModule(int typeId, std::string name, float sampleRate, bool stereo, ModuleOwner owner);
};

// "Notch": stops "Freq" to "Freq" + "Width".
class BsModule : public FilterModule {
 public:
  BsModule(int typeId, std::string name, float sampleRate, bool stereo, ModuleOwner owner);
};

// "Multimode Filt": the response is itself a parameter ("Filter": LP, HP, BP, BS).
class MultimodeModule : public FilterModule {
 public:
  MultimodeModule(int typeId, std::string name, float sampleRate, bool stereo,
                  ModuleOwner owner);
};

// "DC filter": a fixed 2-pole Chebyshev high-pass at 20 Hz; no parameters.
class DcFilter : public ADspModule {
 public:
  DcFilter(int typeId, std::string name, float sampleRate, bool stereo, ModuleOwner owner);
  ~DcFilter() override = default;

  void reset() override;
  void silenced() override;  // clears the signal memory
  const Filt& getFilt() const { return filt_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  bool stereo_;
  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  Filt filt_;
  alignas(64) float left_[128] = {};
  alignas(64) float right_[128] = {};
};
