/*
 * Implements the locking classes over Win32 objects, along with a thread barrier and a finder of
 * newly started threads. The read-write lock combines a mutex, a semaphore that counts readers and
 * an event that is set while there are none; readers hold the mutex only while they change the
 * count, a writer holds it throughout. The barrier alternates between two events, one per round
 * parity. The thread list compares a fresh system snapshot with the ids that snapshot recorded
 * earlier, so snapshot comes before collectNew.
 */
#include "framework/base/Locks.h"

#include <windows.h>
#include <tlhelp32.h>

#include <initializer_list>


namespace {
CRITICAL_SECTION* section(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}
}  // namespace

FLock::FLock(const char*) {
  // The header reserves raw bytes instead of including windows.h, so a size that differs from the
  // real structure has to stop the build.
  static_assert(sizeof(section_) == sizeof(CRITICAL_SECTION), "critical section storage");
  InitializeCriticalSection(section(section_));
}
FLock::~FLock() { DeleteCriticalSection(section(section_)); }
void FLock::enter() { EnterCriticalSection(section(section_)); }
void FLock::leave() { LeaveCriticalSection(section(section_)); }
bool FLock::tryEnter() { return TryEnterCriticalSection(section(section_)) != 0; }

FEvent::FEvent(const char* name) : handle_(CreateEventA(nullptr, FALSE, FALSE, name)) {}
void FEvent::set() { SetEvent(handle_); }
void FEvent::reset() { ResetEvent(handle_); }
void FEvent::pulse() { PulseEvent(handle_); }
void FEvent::wait() { WaitForSingleObject(handle_, INFINITE); }
bool FEvent::waitFor(uint32_t milliseconds) {
  return WaitForSingleObject(handle_, milliseconds) != WAIT_TIMEOUT;
}
void FEvent::close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

FSemaphore::FSemaphore(int32_t initialCount)
    : handle_(CreateSemaphoreA(nullptr, initialCount, 0x7FFFFFFF, nullptr)) {}
bool FSemaphore::wait(int32_t milliseconds) {
  // A time-out of 0 only polls: it takes a unit if one is there and returns at once.
  DWORD timeout = milliseconds < 0 ? INFINITE : DWORD(milliseconds);
  return WaitForSingleObject(handle_, timeout) == WAIT_OBJECT_0;
}
bool FSemaphore::release(int32_t count) { return ReleaseSemaphore(handle_, count, nullptr) != 0; }
void FSemaphore::close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

// The event starts set and the semaphore at 0, which agree that no reader is inside. The event is
// manual-reset, so a writer's wait does not clear it.
FReadWriteLock::FReadWriteLock()
    : mutex_(CreateMutexA(nullptr, FALSE, nullptr)),
      noReaders_(CreateEventA(nullptr, TRUE, TRUE, nullptr)),
      readers_(CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr)) {}

FReadWriteLock::~FReadWriteLock() {
  for (void* h : {mutex_, noReaders_, readers_})
    if (h) CloseHandle(h);
}

bool FReadWriteLock::isValid() const { return mutex_ && noReaders_ && readers_; }

namespace {
// WAIT_ABANDONED_0 + i also gives the mutex (its owner died), so it counts as taken.
bool tookAll(DWORD result, DWORD count) {
  // With count 2 the results 0, 1, 128 and 129 pass; WAIT_TIMEOUT (258) and WAIT_FAILED lie
  // outside both ranges.
  return result < WAIT_OBJECT_0 + count ||
         (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count);
}
}  // namespace

// The mutex is released before returning, so readers can overlap. While a writer holds it, new
// readers wait here.
bool FReadWriteLock::beginRead() {
  if (!isValid() || !tookAll(WaitForSingleObject(mutex_, INFINITE), 1)) return false;
  LONG previous = 0;
  bool counted = ReleaseSemaphore(readers_, 1, &previous) != 0;
  // Only the first reader in finds a previous count of 0, and it closes the way for writers.
  if (counted && previous == 0) ResetEvent(noReaders_);
  ReleaseMutex(mutex_);
  return counted;
}

