// Helpers of the tests that load built libraries and programs.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

// Build paths are Unix paths; Wine sees them on drive Z:.
inline std::string windowsPath(const std::string& path) { return !path.empty() && path[0] == '/' ? "Z:" + path : path; }

// The file name of a path (what GetModuleHandle takes for a loaded library).
inline std::string fileNameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// Access violations raised in the process while it lives, swallowed or not (Wine swallows
// those in window and timer procedures): one counter for the process.
class FaultCount {
 public:
  FaultCount() : handler_(AddVectoredExceptionHandler(1, &FaultCount::seen)) { faults() = 0; }
  ~FaultCount() { RemoveVectoredExceptionHandler(handler_); }
  FaultCount(const FaultCount&) = delete;
  FaultCount& operator=(const FaultCount&) = delete;
  int count() const { return faults().load(); }

 private:
  static std::atomic<int>& faults() {
    static std::atomic<int> n{0};
    return n;
  }
  static LONG CALLBACK seen(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) ++faults();
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* handler_;
};

// A content folder with the four archives, or with all but "RX3System2.bin". The archives
// are copies of those in source (the generated default content) when it is given, else
// placeholders that pass the entry's check only.
inline void makeContentFolder(const std::string& dir, bool complete, const std::string& source = "") {
  CreateDirectoryA(dir.c_str(), nullptr);
  for (const char* name : {"RX3Base.bin", "RX3System1.bin", "RX3System2.bin", "RX3System3.bin"}) {
    std::string path = dir + "/" + name;
    std::remove(path.c_str());
    if (!complete && std::string(name) == "RX3System2.bin") continue;
    if (!source.empty()) {
      CopyFileA(windowsPath(source + "/" + name).c_str(), path.c_str(), FALSE);
      continue;
    }
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fputs("archive", f);
      std::fclose(f);
    }
  }
}

// Threads that start together, as a pool's do: each passes once all of them have come.
class StartLine {
 public:
  explicit StartLine(int threads) : waiting_(threads) {}
  void pass() {
    std::unique_lock<std::mutex> hold(lock_);
    if (--waiting_ == 0) {
      released_.notify_all();
      return;
    }
    released_.wait(hold, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable released_;
  int waiting_;
};

// The key of a timer message of the library's (its timer window's, whose class begins
// "RhyvexTimer", or the DirectX-instrument wrapper's idle window's, "DxIdle"; a window-less
// timer's id), or 0 for any other message.
inline UINT_PTR pluginTimerKey(const MSG& msg) {
  if (msg.message != WM_TIMER) return 0;
  if (!msg.hwnd) return msg.wParam;
  char name[32] = {};
  GetClassNameA(msg.hwnd, name, sizeof(name));
  const std::string cls(name);
  const bool ours = cls.rfind("RhyvexTimer", 0) == 0 || cls.rfind("DxIdle", 0) == 0;
  return ours ? reinterpret_cast<UINT_PTR>(msg.hwnd) : 0;
}

// Dispatches the thread's messages until tick(key), asked for each timer message of the
// plug-in's (pluginTimerKey) before it is dispatched, answers true; false when it did not
// within boundMs.
template <class Tick>
bool dispatchUntilTick(Tick tick, DWORD boundMs = 30000) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= boundMs) return false;
    if (MsgWaitForMultipleObjectsEx(0, nullptr, boundMs - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0)
      return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      const UINT_PTR key = pluginTimerKey(msg);
      const bool done = key != 0 && tick(key);
      DispatchMessageA(&msg);
      if (done) return true;
    }
  }
}

// Dispatches the thread's messages until the window-less timers have fired `ticks` times after
// the call, counting only the timer timerId when it is not 0; false when they did not within
// boundMs.
inline bool runTimerTicks(int ticks, UINT_PTR timerId = 0, DWORD boundMs = 30000) {
  int fired = 0;
  return ticks <= 0 ||
         dispatchUntilTick([&](UINT_PTR id) { return (timerId == 0 || id == timerId) && ++fired == ticks; }, boundMs);
}

// The window-less timer of one plug-in instance among those of the other instances alive in
// the thread. The system picks a window-less timer's id, so the instance's is the one that
// ticks and no other live instance holds.
class InstanceTimer {
 public:
  InstanceTimer() = default;
  InstanceTimer(const InstanceTimer&) = delete;
  InstanceTimer& operator=(const InstanceTimer&) = delete;
  ~InstanceTimer() { forget(); }

