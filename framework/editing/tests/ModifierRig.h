// The rig of the edit-modifier tests: user and program settings folders in a temporary tree,
// alerts answered as told and recorded, and the program-wide pool emptied before and after.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/editing/EditModifiers.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"

namespace modifier_rig {

class ModifierFolders : public FStandardFolders, public FModalSeam {
 public:
  explicit ModifierFolders(const char* tag) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "rx_" + tag + "_" + std::to_string(GetCurrentProcessId()) + "\\";
    user_ = root_ + "user\\";
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA(user_.c_str(), nullptr);
    CreateDirectoryA((root_ + "program\\").c_str(), nullptr);
    install();
    GEditModifierPool::get().removeAll();
  }
  // Installs both seams again (a controller made later installs folders of its own).
  void install() {
    FStandardFolders::install(this);
    FModalSeam::install(this);
  }
  ~ModifierFolders() {
    GEditModifierPool::get().removeAll();
    FStandardFolders::install(nullptr);
    FModalSeam::install(nullptr);
    FNPath root(root_.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&root, true);
  }
  ModifierFolders(const ModifierFolders&) = delete;
  ModifierFolders& operator=(const ModifierFolders&) = delete;

  bool getFolder(int location, CmTextBase& out) override {
    out.assign(location == 3 ? (root_ + "program\\").c_str() : user_.c_str());
    return true;
  }
  int askAlert(const char* text, const char* button1, const char* button2, const char*,
               bool*) override {
    questions.push_back(text ? text : "");
    buttons.push_back(std::string(button1 ? button1 : "-") + "/" + (button2 ? button2 : "-"));
    return answer;
  }
  // The settings file "Edit Modifiers" in the user folder.
  std::string settingsFile() const { return user_ + "Edit Modifiers.xml"; }

  std::vector<std::string> questions;
  std::vector<std::string> buttons;
  int answer = 1;

 private:
  std::string root_, user_;
};

}  // namespace modifier_rig
