// Colour-set popups, the colour-set strip and the grid popup menu in shown windows under posted
// input and a scripted system: highlights, labels and frames read back by state and pixels, the
// choices they set, drawing by pixels and creation by name.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/ColorPopups.h"
#include "framework/app/Registration.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/Registration.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/io/Message.h"
#include "framework/skin/ColorSet.h"
#include "framework/skin/tests/ViewDibRig.h"
#include "framework/views/Bitmap.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace color_popup_tests {

using namespace window_test_support;

// Answers the option menu's native pop-up by position and counts its items.
class ItemSeam : public FModalSeam {
 public:
  // Records the item count before choosing, so a menu that opens leaves an entry even when nothing
  // is picked. A position outside the menu answers 0, the native call's result for no choice;
  // otherwise the position is turned into the item's command id.
  int trackPopupMenu(void* menu, int, int, uint32_t, void*) override {
    HMENU native = static_cast<HMENU>(menu);
    const int count = GetMenuItemCount(native);
    shown.push_back(count);
    if (choose < 0 || choose >= count) return 0;
    return int(GetMenuItemID(native, choose));
  }
  std::vector<int> shown;
  int choose = -1;  // the position chosen, -1 for none
};

// Counts what the target is told.
class Told : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++count; }
  int count = 0;
};

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

UColorSet* makeSet() {
  auto* set = new UColorSet("Track");
  // Index 99 lies past the end and so appends: Red is entry 0, Green 1 and Blue 2, the numbers the
  // tests rely on. The caller owns the set.
  set->insertColor("Red", UColor::UColorFromRGB(kRed), 99);
  set->insertColor("Green", UColor::UColorFromRGB(kGreen), 99);
  set->insertColor("Blue", UColor::UColorFromRGB(kBlue), 99);
  return set;
}

uint32_t predefined(int i) { return UColor::UColorPredefined(i).toRGB(); }

constexpr int32_t kCell = 22, kCellHeight = 16;

// The screen colour of each pixel of a window's client area.
struct Capture {
  // An empty capture fails both frame checks and matches no colour, so a screen read that failed
  // cannot pass a test.
  Capture() = default;
  Capture(HWND native, int32_t w, int32_t h)
      : width(w), pixels(window_test_support::captureWindow(native, 0, 0, w, h)) {}
  uint32_t at(int32_t x, int32_t y) const {
    // Pixels lie row by row. Only the end of the buffer is checked: with a width of 88, x = 88 in
    // row 0 reads the first pixel of row 1, so callers must keep x below the width.
    const size_t i = size_t(y * width + x);
    return i < pixels.size() ? pixels[i] : 0xDEADBEEF;
  }
  // Every pixel of the 2-pixel ring just inside the rectangle is black.
  bool framed(const URect& r) const {
    if (pixels.empty()) return false;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        // Right and bottom are exclusive. For a 22 by 16 cell at the origin the ring is x 0, 1,
        // 20, 21 and y 0, 1, 14, 15.
        const bool ring = x < r.left + 2 || y < r.top + 2 || x >= r.right - 2 || y >= r.bottom - 2;
        if (ring && at(x, y) != 0) return false;
      }
    return true;
  }
  // No pixel of the rectangle's outer ring is black.
  bool unframed(const URect& r) const {
    if (pixels.empty()) return false;
    // The outermost pixels are enough, since a frame starts at the cell's edge. This works only
    // while the cell's own colour is not black.
    for (int32_t x = r.left; x < r.right; ++x)
      if (at(x, r.top) == 0 || at(x, r.bottom - 1) == 0) return false;
    for (int32_t y = r.top; y < r.bottom; ++y)
      if (at(r.left, y) == 0 || at(r.right - 1, y) == 0) return false;
    return true;
  }
  int32_t width = 0;
  std::vector<uint32_t> pixels;
};

// What a step saw of the open strip.
struct StripState {
  // Starts at -2, because -1 is a real answer: no cell framed.
  int32_t highlight = -2;
  std::string label;
  Capture capture;
};

