// TimerCallback, IdleThread: a window-less system timer that calls Rhyvex::onTimer on the
// thread that started it (its messages must be dispatched there), and the plug-in's own
// thread that calls Rhyvex::onIdleThreadTurn every period.
#pragma once

#include <cstdint>

class Rhyvex;

class TimerCallback {
 public:
  TimerCallback(Rhyvex* target, uint32_t periodMs);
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
  Rhyvex* getTarget() const { return target_; }

  // The system's timer procedure: the first running timer with that id fires.
  static void fire(uintptr_t timerId);
  static int runningCount();

 private:
  uint32_t period_;
  Rhyvex* target_;
  uintptr_t timerId_ = 0;  // 0 while stopped
};

class IdleThread {
 public:
  // Started at once; false from isRunning when the system made no thread.
  IdleThread(Rhyvex* target, uint32_t periodMs);
  ~IdleThread();  // stops it, after the turn it may be in

  IdleThread(const IdleThread&) = delete;
  IdleThread& operator=(const IdleThread&) = delete;

  bool isRunning() const { return thread_ != nullptr; }

 private:
  static unsigned long __stdcall run(void* self);
  Rhyvex* target_;
  uint32_t period_;
  void* stop_ = nullptr;    // event: set to end the thread
  void* thread_ = nullptr;  // handle
};
