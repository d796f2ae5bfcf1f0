// The fixture the macro editor and key list tests share: a controller on the real loop, the
// shell registered, an application scheme and an emptied global command manager.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "framework/app/CommandManager.h"
#include "framework/base/Dependencies.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace command_list_test_support {

class CommandManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkShell();
    UScheme::setApplicationScheme(scheme_);
    manager().removeAllCommands();
    manager().setNoCreate(false);
  }
  void TearDown() override {
    FDependencies::instance()->flushDeferred(nullptr);
    manager().removeAllCommands();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    shell_test_support::dropQuit();
  }
  static GCommandManager& manager() { return GCommandManager::get(); }

  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
};

}  // namespace command_list_test_support
