// ACrossfader, CrossfaderM, CrossfaderS: linear blends of two inputs under "Balance"
// (1: only "In 1", 0: only "In 2"), sent in the engine block in which the last expected
// input pushes.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/BlockArrivals.h"
#include "modules/PinSlots.h"

#include <array>
#include <cstdint>
#include <string>

// Both kinds: a block is complete when every input that is connected and not muted has
// pushed in it.
class ACrossfader : public ADspModule {
 public:
  static constexpr int kBlockFrames = 128;

  // gain1 = balance, gain2 = 1 - balance; no ramp.
  void tick(int frames) override;
  void rearm() override;
  void reset() override;
  void silenced() override;  // clears the signal memory
  // Downstream the crossfader is muted while every input it counts is.
  void propagateFlag(ADspConnectable* input, bool muted) override;
  // The kernel reports parameters leaving their source here too; only audio inputs count.
  void inputConnected(InputPinM* pin) override;
  void inputDisconnected(InputPinM* pin) override;
  void stereoInputConnected(InputPinS* pin) override;
  void stereoInputDisconnected(InputPinS* pin) override;

  float getGain1() const { return gains_[0]; }
  float getGain2() const { return gains_[1]; }
  int getArrivalCount() const { return arrivals_.arrivalCount(); }
  int getConnectedCount() const { return arrivals_.connectedCount(); }
  int getExpectedCount() const { return arrivals_.expectedCount(); }

 protected:
  // channels: 1 (mono pins) or 2 (stereo pins). Registers "In 1", "In 2", "Out", "Balance".
  ACrossfader(int typeId, std::string name, double sampleRate, ModuleOwner owner, int channels,
              const char* helpText);

 private:
  int32_t onMono(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t onStereo(int k, const float* left, const float* right, int frames, int32_t tag,
                   bool silent) noexcept;
  int32_t onInput(int k, const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;
  int32_t send(const float* left, const float* right, int frames, int32_t tag, bool silent) noexcept;
  // Sends the blend of the round (a silent block when nothing sounded in it) and clears it.
  void sendRound(int frames, int32_t tag) noexcept;
  void clearSums() noexcept;
  int inputOf(const ADspConnectable* pin) const noexcept;  // -1 when not an input

  int channels_;
  OutputPinM* monoOut_ = nullptr;
  OutputPinS* stereoOut_ = nullptr;
  ADspParam* balance_ = nullptr;
  std::array<const ADspConnectable*, 2> inputs_{};
  std::array<PinSlot<ACrossfader>, 2> slots_{};
  std::array<float, 2> gains_{0.5f, 0.5f};
  BlockArrivals arrivals_;
  bool hasData_ = false;
  std::array<bool, 2> passed_{};  // the input passed a 0-frame call on since the last rearm
  alignas(64) float sum_[2][kBlockFrames];
  alignas(64) float block_[2][kBlockFrames];  // what is sent
};

// Two mono inputs.
class CrossfaderM : public ACrossfader {
 public:
  CrossfaderM(int typeId, std::string name, double sampleRate, ModuleOwner owner);
};

// Two stereo inputs.
class CrossfaderS : public ACrossfader {
 public:
  CrossfaderS(int typeId, std::string name, double sampleRate, ModuleOwner owner);
};
