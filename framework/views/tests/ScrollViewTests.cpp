// Scroll views: bars by content size, ranges, wheel, bars from the standard-control creators,
// content moving with the values, and the edge scroller's pacing on the controller's clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/ScrollView.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ScrollValue.h"

namespace scroll_view_tests {

using window_test_support::FakeSystem;

::testing::AssertionResult sameRect(const URect& actual, const URect& wanted) {
  // Only the actual rectangle goes into the message; the wanted one can be read from the
  // expression that EXPECT_TRUE prints.
  if (actual.equals(wanted)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", "
                                       << actual.right << ", " << actual.bottom << ")";
}

// What the creator was called with, and the bar it returned. The pointers serve for comparison
// only: they hold no reference, and a bar may be destroyed while its record stays.
struct MadeBar {
  URect rect;
  int style;
  CmObject* value;
  UView* bar;
};
// A creator is registered as a plain function pointer and has no fixture to write to, so the
// records live here. SetUp empties them for each test.
std::vector<MadeBar> made;
// Goes up and down with the bars' constructors and destructors, and has to be back at zero once a
// test's views are gone.
int barsAlive = 0;

class RecordingBar : public UView {
 public:
  explicit RecordingBar(const URect& rect) : UView(rect, "bar") { ++barsAlive; }
  ~RecordingBar() override { --barsAlive; }
};

// The bar is handed over to the scroll view that asked for it and dies with that view or when it
// is hidden. Other kinds get null and are not recorded.
UView* makeBar(int kind, const URect& rect, int style, CmObject* value, const char*) {
  if (kind != kScrollBarControl) return nullptr;
  auto* bar = new RecordingBar(rect);
  made.push_back({rect, style, value, bar});
  return bar;
}

class ScrollViews : public ::testing::Test {
 protected:
  void SetUp() override {
    made.clear();
    UScheme::setStandardControlCreator(kScrollBarControl, &makeBar);
  }
  void TearDown() override {
    // The views have to go first, because they own the bars that are counted below.
    views_.clear();
    UScheme::setStandardControlCreator(kScrollBarControl, nullptr);
    EXPECT_EQ(barsAlive, 0);
  }
  // The reference stays good until views_ is cleared: the vector holds pointers, so making more
  // views does not move the earlier ones. content_ is borrowed from the view and stands for the
  // latest one only.
  UScrollView& make(const URect& frame, uint32_t style, int32_t contentWidth,
                    int32_t contentHeight) {
    content_ = new UView(URect(0, 0, contentWidth, contentHeight), "content");
    views_.emplace_back(new UScrollView(frame, style, 0, content_));
    return *views_.back();
  }
  void resizeContent(UScrollView& view, int32_t width, int32_t height) {
    // The new size is set through the client, the content's parent, and this is what makes the
    // scroll view decide again about its bars.
    view.getClient()->setSubViewFrame(view.getContentView(),
                                      URect(0, 0, width, height), false);
  }
  // Changes of a scroll value are queued for their dependents. Until this runs, the position
  // already reads as new but the content still has its old frame.
  static void deliver() { FDependencies::instance()->flushDeferred(nullptr); }

  struct Release {
    // Views are reference counted, so the fixture gives up its reference and does not delete the
    // object.
    void operator()(UScrollView* v) const { v->release(); }
  };
  std::vector<std::unique_ptr<UScrollView, Release>> views_;
  UView* content_ = nullptr;
};

TEST_F(ScrollViews, TheAutomaticBarNeedsSixteenPixelsMoreToShowAndAFitToHide) {
  UScrollView& view = make(URect(0, 0, 100, 100), UScrollView::kAutoVerticalBar, 50, 50);
  struct Step {
    int32_t height;
    bool shown;
  };
  // The order matters, as each height starts from what the one before left. In a client 100 high
  // the bar appears above 116 and, once shown, stays until the content fits in 100. So 110 is
  // shown on the way down from 117 but hidden on the way up from 100, and a size wavering near the
  // limit does not make the bar flicker.
  const Step steps[] = {{116, false}, {117, true}, {110, true}, {101, true},
                        {100, false}, {110, false}, {116, false}, {117, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.height);
    resizeContent(view, 50, s.height);
    EXPECT_EQ(view.getVerticalBar() != nullptr, s.shown);
    EXPECT_EQ(view.getClientHeight(), 100);
    EXPECT_EQ(view.getClientWidth(), s.shown ? 100 - 18 : 100);
  }
  // The bar is made anew for each showing, at the first 117 and at the last, and is not kept while
  // hidden.
  EXPECT_EQ(made.size(), 2u);
}

TEST_F(ScrollViews, RangesFollowTheStepOrCountPixels) {
  struct Case {
    int32_t step;
    int32_t pageSize, lineStep, pageStep, max;
  };
  // With a step of 20 the units are steps: 100 / 20 = 5 to a page, and (530 - 100) / 20 = 21.5 is
  // rounded up to 22 so that the last half step can be reached. Steps of -1 and 0 count pixels,
  // with 530 - 100 = 430 as the maximum.
  const Case cases[] = {{20, 5, 1, 5, 22}, {-1, 100, 20, 90, 430}, {0, 100, 20, 90, 430}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    UScrollView& view = make(URect(0, 0, 100, 100), 0, 100, 530);
    view.setScrollSteps(-1, c.step);
    auto* value = static_cast<UScrollValue*>(view.getVerticalValue());
    ASSERT_TRUE(value->isKindOf("UScrollValue"));
    EXPECT_EQ(value->getPageSize(), c.pageSize);
    EXPECT_EQ(value->getLineStep(), c.lineStep);
    EXPECT_EQ(value->getPageStep(), c.pageStep);
    EXPECT_EQ(value->getMax(), c.max);
    EXPECT_EQ(view.getHorizontalValue()->getMax(), 0) << "the content fits across";
  }
}

TEST_F(ScrollViews, WheelNotchesMoveByAFifthOfTheClientInSteps) {
  struct Case {
    uint32_t style;
    int32_t axis, distance, wheelStep;
    int32_t horizontalMove, verticalMove;
  };
  // A negative distance scrolls down. The client shows 100 / 20 = 5 steps, and a fifth of that is
  // one unit for a notch. On the horizontal axis the same notch moves the other way, whether the
  // style or the message's axis selects it.
  const Case cases[] = {
      {0, 1, -1, -1, 0, 1},                             // down one notch: 100 / 20 / 5
      {0, 1, 2, -1, 0, -2},                             // up two notches
      {UScrollView::kWheelHorizontal, 1, -1, -1, -1, 0},  // the automatic horizontal notch is negative
      {0, 2, -1, -1, -1, 0},                            // "Axis" 2 scrolls horizontally
      {0, 1, -1, 60, 0, 3},                             // a wheel step of 60 pixels: 3 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.axis << " " << c.distance);
    UScrollView& view = make(URect(0, 0, 100, 100), c.style, 1000, 1000);
    view.setScrollSteps(20, 20);
    // The rows with -1 leave the wheel step unset, so the view works out the notch from its client
    // size.
    if (c.wheelStep > 0) view.setWheelSteps(c.wheelStep, c.wheelStep);
    // Starting at 10 leaves room on both sides: the range is 0 to (1000 - 100) / 20 = 45, so no
    // move is cut off at an end.
    view.setHorizontalPosition(10);
    view.setVerticalPosition(10);
    FMessage wheel("Wheel");
    wheel.setInt64("Axis", c.axis);
    wheel.setInt64("Distance", c.distance);
    EXPECT_EQ(view.notify(wheel), 1);
    EXPECT_EQ(view.getHorizontalPosition(), 10 + c.horizontalMove);
    EXPECT_EQ(view.getVerticalPosition(), 10 + c.verticalMove);
  }
}

TEST_F(ScrollViews, BarsComeFromTheScrollBarCreatorAndSitAtTheEdges) {
  UScrollView& view =
      make(URect(0, 0, 200, 150), UScrollView::kHorizontalBar | UScrollView::kVerticalBar, 400, 400);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].style, 0) << "horizontal first";
  EXPECT_EQ(made[0].value, static_cast<CmObject*>(view.getHorizontalValue()));
  EXPECT_EQ(made[1].style, 1);
  EXPECT_EQ(made[1].value, static_cast<CmObject*>(view.getVerticalValue()));
  // The bars are 18 thick, which leaves 200 - 18 = 182 and 150 - 18 = 132 for the client. Each bar
  // ends where the other begins, so the 18 by 18 corner belongs to neither.
  EXPECT_TRUE(sameRect(view.getHorizontalBar()->getFrameRect(), URect(0, 132, 182, 150)));
  EXPECT_TRUE(sameRect(view.getVerticalBar()->getFrameRect(), URect(182, 0, 200, 132)));
  EXPECT_EQ(view.getHorizontalBar()->getAttachment(), 0xD00u);
  EXPECT_EQ(view.getVerticalBar()->getAttachment(), 0xE00u);
  EXPECT_TRUE(sameRect(view.getClient()->getFrameRect(), URect(0, 0, 182, 132)));