class Popups : public ::testing::Test {
 protected:
  // The scripted system and the menu seam are in place before the panel opens, so its first
  // messages already run under them.
  void SetUp() override {
    registerFrameworkControls();
    controller_ = makeController();
    controller_->setSystem(&system_);
    FModalSeam::install(&seam_);
    panel_ = new UPanel(URect(200, 200, 500, 420), UWindow::kCaption, "popups");
    ASSERT_TRUE(panel_->open());
    pump();
  }
  // The scripts are dropped first, because they may hold references to locals of a test body that
  // has ended. The seam and the system are uninstalled here because both are members that die with
  // the fixture.
  void TearDown() override {
    system_.onRead = nullptr;
    system_.onTurn = nullptr;
    set_->release();
    panel_->close();
    panel_->release();
    FModalSeam::install(nullptr);
    controller_->setSystem(nullptr);
    controller_.reset();
    deletePlacement();
  }
  void pump() {
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  template <class View>
  View* add(View* view) {
    // The tests never release a view added here; they keep the plain pointer only while the panel
    // holds the view.
    panel_->addSubView(view);
    return view;
  }
  UPoint screenOf(UView* view, int x, int y) {
    // The point is in the parent's coordinates, the same ones the view's rectangle is given in,
    // not relative to the view.
    UPoint p(x, y);
    view->getParent()->localToScreen(p);
    return p;
  }
  // A press posted at a local point of a view in the panel, taken before this returns; the
  // scripted system holds the button until a step or a turn script lets go.
  void postPress(UView* view, const UPoint& local) {
    UPoint at(local);
    view->localToScreen(at);
    // The scripted cursor moves to the same place as the message, so a loop that polls the
    // position agrees with the press.
    system_.cursor = at;
    POINT client{at.x, at.y};
    HWND native = HWND(panel_->getNativeWindow());
    ScreenToClient(native, &client);
    PostMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    MSG peek;
    // A popup's loop runs inside the dispatch of this press, so by the time the wait ends the
    // popup has opened, run its script and closed.
    pumpUntil(*controller_, [&] { return !PeekMessageA(&peek, native, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE); });
  }
  // Runs the steps one by one from the clock reads of the strip's loop, ten reads apart, while
  // a strip is open.
  void runStripSteps(std::vector<std::function<void(UPopupListWindow&, UColorStripView&)>> steps) {
    steps_ = std::move(steps);
    // Starting over from the first step lets one test open several strips, each with its own
    // script.
    next_ = 0;
    reads_ = 0;
    system_.onRead = [this](FakeSystem&) {
      UPopupListWindow* list = getCurrentPopupList();
      // Reads are counted only while a list is open and steps remain, so the first step runs at
      // the tenth read after the strip appears. The gap gives the strip time to act on what the
      // previous step changed.
      if (!list || next_ >= steps_.size() || ++reads_ % 10 != 0) return;
      for (int i = 0; i < list->getSubViewCount(); ++i)
        if (list->getSubView(i)->isKindOf("UColorStripView")) {
          // The index moves on before the step runs, so a clock read made from within a step
          // cannot start the same step again.
          steps_[next_++](*list, *static_cast<UColorStripView*>(list->getSubView(i)));
          return;
        }
    };
  }
  // The screen point of a strip cell's middle, or of a point below the row.
  static UPoint cellPoint(UColorStripView& strip, int32_t cell, int32_t below = 0) {
    // With 22 by 16 cells, cell 2 gives (55, 8); cell 1 with 4 below gives (33, 20), under the
    // row.
    UPoint p(cell * strip.getCellWidth() + strip.getCellWidth() / 2,
             below ? strip.getCellHeight() + below : strip.getCellHeight() / 2);
    return strip.localToScreen(p);
  }
  // A click on the strip at a screen point: posted, held for three turns.
  void clickStrip(UPopupListWindow& list, const UPoint& at) {
    // Cursor and button are set before the message is posted, so the strip finds the button down
    // when it handles the press.
    system_.cursor = at;
    system_.buttons = 1;
    int turns = 0;
    // The counter is captured by value and kept in the lambda, which outlives this call. The
    // button goes up on the fourth turn.
    system_.onTurn = [turns](FakeSystem& s) mutable {
      if (++turns > 3) s.buttons = 0;
    };
    POINT client{at.x, at.y};
    ScreenToClient(HWND(list.getNativeWindow()), &client);
    PostMessageA(HWND(list.getNativeWindow()), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  }
  static void postEscape(UPopupListWindow& list) {
    // The low word is the repeat count, 1, and the key's scan code goes in from bit 16, as a real
    // key press has it.
    PostMessageA(HWND(list.getNativeWindow()), WM_KEYDOWN, VK_ESCAPE, 1 | (MapVirtualKeyA(VK_ESCAPE, 0) << 16));
  }
  // Copies the state while the strip is open; the view may not be used once its loop has returned.
  StripState look(UColorStripView& strip) {
    StripState state;
    state.highlight = strip.getHighlight();
    state.label = strip.getLabel();
    state.capture = Capture(HWND(strip.getWindow()->getNativeWindow()), strip.getWidth(), strip.getHeight());
    return state;
  }

  controls_test_support::TurnClock system_;
  std::unique_ptr<UController> controller_;
  ItemSeam seam_;
  UPanel* panel_ = nullptr;
  UColorSet* set_ = makeSet();
  std::vector<std::function<void(UPopupListWindow&, UColorStripView&)>> steps_;
  size_t next_ = 0;
  int reads_ = 0;
};

TEST_F(Popups, AnOptionPopupOpensItsChoicesOnlyWhenEnabledAndHandlesTheClickEitherWay) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    auto* value = new UIntValue(0, 2);
    value->setEnabled(enabled);
    auto* popup = add(new UOptionPopup(URect(10, 10, 120, 30), 0, value, "", 0));
    seam_.shown.clear();
    // A value from 0 to 2 gives three items, so position 2 is the last one and sets the value to
    // 2.
    seam_.choose = 2;
    // The click counts as handled even when the control is disabled and no menu opens.
    EXPECT_TRUE(popup->onMouseDown(UPoint(2, 2)));
    EXPECT_EQ(seam_.shown, enabled ? std::vector<int>{3} : std::vector<int>{});
    EXPECT_EQ(value->getValue(), enabled ? 2 : 0);
    value->release();
  }
}

