// Rhyvex: host calls by what the calling thread does. Audio threads never wait: their
// program changes, chunk reads, renames and copies wait in a fixed queue, their writes go to
// the engine and a fixed table. Every other thread takes the host lock and does its work in
// the call. "Threads" in Rhyvex.h says the rules.
#include "engine/graph/CompoundModule.h"
#include "plugin/HostParam.h"
#include "plugin/PluginUtils.h"
#include "plugin/Rhyvex.h"
#include "samplers/MidiFilePlayer.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace {

// Rounds of calls, program changes and idle work an offline block runs at most: a program's
// loads, then a memory note's program passed on by them, then its loads.
constexpr int kCatchUpRounds = 8;

// What the calling thread did, one word a thread for every instance of the library. Kept in
// the system's thread-local storage: no heap call, gone with its thread, so a new thread
// that is given an ended one's id starts with none.
enum : uintptr_t {
  kMadeInstance = 1,      // made an instance: a host that renders on it holds it for its calls
  kOwnThread = 2,         // the plug-in's own idle thread
  kRenderedRealTime = 4,  // its last process call was in real time
  kInRealTimeCall = 8,    // inside a real-time process call now
};

// The storage slot, taken by the first instance made (a worker), before any audio thread asks.
DWORD markSlot() noexcept {
  static const DWORD slot = TlsAlloc();
  return slot;
}

uintptr_t threadMark() noexcept {
  const DWORD slot = markSlot();
  return slot == TLS_OUT_OF_INDEXES ? 0 : reinterpret_cast<uintptr_t>(TlsGetValue(slot));
}

void setThreadMark(uintptr_t mark) noexcept {
  const DWORD slot = markSlot();
  if (slot != TLS_OUT_OF_INDEXES) TlsSetValue(slot, reinterpret_cast<void*>(mark));
}

// The role a process level gives (kzo::kProcessLevel*), or, where the host gives none (0),
// what the thread did last.
bool audioThreadBy(intptr_t level, uintptr_t mark) noexcept {
  if (level == kzo::kProcessLevelRealTime) return true;
  if (level != kzo::kProcessLevelUnknown) return false;  // its user-interface thread, a prefetch, offline
  return (mark & kRenderedRealTime) != 0 && (mark & kMadeInstance) == 0;
}

}  // namespace

// ---- roles ----

void Rhyvex::markThread(ThreadRole role) noexcept {
  const uintptr_t mark = threadMark();
  switch (role) {
    case ThreadRole::Maker: setThreadMark(mark | kMadeInstance); break;
    case ThreadRole::Own: setThreadMark(mark | kOwnThread); break;
  }
}

bool Rhyvex::onAudioThread() const noexcept {
  if (holdsHostLock()) return false;  // a call nested in its own turn
  const uintptr_t mark = threadMark();
  if (mark & kInRealTimeCall) return true;
  if (mark & kOwnThread) return false;
  return audioThreadBy(askProcessLevel(), mark);
}

intptr_t Rhyvex::askProcessLevel() const noexcept {
  // Never with the lock held here: the host may answer on a lock of its own that another of
  // its threads holds while it waits for this one.
  if (!host_ || holdsHostLock()) return kzo::kProcessLevelUnknown;
  return host_(const_cast<KzoEffectRecord*>(&record_), kzo::host::ProcessLevel, 0, 0, nullptr, 0.0f);
}

bool Rhyvex::holdsHostLock() const noexcept {
  return lockOwner_.load(std::memory_order_acquire) == GetCurrentThreadId();
}

bool Rhyvex::callsWait() const noexcept {
  return programChangePending_.load(std::memory_order_acquire) ||
         hostCallsWaiting_.load(std::memory_order_acquire) > 0 || lateProgram_.load(std::memory_order_acquire) >= 0;
}

Rhyvex::ProcessCall::ProcessCall(intptr_t level) noexcept
    : offline(level == kzo::kProcessLevelOffline),
      realTimeWorker(!offline && !audioThreadBy(level, threadMark() | kRenderedRealTime)) {}

