// MidiFilePlayer: the style player. Plays the drum patterns of a style in time with the
// host's bars and sends their notes through the root's MIDI dispatch to the samplers of
// its graph. Three variants: Classic (one file per style), SA (style phrases) and PA
// (percussion patterns). MidiFilePlayer.cpp: construction and the control tick;
// MidiFilePlayerControl.cpp: what is asked of the player (run, stop, fill, pause, panic, a
// program's values, the host's transport), taken in order at the start of each block;
// MidiFilePlayerPlay.cpp: block processing, variations, fills and accents;
// MidiFilePlayerMidi.cpp: MIDI input and the host and disk output.
#pragma once

#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"
#include "samplers/MemoryNoteWatch.h"
#include "samplers/SongDraws.h"
#include "samplers/StyleLibrary.h"
#include "samplers/StyleRequests.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CompoundModule;
class EnumParam;
class IntegerParam;
class MidiFileWriter;
class MidiTakers;

class MidiFilePlayer : public ADspModule, public MidiReceiver, private ValueSetListener {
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
  // The same from 0 below the bar, a position within half a frame below a line on it.
  static double beatsIntoBarOnFrames(double beats, double barBeats, double framesPerBeat) noexcept;

  MidiFilePlayer(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner);
  MidiFilePlayer(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner, Variant variant);
  ~MidiFilePlayer() override;

  // ADspModule
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  // Idle: the pending style loads, the disk output's file work and a memory-note program.
  void onTimer() override;
  // A style asked for and not loaded yet, or a memory note's program not passed on yet.
  bool hasPendingLoad() const override;
  // The control tick: transport, style, sections, fills, variations, accents, output.
  void tick(int frames) override;

  // MidiReceiver
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override;
  bool acceptsControllers() const override { return true; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                   bool secondPass) override;
  // All Sound Off or All Notes Off on a channel the player listens to: a player that does
  // not follow a playing host transport stops in this block. Switching off (channel -1)
  // leaves it alone. All Sound Off also cuts the voices the player started.
  void endAllNotes(int channel) override;

  // The trigger notes of each variant.
  struct ClassicNotes {
    static constexpr int kHalfTempo = 52;
    static constexpr int kAccent = 70;
    static constexpr int kStop = 71;
    static constexpr int kFirstRun = 72;  // variation A; up to 96, variation 20
    static constexpr int kLastRun = 96;
    static constexpr int kMemoryChannel = 16;
    static constexpr int kMemory[10] = {73, 75, 78, 80, 82, 85, 87, 90, 92, 94};
  };
  struct SaNotes {
    static constexpr int kFirstRun = 1;  // variation 0; up to 25
    static constexpr int kLastRun = 25;
    static constexpr int kStop = 26;
    static constexpr int kAccent = 27;
    static constexpr int kHalfTempo = 28;
  };
  struct PaNotes {
    static constexpr int kFirstVariation = 0;  // 0: none; up to 5
    static constexpr int kLastVariation = 5;
    static constexpr int kRandom = 7;
    static constexpr int kRunStop = 26;  // velocity 1 to 63 stops a running player, above 64 runs
  };
  // A velocity above this asks for a fill with the run.
  static constexpr int kFillVelocity = 90;

  void setStyleByName(const std::string& name);
  // A run asked for at `frame` of this block (fromRequest) while the host plays lands on the
  // frames of the host's own start there; a note's events from its place in the host's time
  // up to that frame play at it. `frame` StyleRequest::kOutside: the block's start.
  void start(int frame = 0, bool fromRequest = false);
  void stop();

  // A random variation one or two steps from reference, within two of current and the
  // variant's range; r() gives values 0 .. 32767.
  template <class Draw>
  static int chooseRandomVariation(Variant variant, int current, int reference, Draw&& r);
  int chooseRandomVariation(int current, int reference);