TEST_F(Popups, TheStripFramesTheCellUnderTheMouseAndNamesItBelow) {
  std::vector<StripState> seen;
  URect frame;
  runStripSteps({
      [&](UPopupListWindow& list, UColorStripView& strip) {
        frame = list.getFrameRect();
        seen.push_back(look(strip));  // nothing under the mouse yet
        // A new cursor position shows only in the next step's state, so each step looks first and
        // moves the mouse afterwards.
        system_.cursor = cellPoint(strip, 0);
      },
      [&](UPopupListWindow&, UColorStripView& strip) {
        seen.push_back(look(strip));
        system_.cursor = cellPoint(strip, 2);
      },
      [&](UPopupListWindow&, UColorStripView& strip) {
        seen.push_back(look(strip));
        system_.cursor = cellPoint(strip, 1, 4);  // on the label area
      },
      [&](UPopupListWindow&, UColorStripView& strip) { seen.push_back(look(strip)); },
      [&](UPopupListWindow& list, UColorStripView&) { postEscape(list); },
  });
  // The call returns only when the strip has closed, so the steps above run inside it and the
  // checks below read what they saved.
  EXPECT_EQ(showColorSetStrip(set_, UPoint(300, 300), UColor::UColorPredefined(7), 1, kCell,
                              kCellHeight, true),
            1)
      << "Escape keeps the current index";
  EXPECT_EQ(getCurrentPopupList(), nullptr);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(frame.left, 300);
  EXPECT_EQ(frame.top, 300);
  // The default colour has a cell of its own before the three entries: 4 cells of 22 pixels make
  // 88.
  EXPECT_EQ(frame.getWidth(), 4 * kCell) << "count + 1 cells";
  EXPECT_GT(frame.getHeight(), kCellHeight) << "the label area below the row";
  struct Expected {
    int32_t highlight;
    const char* label;
  };
  // Highlights are cells, not entries: cell 0 is the default colour, and cell 2 is entry 1, Green.
  // Off the cells the label falls back to the text for no change.
  const Expected expected[] = {{-1, "No Change"}, {0, "Default Color"}, {2, "Green"}, {-1, "No Change"}};
  const uint32_t colours[] = {predefined(7), kRed, kGreen, kBlue};
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].highlight, expected[i].highlight);
    EXPECT_EQ(seen[i].label, expected[i].label);
    const Capture& c = seen[i].capture;
    for (int32_t cell = 0; cell < 4; ++cell) {
      SCOPED_TRACE(cell);
      const URect r(cell * kCell, 0, (cell + 1) * kCell, kCellHeight);
      // The middle, 11 pixels across and 8 down, lies inside the 2-pixel frame, so the cell's
      // colour reads the same with and without a highlight.
      EXPECT_EQ(c.at(r.left + kCell / 2, kCellHeight / 2), colours[cell]);
      if (cell == expected[i].highlight)
        EXPECT_TRUE(c.framed(r)) << "a 2-pixel black frame";
      else
        EXPECT_TRUE(c.unframed(r));
    }
  }
  EXPECT_NE(seen[1].capture.pixels, seen[2].capture.pixels);
}

