// Rhyvex, RhyvexEdit, MidiRemap: the drum instrument's plug-in class, the class the
// entry creates, and the channel and note remapping of the host's MIDI.
//
// Sources: RhyvexInit.cpp (construction, init, outputs, texts, shutdown);
// RhyvexAudio.cpp (switching, sizes, process calls, host time, events to the host);
// RhyvexMidi.cpp (the host's events and their remapping); RhyvexTimer.cpp (the timer
// and onTimer); HostParams.cpp (parameters and programs: setParameterValue,
// getParameterValue, selectProgram, renameProgram, notifyParameterChanged, update,
// applyPendingProgram and the values it sets and takes); Chunks.cpp (loadPrograms,
// chunks, reorderForOldChunk).
#pragma once

#include "engine/presets/Preset.h"
#include "plugin/KZOPlugin.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class ControlParam;
class MidiFilePlayer;
class RegistrySettings;
class TimerCallback;
class VtlParam;

// What the instrument's channel and note map makes of one host MIDI event
// (controllers 7 and 91 are looked at before, by name of their user controls).
struct MidiRemap {
  enum Action : uint8_t {
    Dispatch,    // to the engine on `channel` with `data1`
    EightPads,   // data1 26 on channels channel .. channel + 7
    SoloToggle,  // toggle the solo parameter of `soloSlot` ("U": channel 4, "L": 5)
    Skip         // not for the engine (pitch bend, unmapped notes)
  };
  Action action = Skip;
  uint8_t data1 = 0;
  int channel = 0;
  int soloSlot = 0;      // from 1
  bool soloUpper = true;

  // status and data1 as received; data1 may carry bit 7.
  static MidiRemap map(uint8_t status, uint8_t data1);
};

class Rhyvex : public KZOPlugin {
 public:
  static constexpr int kEventPoolSize = 512;
  static constexpr int kMaxOutputPairs = 12;
  static constexpr int kTimerPeriodMs = 80;
  static constexpr intptr_t kOfflineProcessLevel = 4;  // the host's answer to request 23
  // Larger blocks are refused (about 6 s at 44.1 kHz): the engine keeps two buffers of
  // this size per output channel.
  static constexpr int32_t kMaxBlockFrames = 1 << 18;
  static constexpr const char* kEffectPath = "CommonFiles/Rhyvex3.enc";
  static constexpr const char* kVirtualRoot = "C:/RX3/";

  Rhyvex(KzoHostCallback host, int32_t programCount, int32_t parameterCount);
  ~Rhyvex() override;

  // ---- initialisation and outputs (RhyvexInit.cpp) ----
  void init();  // once: nothing when an engine root exists
  bool createEngine();
  void setupOutputs();
  void setupEngineBlock();
  RegistrySettings* getRegistrySettings() const { return settings_.get(); }
  int getEditorWidth() const;   // 100 without engine root
  int getEditorHeight() const;
  // The stored "Channels" value clamped to 1..12, or 1 when there is none.
  int readStoredOutputPairs() const;
  // Frames by which the output follows the host's events and input: the engine's fixed
  // block delay; 0 without an engine. What the host is told as the initial delay.
  int32_t getLatencyFrames() const;

  bool getOutputPinInfo(int32_t index, KzoPinInfo* info) override;
  bool getMakerText(char* text) override;
  int32_t queryCapability(const char* text) override;
  int32_t getVersionMajor() override { return 3; }
  int32_t getVersionMinor() override { return 0; }
  int32_t getVersionRelease() override { return 2; }
  int32_t getVersionBuild() override { return 14; }

  // ---- audio (RhyvexAudio.cpp) ----
  void switchOn() override;
  void switchOff() override;
  void setSampleRate(float rate) override;
  // The block size of opcode 11: one outside 1..kMaxBlockFrames, or one whose buffers
  // cannot be allocated, is refused (the old size stays, a message is queued).
  void setBlockSize(int32_t frames) override;
  // The buffers of every size-dependent part, engine included; false (old size kept) when
  // the size is refused.
  bool resizeBlock(int32_t frames);
  // The plug-in's buffers and the engine's are of frames frames for the current outputs.
  bool holdsBlockSize(int32_t frames) const;
  // Engine input and mix buffers of frames frames; throws when they cannot be allocated.
  void setBufferFrames(int32_t frames);
  void renderBlock(float** inputs, float** outputs, int32_t frames) override;
  void runEngine(float** inputs, float** outputs, int32_t frames) override;
  void readHostTime() override;
  // The engine's MIDI for the host, in lists of at most 512 events.
  void sendEventsToHost();
  using KzoEffectBaseX::sendEventsToHost;

