// TimerCallback, IdleThread and the timer's turns: the 80 ms timer that drives the engine's
// timer work and the display update on the thread that created the plug-in, and the thread
// of the plug-in's own that stands in for it when that thread runs no messages.
#include "plugin/TimerCallback.h"

#include "engine/graph/CompoundModule.h"
#include "plugin/Rhyvex.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// Every running timer, in start order.
std::vector<TimerCallback*>& runningTimers() {
  static std::vector<TimerCallback*> timers;
  return timers;
}

VOID CALLBACK timerProc(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  TimerCallback::fire(id);
}

}  // namespace

TimerCallback::TimerCallback(Rhyvex* target, uint32_t periodMs) : period_(periodMs), target_(target) {}

TimerCallback::~TimerCallback() { stop(); }

bool TimerCallback::start() {
  if (timerId_ != 0) return true;
  // Without a window the system picks the id; the object's address is only a request.
  timerId_ = SetTimer(nullptr, reinterpret_cast<UINT_PTR>(this), period_, timerProc);
  if (timerId_ == 0) return false;
  runningTimers().push_back(this);
  return true;
}

bool TimerCallback::stop() {
  if (timerId_ == 0) return false;
  KillTimer(nullptr, timerId_);
  auto& timers = runningTimers();
  auto it = std::find(timers.begin(), timers.end(), this);
  if (it != timers.end()) timers.erase(it);
  timerId_ = 0;
  return true;
}

bool TimerCallback::setPeriod(uint32_t periodMs) {
  if (periodMs == period_) return false;
  const bool wasRunning = stop();
  period_ = periodMs;
  return wasRunning ? start() : true;
}

void TimerCallback::fire(uintptr_t timerId) {
  for (TimerCallback* timer : runningTimers()) {
    if (timer->timerId_ == timerId) {
      if (timer->target_) timer->target_->onTimer();
      return;
    }
  }
}

int TimerCallback::runningCount() { return static_cast<int>(runningTimers().size()); }

IdleThread::IdleThread(Rhyvex* target, uint32_t periodMs) : target_(target), period_(periodMs) {
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (stop_) thread_ = CreateThread(nullptr, 0, &IdleThread::run, this, 0, nullptr);
}

IdleThread::~IdleThread() {
  if (thread_) {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  if (stop_) CloseHandle(stop_);
}

unsigned long __stdcall IdleThread::run(void* self) {
  auto* idle = static_cast<IdleThread*>(self);
  Rhyvex::markThread(Rhyvex::ThreadRole::Own);
  while (WaitForSingleObject(idle->stop_, idle->period_) == WAIT_TIMEOUT) {
    try {
      idle->target_->onIdleThreadTurn();
    } catch (...) {
      // The next turn tries again; an exception never leaves the library's own thread.
    }
  }
  return 0;
}

void Rhyvex::onTimer() {
  // From its start to its end (a turn that applies programs takes a while) the timer's
  // thread is not missing turns.
  struct Turn {
    std::atomic<uint64_t>& at;
    explicit Turn(std::atomic<uint64_t>& a) : at(a) { at.store(kInTimerTurn, std::memory_order_seq_cst); }
    ~Turn() { at.store(GetTickCount64(), std::memory_order_release); }
  } turn(timerTurnAt_);
  // Skipped while another worker holds the lock or the idle thread is in a turn (each marks
  // its turn, then looks at the other's): the next turn comes 80 ms later.
  if (inIdleThreadTurn_.load(std::memory_order_seq_cst)) return;
  const WorkScope work(*this, WorkScope::Try);
  if (!work.held()) return;
  idleTurn(true);
}

void Rhyvex::onIdleThreadTurn() {
  // The timer's thread runs its messages: the turn is its own.
  const auto missed = [this] {
    const uint64_t timerTurn = timerTurnAt_.load(std::memory_order_seq_cst);
    return timerTurn != kInTimerTurn && GetTickCount64() - timerTurn >= 2u * kTimerPeriodMs;
  };
  if (!audioThreadsSeen_.load(std::memory_order_acquire) || !missed()) return;
  // Marked only once the timer has missed its turns, so that a timer that runs is never kept
  // from one; looked again after the mark, for a timer turn that began meanwhile.
  struct Turn {
    std::atomic<bool>& in;
    explicit Turn(std::atomic<bool>& i) : in(i) { in.store(true, std::memory_order_seq_cst); }
    ~Turn() { in.store(false, std::memory_order_release); }
  } turn(inIdleThreadTurn_);
  if (!missed()) return;
  const WorkScope work(*this, WorkScope::Try);
  if (!work.held()) return;
  idleTurn(false);
}

void Rhyvex::idleTurn(bool display) {
  runEngineIdle();
  // A program a memory note chose in the engine's idle call, or one a host chose while a
  // program was being applied.
  const bool changed = programChangePending_;
  applyRequestedPrograms();
  // What the engine changed by itself meanwhile (a style's loaded variation, a player's
  // choice, a value set back): the host reads what plays. Not told as edits: nobody made
  // them; the host updates its display once for all of them.
  if (!programTransferAllowed_) return;
  bool moved = changed;
  if (takeMovedValues(hostParams_, nullptr)) {
    askDisplayUpdate();
    moved = true;
  }
  if (!displayStale_.load(std::memory_order_acquire)) return;
  // A change that settles over a few ticks (a program applied, then what its first block
  // decides) is one update: at the first tick after a block that moved nothing, or after
  // kDisplayWaitTicks.
  const uint32_t blocks = blocksRun_.load(std::memory_order_acquire);
  if (moved) blocksAtChange_ = blocks;
  if (!display) return;  // the update waits for the timer's thread, where the host draws
  if ((moved || blocks == blocksAtChange_) && ++displayWaitTicks_ < kDisplayWaitTicks) return;
  displayWaitTicks_ = 0;
  displayStale_.exchange(false, std::memory_order_acq_rel);
  askHostRedraw();
}