void Rhyvex::ProcessCall::enter() noexcept {
  const uintptr_t mark = threadMark();
  if (offline) {
    setThreadMark(mark & ~kRenderedRealTime);
    return;
  }
  setThreadMark(mark | kRenderedRealTime | kInRealTimeCall);
  inside_ = true;
}

Rhyvex::ProcessCall::~ProcessCall() {
  if (inside_) setThreadMark(threadMark() & ~kInRealTimeCall);
}

// ---- the lock ----

Rhyvex::WorkScope::WorkScope(Rhyvex& plugin, Mode mode) : plugin_(plugin) {
  if (plugin.onAudioThread() || !plugin.enterWork(mode)) return;
  held_ = true;
  try {
    plugin.takeHostCalls();
  } catch (...) {
    plugin.leaveWork();
    throw;
  }
}

Rhyvex::WorkScope::~WorkScope() {
  if (held_) plugin_.leaveWork();
}

bool Rhyvex::enterWork(WorkScope::Mode mode) {
  const uint32_t me = GetCurrentThreadId();
  if (lockOwner_.load(std::memory_order_acquire) == me) {
    ++lockDepth_;
    return true;
  }
  switch (mode) {
    case WorkScope::Wait: hostLock_.lock(); break;
    case WorkScope::Try:
      if (!hostLock_.try_lock()) return false;
      break;
  }
  lockOwner_.store(me, std::memory_order_release);
  lockDepth_ = 1;
  holdAudioWrites();
  return true;
}

void Rhyvex::holdAudioWrites() {
  workerWorks_.store(true, std::memory_order_seq_cst);
  while (hostWrites_.anyOpen()) std::this_thread::yield();
}

void Rhyvex::releaseAudioWrites() {
  // Bounded: an audio thread that writes without a pause leaves the last ones to the next turn.
  for (int round = 0; round < 4; ++round) {
    if (writesHeld_.exchange(false, std::memory_order_acq_rel) && audioWrites_) {
      // In the order the host made them (an icon and a value under it: the later stands).
      std::vector<std::pair<uint32_t, int32_t>> held;
      const int32_t count = std::min(getParameterCount(), static_cast<int32_t>(MyPlugProgram::kValueCount));
      for (int32_t i = 0; i < count; ++i)
        if (audioWrites_[i].held.exchange(false, std::memory_order_acq_rel))
          held.emplace_back(audioWrites_[i].order.load(std::memory_order_relaxed), i);
      std::sort(held.begin(), held.end());
      for (const auto& [order, index] : held)
        setParameterValue(index, audioWrites_[index].value.load(std::memory_order_relaxed));
    }
    workerWorks_.store(false, std::memory_order_seq_cst);
    if (!writesHeld_.load(std::memory_order_seq_cst)) return;
    holdAudioWrites();
  }
  workerWorks_.store(false, std::memory_order_seq_cst);
}

void Rhyvex::leaveWork() {
  if (lockDepth_ == 1) {
    // Its own writes of what waited are a turn inside this one.
    try {
      releaseAudioWrites();
    } catch (...) {
      workerWorks_.store(false, std::memory_order_seq_cst);
    }
  }
  if (--lockDepth_ > 0) return;
  std::vector<HeldCallback> callbacks;
  callbacks.swap(heldCallbacks_);
  lockOwner_.store(0, std::memory_order_release);
  hostLock_.unlock();
  // The host may answer any of them by calling in again: it finds the lock free.
  for (const HeldCallback& callback : callbacks)
    if (host_) host_(&record_, callback.opcode, callback.index, 0, nullptr, callback.value);
}

void Rhyvex::sendHeldCallbacks() {
  if (lockDepth_ != 1 || heldCallbacks_.empty()) return;
  // The host's calls from inside them leave the calls still waiting to this turn.
  sendingCallbacks_.store(GetCurrentThreadId(), std::memory_order_release);
  const Held was = letGo();
  sendingCallbacks_.store(0, std::memory_order_release);
  takeBack(was);
}

