// LibraryObject, SlimLock: the library's process-wide objects, each with one owner.
// - LibraryObject<T>: made at its first use on any thread; destroyed by free(), which only the
//   library's detach at a host's free calls (nothing of the library runs then, and the next load
//   starts anew). Never destroyed at the process's exit: it has no static destructor, as a close
//   in another library's detach there may come after this library's detach.
// - SlimLock: a lock that holds nothing of the system's (a std::mutex here takes a block and,
//   once two threads met on it, an event that its trivial destructor never gives back).
#pragma once

#include <windows.h>

#include <atomic>

template <class T>
class LibraryObject {
 public:
  constexpr LibraryObject() = default;
  LibraryObject(const LibraryObject&) = delete;
  LibraryObject& operator=(const LibraryObject&) = delete;

  T& get() {
    T* made = object_.load(std::memory_order_acquire);
    if (made) return *made;
    T* mine = new T;
    if (object_.compare_exchange_strong(made, mine, std::memory_order_acq_rel)) return *mine;
    delete mine;  // another thread's came first
    return *made;
  }
  // The object when made, else null; makes none.
  T* made() const { return object_.load(std::memory_order_acquire); }
  // Only at the library's free (see above).
  void free() { delete object_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<T*> object_{nullptr};
};

class SlimLock {
 public:
  constexpr SlimLock() = default;
  SlimLock(const SlimLock&) = delete;
  SlimLock& operator=(const SlimLock&) = delete;
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
