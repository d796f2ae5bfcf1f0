// Rhyvex, RhyvexEdit, MidiRemap: the drum instrument's plug-in class, the class the
// entry creates, and the channel and note remapping of the host's MIDI.
//
// Sources: RhyvexInit.cpp (construction, init, outputs, texts, shutdown);
// RhyvexAudio.cpp (switching, sizes, process calls, host time, events to the host);
// RhyvexMidi.cpp (the host's events and their remapping); OwnTurns.h (the timer, the
// plug-in's own idle thread and their turns); HostCalls.cpp (roles, the host lock, the calls
// audio threads leave, reads); HostParams.cpp (parameters and programs: setParameterValue
// and the writes of each role, getParameterValue, selectProgram, renameProgram,
// notifyParameterChanged, update, applyPendingProgram and the values it sets and takes);
// MemoryNotes.cpp (programs chosen by memory notes); Chunks.cpp (loadPrograms, chunks read
// and saved on any thread, reorderForOldChunk); ModalSection.h (modal loops with the locks
// let go).
//
// Threads, by what a thread is doing now, never by an id kept (ids of ended threads are given
// to new ones). A call's role is decided once, where it enters, and holds for all it does
// inside (CallRole.h says how, and what a thread did that counts).
// - An audio thread's call: one inside a real-time process call; outside one, a call the host
//   says is its audio thread's (level 2; 1, 3 or 4: a worker), or where the host says nothing
//   (0) one on a thread whose last process call was in real time; never on a thread that made
//   an instance. It never waits, locks, allocates or loads, and a write of it holds nothing
//   that can wait. Its writes meet the workers' turns in one place (writes_,
//   AudioWriteMeeting.h, whose rule is: fixed room, a worker's wait bounded by construction,
//   the host's order kept):
//   - a parameter write goes to the engine unless a worker works or a call the thread asked
//     waits: then it is held in the meeting's fixed room (each parameter's last write, and a
//     log of the order the host made them in), made by the worker: those made before every
//     call still waiting when its turn ends (in the order made, a write that repeats a value
//     where it was made), those after a call right after that call, before the next. A
//     worker's turn waits only for the writes open when it came (a few microseconds, one a
//     thread), never for a pause in the host's automation. A write before a program change
//     stays on the program before; the program chosen plays and stores its own values, then
//     the writes after it. Those a turn's end leaves held (made meanwhile) came before the
//     next worker's turn: it makes them as it begins, before its own work (a bank read, a
//     save), with the writes made at once since in their place (an icon's held write never
//     undoes a later one under it). Past the log's room each parameter's last write stands in
//     its own place: the order of the last writes is what is left for those the log lost;
//   - a program change, chunk read, rename or copy waits in hostCalls_, in order with the memory
//     notes received before it, and is made by the next worker call or the timer's next turn;
//     writes the thread made after it wait for it (above). A chunk read is
//     checked first, on the thread, by the reader's own scan: one the read would refuse answers
//     0 (-1 for a newer bank) and is not kept. Its bytes go to room workers keep for them
//     (chunkSlots_, each as large as the largest chunk built or read yet, and a quarter more).
//     With every slot waiting, a read takes the slot of one a later bank read replaces whole
//     (a bank read: any), or of the program chunk read asked just before it; with none, 0;
//   - reads answer what was asked (the program, a bank read's program, names as last
//     published, never half written);
//   - a save answers the last chunk of its kind a worker built (builtChunks_), never 0. Every
//     worker turn, the timer's included, builds both again as it ends when the state differs
//     from what they hold (the engine's values, the programs, the current program), at most
//     once a quarter of a timer period and not while a memory note waits in the engine's
//     delay: a save answers a state at most about a timer period old, the audio threads'
//     writes included. It builds with the audio threads' writes held, so a chunk holds the
//     state between two of them (an icon's values or a "Style" write whole). A turn that
//     changed nothing costs a few loads: the state is compared only after a change was
//     counted (stateChanges_, the engine modules' write counts), else once a timer period.
//     Its bytes are pinned for the thread (audioSavers_, by threadNumber, which no later
//     thread is given) until its next save of that kind; a thread's place is freed as it
//     ends, and only past kAudioSavers threads saving at once does one take another's.
// - A worker: every other thread (the one that made the instance, a loader, a save worker, a
//   thread rendering offline, a user-interface thread). Its call takes hostLock_ (one worker at
//   a time; a call nested in it on the same thread goes on), first makes the calls audio
//   threads left, then does its own work there, loads included, so that whatever it reads
//   afterwards is what the call left and the next block plays it from its first beat. A save
//   builds its chunk there, with the audio threads' latest writes. Nothing waits for another
//   thread's message loop. The open and the close are never inside a process call: they are
//   workers' turns whatever the host says of their thread.
// - The timer, the idle thread and the editor's idle try the lock and skip their turn when
//   another worker holds it. The editor's input (a click, a drag step, a key, the wheel), its
//   controls' writes in it, is a worker's turn. Each of these is a worker's whatever the host
//   says of its thread, its scope carrying that role to every call inside it. A modal loop (a
//   message box, a menu, a file or folder dialog) runs with the thread's locks let go
//   (ModalSection): no other thread waits for it. A block rendered offline takes the lock only
//   when work waits (a call, a program, a load, a memory note's program at its frame), waiting
//   for another worker's call if need be (that call never waits for the render), so an export
//   plays what playback plays. Offline, the call runs one engine block a part, so that what a
//   block asks of the idle work (a kit's settle, the full tick after it) is done before the
//   next block wherever the host's calls end: an export is the same samples at every block
//   size.
// - The plug-in's own turns (OwnTurns.h) are workers whatever the host says of their thread,
//   and never ask it. The timer runs on the maker's thread (its message loop) and does the
//   display update there; the idle thread takes its turn but that whenever the loop has missed
//   two turns, calling the host for nothing (its edits, each parameter's last, go out at the
//   next worker call or timer turn). It never takes one while a worker tells the host of a
//   call's changes with the lock let go: a call that makes what audio threads left (a maker's
//   call that takes longer than two periods) tells each of their program changes where it was
//   asked, in order, however long the host takes over the edits. The system's own calls in
//   (the timer, the editor's windows) are counted: a close meanwhile is finished by the last
//   of them (ThreadKeeper.h).
// - Host callbacks that may need the host's user-interface thread (Automate, begin and end of
//   an edit, the display update) made while the lock is held go out, in order, once the
//   outermost call lets it go: no host thread is ever held waiting for the lock meanwhile.
// - At a memory note the audio thread copies the engine's values and writes the note's
//   program's plain values into the engine (memoryNoteArrives), from a table a worker
//   publishes; a worker takes the copy when it applies the note's program, its kits and its
//   style. A write on an audio thread while a note waits in the engine's delay is kept
//   (keepNoteWrite, no allocation or lock; an icon's with the values it moves) and set again
//   over the note's program. A program change an audio thread asked before a note is made
//   before it (makeAskedProgram): once the note has played, the note's program stands over it.
//   In real time nothing is loaded ahead: the players are decided at the note's frame, and the
//   note's kits and style come with the apply at the timer's next turn or the next worker call.
//   A wait for the bar line that a new kit asks for then counts from the note's block, as at the
//   host's change there: once a bar line has passed since the note (a note on the line), the
//   new style plays on from the host's position at once, so the note's bar plays it from the
//   apply on, the hits before it being the old program's; a note inside a bar waits for the
//   next line, as the host's change does. From the apply on it plays what the export plays:
//   the style placed as the export's was at the note's block (or where its wait ended) and
//   played on since, and the kits' round robins where the export's hits left them (the old
//   program's hits give their steps back where the export's style waited through them).
//
// Host time. The engine runs 128-frame blocks 128 frames behind the host's calls and reports
// those 128 frames as its latency. A playing host's position is placed one such block after
// the host's frame for it: the style's hits land exactly the reported latency after their
// positions, as every MIDI note from the host does, whatever the host processed before play,
// its block sizes and its rate. The frames the engine rendered before "play" lie before the
// host's start once compensated and play nothing; no hit is late, and the start plays the
// bar of the host's position. The host's start begins the engine's blocks anew at its call's
// first frame, so that a render after play is the same samples whatever the host processed
// before: what sounds then plays on, less the frames rendered ahead and not yet heard. A stop
// stays until an engine block has taken it: a host that stops and plays on before one ran
// (a stop shorter than the frames the engine holds) is seen stopping in the start's first
// block, whose frames all lie before the host's start, and the start plays on the grid. A
// memory note's bar line is the host's change's: in playback its program's style is not a bar
// late (see Threads).
#pragma once

