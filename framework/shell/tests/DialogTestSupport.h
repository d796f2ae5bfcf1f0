// The rig the shell's dialog tests share: a controller on the real loop, the skin and the shell
// registered, an application scheme of the test's own and no skin wizard until useSkin.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "framework/shell/Registration.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace shell_test_support {

// A "CommonDialog" template with a prompt and a "userinput" edit.
inline const char* const kCommonDialogSkin =
    "<skin><templates><template name=\"CommonDialog\" size=\"0,0,320,90\">"
    "<text name=\"prompt\" size=\"8,8,300,20\"/>"
    "<edit name=\"userinput\" size=\"8,34,300,20\"/>"
    "</template></templates></skin>";

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkSkin();  // the skin's dialog templates
    registerFrameworkShell();
    UScheme::setApplicationScheme(scheme_);
    UIWizard::setDefault(nullptr);
  }
  void TearDown() override {
    UIWizard::setDefault(nullptr);
    if (wizard_) wizard_->release();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    dropQuit();
  }
  // The wizard of the skin text becomes the default one.
  void useSkin(const char* text) {
    wizard_ = new UIWizard;
    wizard_->loadDescriptionText(text);
    UIWizard::setDefault(wizard_);
  }

  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;  // released in TearDown
  UIWizard* wizard_ = nullptr;
};

}  // namespace shell_test_support