ModalLock::Held Rhyvex::letGo() {
  const Held was{lockDepth_, takingHostCalls_};
  // Another worker meanwhile takes the calls still waiting, in order.
  takingHostCalls_ = false;
  try {
    releaseAudioWrites();
  } catch (...) {
    workerWorks_.store(false, std::memory_order_seq_cst);
  }
  std::vector<HeldCallback> callbacks;
  callbacks.swap(heldCallbacks_);
  lockDepth_ = 0;
  lockOwner_.store(0, std::memory_order_release);
  hostLock_.unlock();
  for (const HeldCallback& callback : callbacks)
    if (host_) host_(&record_, callback.opcode, callback.index, 0, nullptr, callback.value);
  return was;
}

void Rhyvex::takeBack(const Held& was) {
  hostLock_.lock();
  lockOwner_.store(GetCurrentThreadId(), std::memory_order_release);
  lockDepth_ = was.depth;
  holdAudioWrites();
  takingHostCalls_ = was.flag;
}

bool Rhyvex::holdHostCallback(int32_t opcode, int32_t index, float value) {
  if (!holdsHostLock()) return false;
  heldCallbacks_.push_back({opcode, index, value});
  return true;
}

// ---- calls audio threads leave ----

bool Rhyvex::askWorker(HostCall& call) noexcept {
  audioThreadsSeen_.store(true, std::memory_order_release);
  call.asked = callsAsked_.fetch_add(1, std::memory_order_acq_rel) + 1;
  call.notes = memoryNotesReceived_.load(std::memory_order_acquire);
  hostCallsWaiting_.fetch_add(1, std::memory_order_acq_rel);
  if (call.kind == HostCall::Program) {
    lastAskedProgram_.store(call.index, std::memory_order_release);
    programsAsked_.fetch_add(1, std::memory_order_acq_rel);
    lastAskIsRename_.store(false, std::memory_order_release);
  }
  if (call.kind == HostCall::Rename) {
    // One audio thread at a time writes the asked name (a few stores).
    for (bool free = false; !askingName_.compare_exchange_weak(free, true, std::memory_order_acquire);
         free = false) {
    }
    askedName_.publish(0, call.name);
    askingName_.store(false, std::memory_order_release);
    renamesAsked_.fetch_add(1, std::memory_order_acq_rel);
    lastAskIsRename_.store(true, std::memory_order_release);
  }
  if (hostCalls_ && hostCalls_->push(call)) return true;
  if (call.kind == HostCall::Program) programsAsked_.fetch_sub(1, std::memory_order_acq_rel);
  if (call.kind == HostCall::Rename) renamesAsked_.fetch_sub(1, std::memory_order_acq_rel);
  hostCallsWaiting_.fetch_sub(1, std::memory_order_acq_rel);
  return false;
}