  // ---- MIDI from the host (RhyvexMidi.cpp) ----
  int32_t receiveEvents(KzoEventList* events) override;

  // ---- parameters and programs (HostParams.cpp) ----
  void setParameterValue(int32_t index, float value) override;
  float getParameterValue(int32_t index) override;
  // Keeps the engine's state in the outgoing program's preset, then applies the program.
  void selectProgram(int32_t index) override;
  // Makes the program current and marks it for applyRequestedPrograms, which tells the
  // host of every value it changes when announce is set (a choice of the host or the
  // editor, not a chunk's program).
  void requestProgram(int32_t index, bool announce);
  // The requested program is applied now, in the caller's call, and its kits and styles
  // load in the engine's idle work that follows: the next block plays it, after whatever
  // came before and before whatever the host sends next.
  void applyRequestedPrograms();
  // The engine's idle work (loads, a memory note's program, file output), not nested.
  void runEngineIdle();
  // The current program's preset from the engine (sample texts, preset selections,
  // values), unless the engine does not hold that program yet.
  void refreshCurrentPreset();
  void renameProgram(const char* name) override;
  // The whole program (values, preset with its choices, samples and texts, name); a copy
  // onto the current program is applied at once.
  bool copyProgram(int32_t from, int32_t to) override;
  void notifyParameterChanged(ADspParam* param) override;
  void update(Observable* source, int code) override;
  void applyPendingProgram();
  // The engine's parameters take a program's values (CompoundModule::applyParamEntries).
  void setEngineValues(const CmPreset& preset);
  // The host parameters and the current program's slot take what the engine holds; with
  // announce the host hears of each value that moved as of an edit (the choices first,
  // then by index, then the mutes whatever they hold), except those the engine moved on
  // from what `applied` (the program just applied) set, which are a display update.
  void takeEngineValues(bool announce, const CmPreset* applied = nullptr);
  // Those of params whose engine parameter something else moved (a choice, a player, an
  // icon's target, the engine's idle work) take its value, and so does the current program
  // unless a program change waits. Never told as edits: answers whether the host reads
  // another value of any, for a display update.
  bool takeMovedValues(const std::vector<VtlParam*>& params, const VtlParam* except);
  // The plug-in changed what the host shows (its program, a program name, values) by
  // itself: the next timer tick asks the host, once, to update its display. Any thread.
  void askDisplayUpdate() { displayStale_.store(true, std::memory_order_release); }
  // A program chosen inside the graph (a style player's memory note): made current as the
  // host's choice is, its values taken silently, the host told by a display update.
  void selectProgramFromEngine(int32_t index);
  // Tells every style player what each program other than the current one tells it (its
  // "Run", "PAUSE", "Fill"), and which program it holds, so that a memory note acts on them
  // at its frame.
  void publishProgramSwitches();
  // The plug-in's thread, outside an apply and the idle work: a memory note's program still
  // waiting for the idle call is applied now, so that the host's call after the note comes
  // after it. Elsewhere nothing.
  void settleMemoryNotes();
  // Every program a memory note left keeps the players' switches as they were just before it.
  void keepNoteLeftValues();
  bool onPluginThread() const { return std::this_thread::get_id() == pluginThread_; }
  // Any thread: the memory notes' programs the players have passed on are applied now.
  void passOnMemoryNotes();
  // The host renders offline: it answers the process-level request with 4.
  bool rendersOffline();
  // Offline, on the rendering thread before each block: the programs asked for (by the host
  // or a memory note) are applied and their kits and styles loaded, so that nothing waits
  // for a timer turn that may never come.
  void catchUpOffline();
  // Offline: the program of a memory note still to be played is applied before the engine
  // block that plays the note's time; the note then acts on the players' switches.
  void applyBeforeMemoryNote(int program);

  // ---- chunks and program presets (Chunks.cpp) ----
  bool loadPrograms() override;
  int32_t writeChunk(void** data, bool programOnly) override;
  int32_t readChunk(void* data, int32_t size, bool programOnly) override;
  int32_t readProgramChunk(const char* data, int32_t size);
  int32_t readBankChunk(const char* data, int32_t size);
  void reorderForOldChunk();

  // ---- timer (RhyvexTimer.cpp) ----
  void onTimer();
  TimerCallback* getTimer() const { return timer_.get(); }

  // Stops the timer, stores the output pairs, detaches from the engine and releases
  // what Rhyvex owns. Called by the destructor; safe to call twice.
  virtual void shutDown();

 protected:
  // Controllers 7 and 91: the user control named for the controller gets the value.
  // False when the graph has none.
  bool setUserControl(uint8_t controller, uint8_t value);
  void toggleSolo(const MidiRemap& remap, uint8_t status, uint8_t velocity);
  // Looks up the parameters the MIDI remapping sets, once the graph is built, so that
  // the audio thread never searches (or allocates) for them.
  void findControlParams();

