// The user and program folders of the settings files in a temporary tree (removed at the
// end), installed as the program's standard folders; no question is ever shown.
#pragma once

#include <windows.h>

#include <string>

#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"

namespace test_files {

class TempSettingsFolders : public FStandardFolders, public FModalSeam {
 public:
  explicit TempSettingsFolders(const char* prefix) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    base = temp;
    root = base + prefix + std::to_string(GetCurrentProcessId()) + "\\";
    user = root + "user\\";
    program = root + "program\\";
    // Wine hands process ids out again: a tree left by an earlier process goes first.
    FNPath folder(root.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&folder, true);
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(user.c_str(), nullptr);
    CreateDirectoryA(program.c_str(), nullptr);
    FStandardFolders::install(this);
    FModalSeam::install(this);
  }
  ~TempSettingsFolders() {
    FStandardFolders::install(nullptr);
    FModalSeam::install(nullptr);
    FNPath folder(root.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&folder, true);
  }
  bool getFolder(int location, CmTextBase& out) override {
    out.assign(location == 3 ? program.c_str() : user.c_str());
    return true;
  }
  int alert(const char*, const char*, uint32_t) override { return FModalSeam::kCancel; }
  // The second button ("Cancel" of the replace question).
  int askAlert(const char*, const char*, const char*, const char*, bool*) override { return 2; }

  std::string base, root, user, program;
};

}  // namespace test_files