  // Once the instance is open (its timer runs): dispatches until a timer of no other live
  // instance ticks. False when none did within 30 s.
  bool find() {
    forget();
    auto& held = live();
    UINT_PTR found = 0;
    dispatchUntilTick([&](UINT_PTR id) {
      if (std::find(held.begin(), held.end(), id) != held.end()) return false;
      found = id;
      return true;
    });
    id_ = found;
    if (id_) held.push_back(id_);
    return id_ != 0;
  }
  // Takes the timer whose id the test read from the instance itself; false for 0.
  bool hold(UINT_PTR id) {
    forget();
    id_ = id;
    if (id_) live().push_back(id_);
    return id_ != 0;
  }
  // Dispatches until this timer has ticked `ticks` times; false without a timer or when it did
  // not within 30 s.
  bool run(int ticks) const { return id_ != 0 && runTimerTicks(ticks, id_); }
  // The instance is gone (its timer with it).
  void forget() {
    auto& held = live();
    held.erase(std::remove(held.begin(), held.end(), id_), held.end());
    id_ = 0;
  }

 private:
  static std::vector<UINT_PTR>& live() {
    static std::vector<UINT_PTR> ids;
    return ids;
  }
  UINT_PTR id_ = 0;
};

struct ProgramRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // standard output and error, without carriage returns
};

// Every thread's stack of a process that does not end, by the Wine debugger (half a minute
// at most; nothing where there is no such debugger), written into out. The debugger goes
// through every process of the session: only the sections of this one are kept.
inline void writeStacks(DWORD processId, HANDLE out, const std::string& scratchPath) {
  std::string stacks = "\n-- did not end; its threads' stacks:\n";
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE scratch = CreateFileA(scratchPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (scratch != INVALID_HANDLE_VALUE) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = scratch;
    startup.hStdError = scratch;
    PROCESS_INFORMATION debugger{};
    std::string command = "winedbg --command \"bt all\" " + std::to_string(processId);
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &debugger)) {
      if (WaitForSingleObject(debugger.hProcess, 30000) == WAIT_TIMEOUT) TerminateProcess(debugger.hProcess, 259);
      CloseHandle(debugger.hThread);
      CloseHandle(debugger.hProcess);
    }
    CloseHandle(scratch);
    char process[32];
    std::snprintf(process, sizeof(process), " in process %04lx ", static_cast<unsigned long>(processId));
    std::ifstream in(scratchPath);
    bool ours = false;
    for (std::string text; std::getline(in, text);) {
      if (text.compare(0, 13, "Backtracing f") == 0) ours = text.find(process) != std::string::npos;
      if (ours) stacks += text + "\n";
    }
    in.close();
    DeleteFileA(scratchPath.c_str());
  }
  DWORD written = 0;
  WriteFile(out, stacks.data(), DWORD(stacks.size()), &written, nullptr);
}

// Runs a program with the arguments (one minute at most) and collects its output
// through the file outPath.
inline ProgramRun runProgram(const std::string& program, const std::string& arguments, const std::string& outPath) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  // A process that an earlier run started (Wine's desktop window process) may keep its
  // inherited copy of that run's file open: the output then goes to a new file beside it.
  std::string path = outPath;
  auto create = [&] {
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  };
  HANDLE out = create();
  for (int n = 1; out == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION && n < 10; ++n) {
    path = outPath + "." + std::to_string(n);
    out = create();
  }
  if (out == INVALID_HANDLE_VALUE) return run;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::string command = "\"" + windowsPath(program) + "\" " + arguments;
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    // A host run takes seconds; one that does not finish in a minute is ended, so it leaves
    // nothing running, after the stacks of its threads are written below its output.
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_TIMEOUT) {
      writeStacks(process.dwProcessId, out, path + ".stacks");
      TerminateProcess(process.hProcess, 259);
      WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out);
  std::ifstream in(path, std::ios::binary);
  for (std::istreambuf_iterator<char> it(in), end; it != end; ++it)
    if (*it != '\r') run.output += *it;
  return run;
}

// Where two chunks part, as text, for a failure message.
inline std::string firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "same";
  const size_t from = i > 60 ? i - 60 : 0;
  auto part = [&](const std::vector<unsigned char>& d) {
    std::string t(d.begin() + static_cast<long>(std::min(from, d.size())),
                  d.begin() + static_cast<long>(std::min(i + 60, d.size())));
    std::replace(t.begin(), t.end(), '\0', '|');
    return t;
  };
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", byte " + std::to_string(i) +
         ":\n" + part(a) + "\n---\n" + part(b);
}

using Clock = std::chrono::steady_clock;
inline double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Dispatches the thread's messages (the plug-in's timer among them) until done() or 60 s;
// false then.
template <class Done>
bool pumpUntil(Done done) {
  const auto start = Clock::now();
  while (!done()) {
    if (msSince(start) > 60000.0) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, 2, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  return true;
}

// Runs the calling thread's messages (the plug-in's timer among them) for ms milliseconds.
inline void pumpFor(double ms) {
  const auto start = Clock::now();
  while (msSince(start) < ms) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}
