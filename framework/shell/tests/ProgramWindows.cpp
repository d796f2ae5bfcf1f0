/*
 * Finds the visible windows of a running program, posts key messages to them and runs a program
 * for as long as a test needs it. The searches share one walk that lists each top-level window
 * followed by its children; class and title are compared afterwards. Keys are posted, so the calls
 * return before the window has handled them, and waitFor() can poll for the effect. Destroying a
 * ProgramRun ends its program if it is still running.
 */
#include "framework/shell/tests/ProgramWindows.h"

namespace program_windows {

namespace {

struct VisibleWalk {
  DWORD process;  // 0: every process
  std::vector<VisibleWindow>* found;
};

bool ownedBy(HWND window, DWORD process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  return process == 0 || owner == process;
}

// EnumChildWindows also reports the children of children, so no recursion is needed. Returning
// TRUE keeps the walk going.
BOOL CALLBACK visitVisibleChild(HWND window, LPARAM data) {
  if (IsWindowVisible(window)) reinterpret_cast<VisibleWalk*>(data)->found->push_back({window, false});
  return TRUE;
}

BOOL CALLBACK visitVisibleTop(HWND window, LPARAM data) {
  auto* walk = reinterpret_cast<VisibleWalk*>(data);
  // Another program's windows are not looked into.
  if (!ownedBy(window, walk->process) || !IsWindowVisible(window)) return TRUE;
  walk->found->push_back({window, true});
  EnumChildWindows(window, &visitVisibleChild, data);
  return TRUE;
}

// The windows of the process of that class and title (empty: any), the first only unless all.
std::vector<HWND> searchWindows(DWORD process, const std::string& className, const std::string& title, bool all) {
  std::vector<HWND> found;
  // The whole walk is done even when one window is wanted; child windows are candidates as well.
  for (const VisibleWindow& window : visibleWindows(process)) {
    if (!className.empty() && programWindowClass(window.handle) != className) continue;
    if (!title.empty() && programWindowTitle(window.handle) != title) continue;
    found.push_back(window.handle);
    if (!all) break;
  }
  return found;
}

}  // namespace

std::vector<VisibleWindow> visibleWindows(DWORD process) {
  std::vector<VisibleWindow> found;
  VisibleWalk walk{process, &found};
  EnumWindows(&visitVisibleTop, reinterpret_cast<LPARAM>(&walk));
  return found;
}

std::string programWindowClass(HWND window) {
  char name[256];
  const int n = GetClassNameA(window, name, sizeof name);
  return std::string(name, n > 0 ? size_t(n) : 0);
}

std::string programWindowTitle(HWND window) {
  wchar_t wide[512];
  // Reads the title without sending the window a message, so a program that hangs cannot block the
  // search.
  const int n = InternalGetWindowText(window, wide, int(sizeof wide / sizeof wide[0]));
  if (n <= 0) return std::string();
  char narrow[1024];
  const int m = WideCharToMultiByte(CP_ACP, 0, wide, n, narrow, sizeof narrow, nullptr, nullptr);
  return std::string(narrow, m > 0 ? size_t(m) : 0);
}

HWND findWindow(DWORD process, const std::string& className, const std::string& title) {
  const std::vector<HWND> found = searchWindows(process, className, title, false);
  return found.empty() ? nullptr : found.front();
}

std::vector<HWND> findWindows(DWORD process, const std::string& className) {
  return searchWindows(process, className, "", true);
}

void postKey(HWND window, UINT message, WPARAM key) {
  // Packs the scan code from bit 16 up with a repeat count of 1; a key-up also sets the two top
  // bits. Ctrl, scan code 0x1D, gives 0x001D0001 down and 0xC01D0001 up.
  const LPARAM data =
      LPARAM(MapVirtualKeyA(UINT(key), 0) << 16) | (message == WM_KEYUP ? LPARAM(0xC0000001) : 1);
  PostMessageA(window, message, key, data);
}

void postKeyPress(HWND window, WPARAM key) {
  postKey(window, WM_KEYDOWN, key);
  postKey(window, WM_KEYUP, key);
}

// The letter is used as a virtual key code and must be upper case: 'S' is the S key, but 's' has
// the code of F4.
void postCtrlKey(HWND window, char letter) {
  postKey(window, WM_KEYDOWN, VK_CONTROL);
  postKeyPress(window, WPARAM(letter));
  postKey(window, WM_KEYUP, VK_CONTROL);
}

ProgramRun::ProgramRun(const std::string& program, const std::string& folder) {
  // The quotes keep a path with spaces together as one argument.
  std::string command = "\"" + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  started_ = CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                            &startup, &process_) != FALSE;
}

ProgramRun::~ProgramRun() {
  if (!started_) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 3);
    // TerminateProcess does not wait for the end, so this does, for ten seconds at most.
    WaitForSingleObject(process_.hProcess, 10000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool ProgramRun::running() const {
  return started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

long ProgramRun::waitForExit(DWORD milliseconds) {
  // -1 stands for not started or still running; an exit code of 0xFFFFFFFF looks the same.
  if (!started_ || WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return long(code);
}

bool ProgramRun::waitFor(const std::function<bool()>& done, DWORD milliseconds) {
  // Only the sleeps are counted, not the time done() takes: 100 gives five rounds and a last
  // check.
  for (DWORD waited = 0; waited < milliseconds; waited += 20) {
    if (done()) return true;
    // Once the program has ended, the condition gets one more check, as it may have come true just
    // before.
    if (!running()) return done();
    Sleep(20);
  }
  return done();
}

}  // namespace program_windows