  // Until the controls register a creator there are no bars.
  UScheme::setStandardControlCreator(kScrollBarControl, nullptr);
  UScrollView& bare = make(URect(0, 0, 200, 150), UScrollView::kAutoVerticalBar, 100, 400);
  EXPECT_EQ(bare.getVerticalBar(), nullptr);
  // The same holds for a kind that has no creator registered: the caller gets null and must be
  // ready for it.
  EXPECT_EQ(UScheme::makeStandardControl(kTextButtonControl, URect(0, 0, 10, 10), 0, nullptr, "OK"), nullptr);
}

TEST_F(ScrollViews, HidingABarPutsItsAxisBackAtZero) {
  // No step is set, so positions count pixels and position 50 puts the content's left edge at -50.
  UScrollView& view = make(URect(0, 0, 100, 100), UScrollView::kHorizontalBar, 530, 50);
  ASSERT_NE(view.getHorizontalBar(), nullptr);
  view.setHorizontalPosition(50);
  deliver();
  EXPECT_EQ(view.getContentView()->getFrameRect().left, -50);
  EXPECT_TRUE(view.hideBars(UScrollView::kHorizontalBar, 0));
  // The return to zero is delivered like any other change, so the content's frame can be checked
  // only after this.
  deliver();
  EXPECT_EQ(view.getHorizontalBar(), nullptr);
  // Hiding destroys the bar; it is not merely taken out of sight.
  EXPECT_EQ(barsAlive, 0);
  EXPECT_EQ(view.getHorizontalPosition(), 0);
  EXPECT_EQ(view.getContentView()->getFrameRect().left, 0);
  EXPECT_TRUE(sameRect(view.getClient()->getFrameRect(), URect(0, 0, 100, 100)));
  EXPECT_EQ(view.getContentView()->getFrameRect().getHeight(), 100) << "grown to the client";
  EXPECT_FALSE(view.hideBars(UScrollView::kHorizontalBar, 0)) << "nothing left to hide";
}

