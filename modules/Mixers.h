// AMixer, AMixerS and their members Mixer2 ... Mixer12SV: sum up to twelve mono or
// stereo signals. Mono mixers and stereo mixers with volumes use the delay scheme (a
// 256-frame ring, a block is sent when an input arrives a second time); stereo mixers
// without volumes use the counting scheme (sent when every active input has arrived).
#pragma once

#include "engine/kernel/Module.h"
#include "modules/BlockArrivals.h"
#include "modules/PinSlots.h"

#include <array>
#include <cstdint>
#include <string>

class CompoundModule;

class AMixer : public ADspModule {
 public:
  static constexpr int kRing = 256;
  static constexpr int kBlockFrames = 128;
  static constexpr int kMaxInputs = 8;

  AMixer(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
         bool volumes);

  void reset() override;
  void silenced() override;  // clears the signal memory
  void rearm() override;
  void tick(int frames) override;

  int getInputCount() const { return inputCount_; }
  float getInputGain(int k) const { return gain_[static_cast<size_t>(k)]; }

 protected:
  // Members create their input pins "In 1" to "In N" with this.
  void addInputs();

 private:
  int32_t onInput(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  alignas(64) float sum_[kRing] = {};
  int readPos_ = 0;
  std::array<int, kMaxInputs> writePos_{};
  std::array<float, kMaxInputs> gain_{};
  std::array<float, kMaxInputs> lastDb_{};
  std::array<ADspParam*, kMaxInputs> vol_{};
  uint16_t arrivedMask_ = 0;
  uint16_t fullMask_ = 0;
  uint16_t probeMask_ = 0;
  OutputPinM* out_;
  int inputCount_;
  int volumeCount_ = 0;
  bool hasData_ = false;
  std::array<PinSlot<AMixer>, kMaxInputs> slots_{};
  alignas(64) float block_[kBlockFrames] = {};
};

class AMixerS : public ADspModule {
 public:
  static constexpr int kRing = 256;
  static constexpr int kBlockFrames = 128;
  // Twelve for the 12-input mixer; every input has its own state slot.
  static constexpr int kMaxInputs = 12;
  static_assert(kMaxInputs <= BlockArrivals::kMaxInputs, "one arrival slot per input");

  // volumeCount: inputs with a volume parameter (0 without volumes); inputs: input pins.
  AMixerS(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
          bool volumes, int volumeCount);

  void propagateFlag(ADspConnectable* input, bool muted) override;
  void onEffectLoaded() override;
  void reset() override;
  void silenced() override;  // clears the signal memory
  void rearm() override;
  void tick(int frames) override;

  int getInputCount() const { return inputCount_; }
  int getExpectedCount() const { return arrivals_.expectedCount(); }
  bool usesCountingScheme() const { return !volumes_; }
  float getInputGain(int k) const { return gain_[static_cast<size_t>(k)]; }

 protected:
  void addInputs();

 private:
  int32_t onInput(int k, const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;
  int32_t delayScheme(int k, const float* left, const float* right, int frames, int32_t tag,
                      bool silent) noexcept;
  int32_t countingScheme(int k, const float* left, const float* right, int frames, int32_t tag,
                         bool silent) noexcept;
  void sendRound(int frames, int32_t tag) noexcept;
  // Counting scheme: a round an earlier block left open goes.
  void dropRound() noexcept;

  // What every push reads, together at the front (one cache line with the base's end).
  OutputPinS* out_;
  int filled_ = 0;  // counting scheme: frames of the sum written since it was last all zero
  int readPos_ = 0;
  uint16_t arrivedMask_ = 0;
  uint16_t probeMask_ = 0;
  bool volumes_;
  bool hasData_ = false;
  uint16_t fullMask_ = 0;
  // Counting scheme: the inputs' pushes in each engine block; the connections and mutes
  // also give the output's flag in both schemes.
  BlockArrivals arrivals_;
  alignas(64) float sumLeft_[kRing] = {};
  alignas(64) float sumRight_[kRing] = {};
  std::array<int, kMaxInputs> writePos_{};
  std::array<float, kMaxInputs> gain_{};
  std::array<float, kMaxInputs> lastDb_{};
  std::array<ADspParam*, kMaxInputs> vol_{};
  int inputCount_;
  int volumeCount_;
  std::array<InputPinS*, kMaxInputs> inputs_{};
  std::array<PinSlot<AMixerS>, kMaxInputs> slots_{};
  alignas(64) float blockLeft_[kBlockFrames] = {};
  alignas(64) float blockRight_[kBlockFrames] = {};
};

// Mono members: N inputs, with or without volumes.
template <int N, bool Volumes>
class MonoMixer : public AMixer {
 public:
  MonoMixer(int typeId, std::string name, double sampleRate, CompoundModule* owner)
      : AMixer(typeId, std::move(name), sampleRate, N, owner, Volumes) {
    addInputs();
  }
};

// Stereo members: N input pins, the first V of them with a volume parameter.
template <int N, bool Volumes, int V = (Volumes ? N : 0)>
class StereoMixer : public AMixerS {
 public:
  StereoMixer(int typeId, std::string name, double sampleRate, CompoundModule* owner)
      : AMixerS(typeId, std::move(name), sampleRate, N, owner, Volumes, V) {
    addInputs();
  }
};

using Mixer2 = MonoMixer<2, false>;
using Mixer3 = MonoMixer<3, false>;
using Mixer4 = MonoMixer<4, false>;
using Mixer5 = MonoMixer<5, false>;
using Mixer6 = MonoMixer<6, false>;
using Mixer8 = MonoMixer<8, false>;
using Mixer2V = MonoMixer<2, true>;
using Mixer3V = MonoMixer<3, true>;
using Mixer4V = MonoMixer<4, true>;
using Mixer5V = MonoMixer<5, true>;
using Mixer6V = MonoMixer<6, true>;
using Mixer8V = MonoMixer<8, true>;
using Mixer2S = StereoMixer<2, false>;
using Mixer3S = StereoMixer<3, false>;
using Mixer4S = StereoMixer<4, false>;
using Mixer5S = StereoMixer<5, false>;
using Mixer6S = StereoMixer<6, false>;
using Mixer8S = StereoMixer<8, false>;
using Mixer2SV = StereoMixer<2, true>;
using Mixer3SV = StereoMixer<3, true>;
using Mixer4SV = StereoMixer<4, true>;
using Mixer5SV = StereoMixer<5, true>;
using Mixer6SV = StereoMixer<6, true>;
using Mixer8SV = StereoMixer<8, true>;
// Twelve inputs; volume parameters for the first eight.
using Mixer12SV = StereoMixer<12, true, 8>;