TEST_F(Popups, AClickOnAStripCellPicksItsEntry) {
  runStripSteps({
      [&](UPopupListWindow& list, UColorStripView& strip) { clickStrip(list, cellPoint(strip, 3)); },
  });
  // Cell 3 gives entry 2, because the default colour takes cell 0. The current index of -1 stands
  // for that default.
  EXPECT_EQ(showColorSetStrip(set_, UPoint(300, 300), UColor::UColorPredefined(7), -1, kCell,
                              kCellHeight, false),
            2);
  EXPECT_EQ(getCurrentPopupList(), nullptr);
}

TEST_F(Popups, AColourSetPopupOpensTheStripAtItsTopRightAndAPickSetsTheValue) {
  auto* value = new UIntValue(-1, 2);
  value->setValue(-1);
  Told told;
  // The target is attached after the starting value is set, so only changes made through the popup
  // are counted.
  value->setTarget(&told, 1, false);
  auto* popup = add(new UColorSetPopup(set_, URect(10, 20, 40, 38), 0, value));
  EXPECT_EQ(popup->getSelectedIndex(), -1);
  // An index of -1 shows the default colour, which is predefined colour 7 until another is set.
  EXPECT_EQ(popup->getColor().toRGB(), predefined(7));
  URect frame;
  int32_t cellHeight = 0;
  bool labels = true;
  runStripSteps({
      [&](UPopupListWindow& list, UColorStripView& strip) {
        frame = list.getFrameRect();
        cellHeight = strip.getCellHeight();
        labels = strip.hasLabels();
        clickStrip(list, cellPoint(strip, 3));  // the set's third colour
      },
  });
  postPress(popup, UPoint(3, 3));
  system_.buttons = 0;
  // The control spans 10 to 40 across and 20 to 38 down, so (40, 20) is its top right corner and
  // its height of 18 becomes the cell height.
  const UPoint corner = screenOf(popup, 40, 20);
  EXPECT_EQ(frame.left, corner.x);
  EXPECT_EQ(frame.top, corner.y);
  EXPECT_EQ(frame.getWidth(), 4 * UColorSetPopup::kStripCellWidth);
  EXPECT_EQ(cellHeight, 18) << "as high as the control";
  EXPECT_FALSE(labels);
  EXPECT_EQ(value->getValue(), 2);
  EXPECT_EQ(popup->getSelectedIndex(), 2);
  EXPECT_EQ(popup->getColor().toRGB(), kBlue);
  EXPECT_EQ(told.count, 1);
  // Lets the panel repaint before its pixels are read.
  pump();
  // The middle of the control in the panel's coordinates, away from its edges.
  UPoint inside(25, 29);
  popup->getParent()->localToWindow(inside);
  const std::vector<uint32_t> filled =
      captureWindow(HWND(panel_->getNativeWindow()), inside.x, inside.y, 1, 1);
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0], kBlue) << "the control shows the picked colour";

  runStripSteps({
      [&](UPopupListWindow& list, UColorStripView& strip) { clickStrip(list, cellPoint(strip, 0)); },
  });
  postPress(popup, UPoint(3, 3));
  system_.buttons = 0;
  EXPECT_EQ(value->getValue(), -1) << "back to the default colour";
  EXPECT_EQ(popup->getSelectedIndex(), -1);
  EXPECT_EQ(told.count, 2);
  // The value may outlive this body through the popup, while the target is a local, so the link is
  // cut first.
  value->setTarget(nullptr, 0, false);
  value->release();
}

TEST_F(Popups, EscapeAndAClickOutsideTheStripKeepTheValue) {
  auto* value = new UIntValue(-1, 2);
  value->setValue(1);
  Told told;
  value->setTarget(&told, 1, false);
  auto* popup = add(new UColorSetPopup(set_, URect(10, 20, 40, 38), 0, value));
  // The value is 1 already, so selecting entry 1 reports no change and the count stays at 0.
  popup->setSelectedIndex(1);
  const std::function<void(UPopupListWindow&, UColorStripView&)> endings[] = {
      [](UPopupListWindow& list, UColorStripView&) { postEscape(list); },
      // What a click on another window brings the strip: it loses the activation, then the
      // window under the click takes the press.
      [this](UPopupListWindow& list, UColorStripView&) {
        list.setCloseOnDeactivate(true);  // the hold let go
        PostMessageA(HWND(list.getNativeWindow()), WM_ACTIVATE, WA_INACTIVE,
                     LPARAM(panel_->getNativeWindow()));
        PostMessageA(HWND(panel_->getNativeWindow()), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150));
      },
  };
  for (const auto& ending : endings) {
    // Without this flag a press that opened nothing would pass too, since the value would stay at
    // 1 all the same.
    bool opened = false;
    runStripSteps({
        [&](UPopupListWindow&, UColorStripView& strip) {
          opened = true;
          system_.cursor = cellPoint(strip, 3);  // a cell is framed when the strip ends
        },
        [&](UPopupListWindow&, UColorStripView& strip) { EXPECT_EQ(strip.getHighlight(), 3); },
        ending,
    });
    postPress(popup, UPoint(3, 3));
    system_.buttons = 0;
    // Takes what is still queued for the panel, such as the press posted outside the strip, before
    // the next ending runs.
    pump();
    EXPECT_TRUE(opened);
    EXPECT_EQ(getCurrentPopupList(), nullptr);
    EXPECT_EQ(value->getValue(), 1);
    EXPECT_EQ(popup->getSelectedIndex(), 1);
    EXPECT_EQ(told.count, 0);
  }
  value->setTarget(nullptr, 0, false);
  value->release();
}

