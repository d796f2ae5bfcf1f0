// SamplerRx3: the kit sampler of one instrument slot: kit choice and loading, MIDI notes
// into voices, mute keys, chokes, and the dry and ambience outputs.
//
// Threads: notes, blocks and the clock tick run on the audio thread; "update" may come on
// any thread and only records what changed; loads and the buttons' work run in the idle
// call (onTimer). Loads and the audio side meet through SamplerHandover.
#pragma once

#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"
#include "modules/Globals.h"
#include "samplers/DecodedSound.h"
#include "samplers/PlayingNote.h"
#include "samplers/SamplerHandover.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CompoundModule;
class DbFileWrapper;
class KitBank;
class EnumParam;
class IntegerParam;
class OutputPinS;
class Rx3UserSamples;
class Sample;
class SampleLibrary;
class StringParam;

class SamplerRx3 : public ADspModule, public MidiReceiver, public Observer, public GlobalsReceiver {
 public:
  static constexpr int kTypeId = 164;
  static constexpr int kVoices = VoicePool::kDefaultVoices;
  // Kit sounds are cut from page chunks of this size: smaller than a style's, so that a
  // sound the next kit keeps holds less beside it.
  static constexpr std::size_t kKitChunkBytes = std::size_t{2} << 20;
  static constexpr int kSlots = 8;

  struct Slot {
    const char* name;
    char letter;  // third character of the slot's kit files
    int muteKey;  // on channel 16
    std::vector<int> userNotes;
  };
  static const Slot& slot(int id);  // id 0..7

  SamplerRx3(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner);
  ~SamplerRx3() override;

