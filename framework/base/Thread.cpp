/*
 * Runs work on Win32 threads and tunes their scheduling. Constructors and destructors count the
 * users of one shared multimedia scheduler library under a lock. start creates the thread, whose
 * threadProc sets up COM, announces the name and calls run, directly or through the crash guard.
 * FNotifiyInThread builds on this: its run talks to the client through the installed messenger and
 * ends by giving up the object's own reference. Crash guard and messenger are process-wide
 * atomics.
 */
#include "framework/base/Thread.h"
#include "framework/base/ProcAddress.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>

namespace {

// Multimedia class scheduler entry points, shared by every FThread.
using AvSetMmThreadCharacteristicsFn = HANDLE(WINAPI*)(LPCSTR, LPDWORD);
using AvSetMmThreadPriorityFn = BOOL(WINAPI*)(HANDLE, int);
using AvRevertMmThreadCharacteristicsFn = BOOL(WINAPI*)(HANDLE);

struct Multimedia {
  SRWLOCK lock = SRWLOCK_INIT;
  HMODULE library = nullptr;
  bool unavailable = false;  // tried once and failed: no later constructor tries again
  int users = 0;
  AvSetMmThreadCharacteristicsFn setCharacteristics = nullptr;
  AvSetMmThreadPriorityFn setPriority = nullptr;
  AvRevertMmThreadCharacteristicsFn revert = nullptr;
};
Multimedia gMultimedia;

// After a failed load the count stays 0, so releaseMultimedia has nothing to undo.
void acquireMultimedia() {
  AcquireSRWLockExclusive(&gMultimedia.lock);
  if (!gMultimedia.unavailable) {
    if (!gMultimedia.library) {
      gMultimedia.library = LoadLibraryA("avrt.dll");
      if (gMultimedia.library) {
        gMultimedia.setCharacteristics = procAddress<AvSetMmThreadCharacteristicsFn>(
            gMultimedia.library, "AvSetMmThreadCharacteristicsA");
        gMultimedia.setPriority =
            procAddress<AvSetMmThreadPriorityFn>(gMultimedia.library, "AvSetMmThreadPriority");
        gMultimedia.revert = procAddress<AvRevertMmThreadCharacteristicsFn>(
            gMultimedia.library, "AvRevertMmThreadCharacteristics");
      } else {
        gMultimedia.unavailable = true;
      }
    }
    if (gMultimedia.library) ++gMultimedia.users;
  }
  ReleaseSRWLockExclusive(&gMultimedia.lock);
}

// With two users the count goes 2, 1, 0 and only the second call unloads. The pointers lead into
// the library, so they are cleared with it; the next constructor loads it again.
void releaseMultimedia() {
  AcquireSRWLockExclusive(&gMultimedia.lock);
  if (gMultimedia.library && gMultimedia.users > 0 && --gMultimedia.users == 0) {
    gMultimedia.setCharacteristics = nullptr;
    gMultimedia.setPriority = nullptr;
    gMultimedia.revert = nullptr;
    FreeLibrary(gMultimedia.library);
    gMultimedia.library = nullptr;
  }
  ReleaseSRWLockExclusive(&gMultimedia.lock);
}

std::atomic<FThread::CrashGuard> gCrashGuard{nullptr};
std::atomic<FThreadMessages*> gThreadMessages{nullptr};

// Debuggers name a thread when they see this exception; without a debugger it is continued.
constexpr DWORD kSetThreadNameException = 0x406D1388;

LONG CALLBACK continueThreadName(EXCEPTION_POINTERS* info) {
  return info->ExceptionRecord->ExceptionCode == kSetThreadNameException
             ? EXCEPTION_CONTINUE_EXECUTION
             : EXCEPTION_CONTINUE_SEARCH;
}

void announceThreadName(const char* name, DWORD threadId) {
  ULONG_PTR info[4] = {0x1000, reinterpret_cast<ULONG_PTR>(name), threadId, 0};
  // The handler must be in place before the raise: with no debugger attached, the exception could
  // go unhandled and end the process.
  void* handler = AddVectoredExceptionHandler(1, continueThreadName);
  if (!handler) return;
  RaiseException(kSetThreadNameException, 0, 4, info);
  RemoveVectoredExceptionHandler(handler);
}

}  // namespace

FThread::FThread() { acquireMultimedia(); }

FThread::~FThread() {
  // The handle is closed (the thread itself runs on); terminate() also closes it.
  if (handle_) CloseHandle(handle_);
  releaseMultimedia();
}

// Outside the normal process class the middle levels sit one step lower: level 2 gives NORMAL in
// the first table and BELOW_NORMAL in the second. Both ends are the same in either table.
int FThread::win32Priority(int level, bool normalClass) {
  static const int normal[kLevels] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_BELOW_NORMAL,
                                      THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL,
                                      THREAD_PRIORITY_HIGHEST,      THREAD_PRIORITY_TIME_CRITICAL};
  static const int other[kLevels] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                     THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                     THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_TIME_CRITICAL};
  if (level < 0 || level >= kLevels) return THREAD_PRIORITY_NORMAL;
  return normalClass ? normal[level] : other[level];
}

bool FThread::multimediaAvailable() {
  AcquireSRWLockShared(&gMultimedia.lock);
  bool available = gMultimedia.setCharacteristics && gMultimedia.setPriority;
  ReleaseSRWLockShared(&gMultimedia.lock);
  return available;
}