void Rhyvex::takeHostCalls() {
  if (takingHostCalls_ || !programTransferAllowed_ || idleOnPluginThread_ || !hostCalls_ || !holdsHostLock() ||
      sendingCallbacks_.load(std::memory_order_acquire) == GetCurrentThreadId())
    return;
  if (hostCallsWaiting_.load(std::memory_order_acquire) == 0 && lateProgram_.load(std::memory_order_acquire) < 0)
    return;
  struct Taking {
    bool& flag;
    explicit Taking(bool& f) : flag(f) { flag = true; }
    ~Taking() { flag = false; }
  } taking(takingHostCalls_);
  HostCall call;
  while (hostCalls_->pop(call)) {
    // Counted as made, and a chunk's bytes given back, however the call ends.
    struct Made {
      Rhyvex& plugin;
      const HostCall& call;
      bool reading = false;
      ~Made() {
        if (call.kind == HostCall::Program) plugin.programsAsked_.fetch_sub(1, std::memory_order_acq_rel);
        if (call.kind == HostCall::Rename) plugin.renamesAsked_.fetch_sub(1, std::memory_order_acq_rel);
        if (call.kind == HostCall::Chunk && reading)
          plugin.chunkSlots_[call.index].state.store(kSlotFree, std::memory_order_release);
        plugin.hostCallsWaiting_.fetch_sub(1, std::memory_order_acq_rel);
      }
    } made{*this, call};
    switch (call.kind) {
      case HostCall::Program: makeAskedProgram(call.index, call.notes); break;
      case HostCall::EngineProgram: selectProgramFromEngine(call.index); break;
      case HostCall::Chunk: {
        made.reading = takeChunkSlot(call);
        if (!made.reading) break;  // a later read took its slot: that one replaces it
        const std::vector<char>& bytes = chunkSlots_[call.index].bytes;
        settleMemoryNotes(call.notes);  // the notes before it
        keepChunkRoom(static_cast<size_t>(call.size));
        readChunkNow(bytes.data(), call.size, call.programOnly);
        // A memory note the engine played after it: the note's program stands.
        const unsigned played = stylePlayers_.empty() ? 0 : stylePlayers_.front()->memoryNotesPlayed();
        if (played > call.notes) {
          refreshCurrentPreset();
          requestProgram(receivedPrograms_[played % kReceivedNotes].load(std::memory_order_relaxed), false);
          applyRequestedPrograms();
        }
        settleMemoryNotes();  // those still in the engine's delay come after it
        break;
      }
      case HostCall::NewerBank: refuseNewerBank(call.index); break;
      case HostCall::Rename: renameProgram(call.name); break;
      case HostCall::Copy: copyProgram(call.size < 0 ? currentProgram_.load() : call.size, call.index); break;
    }
    setAudioWritesAgain(call.asked);
    // The host hears of each call's changes while the plug-in holds what that call left.
    sendHeldCallbacks();
  }
  const int32_t late = lateProgram_.exchange(-1, std::memory_order_acq_rel);
  if (late >= 0) {
    selectProgram(late);
    setAudioWritesAgain(callsAsked_.load(std::memory_order_acquire));
  }
}

void Rhyvex::setAudioWritesAgain(uint32_t asked) {
  if (!audioWrites_) return;
  const int32_t count = std::min(getParameterCount(), static_cast<int32_t>(MyPlugProgram::kValueCount));
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t after = audioWrites_[i].after.load(std::memory_order_acquire);
    // after - 1: the calls asked before the write; it came after this call when that is
    // at least its place.
    if (after == 0 || after - 1 < asked) continue;
    setParameterValue(i, audioWrites_[i].value.load(std::memory_order_relaxed));
  }
}

int32_t Rhyvex::queueChunkRead(const char* data, int32_t size, bool programOnly) {
  const auto bytes = static_cast<size_t>(size);
  const uint32_t asked = callsAsked_.load(std::memory_order_acquire);
  const unsigned notes = memoryNotesReceived_.load(std::memory_order_acquire);
  // The newest bank read waiting: it replaces every chunk read before it.
  uint32_t newestBank = 0;
  for (const ChunkSlot& slot : chunkSlots_)
    if (slot.state.load(std::memory_order_acquire) == kSlotWaiting && !slot.programOnly.load(std::memory_order_relaxed))
      newestBank = std::max(newestBank, slot.asked.load(std::memory_order_relaxed));
  // A free slot with room; else a waiting one whose read comes to nothing: replaced by a later
  // bank read, by this bank read, or the program chunk read asked just before this one.
  auto take = [&](ChunkSlot& slot, int from) {
    int state = from;
    if (!slot.state.compare_exchange_strong(state, kSlotBusy, std::memory_order_acquire)) return false;
    const uint32_t slotAsked = slot.asked.load(std::memory_order_relaxed);
    const bool replaced = from == kSlotFree || !programOnly || slotAsked < newestBank ||
                          (slot.programOnly.load(std::memory_order_relaxed) && slotAsked == asked &&
                           slot.notes.load(std::memory_order_relaxed) == notes);
    if (slot.bytes.capacity() >= bytes && replaced) return true;
    slot.state.store(from, std::memory_order_release);
    return false;
  };
  int k = -1;
  for (int from : {static_cast<int>(kSlotFree), static_cast<int>(kSlotWaiting)})
    for (int i = 0; i < kChunkSlots && k < 0; ++i)
      if (take(chunkSlots_[i], from)) k = i;
  if (k < 0) return 0;
  ChunkSlot& slot = chunkSlots_[k];
  slot.bytes.assign(data, data + size);  // within its room: nothing allocated
  HostCall call;
  call.kind = HostCall::Chunk;
  call.programOnly = programOnly;
  call.size = size;
  call.index = k;
  call.filling = slot.filling.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (!askWorker(call)) {
    slot.state.store(kSlotFree, std::memory_order_release);
    return 0;
  }
  slot.programOnly.store(programOnly, std::memory_order_relaxed);
  slot.asked.store(call.asked, std::memory_order_relaxed);
  slot.notes.store(call.notes, std::memory_order_relaxed);
  slot.state.store(kSlotWaiting, std::memory_order_release);
  return 1;
}

