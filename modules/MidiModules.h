// MidiController, MidiNote: MIDI receivers that turn a control change into a smoothed
// control signal, and notes into a gate and a gliding, bendable frequency.
#pragma once

#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Module.h"

#include <string>

class EnumParam;
class IntegerParam;

// exp(-1000 / (ms * rate)) as a float; 0 for a time of 0 (no smoothing).
float smoothingCoefficient(float ms, double sampleRate);

// Follows one controller (on one channel or any) into the range "Min".."Max".
class MidiController : public ADspModule, public MidiReceiver {
 public:
  static constexpr int kTypeId = 151;

  MidiController(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~MidiController() override;

  bool acceptsNotes() const override { return false; }
  bool listensOnChannel(int8_t) const override { return true; }
  bool acceptsControllers() const override { return true; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                   bool secondPass) override;

  void tick(int frames) override;
  void reset() override;
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  // A new rate recomputes the coefficient at once.
  void setSampleRate(unsigned rate) override;

  float getTarget() const { return target_; }
  float getOutput() const { return output_; }
  float getCoefficient() const { return coefficient_; }

 private:
  CompoundModule* root_;
  EnumParam* channel_;
  IntegerParam* controller_;
  ADspParam* min_;
  ADspParam* max_;
  ADspParam* smooth_;
  OutputPinM* out_;
  float output_ = 0.0f;
  float target_ = 0.0f;
  float coefficient_ = 1.0f;
  float smoothTime_ = -1.0f;
  alignas(64) float block_[128] = {};
};

// "Gate": the velocity of the sounding note / 127, 0 with no key held. "Freq": the
// note's frequency, gliding over "Legato" ms, times the pitch bend smoothed over
// "Smooth" ms. While a note sounds, new notes are left to other receivers first; one it
// takes then closes the gate for one block before opening it again (a retrigger), so
// what follows the gate's rising edge starts again even without note-offs between.
class MidiNote : public ADspModule, public MidiReceiver {
 public:
  static constexpr int kTypeId = 152;

  MidiNote(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~MidiNote() override;

  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t) const override { return true; }
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                   bool secondPass) override;
  // Closes the gate and forgets the held notes, unless "Channel" selects another channel.
  void endAllNotes(int channel) override;

  void tick(int frames) override;
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  // As a new module: no note held, the gate closed, 440 Hz, no bend.
  void reset() override;
  void setSampleRate(unsigned rate) override;

  float getGate() const { return gate_; }
  float getFrequency() const { return frequency_; }
  float getFrequencyTarget() const { return frequencyTarget_; }
  float getBendTarget() const { return bendTarget_; }
  float getBend() const { return bend_; }
  int getHeldNotes() const { return heldNotes_; }
  bool isRetriggering() const { return retrigger_; }
  float getFrequencyCoefficient() const { return frequencyCoefficient_; }
  float getBendCoefficient() const { return bendCoefficient_; }

 private:
  void updateCoefficients();

  CompoundModule* root_;
  EnumParam* channel_;
  ADspParam* legato_;
  IntegerParam* bendRange_;
  ADspParam* smooth_;
  OutputPinM* gateOut_;
  OutputPinM* freqOut_;
  float gate_ = 0.0f;
  float frequency_ = 440.0f;
  float frequencyTarget_ = 440.0f;
  int heldNotes_ = 0;
  bool retrigger_ = false;  // the next block's gate is 0
  float bend_ = 1.0f;
  float bendTarget_ = 1.0f;
  float frequencyCoefficient_ = 0.0f;
  float bendCoefficient_ = 0.0f;
  float legatoTime_ = -1.0f;
  float smoothTime_ = -1.0f;
  alignas(64) float gateBlock_[128] = {};
  alignas(64) float freqBlock_[128] = {};
};
