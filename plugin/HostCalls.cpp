// Rhyvex: host calls by what the calling thread does. Audio threads never wait: their
// program changes, chunk reads, renames and copies wait in a fixed queue, their writes go to
// the engine and a fixed table. Every other thread takes the host lock and does its work in
// the call. A call's role is decided once where it enters (CallRole.h); "Threads" in Rhyvex.h
// says the rules.
#include "engine/graph/CompoundModule.h"
#include "plugin/HostParam.h"
#include "plugin/PluginUtils.h"
#include "plugin/Rhyvex.h"
#include "samplers/MidiFilePlayer.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <set>
#include <thread>

namespace {

// Rounds of calls, program changes and idle work an offline block runs at most: a program's
// loads, then a memory note's program passed on by them, then its loads.
constexpr int kCatchUpRounds = 8;

// Each kind's last host callback of each parameter, in its place: the host reads each value as
// last told, in the order told.
template <class Callback>
void keepOnlyLastEdits(std::vector<Callback>& callbacks) {
  std::vector<Callback> kept;
  std::set<std::pair<int32_t, int32_t>> seen;  // opcode, index
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it)
    if (seen.insert({it->opcode, it->index}).second) kept.push_back(*it);
  std::reverse(kept.begin(), kept.end());
  callbacks.swap(kept);
}

}  // namespace

// ---- roles ----

void Rhyvex::markThread(ThreadRole role) noexcept {
  switch (role) {
    case ThreadRole::Maker: CallRole::markMaker(); break;
    case ThreadRole::Own: CallRole::markOwnThread(); break;
  }
}

CallRole::Role Rhyvex::decideRole() const noexcept {
  // A thread that holds the lock is in a worker's turn (the plug-in's own turns carry their scope).
  if (holdsHostLock() || CallRole::workerByWhatItDid()) return CallRole::Role::Worker;
  return CallRole::audioOutsideProcess(askProcessLevel()) ? CallRole::Role::Audio : CallRole::Role::Worker;
}

intptr_t Rhyvex::askProcessLevel() const noexcept {
  // Never with the lock held here: the host may answer on a lock of its own that another of
  // its threads holds while it waits for this one.
  if (!host_.load(std::memory_order_acquire) || holdsHostLock()) return kzo::kProcessLevelUnknown;
  return const_cast<Rhyvex*>(this)->sendToHost(kzo::host::ProcessLevel);
}

bool Rhyvex::holdsHostLock() const noexcept {
  return lockOwner_.load(std::memory_order_acquire) == GetCurrentThreadId();
}

bool Rhyvex::callsWait() const noexcept {
  return programChangePending_.load(std::memory_order_acquire) ||
         hostCallsWaiting_.load(std::memory_order_acquire) > 0 || lateProgram_.load(std::memory_order_acquire) >= 0;
}

Rhyvex::ProcessCall::ProcessCall(Rhyvex& plugin) noexcept {
  // Inside another call (the host renders from a callback): that call's role, not asked again.
  const CallRole::Role outer = CallRole::current();
  if (outer != CallRole::Role::None) {
    offline = CallRole::currentOffline();
    realTimeWorker = false;
    return;
  }
  const intptr_t level =
      plugin.engine_ ? plugin.callHost(kzo::host::ProcessLevel) : static_cast<intptr_t>(kzo::kProcessLevelUnknown);
  offline = level == kzo::kProcessLevelOffline;
  realTimeWorker = !offline && !CallRole::realTimeRenderer(level);
}

void Rhyvex::ProcessCall::enter() noexcept {
  if (CallRole::current() == CallRole::Role::None) CallRole::markRendered(offline);
  // Offline a worker's call; in real time an audio thread's, on a worker too (its turn is done).
  scope_.enter(offline ? CallRole::Role::Worker : CallRole::Role::Audio, offline);
}

// ---- the lock ----