#include "engine/AudioWriteMeeting.h"
#include "engine/CrossThread.h"
#include "engine/PublishedTables.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/presets/Preset.h"
#include "plugin/CallRole.h"
#include "plugin/KZOPlugin.h"
#include "plugin/ModalSection.h"
#include "samplers/MemoryNoteWatch.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class ADspModule;
class ControlParam;
class MidiFilePlayer;
class RegistrySettings;
class OwnTurns;
class SystemEntries;
class TimerCallback;
class VtlParam;

// What the instrument's channel and note map makes of one host MIDI event
// (controllers 7 and 91 are looked at before: with the user controls of their names they go
// to the engine as they came, and those controls take them at their block).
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

class Rhyvex : public KZOPlugin, private MemoryNoteWatch, private ModalLock {
 public:
  static constexpr int kEventPoolSize = 512;
  static constexpr int kMaxOutputPairs = 12;
  static constexpr int kTimerPeriodMs = 80;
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

  // ---- threads by role (HostCalls.cpp, CallRole.h; see Threads above) ----
  // What the calling thread is, for the rest of its life: it made an instance, or it is the
  // plug-in's own idle thread.
  enum class ThreadRole { Maker, Own };
  static void markThread(ThreadRole role) noexcept;
  // Whether the caller holds the host lock (a worker inside a call, the timer's or the
  // editor's turn): it may change the programs, their presets and names, and build chunks.
  bool holdsHostLock() const noexcept;
  // A call an audio thread asked waits for a worker, or a program change for its apply.
  bool callsWait() const noexcept;
  // For its lifetime, a call's scope (CallRole): its role is the thread's call's, or decided
  // here when it is the outermost. In an audio call nothing; in a worker's the lock is held
  // (waited for, or tried) and the outermost turn first makes the calls audio threads left.
  // Host callbacks held meanwhile go out at its end.
  class WorkScope {
   public:
    // TryAsWorker: Try by a caller that is a worker by what it does now (a real-time call the
    // host's level made a worker's): the host is not asked. WaitAsWorker: Wait by one that is
    // never inside a process call (the open, the close), whatever the host says or the call is.
    // StandIn: TryAsWorker by the idle thread, standing in for the timer: not taken either while
    // a worker tells the host of a call's changes with the lock let go.
    enum Mode { Wait, Try, TryAsWorker, WaitAsWorker, StandIn };
    explicit WorkScope(Rhyvex& plugin, Mode mode = Wait);
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
    // The lock is held (always on a worker in Wait mode); false on an audio thread.
    bool held() const { return held_; }

