// APairingModule: the base of the modules that compute one output from the blocks of two
// mono inputs, paired in each engine block by the BlockArrivals rule (MonoCombiner,
// MSDecoder, MathModule2).
#pragma once

#include "engine/kernel/Module.h"
#include "modules/BlockArrivals.h"
#include "modules/PinSlots.h"

#include <array>
#include <cstdint>
#include <string>

// A round is complete when every input that is connected and not muted has pushed in the
// block; an input that did not push in it, or pushed only silence, reads as zeros.
class APairingModule : public ADspModule {
 public:
  static constexpr int kBlockFrames = 128;

  // Downstream the module is muted while neither input is expected.
  void propagateFlag(ADspConnectable* input, bool muted) override;
  void inputConnected(InputPinM* pin) override;
  void inputDisconnected(InputPinM* pin) override;
  // Forgets the round; connections and mutes stay.
  void reset() override;
  void silenced() override;  // clears the signal memory

  int getExpectedCount() const { return arrivals_.expectedCount(); }

 protected:
  APairingModule(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  // Creates and registers the two inputs, in this order.
  void addPairedInputs(const std::string& first, const std::string& second, bool published);
  InputPinM* input(int k) const { return inputs_[static_cast<size_t>(k)]; }

  // Input k's block in the round: its pushes added up, zeros where it had no sound.
  const float* block(int k) const noexcept { return blocks_[k]; }
  bool sounds(int k) const noexcept { return sounds_[static_cast<size_t>(k)]; }
  static const float* zeros() noexcept { return kZeros; }

 private:
  // Sends what the round's blocks give.
  virtual void sendRound(int frames, int32_t tag) noexcept = 0;
  // Input k pushed a sounding `part` after its block's round went out (it was unmuted
  // since): sends what the part adds to what went out. block(k) is still without it.
  virtual void sendLate(int k, const float* part, int frames, int32_t tag) noexcept = 0;
  // A 0-frame call carries the path's delay: passed on at once, counted in no round.
  virtual int32_t passQuery(int32_t tag, bool silent) noexcept = 0;
  // What a push of frames answers.
  virtual int32_t answer(int32_t tag) const noexcept { return tag; }

  int32_t onInput(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  void addToBlock(int k, const float* buffer, int frames) noexcept;
  void clearRound() noexcept;
  int inputOf(const ADspConnectable* pin) const noexcept;  // -1 when not one of the two

  static constexpr float kZeros[kBlockFrames] = {};

  std::array<InputPinM*, 2> inputs_{};
  std::array<PinSlot<APairingModule>, 2> slots_{};
  BlockArrivals arrivals_;
  std::array<bool, 2> sounds_{};
  alignas(64) float blocks_[2][kBlockFrames] = {};
};