Rhyvex::WorkScope::WorkScope(Rhyvex& plugin, Mode mode) : plugin_(plugin) {
  const bool asks = mode == Wait || mode == Try;
  const CallRole::Role role = asks ? call_.enterDeciding([&] { return plugin.decideRole(); })
                                   : call_.enter(CallRole::Role::Worker);
  // The open and the close take the lock whatever call they are in.
  if ((role == CallRole::Role::Audio && mode != WaitAsWorker) || !plugin.enterWork(mode)) return;
  held_ = true;
  try {
    plugin.sendKeptEdits();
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
    case WorkScope::Wait:
    case WorkScope::WaitAsWorker: hostLock_.lock(); break;
    case WorkScope::Try:
    case WorkScope::TryAsWorker:
      // Never inside an audio call (a turn of the timer's from a host callback that runs the
      // thread's messages there): its worker would wait for the call's own writes.
      if (CallRole::current() == CallRole::Role::Audio || CallRole::inWrite() || !hostLock_.try_lock()) return false;
      break;
  }
  lockOwner_.store(me, std::memory_order_release);
  lockDepth_ = 1;
  holdAudioWrites();
  makeLeftWrites();
  return true;
}

void Rhyvex::holdAudioWrites() {
  workerWorks_.store(true, std::memory_order_seq_cst);
  while (hostWrites_.anyOpen()) std::this_thread::yield();
}

void Rhyvex::releaseAudioWrites() {
  // Bounded: an audio thread that writes without a pause leaves the last ones to the next turn.
  for (int round = 0; round < 4; ++round) {
    // In the order the host made them (an icon and a value under it: the later stands).
    if (writesHeld_.exchange(false, std::memory_order_acq_rel) && audioWrites_)
      setAudioWritesInOrder([](const LoggedWrite& w) { return w.held; }, true);
    workerWorks_.store(false, std::memory_order_seq_cst);
    if (!writesHeld_.load(std::memory_order_seq_cst)) break;
    holdAudioWrites();
  }
  workerWorks_.store(false, std::memory_order_seq_cst);
  // Set again after every call that waited: none waits now, so only those still held stay.
  takeWriteLog();
  if (hostCallsWaiting_.load(std::memory_order_acquire) == 0 && lateProgram_.load(std::memory_order_acquire) < 0)
    loggedWrites_.erase(std::remove_if(loggedWrites_.begin(), loggedWrites_.end(),
                                       [](const LoggedWrite& w) { return !w.held; }),
                        loggedWrites_.end());
}

void Rhyvex::makeLeftWrites() noexcept {
  if (!audioWrites_ || !writesHeld_.load(std::memory_order_acquire) || !engine_ || shutDown_ ||
      !programTransferAllowed_ || inEngineIdle_ || callsWait())
    return;
  writesHeld_.store(false, std::memory_order_seq_cst);
  // Calls an audio thread asks meanwhile come after these writes, at the turn's takeHostCalls.
  const bool taking = takingHostCalls_;
  takingHostCalls_ = true;
  try {
    takeWriteLog();
    // From the oldest write still held on, each parameter's last write is set again in its
    // place: those made at once since then stand over the held ones set now.
    const uint32_t made = audioWritesMade_.load(std::memory_order_acquire);
    uint32_t oldest = made;
    auto mind = [&](uint32_t order) {
      if (static_cast<int32_t>(made - order) > static_cast<int32_t>(made - oldest)) oldest = order;
    };
    for (const LoggedWrite& w : loggedWrites_)
      if (w.held) mind(w.order);
    const int32_t count = std::min(getParameterCount(), static_cast<int32_t>(MyPlugProgram::kValueCount));
    for (int32_t i = 0; i < count; ++i)
      if (audioWrites_[i].held.load(std::memory_order_acquire))
        mind(audioWrites_[i].order.load(std::memory_order_relaxed));
    setAudioWritesInOrder(
        [oldest](const LoggedWrite& w) { return w.held || static_cast<int32_t>(w.order - oldest) > 0; }, true);
  } catch (...) {
    // What is still held is the turn's end's.
  }
  takingHostCalls_ = taking;
}

void Rhyvex::takeWriteLog() {
  LoggedWrite write;
  while (writeLog_->pop(write)) loggedWrites_.push_back(write);
}