   private:
    Rhyvex& plugin_;
    CallRole::Scope call_;
    bool held_ = false;
  };
  // A worker holding the lock: makes the calls audio threads left, in order. Nothing inside a
  // program's apply, inside the idle work, or while it already takes them (the outer call
  // takes them when it is done).
  void takeHostCalls();
  // The program last asked for, also while an audio thread's change waits.
  int32_t getCurrentProgram() override;
  // The current program's name, and program names: on an audio thread as last asked (a
  // rename that waits) or as a worker last published them.
  void getCurrentProgramName(char* name) override;
  bool getProgramNameAt(int32_t category, int32_t index, char* name) override;
  // Every program's name as it stands, for audio threads (a worker, after a change).
  void publishProgramNames();
  // Automate, begin and end of an edit and the display update, made while this thread holds
  // the lock, wait for the outermost turn's end.
  bool holdHostCallback(int32_t opcode, int32_t index, float value) override;
  // Audio thread: the chunk a save answers, the last of its kind built (null: none yet); its
  // bytes stay until this thread's next save of that kind.
  int32_t lastBuiltChunk(void** data, bool programOnly) noexcept;
  // Worker: the chunk just built becomes the one an audio thread's save answers.
  void publishBuiltChunk(const std::vector<char>& bytes, int32_t size, bool programOnly);
  // Worker, the outermost turn ending: when the state differs from the one last built (the
  // engine's values, the programs, the current program), both chunks are built again and
  // published, at most once a quarter of a timer period; never while a memory note waits in
  // the engine's delay (a build would apply its program ahead). With nothing counted as changed
  // since the last comparison it compares only once a timer period.
  void keepBuiltChunksCurrent();
  // Any thread: the programs, their presets or the current program may have changed (the
  // engine's values are counted by its modules).
  void noteStateChange() noexcept { stateChanges_.fetch_add(1, std::memory_order_acq_rel); }

  // ---- parameters and programs (HostParams.cpp) ----
  // The role decided once: a worker's write or an audio thread's.
  void setParameterValue(int32_t index, float value) override;
  // Worker: the write in the call, into the current program and its preset, its loads made.
  void workerWrite(VtlParam& param, int32_t index, float value);
  // Audio thread: the write kept for the calls it must stand over, waiting for the worker
  // that works meanwhile, else into the engine and the current program's values.
  void audioThreadWrite(VtlParam& param, int32_t index, float value);
  // Either: the value into the engine and the host's parameters, with what it moved; into
  // `program` and `preset` where given.
  void writeValue(VtlParam& param, int32_t index, float value, MyPlugProgram* program, CmPreset* preset);
  float getParameterValue(int32_t index) override;
  // Keeps the engine's state in the outgoing program's preset, then applies the program;
  // from an audio thread, a worker does it later.
  void selectProgram(int32_t index) override;
  // Makes the program current and marks it for applyRequestedPrograms, which tells the
  // host of every value it changes when announce is set (a choice of the host or the
  // editor, not a chunk's program).
  void requestProgram(int32_t index, bool announce);
  // The requested program is applied now, in the caller's call, and its kits and styles
  // load in the engine's idle work that follows: the next block plays it, after whatever
  // came before and before whatever the host sends next.
  void applyRequestedPrograms();
  // The engine's idle work (loads, a memory note's program, file output) on any thread, one
  // at a time and not nested: true when this call ran it, false when another call was
  // inside (the work is left to it and to later turns).
  bool runEngineIdle();
  // A worker, outside a program's apply and the idle work: the loads a value
  // just written asked for (a style, a kit) are made now, so that the next block plays them.
  // Anywhere else nothing happens (the idle work that follows, or the timer, makes them).
  void runAskedLoads();
  // The host renders offline (it answered the process-level request with 4), as asked once at
  // the start of the current or last process call.
  bool rendersOffline() const { return offline_.load(std::memory_order_relaxed); }
  // Before a block, in an offline render only, on the rendering thread (a worker): the calls
  // audio threads left, the program changes asked for and the engine's idle work run until no
  // program, style or kit waits to load (see Threads for the lock).
  void catchUpOffline();
  // The current program's preset from the engine (sample texts, preset selections,
  // values), unless the engine does not hold that program yet.
  // With `values` (one a valueParams_ entry), those stand for the engine's numeric values.
  void refreshCurrentPreset(const float* values = nullptr);
  // The current program's name; from an audio thread a worker renames the program current
  // when it makes the call.
  void renameProgram(const char* name) override;
  // The whole program (values, preset with its choices, samples and texts, name); a copy
  // onto the current program is applied at once. From an audio thread a worker makes it; the
  // answer is whether both slots exist.
  bool copyProgram(int32_t from, int32_t to) override;
  bool copyCurrentProgramTo(int32_t index) override;
  void notifyParameterChanged(ADspParam* param) override;
  void update(Observable* source, int code) override;
  void applyPendingProgram();
  // The engine's parameters take a program's values (CompoundModule::applyParamEntries).
  void setEngineValues(const CmPreset& preset);
  // Inside a program's value set: the players' "Run", "PAUSE" and "Fill" the preset has no
  // entry for take what the graph loaded them with.
  void setUnstoredSwitches(const CmPreset& preset);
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
  // `ahead`: the ordinal of a note not played yet (settleMemoryNotes, an offline render), the
  // engine still holding what the program left keeps; 0: a note played.
  void selectProgramFromEngine(int32_t index, unsigned ahead = 0);
  // Tells every style player what each program other than the current one tells it (its
  // "Run", "PAUSE", "Fill"), and which program it holds, so that a memory note acts on them
  // at its frame.
  void publishProgramSwitches();
  // A worker, outside an apply and the idle work: the programs of memory notes
  // still waiting for the idle call or in the engine's delay are applied now, in order, so
  // that the host's call after the notes comes after them (those received up to `through`
  // only). Elsewhere nothing.
  void settleMemoryNotes(unsigned through = ~0u);
  // A worker: an audio thread's program change, asked when `notes` memory notes
  // had been received. Notes received after it come after it: played, the first of them left
  // the program the engine held (the one the host left) and its program stands, the host's
  // left as stored; waiting in the engine's delay, they are applied ahead after it.
  void makeAskedProgram(int32_t index, unsigned notes);
  // Every program a memory note left keeps the players' switches as they were just before it.
  void keepNoteLeftValues();
  // Any thread: the memory notes' programs the players have passed on are applied now.
  void passOnMemoryNotes();
  // The program of a memory note still to be played is applied ahead of it; the note then acts
  // on the players' switches at its frame. `atItsFrame`: offline, the process call cut at the
  // note's frame, where the apply decides the switches as the host's change between two calls
  // split there does, through the same request. `ordinal` counts the host's memory notes from
  // 1, this one included.
  void applyBeforeMemoryNote(int program, unsigned ordinal, bool atItsFrame = false);
  // Audio thread, at a memory note a player received: for the first note not applied yet,
  // the engine's values as they stand just before it (noteLeft_); then the program's plain
  // values (writeNoteValues) and the engine's values as they stand after them (noteLast_).
  void memoryNoteArrives(int program) noexcept override;
  // A worker, wherever publishProgramSwitches runs: every program's plain values
  // (notePlain_) into the table the audio thread does not read, then that table published.
  void publishProgramValues();
  // Audio thread, inside memoryNoteArrives: the engine takes `program`'s plain values, as the
  // program's apply will set them, unless the engine holds that program already or the note
  // was applied ahead of its block. `watched`: the notes watched before this one.
  void writeNoteValues(int program, unsigned watched) noexcept;
  // Which of valueParams_ a memory note sets at its frame (the others wait for the apply).
  void findNotePlainValues();
  // A worker, as a note's program is passed on: copies the values taken at the
  // notes not applied yet (noteLeftHeld_, noteLastHeld_ say which) and marks them applied.
  void takeNoteValues();
  // Inside the apply of a note's program: the values something changed after the note
  // (MIDI, the editor, an audio thread's write) are set again over the program's.
  void noteValuesMovedSince(std::vector<std::pair<ADspParam*, float>>& moved) const;

