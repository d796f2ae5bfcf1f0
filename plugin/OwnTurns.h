// OwnTurns, TimerCallback, IdleThread: the plug-in's own turns, its timer and its own thread.
// The 80 ms timer runs on the thread that made the instance (its message loop, where the host
// draws); the idle thread stands in whenever that loop misses two turns. Each turn is a worker
// turn the plug-in owns:
// - it is never inside a host's call, so it is a worker whatever the host says of its thread,
//   and it never asks the host what it is;
// - the idle thread's turn makes no host callback at all: the edits it holds go out at the
//   start of the next worker call or timer turn, in order, so that no host thread waits for it
//   and it waits for none; a later call it makes meanwhile merges its edits with those (each
//   parameter's last value), so that what audio threads left is made within a period; it
//   takes no turn while a worker tells the host of a call's changes with the lock let go (a
//   maker's call that makes several: each is told there, on the program it left);
// - both end with the instance: the timer's window on its own thread (ThreadKeeper), the idle
//   thread after its turn, holding the library until it has ended; a close on any thread
//   waits for neither's message loop.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

class OwnTurns;
class Rhyvex;
class SystemEntries;
struct WindowEntry;

// A system timer that calls OwnTurns::onTimer on the thread that made it (its messages must be
// dispatched there), through a message-only window of that thread: another thread can stop it
// and end its window there, which a window-less timer's thread alone can.
class TimerCallback {
 public:
  // On the thread the timer is to run on; its calls enter through `entries`.
  TimerCallback(OwnTurns* target, uint32_t periodMs, std::shared_ptr<SystemEntries> entries);
  // Stops first; the window ends on its thread (at once on it, else at its next message).
  virtual ~TimerCallback();

  TimerCallback(const TimerCallback&) = delete;
  TimerCallback& operator=(const TimerCallback&) = delete;

  // Answers whether the timer runs.
  virtual bool start();
  // Answers whether it was running.
  virtual bool stop();
  // No when the period is unchanged; a running timer restarts with the new period.
  virtual bool setPeriod(uint32_t periodMs);

  bool isRunning() const { return running_; }
  uint32_t getPeriod() const { return period_; }
  // What tells its ticks apart from other timers' (its window): 0 without one.
  uintptr_t getTimerId() const { return reinterpret_cast<uintptr_t>(window_); }
  // Timers running in the process.
  static int runningCount();
  static const char* windowClassName();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  uint32_t period_;
  bool running_ = false;
  HWND window_ = nullptr;
  std::unique_ptr<WindowEntry> entry_;  // the window's user data; with it while it exists
  bool classUsed_ = false;
};

// The plug-in's own thread: calls OwnTurns::onIdleThreadTurn every period. It holds a
// reference to the library from its start and gives it back as it exits.
class IdleThread {
 public:
  // Started at once; false from isRunning when the system made no thread.
  IdleThread(OwnTurns* target, uint32_t periodMs);
  // Ends it: at once between its turns (or before its first), else after the turn it is in (a
  // bounded one: it waits for no other thread); one ended by the system (at exit) is found so.
  // Then waits a moment for its end, unless the calling thread holds the loader lock, which the
  // end needs (a close in a library's detach): the thread ends as that is let go.
  ~IdleThread();

  IdleThread(const IdleThread&) = delete;
  IdleThread& operator=(const IdleThread&) = delete;

  bool isRunning() const { return thread_ != nullptr; }

 private:
  struct Shared;
  static unsigned long __stdcall run(void* shared);
  Shared* shared_ = nullptr;  // the thread's and this object's; the last of them deletes it
  void* thread_ = nullptr;    // handle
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
  // The system's calls into the instance (the timer's, the editor's windows); shared with the
  // windows, which may outlive the instance on their threads.
  const std::shared_ptr<SystemEntries>& entries() const { return entries_; }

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
  std::shared_ptr<SystemEntries> entries_;
  std::unique_ptr<TimerCallback> timer_;
  std::unique_ptr<IdleThread> idleThread_;  // last: it ends first
};
