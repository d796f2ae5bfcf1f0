// OwnTurns, TimerCallback, IdleThread: the plug-in's own turns, its timer and its own thread.
// The 80 ms timer runs on the thread that made the instance (its message loop, where the host
// draws); the idle thread stands in whenever that loop misses two turns. Each turn is a worker
// turn the plug-in owns:
// - it is never inside a host's call, so it is a worker whatever the host says of its thread,
//   and it never asks the host what it is;
// - the idle thread's turn makes no host callback at all: the edits it holds go out at the
//   start of the next worker call or timer turn, in order, so that no host thread waits for it
//   and it waits for none; while they are untold it takes no further call (the host, asking
//   in them, reads the program they were made on) unless no turn that tells has come for a
//   second (a maker that runs no messages: what audio threads left is made all the same);
// - both end before the instance (the instance owns them), and the idle thread holds the
//   library until it has ended, so that an unload without a close never runs freed code.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class OwnTurns;
class Rhyvex;

// A window-less system timer that calls OwnTurns::onTimer on the thread that started it (its
// messages must be dispatched there).
class TimerCallback {
 public:
  TimerCallback(OwnTurns* target, uint32_t periodMs);
  virtual ~TimerCallback();  // stops first

  TimerCallback(const TimerCallback&) = delete;
  TimerCallback& operator=(const TimerCallback&) = delete;

  // Answers whether the timer runs.
  virtual bool start();
  // Answers whether it was running.
  virtual bool stop();
  // No when the period is unchanged; a running timer restarts with the new period.
  virtual bool setPeriod(uint32_t periodMs);

  bool isRunning() const { return timerId_ != 0; }
  uint32_t getPeriod() const { return period_; }
  uintptr_t getTimerId() const { return timerId_; }

  // The system's timer procedure: the first running timer with that id fires.
  static void fire(uintptr_t timerId);
  static int runningCount();

 private:
  uint32_t period_;
  OwnTurns* target_;
  uintptr_t timerId_ = 0;  // 0 while stopped
};

// The plug-in's own thread: calls OwnTurns::onIdleThreadTurn every period. It holds a
// reference to the library from its start and gives it back as it exits.
class IdleThread {
 public:
  // Started at once; false from isRunning when the system made no thread.
  IdleThread(OwnTurns* target, uint32_t periodMs);
  // Stops it after the turn it may be in (a bounded one: it waits for no other thread), then
  // waits a moment for its end.
  ~IdleThread();

  IdleThread(const IdleThread&) = delete;
  IdleThread& operator=(const IdleThread&) = delete;

  bool isRunning() const { return thread_ != nullptr; }

 private:
  static unsigned long __stdcall run(void* self);
  OwnTurns* target_;
  uint32_t period_;
  void* library_ = nullptr;  // HMODULE, the thread's reference: the thread gives it back
  void* stop_ = nullptr;     // event: set to end the thread
  void* left_ = nullptr;     // event: the thread touches nothing of the instance any more
  void* thread_ = nullptr;   // handle
};

class OwnTurns {
 public:
  // On the thread that made the instance, once the instance is whole: the timer there and the
  // idle thread start.
  OwnTurns(Rhyvex& plugin, uint32_t periodMs);
  ~OwnTurns();  // ends the idle thread, then stops the timer

  OwnTurns(const OwnTurns&) = delete;
  OwnTurns& operator=(const OwnTurns&) = delete;

  // Ends the idle thread after its turn; before the instance takes the lock to close.
  void endIdleThread();
  TimerCallback* timer() { return timer_.get(); }  // lent

  // The timer's turn: the idle work, then the display update once the values have settled.
  void onTimer();
  // The idle thread's turn, every period: the idle work but the display update, when an audio
  // thread has been at work and the timer has missed two turns.
  void onIdleThreadTurn();

 private:
  class Turn;
  // The timer's work in a turn that holds the lock: the idle work, a program it passed on,
  // the values that moved; the display update with `display`, else left for the timer.
  void work(bool display);
  // The timer has missed two turns and is not in one.
  bool timerMissed() const;

  // Ticks the display update waits for the values to settle at most.
  static constexpr int kDisplayWaitTicks = 6;
  // The end of the timer's last turn (or the start), GetTickCount64; kInTimerTurn during one.
  static constexpr uint64_t kInTimerTurn = ~uint64_t{0};

  Rhyvex& plugin_;
  const uint32_t period_;
  std::atomic<uint64_t> timerTurnAt_{0};
  // The idle thread is in a turn: the timer's turn waits for the next tick. A timer turn lets
  // go of the lock while it tells the host of a call's changes; the idle thread must not take
  // the next call meanwhile, or the host, asking in the callback, reads a later program.
  std::atomic<bool> inIdleThreadTurn_{false};
  // The display update's wait (under the lock): ticks waited for the values to settle, and the
  // blocks run when they last moved.
  int displayWaitTicks_ = 0;
  uint32_t blocksAtChange_ = 0;
  std::unique_ptr<TimerCallback> timer_;
  std::unique_ptr<IdleThread> idleThread_;  // last: it ends first
};
