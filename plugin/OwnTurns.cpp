// OwnTurns, TimerCallback, IdleThread: the plug-in's own turns, by its 80 ms timer on the
// thread that made the instance and by its own thread when that thread runs no messages.
#include "plugin/OwnTurns.h"

#include "engine/graph/CompoundModule.h"
#include "plugin/Rhyvex.h"

#include "plugin/ThreadKeeper.h"

#include <windows.h>

#include <cstdio>

namespace {

constexpr UINT_PTR kTimerId = 1;
std::atomic<int> timersRunning{0};

// What the closing thread waits for the idle thread's end at most once it has left its last
// turn (the host's unload right after the close then unmaps the library).
constexpr DWORD kIdleThreadEndMs = 1000;

}  // namespace

// ---- the timer ----

const char* TimerCallback::windowClassName() {
  // Plain bytes: a close in another library's detach at exit may come after this library's
  // static objects are gone.
  static char name[48];
  static const bool made = std::snprintf(name, sizeof(name), "RhyvexTimer%p", static_cast<void*>(libraryInstance())) > 0;
  (void)made;
  return name;
}

TimerCallback::TimerCallback(OwnTurns* target, uint32_t periodMs, std::shared_ptr<SystemEntries> entries)
    : period_(periodMs), entry_(std::make_unique<WindowEntry>()) {
  entry_->entries = std::move(entries);
  entry_->target = target;
  classUsed_ = ThreadKeeper::instance().useClass(windowClassName(), &TimerCallback::windowProc);
  if (!classUsed_) return;
  window_ = CreateWindowExA(0, windowClassName(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, libraryInstance(),
                            nullptr);
  if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(entry_.get()));
}

TimerCallback::~TimerCallback() {
  stop();
  if (!classUsed_) return;
  if (!window_) {
    ThreadKeeper::instance().releaseClass(windowClassName());
    return;
  }
  // Inside a call of its own (the close this turn finishes) or on another thread: the entry
  // stays with the window until it is gone.
  WindowEntry* entry = entry_.release();
  const bool fenced = entry->entries && entry->entries->finishing();
  ThreadKeeper::instance().endWindow(window_, windowClassName(), fenced, [entry] { delete entry; });
  window_ = nullptr;
}

bool TimerCallback::start() {
  if (running_) return true;
  if (!window_ || !SetTimer(window_, kTimerId, period_, nullptr)) return false;
  running_ = true;
  timersRunning.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool TimerCallback::stop() {
  if (!running_) return false;
  // Any thread of the process may stop a window's timer.
  KillTimer(window_, kTimerId);
  running_ = false;
  timersRunning.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

bool TimerCallback::setPeriod(uint32_t periodMs) {
  if (periodMs == period_) return false;
  const bool wasRunning = stop();
  period_ = periodMs;
  return wasRunning ? start() : true;
}

int TimerCallback::runningCount() { return timersRunning.load(std::memory_order_relaxed); }

LRESULT CALLBACK TimerCallback::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_TIMER || wParam != kTimerId) return DefWindowProcA(window, message, wParam, lParam);
  auto* entry = reinterpret_cast<WindowEntry*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!entry) return 0;
  // A close made meanwhile on another thread waits for no one: this call finishes it.
  const SystemEntries::Scope in(entry->entries);
  if (in) static_cast<OwnTurns*>(entry->target)->onTimer();
  return 0;
}

// ---- the idle thread ----

namespace {

// The calling thread holds the loader lock (it is inside a library's attach or detach): a
// thread's start and end wait for it. The lock's place in the process block is the system's
// own since its first version.
bool holdsLoaderLock() {
  const char* process = nullptr;  // the process block, from the thread's own block
#if defined(_WIN64)
  __asm__("movq %%gs:0x60, %0" : "=r"(process));
#else
  __asm__("movl %%fs:0x30, %0" : "=r"(process));
#endif
  if (!process) return false;
  const auto* lock =
      *reinterpret_cast<const RTL_CRITICAL_SECTION* const*>(process + (sizeof(void*) == 8 ? 0x110 : 0xA0));
  return lock && lock->OwningThread == reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
}

}  // namespace

