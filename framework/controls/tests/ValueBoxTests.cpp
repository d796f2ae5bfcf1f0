/*
 * Checks a value box by driving it the way a user would and comparing its value, areas, opened
 * sliders and pixels with figures worked out by hand. A test places a box on the fixture's panel,
 * scripts a mouse hold on a fake clock and then calls the box's handler directly. The handler runs
 * its own loop, and the script moves the mouse or lets go as the ticks pass. Pop-up sliders are
 * recorded in a global list instead of being shown, so that list has to be emptied before a test
 * counts its entries. The drawing tests use a separate window that paints into a bitmap, whose
 * pixels are read back.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/ValueBox.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/KeyCode.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/values/ValueKinds.h"

namespace value_box_tests {

using namespace window_test_support;
using controls_test_support::TurnClock;

// One recorded request for a pop-up slider: the view that asked, the screen point, and the flags,
// which the tests expect to be 8 for a horizontal slider and 1 for a vertical one.
struct Opened {
  UView* owner;
  UPoint at;
  int flags;
};
// Shared by the tests because the opener is a plain function without a context pointer. SetUp()
// empties it, and loops over cases empty it again before each press.
std::vector<Opened> gOpened;
void recordOpen(UView* owner, const UPoint& at, UValue*, int flags) { gOpened.push_back({owner, at, flags}); }

// Hears "closeWindow".
class Panel : public UPanel {
 public:
  Panel() : UPanel(URect(200, 200, 420, 300), UWindow::kCaption, "boxes") {}
  int notify(FMessage& message) override {
    // The name is noted before the base class handles the message, so the panel still behaves as
    // usual.
    names.push_back(message.getName());
    return UPanel::notify(message);
  }
  std::vector<std::string> names;
};

// The five colours differ from one another, so a single pixel tells which part of the box was
// painted there.
constexpr uint32_t kBarBack = 0x102030, kBar = 0x405060, kHandle = 0x708090, kGadget = 0x00C000,
                   kLedBack = 0x303030;

class ValueBoxes : public ::testing::Test, protected controls_test_support::ControlRig<Panel> {
 protected:
  // Metric 5 is fixed at 2 because the border insets and fitted widths in the tests are computed
  // from it. The named colours are replaced so that pixel checks do not depend on the scheme's own
  // colours.
  void SetUp() override {
    scheme_->setMetric(5, 2);
    scheme_->setNamedColor("valuebarback", UColor::UColorFromRGB(kBarBack));
    scheme_->setNamedColor("valuebar", UColor::UColorFromRGB(kBar));
    scheme_->setNamedColor("valuebarhandle", UColor::UColorFromRGB(kHandle));
    scheme_->setNamedColor("datafieldledgadget", UColor::UColorFromRGB(kGadget));
    setPopupSliderOpener(&recordOpen);
    gOpened.clear();
  }
  // Takes the recording function out again, so that it is not called once the fixture has gone.
  void TearDown() override { setPopupSliderOpener(nullptr); }
  // Adds a box to the panel and returns it. The default frame is 50 by 20, so local points in the
  // tests run from (0, 0) to (50, 20) whatever the box's place in the panel.
  UValueBox* place(uint32_t style, int32_t minimum = 0, int32_t maximum = 100, int32_t value = 50,
                   const URect& frame = URect(10, 10, 60, 30)) {
    auto* box = new UValueBox(frame, style, value, minimum, maximum, "", 0);
    panel_->addSubView(box);
    return box;
  }
  // Calling it again does nothing once the native window exists. A failed assertion leaves only
  // this helper, not the test that called it. The ten rounds let the messages caused by opening be
  // handled before the test goes on.
  void open() {
    if (panel_->getNativeWindow()) return;
    ASSERT_TRUE(panel_->open());
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  UPoint screen(UView* view, int32_t x, int32_t y) { return controls_test_support::screenPoint(*view, x, y); }
  // Holds from time 0 at a local point; script(t) moves or lets go; released at `until`.
  void script(UView* view, const UPoint& at, int buttons, uint32_t until,
              const std::function<void(uint32_t, FakeSystem&)>& moves = nullptr) {
    // Keeps the tick at which the hold began, so tests can work in times relative to the press.
    start_ = controls_test_support::holdButtons(system_, *controller_, screen(view, at.x, at.y), buttons, until, moves);
  }
  // Must run before the test's locals go out of scope, because the scripted moves capture them by
  // reference.
  void done() { system_.onTurn = nullptr; }
  // Moves the focus to a plain view of the panel (the box loses it).
  void blur() {
    // The sink is made on first use and then kept, so a loop that blurs after every case adds only
    // one extra view to the panel.
    if (!sink_) {
      sink_ = new UView(URect(150, 40, 160, 50), "sink");
      sink_->setFocusable(true);
      panel_->addSubView(sink_);
    }
    controller_->setFocusView(sink_);
  }
  UView* sink_ = nullptr;
  uint32_t start_ = 0;
};

using Times = controls_test_support::ValueChanges;

TEST_F(ValueBoxes, AreasFollowTheStyle) {
  using V = UValueBox;
  struct Case {
    const char* what;
    uint32_t style;
    URect bounds, arrows, bar;
  };
  // The frame is 50 wide. Ordinary arrows take 10, leaving 40, and LED arrows take 7, leaving 43.
  // Without arrows the value keeps all 50 and the arrow area begins at 50, outside the frame. The
  // bar area is 7 high in every row, for example 20 to 27 or 16 to 23.
  const Case cases[] = {
      {"plain", 0, URect(0, 0, 40, 20), URect(40, 0, 50, 20), URect(0, 20, 40, 27)},
      {"led", UTextDisplay::kLed, URect(0, 0, 43, 20), URect(43, 0, 50, 20), URect(0, 20, 43, 27)},
      {"no arrows", V::kNoUpDown, URect(0, 0, 50, 20), URect(50, 0, 60, 20), URect(0, 20, 50, 27)},
      {"value bar", V::kHorizValueBar, URect(0, 2, 40, 16), URect(40, 0, 50, 20), URect(0, 16, 40, 23)},
      {"bar and border", V::kHorizValueBar | UTextDisplay::kBorder, URect(2, 4, 38, 14), URect(38, 0, 48, 20),
       URect(1, 15, 38, 22)},
  };
  for (const Case& c : cases) {
    UValueBox box(URect(10, 10, 60, 30), c.style, nullptr, "", 0);
    EXPECT_TRUE(box.getBounds().equals(c.bounds)) << c.what << " " << box.getBounds().left << ","
                                                   << box.getBounds().top << "," << box.getBounds().right
                                                   << "," << box.getBounds().bottom;
    EXPECT_TRUE(box.getArrowArea().equals(c.arrows)) << c.what;
    EXPECT_TRUE(box.getValueBarArea().equals(c.bar)) << c.what;
    // The constructor was given a null value, so the box has to make one itself.
    EXPECT_EQ(box.getValue()->getMax(), 100) << "an integer value 0..100 of its own";
    EXPECT_EQ(box.getValue()->getRefCount(), 1) << "the box holds the only reference";
  }
}

TEST_F(ValueBoxes, HoldingTheUpArrowRepeatsAndPausesOffTheArrows) {
  auto* box = place(0);
  Times times(system_, start_);
  box->getValue()->setTarget(&times, 1, false);
  // Off the arrows from 260 to 340 ms, released at 395.
  script(box, UPoint(45, 5), 1, 395, [&](uint32_t t, FakeSystem& s) {
    // The point (20, 5) is in the value area, left of the arrows that begin at 40, so the button
    // stays down while the repeat is suspended.
    if (t == 260) s.cursor = screen(box, 20, 5);
    if (t == 340) s.cursor = screen(box, 45, 5);
  });
  EXPECT_TRUE(box->onFrameClick(UPoint(45, 5)));
  done();
  std::vector<uint32_t> at;
  for (auto& s : times.seen) at.push_back(s.first);
  // The first step comes at the press, the next after 200 ms and then one every 50. The step due
  // at 300 is lost because the mouse is away. Coming back at 340 steps at once, 390 follows, and
  // the release at 395 comes before 440. Five steps take 50 to 55.
  EXPECT_EQ(at, (std::vector<uint32_t>{0, 200, 250, 340, 390}));
  EXPECT_EQ(box->getIntValue(), 55);
  EXPECT_EQ(box->getPressedArrow(), 0) << "released";
  // The down arrow, and a reversed value turns both round.
  script(box, UPoint(45, 15), 1, 1);
  box->onFrameClick(UPoint(45, 15));
  EXPECT_EQ(box->getIntValue(), 54);
  // The same press on the lower arrow now raises the value, from 54 back to 55.
  box->getValue()->setStyle(UValue::kReversed);
  script(box, UPoint(45, 15), 1, 1);
  box->onFrameClick(UPoint(45, 15));
  EXPECT_EQ(box->getIntValue(), 55);
  done();
  // The value outlives the local listener, so the target has to be cleared before the listener is
  // destroyed.
  box->getValue()->setTarget(nullptr, 0, false);
}

TEST_F(ValueBoxes, KeysStepAndPageUpStopsAtTheMaximum) {
  auto* box = place(0, 0, 100, 95);
  // Key 15 moves by a page of 10, as the fall from 100 to 90 with key 16 shows. Here 95 + 10 would
  // be 105, so the value stops at 100.
  EXPECT_TRUE(box->onKeyDown(UKeyCode(0, 15, 0)));
  EXPECT_EQ(box->getIntValue(), 100);
  EXPECT_TRUE(box->onKeyDown(UKeyCode(0, 16, 0)));
  EXPECT_EQ(box->getIntValue(), 90);
  // Key 12 and Ctrl with plus are checked together: two steps of one take 90 to 92. Key 14 and
  // Ctrl with minus undo them below.
  EXPECT_TRUE(box->onKeyDown(UKeyCode(0, 12, 0)));
  EXPECT_TRUE(box->onKeyDown(UKeyCode('+', 0, UKeyCode::kCtrl)));
  EXPECT_EQ(box->getIntValue(), 92);
  EXPECT_TRUE(box->onKeyDown(UKeyCode(0, 14, 0)));
  EXPECT_TRUE(box->onKeyDown(UKeyCode('-', 0, UKeyCode::kCtrl)));
  EXPECT_EQ(box->getIntValue(), 90);
}

TEST_F(ValueBoxes, TheWheelMovesAHundredthOrOneStep) {
  auto* wide = place(0, 0, 1000, 500);
  auto* stepped = place(0, 0, 1000, 500, URect(70, 10, 120, 30));
  stepped->getValue()->setStepExact(true);
  auto* disabled = place(0, 0, 1000, 500, URect(130, 10, 180, 30));
  disabled->getValue()->setEnabled(false);
  struct Case {
    UValueBox* box;
    int64_t distance, axis;
    int32_t low, high;  // single-precision rounding may give one less
  };
  // A hundredth of the range 0 to 1000 is 10, so 500 goes to 510 or 490, while a step-exact value
  // moves by 1. A distance of 0 counts as downwards, giving 499. Axis 2 and a disabled value leave
  // 500 alone.
  const Case cases[] = {{wide, 1, 1, 509, 510},     {wide, -1, 1, 489, 490},    {stepped, 1, 1, 501, 501},
                        {stepped, 0, 1, 499, 499},   {wide, 1, 2, 500, 500},     {disabled, 1, 1, 500, 500}};
  for (const Case& c : cases) {
    // Starts each case from 500, since the boxes are shared between rows and would otherwise carry
    // over the last result.
    c.box->setIntValue(500);
    FMessage wheel("Wheel");
    wheel.setInt64("Distance", c.distance);
    wheel.setInt64("Axis", c.axis);
    // The message counts as handled even when the value does not move, as with axis 2 or a
    // disabled value. Only a message of another name returns 0.
    EXPECT_EQ(c.box->notify(wheel), 1);
    EXPECT_GE(c.box->getIntValue(), c.low) << c.distance << " " << c.axis;
    EXPECT_LE(c.box->getIntValue(), c.high) << c.distance << " " << c.axis;
    // An edit begun for the wheel must also be ended, or the value would stay marked as being
    // edited.
    EXPECT_FALSE(c.box->getValue()->isEditing());
  }
  FMessage other("Other");
  EXPECT_EQ(wide->notify(other), 0);
}

TEST_F(ValueBoxes, MouseModesDecideWhatClicksDo) {
  using V = UValueBox;
  open();
  enum Outcome { kEdits, kHorizontal, kVertical, kUp, kDown, kNotTaken };
  struct Case {
    const char* what;
    int mode, sliderMode;
    uint32_t style;
    int buttons, modifiers;
    UPoint at;
    Outcome outcome;
  };
  // Buttons are bits, 1 for left and 4 for right, and modifier 2 is Alt. With a value bar, a press
  // at y 10 already belongs to the bar although its area starts at 16, while one at y 2 still
  // opens the text input.
  const Case cases[] = {
      {"0: left edits", 0, 0, 0, 1, 0, UPoint(5, 5), kEdits},
      {"0: right is not taken", 0, 0, 0, 4, 0, UPoint(5, 5), kNotTaken},
      {"0 pop-up: left opens below", 0, 0, V::kPopupSlider, 1, 0, UPoint(5, 5), kHorizontal},
      {"0 pop-up: right edits", 0, 0, V::kPopupSlider, 4, 0, UPoint(5, 5), kEdits},
      {"0 vertical pop-up", 0, 0, V::kPopupVertiSlider, 1, 0, UPoint(5, 5), kVertical},
      {"Alt opens the vertical slider", 0, 0, 0, 1, 2, UPoint(5, 5), kVertical},
      {"Alt with no-slider edits", 0, 0, V::kNoSlider, 1, 2, UPoint(5, 5), kEdits},
      {"1: left decrements", 1, 0, 0, 1, 0, UPoint(5, 5), kDown},
      {"1: right increments", 1, 0, 0, 4, 0, UPoint(5, 5), kUp},
      {"2: right edits", 2, 0, 0, 4, 0, UPoint(5, 5), kEdits},
      {"value bar opens the slider", 0, 0, V::kHorizValueBar, 1, 0, UPoint(5, 10), kHorizontal},
      {"value bar under Touch", 0, 1, V::kHorizValueBar, 1, 0, UPoint(5, 10), kNotTaken},
      {"above the value bar edits", 0, 1, V::kHorizValueBar, 1, 0, UPoint(5, 2), kEdits},
  };
  for (const Case& c : cases) {
    auto* box = place(c.style);
    setValueBoxMouseMode(c.mode);
    setSliderMode(c.sliderMode);
    controller_->setModifiers(c.modifiers);
    gOpened.clear();
    // The button is let go after one tick, well before any repeat, so the stepping cases move
    // exactly once, from 50 to 51 or 49.
    script(box, c.at, c.buttons, 1);
    const bool taken = box->onMouseDown(c.at);
    done();
    controller_->setModifiers(0);
    switch (c.outcome) {
      case kEdits:
        EXPECT_TRUE(taken) << c.what;
        EXPECT_TRUE(box->getEditCell().isOpen()) << c.what;
        break;
      case kHorizontal:
      case kVertical:
        EXPECT_TRUE(taken) << c.what;
        ASSERT_EQ(gOpened.size(), 1u) << c.what;
        EXPECT_EQ(gOpened[0].flags, c.outcome == kHorizontal ? 8 : 1) << c.what;
        break;
      case kUp:
      case kDown:
        EXPECT_TRUE(taken) << c.what;
        EXPECT_EQ(box->getIntValue(), c.outcome == kUp ? 51 : 49) << c.what;
        break;
      case kNotTaken:
        EXPECT_FALSE(taken) << c.what;
        EXPECT_TRUE(gOpened.empty()) << c.what;
        EXPECT_FALSE(box->getEditCell().isOpen()) << c.what;
        break;
    }
    // Opening an editor or a slider, or refusing the press, must leave the value as it was.
    if (c.outcome != kUp && c.outcome != kDown) {
      EXPECT_EQ(box->getIntValue(), 50) << c.what;
    }
    // The focus is moved away first, so a text input left open by the case loses it while its box
    // is still in the panel.
    blur();
    panel_->removeSubView(box);
  }
}

TEST_F(ValueBoxes, ValueBarClicksOpenTheSliderAndUnderTouchOnlyOnTheHandle) {
  // Value bar (0, 16, 40, 23), track (1, 17, 39, 19); at 50 the handle starts at 1 + 18 = 19.
  auto* box = place(UValueBox::kHorizValueBar);
  struct Case {
    int sliderMode;
    int32_t x;
    bool opens;
  };
  // The track is 38 wide and the handle 3, so 50 % puts it at 1 + round(0.5 x 35) = 19, covering
  // 19 to 21. Under slider mode 1, x 20 hits it while 3 and 30 miss. In mode 0 the whole bar
  // answers.
  const Case cases[] = {{0, 3, true}, {0, 30, true}, {1, 3, false}, {1, 20, true}, {1, 30, false}};
  for (const Case& c : cases) {
    setSliderMode(c.sliderMode);
    gOpened.clear();
    controller_->setEventMouseButtons(1);
    EXPECT_EQ(box->onFrameClick(UPoint(c.x, 18)), c.opens) << c.sliderMode << " " << c.x;
    EXPECT_EQ(gOpened.size(), c.opens ? 1u : 0u) << c.sliderMode << " " << c.x;
  }
  EXPECT_FALSE(box->onFrameClick(UPoint(20, 40))) << "outside the bar and the arrows";
}

TEST_F(ValueBoxes, TheModesComeFromTheirDefaultsKeysUntilSet) {
  FDefaults* group = FDefaultPool::global().getGroup("UValueBox", 0, true);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(UValueBox::getMouseMode(), 0) << "missing key";
  group->setInt("Mouse Mode", 2);
  EXPECT_EQ(UValueBox::getMouseMode(), 2);
  // This has to come after the checks of the key, because a mode that has been set hides whatever
  // the key holds.
  UValueBox::setMouseMode(1);
  EXPECT_EQ(UValueBox::getMouseMode(), 1) << "set overrides the key";
  // The defaults pool is global, so keys written here are removed again and cannot reach another
  // test.
  group->remove("Mouse Mode");
  FDefaults* application = FDefaultPool::global().getGroup("GApplication", 0, true);
  application->setInt("Slider Mode", 1);
  EXPECT_EQ(getSliderMode(), 1);
  // The slider mode has not been set by a call here, so removing the key takes it straight back to
  // 0.
  application->remove("Slider Mode");
  EXPECT_EQ(getSliderMode(), 0);
}

TEST_F(ValueBoxes, PopUpSlidersOpenBelowAndBesideTheValueArea) {
  auto* box = place(UValueBox::kPopupSlider);
  box->openPopupSlider(true);
  box->openPopupSlider(false);
  ASSERT_EQ(gOpened.size(), 2u);
  // The horizontal slider opens under the middle of the 40 wide value area, 5 pixels below its
  // bottom at 20. The vertical one opens at half height, at x 50, where the arrows end.
  EXPECT_EQ(gOpened[0].at.x, screen(box, 20, 25).x);
  EXPECT_EQ(gOpened[0].at.y, screen(box, 20, 25).y);
  EXPECT_EQ(gOpened[1].at.x, screen(box, 50, 10).x);
  EXPECT_EQ(gOpened[1].at.y, screen(box, 50, 10).y);
}

TEST_F(ValueBoxes, ModeOneRepeatsAfter300Then100ThenEvery30) {
  auto* box = place(0);
  setValueBoxMouseMode(1);
  Times times(system_, start_);
  box->getValue()->setTarget(&times, 1, false);
  script(box, UPoint(5, 5), 4, 470);
  box->onMouseDown(UPoint(5, 5));
  done();
  std::vector<uint32_t> at;
  for (auto& s : times.seen) at.push_back(s.first);
  // The gaps are 300, then 100, then 30. The release at 470 comes before the next step at 490, so
  // the right button has stepped five times, from 50 to 55.
  EXPECT_EQ(at, (std::vector<uint32_t>{0, 300, 400, 430, 460}));
  EXPECT_EQ(box->getIntValue(), 55);
  box->getValue()->setTarget(nullptr, 0, false);
}

TEST_F(ValueBoxes, ModeTwoDragStepsOnceThenEveryThreePixels) {
  auto* box = place(0);
  setValueBoxMouseMode(2);
  const UPoint at(5, 10);
  // Up 1 pixel, then 3, then 2, then 1 more, then down 4.
  const std::pair<uint32_t, int32_t> moves[] = {{10, 9}, {20, 6}, {30, 4}, {40, 3}, {50, 7}};
  // The first pixel of movement gives 51. From there, y 9 to 6 is three pixels and gives 52. At y
  // 4 only two more have passed, so nothing changes, and y 3 completes the three for 53. Moving
  // down to 7 covers four pixels but gives only one step back.
  const int32_t expected[] = {51, 52, 52, 53, 52};
  int32_t seen[5] = {};
  script(box, at, 1, 60, [&](uint32_t t, FakeSystem& s) {
    for (int i = 0; i < 5; ++i) {
      if (t == moves[i].first) s.cursor = screen(box, 5, moves[i].second);
      // Read five ticks after the move, so the drag loop has had time to see the new mouse
      // position.
      if (t == moves[i].first + 5) seen[i] = box->getIntValue();
    }
  });
  box->onMouseDown(at);
  done();
  // The press handler returns on the tick of the release, neither earlier nor later.
  EXPECT_EQ(system_.ticks - start_, 60u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[i], expected[i]) << i;
}

TEST_F(ValueBoxes, TheMiddleButtonStepsEachTurnTowardsTheMouseAndTwiceWithShift) {
  open();
  for (const int stepsATurn : {1, 2}) {
    SCOPED_TRACE(stepsATurn);
    auto* box = place(0);
    const int shift = stepsATurn == 2 ? 1 : 0;
    // Shift is set both in the fake system and in the controller so that the two agree during the
    // hold, and both are cleared afterwards for the next round.
    system_.modifiers = shift;
    controller_->setModifiers(shift);
    // Above the press point for turns 1..3, below it for 4..5, released at 6.
    script(box, UPoint(5, 10), 2, 6, [&](uint32_t t, FakeSystem& s) {
      if (t == 1) s.cursor = screen(box, 5, 5);
      if (t == 4) s.cursor = screen(box, 5, 15);
    });
    EXPECT_TRUE(box->onMouseDown(UPoint(5, 10)));
    done();
    system_.modifiers = 0;
    controller_->setModifiers(0);
    // Three turns above the press point step up and two below it step down, a net of one turn: 51
    // without Shift and 52 with it.
    EXPECT_EQ(box->getIntValue(), 50 + stepsATurn * (3 - 2));
    panel_->removeSubView(box);
  }
}

TEST_F(ValueBoxes, ADoubleClickInModesOneAndTwoOpensTheTextInput) {
  open();
  struct Case {
    int mode;
    bool doubleClick;
    bool edits;
    int32_t value;
  };
  const Case cases[] = {{1, true, true, 50}, {1, false, false, 49},  // a single click steps down
                        {2, true, true, 50}, {2, false, false, 50}};  // a drag without a move
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.doubleClick ? " double" : " single"));
    auto* box = place(0);
    setValueBoxMouseMode(c.mode);
    const UPoint at(5, 5);
    script(box, at, 1, 1);
    // A double click's second press waits in the queue where the first one was; a single
    // click's earlier press was elsewhere.
    controller_->setMouseDownPosition(c.doubleClick ? system_.cursor : UPoint(-500, -500),
                                      system_.ticks);
    if (c.doubleClick) {
      // Posting only queues the press, so it is still waiting when onMouseDown() looks for it. The
      // panel was opened first because a window handle is needed here.
      PostMessageA(HWND(panel_->getNativeWindow()), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    }
    EXPECT_TRUE(box->onMouseDown(at));
    done();
    EXPECT_EQ(box->getEditCell().isOpen(), c.edits);
    EXPECT_EQ(box->getIntValue(), c.value);
    blur();
    panel_->removeSubView(box);
  }
}

TEST_F(ValueBoxes, FittingMakesRoomForTitleArrowsAndValueBarOnce) {
  using V = UValueBox;
  struct Case {
    const char* what;
    uint32_t style;
    int32_t valueArea;  // the value width 30 less the arrows
    int32_t extra;      // LED 7, else twice metric 5 (2) and 10
    int32_t bar;
  };
  // With a border the total is the title plus 20 + 4 + 14 = 38. With LED arrows it is the title
  // plus 23 + 4 + 7 = 34. Without arrows the value keeps its full 30, which gives 48. Only the
  // value bar adds height, 7 pixels.
  const Case cases[] = {
      {"border", UTextDisplay::kBorder, 20, 14, 0},
      {"led", UTextDisplay::kLed, 23, 7, 0},
      {"value bar", V::kHorizValueBar, 20, 14, 7},
      {"no arrows", V::kNoUpDown, 30, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* box = new UValueBox(URect(10, 10, 110, 30), c.style, 50, 0, 100, "Tempo", 30);
    panel_->addSubView(box);
    // A title of no width would make the fitted size below meaningless, so the test stops here.
    ASSERT_GT(box->titleWidth(), 0);
    const int32_t width = box->titleWidth() + c.valueArea + 4 + c.extra;
    const URect fitted(10, 10, 10 + width, 30 + c.bar);
    const URect& frame = box->getFrameRect();
    EXPECT_TRUE(frame.equals(fitted)) << frame.right << "," << frame.bottom;
    // Fitting must work from the value width and not from the present frame. Otherwise the room
    // for the arrows and the bar would be added a second time.
    box->fitToSubViews(0, 0);
    EXPECT_TRUE(box->getFrameRect().equals(fitted)) << "fitting again changes nothing";
    auto* copy = static_cast<UValueBox*>(box->clone());
    EXPECT_TRUE(copy->getFrameRect().equals(fitted)) << "a copy keeps the size";
    // The copy was never added to a view, so the test drops its reference itself.
    copy->release();
    panel_->removeSubView(box);
  }
}

TEST_F(ValueBoxes, TheEditCellOpensOnFocusAndCommits) {
  open();
  auto* box = place(0);
  // Gaining the focus is enough to open the text input, without a click. Its window handle is
  // fetched afterwards, while the cell is open.
  controller_->setFocusView(box);
  ASSERT_TRUE(box->getEditCell().isOpen());
  HWND edit = box->getEditCell().getEditWindow();
  char text[32] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "50");
  SetWindowTextA(edit, "73");
  // Losing the focus is what commits: the typed 73 reaches the value only now, as the cell closes.
  box->focusLost();
  EXPECT_FALSE(box->getEditCell().isOpen());
  EXPECT_EQ(box->getIntValue(), 73);
}

TEST_F(ValueBoxes, CloseAfterChangePostsCloseWindow) {
  open();
  auto* box = place(UValueBox::kCloseAfterChange);
  auto* plain = place(0, 0, 100, 50, URect(70, 10, 120, 30));
  // The plain box goes first, because the panel's list only grows and must still be empty at this
  // check.
  plain->onKeyDown(UKeyCode(0, 12, 0));
  FMessenger::instance()->dispatch();
  EXPECT_TRUE(panel_->names.empty());
  box->onKeyDown(UKeyCode(0, 12, 0));
  // The request is posted, not sent, so the panel hears it only when the messenger dispatches.
  FMessenger::instance()->dispatch();
  EXPECT_EQ(panel_->names, std::vector<std::string>{"closeWindow"});
}

// A window drawing into a DIB of the given size; closed and released at the end.
struct DrawRig {
  // Members are built in the order they are declared: the device needs the canvas's drawing
  // context, so the canvas has to come first. The window is given the device before it opens.
  DrawRig(int width, int height)
      : canvas(width, height), device(new UPhysicalDrawDevice(canvas.dc())),
        window(new UWindow(URect(0, 0, width, height), "window")) {
    window->setDrawDevice(device);
    window->open();
  }
  // The window goes before the device it draws with. The canvas, as a member, is destroyed after
  // this body and so outlives both.
  ~DrawRig() {
    window->close();
    window->release();
    device->release();
  }
  // A copy would release the same window and device a second time.
  DrawRig(const DrawRig&) = delete;
  DrawRig& operator=(const DrawRig&) = delete;
  void draw() {
    // Clearing first keeps an earlier drawing from showing through where the window paints
    // nothing.
    canvas.clear();
    window->draw(URect(0, 0, canvas.width(), canvas.height()));
  }
  DibCanvas canvas;
  UPhysicalDrawDevice* device;
  UWindow* window;
};

TEST_F(ValueBoxes, DrawsTheValueBarAndLedArrowsByPixels) {
  DrawRig rig(120, 40);
  DibCanvas& canvas = rig.canvas;
  UWindow* window = rig.window;
  // Bar value area (0, 2, 50, 16): the track is (1, 17, 49, 19), 48 wide; 25 % puts the
  // handle at 1 + round(0.25 * 45) = 12, 100 % at 46. LED arrows: tips at rows 3 and 16.
  auto* bar = new UValueBox(URect(0, 0, 60, 20), UValueBox::kHorizValueBar, 25, 0, 100, "", 0);
  auto* led = new UValueBox(URect(70, 0, 110, 20), UTextDisplay::kLed, 0, 0, 100, "", 0);
  led->setBackBrush(UBrush(UColor::UColorFromRGB(kLedBack)));
  window->addSubView(bar);
  window->addSubView(led);
  rig.draw();
  EXPECT_EQ(canvas.at(5, 17), kBar);
  EXPECT_EQ(canvas.at(11, 18), kBar);
  // The handle covers 12 to 14. Columns to its left are filled and those from 15 on show the
  // background.
  EXPECT_EQ(canvas.at(12, 17), kHandle);
  EXPECT_EQ(canvas.at(14, 18), kHandle);
  EXPECT_EQ(canvas.at(15, 17), kBarBack);
  EXPECT_EQ(canvas.at(48, 18), kBarBack);
  EXPECT_EQ(canvas.at(5, 20), 0xFFFFFFu) << "below the track";
  // The LED arrows: 7 wide at x 103..110, halves of 10 rows; centre column 106.
  EXPECT_EQ(canvas.at(106, 3), kGadget) << "the up arrow's tip";
  EXPECT_EQ(canvas.at(105, 3), kLedBack);
  // The arrow widens downwards from the single pixel 106 at row 3 to 104 to 108 at row 5. The down
  // arrow mirrors this, from row 14 to its tip at row 16.
  EXPECT_EQ(canvas.at(104, 5), kGadget) << "its 5-pixel row";
  EXPECT_EQ(canvas.at(108, 5), kGadget);
  EXPECT_EQ(canvas.at(104, 2), kLedBack);
  EXPECT_EQ(canvas.at(106, 16), kGadget) << "the down arrow's tip";
  EXPECT_EQ(canvas.at(108, 14), kGadget);
  EXPECT_EQ(canvas.at(108, 16), kLedBack);
  // A change redraws the bar at once.
  bar->getValue()->setImmediate(true);
  bar->setIntValue(100);
  // No draw() follows, so the pixels below can only have come from this update. At 100 % the
  // handle starts at 1 + 45 = 46 and ends at the track's last column, 48.
  bar->update(bar->getValue(), UValue::kHintChanged);
  EXPECT_EQ(canvas.at(46, 17), kHandle);
  EXPECT_EQ(canvas.at(45, 17), kBar);
  EXPECT_EQ(canvas.at(20, 17), kBar);
}

TEST_F(ValueBoxes, TheTitleAndItsFocusRectangleSitBesideTheArrows) {
  constexpr uint32_t kTitle = 0xC01010;
  scheme_->setColor(20, UColor::UColorFromRGB(kTitle));
  DrawRig rig(160, 30);
  DibCanvas& canvas = rig.canvas;
  UWindow* window = rig.window;
  // Value area (2, 2, 22, 18) inside the border (metric 5 is 2), the arrows to 32, the outline
  // 2 more around them: the title starts at 34, its focus rectangle 3 pixels further.
  auto* box = new UValueBox(URect(0, 0, 100, 20), UTextDisplay::kBorder, 50, 0, 100, "Tempo", 30);
  window->addSubView(box);
  // The columns 34 and 37 checked below are derived from this area, so a different one ends the
  // test.
  ASSERT_TRUE(box->getOutlinedArea().equals(URect(2, 2, 32, 18)));
  rig.draw();
  auto isTitle = [](uint32_t rgb) {
    // Smoothed text may blend with the background, so any clearly red pixel counts instead of the
    // exact title colour.
    return (rgb >> 16) > 0x80 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
  };
  // Starts at the canvas width, a column no pixel can have. If no title is drawn it stays there
  // and the second check below fails.
  int titleLeft = canvas.width();
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (isTitle(canvas.at(x, y))) titleLeft = std::min(titleLeft, x);
    }
  }
  EXPECT_GE(titleLeft, 34) << "right of the outlined arrows";
  EXPECT_LT(titleLeft, canvas.width()) << "the title is drawn";
  const int focusLeft = 37;
  const uint32_t before = canvas.at(focusLeft, 9);
  box->showFocus(true);
  const uint32_t focused = canvas.at(focusLeft, 9);
  EXPECT_NE(focused, before);
  // The left edge has to be one unbroken line: a dotted one would show other colours in some rows.
  for (int y = 1; y < 18; ++y) EXPECT_EQ(canvas.at(focusLeft, y), focused) << y;
  box->showFocus(false);
  EXPECT_NE(canvas.at(focusLeft, 9), focused) << "erased";
}

TEST_F(ValueBoxes, ABilinearValueBarFillsFromTheCentreToTheHandle) {
  DrawRig rig(60, 30);
  DibCanvas& canvas = rig.canvas;
  UWindow* window = rig.window;
  auto* box = new UValueBox(URect(0, 0, 60, 20), UValueBox::kHorizValueBar | UValueBox::kBilinear,
                            25, 0, 100, "", 0);
  window->addSubView(box);
  // The track is (1, 17, 49, 19), its centre column 25; the handle is 3 wide at
  // 1 + round(value % x 45): 12 at 25 %, 35 at 75 %, 24 at 50 %.
  struct Pixel {
    int x;
    uint32_t rgb;
  };
  struct Case {
    int32_t value;
    std::vector<Pixel> pixels;
  };
  // At 25 % the fill runs from 15, just after the handle, to 24, just before the centre. At 75 %
  // it runs from 25 to 34, up to the handle at 35. At 50 % the handle covers 24 to 26, centre
  // included, and no fill is left on either side.
  const Case cases[] = {
      {25, {{5, kBarBack}, {11, kBarBack}, {12, kHandle}, {15, kBar}, {24, kBar}, {25, kBarBack}, {40, kBarBack}}},
      {75, {{10, kBarBack}, {24, kBarBack}, {25, kBar}, {34, kBar}, {35, kHandle}, {38, kBarBack}}},
      {50, {{5, kBarBack}, {23, kBarBack}, {24, kHandle}, {26, kHandle}, {27, kBarBack}, {45, kBarBack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    box->setIntValue(c.value);
    rig.draw();
    for (const Pixel& p : c.pixels) {
      EXPECT_EQ(canvas.at(p.x, 17), p.rgb) << p.x;
      // The track is two rows high, 17 and 18, and both must look the same.
      EXPECT_EQ(canvas.at(p.x, 18), p.rgb) << p.x;
    }
  }
}

}  // namespace value_box_tests