TEST_F(ScrollViews, ACopyHoldsItsOwnValuesAndNoneOfTheOriginalsViews) {
  UScrollView& view = make(URect(0, 0, 100, 100), UScrollView::kVerticalBar, 100, 530);
  view.setScrollSteps(-1, 20);
  UValue* vertical = view.getVerticalValue();
  auto* copy = static_cast<UScrollView*>(view.clone());
  // The copy points at the very same value object as the original, not at a duplicate. It takes
  // over the step as well, but starts without content and without bars.
  EXPECT_EQ(copy->getVerticalValue(), vertical);
  EXPECT_EQ(copy->getStep(true), 20);
  EXPECT_EQ(copy->getContentView(), nullptr);
  EXPECT_EQ(copy->getVerticalBar(), nullptr);
  // The value stays usable through the bare pointer because the copy still holds it. The original
  // must have ended its own dependency on the value, or the flush below would call into a
  // destroyed view.
  views_.clear();  // the original goes first
  vertical->setValue(2);
  FDependencies::instance()->flushDeferred(nullptr);  // reaches the copy only
  EXPECT_EQ(copy->getVerticalPosition(), 2);
  copy->release();
}

class ScrollingWithController : public ScrollViews {
 protected:
  // The controller runs on a fake clock that moves only when a test adds ticks. Whatever was
  // posted to it during the setup is removed, so that a pending message found later comes from the
  // test itself.
  void SetUp() override {
    ScrollViews::SetUp();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    FMessenger::instance()->removeMessages(static_cast<CmObject*>(controller_.get()));
  }
  void TearDown() override {
    FMessenger::instance()->removeMessages(static_cast<CmObject*>(controller_.get()));
    // The views go while the controller still exists. Only then is the fake system taken out and
    // the controller destroyed, so neither is left with a pointer to something already gone.
    ScrollViews::TearDown();
    controller_->setSystem(nullptr);
    controller_.reset();
  }
  bool mouseMovePosted() {
    // Looks for any message to the controller, whatever its name, which is why the setup has to
    // leave the queue empty.
    return FMessenger::instance()->hasPendingMessages(static_cast<CmObject*>(controller_.get()));
  }
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
};

