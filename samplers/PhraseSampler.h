// PhraseSampler, SamplerSa, SamplerPa: the samplers that play recorded phrases of a style
// (SA: loops, fills, half-time loops and accent hits; PA: percussion loops), driven by the
// style player. They play through the kit sampler's voices (VoicePool, PlayingNote) and
// sample libraries, and load like it: requests recorded on any thread run in the idle
// call, and a load proceeds only once the audio thread is outside the sampler
// (SamplerHandover).
#pragma once

#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"
#include "modules/Globals.h"
#include "samplers/PhraseConfig.h"
#include "samplers/PlayingNote.h"
#include "samplers/SamplerHandover.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CompoundModule;
class EnumParam;
class IntegerParam;
class OutputPinS;
class SampleLibrary;
class StringParam;

// What the two phrase samplers share: the style choice over configuration records, the
// voices, the load hand-over, the buttons and the gain law.
class PhraseSampler : public ADspModule, public MidiReceiver, public Observer, public GlobalsReceiver {
 public:
  // A voice plays a phrase and its ambience, each decoding into a window of its own: as
  // many voices as the windows serve, so that a phrase started with every voice in use
  // takes over the oldest instead of staying silent.
  static constexpr int kVoices = sample_limits::kPackedWindows / 2;

  ~PhraseSampler() override;

  // MidiReceiver
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override;
  bool acceptsControllers() const override { return false; }
  // Controllers 120 and 123, or switching off: the channel's voices end within a block.
  void endAllNotes(int channel) override;

  // ADspModule
  bool wantsBlockProcessing() const override { return true; }
  void onTimer() override;  // runPendingLoad: the recorded requests, then a pending load
  bool hasPendingLoad() const override;
  void reset() override;

  // Observer: the choice, "ID" and "Reload Samples"; recorded for the idle call.
  void update(Observable* source, int code) override;

  // GlobalsReceiver
  void setRamSave(bool on) override { ramSave_.store(on, std::memory_order_relaxed); }
  void setAmbienceAmount(float) override {}

  // Idle thread: appends the files of the style the next idle call loads, if any: its
  // accent hits (path, pan) and its phrases, for the whole instrument's files to be
  // decoded together ahead of the loads (loadAhead).
  void listPendingFiles(std::vector<std::pair<std::string, float>>& hits, std::vector<std::string>& phrases) const;

  const VoicePool& getVoices() const { return voices_; }
  const std::vector<PhraseStyleConfig>& getRecords() const { return records_; }
  bool isLoadPending() const { return handover_.isPending(); }
  bool isSamplesCleared() const { return samplesCleared_; }
  float getAppliedDryGain() const { return dryGain_; }
  float getAppliedWetGain() const { return wetGain_; }
  EnumParam* getChoice() const { return choice_; }
  StringParam* getStatus() const { return status_; }
  OutputPinS* getOut() const { return out_; }

 protected:
  PhraseSampler(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner,
                std::vector<PhraseStyleConfig> records);

  // The parameters both have, made by the subclass in its own creation order.
  void makeChoice(const char* name);
  void makePitch();
  void makeBank();
  void makeLevels();  // "Volume", "Ambience" and "Decay"
  void makeId();
  void makeStatus();
  void makeSplit();
  void makeButtons();  // "Clear Samples", "Clear Samples RAM", "Reload Samples"
  void finishConstruction(const char* helpText);

  // The load of one style folder ("" unloads); runs with the audio thread outside.
  virtual bool loadFolder(const std::string& folder) = 0;
  // The files of a style folder as loadFolder takes them: accent hits (path, pan) and
  // phrases.
  virtual void listFolderFiles(const std::string& folder, std::vector<std::pair<std::string, float>>& hits,
                               std::vector<std::string>& phrases) const = 0;
  // Every library the gains reach; set off the audio thread whenever they are made.
  void listLibraries(std::vector<SampleLibrary*> list) { libraryList_ = std::move(list); }
  // The libraries made anew (empty), named and with the folder ".".
  static std::unique_ptr<SampleLibrary> makeLibrary(const std::string& name);
  static std::string formatName(const char* pattern, int k);
  // A phrase file: pattern applied to (folder, prefix, number, phrase).
  static std::string phrasePath(const char* pattern, const std::string& folder, const std::string& prefix,
                                int number, int phrase);
  static bool archiveHolds(const std::string& path);

  bool enterAudio() noexcept { return handover_.enter(); }
  void leaveAudio() noexcept { handover_.leave(); }
  float speedFactor() const;
  // A voice of the library for (key, note); false when it has no sample.
  bool startVoice(SampleLibrary* library, int key, int note, int velocity, int wetDelay);
  // Renders every voice not yet finished (ambience pair may be null) and drops the finished.
  void renderVoices(int frames, float* dryL, float* dryR, float* ambL, float* ambR);
  static void setIdle(OutputPinS* pin, bool& flag, bool idle);
  // The phrase gain law (linear volume, -2 dB) into every library when the levels changed.
  void applyGains();
  // Audio thread: the buttons' work leaves for the idle call.
  void requestButtons();
  void setStatusPercent(int percent);
  void forgetGains() { lastVolume_ = lastAmbience_ = -1.0f; }