  Variant getVariant() const { return variant_; }
  bool isRunning() const { return state_.running; }
  bool isFillActive() const { return state_.fillActive; }
  bool isDiskRecording() const { return diskRecording_; }
  int getSectionCode() const { return sectionCode_; }
  int getQueuedVariation() const { return state_.queuedVariation; }
  StyleFiles& getFiles() { return files_; }
  MidiFile* getCurrentFile() const { return set_ ? set_->currentFile : nullptr; }
  double getHostBarBeats() const { return hostBarBeats_; }
  double getBlockEndBeats() const { return blockEndBeats_; }
  int getSpeedIndex() const { return speedIndex_; }
  int getAccentVelocity() const { return accentVelocity_; }
  // The delay a note-on gets for a random value r (0 .. 32767) with the current humanise.
  int humaniseDelay(int r) const;
  void seedRandom(uint32_t seed) { draws_.setSeed(seed); }
  // Any thread: what `program` (0 .. kProgramSlots - 1; others are ignored) tells the
  // player, as switchBitsOf gives it; -1: not known. A memory note choosing a program whose
  // bits are known acts on them at its frame.
  void setProgramSwitches(int program, int bits);
  // Any thread: the program the player holds (the plug-in's current one; a memory note moves
  // it on at its frame). -1: none known, and a note keeps nothing of the program it leaves.
  void setHeldProgram(int program) { heldProgram_.store(program, std::memory_order_release); }
  // The other style players of the graph (both twins), which take a memory note this player
  // receives at its frame as it does. The list is the caller's and outlives the player's use.
  void setStyleGroup(const std::vector<MidiFilePlayer*>* group) { group_ = group; }
  // Before the audio runs: who is told of each memory note this player receives (null: no
  // one). The watch is the caller's and outlives the player's use.
  void setMemoryNoteWatch(MemoryNoteWatch* watch) { noteWatch_ = watch; }
  // The switches ("Run", "PAUSE", "Fill", "MemSlot"; engine values, 0 where the player has
  // none) as they were just before a memory note left `program`, once: false when no note
  // left it since the last call.
  bool takeLeftValues(int program, float (&values)[4]);
  // The applying thread: the value set about to be applied is `program`'s, applied because a
  // memory note chose it (-1: any other apply). Where the note decided the switches at its
  // frame, the apply leaves them.
  void markNoteApply(int program) { noteApply_.store(program, std::memory_order_release); }
  // The applying thread, in the apply of a program a memory note chose and the player has
  // played: "Run", "PAUSE" and "Fill" (engine values) show again what they showed before the
  // set wrote the program's entries, that is what the note decided at its frame and the
  // blocks since have shown, as the player's own writes.
  void showAgain(float run, float pause, float fill);
  // The plug-in's thread: the program the last memory note chose is made the owner
  // compound's current program (its observers apply it), once every player of the group has
  // taken the notes sent to it. False when there is none.
  bool passOnNoteProgram();
  ADspParam* getMemSlotParam() const { return memSlot_; }  // null but for Classic
  // The applying thread: the program a memory note still to come chooses is about to be
  // applied before the note's block (an offline render, or a host call after the note). The
  // note, when taken, acts with the switches the program held before that apply, and leaves
  // its values to it; with `atItsFrame` (the render cut at the note's frame) the apply decides
  // the switches as the host's program change there does, and the note leaves them too.
  // Several notes are expected in the order they come.
  void expectNote(int program, bool atItsFrame = false);
  // The memory notes played so far (each player of a group counts every one).
  unsigned memoryNotesPlayed() const { return notesSent_.load(std::memory_order_acquire); }
  // A program's "Run", "PAUSE", "Fill" and "SyncToHost" as stored (engine values) in the
  // form setProgramSwitches takes: "Run" | pauseOff << 1 | "Fill" << 2, pauseOff being
  // "PAUSE" "OFF" with "SyncToHost" on. The PA player, without "Fill", ignores `fill`.
  int switchBitsOf(float run, float pause, float fill, float sync) const;
  EnumParam* getRunParam() const { return run_; }
  EnumParam* getPauseParam() const { return pause_; }
  EnumParam* getFillParam() const { return fill_; }  // null for PA
  EnumParam* getSyncToHostParam() const { return syncToHost_; }
  // Whether a write of `param` is the player's to act on (its switches, "MemSlot", "Stop",
  // and "Style", which loads): a program's value of it is not a plain value.
  bool ownsSwitch(const ADspParam* param) const;
  static constexpr int kProgramSlots = 128;
  // Any thread (the style control module, on a new kit): a running player goes silent and
  // re-aligns until the next bar line.
  void requestBarLineWait() { request({StyleRequest::WaitBarLine, 0, StyleRequest::kOutside}); }
  // Whether the next control tick will be skipped: it would change nothing.
  bool isTickQuiet() const { return tickChangesNothing(); }
  // The next block runs in full (the player decides again whether it is idle). After a
  // request's push: the block that goes idle meanwhile looks at the queue after it does.
  void wakeBlocks() noexcept {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (isBlockIdle()) setBlockIdle(false);
  }
  bool isWaitingForBarLine() const { return state_.waitForBarLine; }

