// The crash reporter: the process's top-level exception filter, a guard that lets a thread's
// run (and later a main-loop turn) stop at a fault and go on, the report appended to the log
// beside the program, and FException, the framework's own exception type.
#pragma once

#include <cstdint>

struct _EXCEPTION_POINTERS;
class FThread;

class FException {
 public:
  static constexpr int kMaxMessage = 254;
  FException(int32_t code, const char* message);  // the message is cut at 254 characters
  virtual ~FException() = default;
  int32_t getCode() const { return code_; }
  const char* getMessage() const { return message_; }

 private:
  int32_t code_;
  char message_[kMaxMessage + 1];
};

// Sets the top-level filter (keeping the previous one) and the guard of every FThread; records
// the program path and link time stamp and builds the log path.
void installCrashReporter();
void uninstallCrashReporter();
bool isCrashReporterInstalled();

// The log path rule: the text after the file name's last '.' becomes "LOG"; a name without an
// extension or with one shorter than 3 characters gets ".LOG" appended.
void makeCrashLogPath(const char* programPath, char* out, int capacity);
// Tests and the application may set the log path and the texts of the report's head line.
void setCrashLogPath(const char* path);
const char* getCrashLogPath();
void setCrashReportInfo(const char* applicationName, const char* version, const char* build);
// The no-more-boxes flag (set by Cancel); tests clear it.
bool crashBoxesSuppressed();
void setCrashBoxesSuppressed(bool suppressed);

// The top-level filter: appends the report, then asks the previous filter (1 when none).
long __stdcall crashExceptionFilter(_EXCEPTION_POINTERS* info);
// The guarded-loop filter: no report for breakpoints, single steps or after Cancel; else the
// report and the box. Always 1 (execute the handler).
long reportCrash(_EXCEPTION_POINTERS* info);
// Appends the report to an open log file handle.
void writeCrashReport(void* file, _EXCEPTION_POINTERS* info);
// The name of an exception code, or the system's text for it.
const char* exceptionName(uint32_t code, char* buffer, int capacity);
// Module path, 1-based section and offset of an address; false when it lies in no module.
bool getLogicalAddress(const void* address, char* module, int capacity, uint32_t& section,
                       uintptr_t& offset);

// Runs body(argument) under the guard: a fault inside it writes the report, stops the body at
// the fault and shows the box; the result is then false. Guards nest per thread.
bool runGuarded(void (*body)(void*), void* argument);
// The thread guard: calls run again after each fault until it returns.
uint32_t crashGuardedRun(FThread& thread);
