/*
 * Checks the view tree by building small trees and comparing what the views report with numbers
 * worked out by hand. Roots and windows sit on the stack, while sub-views come from new and pass
 * to the tree with their first reference, so a test releases one itself only when the tree refused
 * it or the test kept a reference. Small helper classes stand at the ends of each path: they
 * record presses, hints, scroll requests or deletions, which the test reads afterwards. A test
 * that opens a window closes it again before the window leaves scope. Lists of recorded rectangles
 * are cleared just before the call under test, so setup leaves nothing in them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/base/Dependencies.h"
#include "framework/views/KeyCode.h"
#include "framework/io/Attributes.h"
#include "framework/views/values/ValueKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace view_tests {

using namespace window_test_support;

// A view that records the mouse presses it gets and answers as told.
class Probe : public UView {
 public:
  Probe(const URect& frame, const char* name, bool takes = true) : UView(frame, name), takes_(takes) {}
  // The press is recorded before the answer is decided, so a press this view refuses still shows
  // up in the list. With takes_ false the answer is left to the base class.
  bool onMouseDown(const UPoint& p) override {
    presses.push_back(p);
    return takes_ || UView::onMouseDown(p);
  }
  std::vector<UPoint> presses;
  bool takes_;
};

// Keeps its own state: "Value" in the attributes.
class Stateful : public UView {
 public:
  // The save flag is what makes the tree include this view when it stores its state; a view
  // without it, such as the group in the state test, gets no entry.
  Stateful(const URect& frame, int value) : UView(frame, "stateful"), value(value) { setSaveState(true); }
  bool storeState(FAttributeStore& a) override { return a.setInt("Value", value); }
  // A missing "Value" fails and leaves the old value untouched, because the number is read into a
  // local first.
  bool restoreState(FAttributeStore& a) override {
    int64_t v = 0;
    if (!a.getInt64("Value", v)) return false;
    value = int(v);
    return true;
  }
  int value;
};

URect rect(int l, int t, int r, int b) { return URect(l, t, r, b); }

// The sides are checked with EXPECT rather than ASSERT, so one run reports every side that is
// wrong.
void expectRect(const URect& r, int l, int t, int ri, int b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, ri);
  EXPECT_EQ(r.bottom, b);
}

TEST(ViewTree, CoordinatesAddFrameAndBoundsOffsetsUpToTheWindow) {
  RecordingWindow window(rect(0, 0, 400, 300));
  UView* outer = new UView(rect(10, 20, 210, 220), "outer");
  UView* inner = new UView(rect(5, 6, 55, 66), "inner");
  window.addSubView(outer);
  outer->addSubView(inner);
  UPoint p(1, 2);
  // Each level adds its own frame's corner: x is 1 + 5 + 10 = 16 and y is 2 + 6 + 20 = 28. The
  // window's frame starts at 0, 0 and so adds nothing here.
  inner->localToWindow(p);
  EXPECT_EQ(p.x, 16);
  EXPECT_EQ(p.y, 28);
  inner->windowToLocal(p);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  UPoint q(3, 4);
  // Only one level is climbed, so just the inner frame's corner is added: 3 + 5 and 4 + 6.
  inner->localToParent(q);
  EXPECT_EQ(q.x, 8);
  EXPECT_EQ(q.y, 10);
  // The window at the top counts as depth 0, outer as 1 and inner as 2.
  EXPECT_EQ(inner->getDepth(), 2);
  EXPECT_TRUE(inner->isSubViewOf(&window));
  EXPECT_EQ(inner->getWindow(), &window);
}

TEST(ViewTree, ADetachedViewIsInvisibleAndInvalidatesNothing) {
  UView view(rect(0, 0, 10, 10), "alone");
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(view.invalidate(), 0);
  EXPECT_FALSE(view.isInShownWindow());
  EXPECT_TRUE(view.isPaintSuspended());
  UView* sub = new UView(rect(0, 0, 1, 1), "sub");
  // Index 2 lies beyond the end of an empty list. A refused raw pointer stays with the caller,
  // which is why the test has to release sub itself.
  EXPECT_FALSE(view.insertSubView(2, sub));  // count + 1
  EXPECT_EQ(sub->getParent(), nullptr);
  sub->release();
}

TEST(ViewTree, InvalidationIsClippedAndMovedIntoWindowCoordinates) {
  RecordingWindow window(rect(0, 0, 100, 100));
  window.open();
  UView* view = new UView(rect(80, 10, 180, 60), "half outside");
  window.addSubView(view);
  window.invalidated.clear();
  EXPECT_EQ(view->invalidate(), 1);
  ASSERT_EQ(window.invalidated.size(), 1u);
  // The view reaches to x = 180 but the window ends at 100, so only 80..100 is left of its width;
  // the height 10..60 fits whole.
  expectRect(window.invalidated[0], 80, 10, 100, 60);
  window.close();
}

TEST(ViewTree, GrowingAtTheSameCornerInvalidatesOnlyTheTwoStrips) {
  RecordingWindow window(rect(0, 0, 500, 500));
  window.open();
  UView* view = new UView(rect(10, 10, 110, 60), "grows");
  window.addSubView(view);
  window.invalidated.clear();
  view->setFrameRect(rect(10, 10, 120, 70), true);
  // The right strip starts one pixel inside the old right edge, 110 - 1 = 109, and runs the full
  // new height. The bottom strip starts at 60 - 1 = 59 and stops at the old right edge 110, so the
  // new corner belongs to the first strip alone.
  ASSERT_EQ(window.invalidated.size(), 2u);
  // Each strip widened by the border (none) and one pixel.
  expectRect(window.invalidated[0], 109, 10, 120, 70);
  expectRect(window.invalidated[1], 10, 59, 110, 70);
  // The same frame again changes nothing.
  window.invalidated.clear();
  view->setFrameRect(rect(10, 10, 120, 70), true);
  EXPECT_TRUE(window.invalidated.empty());
  window.close();
}

TEST(ViewTree, AttachmentLaysOutSubViewsOnResize) {
  UView parent(rect(0, 0, 100, 100), "parent");
  UView* right = new UView(rect(80, 10, 90, 20), "right");
  right->setAttachment(UView::kAttachRight);
  UView* stretch = new UView(rect(10, 30, 90, 40), "stretch");
  stretch->setAttachment(UView::kAttachLeft | UView::kAttachRight | UView::kAttachTop |
                         UView::kAttachBottom);
  UView* fixed = new UView(rect(10, 50, 20, 60), "fixed");
  UView* bottom = new UView(rect(10, 80, 20, 90), "bottom");
  bottom->setAttachment(UView::kAttachBottom);
  parent.addSubView(right);
  parent.addSubView(stretch);
  parent.addSubView(fixed);
  parent.addSubView(bottom);
  // The parent grows by 50 across and 20 down. The right-attached view moves by 50, to 130..140;
  // the bottom-attached one moves by 20, to 100..110; the one attached on four sides keeps its
  // left and top and grows to 140 and 60. The view without an attachment stays put.
  parent.setFrameRect(rect(0, 0, 150, 120), false);
  expectRect(right->getFrameRect(), 130, 10, 140, 20);
  expectRect(stretch->getFrameRect(), 10, 30, 140, 60);
  expectRect(fixed->getFrameRect(), 10, 50, 20, 60);
  expectRect(bottom->getFrameRect(), 10, 100, 20, 110);
  // With layout switched off nothing moves.
  parent.setNoSubViewResize(true);
  // The parent shrinks back by 50 and 20, yet the right-attached view keeps 130..140 and now lies
  // outside its parent.
  parent.setFrameRect(rect(0, 0, 100, 100), false);
  expectRect(right->getFrameRect(), 130, 10, 140, 20);
}

class HintLog : public CmObject {
 public:
  void update(CmObject*, int32_t hint) override { hints.push_back(hint); }
  std::vector<int32_t> hints;
};

TEST(ViewTree, LayoutTellsDependentsEvenWhenNothingMoved) {
  FDependencies::instance();  // the registry that tells dependents, also when run alone
  UView parent(rect(0, 0, 100, 100), "parent");
  parent.addSubView(new UView(rect(0, 0, 10, 10), "fixed"));
  HintLog log;
  parent.addDependent(&log);
  // Twenty pixels are added on the right, but the only sub-view has no attachment and does not
  // move. One hint is still expected, and exactly one.
  parent.setFrameRect(rect(0, 0, 120, 100), false);
  // The log is declared after the parent and so is destroyed first; it has to be taken off the
  // parent's dependents while both exist.
  parent.removeDependent(&log);
  EXPECT_EQ(log.hints, std::vector<int32_t>{UView::kHintSubViewsResized});
}

TEST(ViewTree, InsertingMakesRoomBelowAndAStretchingViewShieldsThoseBeyondIt) {
  UView root(rect(0, 0, 100, 400), "root");
  UView* a = new UView(rect(0, 0, 100, 50), "a");
  UView* stretchy = new UView(rect(0, 50, 100, 150), "stretchy");
  stretchy->setAttachment(UView::kAttachTop | UView::kAttachBottom);
  UView* beyond = new UView(rect(0, 160, 100, 200), "beyond");
  root.addSubView(a);
  root.addSubView(stretchy);
  root.addSubView(beyond);
  UView* added = new UView(rect(0, 50, 100, 70), "added");
  // The added view is 20 high and asks for a gap of 5, so what follows must give way by 25. The
  // stretching view takes all of it by moving its top from 50 to 75 while its bottom stays at 150,
  // so the view at 160 has no reason to move.
  ASSERT_TRUE(
      root.insertSubViewMakingRoom(CmRef<UView>::adopt(added), 5, 3));  // vertical, the views after it
  expectRect(stretchy->getFrameRect(), 0, 75, 100, 150);   // its top moved by 20 + 5
  expectRect(beyond->getFrameRect(), 0, 160, 100, 200);
  expectRect(a->getFrameRect(), 0, 0, 100, 50);
  // The place in the list is independent of the place on screen: the new view sits second from the
  // top but is last in the list.
  EXPECT_EQ(root.getLastSubView(), added);
}

TEST(ViewTree, FitToSubViewsChangesOnlyTheAskedSide) {
  UView parent(rect(5, 5, 50, 50), "parent");
  parent.addSubView(new UView(rect(0, 0, 100, 70), "a"));
  parent.addSubView(new UView(rect(0, 10, 30, 90), "b"));
  // A negative margin leaves that direction alone, so the right side stays at 50 although one
  // sub-view is 100 wide. The lowest sub-view ends at 90, the margin adds 10, and the parent's own
  // top of 5 gives 105.
  parent.fitToSubViews(-1, 10);
  expectRect(parent.getFrameRect(), 5, 5, 50, 105);
}

TEST(ViewTree, FindViewSkipsHiddenViewsButNotDisabledOnes) {
  UView root(rect(0, 0, 100, 100), "root");
  UView* below = new UView(rect(0, 0, 50, 50), "below");
  UView* hidden = new UView(rect(0, 0, 50, 50), "hidden");
  hidden->hide();
  root.addSubView(below);
  root.addSubView(hidden);
  // The hidden view was added last and covers the same area, so it would win if hidden views
  // counted.
  EXPECT_EQ(root.findView(UPoint(10, 10), true), below);
  below->setEnabled(false);
  EXPECT_EQ(root.findView(UPoint(10, 10), true), below);
  // A point inside the root but outside its sub-views gives the root itself, not null.
  EXPECT_EQ(root.findView(UPoint(70, 70), true), &root);
}

TEST(ViewTree, MousePressGoesToTheTopmostEnabledViewAndFallsThrough) {
  auto controller = makeController();
  RecordingWindow window(rect(0, 0, 200, 200));
  window.open();
  Probe* bottom = new Probe(rect(0, 0, 100, 100), "bottom");
  Probe* refusing = new Probe(rect(10, 10, 60, 60), "refusing", false);
  Probe* disabled = new Probe(rect(0, 0, 100, 100), "disabled");
  disabled->setEnabled(false);
  window.addSubView(bottom);
  window.addSubView(refusing);
  window.addSubView(disabled);
  // The disabled view lies on top and is passed over. The next one gets the press at 20 - 10, 30 -
  // 10 and refuses it, so it goes on to the view underneath, which takes it.
  EXPECT_TRUE(window.onMouseDown(UPoint(20, 30)));
  EXPECT_TRUE(disabled->presses.empty());
  ASSERT_EQ(refusing->presses.size(), 1u);
  EXPECT_EQ(refusing->presses[0].x, 10);  // local to the view
  EXPECT_EQ(refusing->presses[0].y, 20);
  ASSERT_EQ(bottom->presses.size(), 1u);

  // A plain left click gives a focusable view the focus; another button does not.
  refusing->setFocusable(true);
  // The button state comes from the controller and not from the press, so it has to be set before
  // each call to onMouseDown.
  controller->setEventMouseButtons(4);
  window.onMouseDown(UPoint(20, 30));
  EXPECT_EQ(controller->getFocusView(), nullptr);
  controller->setEventMouseButtons(1);
  window.onMouseDown(UPoint(20, 30));
  EXPECT_EQ(controller->getFocusView(), refusing);
  window.close();
}

TEST(ViewTree, PagingKeysWithoutScrollViewAreNotTaken) {
  UView view(rect(0, 0, 10, 10), "view");
  EXPECT_FALSE(view.onKeyDown(UKeyCode(0, 16, 0)));
  EXPECT_FALSE(view.onKeyDown(UKeyCode(0, 16, UKeyCode::kShift)));
}

// A scroll view: position values in units of 10 pixels; it records its pages and can refuse.
class Scroller : public UView, public UScrollTarget {
 public:
  explicit Scroller(const URect& frame) : UView(frame, "scroller") {}
  // Views further down find their scroller through this answer.
  UScrollTarget* asScrollTarget() override { return this; }
  bool scrollPage(int32_t direction) override {
    pages.push_back(direction);
    return true;
  }
  UValue* getScrollValue(bool vertical) override { return vertical ? &vertical_ : &horizontal_; }
  int32_t getScrollUnit(bool) override { return 10; }
  // Records the request before it may refuse, so a test can read the fraction and direction of a
  // refused scroll as well. The target is in position units, not pixels: a nudge of 1 shifts the
  // result by 10 pixels.
  bool filterScroll(bool, float fraction, int32_t& target, int direction) override {
    fractions.push_back(fraction);
    directions.push_back(direction);
    if (refuse) return false;
    target += nudge;
    return true;
  }
  // The range is 0 to 1000, and a scroll that would leave it ends at the nearer limit.
  UIntValue vertical_{0, 1000};
  UIntValue horizontal_{0, 1000};
  std::vector<int32_t> pages;
  std::vector<float> fractions;
  std::vector<int> directions;
  bool refuse = false;
  int32_t nudge = 0;
};

TEST(ViewTree, PagingKeysScrollTheNearestScrollViewAPage) {
  Scroller scroller(rect(0, 0, 100, 100));
  UView* content = new UView(rect(0, 0, 100, 1000), "content");
  UView* deep = new UView(rect(0, 0, 10, 10), "deep");
  scroller.addSubView(content);
  content->addSubView(deep);
  // The key is given to a view two levels below the scroller and then to one directly below it;
  // both reach the same scroller.
  EXPECT_TRUE(deep->onKeyDown(UKeyCode(0, 16, 0)));
  EXPECT_TRUE(content->onKeyDown(UKeyCode(0, 15, 0)));
  // With the control key held, or with another key code, nothing is taken, so the page list below
  // must hold just the two entries from the calls above.
  EXPECT_FALSE(deep->onKeyDown(UKeyCode(0, 15, UKeyCode::kCtrl)));
  EXPECT_FALSE(deep->onKeyDown(UKeyCode(0, 14, 0)));
  EXPECT_EQ(scroller.pages, (std::vector<int32_t>{2, -2}));
}

TEST(ViewTree, ScrollRectVisibleAlignsTheEdgeThatSticksOut) {
  // The content shows 0..100 of its height through the scroller; positions count 10 pixels.
  struct Case {
    URect rect;
    int32_t before;
    int32_t after;
    bool scrolled;
  };
  const Case cases[] = {
      {rect(0, 150, 10, 170), 0, 7, true},     // below: bottoms aligned, 70 px
      {rect(0, -30, 10, -10), 5, 2, true},     // above: tops aligned, 50 - 30 px
      {rect(0, 20, 10, 80), 3, 3, false},      // inside: nothing to do
      {rect(0, -10, 10, 200), 3, 3, false},    // covers both sides: left alone
      {rect(0, 50, 10, 300), 0, 5, true},      // taller, starting below the top: tops aligned
      {rect(0, 150, 10, 170), 1000, 1000, false},  // at the end already
  };
  // A fresh scroller per case keeps positions from carrying over. The content's frame stays where
  // it is when the value changes, since the scroller has no code that follows its values; the
  // shown part is thus 0..100 in every case, and the starting position is only what the pixel
  // shift is added to.
  for (const Case& c : cases) {
    Scroller scroller(rect(0, 0, 100, 100));
    UView* content = new UView(rect(0, 0, 100, 1000), "content");
    scroller.addSubView(content);
    scroller.vertical_.setValue(c.before);
    // The answer tells whether the position changed, not whether the rectangle stuck out: in the
    // last case 7 units are wanted, but the value is already at its maximum of 1000, so the result
    // is false.
    EXPECT_EQ(content->scrollRectVisible(c.rect), c.scrolled) << c.rect.top;
    EXPECT_EQ(scroller.vertical_.getValue(), c.after) << c.rect.top;
    // The rectangles span 0..10 across, which is already in view, so only the vertical value may
    // move.
    EXPECT_EQ(scroller.horizontal_.getValue(), 0);
  }
}

TEST(ViewTree, ScrollRectVisibleAsksLeaveAndWorksFromDeepViews) {
  Scroller scroller(rect(0, 0, 100, 100));
  UView* content = new UView(rect(0, 0, 1000, 1000), "content");
  UView* group = new UView(rect(0, 50, 500, 500), "group");
  UView* item = new UView(rect(300, 60, 320, 80), "item");
  scroller.addSubView(content);
  content->addSubView(group);
  group->addSubView(item);
  // Three levels down: computed in the group, which shows 0..100 by 0..50 of itself.
  scroller.refuse = true;
  // The item covers 60..80 in the group, whose visible height is 50, so its bottom sticks out by
  // 30 pixels. That gives the fraction 30 / 50 and a target of 3 units. Only one request is
  // recorded although the item also sticks out on the right: a refused vertical scroll ends the
  // call before the horizontal one is asked.
  EXPECT_FALSE(item->scrollRectVisible(rect(0, 0, 20, 20)));
  EXPECT_EQ(scroller.vertical_.getValue(), 0);
  ASSERT_EQ(scroller.fractions.size(), 1u);
  EXPECT_FLOAT_EQ(scroller.fractions[0], 30.0f / 50.0f);
  EXPECT_EQ(scroller.directions[0], 2);
  scroller.refuse = false;
  scroller.nudge = 1;  // the filter's adjustment is taken
  // Vertically 30 pixels make 3 units. Horizontally the right edge at 320 passes the visible 100
  // by 220 pixels, or 22 units. The filter then adds 1 to each.
  EXPECT_TRUE(item->scrollRectVisible(rect(0, 0, 20, 20)));
  EXPECT_EQ(scroller.vertical_.getValue(), 3 + 1);
  EXPECT_EQ(scroller.horizontal_.getValue(), 22 + 1);
  // In the group the point is at 300 - 400 = -100 and 60 - 300 = -240. Vertically 4 - 24 + 1 falls
  // below the range and ends at 0; horizontally 23 - 10 + 1 = 14. The last direction recorded
  // belongs to the horizontal scroll, which comes second.
  EXPECT_TRUE(item->scrollPointVisible(UPoint(-400, -300)));
  EXPECT_EQ(scroller.vertical_.getValue(), 0);  // clamped by the value
  EXPECT_EQ(scroller.horizontal_.getValue(), 14);
  EXPECT_EQ(scroller.directions.back(), 1);
  // Without a scroller above it there is nothing to move, so the call fails even though the
  // rectangle lies outside the view.
  UView lone(rect(0, 0, 10, 10), "lone");
  EXPECT_FALSE(lone.scrollRectVisible(rect(0, 50, 10, 60)));
}

TEST(ViewTree, TheSubViewIteratorWalksTheListBothWays) {
  UView parent(rect(0, 0, 100, 100), "parent");
  EXPECT_EQ(parent.getSubViewIterator(), nullptr) << "no list yet";
  UView* a = new UView(rect(0, 0, 10, 10), "a");
  UView* b = new UView(rect(10, 0, 20, 10), "b");
  parent.addSubView(a);
  parent.addSubView(b);
  // The caller owns the iterator and has to delete it, hence the unique_ptr.
  std::unique_ptr<CmIterator> it(parent.getSubViewIterator());
  ASSERT_NE(it, nullptr);
  // A step returns the entry it stands on and then moves, so after the first one the current entry
  // is already b. Going back works the same way from the last entry.
  EXPECT_EQ(it->next(), a);
  EXPECT_EQ(it->current(), b);
  EXPECT_EQ(it->next(), b);
  EXPECT_TRUE(it->isDone());
  EXPECT_EQ(it->next(), nullptr);
  it->last();
  EXPECT_EQ(it->previous(), b);
  EXPECT_EQ(it->previous(), a);
  EXPECT_TRUE(it->isDone());
  // A plain view takes no drag but would take a drop.
  EXPECT_FALSE(a->acceptDrag(UPoint(1, 1), nullptr));
  EXPECT_TRUE(a->dragOver(UPoint(1, 1), nullptr));
  EXPECT_FALSE(a->dragLeave(UPoint(1, 1), nullptr));
}

TEST(ViewTree, ViewStateStoresFrameAndFlaggedViewsBreadthFirst) {
  UView root(rect(0, 0, 100, 100), "root");
  UView* group = new UView(rect(0, 0, 50, 50), "group");
  Stateful* deep = new Stateful(rect(0, 0, 10, 10), 2);
  Stateful* top = new Stateful(rect(60, 0, 70, 10), 1);
  root.addSubView(group);
  group->addSubView(deep);
  root.addSubView(top);
  FAttributes state;
  ASSERT_TRUE(root.storeViewState(state));
  EXPECT_EQ(state.getListCount("SubViews"), 2);
  URect stored;
  ASSERT_TRUE(state.restoreObject("FrameRect", &stored));
  expectRect(stored, 0, 0, 100, 100);

  // Both values are wiped, so only the restore can bring them back. They differ, 1 and 2, which
  // would show up if the entries were handed to the wrong views.
  top->value = 0;
  deep->value = 0;
  // Reading moves the cursors in the store, so they go back to the start before each restore.
  state.resetCursors();
  ASSERT_TRUE(root.restoreViewState(state));
  EXPECT_EQ(top->value, 1);
  EXPECT_EQ(deep->value, 2);

  // Another flagged view in the tree: only the frame part is restored.
  root.addSubView(new Stateful(rect(80, 0, 90, 10), 3));
  top->value = 0;
  state.resetCursors();
  // The store has two entries while the tree now has three flagged views, so the entries can't be
  // matched and are left unused. The result is still true because the frame was found; only a
  // store without one fails.
  EXPECT_TRUE(root.restoreViewState(state));
  EXPECT_EQ(top->value, 0);
  FAttributes empty;
  EXPECT_FALSE(root.restoreViewState(empty));
}

TEST(ViewTree, RemovingTheMiddleOfThreeStackedViewsClosesTheGap) {
  UView root(rect(0, 0, 100, 300), "root");
  UView* a = new UView(rect(0, 0, 100, 50), "a");
  UView* b = new UView(rect(0, 50, 100, 120), "b");
  UView* c = new UView(rect(0, 130, 100, 160), "c");
  root.addSubView(a);
  root.addSubView(b);
  root.addSubView(c);
  // The tree's reference goes away with the removal; without this extra one the checks on b below
  // would read a deleted view.
  b->addRef();
  // The view after b moves up to b's old top, from 130 to 50, so the 10 pixels that lay between
  // them go as well. It keeps its height of 30.
  ASSERT_TRUE(root.removeSubViewClosingGap(b, 0, 3));  // vertical, the views after it
  expectRect(c->getFrameRect(), 0, 50, 100, 80);
  expectRect(a->getFrameRect(), 0, 0, 100, 50);
  EXPECT_EQ(b->getParent(), nullptr);
  EXPECT_EQ(b->getRefCount(), 1) << "the removal released the tree's reference";
  b->release();
}

// Counts its deletions, so a test can tell a release from a leak.
class Counted : public UView {
 public:
  // The counter belongs to the test and must outlive the view, so tests declare it before the root
  // that may hold the view.
  explicit Counted(int* deleted) : UView(URect(0, 0, 10, 10), "counted"), deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(ViewTree, SubViewsChangeHandsWithOneReference) {
  int deleted = 0;
  UView root(rect(0, 0, 100, 100), "root");
  auto* held = new Counted(&deleted);  // the test's reference, to read the count
  // Added from a holder: the tree holds the holder's reference.
  ASSERT_TRUE(root.addSubView(CmRef<UView>::adopt(new Counted(&deleted))));
  // The test keeps its own reference and the tree gets a second one through the holder, which
  // makes 2.
  ASSERT_TRUE(root.insertSubView(0, CmRef<UView>::retain(held)));
  EXPECT_EQ(held->getRefCount(), 2);
  EXPECT_EQ(root.getSubViewCount(), 2);

  // Taken: the tree's reference comes back in the holder.
  CmRef<UView> taken = root.takeSubView(held);
  EXPECT_EQ(taken.get(), held);
  EXPECT_EQ(held->getParent(), nullptr);
  EXPECT_EQ(held->getRefCount(), 2);
  // A second take finds nothing and gives an empty holder, which tests as false.
  EXPECT_FALSE(root.takeSubView(held)) << "no longer a sub-view";
  ASSERT_TRUE(root.addSubView(std::move(taken)));
  EXPECT_EQ(held->getRefCount(), 2);

  // Removed: the tree's reference is released.
  EXPECT_TRUE(root.removeSubView(held));
  EXPECT_EQ(held->getRefCount(), 1);
  EXPECT_FALSE(root.removeSubView(held));
  EXPECT_EQ(held->getRefCount(), 1);
  root.removeAllSubViews();
  EXPECT_EQ(deleted, 1) << "the one added from a holder went with the tree's reference";
  held->release();
  EXPECT_EQ(deleted, 2);
}

TEST(ViewTree, ARefusedViewIsReleasedByItsHolder) {
  int deleted = 0;
  UView root(rect(0, 0, 100, 100), "root");
  // Index 5 is out of range for an empty list. Unlike with a raw pointer, the reference is still
  // in the temporary holder, which deletes the view by the end of this statement.
  EXPECT_FALSE(root.insertSubView(5, CmRef<UView>::adopt(new Counted(&deleted))));
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(root.addSubView(CmRef<UView>()));
  EXPECT_EQ(root.getSubViewCount(), 0);
}

}  // namespace view_tests
