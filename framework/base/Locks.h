// Thin wrappers over Win32 synchronisation objects:
// FLock, FRecursiveLock (critical sections), FLockHold (a scope holding a lock), FEvent, FSemaphore, FReadWriteLock,
// FThreadBarrier, FThreadList (threads a driver started), sleepMilliseconds.
#pragma once

#include <cstdint>

// Holds a lock for a scope.
class FLockHold;

// A critical section; the owning thread may enter again.
class FLock {
 public:
  explicit FLock(const char* name = "FLock");  // the name is not kept
  ~FLock();
  FLock(const FLock&) = delete;
  FLock& operator=(const FLock&) = delete;

  void enter();
  void leave();
  bool tryEnter();  // true when entered

 private:
  // Storage of a CRITICAL_SECTION (40 bytes on x86-64, 24 on i686).
  alignas(void*) unsigned char section_[sizeof(void*) == 8 ? 40 : 24];
};

class FLockHold {
 public:
  explicit FLockHold(FLock& lock) : lock_(lock) { lock_.enter(); }
  ~FLockHold() { lock_.leave(); }
  FLockHold(const FLockHold&) = delete;
  FLockHold& operator=(const FLockHold&) = delete;

 private:
  FLock& lock_;
};

class FRecursiveLock : public FLock {
 public:
  explicit FRecursiveLock(const char* name = "FRecursiveLock") : FLock(name) {}
};

// Auto-reset, created non-signalled.
class FEvent {
 public:
  explicit FEvent(const char* name = nullptr);
  ~FEvent() { close(); }
  FEvent(const FEvent&) = delete;
  FEvent& operator=(const FEvent&) = delete;

  void set();
  void reset();
  void pulse();
  void wait();
  bool waitFor(uint32_t milliseconds);  // true unless the wait timed out
  void close();
  void* getHandle() const { return handle_; }

 private:
  void* handle_;
};

class FSemaphore {
 public:
  explicit FSemaphore(int32_t initialCount = 0);  // maximum 0x7FFFFFFF
  ~FSemaphore() { close(); }
  FSemaphore(const FSemaphore&) = delete;
  FSemaphore& operator=(const FSemaphore&) = delete;

  bool wait(int32_t milliseconds = -1);  // negative: no time-out; true when taken
  bool release(int32_t count = 1);
  bool isValid() const { return handle_ != nullptr; }
  void close();

 private:
  void* handle_;
};

// Many readers or one writer.
class FReadWriteLock {
 public:
  FReadWriteLock();
  ~FReadWriteLock();
  FReadWriteLock(const FReadWriteLock&) = delete;
  FReadWriteLock& operator=(const FReadWriteLock&) = delete;

  // Each is false, and changes nothing, when the lock could not be created or a wait failed.
  bool isValid() const;
  bool beginRead();
  bool endRead();
  bool beginWrite();
  bool endWrite();

 private:
  void* mutex_;
  void* noReaders_;  // manual-reset event, set while no reader is inside
  void* readers_;    // semaphore counting the readers inside
};

// Every one of n threads waits in arrive until all n have arrived; reusable round after round.
class FThreadBarrier {
 public:
  explicit FThreadBarrier(int32_t threads);
  ~FThreadBarrier();
  FThreadBarrier(const FThreadBarrier&) = delete;
  FThreadBarrier& operator=(const FThreadBarrier&) = delete;

  bool isValid() const { return events_[0] && events_[1]; }
  // False when the barrier could not be created or the wait failed.
  bool arrive();

 private:
  FLock lock_;
  int32_t threads_;
  int32_t arrived_ = 0;
  uint32_t round_ = 0;
  // Manual-reset, one per round parity: a thread that is through with one round and arrives
  // for the next waits on the other event, which the last arriver of its round sets.
  void* events_[2];
};

// Finds the threads that appeared in this process since a snapshot.
class FThreadList {
 public:
  static constexpr int kMaxThreads = 256;
  static constexpr int kMaxNew = 32;

  void clear();
  bool snapshot();    // false when the system snapshot fails
  void collectNew();  // only when the process has more threads than recorded
  // A handle (THREAD_SET_INFORMATION) to a new thread, or null; the caller closes it.
  void* openNew(int index) const;
  int getCount() const { return count_; }
  int getNewCount() const { return newCount_; }
  uint32_t getNewId(int index) const;

 private:
  static int takeSnapshot(uint32_t* ids, int capacity);

  uint32_t ids_[kMaxThreads] = {};
  int count_ = 0;
  uint32_t newIds_[kMaxNew] = {};
  int newCount_ = 0;
};

void sleepMilliseconds(uint32_t milliseconds);
