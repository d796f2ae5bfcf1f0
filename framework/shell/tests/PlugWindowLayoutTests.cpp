// Plug windows in window layouts: shown windows captured and restored through registered plugs.
#include <gtest/gtest.h>

#include <memory>

#include "framework/base/Text.h"
#include "framework/shell/PlugWindowManager.h"
#include "framework/shell/Registration.h"
#include "framework/shell/WindowLayout.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/tests/PlugTestSupport.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace plug_window_layout_tests {

using plug_test_support::FakePlug;

class PlugWindowLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkShell();
    runDeferredRegistrations();
    manager_ = plug_test_support::createPlugManager();
    ASSERT_NE(manager_, nullptr);
    ASSERT_EQ(manager_->registerWindowPlug(&allowing_), kResultOk);
    ASSERT_EQ(manager_->registerWindowPlug(&refusing_), kResultOk);
    refusing_.closeAnswer = kResultFalse;
    allowing_.maker = [this] {
      made_ = new UWindow(URect(0, 0, 220, 120), "PlugAllow", UWindow::kDocumentPlane);
      return static_cast<FUnknown*>(made_->getWindowInterface());
    };
  }
  void TearDown() override {
    for (UWindow* window : {allowed_, refused_, made_}) {
      if (!window) continue;
      window->close();
      window->release();
    }
    if (manager_) {
      EXPECT_EQ(manager_->unregisterWindowPlug(&allowing_), kResultOk);
      EXPECT_EQ(manager_->unregisterWindowPlug(&refusing_), kResultOk);
      EXPECT_EQ(manager_->releaseThunk(), 0u);
    }
    EXPECT_EQ(allowing_.refs, 1);
    EXPECT_EQ(refusing_.refs, 1);
    controller_.reset();
  }

  // A shown window of that name at that place; the test's, as a plug's windows are the plug's.
  static UWindow* openWindow(const char* name, const URect& frame) {
    auto* window = new UWindow(frame, name, UWindow::kDocumentPlane);
    window->open();
    return window;
  }

  std::unique_ptr<UController> controller_;
  IPlugWindowManager* manager_ = nullptr;
  FakePlug allowing_{"PlugAllow"};
  FakePlug refusing_{"PlugRefuse"};
  UWindow* allowed_ = nullptr;
  UWindow* refused_ = nullptr;
  UWindow* made_ = nullptr;
};

TEST_F(PlugWindowLayouts, ARefusingPlugsWindowIsNeitherCapturedNorClosed) {
  // Windows are known by name ignoring case while the global case flag is clear.
  const bool wasCaseSensitive = CmTextBase::isCaseSensitiveDefault();
  CmTextBase::setCaseSensitiveDefault(false);
  allowed_ = openWindow("PlugAllow", URect(60, 70, 260, 170));
  refused_ = openWindow("plugrefuse", URect(300, 80, 500, 180));
  const UPoint allowedAt = allowed_->getPosition();

  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(7));
  ASSERT_EQ(layout.getStateCount(), 1) << "only the allowing plug's window";
  EXPECT_STREQ(layout.getState(0)->getFactoryID().text(), "PlugAllow");
  EXPECT_EQ(refusing_.calls, std::vector<std::string>{"closeRequest"});
  EXPECT_EQ(refusing_.lastWindow, refused_->getWindowInterface());
  EXPECT_EQ(refusing_.lastContext, 7);

  allowing_.calls.clear();
  refusing_.calls.clear();
  ASSERT_TRUE(layout.restore(8));
  // The allowing plug made the window restored into; its old window was closed.
  ASSERT_NE(made_, nullptr);
  EXPECT_EQ(allowing_.lastContext, 8);
  EXPECT_TRUE(made_->isVisible());
  EXPECT_EQ(made_->getPosition().x, allowedAt.x);
  EXPECT_EQ(made_->getPosition().y, allowedAt.y);
  EXPECT_FALSE(allowed_->isVisible());
  // The refusing plug's window stays open and nothing is made for it.
  EXPECT_TRUE(refused_->isVisible());
  for (const std::string& call : refusing_.calls) EXPECT_NE(call, "create");
  EXPECT_EQ(made_->getRefCount(), 1) << "still the plug's alone";
  CmTextBase::setCaseSensitiveDefault(wasCaseSensitive);
}

TEST_F(PlugWindowLayouts, APlugThatMakesNoWindowLeavesItsStateUnrestored) {
  allowed_ = openWindow("PlugAllow", URect(60, 70, 260, 170));
  UWindowLayout layout;
  ASSERT_TRUE(layout.capture(0));
  ASSERT_EQ(layout.getStateCount(), 1);

  allowing_.maker = nullptr;
  ASSERT_TRUE(layout.restore(0));
  EXPECT_EQ(made_, nullptr);
  EXPECT_EQ(allowing_.calls.back(), "create");
  EXPECT_FALSE(allowed_->isVisible()) << "closed for the layout, and nothing restored";
}

// The manager's own layouts: captured with its context, restored by activating the layout (with
// context 0), and one plug window restored from a layout into the window the plug gives back.
TEST_F(PlugWindowLayouts, TheManagersLayoutsCaptureAndRestorePlugWindows) {
  UWindowManager* windows = UWindowManager::getInstance();
  windows->setContext(11);
  allowed_ = openWindow("PlugAllow", URect(60, 70, 260, 170));
  refused_ = openWindow("PlugRefuse", URect(300, 80, 500, 180));
  const UPoint allowedAt = allowed_->getPosition();

  const int n = windows->newLayout(false);
  ASSERT_GE(n, 0);
  EXPECT_EQ(allowing_.lastContext, 11);
  EXPECT_EQ(refusing_.lastContext, 11);
  UWindowLayout* layout = windows->getLayout(n);
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->getStateCount(), 1);

  ASSERT_TRUE(windows->activateLayout(n));
  ASSERT_NE(made_, nullptr);
  EXPECT_EQ(allowing_.lastContext, 0);
  EXPECT_TRUE(made_->isVisible());
  EXPECT_EQ(made_->getPosition().x, allowedAt.x);
  EXPECT_EQ(made_->getPosition().y, allowedAt.y);
  EXPECT_FALSE(allowed_->isVisible());
  EXPECT_TRUE(refused_->isVisible());

  // The plug gives back the window it already has: the layout's state goes into it.
  made_->moveTo(UPoint(400, 300));
  UWindow* existing = made_;
  allowing_.maker = [existing] { return static_cast<FUnknown*>(existing->getWindowInterface()); };
  EXPECT_TRUE(windows->restoreWindowFromLayout(existing, layout));
  EXPECT_EQ(allowing_.lastContext, 11);
  EXPECT_EQ(existing->getPosition().x, allowedAt.x);
  EXPECT_EQ(existing->getPosition().y, allowedAt.y);
  EXPECT_TRUE(existing->isVisible());

  EXPECT_TRUE(windows->removeLayout(n));
  windows->setContext(0);
}

}  // namespace plug_window_layout_tests
