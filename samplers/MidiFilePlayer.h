// MidiFilePlayer: the style player. Plays the drum patterns of a style in time with the
// host's bars and sends their notes through the root's MIDI dispatch to the samplers of
// its graph. Three variants: Classic (one file per style), SA (style phrases) and PA
// (percussion patterns). MidiFilePlayer.cpp: construction and the control tick;
// MidiFilePlayerPlay.cpp: block processing, variations, fills and accents;
// MidiFilePlayerMidi.cpp: MIDI input and the host and disk output.
#pragma once

#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"
#include "samplers/StyleLibrary.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CompoundModule;
class EnumParam;
class IntegerParam;
class MidiFileWriter;
class MidiTakers;

class MidiFilePlayer : public ADspModule, public MidiReceiver {
 public:
  enum Variant { Classic = 0, Sa = 1, Pa = 2 };
  static constexpr int kClassicTypeId = 163;
  static constexpr int kSaTypeId = 176;
  static constexpr int kPaTypeId = 183;
  static constexpr int kParamCount = 28;
  // Events the player makes for the host (accents, held notes, all-notes-off, pattern
  // copies); reused once the plug-in has sent the root's list.
  static constexpr int kOutPoolSize = 1024;
  static constexpr const char* kOutputFileName = "Rhyvex 3 Output.mid";

  // The variant of a type id (Classic for anything else).
  static Variant variantOf(int typeId);
  // The folder of the disk output; empty: the desktop.
  static void setOutputFolder(const std::string& folder);
  static std::string outputPath();
  // std::fmod(beats, barBeats) bit for bit: the beats into the bar. A bar of a power of two
  // beats and a position from 0 on take no division loop.
  static double beatsIntoBar(double beats, double barBeats) noexcept;

  MidiFilePlayer(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner);
  MidiFilePlayer(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner, Variant variant);
  ~MidiFilePlayer() override;

  // ADspModule
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  // Idle: the pending style loads, the disk output's file work and a memory-note program.
  void onTimer() override;
  // The control tick: transport, style, sections, fills, variations, accents, output.
  void tick(int frames) override;

  // MidiReceiver
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override;
  bool acceptsControllers() const override { return true; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                   bool secondPass) override;
  // All Sound Off or All Notes Off on a channel the player listens to: a player that does
  // not follow a playing host transport stops and shows "Run" off at once. Switching off
  // (channel -1) leaves it alone. All Sound Off also cuts the voices the player started.
  void endAllNotes(int channel) override;

  void setStyleByName(const std::string& name);
  void start();
  void stop();

  // A random variation one or two steps from reference, within two of current and the
  // variant's range; r() gives values 0 .. 32767.
  template <class Draw>
  static int chooseRandomVariation(Variant variant, int current, int reference, Draw&& r);
  int chooseRandomVariation(int current, int reference);

  Variant getVariant() const { return variant_; }
  bool isRunning() const { return running_; }
  bool isFillActive() const { return fillActive_; }
  bool isDiskRecording() const { return diskRecording_; }
  int getSectionCode() const { return sectionCode_; }
  int getQueuedVariation() const { return queuedVariation_; }
  StyleFiles& getFiles() { return files_; }
  MidiFile* getCurrentFile() const { return set_ ? set_->currentFile : nullptr; }
  double getHostBarBeats() const { return hostBarBeats_; }
  double getBlockEndBeats() const { return blockEndBeats_; }
  int getSpeedIndex() const { return speedIndex_; }
  int getAccentVelocity() const { return accentVelocity_; }
  // The delay a note-on gets for a random value r (0 .. 32767) with the current humanise.
  int humaniseDelay(int r) const;
  void seedRandom(uint32_t seed) { randomState_ = seed; }
  // Set by the style control module: silent and re-aligning until the next bar line.
  void setWaitForBarLine(bool on) { waitForBarLine_ = on; }
  // Whether the next control tick will be skipped: it would change nothing.
  bool isTickQuiet() const { return tickChangesNothing(); }
  // The next block runs in full (the player decides again whether it is idle).
  void wakeBlocks() noexcept {
    if (isBlockIdle()) setBlockIdle(false);
  }
  bool isWaitingForBarLine() const { return waitForBarLine_; }

 private:
  static constexpr int kEndedByPlayer = 12;  // observer code when the player switches "Run" or "Fill" off

  // Counts the writes that switch "Run", "Stop" or "Fill" on (any thread), so that a press
  // released before the next tick still acts.
  class SwitchPresses final : public Observer {
   public:
    explicit SwitchPresses(MidiFilePlayer& player) : player_(player) {}
    void update(Observable* source, int code) override;
    // The presses since the last take, less the player's own writes of on.
    struct Count {
      std::atomic<unsigned> written{0};
      unsigned seen = 0;  // audio thread
      unsigned own = 0;   // audio thread: the player's own writes of on since the last take
      bool take();
      // The presses so far are not acted on (audio thread).
      void drop() {
        seen = written.load(std::memory_order_acquire);
        own = 0;
      }
    };
    Count run, stop, fill;

