// Shared pieces of the menu tests: a menu item's native text, and a controller with a clean
// command manager and a receiver that logs "<Message>:<Tag>" for each menu message.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "CommandFixtures.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/base/Language.h"
#include "framework/base/ModalSeam.h"
#include "framework/views/Controller.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace menu_fixtures {

inline std::string nativeText(HMENU menu, int position) {
  char text[256] = {};
  MENUITEMINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING;
  info.dwTypeData = text;
  info.cch = sizeof(text);
  GetMenuItemInfoA(menu, UINT(position), TRUE, &info);
  return text;
}

class MenuTest : public command_fixtures::CommandTest {
 protected:
  // The controller's frame runs under the program's own name (see makeController).
  explicit MenuTest(const char* programName = "RxAppTests") : programName_(programName) {}
  void SetUp() override {
    CommandTest::SetUp();
    controller_ = command_fixtures::makeController(programName_);
    ASSERT_NE(controller_->getFrameWindow(), nullptr);
    receiver_.handler = [this](FMessage& m) {
      log.push_back(std::string(m.getName()) + ":" + std::to_string(m.getInt64("Tag")));
      return answer_;
    };
  }
  void TearDown() override {
    setLanguageOverride(0);
    FModalSeam::install(nullptr);
    controller_.reset();
    CommandTest::TearDown();
  }
  // A bar installed in the frame with one menu of the given titles (tags from 1).
  UMenuBar* barWith(std::initializer_list<const char*> titles, UMenu** menuOut = nullptr) {
    auto* bar = new UMenuBar();
    auto* menu = new UMenu("Menu");
    int tag = 1;
    for (const char* title : titles) menu->appendItem(title, tag++, &receiver_);
    bar->appendMenu(CmRef<UMenu>::adopt(menu));
    bar->install(nullptr);
    if (menuOut) *menuOut = menu;
    return bar;
  }

  const char* programName_;
  std::unique_ptr<UController> controller_;
  window_test_support::Recorder receiver_;
  int answer_ = 1;
};

}  // namespace menu_fixtures