  CompoundModule* root_;
  OutputPinS* out_ = nullptr;
  EnumParam* choice_ = nullptr;
  ADspParam* pitch_ = nullptr;
  IntegerParam* bank_ = nullptr;
  ADspParam* volume_ = nullptr;
  ADspParam* ambience_ = nullptr;
  ADspParam* decay_ = nullptr;
  IntegerParam* id_ = nullptr;
  StringParam* status_ = nullptr;
  EnumParam* split_ = nullptr;
  EnumParam* clear_ = nullptr;
  EnumParam* clearRam_ = nullptr;
  EnumParam* reload_ = nullptr;

  std::vector<PhraseStyleConfig> records_;
  VoicePool voices_{kVoices};
  bool splitOn_ = false;
  bool outIdle_ = false;
  // Audio thread only. False from a block that found no voice until a note takes one: the
  // voices can then only be none (a load only ends them), so a block is silent unentered.
  bool mayHaveVoices_ = false;

 private:
  void applyUpdate();
  void loadRequested();
  // The folder of the style shown as name; empty for "--" or an unknown name.
  std::string folderOf(const std::string& name) const;
  void clearSamples();
  void clearSamplesRam();
  void reloadSamples();

  std::vector<SampleLibrary*> libraryList_;
  std::string requestedName_;
  std::string clearedName_;
  int clearedIndex_ = -1;
  float lastVolume_ = -1.0f;
  float lastAmbience_ = -1.0f;
  float dryGain_ = 0.0f;
  float wetGain_ = 0.0f;
  bool samplesCleared_ = false;
  SamplerHandover handover_;
  std::atomic<bool> ramSave_{false};
  std::atomic<bool> updateRequest_{false};
  std::atomic<bool> clearRequest_{false};
  std::atomic<bool> clearRamRequest_{false};
};

class SamplerSa : public PhraseSampler {
 public:
  static constexpr int kTypeId = 165;
  static constexpr int kVariations = 25;

  SamplerSa(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner);
  ~SamplerSa() override;

  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                   bool secondPass) override;
  void processBlock(int frames) override;
  void tick(int frames) override;
  void reset() override;  // the ambience output idle too

  // For the style player and the globals module.
  void startFill(int fill);
  void endFill();
  void setFillVariation(int fill);

  int getVariationIndex() const { return variation_; }
  int getFillIndex() const { return fill_; }
  SampleLibrary* getAccents() const { return accents_.get(); }
  SampleLibrary* getLibrary(int kind, int k) const;  // kind 0 loops, 1 fills, 2 half-time
  OutputPinS* getAmb() const { return amb_; }

 protected:
  bool loadFolder(const std::string& folder) override;
  void listFolderFiles(const std::string& folder, std::vector<std::pair<std::string, float>>& hits,
                       std::vector<std::string>& phrases) const override;

 private:
  void makeLibraries();
  // Each phrase file of the style in the order the libraries take them: begin(kind, k)
  // before variation k of a kind, then take(kind, k, phrase, path, ambience) for each.
  template <class Begin, class Take>
  static void forEachPhrase(const std::string& folder, const PhraseStyleConfig& config, Begin begin, Take take);
  static void listStyleFiles(const std::string& folder, const PhraseStyleConfig& config,
                             std::vector<std::pair<std::string, float>>& hits, std::vector<std::string>& phrases);

  OutputPinS* amb_;
  IntegerParam* variationParam_;
  IntegerParam* fillParam_;
  ADspParam* preDelay_;
  std::unique_ptr<SampleLibrary> accents_;
  std::unique_ptr<SampleLibrary> phrases_[3][kVariations];
  int variation_ = -1;
  int fill_ = -1;
  int pendingVariation_ = -1;
  bool fillInProgress_ = false;
  bool changePending_ = false;
  bool ambIdle_ = false;
};

class SamplerPa : public PhraseSampler {
 public:
  static constexpr int kTypeId = 182;
  static constexpr int kVariations = 5;

  SamplerPa(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner);
  ~SamplerPa() override;

  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                   bool secondPass) override;
  void processBlock(int frames) override;
  void tick(int frames) override;
  void reset() override;  // the variation and pan the values set, at once

  // For the style player's MIDI input: variation 0..5 (0 plays nothing).
  void setVariation(int variation);

  int getVariationIndex() const { return variation_; }
  SampleLibrary* getLibrary(int k) const { return libraries_[k].get(); }
  float getPan() const { return pan_; }

 protected:
  bool loadFolder(const std::string& folder) override;
  void listFolderFiles(const std::string& folder, std::vector<std::pair<std::string, float>>& hits,
                       std::vector<std::string>& phrases) const override;

 private:
  void makeLibraries();
  // The loop files of the style, dry and ambience of each phrase.
  static void listLoops(const std::string& folder, const PhraseStyleConfig& config, std::vector<std::string>& files);

  IntegerParam* variationParam_;
  EnumParam* mute_;
  ADspParam* panParam_;
  std::unique_ptr<SampleLibrary> libraries_[kVariations];
  int variation_ = -1;
  float pan_ = 0.0f;
};
