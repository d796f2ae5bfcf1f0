// The string pick list end to end: a "popupselect" option menu and a combo box open a real
// string list in a pop-up; a click posted on a row inside the pop-up's loop chooses it.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "framework/app/ComboBox.h"
#include "framework/app/OptionMenu.h"
#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/Registration.h"
#include "framework/lists/StringList.h"
#include "framework/lists/StringListComponent.h"
#include "framework/lists/tests/PopupCellPress.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace pick_list_tests {

// Once a pick list runs, posts one click on `row` of its string list, held for a few turns.
struct PickClock : controls_test_support::TurnClock {
  // The tick count is the polling hook: while no click has been posted and a row is set, each call
  // tries again, so the click goes out on the first call that finds the list running.
  uint32_t getTickCount() override {
    if (!posted && row >= 0) postClick();
    return TurnClock::getTickCount();
  }
  // Returns without setting `posted` when there is no running list or the cell is not shown, so
  // the next tick retries. Row count and selection are recorded before the press, because the
  // choice ends the pop-up.
  void postClick() {
    auto* list = popup_cell_press::currentPopupList<UStringList>("UStringList");
    URect cell;
    if (!list || !list->getCellRect(0, row, cell)) return;
    seenRows = list->getCount();
    seenSelected = list->getSelectedRow();
    posted = popup_cell_press::pressCell(*this, list, row);
  }
  // -1 means no click; a test sets the row before it opens the pop-up.
  int32_t row = -1;
  bool posted = false;
  int32_t seenRows = -1;
  // Starts at a value the tests do not expect, so a click that was never tried fails the check.
  int32_t seenSelected = -2;
};

class PickLists : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkLists();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&clock_);
    scheme_ = new UScheme;
    scheme_->setMetric(7, 16);
    UScheme::setCurrent(scheme_);
    panel_ = new UPanel(URect(200, 200, 520, 440), UWindow::kCaption, "picks");
    // A failed ASSERT here skips the test body, but TearDown still runs.
    ASSERT_TRUE(panel_->open());
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  // The script left by pressCell is dropped first. The panel goes while its controller still
  // exists, and the current scheme is cleared before the release so the global does not point at a
  // scheme given up here.
  void TearDown() override {
    clock_.onTurn = nullptr;
    panel_->close();
    panel_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
    FDependencies::instance()->flushDeferred(nullptr);
  }
  PickClock clock_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  UPanel* panel_ = nullptr;
};

// The range 2 to 5 gives four rows. The value 3 sits at row 3 - 2 = 1, and a click on row 0 yields
// 2.
TEST_F(PickLists, APopupSelectOptionMenuChoosesFromARealStringList) {
  ASSERT_NE(getPickListMaker(), nullptr) << "the lists library installs the maker";
  auto* value = new UIntValue(2, 5);
  value->setValue(3);
  auto* menu = new UOptionMenu(URect(10, 10, 150, 30), UOptionMenu::kPopupSelect, value, "menu", 0);
  panel_->addSubView(menu);
  clock_.row = 0;
  // The pop-up runs its own loop inside this call, so the row must be set beforehand and the
  // results can be read as soon as it returns.
  EXPECT_TRUE(menu->openPopup());
  EXPECT_TRUE(clock_.posted) << "the pick list ran";
  EXPECT_EQ(clock_.seenRows, 4);
  EXPECT_EQ(clock_.seenSelected, 1) << "the current value's row is selected";
  EXPECT_EQ(value->getValue(), 2) << "row 0 is the minimum";
  EXPECT_EQ(getCurrentPopupList(), nullptr);
  value->release();
}

// Row 2 of the range 2 to 5 is 2 + 2 = 4. showList returns the row index, while the list value and
// the text field take the chosen number.
TEST_F(PickLists, AComboBoxChoosesFromARealStringList) {
  auto* text = new UStringValue("start");
  auto* list = new UIntValue(2, 5);
  list->setValue(3);
  auto* box = new UComboBox(URect(10, 10, 160, 30), 0, text, list, "field", 0);
  panel_->addSubView(box);
  clock_.row = 2;
  EXPECT_EQ(box->showList(), 2);
  EXPECT_TRUE(clock_.posted);
  EXPECT_EQ(clock_.seenRows, 4);
  EXPECT_EQ(list->getValue(), 4);
  CmText shown;
  text->getText(shown);
  EXPECT_STREQ(shown.text(), "4");
  text->release();
  list->release();
}

TEST_F(PickLists, TheStringListWindowComponentIsMadeByItsClassId) {
  runDeferredRegistrations();
  FUnknown* made = createHostObject(UStringListComponent::kClassId);
  ASSERT_NE(made, nullptr);
  void* object = nullptr;
  ASSERT_EQ(made->queryInterface(IStringListWindow::kIid, &object), kResultOk);
  // The interface pointer from queryInterface holds its own reference, so the object survives this
  // release.
  made->releaseThunk();
  auto* window = static_cast<IStringListWindow*>(object);
  EXPECT_EQ(window->getCount(), 0);
  // Before open, the calls that need a window answer kNotOpen, while getCount simply reports 0.
  EXPECT_EQ(window->addString("early"), IStringListWindow::kNotOpen);
  EXPECT_EQ(window->clear(), IStringListWindow::kNotOpen);
  EXPECT_EQ(window->show(1), IStringListWindow::kNotOpen);
  EXPECT_EQ(window->open("Lines"), kResultOk);
  // A second open is refused with kResultFalse, and the window already there goes on working.
  EXPECT_EQ(window->open("Again"), kResultFalse);
  EXPECT_EQ(window->addString("one"), kResultOk);
  EXPECT_EQ(window->addString("two"), kResultOk);
  EXPECT_EQ(window->getCount(), 2);
  EXPECT_EQ(window->show(1), kResultOk);
  auto* component = static_cast<UStringListComponent*>(window);
  ASSERT_NE(component->getWindow(), nullptr);
  EXPECT_TRUE(component->getWindow()->isVisible());
  // The list stops short of the window's right edge by scheme metric 0.
  EXPECT_EQ(component->getList()->getFrameRect().right, component->getWindow()->getWidth() - scheme_->getMetric(0));
  EXPECT_EQ(window->clear(), kResultOk);
  EXPECT_EQ(window->getCount(), 0);
  EXPECT_EQ(window->releaseThunk(), 0u) << "the last release closes the window";
}

}  // namespace pick_list_tests