   private:
    MidiFilePlayer& player_;
  };
  void createParams();
  // The control tick; false when it waited for values being applied.
  bool runTick();
  // Whether the next tick would leave everything as it is (see tick).
  bool tickChangesNothing() const;

  // Control (MidiFilePlayer.cpp)
  // `run` and `pause`: the indices of "Run" and "PAUSE" read as one settled set; valueSet:
  // a program or chunk was applied since the last tick.
  void followTransport(int run, int pause, bool valueSet);
  // The host's transport started or stopped since the player last followed it.
  bool hostTransportChanged() const { return hostTransportPlays() != hostPlaying_; }
  // Playing with a playing host transport: a "Run" written off leaves it playing.
  bool followsPlayingHost() const;
  // All Sound Off: every voice the player started is cut at once.
  void cutVoices();
  // The host's transport plays; a host without one never plays.
  bool hostTransportPlays() const;
  // Synced, "PAUSE" "OFF" and a host with a transport: the player starts and stops with it.
  bool armedToHost() const;
  // The player's own writes of "Run" and "PAUSE": what it leaves there.
  void setRun(bool on, int code);
  void setPause(int index);
  void diskOutputTick();
  void showBeat();
  void handleSections();
  void clearStyle();
  void reloadStyle();
  void takeStyleChoice();
  void classicAndSaChoices();
  void paChoices();
  // PA: the first percussion-phrase sampler of the compound on this player's "Bank" plays
  // variation v (0: none).
  void passVariationToSampler(int v);
  void setSection(bool sidestick, bool halfTempo);
  int currentVariation() const;
  void setVariationValue(EnumParam* enumParam, ADspParam* p, int v);

  // Playing (MidiFilePlayerPlay.cpp)
  void refreshSet();
  // Entry i of a file list when it exists and loaded; otherwise the caller keeps its file.
  static MidiFile* fileAt(const std::vector<std::shared_ptr<MidiFile>>& list, int i);
  void setCurrentFile(MidiFile* file);
  MidiTrack* currentTrack() const;
  // The modules of the owner compound (null without one).
  const std::vector<ADspModule*>* childList() const;
  template <class Each>
  void forEachChild(Each&& each) const {
    if (const std::vector<ADspModule*>* list = childList())
      for (ADspModule* child : *list) each(child);
  }
  MidiTakers sendToEngine(int status, int data1, int data2, int offset);
  MidiTakers sendNoteOn(int channel, int note, int velocity, int offset);
  MidiTakers sendNoteOff(int channel, int note, int velocity, int offset);
  void align(double position);
  void applyQueuedVariation();
  void barLineFirstPart(double blockBeats, double endInBar, double framesPerBeat);
  void barLineSecondPart();
  void playEvents(int frames, double tempo, double blockBeats);
  void startFill();
  void endFill(int offset, bool atBarLine);
  void returnToMainPattern();
  void switchPhraseLoop();
  void playAccent(int offset, bool kick, bool cymbal);
  void releaseAccent(int offset, bool kick, bool cymbal);
  void cymbalNotesOff();
  double hostPosition() const;
  int nextRandom();  // 0 .. 32767

  // Output (MidiFilePlayerMidi.cpp)
  bool receiveController(int controller, int value);
  bool receiveClassicNote(int channel, int note, int velocity);
  bool receiveSaNote(int note, int velocity);
  bool receivePaNote(int note, int velocity);
  void reclaimOutPool();
  // A pool event on the root's outgoing list, at the frame of the host's call where the
  // current block's frame `offset` lands.
  void sendToHost(bool noteOn, int channel, int note, int velocity, int offset);
  void allNotesOffOutput();
  void copyPatternEvent(const MidiEvent& event, int offset, const MidiTakers& takers);
  // A recorded event at frame `offset` of the current block.
  void writeOutput(uint8_t status, int note, int data2, int offset);
  void holdNote(int note);
  bool outputToHost() const;
  bool outputOff() const;
  void advanceWriter();
  void runDiskRequests();

  static constexpr int kNoRequest = -2;
  static constexpr int kAllSoundOffController = 120;
  static constexpr int kMaxHeldNotes = 8;

  const Variant variant_;
  CompoundModule* root_;
  CompoundModule* ownerCompound_;
  StyleFiles files_;
  StyleFileSet* set_ = nullptr;
  int outPoolUsed_ = 0;
  bool quietTick_ = false;
  unsigned quietWrites_ = 0;  // the parameter writes before the last tick that ran

