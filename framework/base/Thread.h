// FThread: a named thread with six priority levels, processor affinity and multimedia class
// scheduling. FNotifiyInThread: work for a framework object on a new thread, with an end
// message on the main thread. FThreadMessages: how that thread reaches the messenger.
// Process-wide helpers: setProcessPriorityHigh, setProcessPriorityBoost.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Text.h"

class FThread {
 public:
  static constexpr int kLevels = 6;       // 0 idle .. 5 time critical
  static constexpr int kDefaultLevel = 2;

  FThread();
  virtual ~FThread();  // neither stops the thread nor waits for it
  FThread(const FThread&) = delete;
  FThread& operator=(const FThread&) = delete;

  // Stores the level; applied at once when the thread runs (false for a level outside 0-5 or
  // when the system refuses), else by start.
  virtual bool setPriority(int level);
  virtual void hook() {}
  // The thread's work; its result is the exit code.
  virtual uint32_t run() { return 0; }
  virtual const char* getName() const { return name_.text(); }

  // Creates the thread suspended, applies the level, resumes it.
  void start(const char* name);
  // -1: the whole process mask; n >= 0: processor n mod 32. False before start.
  bool setAffinity(int processor);
  // Joins "Pro Audio" (critical: priority critical, else high) or leaves it; acts on the
  // calling thread, so a thread calls it from its own run.
  bool setMultimediaPriority(bool enable, bool critical);
  // True when the thread never started or has ended within the time (0xFFFFFFFF: no limit).
  bool waitForEnd(uint32_t milliseconds);
  void terminate();

  void* getHandle() const { return handle_; }
  uint32_t getThreadId() const { return threadId_; }
  int getPriorityLevel() const { return level_; }
  bool isStarted() const { return started_; }

  // Win32 priority of a level under a process priority class (NORMAL or other).
  static int win32Priority(int level, bool normalClass);
  // Whether avrt.dll and its entry points were found.
  static bool multimediaAvailable();

  // Runs a thread's run under the crash reporter: it reports a fault and calls run again.
  // Without one, run is called directly.
  using CrashGuard = uint32_t (*)(FThread& thread);
  static void setCrashGuard(CrashGuard guard);

 private:
  static unsigned long __stdcall threadProc(void* argument);

  int32_t level_ = kDefaultLevel;
  int32_t affinity_ = -1;
  bool started_ = false;
  CmText name_;
  void* handle_ = nullptr;
  uint32_t threadId_ = 0;
  void* mmTask_ = nullptr;
};

bool setProcessPriorityHigh(bool high);
bool setProcessPriorityBoost(bool enable);

// The messenger implements this and installs itself.
class FThreadMessages {
 public:
  // Sends a message name with the int64 attribute "id" to the client's notify, on this thread.
  virtual void sendNow(CmObject* client, const char* name, int64_t id) = 0;
  // Posts it for delivery on the main thread.
  virtual void post(CmObject* client, const char* name, int64_t id) = 0;

  static FThreadMessages* instance();
  static void install(FThreadMessages* messages);  // null uninstalls

 protected:
  ~FThreadMessages() = default;
};

// Owns itself while its thread runs: the run releases the object's own reference.
class FNotifiyInThread : public FThread, public CmObject {
  CM_CLASS_NAME(FNotifiyInThread, CmObject)
 public:
  FNotifiyInThread(CmObject* client, const char* text, int32_t id, bool dontStart = false);

  uint32_t run() override;
  const char* getName() const override { return text_.text(); }
  int32_t getId() const { return id_; }

 private:
  CmObject* client_;
  CmText text_;
  int32_t id_;
};
