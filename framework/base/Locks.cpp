#include "framework/base/Locks.h"

#include <windows.h>
#include <tlhelp32.h>

#include <initializer_list>

#include "framework/base/Interlocked.h"

namespace {
CRITICAL_SECTION* section(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}
}  // namespace

FLock::FLock(const char*) {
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
  DWORD timeout = milliseconds < 0 ? INFINITE : DWORD(milliseconds);
  return WaitForSingleObject(handle_, timeout) == WAIT_OBJECT_0;
}
bool FSemaphore::release(int32_t count) { return ReleaseSemaphore(handle_, count, nullptr) != 0; }
void FSemaphore::close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

FReadWriteLock::FReadWriteLock()
    : mutex_(CreateMutexA(nullptr, FALSE, nullptr)),
      noReaders_(CreateEventA(nullptr, TRUE, TRUE, nullptr)),
      readers_(CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr)) {}

FReadWriteLock::~FReadWriteLock() {
  for (void* h : {mutex_, noReaders_, readers_})
    if (h) CloseHandle(h);
}

bool FReadWriteLock::isValid() const { return mutex_ && noReaders_ && readers_; }

void FReadWriteLock::beginRead() {
  WaitForSingleObject(mutex_, INFINITE);
  LONG previous = 0;
  ReleaseSemaphore(readers_, 1, &previous);
  if (previous == 0) ResetEvent(noReaders_);
  ReleaseMutex(mutex_);
}

void FReadWriteLock::endRead() {
  HANDLE both[2] = {mutex_, readers_};
  WaitForMultipleObjects(2, both, TRUE, INFINITE);  // takes one reader off the count
  LONG left = 0;
  ReleaseSemaphore(readers_, 1, &left);  // reads the count left...
  WaitForSingleObject(readers_, 0);      // ...and takes the one back
  if (left == 0) SetEvent(noReaders_);
  ReleaseMutex(mutex_);
}

void FReadWriteLock::beginWrite() {
  HANDLE both[2] = {mutex_, noReaders_};
  WaitForMultipleObjects(2, both, TRUE, INFINITE);
}

void FReadWriteLock::endWrite() { ReleaseMutex(mutex_); }

FThreadBarrier::FThreadBarrier(int32_t threads)
    : threads_(threads), event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

FThreadBarrier::~FThreadBarrier() {
  if (event_) CloseHandle(event_);
}

void FThreadBarrier::arrive() {
  if (interlockedIncrement(&arrived_) + 1 == threads_)
    SetEvent(event_);
  else
    WaitForSingleObject(event_, INFINITE);
  if (interlockedDecrement(&arrived_) == 1) ResetEvent(event_);
}

void FThreadList::clear() { count_ = newCount_ = 0; }

int FThreadList::takeSnapshot(uint32_t* ids, int capacity) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  DWORD process = GetCurrentProcessId();
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  int n = 0;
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
  auto openThread = reinterpret_cast<OpenThreadFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("Kernel32"), "OpenThread")));
  if (!openThread) return nullptr;
  return openThread(THREAD_SET_INFORMATION, FALSE, newIds_[index]);
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }
