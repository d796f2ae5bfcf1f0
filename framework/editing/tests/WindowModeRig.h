// The rig of the window tests that run in both window modes (0 MDI frame, 1 single frame): a
// controller of the mode under a program name of its own, and the windows a test made,
// released at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace editing_test_support {

class WindowModes : public ::testing::TestWithParam<int> {
 protected:
  // A name of its own: a program running under another test's name would make this one a
  // second instance without a frame.
  explicit WindowModes(const char* applicationName) : applicationName_(applicationName) {}
  void SetUp() override {
    UController::setApplicationName(applicationName_);
    window_test_support::deletePlacement();
    controller_.reset(new UController(GetParam(), nullptr));
  }
  void TearDown() override {
    for (UWindow* w : windows_) w->release();
    windows_.clear();
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // Released at the end of the test.
  template <typename Window>
  Window* keep(Window* window) {
    windows_.push_back(window);
    return window;
  }
  std::vector<UWindow*> documentPlane() const { return UDesktop::get().plane(UWindow::kDocumentPlane); }

  std::unique_ptr<UController> controller_;
  std::vector<UWindow*> windows_;

 private:
  const char* applicationName_;
};

}  // namespace editing_test_support
