/*
 * Runs queued jobs one at a time on a thread that starts with the first post. Posters and the
 * thread share the queue and the current job under lock_, while jobs run outside it so that others
 * can post or cancel meanwhile. Stopping, pausing and new work reach the thread through atomic
 * flags and events, which run checks between jobs. stop ends in a handshake that deletes the
 * worker, either at once or later by its own thread, so the worker must not be used after stop.
 */
#include "framework/io/WorkerThread.h"

#include "framework/base/Object.h"

// Both sides exchange oneSideDone_, and whichever comes second reads true and deletes the object.
// When the thread has ended or was not started, there is no second side and the object goes at
// once.
void FStoppableThread::deleteAfterEnd(uint32_t milliseconds) {
  if (!isStarted() || waitForEnd(milliseconds)) {
    oneSideDone_.store(true);
    delete this;
    return;
  }
  // Still running (a job or a call that ignores its cancel): the thread deletes this.
  if (oneSideDone_.exchange(true)) delete this;
}

// May delete this, so run must return the result directly without touching a member.
uint32_t FStoppableThread::endRun(uint32_t exitCode) {
  if (oneSideDone_.exchange(true)) delete this;
  return exitCode;
}

// ---- FWorkerThread -------------------------------------------------------------------------

FWorkerThread::FWorkerThread(const char* name, int priorityLevel) : FWorkerThreadBase(name) {
  setPriority(priorityLevel);
}

FWorkerThread::~FWorkerThread() {
  for (Entry& entry : queue_) entry.job->destroy();
}

// False leaves the job with the caller; true hands it to the worker, which destroys it.
bool FWorkerThread::enqueue(FWorkerJob* job, int64_t value, bool front) {
  if (!job || stopping_.load()) return false;
  bool first;
  {
    FLockHold hold(lock_);
    if (front)
      queue_.push_front({job, value});
    else
      queue_.push_back({job, value});
    // Read and cleared under the lock, so of several first posters just one starts the thread.
    first = notStarted_;
    notStarted_ = false;
  }
  if (first) start("Worker Thread");
  wakeEvent_.set();
  return true;
}

bool FWorkerThread::post(FWorkerJob* job, int64_t value) { return enqueue(job, value, false); }
bool FWorkerThread::postNext(FWorkerJob* job, int64_t value) { return enqueue(job, value, true); }

bool FWorkerThread::isIdle() {
  FLockHold hold(lock_);
  return !current_ && queue_.empty();
}

uint32_t FWorkerThread::run() {
  bool requeue = false;
  while (!stopping_.load()) {
    bool have = false;
    {
      FLockHold hold(lock_);
      if (!queue_.empty()) {
        running_ = queue_.front();
        queue_.pop_front();
        // While current_ is set, cancelCurrent and stop can reach the running job, which is no
        // longer in the queue.
        current_ = &running_;
        requeue = false;
        have = true;
      }
    }
    if (!have) {
      wakeEvent_.wait();
      continue;
    }
    running_.job->run(running_.value);
    FWorkerJob* finished = nullptr;
    {
      FLockHold hold(lock_);
      // cancelCurrent without discard asked for the job to wait again.
      requeue = current_ == nullptr && running_.job && !stopping_.load();
      if (requeue)
        queue_.push_front(running_);
      else
        finished = running_.job;
      running_ = {nullptr, 0};
      current_ = nullptr;
    }
    // Destroyed with the queue free: a job's destroy may wait on a thread that posts.
    if (finished) finished->destroy();
    // A pause takes effect here, after the job in progress has finished.
    if (paused_.load()) pauseEvent_.wait();
  }
  return endRun(0);
}

void FWorkerThread::cancelCurrent(bool discard) {
  // Holding the lock keeps the job alive during cancel, because run destroys it only after
  // clearing current_ under the same lock.
  FLockHold hold(lock_);
  if (!current_) return;
  current_->job->cancel();
  // The thread destroys or requeues the job once its run returns.
  if (!discard) current_ = nullptr;
}

void FWorkerThread::pause() {
  if (!paused_.load()) {
    // Reset before the flag is set; otherwise the thread could see paused_ with the event still
    // signalled and run on.
    pauseEvent_.reset();
    paused_.store(true);
  }
}

void FWorkerThread::resume() {
  if (paused_.exchange(false)) pauseEvent_.set();
}

