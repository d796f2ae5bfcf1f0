// NoiseGenerator: uniform white noise between two bounds, drawn from one sequence shared
// by the whole process. SampleAndHold: samples its input every "Hold Time", aligned to
// the engine's global sample clock.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>

class CompoundModule;

class NoiseGenerator : public ADspModule {
 public:
  static constexpr uint32_t kSeed = 2222;

  NoiseGenerator(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  ~NoiseGenerator() override;

  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }

  // One step of the sequence (modulo 2^32) and its value in [0, 1).
  static constexpr uint32_t nextState(uint32_t state) {
    return state * 196314165u + 907633515u;
  }
  static float toUnit(uint32_t state) {
    return static_cast<float>(static_cast<double>(state) / 4294967296.0);
  }
  // Takes `count` consecutive states of the shared sequence in one atomic step and
  // returns the state before them; concurrent callers get disjoint runs.
  static uint32_t drawStates(int count) noexcept;
  // The shared state as it stands (the state the next draw steps from).
  static uint32_t peekSharedState() noexcept;

 private:
  ADspParam* min_;
  ADspParam* max_;
  OutputPinM* out_;
};

class SampleAndHold : public ADspModule {
 public:
  SampleAndHold(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  ~SampleAndHold() override;

  void reset() override;
  void tick(int frames) override;
  int32_t onInput(const float* buffer, int frames, int32_t tag, bool silent);

  uint32_t getCounter() const { return counter_; }
  uint32_t getOffset() const { return offset_; }
  uint32_t getHoldLength() const { return holdLength_; }
  float getHeld() const { return held_; }

 private:
  void realign() noexcept;

  ADspParam* holdTime_;
  ADspParam* phase_;
  InputPinM* in_;
  OutputPinM* out_;
  uint32_t counter_ = 0;
  uint32_t offset_ = 0;
  static constexpr uint32_t kFirstHoldLength = 1000;
  uint32_t holdLength_ = kFirstHoldLength;
  float held_ = 0.0f;
  alignas(64) float block_[128];
};