// What the thread and its owner share: whichever of them lets go last deletes it.
struct IdleThread::Shared {
  enum State : int { Between, InTurn, Ended };
  OwnTurns* target = nullptr;
  uint32_t period = 0;
  HMODULE library = nullptr;  // the thread's reference: the thread gives it back
  HANDLE stop = nullptr;      // event: set to end the thread
  HANDLE left = nullptr;      // event: a turn asked to end has ended
  // Ended from the owner's end on: the thread starts no turn after it, and a turn it is in
  // sets `left` as it ends.
  std::atomic<int> state{Between};
  std::atomic<int> users{2};

  void letGo() {
    if (users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (left) CloseHandle(left);
    if (stop) CloseHandle(stop);
    delete this;
  }
};

IdleThread::IdleThread(OwnTurns* target, uint32_t periodMs) {
  // The thread's own reference: the library stays mapped while the thread may run its code.
  HMODULE library = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&IdleThread::run),
                          &library))
    return;
  auto* shared = new Shared;
  shared->target = target;
  shared->period = periodMs;
  shared->library = library;
  shared->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  shared->left = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (shared->stop && shared->left) thread_ = CreateThread(nullptr, 0, &IdleThread::run, shared, 0, nullptr);
  if (!thread_) {
    FreeLibrary(library);  // no thread to give it back
    shared->users.store(1, std::memory_order_relaxed);
    shared->letGo();
    return;
  }
  shared_ = shared;
}

IdleThread::~IdleThread() {
  if (!thread_) return;
  SetEvent(shared_->stop);
  // Between turns, or not started yet (its start waits for a loader lock held here): it starts
  // no turn from now on. In one: a bounded turn; at exit the system has ended the thread
  // already (its handle is set), and it will never leave.
  if (shared_->state.exchange(Shared::Ended, std::memory_order_acq_rel) == Shared::InTurn) {
    const HANDLE ends[] = {shared_->left, thread_};
    WaitForMultipleObjects(2, ends, FALSE, INFINITE);
  }
  if (!holdsLoaderLock()) WaitForSingleObject(thread_, kIdleThreadEndMs);
  CloseHandle(thread_);
  shared_->letGo();
}

unsigned long __stdcall IdleThread::run(void* self) {
  auto* shared = static_cast<Shared*>(self);
  const HMODULE library = shared->library;
  Rhyvex::markThread(Rhyvex::ThreadRole::Own);
  while (WaitForSingleObject(shared->stop, shared->period) == WAIT_TIMEOUT) {
    int state = Shared::Between;
    if (!shared->state.compare_exchange_strong(state, Shared::InTurn, std::memory_order_acq_rel)) break;
    try {
      shared->target->onIdleThreadTurn();
    } catch (...) {
      // The next turn tries again; an exception never leaves the library's own thread.
    }
    state = Shared::InTurn;
    if (!shared->state.compare_exchange_strong(state, Shared::Between, std::memory_order_acq_rel)) {
      SetEvent(shared->left);
      break;
    }
  }
  // From here on the instance may be gone: only the reference is left to give back, by code
  // outside the library.
  shared->letGo();
  FreeLibraryAndExitThread(library, 0);
  return 0;
}

// ---- the turns ----