  // ---- chunks and program presets (Chunks.cpp) ----
  bool loadPrograms() override;
  // A worker builds it in the call; the bytes stay until the same thread's
  // next save. An audio thread gets the last chunk of its kind built (see Threads).
  int32_t writeChunk(void** data, bool programOnly) override;
  // The chunk of the state as it stands into `bytes` (a bank ends in a NUL past the size);
  // its size. Worker.
  int32_t buildChunk(std::vector<char>& bytes, bool programOnly);
  // A worker reads it in the call. From an audio thread the bytes are checked there
  // (checkChunk), then copied (the host lends them for the call only) and read by a worker
  // later; the answer is what the read will answer, or 0 when they could not be kept.
  int32_t readChunk(void* data, int32_t size, bool programOnly) override;
  // What reading the bytes as a chunk will answer, from the bytes alone, by the reader's own
  // scan: 1 taken, 0 refused (a block not read whole, anything but NULs after the last), -1
  // a bank of a newer version (newest: raised to that version). Any thread; allocates nothing
  // and changes nothing.
  int32_t checkChunk(const char* data, int32_t size, bool programOnly, int& newest);
  // A bank of version `newest` is refused: the user is told, the version trace is cleared.
  void refuseNewerBank(int newest);
  // Worker: the chunk read now, after what came before it (its memory notes settled).
  int32_t readChunkNow(const char* data, int32_t size, bool programOnly);
  int32_t readProgramChunk(const char* data, int32_t size);
  int32_t readBankChunk(const char* data, int32_t size);
  void reorderForOldChunk();
  // The engine's values, as they stand between two host writes, into the preset's entries
  // of the same names (as CompoundModule::captureValues). A worker.
  // With `values` (one a valueParams_ entry), those in place of the engine's.
  void captureEngineValues(CmPreset& preset, const float* values = nullptr);

  // ---- timer and what the system calls (OwnTurns.cpp); going (RhyvexInit.cpp) ----
  TimerCallback* getTimer() const;
  std::shared_ptr<SystemEntries> systemEntries() const;  // null without own turns
  // Deleted now, or by the last of the system's calls inside (on its thread). shutDown (safe
  // twice): stops the timer, stores the output pairs, detaches from the engine, releases.
  void destroy() override;
  virtual void shutDown();