  EnumParam* style_ = nullptr;
  ADspParam* variation_ = nullptr;
  EnumParam* variationEnum_ = nullptr;
  EnumParam* range_ = nullptr;
  EnumParam* run_ = nullptr;
  ADspParam* offset_ = nullptr;
  EnumParam* fill_ = nullptr;
  EnumParam* sidestick_ = nullptr;
  EnumParam* halfTempoParam_ = nullptr;
  ADspParam* fillVar_ = nullptr;
  EnumParam* fillVarEnum_ = nullptr;
  ADspParam* bank_ = nullptr;
  ADspParam* shuffleParam_ = nullptr;
  EnumParam* stop_ = nullptr;
  EnumParam* autoFill_ = nullptr;
  EnumParam* randFill_ = nullptr;
  EnumParam* accent_ = nullptr;
  EnumParam* random_ = nullptr;
  ADspParam* leds_ = nullptr;
  EnumParam* speed_ = nullptr;
  ADspParam* humaniseParam_ = nullptr;
  ADspParam* memSlot_ = nullptr;
  EnumParam* crash_ = nullptr;
  EnumParam* syncToHost_ = nullptr;
  EnumParam* midiOutput_ = nullptr;
  EnumParam* pause_ = nullptr;
  EnumParam* linked_ = nullptr;
  EnumParam* clear_ = nullptr;
  EnumParam* reload_ = nullptr;

  double blockEndBeats_ = 0.0;
  double hostBarBeats_ = 4.0;
  float cachedNumerator_ = 4.0f;
  float cachedDenominator_ = 4.0f;
  bool running_ = false;
  bool fillActive_ = false;
  bool waitForBarLine_ = false;
  int sectionCode_ = 0;
  int queuedVariation_ = -1;
  bool accentHeld_ = false;
  int speedIndex_ = 1;
  int pendingSpeedIndex_ = 1;
  float humanise_ = 0.0f;
  float shuffle_ = 0.0f;
  int offsetIndex_ = -1;
  int passedVariation_ = -1;  // PA: the variation last passed to the sampler
  float offsetBeats_ = 0.0f;
  bool halfTempo_ = false;
  int sidestickIndex_ = -1;
  int styleIndex_ = -1;  // no style acted on yet, for every variant
  int autoFillIndex_ = 0;
  int randomBase_ = 0;
  int fillBase_ = 0;
  bool freeRunning_ = true;
  bool hostPlaying_ = false;
  bool startedHere_ = false;
  unsigned seenValueSets_ = 0;  // the engine's value sets when the tick last ran through
  bool hostHasPlayed_ = false;
  // "Run" and "PAUSE" as the player last left them: another index at the next tick was
  // written from outside (a host, a program, a chunk, the editor, MIDI input). Before the
  // first tick the player has left no "Run": what it finds then was written (a chunk set
  // into a new instance), so a "Run" off holds.
  int leftRun_ = -1;
  int leftPause_ = 0;  // "ON"
  // "Run" written off from outside: not shown on again until "Run" or "PAUSE" is written
  // or the host's transport starts or stops.
  bool runHeldOff_ = false;
  SwitchPresses presses_{*this};
  uint16_t playedChannels_ = 0;  // MIDI channels the player's note-ons went out on
  bool cuttingVoices_ = false;
  int accentVelocity_ = 75;
  int crashNote_ = 0;
  int heldNotes_[kMaxHeldNotes] = {};
  int heldCount_ = 0;
  bool heldFlag_ = false;
  int savedStyleIndex_ = 0;
  int savedRangeIndex_ = 0;
  uint32_t randomState_ = 1;

  // MIDI output
  MidiFileWriter* midiWriter_ = nullptr;
  std::atomic<bool> diskRecording_{false};
  int framesSinceWrite_ = 0;
  int lastEventOffset_ = 0;  // the last recorded event's frame in this block
  double blockTempo_ = 120.0;  // the last block's tempo after "Speed"
  std::vector<MidiEvent*> barEvents_;  // reserved: the notes on a bar line after a fill
  std::unique_ptr<MidiEvent[]> outPool_;
  // Disk work for the idle call, recorded by the control tick.
  std::atomic<bool> deleteRequest_{false};
  std::atomic<bool> writeRequest_{false};
  std::atomic<double> writeTempo_{120.0};
  std::atomic<int> writeNumerator_{4};
  std::atomic<int> writeDenominator_{4};
  // A memory note's program for the idle call (-1: none).
  std::atomic<int> pendingProgram_{-1};
  // A style index the control tick asks the idle call to load.
  std::atomic<int> requestedStyle_{kNoRequest};
};

template <class Draw>
int MidiFilePlayer::chooseRandomVariation(Variant variant, int current, int reference, Draw&& r) {
  auto draw = [&r](int k) { return static_cast<int>(r() / 32767.0 * k); };
  const bool pa = variant == Pa;
  int offset = pa ? draw(3) - 1 : draw(5) - 2;
  if (offset == 0) offset = draw(1) == 1 ? -1 : 1;
  int n = reference + offset;
  const int hi = pa ? 5 : current + 2;
  const int lo = pa ? 1 : current - 2;
  const int max = pa ? 5 : 24;
  const int min = pa ? 1 : 0;
  if (n > hi || n > max) {
    n = (n > max ? max : hi) - draw(2);
  } else if (n < lo || n < min) {
    n = (n < min ? min : lo) + draw(2);
  }
  return n;
}
