/*
 * Builds quoted command lines and hands them to CreateProcess or to the shell. FProgramLauncher
 * keeps the handle and id of the process it started last: the handle serves to poll, wait for and
 * end it, the id to find its window. The free functions go through the shell and keep nothing of
 * what it starts.
 */
#include "framework/io/Launcher.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <vector>

namespace {

// A quote inside the path would end the quoted part early and turn the rest into arguments, so
// such a path is refused and out stays unchanged.
bool quotedFullPath(const FNPath& path, CmTextBase& out) {
  CmText full;
  path.getFullPath(full);
  if (full.isEmpty() || full.findChar('"') >= 0) return false;
  out.assign("\"");
  out.append(full);
  out.append("\"");
  return true;
}

bool shellOpen(const char* file, const char* parameters) {
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", file, parameters, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success as a value above 32; smaller values are error codes.
  return result > 32;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

// Returning FALSE stops the enumeration at the first match. EnumWindows then returns FALSE as
// well, so the caller looks at found instead of its result.
BOOL CALLBACK findProcessWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

bool makeLaunchCommand(const FNPath& program, const char* arguments, CmTextBase& out) {
  if (!quotedFullPath(program, out)) return false;
  if (arguments && *arguments) {
    out.append(" ");
    out.append(arguments);
  }
  return true;
}

bool makeExplorerParameters(const FNPath& path, CmTextBase& out) {
  CmText quoted;
  if (!quotedFullPath(path, quoted)) return false;
  out.assign(path.isFolder() ? "" : "/select,");
  out.append(quoted);
  return true;
}

FProgramLauncher::~FProgramLauncher() {
  if (isRunning()) TerminateProcess(static_cast<HANDLE>(process_), 0);
  forget();
}

// Closing the handle does not end the process; it merely ends the tracking.
void FProgramLauncher::forget() {
  if (process_) CloseHandle(static_cast<HANDLE>(process_));
  process_ = nullptr;
  processId_ = 0;
}

bool FProgramLauncher::launch(const char* arguments) {
  CmText command;
  if (!makeLaunchCommand(program_, arguments, command)) return false;
  // CreateProcess takes the command line as a writable buffer, so it gets a copy, including the
  // terminator. As no application name is passed, the program is taken from the quoted first part.
  std::vector<char> line(command.text(), command.text() + command.length() + 1);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  // The earlier process is given up only after the new one has started, so a failed launch leaves
  // it tracked. It is not terminated here.
  forget();
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  return true;
}

bool FProgramLauncher::launchOrActivate(const char* arguments) {
  if (isRunning()) {
    WindowSearch search{DWORD(processId_), nullptr};
    EnumWindows(&findProcessWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      ShowWindow(search.found, SW_HIDE);
      ShowWindow(search.found, SW_SHOW);
      return true;
    }
  }
  return launch(arguments);
}

bool FProgramLauncher::isRunning() const {
  // A wait of 0 milliseconds only polls: a timeout means that the process has not ended yet.
  return process_ && WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_TIMEOUT;
}

bool FProgramLauncher::waitForExit(uint32_t milliseconds, uint32_t* exitCode) const {
  if (!process_) return false;
  // The handle is signalled once the process has ended, so the exit code read afterwards is final.
  if (WaitForSingleObject(static_cast<HANDLE>(process_), milliseconds) != WAIT_OBJECT_0)
    return false;
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
  if (exitCode) *exitCode = code;
  return true;
}

bool openDocument(const FNPath& document) {
  CmText full;
  document.getFullPath(full);
  return !full.isEmpty() && shellOpen(full.text(), nullptr);
}

// The shell takes the program as a separate argument, which needs no quotes; the document becomes
// part of a command line and does.
bool openWith(const FNPath& program, const FNPath& document) {
  CmText file, parameter;
  program.getFullPath(file);
  return !file.isEmpty() && quotedFullPath(document, parameter) &&
         shellOpen(file.text(), parameter.text());
}

bool showInExplorer(const FNPath& path) {
  CmText parameters;
  return makeExplorerParameters(path, parameters) && shellOpen("explorer.exe", parameters.text());
}
