// TempoControl, FreqControl, NoteControl: constant control signals from a tempo, a
// frequency or a note, sent on every parameter-clock tick.
#pragma once

#include "engine/kernel/Module.h"

#include <string>

class EnumParam;
class IntegerParam;

// "msec": a note length from the host tempo (or "Tempo"), "Unit" and "Length".
class TempoControl : public ADspModule {
 public:
  static constexpr int kTypeId = 94;

  TempoControl(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~TempoControl() override;

  void tick(int frames) override;
  float getOutputValue() const { return output_; }

 private:
  OutputPinM* msec_;
  ADspParam* tempo_;
  EnumParam* unit_;
  IntegerParam* length_;
  float lastTempo_ = 0.0f;
  float output_ = 0.0f;
  int lastUnit_ = 0;
  int lastLength_ = 0;
};

// "msec": the period of "Freq".
class FreqControl : public ADspModule {
 public:
  static constexpr int kTypeId = 95;

  FreqControl(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~FreqControl() override;

  void tick(int frames) override;

 private:
  OutputPinM* msec_;
  ADspParam* freq_;
};

// "msec" and "Hz": the period and frequency of "Note" in "Octave" (A of octave 5 is 440 Hz).
class NoteControl : public ADspModule {
 public:
  static constexpr int kTypeId = 96;

  NoteControl(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~NoteControl() override;

  void tick(int frames) override;
  float getFrequency() const { return frequency_; }

 private:
  OutputPinM* msec_;
  OutputPinM* hz_;
  EnumParam* note_;
  IntegerParam* octave_;
  float frequency_ = 0.0f;
  int lastNote_ = -1;
  int lastOctave_ = -1;
};
