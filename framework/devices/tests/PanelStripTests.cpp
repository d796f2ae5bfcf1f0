// The panel strip: one button per device panel in list order, a press opens that panel, and
// the strip sits at the screen's right edge.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/controls/DialogControl.h"
#include "framework/base/Dependencies.h"
#include "framework/devices/PanelStrip.h"
#include "framework/devices/Registration.h"
#include "framework/devices/Studio.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace panel_strip_tests {

using namespace window_test_support;

// A panel list held in memory that notes each opened index. The names are returned as pointers
// into names_, so the list must outlive their use, and an index is not checked against the range.
class Panels : public PPanelList {
 public:
  explicit Panels(std::vector<std::string> names) : names_(std::move(names)) {}
  int32_t countPanels() override { return int32_t(names_.size()); }
  const char* getPanelName(int32_t index) override { return names_[size_t(index)].c_str(); }
  void openPanel(int32_t index) override { opened.push_back(index); }
  std::vector<int32_t> opened;

 private:
  std::vector<std::string> names_;
};

std::vector<UTextButton*> buttonsOf(UView* root) {
  std::vector<UTextButton*> found;
  root->findDeepFirst(
      [](UView* view, void* out) {
        if (view->isKindOf("UTextButton"))
          static_cast<std::vector<UTextButton*>*>(out)->push_back(static_cast<UTextButton*>(view));
        // Returning false keeps the search going, so it visits the whole tree and collects each
        // button instead of stopping at the first.
        return false;
      },
      &found);
  return found;
}

class PanelStrips : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
  }
  void TearDown() override {
    // The controller was given a pointer to system_, so it is destroyed here while that member
    // still exists.
    controller_.reset();
    deletePlacement();
  }
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
};

TEST_F(PanelStrips, OneButtonPerPanelOpensThatPanel) {
  struct Case {
    std::vector<std::string> names;
    int press;  // -1: none
  };
  // The empty list must give a strip without buttons, and pressing 1 of three shows that the index
  // is passed on and not just the first panel opened.
  const Case cases[] = {{{}, -1}, {{"Mixer", "Drum Map", "Setup"}, 1}, {{"Only"}, 0}};
  for (const Case& c : cases) {
    Panels panels(c.names);
    auto* strip = new PPanelStrip(&panels);
    EXPECT_STREQ(strip->getClassName(), "PPanelStrip");
    EXPECT_TRUE(strip->isKindOf("UPanel"));
    const std::vector<UTextButton*> buttons = buttonsOf(strip);
    ASSERT_EQ(buttons.size(), c.names.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_STREQ(buttons[i]->getName().text(), c.names[i].c_str());
      // The tag carries the panel index as an offset from kFirstTag, so the order of the buttons
      // must match the list.
      EXPECT_EQ(buttons[i]->getTag(), PPanelStrip::kFirstTag + int32_t(i));
      EXPECT_EQ(buttons[i]->getWidth(), PPanelStrip::kButtonWidth);
    }
    if (c.press >= 0) {
      // Stands in for a mouse click by notifying the target of the button's value. For press 1 the
      // list must then hold exactly {1}.
      buttons[size_t(c.press)]->getValue()->updateTarget();
      EXPECT_EQ(panels.opened, std::vector<int32_t>{c.press});
    }
    RECT outer{};
    // Measures the real native window and not the view's own size, so a wrongly placed frame would
    // be noticed.
    GetWindowRect(HWND(strip->getNativeWindow()), &outer);
    const URect screen = UDesktop::getScreenRect();
    EXPECT_EQ(outer.right, screen.right) << "at the right edge";
    EXPECT_EQ(outer.top, screen.top + PPanelStrip::kTopOffset);
    strip->close();
    // This test created the strip and so gives up its own reference after closing; the studio
    // tests below only close theirs.
    strip->release();
  }
}

// The studio takes a plain function without any context of the test's own, so the opened index has
// to be passed back through a global.
int gStudioOpened = -1;
void openStudioPanel(PStudio&, int32_t index) { gStudioOpened = index; }

TEST_F(PanelStrips, TheStudioOpensAStripOverItsOwnPanels) {
  registerFrameworkDevices();
  FDependencies::instance();
  PStudio studio;
  studio.addPanel("Mixer", &openStudioPanel);
  studio.addPanel("Setup", &openStudioPanel);
  studio.openPanelStrip();
  UWindow* strip = studio.getPanelStrip();
  ASSERT_NE(strip, nullptr);
  EXPECT_STREQ(strip->getClassName(), "PPanelStrip");
  const std::vector<UTextButton*> buttons = buttonsOf(strip);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_STREQ(buttons[1]->getName().text(), "Setup");
  // Set back to -1 just before the press, so an older value cannot satisfy the check.
  gStudioOpened = -1;
  buttons[1]->getValue()->updateTarget();
  EXPECT_EQ(gStudioOpened, 1);
  strip->close();
}

TEST_F(PanelStrips, TheFactoryReopensTheStripThroughTheStudio) {
  registerFrameworkDevices();
  FDependencies::instance();
  PPanelStripFactory& factory = PPanelStripFactory::instance();
  EXPECT_EQ(&factory, &PPanelStripFactory::instance()) << "one instance";
  EXPECT_STREQ(factory.getFactoryID(), "PPanelStrip");
  // The factory has no strip of its own to fall back on: it needs a live studio, and the block
  // below limits the studio's life to the second half of the test.
  EXPECT_EQ(factory.createWindow(0), nullptr) << "no studio, no strip";
  {
    PStudio studio;
    studio.addPanel("Mixer", &openStudioPanel);
    UWindow* made = factory.createWindow(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, studio.getPanelStrip());
    EXPECT_TRUE(factory.isFactoryOf(made));
    EXPECT_EQ(factory.createWindow(0), made) << "the open strip again";
    // A plain UPanel is the base of the strip's class, so the factory must tell the derived class
    // from its base.
    auto* other = new UPanel(URect(10, 10, 100, 100), 0, "other");
    EXPECT_FALSE(factory.isFactoryOf(other));
    EXPECT_FALSE(factory.isFactoryOf(nullptr));
    other->release();
    made->close();
  }
}

}  // namespace panel_strip_tests
