// Modulator, Modulator2: wave-table cores. DspModulator (free, Hz), TempoModulator
// (note values at a tempo), DspModulator2 (period in ms, pulse width, trigger, clock sync).
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>

class CompoundModule;
class EnumParam;
class GlobalClock;

namespace osc {
// The numbers run from 0 upwards, which leaves -1 free as the "nothing built yet" mark that
// Modulator keeps in builtShape_.
enum Shape { kSine = 0, kSquare = 1, kTriangle = 2, kSawUp = 3, kSawDown = 4 };
// Capacity of both cores' tables. Modulator may use only the first tableLength_ points of it,
// while Modulator2 bounds its reads by the whole size.
constexpr int kTableSize = 8000;
constexpr double kReferenceRate = 44100.0;
// A "Type" value 0..1 split evenly into the five shapes; exactly 1 is saw down.
int shapeFromValue(float value);
}  // namespace osc

// Double-precision core whose table shrinks to one point per sample for short periods.
class Modulator {
 public:
  Modulator();
  virtual ~Modulator() = default;

  void setFrequency(double hz);
  void setPeriodSamples(double samples);
  void setWidth(double width);
  void setShape(int shape);
  void setPhase(double phase);
  void restart();
  // Moves on by one sample. With samplesPerPoint_ at 2.5 the index steps on calls 3, 5 and 8: the
  // counter reaches 3.0 and keeps 0.5, then reaches 2.5 and keeps 0, then starts over.
  void advance() noexcept {
    counter_ += 1.0;
    // At most one point is passed per call, so samplesPerPoint_ must be at least 1; at a smaller
    // value the counter would grow without end.
    if (counter_ >= samplesPerPoint_) {
      // Subtracting instead of zeroing keeps the fraction, so a cycle averages tableLength_ *
      // samplesPerPoint_ samples and does not drift.
      counter_ -= samplesPerPoint_;
      if (++index_ >= tableLength_) index_ = 0;
    }
  }
  // Reads without moving or interpolating: the same point is returned until advance() steps the
  // index.
  double value() const noexcept { return table_[index_]; }

  int getTableLength() const { return tableLength_; }
  double getSamplesPerPoint() const { return samplesPerPoint_; }
  int getIndex() const { return index_; }
  double getCounter() const { return counter_; }
  const double* getTable() const { return table_; }

 private:
  void buildTable();

  double table_[osc::kTableSize];
  // Points of table_ in use, at most kTableSize; advance() wraps the index here, not at the end of
  // the array.
  int tableLength_ = osc::kTableSize;
  double samplesPerPoint_ = 1.0;
  double counter_ = 0.0;
  int index_ = 0;
  double width_ = 1.0;
  double phase_ = 0.0;
  float frequency_ = 0.0f;
  double rate_ = osc::kReferenceRate;
  int shape_ = osc::kSine;
  // What the table was last built for (length 0: not yet).
  int builtLength_ = 0;
  double builtWidth_ = 0.0;
  // Equals no Shape, so a comparison with the wanted shape cannot match before a first build.
  int builtShape_ = -1;
};

// Single-precision core with a fixed 8000-point table and a fractional read position.
class Modulator2 {
 public:
  explicit Modulator2(GlobalClock* clock);
  virtual ~Modulator2() = default;

  void setPeriodSamples(float samples);
  void setRate(float rate);
  void setWidth(float width);
  void setShape(int shape);
  void setPulseWidth(float pulseWidth);
  void setPhase(float phase);
  void trigger() noexcept;
  void syncToClock() noexcept;
  // Moves by increment_ table points per sample. Since value() drops the fraction, an increment of
  // 2.5 from position 0 reads points 2, 5 and 7, and one of 0.5 holds each point for two samples.
  void advance() noexcept {
    position_ += increment_;
    wrap();
  }
  float value() const noexcept {
    int i = static_cast<int>(position_);
    // The clamp keeps the read inside the table even when position_ is slightly negative or
    // exactly 8000.
    return table_[i < 0 ? 0 : (i >= osc::kTableSize ? osc::kTableSize - 1 : i)];
  }

  float getPosition() const { return position_; }
  float getIncrement() const { return increment_; }
  float getPeriodSamples() const { return periodSamples_; }
  float getRate() const { return rate_; }
  const float* getTable() const { return table_; }

 private:
  void buildTable();
  void wrap() noexcept;

  float table_[osc::kTableSize];
  float position_ = 0.0f;
  float increment_ = 0.0f;
  float frequency_ = 2.0f;
  float rate_ = static_cast<float>(osc::kReferenceRate);
  float periodSamples_ = 0.0f;
  float width_ = 1.0f;
  float phase_ = 0.0f;
  float pulseWidth_ = 0.5f;
  int shape_ = osc::kSine;
  // A plain pointer that the defaulted destructor does not delete, so the clock's lifetime is
  // managed elsewhere.
  GlobalClock* clock_;
};

class DspModulator : public ADspModule {
 public:
  DspModulator(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  ~DspModulator() override;

  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void reset() override;
  void tick(int frames) override;

  Modulator& core() { return *core_; }

 private:
  ADspParam* min_;
  ADspParam* max_;
  ADspParam* speed_;
  ADspParam* width_;
  ADspParam* phase_;
  EnumParam* type_;
  OutputPinM* out_;
  Modulator* core_;
};

// Runs on the same double-precision core type as DspModulator but declares no reset() of its own,
// so the inherited one applies.
class TempoModulator : public ADspModule {
 public:
  TempoModulator(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  ~TempoModulator() override;

  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void tick(int frames) override;

  Modulator& core() { return *core_; }

 private:
  ADspParam* min_;
  ADspParam* max_;
  ADspParam* width_;
  ADspParam* tempo_;
  EnumParam* unit_;
  ADspParam* period_;
  EnumParam* type_;
  OutputPinM* out_;
  Modulator* core_;
  float cachedTempo_ = 1.0f;
  float cachedUnit_ = 1.0f;
  float cachedPeriod_ = 1.0f;
};

// Runs on the single-precision Modulator2 and, unlike the other two modules, has an input pin
// beside its output.
class DspModulator2 : public ADspModule {
 public:
  DspModulator2(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  ~DspModulator2() override;

  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void reset() override;
  void tick(int frames) override;

  int32_t onTrigger(const float* buffer, int frames, int32_t tag, bool silent);

  Modulator2& core() { return *core_; }

 private:
  ADspParam* min_;
  ADspParam* max_;
  ADspParam* period_;
  ADspParam* width_;
  ADspParam* phase_;
  EnumParam* type_;
  ADspParam* pulseWidth_;
  EnumParam* sync_;
  InputPinM* trig_;
  OutputPinM* out_;
  Modulator2* core_;
  float lastTrig_ = 0.0f;
};
