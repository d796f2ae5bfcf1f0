// FWorkerJob: one job of a worker. FWorkerQueue: how jobs are posted. FWorkerThread: runs its
// jobs in order on a thread of its own. FOwnerWorkerThread: the same, each job may belong to an
// owner with at most one job waiting. FStoppableThread: a thread object never freed while its
// thread runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "framework/base/Locks.h"
#include "framework/base/Text.h"
#include "framework/base/Thread.h"

class CmObject;

class FWorkerJob {
 public:
  virtual void run(int64_t value) = 0;
  virtual void destroy() = 0;
  virtual void cancel() = 0;

 protected:
  ~FWorkerJob() = default;
};

class FWorkerQueue {
 public:
  virtual bool post(FWorkerJob* job, int64_t value) = 0;
  // Cancels and drops what waits, ends the thread and deletes the worker.
  virtual void stop() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;

 protected:
  ~FWorkerQueue() = default;
};

// A thread object that is never terminated and never freed while its thread runs: stopping
// waits a while, and when the thread has not ended, the thread deletes the object at its end.
class FStoppableThread : public FThread {
 protected:
  // Waits up to milliseconds for the thread, then deletes this or leaves that to the thread.
  void deleteAfterEnd(uint32_t milliseconds);
  // The last call of run: deletes this when the stopper gave up waiting; the exit code.
  uint32_t endRun(uint32_t exitCode);

 private:
  std::atomic<bool> oneSideDone_{false};
};

class FWorkerThreadBase : public FStoppableThread {
 public:
  static constexpr uint32_t kStopWait = 1000;  // milliseconds
  const char* getName() const override { return name_.text(); }

 protected:
  explicit FWorkerThreadBase(const char* name) : name_(name) {}
  void finishStop() {
    wakeEvent_.set();
    deleteAfterEnd(kStopWait);
  }

  FEvent wakeEvent_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> paused_{false};
  bool notStarted_ = true;
  CmText name_;
};

class FWorkerThread : public FWorkerThreadBase, public FWorkerQueue {
 public:
  FWorkerThread(const char* name, int priorityLevel);

  bool post(FWorkerJob* job, int64_t value) override;  // at the end of the queue
  void stop() override;
  void pause() override;
  void resume() override;
  // At the front of the queue: runs next.
  bool postNext(FWorkerJob* job, int64_t value);
  // Cancels the job in progress; discard drops it, else it waits to run again.
  void cancelCurrent(bool discard);

  uint32_t run() override;
  bool isIdle();

 private:
  struct Entry {
    FWorkerJob* job;
    int64_t value;
  };
  ~FWorkerThread() override;
  bool enqueue(FWorkerJob* job, int64_t value, bool front);

  FEvent pauseEvent_;
  FLock lock_;
  std::deque<Entry> queue_;
  Entry* current_ = nullptr;
  Entry running_{nullptr, 0};
};

class FOwnerWorkerThread : public FWorkerThreadBase, public FWorkerQueue {
 public:
  explicit FOwnerWorkerThread(const char* name);

  bool post(FWorkerJob* job, int64_t value) override { return postForOwner(job, nullptr, value); }
  void stop() override;
  void pause() override;
  void resume() override;
  // False when the owner already has a job waiting (the caller keeps the job).
  bool postForOwner(FWorkerJob* job, CmObject* owner, int64_t value);
  bool isBusyOrPromote(CmObject* owner);
  bool promote(CmObject* owner);
  void cancelAll();

  uint32_t run() override;

 private:
  struct Entry {
    FWorkerJob* job;
    int64_t value;
    CmObject* owner;  // one reference, or null
  };
  ~FOwnerWorkerThread() override;
  void dropWaiting();  // under the lock

  FLock lock_;
  std::deque<Entry> queue_;
  bool hasCurrent_ = false;
  Entry current_{nullptr, 0, nullptr};
};
