// VuParam: the meter's "Level", a peak (or trough) holder with hold and decay applied on
// every read. VuMeter: the module that scans the signal driving "Level" each block.
#pragma once

#include "engine/kernel/Module.h"
#include "engine/kernel/ParamKinds.h"

#include <atomic>
#include <cstdint>

class CompoundModule;

class VuParam : public VolParam {
 public:
  VuParam(ADspModule* owner, std::string name, float min, float max, float initial,
          bool published, bool smoothingRegistered);

  // Parameters of the meter's own module: their writes count with the level's.
  void link(ADspParam* decay, ADspParam* hold, EnumParam* direction);

  // Scans the first `frames` signal values; a new peak (trough when "Down") restarts the hold.
  void measure(int frames) noexcept;
  bool isDown() const;

  // The level in dB by the volume rules.
  void formatEffective(std::string& out, bool precise) const override;
  // Position 0..1 of the level; applies hold and decay as a side effect.
  float normalizedAt(int frame) const override;

  float getLevel() const { return level_.load(std::memory_order_relaxed); }
  void setLevel(float level) { level_.store(level, std::memory_order_relaxed); }
  unsigned getHeldFrames() const { return heldFrames_.load(std::memory_order_relaxed); }
  bool hasNewPeak() const { return newPeak_.load(std::memory_order_relaxed); }
  // The signal values exactly as the base holds them; the base reports them clamped
  // into the dB bounds.
  const float* getRawSignal() const { return getSignalBlock(); }

 private:
  // Reads change the ballistics, as the editor's meter view expects; reads may come from
  // the GUI thread while the audio thread scans, and the last store wins.
  mutable std::atomic<float> level_{1.0f};
  float sampleRate_;
  mutable std::atomic<unsigned> heldFrames_{0};
  mutable std::atomic<bool> newPeak_{false};
  ADspParam* decay_ = nullptr;
  ADspParam* hold_ = nullptr;
  EnumParam* direction_ = nullptr;
  // A scan that hit leaves a state the same scan would leave again (the level it ends at
  // passes once more); while nothing it read has changed, measure keeps that state.
  bool settled_ = false;  // the last scan hit
  int settledFrames_ = 0;
  uint32_t settledLevel_ = 0;  // the bits of the level it left
  unsigned settledWrites_ = 0;  // the meter's parameter writes then (signal, values, direction)
};

class VuMeter : public ADspModule {
 public:
  VuMeter(int typeId, std::string name, float sampleRate, CompoundModule* owner);
  ~VuMeter() override;

  void tick(int frames) override;
  void reset() override;

  VuParam* getLevelParam() const { return level_; }

 private:
  VuParam* level_;
  EnumParam* direction_;
  ADspParam* decay_;
  ADspParam* hold_;
};
