// EqFilter: one equaliser band (low shelf, high shelf or peak) as a single biquad per
// channel, redesigned on the parameter clock's slow tick.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <string>

class ADspParam;

class EqFilter : public ADspModule {
 public:
  enum Kind { LowShelf = 4, HighShelf = 5, Peak = 6 };

  // kind: 4 low shelf, 5 high shelf, 6 peak.
  EqFilter(int typeId, std::string name, float sampleRate, bool stereo, int kind,
           ModuleOwner owner);
  ~EqFilter() override = default;

  // Recomputes the coefficients when "Freq", "Gain" or (peak) "Q" changed; state kept.
  void tick(int frames) override;
  // Clears the state of both channels and recomputes the coefficients.
  void reset() override;
  void silenced() override;  // clears the signal memory

  int getKind() const { return kind_; }
  bool isStereo() const { return stereo_; }
  // a1, a2, b0, b1, b2, already divided by a0.
  void getCoefficients(float out[5]) const;
  // True when the coefficients make the identity (every kind at 0 dB): blocks then pass
  // through unchanged and the state follows them as the identity's would.
  bool isFlat() const { return flat_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  void computeCoefficients() noexcept;

  struct State {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
  };
  inline float run(State& s, float x) const noexcept;
  [[gnu::always_inline]] static inline void passThrough(State& s, const float* x, int n) noexcept;

  // What a stereo push reads, together in one cache line.
  alignas(64) OutputPinS* outS_ = nullptr;
  State left_;
  State right_;
  float a1_ = 0.0f, a2_ = 0.0f, b0_ = 1.0f, b1_ = 0.0f, b2_ = 0.0f;
  bool flat_ = false;
  OutputPinM* outM_ = nullptr;
  ADspParam* freq_ = nullptr;
  ADspParam* gain_ = nullptr;
  ADspParam* q_ = nullptr;
  int kind_;
  bool stereo_;
  float freqHz_ = 0.0f;
  float gainDb_ = 0.0f;
  float qValue_ = 1.0f;
  alignas(64) float outLeft_[128] = {};
  alignas(64) float outRight_[128] = {};
};
