/*
 * Checks views that show one of several panes and the strip of tabs that switches between them.
 * The fixture installs a scheme and a measuring device with known sizes, so tab widths can be
 * worked out by hand. Pane sub-views record the "SetActivePane" messages sent to them, and an
 * optional integer value links the active index to the outside: a change on either side has to
 * reach the other. Layout needs a shown window, so tests that compare rectangles open the panel
 * before adding the view, while switching and ownership are also tested on views that stand alone.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/io/Message.h"
#include "framework/lists/MultiPane.h"
#include "framework/lists/Registration.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace multi_pane_tests {

using controls_test_support::FixedAdvanceDevice;
using namespace window_test_support;

// The fixture writes this height into its scheme, so the strip and the content edge are compared
// with the same number.
constexpr int32_t kTabHeight = 16;

// A pane that records the "SetActivePane" messages it receives.
class Pane : public UView {
 public:
  explicit Pane(const char* name) : UView(URect(0, 0, 60, 40), name) {}
  int notify(FMessage& message) override {
    // Returning 0 reports any other message as not handled, and it is not recorded.
    if (!message.isName("SetActivePane")) return 0;
    Heard heard;
    heard.index = int(message.getInt64("Index"));
    // A missing attribute is stored as -1, which keeps it apart from one that is present with the
    // value 0.
    heard.onAttach = message.hasAttribute("onAttach") ? int(message.getInt64("onAttach")) : -1;
    heard.view = message.getObject("View");
    messages.push_back(heard);
    return 1;
  }
  struct Heard {
    int index = 0;
    int onAttach = -1;
    CmObject* view = nullptr;
  };
  std::vector<Heard> messages;
};

// Opening the panel is left to the tests, since some of them need views outside a shown window.
// The scheme and the measuring device are installed globally, so TearDown must take both out again
// for the tests that follow.
class PaneViews : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    // The metrics are changed in a copy, so the application's scheme keeps its own values.
    scheme_ = new UScheme(*UScheme::getApplicationScheme());
    scheme_->setMetric(12, kTabHeight);
    scheme_->setMetric(14, 2);
    UScheme::setCurrent(scheme_);
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
    panel_ = new UPanel(URect(200, 200, 600, 420), UWindow::kCaption, "panes");
  }
  void TearDown() override {
    panel_->close();
    panel_->release();
    // The device is taken out of use before it is released, so no global pointer to a freed object
    // remains. The scheme below follows the same order.
    setMeasuringDevice(nullptr);
    measure_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    deletePlacement();
  }
  // Three panes named by seven characters (42 pixels in the fixed-advance font).
  std::vector<Pane*> addPanes(UPaneStrip& view, int count = 3) {
    // There are four names, so count must not be above four.
    static const char* const names[] = {"Seven-1", "Seven-2", "Seven-3", "Seven-4"};
    std::vector<Pane*> panes;
    for (int i = 0; i < count; ++i) {
      panes.push_back(new Pane(names[i]));
      // The view holds the pane from here on. The returned pointers are plain ones and stay good
      // just as long as somebody holds the panes.
      view.addSubView(panes.back());
    }
    return panes;
  }
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  FixedAdvanceDevice* measure_ = nullptr;
  UPanel* panel_ = nullptr;
};

TEST_F(PaneViews, TabsTakeTheWidestNameUntilTheyNoLongerFitThenShareTheWidth) {
  struct Case {
    int32_t width;
    int32_t fixed;
    int32_t tab;
  };
  // The widest name takes 42 pixels and the tab adds 18, which gives 60. Three such tabs need 180,
  // so they fit into 300 but not into 100, where each gets 100 / 3 = 33. A fixed width of 50 needs
  // 150: it holds in 300 and shrinks to 30 in 90.
  const Case cases[] = {{300, 0, 42 + 18}, {100, 0, 100 / 3}, {300, 50, 50}, {90, 50, 30}};
  ASSERT_TRUE(panel_->open());
  for (const Case& c : cases) {
    // Width and fixed width are packed into one number for the failure text, for example 300050
    // for 300 and 50.
    SCOPED_TRACE(c.width * 1000 + c.fixed);
    auto* view = new UMultiPane(URect(0, 0, c.width, 80), UPaneStrip::kTabsTop);
    view->setFixedTabWidth(c.fixed);
    addPanes(*view);
    EXPECT_EQ(view->getTabWidth(), 0) << "no layout outside a shown window";
    panel_->addSubView(view);
    EXPECT_EQ(view->getTabWidth(), c.tab);
    // With a frame the first tab starts 6 pixels from the left, so tab 1 of the first case starts
    // at 66. The views with kHideFrame below start at 0.
    EXPECT_EQ(view->getTabRect(1).left, 6 + c.tab);
    EXPECT_EQ(view->getTabRect(1).bottom, kTabHeight);
    EXPECT_EQ(view->getBounds().top, kTabHeight) << "the content lies below the strip";
    panel_->removeSubView(view);
  }
  auto* bottom = new UMultiPane(URect(0, 0, 200, 80), UPaneStrip::kTabsBottom | UPaneStrip::kHideFrame);
  addPanes(*bottom);
  panel_->addSubView(bottom);
  EXPECT_EQ(bottom->getTabStrip().left, 0);
  // A strip at the bottom of a view 80 high covers 64 to 80, and the content ends where it begins.
  EXPECT_EQ(bottom->getTabStrip().top, 80 - kTabHeight);
  EXPECT_EQ(bottom->getBounds().bottom, 80 - kTabHeight);
  auto* tabs = new UTabView(URect(0, 100, 90, 120), UPaneStrip::kHideFrame);
  addPanes(*tabs);
  panel_->addSubView(tabs);
  EXPECT_EQ(tabs->getTabWidth(), 30);
  EXPECT_EQ(tabs->getTabRect(2).left, 60);
}

TEST_F(PaneViews, CtrlTabStepsThroughThePanesAndWrapsBothWays) {
  UMultiPane view(URect(0, 0, 200, 100), UPaneStrip::kTabsTop);
  std::vector<Pane*> panes = addPanes(view);
  ASSERT_EQ(view.getActivePane(), 0);
  EXPECT_EQ(view.getFirstSubView(), panes[0]);
  EXPECT_TRUE(view.wantsFocus()) << "focusable for the keys";
  // Key number 2 is Tab, as the assertion on the key name confirms. Ctrl+Shift steps back, so from
  // pane 0 it wraps to pane 2, and Ctrl alone then wraps from 2 to 0.
  const UKeyCode back(0, 2, UKeyCode::kCtrl | UKeyCode::kShift);
  const UKeyCode next(0, 2, UKeyCode::kCtrl);
  ASSERT_STREQ(UKeyCode::getKeyName(2), "Tab");
  EXPECT_TRUE(view.onKeyDown(back));
  EXPECT_EQ(view.getActivePane(), 2);
  EXPECT_EQ(view.getFirstSubView(), panes[2]);
  EXPECT_EQ(view.getSubViewCount(), 1) << "only the active pane is shown";
  EXPECT_TRUE(view.onKeyDown(next));
  EXPECT_EQ(view.getActivePane(), 0);
  EXPECT_TRUE(view.onKeyDown(next));
  EXPECT_EQ(view.getActivePane(), 1);
  EXPECT_FALSE(view.onKeyDown(UKeyCode(0, 2, 0))) << "a plain Tab is not the view's";
  UMultiPane empty(URect(0, 0, 200, 100), 0);
  EXPECT_FALSE(empty.onKeyDown(next)) << "nothing to switch to";
}

TEST_F(PaneViews, RespectValueShowsTheValuesPaneWhenAttachedAndTellsIt) {
  // The range starts as 0 to 1, too small for three panes. Adding them must raise the maximum to
  // 2, or the last pane could not be chosen through the value.
  auto* value = new UIntValue(0, 1);
  value->setValue(1);
  auto* view = new UMultiPane(URect(0, 0, 200, 100), UPaneStrip::kTabsTop | UPaneStrip::kRespectValue);
  view->setValue(value);
  std::vector<Pane*> panes = addPanes(*view);
  EXPECT_EQ(value->getMax(), 2) << "the maximum covers the panes";
  EXPECT_EQ(view->getSubViewCount(), 0) << "adding does not select pane 0";
  // The view is in no window yet. The value set here takes effect when the view is attached below.
  value->setValue(2);
  ASSERT_TRUE(panel_->open());
  panel_->addSubView(view);
  EXPECT_EQ(view->getActivePane(), 2);
  EXPECT_EQ(view->getFirstSubView(), panes[2]);
  // At least two messages are asked for, and just the first and the last are compared: the last
  // must carry onAttach, which tells the pane that the window is there.
  ASSERT_GE(panes[2]->messages.size(), 2u);
  EXPECT_EQ(panes[2]->messages[0].index, 2);
  EXPECT_EQ(panes[2]->messages[0].view, panes[2]);
  EXPECT_EQ(panes[2]->messages.back().index, 2);
  EXPECT_EQ(panes[2]->messages.back().onAttach, 1);
  EXPECT_TRUE(panes[0]->messages.empty());
  // The value moves the view, the view moves the value.
  value->setValue(0);
  // The change is handed over by a direct call, so the check does not depend on when dependents
  // are told.
  view->update(value, UValue::kHintChanged);
  EXPECT_EQ(view->getFirstSubView(), panes[0]);
  view->setActivePane(1);
  EXPECT_EQ(value->getValue(), 1);
  panel_->removeSubView(view);
  value->release();
}

TEST_F(PaneViews, RemovingTheActivePaneShowsTheFirstAndHandsTheReferenceBack) {
  UMultiPane view(URect(0, 0, 200, 100), 0);
  std::vector<Pane*> panes = addPanes(view);
  view.setActivePane(2);
  // The returned reference keeps the pane alive after the view has let go of it, which the checks
  // on panes[2] below rely on.
  CmRef<UView> taken = view.takeSubView(panes[2]);
  EXPECT_EQ(taken.get(), panes[2]);
  EXPECT_EQ(view.getPaneCount(), 2);
  EXPECT_EQ(view.getActivePane(), 0);
  EXPECT_EQ(view.getFirstSubView(), panes[0]);
  EXPECT_EQ(panes[2]->getParent(), nullptr);
  EXPECT_EQ(panes[2]->getRefCount(), 1) << "the caller holds the removed pane";
  // This drops the last reference, so panes[2] must not be used from here on.
  taken.reset();
  EXPECT_TRUE(view.removeSubView(panes[1]));
  EXPECT_EQ(view.getPaneCount(), 1);
  view.setActivePane(7);
  EXPECT_EQ(view.getSubViewCount(), 0) << "an index without a pane shows nothing";
  EXPECT_EQ(view.getActivePane(), 7);
}

TEST_F(PaneViews, TabClicksActivateTheirPaneUnlessTheValueIsDisabled) {
  ASSERT_TRUE(panel_->open());
  auto* value = new UIntValue(0, 2);
  auto* pane = new UMultiPane(URect(0, 0, 300, 100), UPaneStrip::kTabsTop);
  auto* tabs = new UTabView(URect(0, 120, 300, 150), UPaneStrip::kHideFrame);
  // Both views share one value, so a click in the tab view can drive the pane view without either
  // knowing the other.
  pane->setValue(value);
  tabs->setValue(value);
  addPanes(*pane);
  addPanes(*tabs);
  panel_->addSubView(pane);
  panel_->addSubView(tabs);
  const URect third = tabs->getTabRect(2);
  const UPoint onThird(third.left + 2, third.top + 2);
  value->setEnabled(false);
  EXPECT_TRUE(tabs->onMouseDown(onThird)) << "handled, but ignored";
  EXPECT_EQ(tabs->getActivePane(), 0);
  EXPECT_EQ(value->getValue(), 0);
  value->setEnabled(true);
  EXPECT_TRUE(tabs->onMouseDown(onThird));
  EXPECT_EQ(tabs->getActivePane(), 2);
  EXPECT_EQ(value->getValue(), 2);
  pane->update(value, UValue::kHintChanged);
  EXPECT_EQ(pane->getActivePane(), 2) << "the pane view follows the tab view's value";
  // Three tabs of 60 pixels starting at 0 end at 180, so x 299 hits none and the press is not
  // handled.
  EXPECT_FALSE(tabs->onMouseDown(UPoint(299, 2))) << "beside every tab";
  const URect first = pane->getTabRect(0);
  EXPECT_TRUE(pane->onFrameClick(UPoint(first.left + 1, first.top + 1)));
  EXPECT_EQ(pane->getActivePane(), 0);
  panel_->removeSubView(pane);
  panel_->removeSubView(tabs);
  value->release();
}

TEST_F(PaneViews, ACopyHoldsItsOwnPanesAndValueAndOutlivesItsSource) {
  auto* value = new UIntValue(0, 2);
  auto* source = new UMultiPane(URect(0, 0, 200, 100), UPaneStrip::kTabsTop);
  source->setValue(value);
  std::vector<Pane*> panes = addPanes(*source);
  // The counts are taken just before cloning, so the checks measure what the copy adds, whatever
  // the views held before.
  const int valueHeld = value->getRefCount();
  const int paneHeld = panes[1]->getRefCount();
  auto* copy = static_cast<UMultiPane*>(source->clone());
  EXPECT_EQ(value->getRefCount(), valueHeld + 1) << "the copy holds its own reference";
  EXPECT_EQ(panes[1]->getRefCount(), paneHeld + 1);
  source->release();
  ASSERT_EQ(copy->getPaneCount(), 3);
  EXPECT_EQ(copy->getPane(1), panes[1]);
  EXPECT_STREQ(copy->getPane(1)->getName().text(), "Seven-2") << "the panes are still alive";
  // An immediate value tells its dependents within setValue, so no separate delivery is needed
  // before the copy is checked.
  value->setImmediate(true);
  value->setValue(2);  // the copy hears it as the value's dependant
  EXPECT_EQ(copy->getActivePane(), 2);
  EXPECT_EQ(copy->getFirstSubView(), panes[2]);
  EXPECT_EQ(copy->release(), 0);
  EXPECT_EQ(value->release(), 0) << "the copy gave its value reference back";
}

TEST_F(PaneViews, TheFactoryMakesAPaneViewOrATabViewByTheHideFrameStyle) {
  // Registration must come first, because the factory finds the classes by name.
  registerFrameworkLists();
  auto* value = new UIntValue(0, 4);
  value->setValue(3);
  struct Case {
    const char* className;
    int32_t style;
    int32_t tabWidth;
  };
  const Case cases[] = {{"UMultiPane", 0x1, 0}, {"UTabView", 0x8 | 0x20, 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    UIViewMaking making;
    making.className = c.className;
    making.rect = URect(0, 0, 200, 100);
    making.style = c.style;
    making.title = "tabs";
    making.value = value;
    making.number = c.tabWidth;
    UView* made = makeViewByName(making);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getClassName(), c.className);
    auto* strip = static_cast<UPaneStrip*>(made);
    EXPECT_EQ(strip->getValue(), value);
    EXPECT_STREQ(made->getName().text(), "tabs");
    EXPECT_EQ(strip->getStyle(), c.style);
    if (c.style & 0x20) {
      // The tab view has no panes here, yet it keeps the index 3 that the value gave it.
      EXPECT_EQ(strip->getActivePane(), 3) << "the value chose the tab";
    }
    made->release();
  }
  EXPECT_EQ(value->release(), 0);
}

}  // namespace multi_pane_tests
