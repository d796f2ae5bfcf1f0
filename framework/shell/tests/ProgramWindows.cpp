#include "framework/shell/tests/ProgramWindows.h"

namespace program_windows {

namespace {

struct WindowSearch {
  DWORD process;
  std::string className;  // empty: any
  std::string title;      // empty: any
  bool all;               // collect every match, else stop at the first
  std::vector<HWND> found;
};

bool windowMatches(HWND window, const WindowSearch& search) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search.process || !IsWindowVisible(window)) return false;
  char text[256] = {0};
  if (!search.className.empty()) {
    GetClassNameA(window, text, sizeof text);
    if (search.className != text) return false;
  }
  if (!search.title.empty()) {
    GetWindowTextA(window, text, sizeof text);
    if (search.title != text) return false;
  }
  return true;
}

BOOL CALLBACK visitProgramChild(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  if (!windowMatches(window, *search)) return TRUE;
  search->found.push_back(window);
  return search->all ? TRUE : FALSE;
}

BOOL CALLBACK visitProgramTop(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process) return TRUE;  // another program's window: not looked into
  if (windowMatches(window, *search)) {
    search->found.push_back(window);
    if (!search->all) return FALSE;
  }
  EnumChildWindows(window, &visitProgramChild, data);
  return search->all || search->found.empty() ? TRUE : FALSE;
}

std::vector<HWND> searchWindows(DWORD process, const std::string& className, const std::string& title, bool all) {
  WindowSearch search{process, className, title, all, {}};
  EnumWindows(&visitProgramTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

HWND findWindow(DWORD process, const std::string& className, const std::string& title) {
  const std::vector<HWND> found = searchWindows(process, className, title, false);
  return found.empty() ? nullptr : found.front();
}

std::vector<HWND> findWindows(DWORD process, const std::string& className) {
  return searchWindows(process, className, "", true);
}

void postKey(HWND window, UINT message, WPARAM key) {
  const LPARAM data =
      LPARAM(MapVirtualKeyA(UINT(key), 0) << 16) | (message == WM_KEYUP ? LPARAM(0xC0000001) : 1);
  PostMessageA(window, message, key, data);
}

void postKeyPress(HWND window, WPARAM key) {
  postKey(window, WM_KEYDOWN, key);
  postKey(window, WM_KEYUP, key);
}

void postCtrlKey(HWND window, char letter) {
  postKey(window, WM_KEYDOWN, VK_CONTROL);
  postKeyPress(window, WPARAM(letter));
  postKey(window, WM_KEYUP, VK_CONTROL);
}

ProgramRun::ProgramRun(const std::string& program, const std::string& folder) {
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
    WaitForSingleObject(process_.hProcess, 10000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool ProgramRun::running() const {
  return started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

long ProgramRun::waitForExit(DWORD milliseconds) {
  if (!started_ || WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return long(code);
}

bool ProgramRun::waitFor(const std::function<bool()>& done, DWORD milliseconds) {
  for (DWORD waited = 0; waited < milliseconds; waited += 20) {
    if (done()) return true;
    if (!running()) return done();
    Sleep(20);
  }
  return done();
}

}  // namespace program_windows
