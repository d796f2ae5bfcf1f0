/*
 * Runs a scrolling text display tick by tick, without waiting for real time: the test moves the
 * clock and hands the timer to the controller itself. A definition with a fixed width decides how
 * wide the text measures, and from that follow the loop length and the place of the second copy of
 * the text. The mode value picks between an endless slow loop and a single fast pass. Clicks,
 * drags, a changed text and cloning are then checked by the position, the timer and the running
 * state they leave behind.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/controls/Registration.h"
#include "framework/controls/ScrollDisplay.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/io/Message.h"
#include "framework/views/ScrollView.h"
#include "framework/views/Timer.h"
#include "framework/views/values/ValueKinds.h"

namespace scroll_display_tests {

using controls_test_support::ControlRig;

// Items measure as wide as the test says.
class FixedWidth : public UScrollDisplayDef {
 public:
  explicit FixedWidth(int32_t width) : width(width) {}
  int32_t measureItem(UView*) override { return width; }
  int32_t width;
};

class ScrollDisplays : public ::testing::Test, protected ControlRig<> {
 protected:
  ScrollDisplays() : ControlRig(URect(300, 300, 600, 500), UWindow::kCaption, "marquee") {}
  void SetUp() override {
    registerFrameworkControls();
    // The panel has to be open before a display is added, as the tests expect a running timer
    // straight after make().
    ASSERT_TRUE(panel_->open());
    text_ = new UStringValue("news");
    mode_ = new UIntValue(0, 1);
  }
  void TearDown() override {
    text_->release();
    mode_->release();
  }
  // A 100 x 20 display whose text measures width.
  UScrollDisplay* make(int32_t width) {
    auto* definition = new FixedWidth(width);
    auto* display = new UScrollDisplay(URect(10, 10, 110, 30), text_, 0, definition, mode_, "marquee");
    // The display holds its own reference to the definition, so the one from new is given back;
    // tests reach the definition later through getDefinition().
    definition->release();
    panel_->addSubView(display);
    return display;
  }
  // Delivers ticks of the display's timer, moving the injected clock by its interval each.
  void tick(UScrollDisplay* display, int count) {
    for (int i = 0; i < count; ++i) {
      // The timer is fetched anew for every tick because the display drops it when a pass ends or
      // it is stopped. A failed assertion leaves this helper only, not the calling test.
      UTimer* timer = display->getTimer();
      ASSERT_NE(timer, nullptr);
      system_.ticks += uint32_t(timer->interval);
      controller_->deliverTimer(timer);
    }
  }

  UStringValue* text_ = nullptr;
  UIntValue* mode_ = nullptr;
};

TEST_F(ScrollDisplays, AShortTextLoopsOverTheControlsWidthOnePixelPerTick) {
  UScrollDisplay* display = make(40);
  EXPECT_EQ(display->getLoopLength(), 100);
  EXPECT_EQ(display->getItem(0)->getFrameRect().getWidth(), 40);
  // The second copy starts one loop length after the first. A position of 100 would therefore look
  // the same as 0, which hides the jump back. The content ends at 100 + 40 = 140.
  EXPECT_EQ(display->getItem(1)->getFrameRect().left, 100);
  EXPECT_EQ(display->getScrollView()->getContentView()->getFrameRect().getWidth(), 140);
  ASSERT_TRUE(display->isRunning());
  EXPECT_EQ(display->getTimer()->interval, 150);
  EXPECT_EQ(display->getPosition(), 0);
  tick(display, 1);
  EXPECT_EQ(display->getPosition(), 1);
  tick(display, 98);
  EXPECT_EQ(display->getPosition(), 99);
  tick(display, 1);
  EXPECT_EQ(display->getPosition(), 0) << "the loop starts again";
  EXPECT_TRUE(display->isRunning());
  EXPECT_EQ(display->getScrollView()->getHorizontalPosition(), 0);
}

TEST_F(ScrollDisplays, ALongTextLoopsWithTheGapAfterIt) {
  UScrollDisplay* display = make(300);
  // The text is wider than the control's 100, so the loop is the text and a gap of 10: 300 + 10 =
  // 310.
  EXPECT_EQ(display->getLoopLength(), 310);
  EXPECT_EQ(display->getItem(1)->getFrameRect().left, 310);
  tick(display, 309);
  EXPECT_EQ(display->getPosition(), 309);
  tick(display, 1);
  EXPECT_EQ(display->getPosition(), 0);
}

TEST_F(ScrollDisplays, TheFastModeMakesOnePassThreePixelsEvery15Milliseconds) {
  UScrollDisplay* display = make(300);
  mode_->setValue(1);
  display->update(mode_, UValue::kHintChanged);
  // The pass starts at 310 - 100 = 210. There the right edge of the view meets the left edge of
  // the second copy, so the text comes in from the right.
  EXPECT_EQ(display->getPosition(), 10 + 300 - 100);
  ASSERT_TRUE(display->isRunning());
  EXPECT_EQ(display->getTimer()->interval, 15);
  tick(display, 1);
  EXPECT_EQ(display->getPosition(), 213);
  // (310 - 213) / 3 = 32 more ticks stay below 310; the 33rd ends the pass.
  tick(display, 32);
  EXPECT_EQ(display->getPosition(), 309);
  // 309 + 3 = 312 passes the loop length of 310. In this mode that ends the pass: back to 0,
  // stopped, and without a timer.
  tick(display, 1);
  EXPECT_EQ(display->getPosition(), 0);
  EXPECT_FALSE(display->isRunning());
  EXPECT_EQ(display->getTimer(), nullptr);
}

TEST_F(ScrollDisplays, SetModeRestartsARunningTimerWithTheNewInterval) {
  UScrollDisplay* display = make(40);
  display->setMode(1);
  EXPECT_EQ(display->getMode(), 1);
  ASSERT_NE(display->getTimer(), nullptr);
  EXPECT_EQ(display->getTimer()->interval, 15);
  display->setMode(0);
  EXPECT_EQ(display->getTimer()->interval, 150);
}

TEST_F(ScrollDisplays, ANewTextLaysOutAgainAndStartsOver) {
  UScrollDisplay* display = make(40);
  tick(display, 30);
  // Stopped on purpose, so that running again at the end can come only from the new text.
  display->setRunning(false);
  // The width is changed before the update, which measures the text again: 150 + 10 = 160 replaces
  // the loop of 100.
  static_cast<FixedWidth*>(display->getDefinition())->width = 150;
  text_->setText("a longer line of news");
  display->update(text_, UValue::kHintChanged);
  EXPECT_EQ(display->getPosition(), 0);
  EXPECT_EQ(display->getLoopLength(), 160);
  EXPECT_TRUE(display->isRunning());
}

TEST_F(ScrollDisplays, AClickStopsAndASecondClickRestarts) {
  UScrollDisplay* display = make(40);
  system_.buttons = 0;  // let go at once: no drag
  display->onMouseDown(UPoint(5, 5));
  EXPECT_FALSE(display->isRunning());
  EXPECT_EQ(display->getTimer(), nullptr);
  display->onMouseDown(UPoint(5, 5));
  EXPECT_TRUE(display->isRunning());
  ASSERT_NE(display->getTimer(), nullptr);
  EXPECT_EQ(display->getTimer()->interval, 150);
}

TEST_F(ScrollDisplays, ADragScrollsByHandAndWraps) {
  struct Row {
    int32_t start;
    int32_t dx;  // cursor movement, pixels
    int32_t position;
  };
  // The new position is start - dx, taken round the loop of 100: 90 + 30 = 120 becomes 20, and 10
  // - 30 = -20 becomes 80.
  const Row rows[] = {
      {0, -30, 30},   // to the left: the text moves forward
      {90, -30, 20},  // wraps past the loop length
      {10, 30, 80},   // to the right past 0 wraps backwards
  };
  UScrollDisplay* display = make(40);
  controller_->setDragDelay(0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    // Ticks only move forward, so a start behind the present position is reached by going round:
    // from 20 to 10 takes 10 - 20 + 100 = 90 ticks.
    tick(display, row.start - display->getPosition() + (row.start < display->getPosition() ? 100 : 0));
    ASSERT_EQ(display->getPosition(), row.start);
    const UPoint press = controls_test_support::screenPoint(*display, 50, 10);
    // onMouseDown is called directly, without a mouse message, so the controller has to be told
    // where and when the press took place.
    controller_->setMouseDownPosition(press, system_.ticks);
    controls_test_support::holdButtons(system_, *controller_, press, 1, 40,
                                       [&](uint32_t t, window_test_support::FakeSystem& s) {
                                         if (t >= 5) s.cursor = UPoint(press.x + row.dx, press.y);
                                       });
    display->onMouseDown(UPoint(50, 10));
    // The callback refers to press and row, which end with this pass of the loop, so it must not
    // stay installed.
    system_.onTurn = nullptr;
    EXPECT_EQ(display->getPosition(), row.position);
    EXPECT_TRUE(display->isRunning()) << "the running state comes back";
  }
}

TEST_F(ScrollDisplays, ACopyMakesItsOwnItemsAndTimer) {
  UScrollDisplay* display = make(40);
  tick(display, 7);
  auto* copy = static_cast<UScrollDisplay*>(display->clone());
  EXPECT_NE(copy->getItem(0), display->getItem(0));
  EXPECT_NE(copy->getScrollView(), display->getScrollView());
  EXPECT_NE(copy->getTimer(), nullptr);
  EXPECT_NE(copy->getTimer(), display->getTimer());
  // The definition is shared, while items, scroll view and timer belong to one display each.
  EXPECT_EQ(copy->getDefinition(), display->getDefinition());
  EXPECT_EQ(copy->getPosition(), 7);
  EXPECT_EQ(copy->getLoopLength(), 100);
  UTimer* original = display->getTimer();
  // Releasing the copy may end its own timer but not the original's, which must stay listed and go
  // on from 7 to 8.
  copy->release();
  EXPECT_TRUE(controller_->isTimerListed(original));
  tick(display, 1);
  EXPECT_EQ(display->getPosition(), 8);
}

TEST_F(ScrollDisplays, ThePlainDefinitionMeasuresTextDisplaysOnly) {
  UScrollDisplayDef definition;
  UView* item = definition.createItem(URect(0, 0, 50, 20), text_);
  EXPECT_STREQ(item->getClassName(), "UTextDisplay");
  EXPECT_GT(definition.measureItem(item), 0);
  UView plain(URect(0, 0, 50, 20), "plain");
  // A view that is not a text display measures 0 whatever its frame width.
  EXPECT_EQ(definition.measureItem(&plain), 0);
  item->release();
}

TEST_F(ScrollDisplays, WithoutValuesItMakesItsOwn) {
  auto* display = new UScrollDisplay(URect(0, 0, 100, 20), nullptr, 0, nullptr, nullptr, nullptr);
  panel_->addSubView(display);
  ASSERT_NE(display->getValue(), nullptr);
  EXPECT_TRUE(display->getValue()->isKindOf("UStringValue"));
  EXPECT_EQ(display->getMode(), 0);
  // With null for the values and the definition the display makes a string value and starts in
  // mode 0. The loop then falls back to the control's width.
  EXPECT_EQ(display->getLoopLength(), 100) << "an empty text measures 0";
  FMessage other("KeyDown");
  EXPECT_EQ(display->notify(other), 0);
}

}  // namespace scroll_display_tests