template <class Due>
void Rhyvex::setAudioWritesInOrder(Due due, bool takeHeld) {
  takeWriteLog();
  const int32_t count = std::min(getParameterCount(), static_cast<int32_t>(MyPlugProgram::kValueCount));
  // A held write that a later write of its parameter passed (made at once, or set already)
  // is done: set now, it would undo that later write. Its log entry can come after the
  // table gave its value, when it was made while a worker took the table.
  auto passed = [&](const LoggedWrite& w) {
    if (!w.held || w.index < 0 || w.index >= count) return false;
    const AudioWrite& last = audioWrites_[w.index];
    const uint32_t order = last.order.load(std::memory_order_acquire);
    return static_cast<int32_t>(order - w.order) > 0 && !last.held.load(std::memory_order_acquire);
  };
  std::vector<LoggedWrite> writes;
  for (LoggedWrite& w : loggedWrites_) {
    if (passed(w)) {
      w.held = false;
      continue;
    }
    if (due(w)) {
      writes.push_back(w);
      if (takeHeld) w.held = false;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    AudioWrite& last = audioWrites_[i];
    const bool held = takeHeld ? last.held.exchange(false, std::memory_order_acq_rel)
                               : last.held.load(std::memory_order_acquire);
    const LoggedWrite w{i, last.value.load(std::memory_order_relaxed), last.order.load(std::memory_order_relaxed),
                        last.after.load(std::memory_order_acquire), held};
    if (w.after > 0 && due(w)) writes.push_back(w);
  }
  // By place; the log's write and the table's of the same place are one.
  std::stable_sort(writes.begin(), writes.end(),
                   [](const LoggedWrite& a, const LoggedWrite& b) { return a.order < b.order; });
  writes.erase(std::unique(writes.begin(), writes.end(),
                           [](const LoggedWrite& a, const LoggedWrite& b) { return a.order == b.order; }),
               writes.end());
  // A write that only sets its value counts last of its parameter's; any other one where it
  // was made, unless it would change nothing by then (a "Style" written again).
  const std::vector<bool>& lastCounts = lastWriteCounts();
  std::vector<uint32_t> lastOrder(lastCounts.size(), 0);
  for (const LoggedWrite& w : writes)
    if (static_cast<size_t>(w.index) < lastCounts.size()) lastOrder[static_cast<size_t>(w.index)] = w.order;
  for (const LoggedWrite& w : writes) {
    const bool lastOnly = static_cast<size_t>(w.index) < lastCounts.size() && lastCounts[static_cast<size_t>(w.index)];
    if (lastOnly && w.order != lastOrder[static_cast<size_t>(w.index)]) continue;
    if (!lastOnly && writeChangesNothing(w.index, w.value)) continue;
    setParameterValue(w.index, w.value);
  }
}

void Rhyvex::leaveWork() {
  if (lockDepth_ == 1) {
    // What an audio thread's save answers, as the turn leaves it, built while the audio
    // threads' writes still wait: never half of one that moves several values. Those that
    // waited are in the next turn's.
    try {
      keepBuiltChunksCurrent();
    } catch (...) {
    }
    // Its own writes of what waited are a turn inside this one.
    try {
      releaseAudioWrites();
    } catch (...) {
      workerWorks_.store(false, std::memory_order_seq_cst);
    }
  }
  if (--lockDepth_ > 0) return;
  std::vector<HeldCallback> callbacks;
  if (callbacksKeptBy_ == GetCurrentThreadId()) {
    callbacksKeptBy_ = 0;
    // Each parameter's last edit, in its place: the host, asking in them, reads the program the
    // last call left, which holds every one of those values.
    keepOnlyLastEdits(heldCallbacks_);
    editsKept_ = !heldCallbacks_.empty();
  } else {
    callbacks.swap(heldCallbacks_);
    editsKept_ = false;
  }
  lockOwner_.store(0, std::memory_order_release);
  hostLock_.unlock();
  // The host may answer any of them by calling in again: it finds the lock free.
  for (const HeldCallback& callback : callbacks)
    sendToHost(callback.opcode, callback.index, 0, nullptr, callback.value);
}

void Rhyvex::sendHeldCallbacks() {
  if (lockDepth_ != 1 || heldCallbacks_.empty() || callbacksKeptBy_ == GetCurrentThreadId()) return;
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
  // A turn that sends none leaves them to the next owner's end.
  std::vector<HeldCallback> callbacks;
  if (callbacksKeptBy_ != GetCurrentThreadId()) {
    callbacks.swap(heldCallbacks_);
    editsKept_ = false;
  }
  lockDepth_ = 0;
  lockOwner_.store(0, std::memory_order_release);
  hostLock_.unlock();
  for (const HeldCallback& callback : callbacks)
    sendToHost(callback.opcode, callback.index, 0, nullptr, callback.value);
  return was;
}

void Rhyvex::takeBack(const Held& was) {
  hostLock_.lock();
  lockOwner_.store(GetCurrentThreadId(), std::memory_order_release);
  lockDepth_ = was.depth;
  holdAudioWrites();
  makeLeftWrites();
  takingHostCalls_ = was.flag;
}

void Rhyvex::sendKeptEdits() {
  if (lockDepth_ != 1 || callbacksKeptBy_ == GetCurrentThreadId()) return;
  if (editsKept_) sendHeldCallbacks();
}

bool Rhyvex::holdHostCallback(int32_t opcode, int32_t index, float value) {
  // An audio call's write: a worker may be waiting for it to end.
  if (!holdsHostLock())
    return CallRole::holdInWrite(host_.load(std::memory_order_acquire), &record_, opcode, index, value);
  heldCallbacks_.push_back({opcode, index, value});
  return true;
}

// ---- calls audio threads leave ----

bool Rhyvex::askWorker(HostCall& call) noexcept {
  audioThreadsSeen_.store(true, std::memory_order_release);
  call.asked = callsAsked_.fetch_add(1, std::memory_order_acq_rel) + 1;
  call.notes = memoryNotesReceived_.load(std::memory_order_acquire);
  hostCallsWaiting_.fetch_add(1, std::memory_order_acq_rel);
  // A bank read leaves its own program current: reads answer it from now on.
  const bool choosesProgram = call.kind == HostCall::Program || (call.kind == HostCall::Chunk && !call.programOnly);
  if (choosesProgram) {
    lastAskedProgram_.store(call.kind == HostCall::Program ? call.index : call.program, std::memory_order_release);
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
  if (choosesProgram) programsAsked_.fetch_sub(1, std::memory_order_acq_rel);
  if (call.kind == HostCall::Rename) renamesAsked_.fetch_sub(1, std::memory_order_acq_rel);
  hostCallsWaiting_.fetch_sub(1, std::memory_order_acq_rel);
  return false;
}

void Rhyvex::takeHostCalls() {
  if (takingHostCalls_ || !programTransferAllowed_ || inEngineIdle_ || !hostCalls_ || !holdsHostLock() ||
      sendingCallbacks_.load(std::memory_order_acquire) == GetCurrentThreadId())
    return;
  if (hostCallsWaiting_.load(std::memory_order_acquire) == 0 && lateProgram_.load(std::memory_order_acquire) < 0)
    return;
  struct Taking {
    bool& flag;
    explicit Taking(bool& f) : flag(f) { flag = true; }
    ~Taking() { flag = false; }
  } taking(takingHostCalls_);
  // A turn that tells the host nothing (the idle thread's) takes every call all the same: the
  // edits it keeps are each parameter's last (leaveWork), which the program it leaves holds.
  HostCall call;
  while (hostCalls_->pop(call)) {
    // Counted as made, and a chunk's bytes given back, however the call ends.
    struct Made {
      Rhyvex& plugin;
      const HostCall& call;
      bool reading = false;
      ~Made() {
        if (call.kind == HostCall::Program || (call.kind == HostCall::Chunk && !call.programOnly))
          plugin.programsAsked_.fetch_sub(1, std::memory_order_acq_rel);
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
  // after - 1: the calls asked before the write; it came after this call when that is at
  // least its place.
  setAudioWritesInOrder([asked](const LoggedWrite& w) { return w.after > 0 && w.after - 1 >= asked; }, false);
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
