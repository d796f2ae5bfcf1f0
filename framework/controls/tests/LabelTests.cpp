/*
 * Checks how labels size, redraw and draw their text, and how a blinking label follows the clock.
 * Text widths come from a fake measuring device with fixed advances, which the fixture installs
 * globally, so the expected frames do not depend on installed fonts. Drawing goes to a device that
 * records each text with its rectangle, and redraws are read from a window that records what was
 * invalidated.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/controls/Label.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/io/Message.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace label_tests {

using controls_test_support::FixedAdvanceDevice;
using namespace window_test_support;

bool shown(const UView* view) { return (view->getFlags() & UView::kVisible) != 0; }

class Labels : public ::testing::Test {
 protected:
  void SetUp() override {
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
  }
  void TearDown() override {
    // Taken out before the release, so the global setting does not go on naming this test's
    // device.
    setMeasuringDevice(nullptr);
    measure_->release();
  }
  FixedAdvanceDevice* measure_ = nullptr;
};

TEST_F(Labels, AutoSizeKeepsTheAnchoredEdgesAndAddsTwoPixels) {
  struct Case {
    uint32_t align;
    URect frame;
  };
  // "OK" measures 12 x 10 in a frame of 100 x 30.
  const Case cases[] = {
      {ULabel::kLeft | ULabel::kTop, URect(10, 10, 24, 20)},
      {ULabel::kRight | ULabel::kBottom, URect(96, 30, 110, 40)},
      {0, URect(53, 20, 67, 30)},
  };
  for (const Case& c : cases) {
    // The width becomes 12 + 2 = 14 and the height 10. Right and bottom alignment keep 110 and 40,
    // which gives left 96 and top 30. Centred, the left edge is 10 + (100 - 14) / 2 = 53 and the
    // top 10 + (30 - 10) / 2 = 20.
    ULabel label(URect(10, 10, 110, 40), "OK", c.align, ULabel::kAutoSize);
    EXPECT_TRUE(label.getFrameRect().equals(c.frame)) << c.align;
  }
  // An empty text leaves the frame alone instead of shrinking it to nothing.
  ULabel empty(URect(10, 10, 110, 40), "", 0, ULabel::kAutoSize);
  EXPECT_TRUE(empty.getFrameRect().equals(URect(10, 10, 110, 40)));
  ULabel later(URect(10, 10, 110, 40), "OK", ULabel::kLeft, 0);
  EXPECT_EQ(later.getFrameRect().getWidth(), 100);
  later.setFont(UFont());
  EXPECT_EQ(later.getFrameRect().getWidth(), 100) << "no auto-size flag";
}

TEST_F(Labels, RenamingAndResizingInvalidateOnlyWhenTheTextMoves) {
  auto* window = new RecordingWindow(URect(0, 0, 200, 100));
  auto* label = new ULabel(URect(10, 10, 110, 40), "OK", ULabel::kLeft | ULabel::kTop, 0);
  auto* centred = new ULabel(URect(10, 50, 110, 80), "OK", 0, 0);
  window->addSubView(label);
  window->addSubView(centred);
  window->open();
  // Drops what opening the window recorded, so the checks see only the calls after it.
  window->invalidated.clear();
  label->setName("OK");
  EXPECT_TRUE(window->invalidated.empty()) << "same text";
  label->setName("Cancel");
  EXPECT_FALSE(window->invalidated.empty());
  window->invalidated.clear();
  label->resizeSubViews(URect(0, 0, 90, 20));
  EXPECT_TRUE(window->invalidated.empty()) << "left and top: the text stays";
  centred->resizeSubViews(URect(0, 0, 90, 30));
  EXPECT_FALSE(window->invalidated.empty());
  window->close();
  window->release();
}

TEST_F(Labels, TheTextIsDrawnOnePixelInWithTheAlignment) {
  DibCanvas canvas(200, 60);
  auto* window = new UWindow(URect(0, 0, 200, 60), "window");
  auto* device = new FixedAdvanceDevice(canvas.dc());
  window->setDrawDevice(device);
  window->addSubView(new ULabel(URect(10, 10, 110, 40), "OK", ULabel::kRight | ULabel::kWrap, 0));
  window->open();
  window->draw(URect(0, 0, 200, 60));
  ASSERT_EQ(device->texts.size(), 1u);
  // Only the left and right edges move in by one pixel, which matches the two pixels auto-size
  // adds to the width. Top and bottom stay.
  EXPECT_TRUE(device->texts[0].rect.equals(URect(11, 10, 109, 40)));
  EXPECT_EQ(device->texts[0].align, int(ULabel::kRight | ULabel::kWrap));
  window->close();
  window->release();
  device->release();
}

TEST_F(Labels, BlinkingFollowsTheTicksAndStoppingShowsTheLabel) {
  FakeSystem system;
  auto controller = makeController();
  controller->setSystem(&system);
  auto* label = new UBlinkingLabel(URect(10, 10, 110, 40), "Rec", 0, 0);
  FMessage idle("Idle");
  idle.setInt64("CurrentTicks", 1100);
  EXPECT_EQ(label->notify(idle), 1);
  EXPECT_FALSE(shown(label)) << "100 into the period";
  // The phase comes from the tick in the message and not from the number of idles, so one later
  // message is enough to show the label again.
  idle.setInt64("CurrentTicks", 1251);
  label->notify(idle);
  EXPECT_TRUE(shown(label));
  FMessage other("Timer");
  EXPECT_EQ(label->notify(other), 0);

  // Registered once however often it is switched on; off shows it for good.
  system.advancePerRead = 500;  // every idle falls on the start of a period: hidden
  label->setBlinking(true);
  // If the second call registered the label again, one registration would survive the single
  // switch-off and the idles below would hide it.
  label->setBlinking(true);
  EXPECT_TRUE(pumpUntil(*controller, [&] { return !shown(label); }));
  label->setBlinking(false);
  EXPECT_TRUE(shown(label));
  // Each clock read steps by 500, so a registration left over would hide the label during these
  // rounds.
  for (int i = 0; i < 30; ++i) controller->processNextMessage();
  EXPECT_TRUE(shown(label));
  label->release();
  controller.reset();
}

}  // namespace label_tests