TEST_F(ScrollingWithController, TheContentFollowsTheValuesAndHoverIsRetriggered) {
  UScrollView& view = make(URect(0, 0, 100, 100), 0, 530, 530);
  view.setScrollSteps(10, 20);
  view.setVerticalPosition(3);
  view.setHorizontalPosition(2);
  EXPECT_FALSE(mouseMovePosted()) << "the change is still queued";
  deliver();
  // Horizontal position 2 at 10 pixels gives -20 and vertical position 3 at 20 pixels gives -60;
  // the size of 530 is unchanged, so right and bottom are 510 and 470.
  EXPECT_TRUE(sameRect(view.getContentView()->getFrameRect(), URect(-20, -60, 510, 470)));
  EXPECT_TRUE(mouseMovePosted());

  // Page Down in a view inside the content pages the scroll view through the view tree.
  UView* inner = new UView(URect(0, 0, 10, 10), "inner");
  view.getContentView()->addSubView(inner);
  EXPECT_TRUE(inner->onKeyDown(UKeyCode(0, 16, 0)));
  // A page is 100 / 20 = 5 steps, so the position goes from 3 to 8.
  EXPECT_EQ(view.getVerticalPosition(), 3 + 5);
  // The position goes from 8 to 7 here: -2 moves back by one line, so the argument is not a number
  // of lines.
  EXPECT_TRUE(view.scrollByLine(-2));
  EXPECT_EQ(view.getVerticalPosition(), 7);
  deliver();
  EXPECT_EQ(view.getContentView()->getFrameRect().top, -140);

  // Scrolling a view into sight goes through the same values: 420 - 240 more pixels, 9 steps.
  UView* below = new UView(URect(0, 400, 10, 420), "below");
  view.getContentView()->addSubView(below);
  EXPECT_TRUE(below->scrollRectVisible(URect(0, 0, 10, 20)));
  EXPECT_EQ(view.getVerticalPosition(), 16);
}

