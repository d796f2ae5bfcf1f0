// Rhyvex: host calls by what the calling thread does. Audio threads never wait: their
// program changes, chunk reads, renames and copies wait in a fixed queue, their writes go to
// the engine or wait in the meeting (AudioWriteMeeting) for a worker. Every other thread takes
// the host lock and does its work in the call. A call's role is decided once where it enters
// (CallRole.h); "Threads" in Rhyvex.h says the rules.
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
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

// A worker telling the host of a call's changes with the lock let go, for its scope (with
// `on`): counted before the lock is let go.
class Telling {
 public:
  Telling(std::atomic<int>& count, bool on) : count_(on ? &count : nullptr) {
    if (count_) count_->fetch_add(1, std::memory_order_seq_cst);
  }
  ~Telling() {
    if (count_) count_->fetch_sub(1, std::memory_order_release);
  }
  Telling(const Telling&) = delete;
  Telling& operator=(const Telling&) = delete;

 private:
  std::atomic<int>* count_;
};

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
    case WorkScope::StandIn:
      // Never inside an audio call (a turn of the timer's from a host callback that runs the
      // thread's messages there): its worker would wait for the call's own writes.
      if (CallRole::current() == CallRole::Role::Audio || CallRole::inWrite() || !hostLock_.try_lock()) return false;
      // Read with the lock held: a worker telling counted itself before it let the lock go.
      if (mode == WorkScope::StandIn && workersTelling_.load(std::memory_order_acquire) > 0) {
        hostLock_.unlock();
        return false;
      }
      break;
  }
  lockOwner_.store(me, std::memory_order_release);
  lockDepth_ = 1;
  writes_.hold();
  makeHeldWrites(true);
  return true;
}

void Rhyvex::releaseWrites() {
  // Those made before every call still waiting; what comes meanwhile is the next turn's.
  makeHeldWrites(false);
  writes_.release();
}

void Rhyvex::makeHeldWrites(bool again) noexcept {
  if (!engine_ || shutDown_ || !programTransferAllowed_ || inEngineIdle_ || !writes_.anyHeld()) return;
  // Every call asked so far is made when none waits (a call counts as waiting before it is
  // asked: the count asked is read first).
  const uint32_t asked = callsAsked_.load(std::memory_order_seq_cst);
  if (hostCallsWaiting_.load(std::memory_order_seq_cst) == 0 &&
      lateProgram_.load(std::memory_order_seq_cst) < 0)
    noteCallsMade(asked);
  const uint32_t made = callsMade_;
  // Again: from the oldest write still held on, each value's last write is made again in its
  // place, so that those made at once since then stand over the held ones made now.
  const uint32_t from = again ? writes_.oldestHeld() : 0;
  // The writes' own turns take no call: those waiting come after them.
  const bool taking = takingHostCalls_;
  takingHostCalls_ = true;
  try {
    settleMemoryNotes();  // the writes come after a memory note before them
    bool alone = false;
    const std::vector<bool>& lastCounts = lastWriteCounts();
    writes_.make(
        [&](const AudioWriteMeeting::Write& w) {
          if (AudioWriteMeeting::before(made, w.after - 1)) return false;  // after a call still waiting
          return w.held || (again && !AudioWriteMeeting::before(w.order, from));
        },
        [&](const AudioWriteMeeting::Write& w, bool last) {
          // A write that only sets its value counts last of its value's; any other one where
          // it was made, unless it would change nothing by then (a "Style" written again).
          const size_t i = static_cast<size_t>(w.index);
          const bool lastOnly = i < lastCounts.size() && lastCounts[i];
          if (lastOnly ? !last : writeChangesNothing(w.index, w.value)) return;
          auto* param = dynamic_cast<VtlParam*>(getParam(w.index));
          if (!param) return;
          // As the audio thread would have made it: the current program's preset takes the
          // engine's values when it is next captured. A value alone (not an icon) only sets
          // itself: what it moves (the icons over it) is taken once, after them all.
          MyPlugProgram* program = getProgram(currentProgram_);
          if (lastOnly && !dynamic_cast<const ControlParam*>(param->getEngineParam())) {
            noteStateChange();
            param->setNormalized(w.value, true);
            if (program && w.index < MyPlugProgram::kValueCount)
              program->values[w.index] = getParameterValue(w.index);
            alone = true;
            return;
          }
          writeValue(*param, w.index, w.value, program, nullptr);
        });
    if (alone && takeMovedValues(hostParams_, nullptr)) askDisplayUpdate();
    // A choice that loads content loads now.
    runAskedLoads();
  } catch (...) {
    // What is still held is the next turn's.
  }
  takingHostCalls_ = taking;
}

void Rhyvex::noteCallsMade(uint32_t asked) noexcept {
  if (AudioWriteMeeting::before(callsMade_, asked)) callsMade_ = asked;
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
    releaseWrites();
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
  const Telling telling(workersTelling_, !callbacks.empty());
  lockOwner_.store(0, std::memory_order_release);
  hostLock_.unlock();
  // The host may answer any of them by calling in again: it finds the lock free.
  for (const HeldCallback& callback : callbacks)
    sendToHost(callback.opcode, callback.index, 0, nullptr, callback.value);
}

void Rhyvex::sendHeldCallbacks() {
  if (lockDepth_ != 1 || heldCallbacks_.empty() || callbacksKeptBy_ == GetCurrentThreadId()) return;
  // The host's calls from inside them leave the calls still waiting to this turn; the idle
  // thread takes none of them meanwhile (this turn takes them once the host is told).
  const Telling telling(workersTelling_, true);
  sendingCallbacks_.store(GetCurrentThreadId(), std::memory_order_release);
  const Held was = letGo();
  sendingCallbacks_.store(0, std::memory_order_release);
  takeBack(was);
}

ModalLock::Held Rhyvex::letGo() {
  const Held was{lockDepth_, takingHostCalls_};
  // Another worker meanwhile takes the calls still waiting, in order.
  takingHostCalls_ = false;
  releaseWrites();
  // A turn that sends none leaves them to the next owner's end.
  std::vector<HeldCallback> callbacks;
  if (callbacksKeptBy_ != GetCurrentThreadId()) {
    callbacks.swap(heldCallbacks_);
    editsKept_ = false;
  }
  const Telling telling(workersTelling_, !callbacks.empty());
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
  writes_.hold();
  makeHeldWrites(true);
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
  // Waiting before it is asked: a worker that finds none waiting has made every call asked
  // before it looked.
  hostCallsWaiting_.fetch_add(1, std::memory_order_seq_cst);
  call.asked = callsAsked_.fetch_add(1, std::memory_order_seq_cst) + 1;
  call.notes = memoryNotesReceived_.load(std::memory_order_acquire);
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
    // The writes made after it and before the next call.
    noteCallsMade(call.asked);
    makeHeldWrites(false);
    // The host hears of each call's changes while the plug-in holds what that call left.
    sendHeldCallbacks();
  }
  const int32_t late = lateProgram_.exchange(-1, std::memory_order_acq_rel);
  if (late >= 0) {
    selectProgram(late);
    makeHeldWrites(false);
  }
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
