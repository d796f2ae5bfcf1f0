// A program a test starts as a process of its own, and the real windows it shows: found by
// class and title among that process's windows only, with posted keys and clicks.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace program_windows {

// A visible window and whether it is a top-level one.
struct VisibleWindow {
  HWND handle;
  bool topLevel;
};
// Every visible window of the process (of every process when 0): each top-level window,
// topmost first, followed by the visible windows inside it, every level deep.
std::vector<VisibleWindow> visibleWindows(DWORD process);
// A window's class name, and its text as the system keeps it (never waits for its thread).
std::string programWindowClass(HWND window);
std::string programWindowTitle(HWND window);

// A visible window of the process (top-level or child, e.g. MDI children) of that class and
// title (empty: any), topmost first; null when none.
HWND findWindow(DWORD process, const std::string& className, const std::string& title);
// Every visible window of the process of that class (empty: any), topmost first.
std::vector<HWND> findWindows(DWORD process, const std::string& className);

void postKey(HWND window, UINT message, WPARAM key);
void postKeyPress(HWND window, WPARAM key);  // down and up
void postCtrlKey(HWND window, char letter);

// The program run with the environment of the calling process; ended by id if still running.
class ProgramRun {
 public:
  ProgramRun(const std::string& program, const std::string& folder);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }
  bool running() const;
  // The exit code once it ended within the time; -1 otherwise.
  long waitForExit(DWORD milliseconds);
  // Polls every 20 ms until done, the time is up or the program ended.
  bool waitFor(const std::function<bool()>& done, DWORD milliseconds);

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

}  // namespace program_windows
