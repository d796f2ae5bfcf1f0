/*
 * Answers where the running program's file lies by asking Windows for the module path and
 * splitting it at the last backslash, unless another location object has been installed.
 */
#include "framework/io/ProgramLocation.h"

#include <windows.h>

namespace {

class RunningProgram final : public FProgramLocation {
 public:
  bool getProgramFileName(CmTextBase& out) override {
    char path[MAX_PATH];
    if (!modulePath(path)) return false;
    const char* slash = strrchr(path, '\\');
    out.assign(slash ? slash + 1 : path);
    return true;
  }
  bool getProgramFolder(CmTextBase& out) override {
    char path[MAX_PATH];
    if (!modulePath(path)) return false;
    char* slash = strrchr(path, '\\');
    if (slash) slash[1] = 0;
    out.assign(path);
    return true;
  }

 private:
  static bool modulePath(char* path) {
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and reported as MAX_PATH, so that count is a failure too.
    return n > 0 && n < MAX_PATH;
  }
};

RunningProgram runningProgram;
FProgramLocation* installed = nullptr;

}  // namespace

FProgramLocation* FProgramLocation::instance() {
  return installed ? installed : &runningProgram;
}

// Only the pointer is kept, so the object must outlive its installation.
void FProgramLocation::install(FProgramLocation* location) { installed = location; }