bool Rhyvex::takeChunkSlot(const HostCall& call) {
  ChunkSlot& slot = chunkSlots_[call.index];
  // An audio thread fills it meanwhile: its bytes are ready once it is waiting again. Free:
  // a read that took it over could not be queued.
  for (;;) {
    int state = kSlotWaiting;
    if (slot.state.compare_exchange_weak(state, kSlotBusy, std::memory_order_acquire)) break;
    if (state == kSlotFree) return false;
    std::this_thread::yield();
  }
  if (slot.filling.load(std::memory_order_acquire) == call.filling) return true;
  slot.state.store(kSlotWaiting, std::memory_order_release);
  return false;
}

void Rhyvex::keepChunkRoom(size_t bytes) {
  const size_t room = bytes + bytes / 4;
  for (ChunkSlot& slot : chunkSlots_) {
    if (slot.bytes.capacity() >= room) continue;
    int state = kSlotFree;
    if (!slot.state.compare_exchange_strong(state, kSlotBusy, std::memory_order_acquire)) continue;
    slot.bytes.reserve(room);
    slot.state.store(kSlotFree, std::memory_order_release);
  }
}

// ---- saves ----

int32_t Rhyvex::writeChunk(void** data, bool programOnly) {
  if (!data) return 0;
  *data = nullptr;
  const WorkScope work(*this);
  if (!work.held()) return lastBuiltChunk(data, programOnly);
  // This thread's buffer: the bytes stay until its next save.
  const uint32_t me = GetCurrentThreadId();
  SaveBuffer* buffer = nullptr;
  for (SaveBuffer& b : saveBuffers_)
    if (b.thread == me) buffer = &b;
  if (!buffer) {
    buffer = &saveBuffers_[nextSaveBuffer_];
    nextSaveBuffer_ = (nextSaveBuffer_ + 1) % kSaveBuffers;
    buffer->thread = me;
  }
  const int32_t size = buildChunk(buffer->bytes, programOnly);
  if (size <= 0) return 0;
  publishBuiltChunk(buffer->bytes, size, programOnly);
  *data = buffer->bytes.data();
  return size;
}

void Rhyvex::publishBuiltChunk(const std::vector<char>& bytes, int32_t size, bool programOnly) {
  const int kind = programOnly ? 1 : 0;
  const int published = builtPublished_[kind].load(std::memory_order_seq_cst);
  const int target = published == 0 ? 1 : 0;
  while (builtRead_[kind].load(std::memory_order_seq_cst) == target) std::this_thread::yield();
  BuiltChunk& chunk = builtChunks_[kind][target];
  chunk.bytes = bytes;
  chunk.size = size;
  builtPublished_[kind].store(target, std::memory_order_seq_cst);
}

