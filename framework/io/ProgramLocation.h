// FProgramLocation: the program file's name and folder as the frame window reports them. The
// frame installs its own; without one, the running program file answers. Tests install theirs.
#pragma once

#include "framework/base/Text.h"

class FProgramLocation {
 public:
  // The program file's name ("Sondrel.exe").
  virtual bool getProgramFileName(CmTextBase& out) = 0;
  // The program's folder, ending with a backslash.
  virtual bool getProgramFolder(CmTextBase& out) = 0;

  static FProgramLocation* instance();
  static void install(FProgramLocation* location);  // null goes back to the default

 protected:
  ~FProgramLocation() = default;
};