void FThread::setCrashGuard(CrashGuard guard) { gCrashGuard.store(guard); }

bool FThread::setPriority(int level) {
  level_ = level;
  if (!handle_) return true;
  if (level < 0 || level >= kLevels) return false;
  // The class is read at each call, so after setProcessPriorityHigh a thread keeps its old Win32
  // priority until its level is set again.
  bool normalClass = GetPriorityClass(GetCurrentProcess()) == NORMAL_PRIORITY_CLASS;
  return SetThreadPriority(handle_, win32Priority(level, normalClass)) != 0;
}

void FThread::start(const char* name) {
  started_ = true;
  name_.assign(name);
  DWORD id = 0;
  // Suspended creation lets handle_, threadId_ and the priority be set before run can see them. On
  // failure waitForEnd finds a null handle and returns true.
  handle_ = CreateThread(nullptr, 0, &FThread::threadProc, this, CREATE_SUSPENDED, &id);
  threadId_ = id;
  if (!handle_) return;
  setPriority(level_);
  // Must stay the last step: an FNotifiyInThread may finish and delete itself at once, so no
  // member may be touched afterwards.
  ResumeThread(handle_);
}

unsigned long __stdcall FThread::threadProc(void* argument) {
  FThread* thread = static_cast<FThread*>(argument);
  CoInitialize(nullptr);
  const char* name = thread->getName();
  if (name && *name) announceThreadName(name, GetCurrentThreadId());
  CrashGuard guard = gCrashGuard.load();
  // After run returns the object may be gone (FNotifiyInThread deletes itself).
  uint32_t exitCode = guard ? guard(*thread) : thread->run();
  CoUninitialize();
  return exitCode;
}

bool FThread::setAffinity(int processor) {
  affinity_ = processor;
  if (!handle_) return false;
  DWORD_PTR processMask = 0, systemMask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return false;
  DWORD_PTR mask;
  if (processor == -1)
    mask = processMask;
  else if (processor < 0)
    return false;
  else
    mask = DWORD_PTR(1) << (processor % 32);
  // The mask must lie wholly within the process mask. Processor 33 becomes 33 % 32 = 1, so mask 2;
  // with a process mask of 5, 2 & 5 is 0 and the call fails.
  if ((mask & processMask) != mask || mask == 0) return false;
  return SetThreadAffinityMask(handle_, mask) != 0;
}

bool FThread::setMultimediaPriority(bool enable, bool critical) {
  bool reverted = false;
  // An earlier membership is dropped first, so changing between high and critical means leaving
  // and joining again. With enable false, the result tells whether a held task was left.
  if (mmTask_ && gMultimedia.revert) {
    reverted = gMultimedia.revert(mmTask_) != 0;
    mmTask_ = nullptr;
  }
  if (!enable) return reverted;
  if (!gMultimedia.setCharacteristics) return false;
  DWORD taskIndex = 0;
  mmTask_ = gMultimedia.setCharacteristics("Pro Audio", &taskIndex);
  if (!mmTask_ || !gMultimedia.setPriority) return false;
  // AVRT_PRIORITY_CRITICAL = 2, AVRT_PRIORITY_HIGH = 1.
  return gMultimedia.setPriority(mmTask_, critical ? 2 : 1) != 0;
}

bool FThread::waitForEnd(uint32_t milliseconds) {
  if (!started_ || !handle_) return true;
  return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
}

// The thread is cut off where it stands: run does not unwind and locks it holds stay held.
// Clearing handle_ keeps the destructor from closing it twice and makes waitForEnd return true.
void FThread::terminate() {
  if (!handle_) return;
  TerminateThread(handle_, 0);
  CloseHandle(handle_);
  handle_ = nullptr;
}

bool setProcessPriorityHigh(bool high) {
  SetPriorityClass(GetCurrentProcess(), high ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
  return true;
}

bool setProcessPriorityBoost(bool enable) {
  using Fn = BOOL(WINAPI*)(HANDLE, BOOL);
  auto boost = procAddress<Fn>(GetModuleHandleA("Kernel32"), "SetProcessPriorityBoost");
  if (!boost) return false;
  // The system call takes a disable flag, hence the inversion. The result only tells that the
  // entry point was found.
  boost(GetCurrentProcess(), enable ? FALSE : TRUE);
  return true;
}

FThreadMessages* FThreadMessages::instance() { return gThreadMessages.load(); }
void FThreadMessages::install(FThreadMessages* messages) { gThreadMessages.store(messages); }

FNotifiyInThread::FNotifiyInThread(CmObject* client, const char* text, int32_t id, bool dontStart)
    : client_(client), text_(text), id_(id) {
  if (!dontStart) start("FThread");
}

uint32_t FNotifiyInThread::run() {
  FThreadMessages* messages = FThreadMessages::instance();
  if (client_ && messages) {
    // This reference keeps the client alive through sendNow. A count of 1 becomes 2 here; if the
    // handler drops one, release returns 0 and no end message is posted.
    client_->addRef();
    messages->sendNow(client_, "threadEntry", int64_t(id_));
    // When our reference was the last, the client is gone and hears nothing more.
    if (client_->release() != 0) messages->post(client_, "threadFinished", int64_t(id_));
  }
  release();  // the object's own reference; may delete this
  return 0;
}