int32_t Rhyvex::lastBuiltChunk(void** data, bool programOnly) noexcept {
  const int kind = programOnly ? 1 : 0;
  // The published chunk, marked as read; a publish in between makes it look again.
  int table = -1;
  do {
    table = builtPublished_[kind].load(std::memory_order_seq_cst);
    if (table < 0) return 0;
    builtRead_[kind].store(table, std::memory_order_seq_cst);
  } while (builtPublished_[kind].load(std::memory_order_seq_cst) != table);
  // A worker writes this one again only after publishing the other: the host reads it whole.
  const BuiltChunk& chunk = builtChunks_[kind][table];
  const int32_t size = chunk.size;
  *data = size > 0 ? const_cast<char*>(chunk.bytes.data()) : nullptr;
  builtRead_[kind].store(-1, std::memory_order_release);
  return size;
}

void Rhyvex::copyEngineValues() {
  // Audio threads' writes wait while a worker works; a memory note's values, which the audio
  // thread writes at the note, are copied whole unless notes come without a pause.
  constexpr int kCopyTries = 64;
  hostWrites_.readWithin(
      kCopyTries,
      [this] {
        for (size_t i = 0; i < valueParams_.size(); ++i) valueCopy_[i] = valueParams_[i]->valueAt(0);
      },
      [] { std::this_thread::yield(); });
}

// ---- reads ----

int32_t Rhyvex::getCurrentProgram() {
  const WorkScope work(*this);
  if (work.held()) return currentProgram_.load();
  const int32_t late = lateProgram_.load(std::memory_order_acquire);
  if (late >= 0) return late;
  return programsAsked_.load(std::memory_order_acquire) > 0 ? lastAskedProgram_.load(std::memory_order_acquire)
                                                             : currentProgram_.load();
}

void Rhyvex::getCurrentProgramName(char* name) {
  if (!name) return;
  const WorkScope work(*this);
  if (work.held()) {
    KZOPlugin::getCurrentProgramName(name);
    return;
  }
  char stored[MyPlugProgram::kNameSize];
  const int32_t program = getCurrentProgram();
  if (renamesAsked_.load(std::memory_order_acquire) > 0 && lastAskIsRename_.load(std::memory_order_acquire))
    askedName_.read(0, stored);
  else if (getProgram(program))
    programNames_.read(static_cast<size_t>(program), stored);
  else
    return;
  showProgramName(stored, program, name);
}

bool Rhyvex::getProgramNameAt(int32_t category, int32_t index, char* name) {
  const WorkScope work(*this);
  if (work.held()) return KZOPlugin::getProgramNameAt(category, index, name);
  if (!getProgram(index) || !name) return false;
  char stored[MyPlugProgram::kNameSize];
  programNames_.read(static_cast<size_t>(index), stored);
  copyText(name, kzo::kProgramNameSize, stored);
  return true;
}

void Rhyvex::publishProgramNames() {
  for (int32_t p = 0; p < kProgramSlots; ++p)
    programNames_.publish(static_cast<size_t>(p), programs_[p].name);
}

// ---- offline renders ----

bool Rhyvex::offlineWorkWaits() const {
  return programChangePending_ || hostCallsWaiting_.load(std::memory_order_acquire) > 0 ||
         lateProgram_.load(std::memory_order_acquire) >= 0 || (engine_ && engine_->hasPendingLoad());
}

void Rhyvex::catchUpOffline() {
  if (!engine_ || !rendersOffline() || !offlineWorkWaits()) return;
  // Whatever another worker does meanwhile: its call never waits for the render, so the wait
  // ends with it, and the block plays what playback would.
  const WorkScope work(*this);
  if (!work.held()) return;
  for (int round = 0; round < kCatchUpRounds && offlineWorkWaits(); ++round) {
    takeHostCalls();
    passOnMemoryNotes();
    applyRequestedPrograms();
    // What the programs' loads left, and a memory note's program the idle work passes on.
    runEngineIdle();
    applyRequestedPrograms();
    tickAllAtNextBlock();
  }
}
