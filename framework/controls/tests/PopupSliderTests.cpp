/*
 * Tests the small slider window that opens for a value, is dragged while the button is held and
 * closes on release. Opening it blocks until it has closed, so the tests install a callback
 * beforehand that looks at the pop-up from inside its loop and copies what it finds into a Seen
 * record; the checks run afterwards on that copy. The tests cover geometry, cursor placement,
 * reversed values, screen limits and the ways a pop-up is closed. Several of them end by counting
 * references to the value, which shows that the pop-up has let go of it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/controls/Form.h"
#include "framework/controls/PopupSlider.h"
#include "framework/controls/Registration.h"
#include "framework/controls/Slider.h"
#include "framework/controls/ValueBox.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/views/Desktop.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/ValueKinds.h"

namespace popup_slider_tests {

using namespace window_test_support;
using controls_test_support::TurnClock;

bool isPopupSlider(UWindow* window, const void*) { return window->isKindOf("UPopupSlider"); }

// The cast relies on the predicate, which accepts only windows of the kind UPopupSlider. The
// result is null when none is open.
UPopupSlider* openPopup() {
  return static_cast<UPopupSlider*>(UDesktop::get().findWindowIf(&isPopupSlider, nullptr));
}

// What the test saw of the open pop-up at its first turn.
struct Seen {
  bool found = false;
  URect frame;
  URect sliderFrame;
  uint32_t sliderStyle = 0;
  int32_t frameStyle = -100;
  URect frameView;
  UPoint cursor;
};

// Only the first turn that finds a pop-up is recorded, so later drag moves do not alter the
// opening state. Everything is copied, as the pop-up is gone by the time the checks run.
void look(FakeSystem& system, Seen& seen) {
  UPopupSlider* popup = openPopup();
  if (!popup || seen.found) return;
  seen.found = true;
  seen.frame = popup->getFrameRect();
  seen.cursor = system.cursor;
  if (UView* slider = popup->getSlider()) {
    seen.sliderFrame = slider->getFrameRect();
    if (slider->isKindOf("USlider")) seen.sliderStyle = static_cast<USlider*>(slider)->getStyle();
  }
  for (int i = 0; i < popup->getSubViewCount(); ++i)
    if (popup->getSubView(i)->isKindOf("UFrame")) {
      seen.frameStyle = static_cast<UFrame*>(popup->getSubView(i))->getStyle();
      seen.frameView = popup->getSubView(i)->getFrameRect();
    }
}

// The screen hook is a plain function without arguments, so the rectangle reaches it through this
// global.
URect gScreen;
URect standIn() { return gScreen; }

class PopupSliders : public ::testing::Test, protected controls_test_support::ControlRig<> {
 protected:
  PopupSliders() : ControlRig(URect(300, 300, 520, 400), UWindow::kCaption, "boxes") {}
  void SetUp() override {
    registerFrameworkControls();
    // The opener is installed explicitly so that a click on a value box can reach the pop-up code,
    // and default templates replace whatever an earlier test may have set.
    setPopupSliderOpener(&popupSliderOpener);
    setPopupSliderTemplates(UPopupSliderTemplates());
    ASSERT_TRUE(panel_->open());
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  // The hook is global and would otherwise impose this test's screen on later ones.
  void TearDown() override { setPopupSliderScreenHook(nullptr); }
  UPoint screen(UView* view, int32_t x, int32_t y) { return controls_test_support::screenPoint(*view, x, y); }
  void hold(const UPoint& at, uint32_t until, const std::function<void(uint32_t, FakeSystem&)>& moves) {
    controls_test_support::holdButtons(system_, *controller_, at, 1, until, moves);
  }

};

TEST_F(PopupSliders, APopupSliderBoxOpensAFramedSliderBelowAndTheDragSetsTheValue) {
  auto* box = new UValueBox(URect(10, 10, 70, 30), UValueBox::kPopupSlider, 50, 0, 100, "", 0);
  panel_->addSubView(box);
  // The box's bounds are (0, 0, 50, 20): the anchor is below their middle, 5 pixels down.
  const UPoint anchor = screen(box, 25, 25);
  const UPoint press = screen(box, 5, 5);
  Seen seen;
  // At 50 of 0..100 the handle (16 of 144) starts at 64: the cursor lands on its centre, window
  // point (3 + 64 + 7, 3 + 10); then it moves 32 pixels right: (71 + 32 - 7) / 128 = 0.75.
  hold(press, 12, [&](uint32_t t, FakeSystem& s) {
    // Looking comes before moving, so the recorded cursor is the one the pop-up set and not the
    // dragged one.
    look(s, seen);
    if (t == 4) s.cursor.x += 32;
  });
  // The whole drag happens inside this call: it returns after the button is released and the
  // pop-up has closed.
  EXPECT_TRUE(box->onMouseDown(UPoint(5, 5)));
  // The callback refers to locals of this test and must not run once they are gone.
  system_.onTurn = nullptr;
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.frame.getWidth(), 150);
  EXPECT_EQ(seen.frame.getHeight(), 20);
  EXPECT_EQ(seen.frame.left, anchor.x - 75);
  EXPECT_EQ(seen.frame.top, anchor.y);
  // The slider is inset by 3 pixels on each side of the 150 by 20 window. That leaves 144 pixels
  // of length, or 128 of travel after the 16 of the handle.
  EXPECT_TRUE(seen.sliderFrame.equals(URect(3, 3, 147, 17)));
  EXPECT_EQ(seen.sliderStyle, uint32_t(8 | USlider::kNoReverse)) << "horizontal, no-reverse";
  EXPECT_EQ(seen.frameStyle, int32_t(UFrame::kDialogFrame));
  EXPECT_TRUE(seen.frameView.equals(URect(0, 0, 150, 20)));
  EXPECT_EQ(seen.cursor.x, seen.frame.left + 74);
  EXPECT_EQ(seen.cursor.y, seen.frame.top + 13);
  EXPECT_EQ(box->getIntValue(), 75);
  EXPECT_EQ(system_.cursor.x, press.x) << "the cursor returns";
  EXPECT_EQ(system_.cursor.y, press.y);
  EXPECT_EQ(openPopup(), nullptr) << "closed with the release";
  EXPECT_EQ(box->getValue()->getRefCount(), 1) << "the pop-up let go of the value";
}

TEST_F(PopupSliders, AVerticalPopupFlipsAReversedValue) {
  UIntValue* value = new UIntValue(0, 100);
  value->setValue(25);
  value->setStyle(UValue::kReversed);
  Seen seen;
  hold(UPoint(400, 400), 2, [&](uint32_t, FakeSystem& s) { look(s, seen); });
  // Style 1 makes the pop-up upright and 8 makes it lie flat, as the swapped width and height
  // below show.
  openPopupSlider(nullptr, UPoint(400, 400), value, 1);
  system_.onTurn = nullptr;
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.frame.getWidth(), 20);
  EXPECT_EQ(seen.frame.getHeight(), 150);
  EXPECT_TRUE(seen.sliderFrame.equals(URect(3, 3, 17, 147)));
  // Flipped: n = 0.75, o = 96; y = 147 - 96 - 8 - 1.
  EXPECT_EQ(seen.cursor.y, seen.frame.top + 42);
  EXPECT_EQ(seen.cursor.x, seen.frame.left + 13);
  EXPECT_EQ(value->getValue(), 25) << "no move, no change";
  value->release();
}

TEST_F(PopupSliders, PlacementKeepsToTheScreenRectanglesOwnEdges) {
  gScreen = URect(100, 120, 700, 560);
  setPopupSliderScreenHook(&standIn);
  struct Case {
    const char* what;
    int style;
    UPoint anchor;
    UPoint expected;
  };
  // The pop-up is 150 long and centred on the anchor along its axis, then pushed inside 100..700
  // by 120..560. At the right edge 690 - 75 = 615 would end at 765, so it starts at 700 - 150 =
  // 550. At the bottom 550 - 75 = 475 would end at 625, so it starts at 560 - 150 = 410. Across
  // the axis nothing is corrected: in the last case left stays 690 though the 20-pixel width
  // reaches 710.
  const Case cases[] = {
      {"left edge", 8, UPoint(110, 300), UPoint(100, 300)},
      {"right edge", 8, UPoint(690, 300), UPoint(550, 300)},
      {"inside", 8, UPoint(400, 300), UPoint(325, 300)},
      {"top edge", 1, UPoint(300, 130), UPoint(300, 120)},
      {"bottom edge", 1, UPoint(300, 550), UPoint(300, 410)},
      {"only along its axis", 1, UPoint(690, 300), UPoint(690, 225)},
  };
  for (const Case& c : cases) {
    UIntValue* value = new UIntValue(0, 100);
    Seen seen;
    hold(UPoint(0, 0), 2, [&](uint32_t, FakeSystem& s) { look(s, seen); });
    openPopupSlider(nullptr, c.anchor, value, c.style);
    system_.onTurn = nullptr;
    ASSERT_TRUE(seen.found) << c.what;
    EXPECT_EQ(seen.frame.left, c.expected.x) << c.what;
    EXPECT_EQ(seen.frame.top, c.expected.y) << c.what;
    value->release();
  }
}

TEST_F(PopupSliders, AChangeFromAValueOfTag1Closes) {
  UIntValue* edited = new UIntValue(0, 100);
  struct Case {
    int32_t tag;
    bool closes;
  };
  for (const Case& c : {Case{2, false}, Case{1, true}}) {
    auto* popup = new UPopupSlider(edited, 8);
    // With tag 1 the update closes the window, which may drop the last other reference; this one
    // keeps popup valid until the release below.
    popup->addRef();  // ours, beside the window's own
    popup->show();
    UIntValue* other = new UIntValue(0, 10);
    other->setTag(c.tag);
    // The notice is delivered by hand and comes from a value other than the edited one, so only
    // its tag can make the difference.
    popup->update(other, UValue::kHintChanged);
    EXPECT_EQ(openPopup() == nullptr, c.closes) << c.tag;
    if (!c.closes) popup->close();
    popup->release();
    other->release();
  }
  EXPECT_EQ(edited->getRefCount(), 1);
  edited->release();
}

TEST_F(PopupSliders, OpeningOneClosesTheOpenOne) {
  UIntValue* value = new UIntValue(0, 100);
  // No extra reference is taken here, so first must not be used after the second pop-up has closed
  // it.
  auto* first = new UPopupSlider(value, 8);
  first->show();
  ASSERT_EQ(openPopup(), first);
  int seenOpen = 0;
  hold(UPoint(400, 400), 2, [&](uint32_t, FakeSystem&) {
    // Reset on each turn, so the final number is the count of one turn and not a sum over all of
    // them.
    seenOpen = 0;
    UDesktop::get().findWindowIf(
        [](UWindow* window, const void* count) {
          // The search takes a plain function pointer, so the lambda cannot capture; the counter
          // travels through the const argument and has its constness cast away. Returning false
          // makes the search go on through all windows.
          if (window->isKindOf("UPopupSlider")) ++*static_cast<int*>(const_cast<void*>(count));
          return false;
        },
        &seenOpen);
  });
  openPopupSlider(nullptr, UPoint(400, 400), value, 8);
  system_.onTurn = nullptr;
  // Two would mean that the first pop-up was still open beside the new one.
  EXPECT_EQ(seenOpen, 1);
  EXPECT_EQ(openPopup(), nullptr);
  EXPECT_EQ(value->getRefCount(), 1);
  value->release();
}

}  // namespace popup_slider_tests