 private:
  // Drives take() from each state the request folds model (samplers/tests/StyleRequestsTest).
  friend struct StyleTakeProbe;
  // The player's own writes of its switches: the host learns them, never as an edit.
  static constexpr int kOwnWrite = NotifyCode::EngineChange;
  // The entries of "PAUSE": "ON" (the player goes by its own switches) and "OFF" (armed to
  // the host's transport).
  static constexpr int kPauseOn = 0;
  static constexpr int kPauseOff = 1;

  // Edits of "Run", "Stop", "Fill" and "PAUSE" (any thread) become requests. A write that
  // leaves the entry as it was (another value of the same entry) is none. A "Style" ("Inst")
  // choice asks the idle call for its load at once.
  class SwitchEdits final : public Observer {
   public:
    explicit SwitchEdits(MidiFilePlayer& player) : player_(player) {}
    void update(Observable* source, int code) override;
    // The entries as last written, by anyone: run, stop, fill, pause.
    std::atomic<int> last[4] = {{0}, {0}, {0}, {0}};
    // The entries the value set being applied wrote (-1: none since the last was applied).
    std::atomic<int> fromSet[4] = {{-1}, {-1}, {-1}, {-1}};

   private:
    MidiFilePlayer& player_;
  };

  // Where the player is. Changed by the requests and the host's transport, at the start of
  // a block (MidiFilePlayerControl.cpp); only the audio thread touches it.
  struct PlayState {
    bool running = false;
    bool fillActive = false;
    bool fillShown = false;       // fillActive as "Fill" last showed it
    bool waitForBarLine = false;  // silent and re-aligning until the next bar line
    bool hostPlaying = false;     // the host's transport as last followed
    bool hostHasPlayed = false;   // the host's transport played during this run
    bool pauseOff = false;        // "PAUSE" "OFF" as the player took it
    bool synced = true;           // "SyncToHost" on, as read at the block's start
    bool hostHasTransport = true; // as read at the block's start
    // Synced, "PAUSE" "OFF" and a host with a transport: the player starts and stops with it.
    bool armed() const { return synced && pauseOff && hostHasTransport; }
    int startFrame = 0;           // the first block of a run plays its events from here on
    bool startLagged = false;     // a note's run: that block also plays the events of its MIDI lag
    int fillPressFrame = -1;      // a fill pressed before this block's events, at this frame
    double fillPressBeat = -1.0;  // where the last fill press since the last bar line lies
    bool fillFromPress = false;   // the fill playing began with that press
    bool noteProgramDue = false;  // a memory note acted; the apply of its program is to come
    // A memory note acted and its program's apply (its loads) comes later: once a bar line has
    // passed since, the wait its kit asks for is over, as it is at the host's change there.
    bool noteApplyDue = false;
    // Meanwhile the old program's hits play in the new one's place: the round-robin steps of
    // those up to the next bar line are held in the compound's kits (holdKitTurns).
    bool turnsHeld = false;
    bool kitsMarked = false;  // this block's hits are marked in the kits
    // Where the export placed the note's program's style (loaded at the note's block): the
    // start of that block, or, where its kit made the style wait, of the block that crossed
    // the next bar line. The apply's style is placed as if there, and played on since.
    struct NotePlace {
      bool due = false;    // this block's start is the note's
      bool known = false;  // `note` holds it
      double note = 0.0;
      bool lineKnown = false;
      double line = 0.0;
      bool mayWait = false;  // taken playing, inside a bar: a kit makes the export's style wait
      bool waited = false;   // the apply's kit did
    } notePlace;
    bool placeNext = false;  // the next align places the track as one made at `placeAt`
    double placeAt = 0.0;
    bool crossedBarLine = false;  // the last block played crossed a bar line or ended on it
    int queuedVariation = -1;     // the variation chosen, for the next bar line (or at once)
  };

  void createParams();
  // The control tick; false when it waited for values being applied.
  bool runTick();
  // Whether the next tick would leave everything as it is (see tick).
  bool tickChangesNothing() const;