// A semaphore's count can't be read directly, so it is learnt from the previous count that a
// release reports. With three readers inside, the wait leaves 2, the release reports 2 and the
// zero wait restores 2. With one reader left is 0, and the event lets writers in.
bool FReadWriteLock::endRead() {
  if (!isValid()) return false;
  HANDLE both[2] = {mutex_, readers_};
  // Takes one reader off the count.
  if (!tookAll(WaitForMultipleObjects(2, both, TRUE, INFINITE), 2)) return false;
  LONG left = 0;
  if (ReleaseSemaphore(readers_, 1, &left)) {  // reads the count left...
    WaitForSingleObject(readers_, 0);          // ...and takes the one back
    if (left == 0) SetEvent(noReaders_);
  }
  ReleaseMutex(mutex_);
  return true;
}

// Waiting for both at once takes neither until both are free, so a waiting writer doesn't keep
// readers from leaving. The mutex stays owned on return, and since Win32 mutexes belong to a
// thread, the same thread must call endWrite.
bool FReadWriteLock::beginWrite() {
  if (!isValid()) return false;
  HANDLE both[2] = {mutex_, noReaders_};
  return tookAll(WaitForMultipleObjects(2, both, TRUE, INFINITE), 2);
}

bool FReadWriteLock::endWrite() { return isValid() && ReleaseMutex(mutex_) != 0; }

FThreadBarrier::FThreadBarrier(int32_t threads)
    : threads_(threads),
      events_{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)} {}

FThreadBarrier::~FThreadBarrier() {
  for (void* event : events_)
    if (event) CloseHandle(event);
}

bool FThreadBarrier::arrive() {
  if (!isValid()) return false;
  lock_.enter();
  // Read under the lock, because the last arriver advances round_ before this thread may have
  // begun to wait.
  uint32_t round = round_;
  if (++arrived_ < threads_) {
    lock_.leave();
    return WaitForSingleObject(events_[round & 1], INFINITE) == WAIT_OBJECT_0;
  }
  // Last of the round. Nobody waits on the other event any more: every thread has come
  // through the round before this one, or it could not have arrived in this one.
  arrived_ = 0;
  ++round_;
  // The next round's event is cleared before this round's is set, so a released thread that
  // arrives again at once can't pass on an old signal. In round 0 that means resetting events_[1]
  // and setting events_[0].
  ResetEvent(events_[(round + 1) & 1]);
  SetEvent(events_[round & 1]);
  lock_.leave();
  return true;
}

void FThreadList::clear() { count_ = newCount_ = 0; }

int FThreadList::takeSnapshot(uint32_t* ids, int capacity) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  DWORD process = GetCurrentProcessId();
  THREADENTRY32 entry;
  // The tool help functions require dwSize to be set before the first call.
  entry.dwSize = sizeof entry;
  int n = 0;
  // The snapshot covers the threads of the whole system, so each entry is matched against this
  // process. Ids beyond capacity are left out.
  for (BOOL ok = Thread32First(snap, &entry); ok && n < capacity; ok = Thread32Next(snap, &entry))
    if (entry.th32OwnerProcessID == process) ids[n++] = entry.th32ThreadID;
  CloseHandle(snap);
  return n;
}

bool FThreadList::snapshot() {
  int n = takeSnapshot(ids_, kMaxThreads);
  if (n < 0) return false;
  count_ = n;
  return true;
}

// An id counts as new when it isn't among the recorded ones: with 5 recorded and 6 running, the
// unmatched id is added to newIds_, up to kMaxNew.
void FThreadList::collectNew() {
  uint32_t now[kMaxThreads];
  int n = takeSnapshot(now, kMaxThreads);
  if (n <= count_) return;
  for (int i = 0; i < n && newCount_ < kMaxNew; ++i) {
    bool known = false;
    for (int j = 0; j < count_ && !known; ++j) known = ids_[j] == now[i];
    if (!known) newIds_[newCount_++] = now[i];
  }
}

uint32_t FThreadList::getNewId(int index) const {
  return index >= 0 && index < newCount_ ? newIds_[index] : 0;
}

void* FThreadList::openNew(int index) const {
  if (index < 0 || index >= newCount_) return nullptr;
  using OpenThreadFn = HANDLE(WINAPI*)(DWORD, BOOL, DWORD);
  // Looked up at run time, so a system without this export yields null here.
  auto openThread = reinterpret_cast<OpenThreadFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("Kernel32"), "OpenThread")));
  if (!openThread) return nullptr;
  return openThread(THREAD_SET_INFORMATION, FALSE, newIds_[index]);
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }
