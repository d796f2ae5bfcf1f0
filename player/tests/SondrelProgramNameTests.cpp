// The program's name: set before the application makes its controller, which picks the settings
// folder and the frame's class by it and titles alerts with it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/views/Controller.h"
#include "player/Registration.h"
#include "player/SondrelApp.h"

namespace sondrel_program_name_test {

TEST(SondrelProgramName, IsSetBeforeTheSettingsFolderIsChosen) {
  registerPlayer();
  char path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  std::string stem(path);
  stem.erase(0, stem.find_last_of("\\/") + 1);
  stem.resize(stem.rfind('.'));
  const std::string name = stem + " Standalone";
  UController::setApplicationName("Uninitialized");  // the framework's own until a program names itself

  SondrelApplication* application = createSondrelApplication(path);
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(std::string(UController::getApplicationName()), name);  // alerts' title
  EXPECT_EQ(std::string(application->getAppName().text()), name);
  ASSERT_NE(application->getController(), nullptr);
  const std::string folder = application->getController()->getUserSettingsFolder();
  const std::string tail = "\\" + name + "\\";
  ASSERT_GE(folder.size(), tail.size());
  EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail) << folder;
  application->release();
  DeleteFileA((folder + "Defaults.xml").c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace sondrel_program_name_test
