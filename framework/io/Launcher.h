// FProgramLauncher: starts a program by its path (quoted) and arguments, or brings the program
// it started before to the front; ends that program when it goes. openDocument, openWith and
// showInExplorer: the shell's "open" verb and the explorer.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/io/Path.h"

// The command line: the quoted full path, then a blank and the arguments when given. False for
// an empty path or one holding a quote.
bool makeLaunchCommand(const FNPath& program, const char* arguments, CmTextBase& out);
// The explorer's parameters: "/select," before the quoted path of a file.
bool makeExplorerParameters(const FNPath& path, CmTextBase& out);

class FProgramLauncher {
 public:
  explicit FProgramLauncher(const FNPath& program) : program_(program) {}
  // Ends the program it started when that is still running.
  ~FProgramLauncher();
  FProgramLauncher(const FProgramLauncher&) = delete;
  FProgramLauncher& operator=(const FProgramLauncher&) = delete;

  bool launch(const char* arguments = nullptr);
  // When a top-level window of the program started before exists, the first one found is
  // brought to the front (hidden and shown) and nothing is started; else launch.
  bool launchOrActivate(const char* arguments = nullptr);
  bool isRunning() const;
  // Waits up to milliseconds for the program to end; true when it has. Its exit code then.
  bool waitForExit(uint32_t milliseconds, uint32_t* exitCode = nullptr) const;
  uint32_t getProcessId() const { return processId_; }

 private:
  void forget();

  FNPath program_;
  void* process_ = nullptr;  // kept open, so the end always reaches the program started
  uint32_t processId_ = 0;
};

// The shell's "open" verb on the full path.
bool openDocument(const FNPath& document);
// The program opened with the document's quoted full path as parameter.
bool openWith(const FNPath& program, const FNPath& document);
// "explorer.exe" showing the folder, or the file selected.
bool showInExplorer(const FNPath& path);
