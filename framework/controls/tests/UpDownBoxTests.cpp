/*
 * Drives up/down boxes, the fraction box built from two of them and the segmented box, and checks
 * values, timing, layout and pixels. A press is scripted: hold() puts a callback into the
 * TurnClock and calls onMouseDown, whose loop reads the buttons, and each read moves the clock 1
 * ms and lets the script move the mouse or let go. Steps, set as a box's target, notes when each
 * value arrived. The drawing tests paint the window into a memory canvas and read single pixels
 * back.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/controls/RationalValueBox.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/UpDownBox.h"
#include "framework/controls/ValueProxy.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace updown_box_tests {

using namespace window_test_support;
using controls_test_support::TurnClock;

// Three clearly different colours, so that a pixel tells which scheme entry or brush painted it.
constexpr uint32_t kFace = 0x808080, kLedFace = 0x304050, kGadget = 0x00C000;

// Records (time since the press, value) for every change its value reports.
class Steps : public CmObject {
 public:
  // Keeps a reference, so the system has to outlive the recorder.
  explicit Steps(FakeSystem& system) : system_(system) {}
  void update(CmObject* sender, int32_t) override {
    // The cast is unchecked: only something that reports as a UValue may have this object as its
    // target.
    seen.push_back({system_.ticks - start, static_cast<UValue*>(sender)->getValue()});
  }
  struct Seen {
    uint32_t at;
    int32_t value;
  };
  std::vector<Seen> seen;
  // Set by hold() at each press, so the recorded times count from the press.
  uint32_t start = 0;

 private:
  FakeSystem& system_;
};

// A scripted press.
class UpDownBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    scheme_ = new UScheme;
    scheme_->setColor(0, UColor::UColorFromRGB(kFace));
    scheme_->setColor(38, UColor::UColorFromRGB(kLedFace));
    scheme_->setNamedColor("datafieldledgadget", UColor::UColorFromRGB(kGadget));
    // The scheme is made current before the window and its boxes exist.
    UScheme::setCurrent(scheme_);
    window_ = new UWindow(URect(0, 0, 200, 60), "window");
    device_ = new UPhysicalDrawDevice(canvas_.dc());
    window_->setDrawDevice(device_);
    window_->open();
  }
  // The callback goes first so that no later button read can run it. The current scheme is reset
  // before the test drops its reference, so the static pointer does not outlast the scheme.
  void TearDown() override {
    system_.onTurn = nullptr;
    window_->close();
    window_->release();
    device_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    deletePlacement();
  }
  UPoint screen(UView* view, int32_t x, int32_t y) {
    UPoint p(x, y);
    return view->localToScreen(p);
  }
  // Holds the mouse at local point `at` from time 0; script(t) may move it; releases at `until`.
  void hold(UView* view, Steps& steps, const UPoint& at, uint32_t until,
            const std::function<void(uint32_t, FakeSystem&)>& script = nullptr) {
    system_.cursor = screen(view, at.x, at.y);
    system_.buttons = 1;
    // Only the start time is written here; a caller that wants the changes must also set steps as
    // the target.
    steps.start = system_.ticks;
    const uint32_t start = system_.ticks;
    // The script is captured by reference. That is valid because onMouseDown returns only after
    // the buttons are let go, and the callback is removed before this method ends.
    system_.onTurn = [&, start, until](FakeSystem& s) {
      const uint32_t t = s.ticks - start;
      if (script) script(t, s);
      // Tested after the script has run, so a move in the last millisecond still takes place. With
      // `until` 1 the first read already ends the press.
      if (t >= until) s.buttons = 0;
    };
    view->onMouseDown(at);
    system_.onTurn = nullptr;
  }

  TurnClock system_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  DibCanvas canvas_{200, 60};
  UPhysicalDrawDevice* device_ = nullptr;
  UWindow* window_ = nullptr;
};

TEST_F(UpDownBoxes, HoldingAHalfStepsAtOnceThenAfter200ThenEvery50AndFollowsTheMouseAcrossHalves) {
  struct Case {
    uint32_t style;
    // The box is 10 x 20. Top against bottom decides with kUpDown, right against left with
    // kLeftRight.
    UPoint first, second;  // the halves that increment and then decrement
  };
  const Case cases[] = {{UUpDownBox::kUpDown, UPoint(5, 2), UPoint(5, 17)},
                        {UUpDownBox::kLeftRight, UPoint(8, 10), UPoint(2, 10)}};
  for (const Case& c : cases) {
    auto* box = new UUpDownBox(URect(10, 10, 20, 30), c.style, nullptr, "");
    window_->addSubView(box);
    // Set before the target is attached, so the start value is not recorded as a step.
    box->setIntValue(50);
    Steps steps(system_);
    box->setTarget(&steps, 1);
    // The mouse moves to the other half at 220 ms and leaves the box at 320 ms.
    hold(box, steps, c.first, 400, [&](uint32_t t, FakeSystem& s) {
      if (t >= 220 && t < 320) s.cursor = screen(box, c.second.x, c.second.y);
      if (t >= 320) s.cursor = screen(box, 50, 50);
    });
    // The press steps to 51 and the repeat at 200 to 52. The mouse changes halves at 220, so 250
    // and 300 step back to 51 and 50. It is outside from 320, so nothing comes at 350, though the
    // button is held until 400.
    const uint32_t at[] = {0, 200, 250, 300};
    const int32_t values[] = {51, 52, 51, 50};
    // The whole sequence as text, shown when the number of steps is wrong.
    std::string log;
    for (auto& s : steps.seen) log += std::to_string(s.at) + ":" + std::to_string(s.value) + " ";
    // An assertion, because the loop below indexes four entries.
    ASSERT_EQ(steps.seen.size(), 4u) << c.style << " " << log;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(steps.seen[i].at, at[i]) << c.style << " step " << i;
      EXPECT_EQ(steps.seen[i].value, values[i]) << c.style << " step " << i;
    }
    // steps is a local of this pass, so it is detached before it is destroyed.
    box->setTarget(nullptr, 0);
    window_->removeSubView(box);
  }
}

TEST_F(UpDownBoxes, OneButtonPulsesOnlyWithRepeat) {
  for (bool repeat : {false, true}) {
    // A single button does not count up or down: it jumps to the maximum while pressed and back to
    // the minimum.
    auto* box = new UUpDownBox(URect(10, 10, 30, 30), UUpDownBox::kDown | (repeat ? uint32_t(UUpDownBox::kRepeat) : 0u),
                               nullptr, "");
    window_->addSubView(box);
    Steps steps(system_);
    box->setTarget(&steps, 1);
    hold(box, steps, UPoint(5, 5), 420);
    std::vector<int32_t> values;
    for (auto& s : steps.seen) values.push_back(s.value);
    // With repeat the value drops and rises again at 300, 350 and 400 ms. The next pulse would be
    // at 450, so the release at 420 adds just the last 0: eight changes in all.
    const std::vector<int32_t> expected =
        repeat ? std::vector<int32_t>{100, 0, 100, 0, 100, 0, 100, 0} : std::vector<int32_t>{100, 0};
    EXPECT_EQ(values, expected) << repeat;
    if (repeat) {
      ASSERT_EQ(steps.seen.size(), 8u);
      EXPECT_EQ(steps.seen[1].at, 300u);
      EXPECT_EQ(steps.seen[3].at, 350u);
      EXPECT_EQ(steps.seen[5].at, 400u);
    }
    EXPECT_GE(steps.seen.back().at, 420u) << "the minimum comes on release";
    box->setTarget(nullptr, 0);
    window_->removeSubView(box);
  }
}

TEST_F(UpDownBoxes, DrawsFacesAndArrowsAndATransparentBoxStepsUnseen) {
  auto* twoButtons = new UUpDownBox(URect(10, 10, 22, 34), UUpDownBox::kUpDown, nullptr, "");
  auto* flat = new UUpDownBox(URect(40, 10, 52, 34), UUpDownBox::kUpDown | UUpDownBox::kFlat, nullptr, "");
  // This box gets its own brush, while oneButton, also flat, gets none and falls back to the
  // scheme's colour 38.
  flat->setBackBrush(UBrush(UColor::UColorFromRGB(kLedFace)));
  auto* transparent = new UUpDownBox(URect(70, 10, 82, 34), UUpDownBox::kUpDown | UUpDownBox::kTransparent,
                                     nullptr, "");
  auto* oneButton = new UUpDownBox(URect(100, 10, 125, 35), UUpDownBox::kUp | UUpDownBox::kFlat, nullptr, "");
  for (UView* v : {static_cast<UView*>(twoButtons), static_cast<UView*>(flat), static_cast<UView*>(transparent),
                   static_cast<UView*>(oneButton)})
    window_->addSubView(v);
  // The transparent box is recognised by pixels that are still white after drawing.
  canvas_.clear();
  window_->draw(URect(0, 0, 200, 60));
  // Each half is 12 x 12: the arrow (size 4) sits at its centre, the face around it.
  EXPECT_EQ(canvas_.at(16, 16), 0x000000u) << "black arrow in the upper half";
  EXPECT_EQ(canvas_.at(16, 28), 0x000000u) << "and in the lower half";
  EXPECT_EQ(canvas_.at(13, 13), kFace);
  EXPECT_EQ(canvas_.at(46, 16), kGadget) << "the flat look's arrow colour";
  EXPECT_EQ(canvas_.at(41, 11), kLedFace) << "the flat look's face is the back brush";
  EXPECT_EQ(canvas_.at(112, 22), kGadget) << "one button: arrow";
  EXPECT_EQ(canvas_.at(101, 11), kLedFace) << "one button, flat: scheme brush 38";
  for (int y = 10; y < 34; ++y)
    for (int x = 70; x < 82; ++x) ASSERT_EQ(canvas_.at(x, y), 0xFFFFFFu) << x << "," << y;
  Steps steps(system_);
  transparent->setTarget(&steps, 1);
  // 10 ms is far below the 200 ms before the first repeat, so exactly one step is made.
  hold(transparent, steps, UPoint(5, 2), 10);
  EXPECT_EQ(transparent->getIntValue(), 1) << "steps all the same";
  // Draws the box again after its value changed; the pixels must still be white.
  EXPECT_TRUE(transparent->update(URect(0, 0, 12, 24)));
  for (int y = 10; y < 34; ++y)
    for (int x = 70; x < 82; ++x) ASSERT_EQ(canvas_.at(x, y), 0xFFFFFFu) << x << "," << y;
  transparent->setTarget(nullptr, 0);
}

TEST_F(UpDownBoxes, RationalBoxStepsEachPartWithinItsBounds) {
  auto* box = new URationalValueBox(URect(10, 10, 90, 30), 0, "", nullptr);
  window_->addSubView(box);
  auto* fraction = static_cast<URationalValue*>(box->getValue());
  ASSERT_TRUE(fraction->isKindOf("URationalValue"));
  EXPECT_EQ(box->getValue()->getRefCount(), 2) << "the box and its inner edit, nothing else";
  // After this the part boxes are read straight after setFraction, without a call to update() by
  // hand.
  fraction->setImmediate(true);
  fraction->setFraction(3, 4);
  EXPECT_EQ(box->getNumeratorBox()->getIntValue(), 3);
  EXPECT_EQ(box->getDenominatorBox()->getIntValue(), 4);
  Steps steps(system_);
  // A 1 ms press in the upper half gives one increment, from 3/4 to 4/4. steps is no target here;
  // hold() only needs it for the start time.
  hold(box->getNumeratorBox(), steps, UPoint(3, 2), 1);
  EXPECT_EQ(fraction->getNumerator(), 4);
  // The fraction is not reduced: 4/4 stays 4/4, and the next press makes it 4/5.
  EXPECT_EQ(fraction->getDenominator(), 4) << "stepping the numerator keeps the denominator";
  hold(box->getDenominatorBox(), steps, UPoint(3, 2), 1);
  EXPECT_EQ(fraction->getNumerator(), 4) << "stepping the denominator keeps the numerator";
  EXPECT_EQ(fraction->getDenominator(), 5);
  CmText text;
  box->getEdit()->getDisplayText(text);
  EXPECT_STREQ(text.text(), "4/5") << "the inner edit shows the new fraction";

  // Bounds: the denominator stays at 1 or more, neither part above 10000.
  box->getDenominatorValue()->setValue(1);
  box->getDenominatorBox()->decrement();
  EXPECT_EQ(box->getDenominatorBox()->getIntValue(), 1);
  box->getNumeratorValue()->setValue(10000);
  box->getNumeratorBox()->increment();
  EXPECT_EQ(box->getNumeratorBox()->getIntValue(), 10000);
  box->getDenominatorValue()->setValue(10000);
  box->getDenominatorBox()->increment();
  EXPECT_EQ(box->getDenominatorBox()->getIntValue(), 10000);
}

TEST_F(UpDownBoxes, RationalBoxIgnoresItsBoxesOnAValueThatIsNoFraction) {
  auto* plain = new UIntValue(0, 100);
  plain->setValue(7);
  auto* box = new URationalValueBox(URect(10, 10, 90, 30), 0, "", plain);
  window_->addSubView(box);
  // The parts start at 0 and 1, so one step each gives 1 and 2. The box has no fraction to write
  // to, and the plain value keeps its 7.
  box->getNumeratorBox()->increment();
  box->getDenominatorBox()->increment();
  EXPECT_EQ(plain->getValue(), 7);
  EXPECT_EQ(box->getNumeratorBox()->getIntValue(), 1) << "only their own numbers change";
  EXPECT_EQ(box->getDenominatorBox()->getIntValue(), 2);
  // Drops the test's own reference.
  plain->release();

  // A proxy of a fraction reaches the fraction.
  auto* fraction = new URationalValue;
  fraction->setFraction(1, 2);
  fraction->setImmediate(true);
  // The box's value is now the proxy, so a step has to look through it to find the fraction.
  auto* proxy = new UValueProxy(fraction);
  auto* proxied = new URationalValueBox(URect(10, 35, 90, 55), 0, "", proxy);
  window_->addSubView(proxied);
  proxied->getNumeratorBox()->increment();
  EXPECT_EQ(fraction->getNumerator(), 2);
  // A disabled fraction disables the box and leaves the numbers.
  fraction->setEnabled(false);
  // The fraction is already disabled when it becomes 5/6. The update below therefore only disables
  // the box, and the numerator stays at 2 instead of going to 5.
  fraction->setFraction(5, 6);
  proxied->update(fraction, UValue::kHintChanged);
  EXPECT_FALSE(proxied->isEnabled());
  EXPECT_EQ(proxied->getNumeratorBox()->getIntValue(), 2);
  proxy->release();
  fraction->release();
}

TEST_F(UpDownBoxes, RationalBoxPlacesItsPartsByLookAndFollowsAWidening) {
  struct Case {
    uint32_t style;
    URect numerator, edit, denominator;
    uint32_t boxStyle;
  };
  // The box is 80 x 20. In the plain look the part boxes are 10 wide, overlap the edit by one
  // pixel on each side and reach one pixel past the right and bottom edges. In the LED look they
  // are 7 wide and flat, and the three parts meet exactly: 7 + 66 + 7 = 80.
  const Case cases[] = {
      {0, URect(0, 0, 10, 21), URect(9, 0, 71, 20), URect(71, 0, 81, 21), UUpDownBox::kUpDown},
      {UTextDisplay::kLed, URect(0, 0, 7, 20), URect(7, 0, 73, 20), URect(73, 0, 80, 20),
       UUpDownBox::kUpDown | UUpDownBox::kFlat},
  };
  for (const Case& c : cases) {
    auto* box = new URationalValueBox(URect(10, 10, 90, 30), c.style, "", nullptr);
    window_->addSubView(box);
    EXPECT_TRUE(box->getNumeratorBox()->getFrameRect().equals(c.numerator)) << c.style;
    EXPECT_TRUE(box->getEdit()->getFrameRect().equals(c.edit)) << c.style;
    EXPECT_TRUE(box->getDenominatorBox()->getFrameRect().equals(c.denominator)) << c.style;
    EXPECT_EQ(box->getNumeratorBox()->getStyle(), c.boxStyle);
    // The attachments decide what a widening does: the numerator holds to the left edge and the
    // denominator to the right.
    EXPECT_EQ(box->getNumeratorBox()->getAttachment(), uint32_t(UView::kAttachLeft | UView::kAttachTop |
                                                                   UView::kAttachBottom));
    EXPECT_EQ(box->getDenominatorBox()->getAttachment(), uint32_t(UView::kAttachRight | UView::kAttachTop |
                                                                     UView::kAttachBottom));
    EXPECT_EQ(box->getEdit()->getDisplayStyle() & UTextDisplay::kBorder, 0u);
    // The width grows from 80 to 120, so the right edges of the edit and the denominator move by
    // 40. In the plain look they go from 71 to 111 and from 81 to 121.
    box->setFrameRect(URect(10, 10, 130, 30), false);
    EXPECT_EQ(box->getNumeratorBox()->getFrameRect().left, 0) << "stays at the left";
    EXPECT_EQ(box->getEdit()->getFrameRect().right, c.edit.right + 40) << "stretches";
    EXPECT_EQ(box->getDenominatorBox()->getFrameRect().right, c.denominator.right + 40) << "moves";
  }
}

TEST_F(UpDownBoxes, SegmentedBoxKeepsTheTextSwallowsKeysAndShowsOnlyItsBackground) {
  // Colour 12 is what the segmented box fills its background with; the pixel loop below looks for
  // it.
  scheme_->setColor(12, UColor::UColorFromRGB(0x405060));
  auto* value = new UIntValue(0, 100);
  value->setValue(42);
  auto* box = new USegmentedValueBox(URect(10, 10, 60, 30), 0, "", value);
  window_->addSubView(box);
  EXPECT_STREQ(box->getLatestText().text(), "42");
  value->setValue(43);
  // The box is told of the change by hand, as this value was not made immediate.
  box->update(value, UValue::kHintChanged);
  EXPECT_STREQ(box->getLatestText().text(), "43");
  // True means the key counts as handled, even for a default key code.
  EXPECT_TRUE(box->onKeyDown(UKeyCode()));
  canvas_.clear();
  window_->draw(URect(0, 0, 200, 60));
  // The box still holds the text "43", yet each of its 50 x 20 pixels has the background colour,
  // so no digit was painted.
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 60; ++x) ASSERT_EQ(canvas_.at(x, y), 0x405060u) << x << "," << y;
  value->release();
}

}  // namespace updown_box_tests