TEST_F(Popups, ClicksThatOpenNothingAreStillHandled) {
  auto* disabled = new UIntValue(-1, 2);
  disabled->setEnabled(false);
  auto* value = new UIntValue(-1, 2);
  UColorSetPopup* off = add(new UColorSetPopup(set_, URect(0, 0, 20, 20), 0, disabled));
  UColorSetPopup* noStrip =
      add(new UColorSetPopup(set_, URect(30, 0, 50, 20), UColorSetPopup::kNoStrip, value));
  bool opened = false;
  // If a strip did open, no step would end it; closing it here makes the test fail instead of
  // staying in the strip's loop.
  system_.onRead = [&opened](FakeSystem&) {
    if (getCurrentPopupList()) {
      opened = true;
      getCurrentPopupList()->close();
    }
  };
  postPress(noStrip, UPoint(1, 1));
  postPress(off, UPoint(1, 1));
  system_.buttons = 0;
  // The posted presses show that nothing opens; the direct calls show the answer, which a posted
  // message cannot return.
  EXPECT_TRUE(off->onMouseDown(UPoint(1, 1)));
  EXPECT_TRUE(noStrip->onMouseDown(UPoint(1, 1)));
  EXPECT_FALSE(opened);
  EXPECT_EQ(disabled->getValue(), -1);
  EXPECT_EQ(value->getValue(), -1);
  disabled->release();
  value->release();
}

TEST_F(Popups, TheIndexAndTheDefaultColourResetEachOther) {
  auto* value = new UIntValue(-1, 2);
  auto* popup = add(new UColorSetPopup(set_, URect(0, 0, 20, 20), 0, value));
  // Setting a default colour drops the selection to -1, so the popup shows the new colour at once.
  popup->setDefaultColor(UColor::UColorFromRGB(0x123456));
  EXPECT_EQ(popup->getSelectedIndex(), -1);
  EXPECT_EQ(popup->getColor().toRGB(), 0x123456u);
  popup->setSelectedIndex(1);
  EXPECT_EQ(popup->getColor().toRGB(), kGreen);
  // Selecting an entry puts the default back to predefined colour 7. Going back to -1 therefore
  // shows that colour, not the 0x123456 set earlier.
  EXPECT_EQ(popup->getDefaultColor().toRGB(), predefined(7));
  popup->setSelectedIndex(-1);
  EXPECT_EQ(popup->getColor().toRGB(), predefined(7));
  FMessage wheel("Wheel");
  EXPECT_NE(popup->notify(wheel), -1);
  auto* noWheel =
      add(new UColorSetPopup(set_, URect(0, 30, 20, 50), UColorSetPopup::kNoWheel, value));
  // With the no-wheel flag the message is answered with -1; without it the answer is something
  // else.
  EXPECT_EQ(noWheel->notify(wheel), -1);
  value->release();
}