  std::unique_ptr<TimerCallback> timer_;
  std::vector<float> inputLeft_, inputRight_;  // engine input, bufferLength_ frames of silence
  std::vector<float> mix_;             // engine output, bufferLength_ frames per output channel
  std::vector<float*> mixPointers_;    // into mix_, one per output channel
  int32_t parameterCounter_ = 0;  // running host index of a program transfer
  int32_t bufferLength_ = 0;
  int32_t storedOutputPairs_ = 0;  // "Channels" as read at construction (clamped)
  std::unique_ptr<RegistrySettings> settings_;
  bool hostPlaying_ = false;
  KzoEventListN<kEventPoolSize> outEvents_;
  // The memory notes among the host's events for the next call, in the order received.
  struct MemoryNoteEvent {
    int32_t frame;
    int32_t program;
  };
  static constexpr int kMemoryNoteEvents = 16;
  MemoryNoteEvent memoryNotes_[kMemoryNoteEvents] = {};
  int memoryNoteCount_ = 0;
  // Memory notes received from the host (any thread) and the last one's program; how many of
  // them were applied ahead of their block (settleMemoryNotes, an offline render).
  std::atomic<unsigned> memoryNotesReceived_{0};
  std::atomic<int> lastMemoryNote_{-1};
  std::atomic<unsigned> memoryNotesAhead_{0};
  std::unique_ptr<KzoMidiEvent[]> eventPool_;  // kEventPoolSize records
  bool programChangePending_ = false;
  // The engine holds the current program (a program change or a program chunk applied it;
  // the open applies program 0); false only until then, while it holds the values it
  // loaded with.
  bool programApplied_ = false;
  bool programTransferAllowed_ = true;
  bool inEngineIdle_ = false;
  bool announceProgram_ = true;  // the pending program's changes are told to the host
  bool noteProgram_ = false;     // the pending program is a memory note's
  const std::thread::id pluginThread_ = std::this_thread::get_id();  // the thread that made it
  std::unique_ptr<MyPlugProgram> programCopy_;
  std::vector<std::unique_ptr<CmPreset>> programPresets_;  // one per program slot
  // Each program as the content delivers it (what selecting it applies in a new instance):
  // a bank's entries go over these, so entries it lacks take the delivered values.
  std::vector<MyPlugProgram> deliveredPrograms_;
  std::vector<CmPreset> deliveredPresets_;
  std::vector<ADspParam*> observedParams_;           // front-panel mode 7
  std::vector<ControlParam*> observedControlParams_;  // and what they control
  bool paramsReordered_ = false;
  // The host parameters whose engine parameter is an icon (a control parameter), made with
  // the parameters: a parameter change walks these, not every parameter.
  std::vector<VtlParam*> icons_;
  std::vector<VtlParam*> hostParams_;  // every host parameter, as icons_ made with them
  // The host parameters of each compound: a host edit there looks for values it moved.
  std::unordered_map<const CompoundModule*, std::vector<VtlParam*>> hostParamsByCompound_;
  static CompoundModule* compoundOf(const ADspParam* param);
  bool shutDown_ = false;
  std::atomic<bool> displayStale_{false};  // askDisplayUpdate: the timer asks the host
  // Ticks the display update has waited for the values to settle, and the blocks run when
  // they last moved (timer thread only).
  static constexpr int kDisplayWaitTicks = 6;
  int displayWaitTicks_ = 0;
  uint32_t blocksAtChange_ = 0;
  std::atomic<uint32_t> blocksRun_{0};  // engine calls run, counted by the audio thread
  // The compounds whose program changes (a memory note of their style player) are heard.
  std::vector<CompoundModule*> observedCompounds_;

  static constexpr int kSoloSlots = 10;
  ADspParam* masterVolumeParam_ = nullptr;  // "Master Volume", controller 7
  ADspParam* ambienceParam_ = nullptr;      // "Ambience", controller 91
  ADspParam* soloParams_[2][kSoloSlots] = {};  // "Solo PA Slot %d U" / "L", by slot - 1
  std::vector<MidiFilePlayer*> stylePlayers_;  // every style player of the graph
};

// The class the library's entry creates: a Rhyvex with 20 programs and 716 host
// parameters. The library's factory gives it its editor.
class RhyvexEdit : public Rhyvex {
 public:
  static constexpr int32_t kPrograms = 20;
  static constexpr int32_t kParameters = 716;

  explicit RhyvexEdit(KzoHostCallback host);

  virtual void forwardParameterValue(int32_t index, float value) {
    Rhyvex::setParameterValue(index, value);
  }
};