 protected:
  // Controllers 7 and 91, audio thread, as the engine dispatches them in the block that holds
  // their frame: the user control named for the controller gets the value, and every module
  // ticks in this block (the master stages tick every eighth block), so that it plays from
  // the block on. False when the graph has none.
  bool setUserControl(uint8_t controller, uint8_t value);
  // The engine's receiver of controllers 7 and 91 for setUserControl (on the root while the
  // engine lives; taken off at shutDown).
  class UserControlTaker : public MidiReceiver {
   public:
    explicit UserControlTaker(Rhyvex& plugin) : plugin_(plugin) {}
    bool acceptsNotes() const override { return false; }
    bool acceptsControllers() const override { return true; }
    bool listensOnChannel(int8_t) const override { return true; }
    bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset, bool secondPass) override;

   private:
    Rhyvex& plugin_;
  };
  UserControlTaker userControls_{*this};
  bool userControlsListening_ = false;  // userControls_ is on the engine's root
  void toggleSolo(const MidiRemap& remap, uint8_t status, uint8_t velocity);
  // Looks up the parameters the MIDI remapping sets, once the graph is built, so that
  // the audio thread never searches (or allocates) for them.
  void findControlParams();

  // Workers, as an audio thread's write waits in the engine's delay for a memory note (see
  // keepNoteWrite).
  void keepNoteWrite(int32_t index, float value, const ADspParam* engineParam);
  // Worker: the writes kept since join heldNoteWrites_ (past kNoteWrites the oldest go).
  void takeNoteWrites();
  // The program left takes the values the writes after note `from` replaced (left: the
  // values it keeps, valueParams_.size() of them).
  void undoNoteWrites(unsigned from, float* left) const;
  // Inside the apply of a note's program: the writes after note `from` are set again over it;
  // those before it are forgotten.
  void setNoteWritesAgain(unsigned from);
  // Whether a program change or a load waits (catchUpOffline).
  bool offlineWorkWaits() const;
  // After loads made for the next block, or a user control's controller on the audio thread
  // before its block: it ticks every module (the parameter clock starts again), so that what
  // they set (a kit's gains, a style's kit values, the master volume) acts from it, not from
  // the next slow tick up to seven blocks later.
  void tickAllAtNextBlock();
  static CompoundModule* compoundOf(const ADspParam* param);
  // The host's process level for the calling thread; 0 (unknown) while it holds the lock.
  intptr_t askProcessLevel() const noexcept;
  // The role of a call entering outside any other, outside a process call (CallRole.h).
  CallRole::Role decideRole() const noexcept;
  // A process call on the calling thread, by the level the host gives for it (asked once, and
  // not inside another call: then that call's role). From enter() on the thread's call is a
  // real-time one, an audio thread's, or an offline render, a worker's.
  class ProcessCall {
   public:
    explicit ProcessCall(Rhyvex& plugin) noexcept;
    ProcessCall(const ProcessCall&) = delete;
    ProcessCall& operator=(const ProcessCall&) = delete;
    void enter() noexcept;
    bool offline = false;
    // In real time on a worker (see Threads): it takes a turn before the block.
    bool realTimeWorker = false;

   private:
    CallRole::Scope scope_;
  };
  // Takes the lock for a worker's turn (see WorkScope); false when it was not taken.
  bool enterWork(WorkScope::Mode mode);
  void leaveWork();
  // The outermost turn, between two calls it makes: the host callbacks held so far go out
  // with the lock let go, then it is taken again.
  void sendHeldCallbacks();
  // The outermost turn, at its start: what a turn that sends none left goes out first, so that
  // the host reads in those edits the program they were made on.
  void sendKeptEdits();
  // The host lock as modal loops let it go (ModalSection): its owner lets it go whatever its
  // depth (the writes that waited are made, the held callbacks go out), and takes it back as
  // it was (flag: it was taking the calls audio threads left).
  bool heldHere() const noexcept override { return holdsHostLock(); }
  Held letGo() override;
  void takeBack(const Held& was) override;
  // Worker, before the lock is let go: the held writes due are made, then audio threads
  // write to the engine again.
  void releaseWrites();
  // Worker, the writes held: those held that came before every call still waiting, in the
  // order made; again (the lock just taken): with every write made since the oldest of them
  // in its place.
  void makeHeldWrites(bool again) noexcept;
  // Worker: the calls audio threads asked up to `asked` are made (callsMade_).
  void noteCallsMade(uint32_t asked) noexcept;
  // Audio thread: the chunk's bytes into a slot and its read queued; 1, or 0 when no slot had
  // room for it (see Threads).
  int32_t queueChunkRead(const char* data, int32_t size, bool programOnly);
  // Worker: every free slot gets room for a chunk of `bytes` and a quarter more.
  void keepChunkRoom(size_t bytes);
  // Worker: by host index, whether a write's effect is only to set its value (a plain value,
  // or an icon over plain values): of several of them only the last counts, in its place.
  // Found once for the parameters as they stand.
  const std::vector<bool>& lastWriteCounts();
  // Worker: whether writing `value` at `index` would change nothing the engine holds (a
  // choice on the entry it shows, a value it holds): set again in order, it is passed over.
  bool writeChangesNothing(int32_t index, float value);
  // Worker: the engine's values into valueCopy_, never waiting for a pause in the audio
  // threads' writes.
  void copyEngineValues();
  // The name cut to a program name, its line feeds made blanks (a chunk keeps it on a line).
  static void cleanProgramName(const char* name, char* cleaned);

  // ---- the records the members below hold ----
  // The memory notes among the host's events for the next call, in the order received.
  struct MemoryNoteEvent {
    int32_t frame;
    int32_t program;
    unsigned ordinal;  // in memoryNotesReceived_'s count
  };
  // Two tables of every program's plain values: a worker fills the one not published (waiting
  // while the audio thread reads it), the audio thread reads the published.
  struct NoteValueTable {
    std::vector<float> values;  // kProgramSlots rows of notePlain_.size(); NaN: no entry
    int32_t current = -1;       // the program the engine held when it was published
    unsigned takenThrough = 0;  // noteValuesUsed_ then: later notes moved the engine on
  };
  // An audio thread's write while a memory note waits in the engine's delay: the host index,
  // the value written, the last note received then (the write came after it) and the engine's
  // value it replaced (on a worker, once set again over a note's program: that program's).
  // An icon's write comes with one entry for each value it moves, before its own: host index
  // -1, `moved` its valueParams_ index, `before` what it held.
  struct NoteWrite {
    int32_t index = 0;
    float value = 0.0f;
    unsigned ordinal = 0;
    float before = 0.0f;
    uint32_t moved = 0;
  };
  // A call an audio thread made, for the next worker turn to make.
  struct HostCall {
    enum Kind : uint8_t { Program, EngineProgram, Chunk, NewerBank, Rename, Copy };
    Kind kind = Program;
    bool programOnly = false;
    // Program, chunk slot, a newer bank's version, or the slot copied to.
    int32_t index = 0;
    unsigned notes = 0;   // the memory notes received before it
    uint32_t asked = 0;   // its place among every call asked (callsAsked_)
    int32_t size = 0;     // a chunk's bytes; the slot copied from (-1: the current program)
    uint32_t filling = 0;  // a chunk's: the slot's fill it reads (a later read may take the slot)
    int32_t program = 0;   // a bank's: the program it leaves current
    char name[MyPlugProgram::kNameSize] = {};  // a rename's
  };
  // A chunk's bytes handed to a worker, in room kept by workers. The thread that moves `state`
  // out of kSlotFree or kSlotWaiting owns the slot until it stores the next state.
  enum : int { kSlotFree, kSlotWaiting, kSlotBusy };
  struct ChunkSlot {
    std::atomic<int> state{kSlotFree};
    std::atomic<uint32_t> filling{0};  // counts fills: a call whose fill is not the slot's was taken over
    std::vector<char> bytes;
    std::atomic<bool> programOnly{false};  // the waiting chunk's kind, place and memory notes
    std::atomic<uint32_t> asked{0};
    std::atomic<unsigned> notes{0};
  };
  // A chunk built by a worker, for an audio thread's save; pinned by the audio threads whose
  // last save answered it (a worker writes it again only when none does and it is not published).
  struct BuiltChunk {
    std::vector<char> bytes;
    int32_t size = 0;
    std::atomic<int> pins{0};
  };
  // An audio thread that saved: the built chunk of each kind its last save answered (-1: none).
  struct AudioSaver {
    std::atomic<uintptr_t> thread{0};  // threadNumber
    std::atomic<int> pinned[2] = {{-1}, {-1}};
  };
  // A host callback held until the lock is let go.
  struct HeldCallback {
    int32_t opcode;
    int32_t index;
    float value;
  };
  // A saving worker thread's last chunk of each kind (bank, program): it stays until that
  // thread's next save of the kind.
  struct SaveBuffer {
    uintptr_t thread = 0;  // threadNumber
    std::vector<char> bytes[2];
  };
  static constexpr int kMemoryNoteEvents = 16;
  static constexpr unsigned kReceivedNotes = 64;  // more than the engine's delay holds
  static constexpr size_t kNoteWrites = 256;
  static constexpr int kSoloSlots = 10;
  static constexpr size_t kHostCallCapacity = 1024;
  static constexpr int kChunkSlots = 4;
  // Audio threads whose saves' bytes stay until their next chunk request (the place of a thread
  // that ended is free again); past these saving at once, a save takes over the place of
  // another's, whose bytes then stay until the second build after it.
  static constexpr int kAudioSavers = 64;
  // Built chunks of each kind: one published, one being built, one for each saver.
  static constexpr int kBuiltChunks = kAudioSavers + 2;
  // Audio thread: queues a call, its place and memory notes set in `call`; false when the
  // queue is full.
  bool askWorker(HostCall& call) noexcept;
  // Worker: the chunk read's slot, held for the read; false when a later read took it over.
  bool takeChunkSlot(const HostCall& call);
  // Audio thread: this thread's place among the savers (its own, a free one, one whose thread
  // ended; past them another's). With saveBuffers_, the one place a thread's id keys anything
  // kept past its call.
  AudioSaver& audioSaver() noexcept;
  // Frees the place of saver, whose thread ended, for `to` (0: free); false when another
  // took it first.
  bool takeEndedSaver(AudioSaver& saver, uintptr_t ended, uintptr_t to) noexcept;
  // Worker: frees the places of threads that ended since it last looked.
  void freeEndedSavers();
  // The write counts of the modules owning valueParams_, summed (wraps).
  uint32_t engineValueWrites() const noexcept;

  // ==== Data, by the threads that may touch it (see Threads at the top) ====

  // ---- made at the open, before any other thread calls; read by every thread after ----
  friend class OwnTurns;
  std::unique_ptr<OwnTurns> ownTurns_;
  std::unique_ptr<RegistrySettings> settings_;
  int32_t storedOutputPairs_ = 0;  // "Channels" as read at construction (clamped)
  std::vector<ADspParam*> observedParams_;           // front-panel mode 7
  std::vector<ControlParam*> observedControlParams_;  // and what they control
  // The compounds whose program changes (a memory note of their style player) are heard.
  std::vector<CompoundModule*> observedCompounds_;
  // The host parameters whose engine parameter is an icon (a control parameter), made with
  // the parameters: a parameter change walks these, not every parameter.
  std::vector<VtlParam*> icons_;
  // By icons_ entry, the valueParams_ indices of the values the icon moves (its targets, and
  // theirs when a target is an icon).
  std::vector<std::vector<uint32_t>> iconValues_;
  std::vector<VtlParam*> hostParams_;  // every host parameter, as icons_ made with them
  // The host parameters of each compound: a host edit there looks for values it moved.
  std::unordered_map<const CompoundModule*, std::vector<VtlParam*>> hostParamsByCompound_;
  std::vector<ADspParam*> valueParams_;  // the numeric parameters of the graph, in capture order
  // By name, the last of valueParams_ of that name (whose value captureValues keeps).
  std::unordered_map<std::string, size_t> valueIndexByName_;
  // The plain values: valueParams_ indices of the numeric values no module watches and no
  // program's apply sets otherwise (not a load's choice, a player's switch, an icon, a value
  // that sets others); by name, their positions in notePlain_.
  std::vector<uint32_t> notePlain_;
  std::unordered_map<std::string, std::vector<uint32_t>> notePlainByName_;
  // Each program as the content delivers it (what selecting it applies in a new instance):
  // a bank's entries go over these, so entries it lacks take the delivered values.
  std::vector<MyPlugProgram> deliveredPrograms_;
  std::vector<CmPreset> deliveredPresets_;
  ADspParam* masterVolumeParam_ = nullptr;  // "Master Volume", controller 7
  ADspParam* ambienceParam_ = nullptr;      // "Ambience", controller 91
  ADspParam* soloParams_[2][kSoloSlots] = {};  // "Solo PA Slot %d U" / "L", by slot - 1
  std::vector<MidiFilePlayer*> stylePlayers_;  // every style player of the graph
  // By stylePlayers_ entry, "Run", "PAUSE" and "Fill" as the graph loaded them: what a program
  // without an entry for one holds (the phrase players' "PAUSE" is in none).
  std::vector<std::array<float, 3>> loadedSwitches_;

  // ---- the thread rendering (an audio thread, or a worker that renders) ----
  std::vector<float> inputLeft_, inputRight_;  // engine input, bufferLength_ frames of silence
  std::vector<float> mix_;             // engine output, bufferLength_ frames per output channel
  std::vector<float*> mixPointers_;    // into mix_, one per output channel
  int32_t bufferLength_ = 0;           // the buffers' frames (a worker's resize sets them)
  bool hostPlaying_ = false;
  KzoEventListN<kEventPoolSize> outEvents_;
  std::unique_ptr<KzoMidiEvent[]> eventPool_;  // kEventPoolSize records
  // The memory notes among the host's events for the next call (the events' call and the
  // process call that follows it).
  MemoryNoteEvent memoryNotes_[kMemoryNoteEvents] = {};
  int memoryNoteCount_ = 0;
  int lastNoteProgram_ = -1;             // the last memory note's program
  std::vector<ADspModule*> noteOwners_;  // the modules a note moved (room for all)

  // ---- workers, under hostLock_ ----
  std::mutex hostLock_;
  int lockDepth_ = 0;  // the owner's nested turns
  bool takingHostCalls_ = false;
  std::vector<HeldCallback> heldCallbacks_;
  // The thread whose outermost turn sends no host callback (the idle thread's, while it holds
  // the lock or lent it to a modal loop): what it holds waits for another turn's end.
  uint32_t callbacksKeptBy_ = 0;
  bool editsKept_ = false;  // heldCallbacks_ holds what such a turn left
  uint32_t callsMade_ = 0;  // the calls audio threads asked that are made (callsAsked_ then)
  std::vector<bool> lastWriteCounts_;  // lastWriteCounts(); empty: to be found
  // One a worker thread that saved, the place of one that ended taken again (a deque: the
  // bytes of each stay where they are as it grows).
  std::deque<SaveBuffer> saveBuffers_;
  int32_t parameterCounter_ = 0;  // running host index of a program transfer
  // The state the published chunks hold (keepBuiltChunksCurrent): the engine's values, the
  // programs and the current program then, and when they were built (ms, GetTickCount).
  std::vector<float> builtValues_;
  std::vector<MyPlugProgram> builtPrograms_;
  int32_t builtProgram_ = -1;
  uint32_t builtAt_ = 0;
  // The counts at the last comparison with the built state, and when it was (GetTickCount).
  uint32_t comparedChanges_ = 0;
  uint32_t comparedWrites_ = 0;
  uint32_t comparedAt_ = 0;
  uint32_t writesLookedAt_ = 0;  // the engine's write counts last summed without a comparison
  std::vector<const ADspModule*> valueOwners_;  // the modules of valueParams_, once each
  uint32_t endedSeen_ = 0;  // threads' ends looked at (freeEndedSavers)
  std::unique_ptr<MyPlugProgram> programCopy_;
  std::vector<std::unique_ptr<CmPreset>> programPresets_;  // one per program slot
  // The engine holds the current program (a program change or a program chunk applied it;
  // the open applies program 0); false only until then, while it holds the values it
  // loaded with.
  bool programApplied_ = false;
  bool announceProgram_ = true;  // the pending program's changes are told to the host
  bool noteProgram_ = false;     // the pending program is a memory note's
  bool noteShown_ = false;       // and the note has played: its players showed what it decided
  bool inEngineIdle_ = false;  // the worker holding the lock is inside the engine's idle work
  bool paramsReordered_ = false;
  bool shutDown_ = false;
  std::vector<float> valueCopy_;  // the numeric values at the last capture
  std::vector<float> noteLeftCopy_, noteLastCopy_;  // the notes' values, as taken
  bool noteLeftHeld_ = false, noteLastHeld_ = false;
  // The ordinals of the notes the program left and the program applied stand for (0: none).
  unsigned noteLeftAt_ = 0, noteLastAt_ = 0;
  bool noteValuesDue_ = false;  // the pending note program sets the later values again
  std::vector<NoteWrite> heldNoteWrites_;  // in order, kNoteWrites reserved
  unsigned noteWritesFrom_ = 0;            // the pending note program sets again those from this note on

  // ---- an audio thread writes or asks, workers take (lock-free, fixed) ----
  std::unique_ptr<ManyToOneQueue<HostCall, kHostCallCapacity>> hostCalls_;
  // Audio threads' writes and the workers' turns (see Threads), by host index.
  AudioWriteMeeting writes_{MyPlugProgram::kValueCount};
  ChunkSlot chunkSlots_[kChunkSlots];
  std::atomic<int32_t> hostCallsWaiting_{0};  // queued and not yet made
  std::atomic<int32_t> programsAsked_{0};     // program changes among them
  std::atomic<int32_t> lastAskedProgram_{0};
  std::atomic<int32_t> lateProgram_{-1};      // asked while the queue was full
  std::atomic<uint32_t> callsAsked_{0};       // calls audio threads asked, ever
  std::atomic<int32_t> renamesAsked_{0};      // renames queued and not yet made
  std::atomic<bool> lastAskIsRename_{false};  // asked after the last program change asked
  std::atomic<bool> askingName_{false};       // an audio thread writes askedName_
  PublishedTexts<1, MyPlugProgram::kNameSize> askedName_;
  // Memory notes received from the host (any thread) and, by ordinal (from 1) modulo
  // kReceivedNotes, their programs; how many of them were applied ahead of their block
  // (settleMemoryNotes, an offline render).
  std::atomic<unsigned> memoryNotesReceived_{0};
  std::atomic<int> receivedPrograms_[kReceivedNotes] = {};
  std::atomic<unsigned> memoryNotesAhead_{0};
  // The first memory note an offline call cuts at, from its events to its end (0: none):
  // another worker's settle leaves it and those after it to the call, which applies each at
  // its frame, not at whatever frame the worker's turn happens to come.
  std::atomic<unsigned> offlineCutFrom_{0};
  // The engine's values at the memory notes (memoryNoteArrives): written by the audio thread
  // under noteValuesSeq_ (odd while it writes), with the notes' ordinals; a worker takes them
  // once (noteValuesUsed_: the last ordinal taken or applied ahead).
  std::unique_ptr<std::atomic<float>[]> noteLeft_, noteLast_;  // valueParams_.size() each
  std::atomic<unsigned> noteValuesSeq_{0};
  std::atomic<unsigned> notesWatched_{0};
  std::atomic<unsigned> noteLeftOrdinal_{0}, noteLastOrdinal_{0};
  std::atomic<unsigned> noteValuesUsed_{0};
  std::unique_ptr<ManyToOneQueue<NoteWrite, kNoteWrites>> noteWrites_ =
      std::make_unique<ManyToOneQueue<NoteWrite, kNoteWrites>>();
  std::atomic<uint32_t> blocksRun_{0};  // engine calls run, counted by the rendering thread

  // ---- workers publish, an audio thread reads (lock-free, fixed) ----
  PublishedTables<NoteValueTable> noteTables_;  // the audio thread reads one in place
  // Built chunks of each kind (bank, program): a worker writes one neither published nor
  // pinned, an audio thread's save answers and pins the published one.
  BuiltChunk builtChunks_[2][kBuiltChunks];
  AudioSaver audioSavers_[kAudioSavers];
  std::atomic<unsigned> nextAudioSaver_{0};
  std::atomic<int> builtPublished_[2] = {{-1}, {-1}};
  std::atomic<uint32_t> stateChanges_{0};  // noteStateChange
  PublishedTexts<kProgramSlots, MyPlugProgram::kNameSize> programNames_;

  // ---- any thread ----
  std::atomic<uint32_t> lockOwner_{0};         // the worker holding hostLock_, 0: none
  std::atomic<uint32_t> sendingCallbacks_{0};  // the worker sending held callbacks between calls
  // Workers telling the host of a call's changes with the lock let go (each counted under the
  // lock, before it lets it go): the idle thread takes no call meanwhile, or the host, asking
  // in the callback, reads a later program.
  std::atomic<int> workersTelling_{0};
  std::atomic<bool> programChangePending_{false};
  std::atomic<bool> programTransferAllowed_{true};
  ExclusiveRun engineIdle_;
  std::atomic<bool> offline_{false};  // rendersOffline
  std::atomic<bool> displayStale_{false};  // askDisplayUpdate: the timer asks the host
  std::atomic<bool> audioThreadsSeen_{false};  // an audio thread rendered or asked a worker
  const ModalLock::Entry modalEntry_{this};  // last: registered while every other member lives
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