  // Control (MidiFilePlayerControl.cpp)
  // Any thread: queues a request and wakes the blocks.
  void request(const StyleRequest& r);
  // The same from the audio thread's MIDI (a note's frame kept past the queue's ring); with
  // no room left even folded, what waits is taken first (takeQueuedEarly).
  void requestFromMidi(const StyleRequest& r);
  // Audio thread, at a block start: the host's transport, then the requests in order.
  void takeRequests();
  // Audio thread: the requests waiting, in order, as a block start takes them.
  void takeQueued();
  // Audio thread, from its MIDI past a full queue: takeQueued now, as the next block or tick
  // would; false inside the player's own block, tick or early take, where the MIDI that
  // reaches it is what it plays itself (a pattern's note, an accent, a cymbal's note-off)
  // dispatched back to it, or a memory note a player of its group took that way.
  bool takeQueuedEarly();
  void take(const StyleRequest& r);
  void followHostTransport();
  // `frame`: where a memory note asked for them, or StyleRequest::kOutside.
  void applyValues(bool run, bool pauseOff, bool fill, int frame);
  // After a change: "Run", "Fill" and "PAUSE" show the state.
  void showState();
  // "Fill" shows whether a fill plays; ...Change: only when that changed since it last did,
  // so that the values of a program being applied stay until its request is taken.
  void showFill();
  void showFillChange();
  // Any thread: "Run" and "PAUSE" as they show a player that runs or not, armed or not, the
  // host's transport playing with "SyncToHost" on or not (the one rule for every thread).
  // True when it armed the player ("PAUSE" "OFF").
  bool showSwitches(bool running, bool armed, bool playsWithHost);
  // The applying thread, after a program or chunk: the style it names is loaded now and
  // the request that carries its values is queued.
  void valueSetApplied() override;
  // All Sound Off: every voice the player started is cut at once.
  void cutVoices();
  // The host's transport plays; a host without one never plays.
  bool hostTransportPlays() const;
  // Audio thread: armed to the host's transport, as the player took it at the block's start
  // and since (PlayState::armed).
  bool armedAsTaken() const { return state_.armed(); }
  // Any thread: armed with "PAUSE" at `pause`, as "SyncToHost" and the host are now.
  bool armedByParamsNow(int pause) const;
  // The player's own writes of its switches.
  void setOwn(EnumParam* p, int index);
  // Audio thread: "PAUSE" as the player takes it, and shows.
  void setPause(int index) {
    state_.pauseOff = index == kPauseOff;
    setOwn(pause_, index);
  }
  // The variation chosen since the last block: at once when stopped, else at the next bar.
  void takeVariationChoice();
  // The style at `index` of "Style" ("Inst"), loaded now (not the audio thread).
  void loadStyle(int index);
  // Any thread: the style "Style" selects is asked of the next idle call, whichever thread
  // runs it (the writing thread's own, for a write on the plug-in's thread). A program's or
  // chunk's choice loads when the set is applied instead.
  void askStyleLoad();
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
  // What a start and a stop clear of the run before (`wasRunning`: it was playing).
  void beginRun();
  void endRun(bool wasRunning);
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
  // Audio thread, at a memory note whose program's apply comes later: the kits' round-robin
  // steps of the player's hits until the next bar line are held from here on, and released
  // by the apply: taken back where it makes the player wait for that line (the export's
  // style has waited since the note's block and played none of them), kept where the hits
  // stand in for the new program's (the note on a bar line, a kit that stays).
  void holdKitTurns();
  void releaseKitTurns(bool takeBack);
  // The block's hits below `heldBelow` (a frame of the block) are the held ones.
  void markKitHits(int heldBelow);
  MidiTakers sendToEngine(int status, int data1, int data2, int offset);
  MidiTakers sendNoteOn(int channel, int note, int velocity, int offset);
  MidiTakers sendNoteOff(int channel, int note, int velocity, int offset);
  // The track placed at `position`; within half a frame of a bar line it is on the line, so
  // that the line's events play in this block. After a memory note's apply, where a track
  // placed where the export's was (PlayState::placeAt) and played on since would be.
  void align(double position, double framesPerBeat);
  // The apply of a memory note's program came (its style, if new, is placed next).
  void placeNoteStyle();
  void applyQueuedVariation();
  // A running player's block: its place against the host, bar lines, and events.
  void playBlock(int frames);
  // `lineFrame`: the bar line's frame in the block; `endInBar`: the beats of the block after it.
  void barLineFirstPart(int lineFrame, double endInBar, double framesPerBeat);
  void barLineSecondPart(double line);  // line: the bar line's beat
  // Where the events of a block's span change: from `beats` after the span's start they lie
  // `framesPerBeat` apart, and with `bar` 0 or more the track first moves to the start of
  // that bar of the style (the host's bar line, where the style's bar is another).
  struct SpanCut {
    double beats;
    double framesPerBeat;
    double bar;
  };
  // The events of `spanBeats` from the first beat played: the block's beats and, in a note's
  // run's first block, those of the `lead` frames of the host's time before it (played at the
  // note's frame). They lie `framesPerBeat` apart up to the first of `cutCount` cuts (in order).
  void playEvents(int frames, double framesPerBeat, double spanBeats, int lead, const SpanCut* cuts, int cutCount);
  void startFill();
  void endFill(int offset, bool atBarLine);
  void returnToMainPattern();
  void switchPhraseLoop();
  void playAccent(int offset, bool kick, bool cymbal);
  void releaseAccent(int offset, bool kick, bool cymbal);
  void cymbalNotesOff();
  double hostPosition() const;
  int nextRandom();  // 0 .. 32767, from the song position while the host plays

