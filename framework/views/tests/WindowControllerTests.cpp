// The window controller's values driving a panel and following it (Wine + Xvfb; the window
// state is read back from the native window).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "framework/base/Dependencies.h"
#include "framework/base/Uid.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/BaseView.h"
#include "framework/views/values/ControllerBase.h"
#include "framework/views/WindowController.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace window_controller_tests {

using namespace window_test_support;

// Holds one window controller for the whole test and the panels it controls one after another. The
// panels are kept in a list so that teardown can release them even when a check ends the test
// early.
class WindowControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    FDependencies::instance();
  }
  void TearDown() override {
    for (UWindow* w : windows_) {
      // The link to the window controller is cut before closing, so closing a panel no longer
      // involves it. The panels go before the UController, under which they were made.
      w->setController(nullptr);
      w->close();
      w->release();
    }
    controller_.reset();
    deletePlacement();
  }
  // A panel the window controller controls.
  UPanel* controlled(uint32_t style) {
    auto* p = new UPanel(URect(200, 200, 400, 350), UWindow::kCaption | style, "Controlled");
    windows_.push_back(p);
    p->setController(&windowController_);
    windowController_.setControlledObject(&windowController_);
    p->open();
    return p;
  }
  // Sets a value as a control does and lets the deferred change arrive.
  void press(const char* name, int32_t value) {
    UValue* v = windowController_.findValue(name);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(v, nullptr) << name;
    v->setValue(value);
    // The change is queued and not acted on at once, so without this flush the checks after a
    // press would see the old window state.
    FDependencies::instance()->flushDeferred(nullptr);
  }
  // Has no check for an unknown name, so it may be called only with a name the controller knows.
  int32_t valueOf(const char* name) { return windowController_.findValue(name)->getValue(); }

  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UWindowController windowController_;
  std::vector<UWindow*> windows_;
};

