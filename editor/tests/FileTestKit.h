// Editor tests that read and write files: a fresh install folder, the message boxes
// asked for, and open and save dialogs answered by the test.
#pragma once

#include "editor/FileDialogs.h"

#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace edtest {

struct InstallFolder {
  explicit InstallFolder(const std::string& name) {
    std::filesystem::remove_all(name);
    std::filesystem::create_directories(name);
    char full[MAX_PATH] = {};
    GetFullPathNameA(name.c_str(), MAX_PATH, full, nullptr);
    path = full;
    relative = name;
    platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", path);
    forgetInstallDirectory();
  }
  ~InstallFolder() {
    forgetInstallDirectory();
    std::error_code ignored;
    std::filesystem::remove_all(relative, ignored);
  }
  InstallFolder(const InstallFolder&) = delete;
  InstallFolder& operator=(const InstallFolder&) = delete;

  std::string path;  // full Windows path
  std::string relative;
};

// Everything a message box was asked to show, answered at once.
struct BoxLog {
  struct Box {
    std::string caption, text;
  };
  BoxLog() {
    boxes().clear();
    previous = platform::setMessageBoxHook([](const char* text, const char* caption, unsigned) {
      boxes().push_back(Box{caption, text});
      return IDOK;
    });
  }
  ~BoxLog() { platform::setMessageBoxHook(previous); }
  static std::vector<Box>& boxes() {
    static std::vector<Box> list;
    return list;
  }
  platform::MessageBoxHook previous;
};

// The open and save dialogs: each call is logged; a chosen path answers it, none cancels.
struct DialogAnswer {
  struct Call {
    bool save;
    std::string title, initialDir, filter;
  };
  DialogAnswer() {
    state() = State();
    previous = setFileDialogHook([](OPENFILENAMEA* record, bool save) -> BOOL {
      const char* filter = record->lpstrFilter;
      size_t length = 0;
      while (filter && (filter[length] || filter[length + 1])) ++length;
      state().calls.push_back(Call{save, record->lpstrTitle ? record->lpstrTitle : "",
                                   record->lpstrInitialDir ? record->lpstrInitialDir : "",
                                   filter ? std::string(filter, length + 1) : std::string()});
      if (state().chosen.empty()) return FALSE;
      lstrcpynA(record->lpstrFile, state().chosen.c_str(), int(record->nMaxFile));
      return TRUE;
    });
  }
  ~DialogAnswer() { setFileDialogHook(previous); }
  void choose(const std::string& path) { state().chosen = path; }
  const std::vector<Call>& calls() const { return state().calls; }

  struct State {
    std::string chosen;
    std::vector<Call> calls;
  };
  static State& state() {
    static State s;
    return s;
  }
  FileDialogHook previous;
};

}  // namespace edtest