TEST_F(Popups, APopupFillsItselfWithItsColourAndTheArrowContrasts) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t index;  // -2: the default colour set to dark blue
    bool enabled;
    uint32_t fill, arrow;  // 0xFFFFFF fill: nothing drawn
  };
  const uint32_t kDark = 0x000040, kWhite = 0xFFFFFF;
  const uint32_t arrow = UColorSetPopup::kArrow;
  const Case cases[] = {
      {"an entry", 0, 0, true, kRed, kRed},
      {"light colour, black arrow", arrow, 1, true, kGreen, 0x000000},
      {"dark default, white arrow", arrow, -2, true, kDark, kWhite},
      {"default hidden", UColorSetPopup::kHideDefault, -1, true, kWhite, kWhite},
      {"disabled hidden", UColorSetPopup::kHideDisabled, 0, false, kWhite, kWhite},
      {"disabled shown", 0, 0, false, kRed, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* value = new UIntValue(-1, 2);
    // Set before the popup is made and drawn, so the hiding flag meets a value that is already
    // disabled.
    value->setEnabled(c.enabled);
    auto* popup = new UColorSetPopup(set_, URect(0, 0, 20, 16), c.flags, value);
    if (c.index == -2)
      popup->setDefaultColor(UColor::UColorFromRGB(kDark));
    else
      popup->setSelectedIndex(c.index);
    skin_test_support::ViewDibRig rig(popup);
    // Two points near opposite corners of the 20 by 16 control show that the fill reaches across
    // it; (19, 15) is its last pixel.
    EXPECT_EQ(rig.canvas.at(1, 1), c.fill);
    EXPECT_EQ(rig.canvas.at(19, 15), c.fill);
    // Where no arrow is asked for, the expected colour equals the fill. With one, light green gets
    // a black arrow and dark blue a white one.
    EXPECT_EQ(rig.canvas.at(9, 8), c.arrow);  // inside the triangle centred at (10, 8)
    value->release();
  }
}

// A grid whose cell pictures are filled with a colour of their number, so pixels tell the cells.
class NumberedGrid : public UGridPopupMenu {
 public:
  using UGridPopupMenu::UGridPopupMenu;
  // Cell 0 is 0x102030 and cell 11 is 0x3C4C5C. No two cells share a colour and none is black,
  // which the frame checks need.
  static uint32_t colourOf(int32_t cell) { return 0x102030u + uint32_t(cell) * 0x040404u; }

 protected:
  void paintCell(UBitmap& bitmap, int32_t index) const override {
    // Treats the bitmap as one unbroken run of width times height pixels.
    std::fill(bitmap.bits(), bitmap.bits() + bitmap.getWidth() * bitmap.getHeight(), colourOf(index));
  }
};

constexpr int32_t kGridCellWidth = 20, kGridCellHeight = 16;

// What a turn of the grid's loop saw.
struct GridState {
  uint32_t t = 0;
  int32_t highlight = -2;
  Capture capture;
  RECT window{};
};

class Grids : public Popups {
 protected:
  // 12 cells in 4 columns at (10, 60) of the panel, value at `start`.
  NumberedGrid* makeGrid(bool byColumn, int32_t start) {
    value_ = new UIntValue(0, 100);
    value_->setValue(start);
    // Attached after the starting value, so the count covers only what the grid sets.
    value_->setTarget(&told_, 1, false);
    // 12 cells in 4 columns make 3 rows, so the open grid is 80 by 48 pixels.
    return add(new NumberedGrid(URect(10, 60, 60, 80), 0, value_, 12, 4, kGridCellWidth,
                                kGridCellHeight, byColumn));
  }
  void TearDown() override {
    // Null when a test made no grid or has released its value itself. The target is detached
    // before the base closes the panel, which may still hold the control.
    if (value_) {
      value_->setTarget(nullptr, 0, false);
      value_->release();
    }
    Popups::TearDown();
  }
  // The screen point of the middle of the grid place (row, column), relative to the open grid.
  static UPoint placePoint(UGridCellView& grid, int32_t row, int32_t column) {
    // Row 1, column 2 gives (50, 24). A row past the last one is allowed and gives a point below
    // the grid.
    UPoint p(column * kGridCellWidth + kGridCellWidth / 2, row * kGridCellHeight + kGridCellHeight / 2);
    return grid.localToScreen(p);
  }
  GridState look(UGridCellView& grid, uint32_t t) {
    GridState state;
    state.t = t;
    state.highlight = grid.getHighlight();
    HWND native = HWND(grid.getWindow()->getNativeWindow());
    state.capture = Capture(native, grid.getWidth(), grid.getHeight());
    GetWindowRect(native, &state.window);
    return state;
  }
  // Presses the control with the button held; script(t, grid, system) runs at each turn of the
  // grid's loop, t in ms since the grid opened. Answers whether the grid ever opened.
  bool pressGrid(UGridPopupMenu* control,
                 const std::function<void(uint32_t, UGridCellView&, FakeSystem&)>& script) {
    system_.buttons = 1;
    bool opened = false;
    uint32_t start = 0;
    system_.onTurn = [&](FakeSystem& s) {
      UGridCellView* grid = UGridPopupMenu::getOpenGrid();
      if (!grid) return;
      // One tick is taken off so that the first turn that finds the grid open has t = 1; scripts
      // place the cursor at that moment.
      if (!opened) start = s.ticks - 1;
      opened = true;
      script(s.ticks - start, *grid, s);
    };
    postPress(control, UPoint(5, 5));
    // The script refers to locals of this call, so it must be gone before the return. It can go
    // now, because the grid's loop ran within the press above.
    system_.onTurn = nullptr;
    system_.buttons = 0;
    return opened;
  }