TEST_F(ScrollingWithController, ASmallMoveKeepsPixelsAndAJumpOrAlwaysInvalidateRedraws) {
  struct Case {
    uint32_t style;
    int32_t position;  // in steps of 20 pixels
    bool invalidated;
  };
  // Two steps are 40 pixels and leave 60 of the client's 100 that can be moved along. Five steps
  // are the full 100, so nothing on screen can be used again. With kAlwaysInvalidate even a single
  // step redraws.
  const Case cases[] = {{0, 2, false}, {0, 5, true}, {UScrollView::kAlwaysInvalidate, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    auto* window = new window_test_support::RecordingWindow(URect(0, 0, 300, 300));
    UScrollView& view = make(URect(10, 10, 110, 110), c.style, 100, 1000);
    // The window takes over a reference in addSubView, and views_ keeps one as well, so a second
    // one is needed.
    view.addRef();
    window->addSubView(&view);
    window->open();
    view.setScrollSteps(-1, 20);
    // Opening the window and setting the steps may invalidate too; only what the scroll causes is
    // to be looked at.
    window->invalidated.clear();
    view.setVerticalPosition(c.position);
    deliver();
    EXPECT_EQ(view.getContentView()->getFrameRect().top, -20 * c.position);
    bool clientInvalidated = false;
    // Looks for the client's whole area in window coordinates. Smaller rectangles, such as the
    // strip uncovered by a move, do not count.
    for (const URect& r : window->invalidated) clientInvalidated |= r.equals(URect(10, 10, 110, 110));
    EXPECT_EQ(clientInvalidated, c.invalidated);
    window->close();
    // The view leaves the window before the window is released, and lives on through the reference
    // in views_.
    window->removeSubView(&view);
    window->release();
  }
}

// A scroll posts a hover pass to the controller, with no reference to it. A controller that
// goes takes what was posted to it along: a dispatch under the next controller must not reach
// the freed one (a call through a freed object, seen as a crash after a scroll display's test).
TEST_F(ScrollViews, AControllerThatGoesLeavesNoHoverPassPostedToIt) {
  // Declared ahead of the controller, so it is destroyed after it. The controller is local because
  // this test has to destroy it halfway, which the fixture with a shared controller does not do.
  FakeSystem system;
  std::unique_ptr<UController> controller = window_test_support::makeController();
  controller->setSystem(&system);
  FMessenger* messenger = FMessenger::instance();
  auto* gone = static_cast<CmObject*>(controller.get());
  messenger->removeMessages(gone);
  UScrollView& view = make(URect(0, 0, 100, 100), 0, 1000, 100);
  for (int32_t position = 1; position <= 30; ++position) {
    view.setHorizontalPosition(position);
    deliver();
  }
  // Without a message waiting here, the check after the controller's end would pass without
  // proving anything.
  ASSERT_TRUE(messenger->hasPendingMessages(gone));
  views_.clear();
  controller->setSystem(nullptr);
  controller.reset();
  // The object is gone, and from here on the pointer serves only as an address to look for in the
  // queue.
  const bool left = messenger->hasPendingMessages(gone);
  messenger->removeMessages(gone);  // nothing reaches the freed controller, whatever the result
  EXPECT_FALSE(left) << "a message still names the controller that went";
}

// Positions snap to themselves; the test only needs a step source to be there.
struct Identity : UScrollStepSource {
  int32_t stepSource(int32_t position, int) override { return position; }
};

TEST_F(ScrollingWithController, TheEdgeScrollerIsPacedByTheValue) {
  // The wait falls from 500 ticks at 0.0 to 50 at 1.0, and values outside that range are treated
  // like the nearer end.
  EXPECT_EQ(UScrollValue::autoScrollDelay(1.0), 50u);
  EXPECT_EQ(UScrollValue::autoScrollDelay(0.0), 500u);
  EXPECT_EQ(UScrollValue::autoScrollDelay(2.0), 50u);
  EXPECT_EQ(UScrollValue::autoScrollDelay(-1.0), 500u);

  struct Case {
    int32_t edge;
    int32_t mouseBelow;  // pixels below the visible area's bottom
    uint32_t delay;
  };
  // The speed depends on how far the mouse is into the edge zone. At -19 it is 1 pixel into a zone
  // of 20, so 500 - 450 * 0.05 = 477.5, cut to 477. At 0 it has crossed the whole zone, which
  // gives the shortest wait, and going 40 further changes nothing. An edge of 0 has no zone, and
  // outside the area the speed is full at once.
  const Case cases[] = {{20, 0, 50}, {20, -19, 477}, {20, 40, 50}, {0, 5, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edge << " " << c.mouseBelow);
    UScrollView& view = make(URect(0, 0, 100, 100), 0, 100, 1000);
    Identity source;
    auto* value = static_cast<UScrollValue*>(view.getVerticalValue());
    value->setStepSource(&source);
    UScroller scroller(c.edge);
    const UPoint mouse(50, 100 + c.mouseBelow);
    // The first call is not made to wait. It starts the pacing, so the second is refused one tick
    // before the delay is over and accepted on the tick itself.
    ASSERT_TRUE(scroller.prepare(view.getContentView(), mouse));
    EXPECT_EQ(scroller.getScrollView(), &view);
    EXPECT_GT(scroller.getPendingStep(true), 0);
    EXPECT_EQ(scroller.getPendingStep(false), 0);
    system_.ticks += c.delay - 1;
    EXPECT_FALSE(scroller.prepare(view.getContentView(), mouse)) << "too early";
    system_.ticks += 1;
    ASSERT_TRUE(scroller.prepare(view.getContentView(), mouse));
    // The step is read before scrollNow uses it. No scroll step is set, so it counts pixels, and
    // the same number shows up as the position and, negated, as the content's top.
    const int32_t step = scroller.getPendingStep(true);
    scroller.scrollNow();
    EXPECT_EQ(view.getVerticalPosition(), step);
    // There is no deliver() in between: scrollNow has to bring the content along itself and may
    // not leave the change in the queue.
    EXPECT_EQ(view.getContentView()->getFrameRect().top, -step) << "moved at once";
    // The source is local to this round, while the value lives on with its view until the
    // teardown, so the pointer has to be taken out first.
    value->setStepSource(nullptr);
  }
  // This view has no scroll view above it, so there is nothing to scroll, even though the mouse is
  // far below its bottom edge.
  UView outside(URect(0, 0, 10, 10), "alone");
  UScroller scroller(20);
  EXPECT_FALSE(scroller.prepare(&outside, UPoint(5, 50)));
}

}  // namespace scroll_view_tests