  // Output (MidiFilePlayerMidi.cpp)
  bool receiveController(int controller, int value);
  bool receiveClassicNote(int channel, int note, int velocity);
  bool receiveSaNote(int note, int velocity);
  bool receivePaNote(int note, int velocity);
  // A request at the frame of the MIDI event being received.
  void requestAtNote(StyleRequest::Kind kind, int arg = 0);
  // A memory note for `program`: this player and its group take it at the note's frame.
  void sendMemoryNote(int program);
  // Audio thread: the program held so far keeps the switches as they show, the note's
  // program's switches act at `frame`; the receiver passes the program on.
  void takeMemoryNote(int program, bool passesOn, int frame);
  // Every player of the group took the memory notes sent to it.
  bool groupTookNotes() const;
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
  // Following a host's position given to the frame: the part of a frame its last move left
  // to the events' clock (a move plays whole frames).
  double followCarry_ = 0.0;
  double hostBarBeats_ = 4.0;
  float cachedNumerator_ = 4.0f;
  float cachedDenominator_ = 4.0f;
  PlayState state_;
  StyleRequestQueue requests_;
  int sectionCode_ = 0;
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
  SwitchEdits edits_{*this};
  int16_t noteFrame_ = 0;  // the frame of the MIDI event being received
  uint16_t playedChannels_ = 0;  // MIDI channels the player's note-ons went out on
  bool cuttingVoices_ = false;
  bool inOwnCall_ = false;  // in the player's own block, tick or early take
  // Marks the player's own call for its scope.
  class OwnCall {
   public:
    explicit OwnCall(bool& flag) : flag_(flag), was_(flag) { flag = true; }
    ~OwnCall() { flag_ = was_; }
    OwnCall(const OwnCall&) = delete;
    OwnCall& operator=(const OwnCall&) = delete;

   private:
    bool& flag_;
    bool was_;
  };
  int accentVelocity_ = 75;
  int crashNote_ = 0;
  int heldNotes_[kMaxHeldNotes] = {};
  int heldCount_ = 0;
  bool heldFlag_ = false;
  int savedStyleIndex_ = 0;
  int savedRangeIndex_ = 0;
  SongDraws draws_;  // seeded at the first draw, once the player has its place in the graph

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
  // The program whose switches a memory note acted on (-1: none): the next apply takes the
  // mark, and leaves the switches when it is that note's (noteApply_).
  std::atomic<int> decidedProgram_{-1};
  std::atomic<int> noteApply_{-1};  // markNoteApply
  std::atomic<int> heldProgram_{-1};  // setHeldProgram
  // The notes expectNote announced and no block took yet, in order: each one's program and the
  // program's switch bits then. Added by the applying thread, taken by the audio thread.
  struct ExpectedNote {
    std::atomic<int> program{-1};
    std::atomic<int> bits{-1};
  };
  static constexpr unsigned kExpectedNotes = 64;
  ExpectedNote expectedNotes_[kExpectedNotes];
  std::atomic<unsigned> expectedAdded_{0}, expectedTaken_{0};
  static constexpr int kNoteOvertaken = -2;  // bits: an apply came after: the note does nothing
  // What each program held just before a memory note left it (takeLeftValues).
  std::atomic<float> leftValues_[kProgramSlots][4];
  std::atomic<bool> leftFresh_[kProgramSlots];
  // Memory notes sent to this player and taken by its blocks.
  std::atomic<unsigned> notesSent_{0};
  std::atomic<unsigned> notesTaken_{0};
  const std::vector<MidiFilePlayer*>* group_ = nullptr;
  MemoryNoteWatch* noteWatch_ = nullptr;
  // Each program's switch bits (setProgramSwitches), -1 where not known.
  std::atomic<int8_t> programSwitches_[kProgramSlots];
  // A style index the control tick asks the idle call to load.
  std::atomic<int> requestedStyle_{kNoRequest};
  // Loads (idle call, value sets) one at a time; never taken on the audio thread.
  std::mutex loadLock_;
  // The index last loaded whole: written under loadLock_, read anywhere.
  std::atomic<int> loadedIndex_{kNoRequest};
  // The style last loaded (by a program applied or the idle call), for the control tick to
  // take as chosen without asking again.
  std::atomic<int> loadedStyle_{kNoRequest};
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