  UIntValue* value_ = nullptr;
  Told told_;
};

TEST_F(Grids, TheGridShowsNoHighlightBefore100MsThenTheCellUnderTheMouseByColumnOrByRow) {
  struct Case {
    const char* what;
    bool byColumn;
    // Place (1, 2) is 1 * 4 + 2 = 6 row by row, and 2 * 3 + 1 = 7 column by column.
    int32_t under;  // the cell at row 1, column 2
    std::vector<std::vector<int32_t>> places;  // rows of cells
  };
  const Case cases[] = {
      {"row by row", false, 6, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}},
      {"column by column", true, 7, {{0, 3, 6, 9}, {1, 4, 7, 10}, {2, 5, 8, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NumberedGrid* control = makeGrid(c.byColumn, 0);
    std::vector<GridState> seen;
    ASSERT_TRUE(pressGrid(control, [&](uint32_t t, UGridCellView& grid, FakeSystem& s) {
      // The mouse is over the cell from the first turn, so the missing highlight at 50 ms comes
      // from the delay and not from the cursor's place.
      if (t == 1) s.cursor = placePoint(grid, 1, 2);
      if (t == 50 || t == 150) seen.push_back(look(grid, t));
      if (t == 160) s.buttons = 0;
    }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].highlight, -1) << "at 50 ms";
    EXPECT_EQ(seen[1].highlight, c.under) << "at 150 ms";
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t column = 0; column < 4; ++column) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        const URect r(column * kGridCellWidth, row * kGridCellHeight, (column + 1) * kGridCellWidth,
                      (row + 1) * kGridCellHeight);
        const int32_t cell = c.places[size_t(row)][size_t(column)];
        // The cell's middle keeps its number colour, so this checks the layout apart from the
        // highlight.
        EXPECT_EQ(seen[0].capture.at(r.left + 10, r.top + 8), NumberedGrid::colourOf(cell));
        EXPECT_TRUE(seen[0].capture.unframed(r));
        if (cell == c.under)
          EXPECT_TRUE(seen[1].capture.framed(r));
        else
          EXPECT_TRUE(seen[1].capture.unframed(r));
      }
    EXPECT_EQ(value_->getValue(), c.under) << "released over it";
    EXPECT_EQ(UGridPopupMenu::getOpenGrid(), nullptr);
    // The next case makes its own control and value. Clearing the pointer keeps the teardown from
    // releasing this value a second time.
    panel_->removeSubView(control);
    value_->setTarget(nullptr, 0, false);
    value_->release();
    value_ = nullptr;
  }
}

TEST_F(Grids, ReleasedOverACellAfter100MsTheCellBecomesTheValue) {
  NumberedGrid* control = makeGrid(false, 0);
  ASSERT_TRUE(pressGrid(control, [&](uint32_t t, UGridCellView& grid, FakeSystem& s) {
    // Row 1, column 1 is 1 * 4 + 1 = 5.
    s.cursor = placePoint(grid, 1, 1);  // cell 5
    if (t == 120) s.buttons = 0;
  }));
  EXPECT_EQ(value_->getValue(), 5);
  EXPECT_EQ(told_.count, 1);
}

TEST_F(Grids, AQuickClickLeavesTheGridOpenUntilTheNextClick) {
  NumberedGrid* control = makeGrid(false, 0);
  bool openAt199 = false;
  ASSERT_TRUE(pressGrid(control, [&](uint32_t t, UGridCellView& grid, FakeSystem& s) {
    // At 20 ms the 100 ms are not yet over, so this release neither picks a cell nor closes the
    // grid.
    if (t == 20) s.buttons = 0;  // released before the buttons are taken
    if (t == 150) s.cursor = placePoint(grid, 0, 2);  // cell 2
    // Checked one turn before the press at 200, so a grid that had closed early would leave the
    // flag false.
    if (t == 199) openAt199 = grid.getHighlight() == 2;
    if (t == 200) s.buttons = 1;
  }));
  EXPECT_TRUE(openAt199) << "open and framing cell 2 until the press";
  EXPECT_EQ(value_->getValue(), 2);
}

