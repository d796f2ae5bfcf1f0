// MidiFilePlayer: the style player. Plays the drum patterns of a style in time with the
// host's bars and sends their notes through the root's MIDI dispatch to the samplers of
// its graph. Three variants: Classic (one file per style), SA (style phrases) and PA
// (percussion patterns).
#pragma once

#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Module.h"
#include "samplers/StyleLibrary.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CompoundModule;
class EnumParam;
class IntegerParam;

class MidiFilePlayer : public ADspModule, public MidiReceiver {
 public:
  enum Variant { Classic = 0, Sa = 1, Pa = 2 };
  static constexpr int kClassicTypeId = 163;
  static constexpr int kSaTypeId = 176;
  static constexpr int kPaTypeId = 183;
  static constexpr int kParamCount = 28;

  // The variant of a type id (Classic for anything else).
  static Variant variantOf(int typeId);

  MidiFilePlayer(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner);
  MidiFilePlayer(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner, Variant variant);
  ~MidiFilePlayer() override;

  // ADspModule
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void onTimer() override;  // the pending style loads
  // The control tick: style, speed, humanise, shuffle, run and stop.
  void tick(int frames) override;

  // MidiReceiver
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override;
  bool acceptsControllers() const override { return true; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                   bool secondPass) override;

  void setStyleByName(const std::string& name);
  void start();
  void stop();

  Variant getVariant() const { return variant_; }
  bool isRunning() const { return running_; }
  StyleFiles& getFiles() { return files_; }
  double getHostBarBeats() const { return hostBarBeats_; }
  double getBlockEndBeats() const { return blockEndBeats_; }
  int getSpeedIndex() const { return speedIndex_; }
  // The delay a note-on gets for a random value r (0 .. 32767) with the current humanise.
  int humaniseDelay(int r) const;
  void seedRandom(uint32_t seed) { randomState_ = seed; }
  // Set by the style control module: silent and re-aligning until the next bar line.
  void setWaitForBarLine(bool on) { waitForBarLine_ = on; }

 private:
  void createParams();
  void sendToEngine(int status, int data1, int data2, int offset);
  void sendNoteOn(int channel, int note, int velocity, int offset);
  void sendNoteOff(int channel, int note, int velocity, int offset);
  void align(double position);
  void applyQueuedVariation();
  int nextRandom();  // 0 .. 32767

  static constexpr int kNoRequest = -2;

  const Variant variant_;
  CompoundModule* root_;
  StyleFiles files_;
  MidiFile* currentFile_ = nullptr;

  EnumParam* style_ = nullptr;
  ADspParam* variation_ = nullptr;
  EnumParam* run_ = nullptr;
  ADspParam* bank_ = nullptr;
  ADspParam* shuffleParam_ = nullptr;
  EnumParam* stop_ = nullptr;
  EnumParam* speed_ = nullptr;
  ADspParam* humaniseParam_ = nullptr;
  EnumParam* syncToHost_ = nullptr;

  double blockEndBeats_ = 0.0;
  double hostBarBeats_ = 4.0;
  float cachedNumerator_ = 4.0f;
  float cachedDenominator_ = 4.0f;
  bool running_ = false;
  bool waitForBarLine_ = false;
  int queuedVariation_ = -1;
  int speedIndex_ = 1;
  int pendingSpeedIndex_ = 1;
  float humanise_ = 0.0f;
  float shuffle_ = 0.0f;
  float offsetBeats_ = 0.0f;
  int styleIndex_ = -1;  // no style acted on yet, for every variant
  bool startedHere_ = false;
  uint32_t randomState_ = 1;
  // A style index the control tick asks the idle call to load.
  std::atomic<int> requestedStyle_{kNoRequest};
};