void FWorkerThread::stop() {
  // Set first, so that new posts are refused and a cancelled job isn't requeued.
  stopping_.store(true);
  paused_.store(false);
  {
    FLockHold hold(lock_);
    if (current_) current_->job->cancel();
    for (Entry& entry : queue_) {
      entry.job->cancel();
      entry.job->destroy();
    }
    queue_.clear();
  }
  // Frees a thread waiting in a pause, which then sees stopping_ and ends. The lock is released
  // before finishStop, since that may delete the object holding it.
  pauseEvent_.set();
  finishStop();
}

// ---- FOwnerWorkerThread --------------------------------------------------------------------

FOwnerWorkerThread::FOwnerWorkerThread(const char* name) : FWorkerThreadBase(name) {
  setPriority(0);
}

FOwnerWorkerThread::~FOwnerWorkerThread() { dropWaiting(); }

void FOwnerWorkerThread::dropWaiting() {
  for (Entry& entry : queue_) {
    // The owner's reference goes last, so the owner still exists while its job is cancelled and
    // destroyed.
    entry.job->cancel();
    entry.job->destroy();
    if (entry.owner) entry.owner->release();
  }
  queue_.clear();
}

bool FOwnerWorkerThread::postForOwner(FWorkerJob* job, CmObject* owner, int64_t value) {
  if (!job || stopping_.load()) return false;
  bool first, wake;
  {
    FLockHold hold(lock_);
    // Only waiting jobs count: an owner whose job is running may queue one more.
    if (owner)
      for (const Entry& entry : queue_)
        if (entry.owner == owner) return false;
    if (owner) owner->addRef();
    queue_.push_back({job, value, owner});
    first = notStarted_;
    notStarted_ = false;
    // A busy thread looks at the queue again after its job, and a paused one is woken by resume,
    // so neither needs the event now.
    wake = !paused_.load() && !hasCurrent_;
  }
  if (first) start("ForArbeiter");
  if (wake || first) wakeEvent_.set();
  return true;
}

uint32_t FOwnerWorkerThread::run() {
  while (!stopping_.load()) {
    if (paused_.load()) {
      wakeEvent_.wait();
      continue;
    }
    bool have = false;
    {
      FLockHold hold(lock_);
      if (!queue_.empty()) {
        current_ = queue_.front();
        queue_.pop_front();
        hasCurrent_ = true;
        have = true;
      }
    }
    if (!have) {
      wakeEvent_.wait();
      continue;
    }
    current_.job->run(current_.value);
    // Out of reach of cancel before it goes: pause, cancelAll and stop cancel the current job.
    FWorkerJob* done;
    {
      FLockHold hold(lock_);
      done = current_.job;
      if (current_.owner) current_.owner->release();
      current_ = {nullptr, 0, nullptr};
      hasCurrent_ = false;
    }
    done->destroy();
  }
  return endRun(0);
}

// True when the owner has a job running or waiting; a waiting one moves to the front.
bool FOwnerWorkerThread::isBusyOrPromote(CmObject* owner) {
  {
    FLockHold hold(lock_);
    if (hasCurrent_ && owner && current_.owner == owner) return true;
  }
  return promote(owner);
}

bool FOwnerWorkerThread::promote(CmObject* owner) {
  FLockHold hold(lock_);
  for (size_t i = 0; i < queue_.size(); ++i) {
    if (queue_[i].owner != owner) continue;
    // Promoting C in A, B, C gives C, A, B; the others keep their order.
    if (i > 0) {
      Entry entry = queue_[i];
      queue_.erase(queue_.begin() + long(i));
      queue_.push_front(entry);
    }
    return true;
  }
  return false;
}

void FOwnerWorkerThread::pause() {
  FLockHold hold(lock_);
  // Unlike the pause of FWorkerThread, this cancels the running job, which run then destroys
  // without requeueing it.
  if (hasCurrent_) current_.job->cancel();
  paused_.store(true);
}

void FOwnerWorkerThread::resume() {
  if (paused_.exchange(false)) wakeEvent_.set();
}

// Empties the queue and lifts a pause, but leaves the worker ready for new posts.
void FOwnerWorkerThread::cancelAll() {
  paused_.store(false);
  {
    FLockHold hold(lock_);
    if (hasCurrent_) current_.job->cancel();
    dropWaiting();
  }
  wakeEvent_.set();
}

void FOwnerWorkerThread::stop() {
  stopping_.store(true);
  paused_.store(false);
  {
    FLockHold hold(lock_);
    if (hasCurrent_) current_.job->cancel();
    dropWaiting();
  }
  finishStop();
}