TEST_F(Grids, ReleasedOffTheGridTheValueStays) {
  NumberedGrid* control = makeGrid(false, 3);
  // Starts at -2 so that a turn that never came cannot pass for the expected -1.
  int32_t highlightOff = -2;
  ASSERT_TRUE(pressGrid(control, [&](uint32_t t, UGridCellView& grid, FakeSystem& s) {
    if (t == 1) s.cursor = placePoint(grid, 1, 1);
    // Row 5 gives y = 5 * 16 + 8 = 88, while the grid is only 48 pixels high.
    if (t == 120) s.cursor = placePoint(grid, 5, 1);  // below the grid
    if (t == 130) highlightOff = grid.getHighlight();
    if (t == 150) s.buttons = 0;
  }));
  EXPECT_EQ(highlightOff, -1) << "none off the grid";
  EXPECT_EQ(value_->getValue(), 3);
  // The release at 150 ms closes the grid without setting the value, so the target hears nothing.
  EXPECT_EQ(told_.count, 0);
}

TEST_F(Grids, TheGridOpens18PixelsBelowTheControlOrInsideTheWorkArea) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int32_t width = 4 * kGridCellWidth, height = 3 * kGridCellHeight;
  NumberedGrid* control = makeGrid(false, 0);
  for (const bool corner : {false, true}) {
    SCOPED_TRACE(corner);
    if (corner) {
      // The control's bottom right at the work area's bottom right.
      const UPoint now = screenOf(control, 60, 80);
      URect frame(panel_->getFrameRect());
      panel_->moveTo(UPoint(frame.left + work.right - now.x, frame.top + work.bottom - now.y));
      pump();
    }
    const UPoint topLeft = screenOf(control, 10, 60);
    std::vector<GridState> seen;
    ASSERT_TRUE(pressGrid(control, [&](uint32_t t, UGridCellView& grid, FakeSystem& s) {
      if (t == 10) seen.push_back(look(grid, t));
      // The early release leaves the grid open, so its loop needs the second press at 120 ms to
      // end.
      if (t == 20) s.buttons = 0;
      if (t == 120) s.buttons = 1;  // a click closes it
    }));
    ASSERT_EQ(seen.size(), 1u);
    const RECT& r = seen[0].window;
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
    if (corner) {
      // From the control's left edge only 50 pixels remain for an 80-pixel grid, so it moves left
      // by 30; the drop below the control would overrun the bottom by 46, so it moves up too.
      EXPECT_EQ(r.right, work.right) << "inside the work area";
      EXPECT_EQ(r.bottom, work.bottom);
    } else {
      EXPECT_EQ(r.left, topLeft.x);
      EXPECT_EQ(r.top, topLeft.y + UGridPopupMenu::kDrop);
    }
  }
}

TEST_F(Popups, TheGridStaysInsideTheDesktop) {
  auto* value = new UIntValue(0, 0);
  // 6 cells of 10 by 10 in 3 columns make a grid of 30 by 20.
  auto* grid = add(new UGridPopupMenu(URect(0, 0, 20, 20), 0, value, 6, 3, 10, 10, false));
  const URect desktop(0, 0, 200, 100);
  const struct {
    UPoint corner, expected;
  } cases[] = {
      {UPoint(50, 20), UPoint(50, 38)},
      {UPoint(190, 20), UPoint(170, 38)},
      {UPoint(50, 95), UPoint(50, 80)},
      {UPoint(-5, -30), UPoint(0, 0)},
  };
  for (const auto& c : cases) {
    // The drop of 18 comes first, then the clamp. From (190, 20), x becomes 200 - 30 = 170; from
    // (50, 95), y would be 113 and becomes 100 - 20 = 80; from (-5, -30), y would be -12 and
    // becomes 0.
    const UPoint at = grid->popupOrigin(c.corner, desktop);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
  value->release();
}

TEST(ColorPopupClasses, MadeByNameWithAnEmptySet) {
  registerFrameworkApp();
  for (const char* name : {"UOptionPopup", "UColorSetPopup"}) {
    SCOPED_TRACE(name);
    // An object made by name gets no constructor arguments, and the caller owns the reference it
    // comes with.
    CmObject* object = CmClassRegistry::createObject(name);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isKindOf("UOptionMenu"));
    if (object->isKindOf("UColorSetPopup")) {
      auto* popup = static_cast<UColorSetPopup*>(object);
      // The set exists but has no entries, so the colour falls back to the default.
      EXPECT_EQ(popup->getColorSet()->getCount(), 0);
      EXPECT_EQ(popup->getColor().toRGB(), predefined(7));
    }
    object->release();
  }
}

}  // namespace color_popup_tests
