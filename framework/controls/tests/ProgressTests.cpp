/*
 * Checks the progress controls against a fake clock and mouse queue, so no test has to wait for
 * real time. The pump tests age two shared stamps, post a probe message and let progressIdle()
 * choose between a turn of the message loop and an idle tick; the probe and the stamps then tell
 * which one ran. The bar tests build on that fixture and install a scheme that records draw calls,
 * so they compare rectangles, fractions and texts instead of pixels. The notifier and stepper
 * tests run without the fixture, directly on reference-counted values.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/controls/Progress.h"
#include "framework/controls/Registration.h"
#include "framework/controls/tests/RectText.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace progress_tests {

// Lies in the range Windows leaves to applications, so a system message cannot be mistaken for it
// by the filter in probeTaken().
constexpr UINT kProbe = WM_APP + 62;

// A clock the test sets and a mouse queue it answers for.
struct PumpSystem : window_test_support::FakeSystem {
  bool mouseQueued = false;
  bool isMouseButtonQueued() override { return mouseQueued; }
};

// Counts the changes it hears and whether the controller was in its idle state then.
struct ChangeCounter : CmObject {
  int changes = 0;
  bool sawInIdle = false;
  void update(CmObject*, int32_t hint) override {
    // Other hints would inflate the number that the pump test compares with zero.
    if (hint != UValue::kHintChanged) return;
    ++changes;
    // Sampled during delivery, because the flag is already restored by the time the test can look.
    if (UController* controller = UController::get()) sawInIdle = controller->isInIdleTick();
  }
};

// Drops what earlier tests left queued, so that the probe is the first posted message.
void drainQueue() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Changes still waiting from an earlier test or case go out here, so they are not counted as
  // work of the pump under test.
  if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
}

// True when the probe posted before was taken by the loop (and removes it when not).
bool probeTaken() {
  MSG msg;
  // The filter admits the probe alone, and the null window handle covers messages posted to the
  // thread itself. Finding it means the loop left it there; removing it keeps it out of the next
  // case.
  return !PeekMessageA(&msg, nullptr, kProbe, kProbe, PM_REMOVE);
}

// Gives each test a fresh controller that takes time and mouse state from system_, so a test moves
// the clock by plain assignment.
class Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    registerFrameworkControls();
  }
  void TearDown() override {
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // The controller is given this object's address, so it is declared first and destroyed last.
  PumpSystem system_;
  std::unique_ptr<UController> controller_;
};

// Both limits are strict: 250 ms is still no message, 251 ms is. The expectations fit unsigned
// differences: 0x10 - 0xFFFFFFF0 is 32, over 30, and idles; 0x10 - 0xFFFFFF00 is 272, over 250,
// and takes a message. A stamp ahead of the clock gives a huge difference and so counts as
// overdue. When both are due, as at 251 ms, the message wins and no idle tick is stamped.
TEST_F(Pump, TakesAMessageEvery250MsAtOnceForTheMouseAndIdlesEvery30Ms) {
  struct Case {
    const char* name;
    uint32_t lastMessage, lastIdle, now;
    bool mouse;
    bool message, idle;
  };
  const Case cases[] = {
      {"idle after 100 ms", 10000, 10000, 10100, false, false, true},
      {"nothing within 30 ms", 10000, 10000, 10020, false, false, false},
      {"idle at 31 ms", 10000, 10000, 10031, false, false, true},
      {"a message after 251 ms", 10000, 10000, 10251, false, true, false},
      {"no message at 250 ms", 10000, 10000, 10250, false, false, true},
      {"a queued button message at once", 10000, 10000, 10010, true, true, false},
      {"a wrapped counter counts forward", 0xFFFFFFF0u, 0xFFFFFFF0u, 0x10, false, false, true},
      {"a wrapped counter past 250 ms", 0xFFFFFF00u, 0xFFFFFF00u, 0x10, false, true, false},
      {"an idle stamp ahead of the clock", 10000, 10100, 10050, false, false, true},
      {"a message stamp ahead of the clock", 10300, 10000, 10000, false, true, false},
  };
  auto* value = new UIntValue(0, 100);
  ChangeCounter counter;
  value->addDependent(&counter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Draining may deliver a change left over from the case before, so the counter is cleared only
    // afterwards.
    drainQueue();
    counter.changes = 0;
    progressPumpStamps() = FProgressPumpStamps{c.lastMessage, c.lastIdle};
    system_.ticks = c.now;
    system_.mouseQueued = c.mouse;
    // Alternating between 1 and 2 makes sure that no case sets the value it already has.
    value->setValue(value->getValue() == 1 ? 2 : 1);  // deferred until someone delivers it
    PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
    controller_->suppressIdle(false);
    progressIdle();
    EXPECT_FALSE(controller_->isInIdleTick()) << "the in-idle flag is restored";
    EXPECT_EQ(probeTaken(), c.message);
    // The loop's turn delivers deferred changes too; the stamps tell the two paths apart.
    EXPECT_EQ(counter.changes > 0, c.idle || c.message);
    // sawInIdle is not reset between cases, so it says something about this case only when a
    // change arrived in it.
    if (counter.changes) {
      EXPECT_TRUE(counter.sawInIdle) << "the pump's work runs marked as idle";
    }
    // Only the path that ran moves its stamp: at 10251 the message stamp becomes 10251 while the
    // idle stamp stays at 10000.
    EXPECT_EQ(progressPumpStamps().lastMessage, c.message ? c.now : c.lastMessage);
    EXPECT_EQ(progressPumpStamps().lastIdle, c.idle ? c.now : c.lastIdle);
  }
  system_.mouseQueued = false;
  // The counter lives on the stack, so it is unhooked before it goes out of scope.
  value->removeDependent(&counter);
  value->release();
  drainQueue();
}

TEST_F(Pump, AProgressIntValuePumpsOnEveryChange) {
  drainQueue();
  auto* value = new UProgressIntValue;
  EXPECT_EQ(value->getMin(), 0);
  EXPECT_EQ(value->getMax(), 1);
  value->setMax(100);
  // Set after setMax(), so that setValue(40) is what meets these stamps. With the clock at 2000,
  // 1000 ms have passed, well over the 250 ms a message needs.
  progressPumpStamps() = FProgressPumpStamps{1000, 1000};
  system_.ticks = 2000;
  PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
  // The test does not call progressIdle() itself, so the probe can vanish only if the setter
  // pumps.
  value->setValue(40);
  EXPECT_EQ(value->getValue(), 40);
  EXPECT_TRUE(probeTaken());
  // The clone has to keep the derived class, or a copied value would no longer pump. It carries
  // its own reference to release.
  CmObject* copy = value->clone();
  EXPECT_STREQ(copy->getClassName(), "UProgressIntValue");
  copy->release();
  value->release();
}

// ---- the notifier ----

TEST(ProgressNotifier, ReportsToItsValuesAndFlagsThroughTheIndicatorSlots) {
  // With no values and no flag behind it, the indicator still accepts the calls: the 5 is dropped
  // and reads back as 0.
  FProgressNotifier bare;
  UProgressIndicator& asIndicator = bare;
  asIndicator.setMaximum(10);
  asIndicator.setValue(5);
  EXPECT_EQ(asIndicator.getValue(), 0) << "no progress value: nothing is kept";
  EXPECT_FALSE(asIndicator.isAborted()) << "no abort flag";
  EXPECT_EQ(bare.getFlags(), 1u);
  bare.requestAbort();  // nothing to set

  auto* progress = new UIntValue(0, 1);
  auto* text = new UStringValue;
  FProgressNotifier notifier(progress, text);
  UProgressIndicator& indicator = notifier;
  // The notifier writes through to the value object: its maximum grows from 1 to 200 first, then
  // 50 plus an advance of 25 gives 75.
  indicator.setMaximum(200);
  indicator.setValue(50);
  indicator.advance(25);
  EXPECT_EQ(progress->getMax(), 200);
  EXPECT_EQ(progress->getValue(), 75);
  EXPECT_EQ(indicator.getValue(), 75);
  indicator.setText("copying");
  EXPECT_STREQ(text->getString().text(), "copying");

  EXPECT_FALSE(indicator.isBusy());
  // Busy is counted, not switched: two enters need two leaves, so an inner task does not end the
  // busy state of the outer one.
  indicator.enter();
  indicator.enter();
  indicator.leave();
  EXPECT_TRUE(indicator.isBusy());
  indicator.leave();
  EXPECT_FALSE(indicator.isBusy());

  // The byte belongs to the caller and the notifier keeps its address; requestAbort() writes 1
  // through it, where whoever polls the byte can see it.
  volatile uint8_t flag = 0;
  indicator.setAbortFlag(&flag);
  EXPECT_EQ(indicator.getAbortFlag(), &flag);
  EXPECT_FALSE(indicator.isAborted());
  notifier.requestAbort();
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(indicator.isAborted());

  // Cancelling is a state apart from aborting: it is still false here although the abort flag is
  // already 1.
  EXPECT_FALSE(notifier.isCancelled());
  notifier.setCancelled(true);
  EXPECT_TRUE(notifier.isCancelled());
  notifier.setCancelled(false);
  EXPECT_FALSE(notifier.isCancelled());
  EXPECT_EQ(indicator.getDivisor(), 1);
  progress->release();
  text->release();
}

// ---- the bar ----

using controls_test_support::rectText;

// One recorded drawProgress() call. A null text is stored as an empty string, so hasText is needed
// to tell "no text" from "empty text".
struct Drawn {
  URect rect;
  float fraction;
  std::string text;
  bool hasText;
};

// Paints nothing and keeps the calls in order, so a test can read back what the bar decided to
// draw.
class RecordingScheme : public UScheme {
 public:
  void drawProgress(UDrawPort&, const URect& rect, float fraction, const char* text) override {
    drawn.push_back({rect, fraction, text ? text : "", text != nullptr});
  }
  std::vector<Drawn> drawn;
};

class Bars : public Pump {
 protected:
  void SetUp() override {
    Pump::SetUp();
    UScheme::setCurrent(scheme_);
    UScheme::setApplicationScheme(scheme_);
  }
  void TearDown() override {
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    // Released only after both global scheme settings are cleared, so neither is left pointing at
    // it.
    scheme_->release();
    Pump::TearDown();
  }
  RecordingScheme* scheme_ = new RecordingScheme;
};

TEST_F(Bars, DrawTheirTextPercentageOrNeitherThroughTheSchemeElement) {
  struct Case {
    const char* name;
    int32_t minimum, maximum, value;
    bool enabled;
    uint32_t style;
    const char* text;
    float fraction;
    const char* shown;  // null: no text
  };
  // A fraction of -1 stands for an empty bar, both for a 0..0 range and for a disabled value.
  // Otherwise it is the value's place in its range: 200 in 100..300 gives 0.5. The percentage is
  // cut, not rounded, so 0.999 shows as 99 %. Style 0x2 drops the percentage and leaves the text,
  // if there is one.
  const Case cases[] = {
      {"0/0 is empty", 0, 0, 0, true, 0, nullptr, -1.0f, nullptr},
      {"a disabled value is empty", 0, 100, 50, false, 0, "Load", -1.0f, nullptr},
      {"0.999 truncates", 0, 1000, 999, true, 0, nullptr, 0.999f, "99 %"},
      {"text and percentage", 0, 1000, 999, true, 0, "Load", 0.999f, "Load (99 %)"},
      {"0x2 without text fills only", 0, 1000, 999, true, 0x2, nullptr, 0.999f, nullptr},
      {"0x2 with text shows the text", 0, 100, 25, true, 0x2, "Load", 0.25f, "Load"},
      {"an offset range", 100, 300, 200, true, 0, nullptr, 0.5f, "50 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* value = new UIntValue(c.minimum, c.maximum);
    value->setValue(c.value);
    value->setEnabled(c.enabled);
    auto* bar = new UProgressBar(URect(0, 0, 200, 20), value, c.style);
    bar->setText(c.text);
    scheme_->drawn.clear();
    bar->draw(URect(0, 0, 200, 20));
    // Fatal on failure, because the next line indexes the first entry.
    ASSERT_EQ(scheme_->drawn.size(), 1u);
    const Drawn& d = scheme_->drawn[0];
    EXPECT_NEAR(d.fraction, c.fraction, 1e-6);
    EXPECT_EQ(d.hasText, c.shown != nullptr);
    if (c.shown) {
      EXPECT_EQ(d.text, c.shown);
    }
    EXPECT_EQ(rectText(d.rect), "0 0 200 20");
    EXPECT_FALSE(bar->isEditableControl());
    bar->release();
    value->release();
  }
}

TEST_F(Bars, TheBorderInsetsTheValueArea) {
  auto* bar = new UProgressBar(URect(10, 10, 110, 30), nullptr, UProgressBar::kBorder);
  // Bounds are relative to the bar itself: the 100 x 20 frame loses 2 on each side, which leaves 2
  // 2 98 18.
  EXPECT_EQ(rectText(bar->getBounds()), "2 2 98 18");
  bar->removeStyle(UProgressBar::kBorder);
  EXPECT_EQ(rectText(bar->getBounds()), "0 0 100 20");
  bar->release();
}

TEST_F(Bars, GoBusyAndBackReleasingTheAnimationAndStartingAgainAtZero) {
  auto* value = new UIntValue(0, 100);
  auto* bar = new UProgressBar(URect(0, 0, 200, 20), value, UProgressBar::kBusy);
  EXPECT_EQ(bar->getAnimation(), nullptr) << "made on the first busy draw";
  bar->draw(URect());
  UProgressBarAnimation* first = bar->getAnimation();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isRunning());
  EXPECT_EQ(first->getInterval(), 40);
  ASSERT_EQ(scheme_->drawn.size(), 2u) << "the empty bar, then the block";
  EXPECT_EQ(scheme_->drawn[0].fraction, 0.0f);
  EXPECT_EQ(scheme_->drawn[1].fraction, 1.0f);
  // Position 0 puts the 100 wide block just outside the left edge; two steps of 10 then give
  // position 20.
  EXPECT_EQ(rectText(scheme_->drawn[1].rect), "-100 0 0 20");
  first->step();
  first->step();
  EXPECT_EQ(first->getPosition(), 20);

  bar->removeStyle(UProgressBar::kBusy);
  // The animation is gone after this draw, so first must not be used from here on; the later
  // checks fetch the pointer again.
  bar->draw(URect());
  EXPECT_EQ(bar->getAnimation(), nullptr);
  bar->addStyle(UProgressBar::kBusy);
  bar->draw(URect());
  ASSERT_NE(bar->getAnimation(), nullptr);
  EXPECT_EQ(bar->getAnimation()->getPosition(), 0);
  bar->release();
  value->release();
}

TEST_F(Bars, ACopyHasNoAnimationOfItsOwnSoEachReleasesOnlyItsOwn) {
  auto* bar = new UProgressBar(URect(0, 0, 200, 20), nullptr, UProgressBar::kBusy | UProgressBar::kBorder);
  bar->setText("Busy");
  bar->draw(URect());
  ASSERT_NE(bar->getAnimation(), nullptr);
  auto* copy = static_cast<UProgressBar*>(bar->clone());
  EXPECT_EQ(copy->getAnimation(), nullptr);
  EXPECT_EQ(copy->getStyle(), bar->getStyle());
  EXPECT_STREQ(copy->getText().text(), "Busy");
  // A count of 1 shows that cloning took no share in the animation. If the copy held the same
  // pointer, releasing the copy could end an animation the source still uses.
  EXPECT_EQ(bar->getAnimation()->getRefCount(), 1);
  copy->release();
  EXPECT_TRUE(bar->getAnimation()->isRunning()) << "the copy left the source's animation alone";
  bar->release();
}

TEST_F(Bars, TheBusyBlockTurnsOutOfViewAtBothSidesWithoutAJump) {
  auto* bar = new UProgressBar(URect(0, 0, 200, 20), nullptr, UProgressBar::kBusy);
  bar->draw(URect());
  UProgressBarAnimation* animation = bar->getAnimation();
  ASSERT_NE(animation, nullptr);
  std::vector<int32_t> lefts;
  // The block travels between -100 and 200, so one crossing is 30 steps of 10, and 120 steps make
  // four crossings with three turns between them.
  for (int i = 0; i < 120; ++i) {
    scheme_->drawn.clear();
    animation->step();
    bar->draw(URect());
    ASSERT_EQ(scheme_->drawn.size(), 2u);
    lefts.push_back(scheme_->drawn[1].rect.left);
    EXPECT_EQ(scheme_->drawn[1].rect.getWidth(), 100);
  }
  int turns = 0;
  for (size_t i = 1; i < lefts.size(); ++i) {
    EXPECT_EQ(std::abs(lefts[i] - lefts[i - 1]), 10) << "step " << i;
    // A turn shows as two neighbouring differences that disagree; i > 1 keeps lefts[i - 2] from
    // reaching before the start.
    if (i > 1 && (lefts[i] - lefts[i - 1]) != (lefts[i - 1] - lefts[i - 2])) ++turns;
  }
  EXPECT_GE(turns, 2);
  int32_t lowest = lefts[0], highest = lefts[0];
  for (int32_t l : lefts) {
    lowest = std::min(lowest, l);
    highest = std::max(highest, l);
  }
  EXPECT_EQ(highest, 200) << "fully out of view on the right";
  EXPECT_EQ(lowest, -100) << "fully out of view on the left";
  bar->release();
}

// ---- the stepper ----

TEST(ProgressStepper, MapsStepsAndTheirFractionOntoTheOverallValue) {
  auto* fraction = new UIntValue(0, 100);
  auto* overall = new UIntValue(0, 1);
  auto* steps = new UIntValue(0, 1);
  // Immediate values pass a change on inside setValue(), so the stepper has reacted by the next
  // line; a deferred change would still be waiting.
  for (UValue* v : {static_cast<UValue*>(fraction), static_cast<UValue*>(steps)}) v->setImmediate(true);
  {
    UProgressStepper stepper(fraction, overall, steps);
    EXPECT_EQ(fraction->getRefCount(), 2);
    // Each step is worth 10000 overall: four steps make 40000, half of step 0 is 5000, and 40 % of
    // step 1 is 10000 + 4000.
    stepper.setStepCount(4);
    EXPECT_EQ(overall->getMax(), 40000);
    fraction->setValue(50);
    EXPECT_EQ(overall->getValue(), 5000);
    stepper.nextStep();
    fraction->setValue(40);
    EXPECT_EQ(overall->getValue(), 14000);
    stepper.setStep(10);
    EXPECT_EQ(stepper.getCurrentStep(), 3) << "capped at the last step";
    stepper.nextStep();
    EXPECT_EQ(stepper.getCurrentStep(), 3);
    // A count of zero becomes one, which keeps the overall range from being empty.
    stepper.setStepCount(0);
    EXPECT_EQ(stepper.getStepCount(), 1);
    EXPECT_EQ(overall->getMax(), 10000);
    // Here control runs the other way: the stepper follows steps, taking the count 5 from its
    // range and the current step 2 from its value.
    steps->setMax(5);
    steps->setValue(2);
    EXPECT_EQ(stepper.getStepCount(), 5);
    EXPECT_EQ(stepper.getCurrentStep(), 2);
  }
  EXPECT_EQ(fraction->getRefCount(), 1) << "released with the stepper";
  fraction->setValue(10);  // no dependant left to reach
  fraction->release();
  overall->release();
  steps->release();
}

// The overall maximum is steps x 10000 worked out in 64 bits and kept within int32; the
// overall value follows the steps' fraction below it.
TEST(ProgressStepper, ManyStepsKeepTheOverallMaximumPositiveAndInRange) {
  struct Case {
    int32_t steps;
    int32_t max;
  };
  // The limit lies between the second and third case: 214748 x 10000 still fits, while 214749 x
  // 10000 is 2147490000, above 2147483647, and is held at INT32_MAX.
  const Case cases[] = {{1, 10000},
                        {214748, 2147480000},
                        {214749, INT32_MAX},
                        {1000000, INT32_MAX},
                        {INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    auto* fraction = new UIntValue(0, 100);
    auto* overall = new UIntValue(0, 1);
    fraction->setImmediate(true);
    {
      UProgressStepper stepper(fraction, overall, nullptr);
      stepper.setStepCount(c.steps);
      EXPECT_EQ(overall->getMax(), c.max);
      // The last step strains the sum most: for 214749 steps, 2147480000 + 5000 exceeds int32, and
      // a wrapped, negative result would fail the check for above zero.
      stepper.setStep(c.steps - 1);
      fraction->setValue(50);
      EXPECT_GT(overall->getValue(), 0);
      EXPECT_LE(overall->getValue(), c.max);
    }
    fraction->release();
    overall->release();
  }
  // A step value whose range spans all of int32 counts INT32_MAX steps, not a negative number.
  auto* fraction = new UIntValue(0, 100);
  auto* overall = new UIntValue(0, 1);
  // The width of this range is 2^32 - 1, which would read as -1 in 32 bits.
  auto* steps = new UIntValue(INT32_MIN, INT32_MAX);
  steps->setImmediate(true);
  {
    UProgressStepper stepper(fraction, overall, steps);
    steps->setValue(0);
    EXPECT_EQ(stepper.getStepCount(), INT32_MAX);
    EXPECT_EQ(stepper.getCurrentStep(), INT32_MAX - 1) << "step 2^31 of the range, capped";
  }
  for (UIntValue* v : {fraction, overall, steps}) v->release();
}

}  // namespace progress_tests