// One turn of the plug-in's own: a worker's, whatever the host says of its thread, the host
// never asked; its scope carries that role to every call inside it. It tries the lock (skipped
// while another worker holds it, and inside an audio call the thread's messages run in), then
// makes the calls audio threads left. With keepCallbacks (the idle thread's) the host callbacks
// it holds stay held for the start of the next worker call or timer turn: the turn calls the
// host for nothing, and is skipped too while a worker tells the host of a call's changes.
class OwnTurns::Turn {
 public:
  Turn(Rhyvex& plugin, bool keepCallbacks) : plugin_(plugin) {
    if (call_.enter(CallRole::Role::Worker) != CallRole::Role::Worker) return;
    const auto mode = keepCallbacks ? Rhyvex::WorkScope::StandIn : Rhyvex::WorkScope::TryAsWorker;
    if (!plugin.enterWork(mode)) return;
    held_ = true;
    if (keepCallbacks && plugin.lockDepth_ == 1) plugin.callbacksKeptBy_ = GetCurrentThreadId();
    try {
      plugin.sendKeptEdits();
      plugin.takeHostCalls();
    } catch (...) {
      plugin.leaveWork();
      throw;
    }
  }
  ~Turn() {
    if (held_) plugin_.leaveWork();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  bool held() const { return held_; }

 private:
  Rhyvex& plugin_;
  CallRole::Scope call_;
  bool held_ = false;
};

OwnTurns::OwnTurns(Rhyvex& plugin, uint32_t periodMs)
    : plugin_(plugin),
      period_(periodMs),
      entries_(std::make_shared<SystemEntries>()),
      timer_(std::make_unique<TimerCallback>(this, periodMs, entries_)) {
  timer_->start();
  // Its first turns are the timer's: the instance is whole before the thread acts.
  timerTurnAt_.store(GetTickCount64(), std::memory_order_release);
  idleThread_ = std::make_unique<IdleThread>(this, periodMs);
}

OwnTurns::~OwnTurns() {
  endIdleThread();
  timer_.reset();
}

void OwnTurns::endIdleThread() { idleThread_.reset(); }

bool OwnTurns::timerMissed() const {
  const uint64_t timerTurn = timerTurnAt_.load(std::memory_order_seq_cst);
  return timerTurn != kInTimerTurn && GetTickCount64() - timerTurn >= 2u * period_;
}

void OwnTurns::onTimer() {
  // From its start to its end (a turn that applies programs takes a while) the timer's
  // thread is not missing turns.
  struct Mark {
    std::atomic<uint64_t>& at;
    explicit Mark(std::atomic<uint64_t>& a) : at(a) { at.store(kInTimerTurn, std::memory_order_seq_cst); }
    ~Mark() { at.store(GetTickCount64(), std::memory_order_release); }
  } mark(timerTurnAt_);
  // Skipped while another worker holds the lock or the idle thread is in a turn (each marks
  // its turn, then looks at the other's): the next turn comes a period later.
  if (inIdleThreadTurn_.load(std::memory_order_seq_cst)) return;
  const Turn turn(plugin_, false);
  if (!turn.held()) return;
  work(true);
}

void OwnTurns::onIdleThreadTurn() {
  // The timer's thread runs its messages: the turn is its own.
  if (!plugin_.audioThreadsSeen_.load(std::memory_order_acquire) || !timerMissed()) return;
  // Marked only once the timer has missed its turns, so that a timer that runs is never kept
  // from one; looked again after the mark, for a timer turn that began meanwhile.
  struct Mark {
    std::atomic<bool>& in;
    explicit Mark(std::atomic<bool>& i) : in(i) { in.store(true, std::memory_order_seq_cst); }
    ~Mark() { in.store(false, std::memory_order_release); }
  } mark(inIdleThreadTurn_);
  if (!timerMissed()) return;
  const Turn turn(plugin_, true);
  if (!turn.held()) return;
  work(false);
}

void OwnTurns::work(bool display) {
  Rhyvex& p = plugin_;
  p.runEngineIdle();
  // A program a memory note chose in the engine's idle call, or one a host chose while a
  // program was being applied.
  const bool changed = p.programChangePending_;
  p.applyRequestedPrograms();
  // What the engine changed by itself meanwhile (a style's loaded variation, a player's
  // choice, a value set back): the host reads what plays. Not told as edits: nobody made
  // them; the host updates its display once for all of them.
  if (!p.programTransferAllowed_) return;
  bool moved = changed;
  if (p.takeMovedValues(p.hostParams_, nullptr)) {
    p.askDisplayUpdate();
    moved = true;
  }
  if (!p.displayStale_.load(std::memory_order_acquire)) return;
  // A change that settles over a few ticks (a program applied, then what its first block
  // decides) is one update: at the first tick after a block that moved nothing, or after
  // kDisplayWaitTicks.
  const uint32_t blocks = p.blocksRun_.load(std::memory_order_acquire);
  if (moved) blocksAtChange_ = blocks;
  if (!display) return;  // the update waits for the timer's thread, where the host draws
  if ((moved || blocks == blocksAtChange_) && ++displayWaitTicks_ < kDisplayWaitTicks) return;
  displayWaitTicks_ = 0;
  p.displayStale_.exchange(false, std::memory_order_acq_rel);
  p.askHostRedraw();
}

// ---- Rhyvex ----

TimerCallback* Rhyvex::getTimer() const { return ownTurns_ ? ownTurns_->timer() : nullptr; }

std::shared_ptr<SystemEntries> Rhyvex::systemEntries() const {
  return ownTurns_ ? ownTurns_->entries() : nullptr;
}
