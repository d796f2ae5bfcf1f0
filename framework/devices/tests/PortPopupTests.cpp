// A port value's own pop-up list end to end: an option menu near the bottom of the screen opens
// the matrix of ports; a click posted on a row inside the pop-up's loop chooses that port.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/app/OptionMenu.h"
#include "framework/base/Dependencies.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/devices/PortViews.h"
#include "framework/devices/tests/PortTestSupport.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/Registration.h"
#include "framework/lists/tests/PopupCellPress.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace port_popup_tests {

using port_test_support::Owner;
using port_test_support::TestPort;

// Once the pop-up runs, notes what it shows and posts one click on `row`.
struct PopupClock : controls_test_support::TurnClock {
  // openPopup() holds the test in a message loop that asks the controller's clock for the time, so
  // this is the chance to act from inside it. While row is -1, as in SetUp, nothing is tried; once
  // posted is true the click isn't repeated.
  uint32_t getTickCount() override {
    if (!posted && row >= 0) postClick();
    return TurnClock::getTickCount();
  }
  // Without an open matrix list, posted stays false and the next tick tries again. What the list
  // shows is noted before the press, because choosing a row ends the pop-up.
  void postClick() {
    auto* list = popup_cell_press::currentPopupList<UMatrixView>("UMatrixView");
    if (!list) return;
    seenRows = list->getRowCount();
    seenSelected = list->getFirstSelectedRow();
    seenScroll = (list->getMatrixFlags() & UMatrixView::kVerticalBar) != 0;
    seenHeight = list->getFrameRect().getHeight();
    seenRowHeight = list->getRowHeight();
    // Scrolling comes after the notes, and before the press, which needs a cell in view: row 21 of
    // 22 isn't there when the list opens shortened.
    list->makeCellVisible(0, row);
    posted = popup_cell_press::pressCell(*this, list, row);
  }
  int32_t row = -1;
  bool posted = false;
  int32_t seenRows = -1;
  int32_t seenSelected = -2;
  bool seenScroll = false;
  int32_t seenHeight = 0;
  int32_t seenRowHeight = 0;
};

class PortPopup : public ::testing::Test {
 protected:
  // The clock must be in the controller before a pop-up opens, since the click comes through it.
  // The panel is 60 high and ends 30 above the bottom of the screen, so a long list has no room
  // below the menu. input_ stays unregistered, so the registry offers just the ports of
  // addSockets().
  void SetUp() override {
    registerFrameworkLists();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&clock_);
    scheme_ = new UScheme;
    scheme_->setMetric(7, 16);
    UScheme::setCurrent(scheme_);
    const URect screen = UDesktop::getScreenRect();
    panel_ = new UPanel(URect(200, screen.bottom - 90, 520, screen.bottom - 30), UWindow::kCaption,
                        "ports");
    ASSERT_TRUE(panel_->open());
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
    input_ = new TestPort(nullptr, "Player In", true, "midi", "virtual");
  }
  // The panel closes while controller and scheme still exist. Changes are flushed before and after
  // unregistering and again at the end, so that none waits for a port that is gone. Ports drop
  // their connections before their release, so no peer stays linked to them.
  void TearDown() override {
    clock_.onTurn = nullptr;
    panel_->close();
    panel_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
    FDependencies::instance()->flushDeferred(nullptr);
    PPortRegistry& r = PPortRegistry::instance();
    while (r.getCount() > 0) r.unregisterPort(r.getPort(0));
    FDependencies::instance()->flushDeferred(nullptr);
    for (PPort* p : sockets_) {
      p->disconnectAll();
      p->release();
    }
    input_->disconnectAll();
    input_->release();
    FDependencies::instance()->flushDeferred(nullptr);
  }
  // One owner and one subtype put the ports into a single menu group, in the order added. The
  // names cap count at 20. sockets_ keeps the references that TearDown releases.
  void addSockets(int count) {
    static const char* const kNames[] = {"P01", "P02", "P03", "P04", "P05", "P06", "P07",
                                         "P08", "P09", "P10", "P11", "P12", "P13", "P14",
                                         "P15", "P16", "P17", "P18", "P19", "P20"};
    for (int i = 0; i < count && i < 20; ++i) {
      sockets_.push_back(new TestPort(&owner_, kNames[i], false, "midi", "system"));
      PPortRegistry::instance().registerPort(sockets_.back());
    }
  }
  // Opens the option menu's pop-up.
  bool openPopup(UOptionMenu* menu) { return menu->openPopup(); }

  PopupClock clock_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  UPanel* panel_ = nullptr;
  Owner owner_{"Keys"};
  TestPort* input_ = nullptr;
  std::vector<PPort*> sockets_;
};

TEST_F(PortPopup, AClickedRowBecomesTheChosenPort) {
  addSockets(3);
  auto* value = new PPortValue(input_, PPortFilter(PPortFilter::kBothKinds, "midi"));
  auto* menu = new UOptionMenu(URect(10, 10, 150, 30), UOptionMenu::kPopupSelect, value, "port", 0);
  panel_->addSubView(menu);
  clock_.row = 3;  // "Not Connected", separator, P01, P02
  // Returns once the pop-up has closed; the checks below read what the clock noted meanwhile.
  openPopup(menu);
  ASSERT_TRUE(clock_.posted) << "the pop-up ran";
  EXPECT_EQ(clock_.seenRows, 5);
  EXPECT_EQ(clock_.seenSelected, 2) << "the first unconnected port";
  EXPECT_FALSE(clock_.seenScroll);
  // Rows 2 to 4 are P01 to P03, so row 3 is sockets_[1]. The value holds the port's number, not
  // the row.
  EXPECT_EQ(value->getValue(), sockets_[1]->getNumber());
  EXPECT_EQ(value->getMenu()->countOwnItems(), 0) << "the menu is emptied after the pop-up";
  EXPECT_EQ(getCurrentPopupList(), nullptr);
  value->release();
}

TEST_F(PortPopup, MoreThanTwelveRowsNearTheBottomScroll) {
  addSockets(20);
  auto* value = new PPortValue(input_, PPortFilter(PPortFilter::kBothKinds, "midi"));
  auto* menu = new UOptionMenu(URect(10, 10, 150, 30), UOptionMenu::kPopupSelect, value, "port", 0);
  panel_->addSubView(menu);
  clock_.row = 21;  // the last port, scrolled into view
  openPopup(menu);
  ASSERT_TRUE(clock_.posted) << "the pop-up ran";
  // 20 ports after "Not Connected" and a separator; row 21 is therefore sockets_[21 - 2].
  EXPECT_EQ(clock_.seenRows, 22);
  EXPECT_TRUE(clock_.seenScroll);
  EXPECT_LT(clock_.seenHeight, 22 * clock_.seenRowHeight);
  EXPECT_EQ(value->getValue(), sockets_[19]->getNumber());
  value->release();
}

}  // namespace port_popup_tests