  // MidiReceiver
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override;
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                   bool secondPass) override;
  // Controllers 120 and 123, or switching off: the channel's voices end within a block.
  void endAllNotes(int channel) override;

  // ADspModule
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void onTimer() override;  // runs the recorded requests and a pending load
  bool hasPendingLoad() const override { return hasIdleWork(); }
  void reset() override;
  void tick(int frames) override;

  // Observer: "Inst", "ID" and "Reload Samples"; records the change for the idle call.
  void update(Observable* source, int code) override;

  // GlobalsReceiver
  void setRamSave(bool on) override;
  void setAmbienceAmount(float amount) override;
  float getAmbienceAmount() const { return ambienceAmount_.load(std::memory_order_relaxed); }
  bool getRamSave() const { return ramSave_.load(std::memory_order_relaxed); }

  // For other modules (style memory, style player, globals). A kit index chosen before the
  // idle call has listed the slot's kits waits for that list.
  void setInstrumentIndex(int index);
  void setVolumePercent(int percent);
  void setAmbiencePercent(int percent);
  void setDecayPercent(int percent);
  void setVelocityPercent(int percent);
  void setPitchPercent(int percent);
  void setMuted(bool on);
  bool isMuted() const;
  // While set, notes are refused and the outputs are silent.
  void setSuspended(bool on);
  // The user-samples module's settings changed: a sampler playing the user kit reloads it
  // in the next idle call.
  void requestUserKitReload();
  // Audio thread, for the style player of the compound. From holdTurns on, the round-robin
  // steps of the notes it marks as held (markStyleHits) can be taken back: releaseTurns
  // (true) leaves every note where the other notes alone took it (the host's, the player's
  // unmarked ones), releaseTurns(false) keeps them. A kit loaded meanwhile starts afresh.
  void holdTurns() noexcept;
  void releaseTurns(bool takeBack) noexcept;
  // Until the next call: the notes that come are the player's, those at frames below
  // `heldBelow` of the block held (0: none).
  void markStyleHits(int heldBelow) noexcept { styleHeldBelow_ = heldBelow; }

  // Idle thread: settles the recorded requests as the idle call does first (the kit list
  // of the slot made, the kit to load chosen), without loading.
  void settleRequests();
  // Idle thread: settles the recorded requests and appends the (path, pan) of every sample
  // file of the kit a load is pending for, for the whole instrument's files to be decoded
  // together ahead of the load (loadAhead).
  void listPendingFiles(std::vector<std::pair<std::string, float>>& files);

  // State for tests and the editor.
  SampleLibrary* getLibrary() const { return library_.get(); }
  const VoicePool& getVoices() const { return voices_; }
  int getNoteMap(int note) const { return (note >= 0 && note < 128) ? noteMap_[note] : 0; }
  const std::vector<int>& getAuditionList() const { return auditionList_; }
  const std::map<std::string, std::string>& getKitList() const { return kitList_; }
  const std::string& getRequestedKit() const { return requestedKit_; }
  bool isLoadPending() const { return handover_.isPending(); }
  int getLoadCount() const { return loadCount_; }  // loads run so far
  bool isSamplesCleared() const { return samplesCleared_; }
  bool getOutIdle() const { return outIdle_; }
  bool getAmbIdle() const { return ambIdle_; }
  float getAppliedDryGain() const { return dryGain_; }
  float getAppliedWetGain() const { return wetGain_; }

  EnumParam* getInst() const { return inst_; }
  StringParam* getStatus() const { return status_; }
  OutputPinS* getOut() const { return out_; }
  OutputPinS* getAmb() const { return amb_; }

 private:
  bool enterAudio() noexcept;
  void leaveAudio() noexcept;
  void updateOutputSilence(bool silent);
  void stopVoices(int note, int channel, int n);
  void sendAudition(int velocity);
  void applyGains();

  // Idle call.
  void applyUpdate();
  // False when the archives list no kit file at all ("Inst" is then left alone).
  bool rebuildKitList(int id);
  // Starts a pending load once the audio thread is outside the sampler, dropping the kit
  // it replaces; a later loadRequestedKit makes the new one.
  void beginLoad();
  // Runs a pending load once the audio thread is outside the sampler (or one begun).
  void loadRequestedKit();
  bool loadKit(const std::string& fileName);
  // The kit file the shown kit name loads; empty for "USER", "OFF" or an unknown name.
  std::string kitFileFor(const std::string& kit) const;
  // Appends the (path, pan) of every sample file a kit definition names.
  static void listKitFiles(const std::string& fileName, std::vector<std::pair<std::string, float>>& files);
  bool loadUserKit();
  void addUserSample(Rx3UserSamples& module, int note);
  bool hasIdleWork() const;
  // Runs one idle step; an exception out of it drops a kit being loaded and is reported.
  void runGuarded(void (SamplerRx3::*step)());
  // The idle work of this sampler and of the instrument's other kit samplers with work
  // waiting, their kits decoded in one batch.
  void runIdleWorkWithSiblings();
  // The recorded requests, settled without loading.
  void runRequests();
  void clearSamples();
  void clearSamplesRam();
  void reloadSamples();
  // Ends the voices and hands the library out, for the caller to release once the next
  // one is made.
  std::unique_ptr<SampleLibrary> dropKit();
  void addToAudition(int note);
  template <class Fn>
  void forEachUserSamples(Fn fn);

  CompoundModule* root_;
  OutputPinS* out_;
  OutputPinS* amb_;
  EnumParam* inst_;
  ADspParam* pitch_;
  IntegerParam* bank_;
  ADspParam* volume_;
  ADspParam* ambience_;
  ADspParam* decay_;
  IntegerParam* id_;
  EnumParam* mute_;
  ADspParam* velocity_;
  EnumParam* audition_;
  StringParam* status_;
  EnumParam* muteKeyMode_;
  EnumParam* ambienceSplit_;
  EnumParam* clear_;
  EnumParam* clearRam_;
  EnumParam* reload_;

  VoicePool voices_{kVoices};
  std::unique_ptr<SampleLibrary> library_;
  int noteMap_[128] = {};
  std::vector<int> auditionList_;
  int auditionIndex_ = 0;
  std::map<std::string, std::string> kitList_;
  std::string requestedKit_;
  std::string slotName_;
  std::string clearedKit_;
  int clearedIndex_ = 0;
  std::atomic<int> currentSlot_{-1};  // read by the audio thread's mute keys
  int keyMode_ = 0;
  bool split_ = false;
  bool muted_ = false;
  int styleHeldBelow_ = 0;  // markStyleHits
  int auditionState_ = 0;
  float lastGain_ = 0.0f;
  float lastAmbience_ = 0.0f;
  // "Volume" in dB and its gain, worked out again only when it changes: every tick reads it.
  float volumeDb_ = std::numeric_limits<float>::quiet_NaN();
  float volumeGain_ = 1.0f;
  float lastDecay_ = -1.0f;
  float dryGain_ = 0.0f;
  float wetGain_ = 0.0f;
  bool gainsChanged_ = false;
  bool outIdle_ = false;
  bool ambIdle_ = false;
  // Audio thread only. False from a block that found no voice until a note takes one: the
  // voices can then only be none (a load only ends them), so a block is silent unentered.
  bool mayHaveVoices_ = false;
  int loadCount_ = 0;
  bool samplesCleared_ = false;

  SamplerHandover handover_;
  // Pages the last kits' batch took over from the kits before and did not use: given back
  // at the next idle call, or used by the next batch (idle thread).
  SpareChunks leftover_;
  std::atomic<bool> suspended_{false};
  std::atomic<bool> ramSave_{false};
  std::atomic<float> ambienceAmount_{0.0f};
  // Requests recorded on any thread for the idle call.
  std::atomic<bool> updateRequest_{false};
  std::atomic<bool> clearRequest_{false};
  std::atomic<bool> clearRamRequest_{false};
  std::atomic<bool> userReloadRequest_{false};
  std::atomic<bool> resetRequest_{false};
  std::atomic<int> pendingInstIndex_{-1};
};
