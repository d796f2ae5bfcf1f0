// GlobalsReceiver: what a sampler takes from the globals module. Rx3Global: the global
// "Ambience" and "RAM Save" of the samplers of its compound. LCDHostInfo: the host's
// tempo and position as display texts.
#pragma once

#include "engine/LockFreeHandover.h"
#include "engine/kernel/Module.h"

#include <atomic>
#include <string>

class CompoundModule;
class EnumParam;

// Implemented, beside ADspModule, by the kit, percussion-phrase and style-phrase
// samplers. The globals module calls it on the direct children of its own compound.
class GlobalsReceiver {
 public:
  virtual ~GlobalsReceiver() = default;
  virtual void setRamSave(bool on) = 0;
  // -1 to 1; handed to every voice started afterwards.
  virtual void setAmbienceAmount(float amount) = 0;
};

class Rx3Global : public ADspModule {
 public:
  Rx3Global(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  ~Rx3Global() override;

  void tick(int frames) override;

  // Hands the switch to the samplers of the owner compound, then shows it in "RAM Save".
  void setRamSave(bool on);
  bool getRamSave() const { return ramSave_; }
  float getLastAmbience() const { return lastAmbience_; }

 private:
  template <class Fn>
  void forEachReceiver(Fn fn);

  ADspParam* ambience_;
  EnumParam* ramSaveParam_;
  float lastAmbience_ = 0.0f;
  bool ramSave_ = false;
};

// The audio thread's tick formats the texts and hands them over; the GUI thread puts
// them into the display parameters from the timer (or applyPendingTexts), so the entry
// lists are only ever replaced and read on the GUI thread.
class LCDHostInfo : public ADspModule {
 public:
  using DisplayText = FixedText<32>;

  LCDHostInfo(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  ~LCDHostInfo() override;

  void tick(int frames) override;  // audio thread
  void onTimer() override;         // GUI thread

  // GUI thread.
  void setTempo(float bpm);
  void setPosition(const std::string& text);
  // Moves texts handed over by the audio thread into the displays; true when any did.
  bool applyPendingTexts();

  EnumParam* getTempoDisplay() const { return tempoDisplay_; }
  EnumParam* getPositionDisplay() const { return positionDisplay_; }
  float getTempo() const { return tempo_.load(std::memory_order_relaxed); }

  // "%d" of the tempo truncated toward zero, without the C library's formatter.
  static DisplayText formatTempo(float bpm) noexcept;

 private:
  EnumParam* tempoDisplay_;
  EnumParam* positionDisplay_;
  std::atomic<float> tempo_{0.0f};
  DisplayText position_;  // audio thread's last position text
  ADspModule* root_;
  LockFreeHandover<DisplayText> tempoText_;
  LockFreeHandover<DisplayText> positionText_;
};