TEST_F(WindowControllers, TheFiveValuesAreFoundByTheirExactNames) {
  for (const char* name : {"window.minimize", "window.maximize", "window.close", "window.title",
                           "window.opacity"})
    EXPECT_NE(windowController_.findValue(name), nullptr) << name;
  // Names are compared exactly: other case, a trailing blank, a bare prefix, an empty name and
  // null each find nothing.
  for (const char* name :
       {"window.Close", "window.close ", "window", "", static_cast<const char*>(nullptr)})
    EXPECT_EQ(windowController_.findValue(name), nullptr);
  EXPECT_STREQ(windowController_.findValue("window.title")->getClassName(), "UStringValue");
  EXPECT_EQ(windowController_.findValue("window.opacity")->getMax(), 100);
  EXPECT_EQ(windowController_.getWindow(), nullptr) << "nothing controlled yet";

  // Components reach the values through the value owner.
  void* object = nullptr;
  ASSERT_EQ(windowController_.queryInterface(IValueOwner::kIid, &object), kResultOk);
  auto* owner = static_cast<IValueOwner*>(object);
  IValue* close = owner->getValueByName("window.close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(valueOfInterface(close), windowController_.findValue("window.close"));
  // Both interfaces came with a reference for the caller. The count of 1 afterwards shows that
  // both were given back.
  close->releaseThunk();
  owner->releaseThunk();
  EXPECT_EQ(windowController_.getRefCount(), 1);
}

TEST_F(WindowControllers, MaximizeWorksOnlyForMaximizableWindowsAndFallsBackToZero) {
  // Sizable alone is not enough to maximize. The value is set to 1, the window stays as it is, and
  // the value is put back to 0 so that a button bound to it would not stay down.
  UPanel* plain = controlled(UWindow::kSizable);
  press("window.maximize", 1);
  EXPECT_EQ(valueOf("window.maximize"), 0);
  EXPECT_FALSE(IsZoomed(plain->getNativeWindow()));
  // Frees the window controller from the first panel before it gets the next one, so later changes
  // reach only the new window.
  plain->setController(nullptr);

  UPanel* big = controlled(UWindow::kSizable | UWindow::kMaximizable);
  EXPECT_EQ(windowController_.getWindow(), big);
  press("window.maximize", 1);
  EXPECT_TRUE(IsZoomed(big->getNativeWindow()));
  EXPECT_EQ(valueOf("window.maximize"), 1);
  press("window.maximize", 0);
  EXPECT_FALSE(IsZoomed(big->getNativeWindow()));

  // The window's own maximizing reaches the value through the controller.
  big->maximize(true);
  // The way back from the window is deferred too, so the value is read only after a flush.
  FDependencies::instance()->flushDeferred(nullptr);
  EXPECT_EQ(valueOf("window.maximize"), 1);
}

TEST_F(WindowControllers, MinimizeAndCloseActWhenTheButtonIsReleased) {
  UPanel* p = controlled(UWindow::kMinimizable);
  FMessenger* messenger = FMessenger::instance();
  press("window.close", 1);
  EXPECT_FALSE(messenger->hasPendingMessages(static_cast<CmObject*>(p))) << "not on the press";
  press("window.close", 0);
  EXPECT_TRUE(messenger->hasPendingMessages(static_cast<CmObject*>(p)));
  // Releasing the button only posts a message; the panel closes once it is dispatched. The code
  // that handled the button has therefore returned before the window goes.
  messenger->dispatch();
  EXPECT_FALSE(p->isVisible()) << "the posted message closed it";

  UPanel* q = controlled(UWindow::kMinimizable);
  // Minimizing follows the same press and release, but acts at once on the release, with no
  // message to dispatch.
  press("window.minimize", 1);
  EXPECT_FALSE(IsIconic(q->getNativeWindow()));
  press("window.minimize", 0);
  EXPECT_TRUE(IsIconic(q->getNativeWindow()));
  q->setController(nullptr);

  // Without the style the window stays as it is.
  UPanel* fixed = controlled(0);
  press("window.minimize", 1);
  press("window.minimize", 0);
  EXPECT_FALSE(IsIconic(fixed->getNativeWindow()));
  EXPECT_TRUE(fixed->isVisible());
}

TEST_F(WindowControllers, OpacityNeedsTheStyleAndTheTitleFollowsTheWindow) {
  UPanel* fixed = controlled(0);
  // Without the style the request is ignored and the opacity stays at its full 1.0.
  press("window.opacity", 50);
  EXPECT_EQ(fixed->getOpacity(), 1.0f);
  fixed->setController(nullptr);

  UPanel* p = controlled(UWindow::kOpacityChangeable);
  // The value counts in percent, so 40 out of 100 becomes 0.4.
  press("window.opacity", 40);
  EXPECT_FLOAT_EQ(p->getOpacity(), 0.4f);
  // The layered style can be expected only where the system offers layered windows; elsewhere just
  // the stored opacity is checked.
  if (UWindow::layeredWindowsAvailable()) {
    EXPECT_TRUE(GetWindowLongPtrA(p->getNativeWindow(), GWL_EXSTYLE) & WS_EX_LAYERED);
  }

  p->setName("Renamed");
  CmText title;
  windowController_.findValue("window.title")->getText(title);
  EXPECT_STREQ(title.text(), "Renamed");
  FMessage other("MsgSomethingElse");
  // A message the window controller does not know is answered with 0.
  EXPECT_EQ(windowController_.notify(other), 0);
}

// Without a key of its own, a window is named after the base view it holds, and a plain base
// view after its controller's object.
TEST_F(WindowControllers, TheStateKeyFollowsTheBaseViewItHolds) {
  class MixerBase : public UBaseView {
   public:
    using UBaseView::UBaseView;
    // The window's key is taken from this name, so overriding it is enough to give windows holding
    // such a view a key apart from the plain base view's.
    const char* getClassName() const override { return "MixerBase"; }
  };
  struct Case {
    bool base;
    bool subclass;
    bool controller;
    const char* key;
  };
  // The rows show the order of choice. A base view of a derived class gives its class name even
  // when a controller is set; a plain one gives way to the controller's class name and keeps its
  // own only without a controller. Without a base view the window's class name is used.
  const Case cases[] = {
      {false, false, false, "UPanel"},
      {true, true, true, "MixerBase"},
      {true, false, true, "FController"},
      {true, false, false, "UBaseView"},
  };
  for (const Case& c : cases) {
    auto* window = new UPanel(URect(0, 0, 200, 100), UWindow::kCaption, "Keyed");
    FController controller;
    if (c.controller) window->setController(&controller);
    if (c.base)
      window->addSubView(c.subclass ? new MixerBase(URect(0, 0, 50, 50))
                                    : new UBaseView(URect(0, 0, 50, 50)));
    CmText key;
    window->getStateKey(key);
    EXPECT_STREQ(key.text(), c.key);
    window->setStateKey("Own");
    window->getStateKey(key);
    EXPECT_STREQ(key.text(), "Own") << "a key of its own wins";
    // The controller lives only for this round of the loop, so the window lets go of it first.
    window->setController(nullptr);
    window->release();
  }
}

}  // namespace window_controller_tests
