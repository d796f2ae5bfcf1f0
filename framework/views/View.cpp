/*
 * Keeps a tree of rectangular views and routes drawing, clicks, focus, layout and coordinate
 * conversion through it. A parent holds one reference to each sub-view in a list ordered back to
 * front: drawing runs forward through it, clicks run backward. frame_ places a view in its
 * parent's local coordinates, while bounds_ is the inner area within that frame, so a step between
 * levels adds or subtracts both corners. Questions about window, visibility and paint state climb
 * parent_ to the root; a plain view without a parent answers null, invisible and suspended.
 */
#include "framework/base/MetaClass.h"
#include "framework/views/View.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "framework/io/Attributes.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

#include <windows.h>

CM_REGISTER_CLASS(UView, CmObject, 0);
CM_REGISTER_CLASS(USubView, CmObject, 0);

namespace {

UPoint topLeftOf(const URectCoords& r) { return UPoint(r.left, r.top); }

// sign is 1 to add and -1 to subtract. p itself is changed and returned, so conversions can be
// chained.
UPoint& movePoint(UPoint& p, const UPoint& by, int sign) {
  p.x += sign * by.x;
  p.y += sign * by.y;
  return p;
}

}  // namespace

UView::UView() = default;

// bounds_ starts as large as the frame, as for a view without a border. insertSubView() calls
// resetBounds() again, which is when a derived class with a border gets its smaller bounds.
UView::UView(const URect& frame, const char* name) : frame_(frame) {
  bounds_.set(0, 0, frame.getWidth(), frame.getHeight());
  setName(name);
}

// The sub-views, the parent and the draw device are not copied, so a clone of a container comes
// without its contents and belongs to no tree.
UView::UView(const UView& other)
    : CmObject(),
      flags_(other.flags_),
      bounds_(other.bounds_),
      frame_(other.frame_),
      name_(other.name_),
      tooltip_(other.tooltip_) {}

namespace {
// Not owned. While one is installed it hears of views that are hidden, detached or destroyed, so
// it need not keep a pointer to a dead view.
UToolTipTracker* gToolTipTracker = nullptr;
void tipViewGone(UView* view) {
  if (gToolTipTracker) gToolTipTracker->viewGone(view);
}
}  // namespace

void UToolTipTracker::install(UToolTipTracker* tracker) { gToolTipTracker = tracker; }
UToolTipTracker* UToolTipTracker::get() { return gToolTipTracker; }

namespace {
UViewEventSink* gViewEventSink = nullptr;
}  // namespace

void UViewEventSink::install(UViewEventSink* sink) { gViewEventSink = sink; }
UViewEventSink* UViewEventSink::get() { return gViewEventSink; }
// Null also when a sink is installed but takes no pointer events, so a caller needs just one null
// check.
UViewEventSink* UViewEventSink::forPointer() {
  return gViewEventSink && gViewEventSink->takesPointerEvents() ? gViewEventSink : nullptr;
}

// The sink and the tip tracker are told first, while the sub-views still exist.
UView::~UView() {
  if (gViewEventSink) gViewEventSink->viewGone(this);
  tipViewGone(this);
  if (subViews_) {
    for (UView* view : *subViews_) {
      // Cleared before the release: a sub-view that someone else still references lives on and
      // must not point to a dead parent.
      view->parent_ = nullptr;
      view->release();
    }
    delete subViews_;
    subViews_ = nullptr;
  }
  if (own_) own_->release();
  if (UController* controller = UController::get()) controller->viewDestroyed(this);
  changed(2);
}

bool UView::draw(const URect& updateRect) {
  if (!subViews_) return false;
  UDrawPort port(this);  // one port for all the sub-views
  // By index, with the size read again each round, so a list that grows while a sub-view draws
  // does not break the loop.
  for (size_t i = 0; i < subViews_->size(); ++i) {
    UView* sub = (*subViews_)[i];
    if (!(sub->flags_ & kVisible)) continue;
    URect rect(updateRect);
    // Clipped in this view's local coordinates, then moved to the sub-view's frame corner. An
    // update of 0..100 over a frame at 40..80 becomes 40..80 and then 0..40.
    if (!rect.intersect(sub->frame_)) continue;
    rect.offset(-sub->frame_.left, -sub->frame_.top);
    drawSubView(sub, rect);
  }
  return true;
}

// rect counts from the sub-view's frame corner. The border is drawn with it as it is; the inside
// gets it clipped to bounds_ and moved to local coordinates.
bool UView::drawSubView(UView* subView, const URect& rect) {
  URect copy(rect);
  subView->drawFrame(copy);
  copy.intersect(subView->bounds_);
  copy.offset(-subView->bounds_.left, -subView->bounds_.top);
  // Called even when the clipped rectangle is empty, as when just the border needs paint, so
  // draw() must cope with an empty rectangle.
  subView->draw(copy);
  // After draw(), since the inside would otherwise be painted over the focus mark.
  if (subView->wantsFocus()) subView->showFocus(subView->hasFocus());
  return true;
}

bool UView::drawFrame(const URect& /*rect*/) { return true; }

void UView::setActiveLook(bool on) {
  const bool was = (flags_ & kActiveLook) != 0;
  setFlag(kActiveLook, on);
  if (was != on) invalidate();
}

// Repaints the whole frame with its border, where setActiveLook() repaints the local area alone.
void UView::setRollover(bool on) {
  const bool was = (flags_ & kRollover) != 0;
  setFlag(kRollover, on);
  if (was != on) invalidateFrame();
}

// Passes the state on from the front view to the back one and ignores their answers. A disabled
// view blocks it for its whole branch.
bool UView::setActive(bool state) {
  if (!subViews_ || !isEnabled()) return false;
  for (size_t i = subViews_->size(); i-- > 0;) (*subViews_)[i]->setActive(state);
  return true;
}

// Clips rect, given in local coordinates, to what the ancestors leave visible, then moves it to
// window coordinates. Gives 0 when the view or an ancestor is hidden, or when there is no window.
int UView::invalidateRect(const URect& rect) {
  UWindow* window = getWindow();
  if (!window || !isVisible()) return 0;
  URect visible;
  getVisibleRect(visible);
  URect r(rect);
  r.intersect(visible);
  UPoint offset;
  getWindowOffset(offset);
  r.offset(offset.x, offset.y);
  return window->invalidateRect(r);
}

// Unlike invalidateRect(), this neither clips the rectangle nor asks whether the view is visible.
int UView::validateRect(const URect& rect) {
  UWindow* window = getWindow();
  if (!window) return 0;
  UPoint offset;
  getWindowOffset(offset);
  URect r(rect);
  r.offset(offset.x, offset.y);
  return window->validateRect(r);
}

// Paints at once: background first, then draw(). While painting is suspended the rectangle is
// invalidated instead, so the change shows up with a later paint. A hidden view counts as done.
bool UView::update(const URect& rect) {
  if (!isVisible()) return true;
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  {
    // The inner block ends this port before draw() opens its own.
    UDrawPort port(this);
    // The window is used without a null check; this relies on isVisible() holding only under a
    // root that has a window.
    port.setBrush(getWindow()->getBackgroundBrush());
    port.fillRect(rect);
  }
  draw(rect);
  return true;
}

// The root decides. A tree that hangs in no window counts as suspended, so update() does not try
// to paint it.
bool UView::isPaintSuspended() const { return parent_ ? parent_->isPaintSuspended() : true; }

// The view's own flag is not enough: each ancestor must be visible too, up to a root that
// overrides this.
bool UView::isVisible() const { return (flags_ & kVisible) && parent_ && parent_->isVisible(); }

// The flag is set before attachedToWindow(), and hide() clears it after detachedFromWindow(), so
// both hooks run with kVisible set.
bool UView::show() {
  if (flags_ & kVisible) return true;
  flags_ |= kVisible;
  if (isInShownWindow()) attachedToWindow(parent_);
  invalidateFrame();
  return true;
}

bool UView::hide() {
  if (flags_ & kVisible) {
    tipViewGone(this);
    if (isInShownWindow()) detachedFromWindow(parent_);
    invalidateFrame();
    flags_ &= ~uint32_t(kVisible);
  }
  return true;
}

UScheme* UView::getScheme() const { return parent_ ? parent_->getScheme() : UScheme::getCurrent(); }

// Offers the click to the sub-views from front to back until one takes it. A view that declines
// lets the click through to one behind it. point is in this view's local coordinates.
bool UView::onMouseDown(const UPoint& point) {
  if (!subViews_ || !isEnabled()) return false;
  UController* controller = UController::get();
  for (size_t i = subViews_->size(); i-- > 0;) {
    UView* sub = (*subViews_)[i];
    if (!(sub->flags_ & kVisible) || !sub->isEnabled() || !sub->frame_.containsPoint(point))
      continue;
    UPoint p(point);
    sub->parentToLocal(p);
    // Focus moves before the click is delivered, so the sub-view handles it as the focus view, and
    // it moves even if the sub-view then declines the click.
    if (controller && sub->wantsFocus() && controller->getEventMouseButtons() == 1) {
      UView* focus = controller->getFocusView();
      if (focus != sub) {
        bool keep = false;
        // If the focus already sits deeper inside sub and the click lands on that inner view, the
        // focus stays there. Without this check it would jump to the container first.
        if (focus && sub->containsView(focus) && focus->parent_) {
          // The click point in the focus view's parent coordinates.
          UPoint q(point);
          sub->parentToLocal(q);
          std::vector<const UView*> chain;
          // Collected from the inside out but applied from the outside in, because parentToLocal()
          // crosses one level at a time. For an edit in a panel in sub, q goes from sub's
          // coordinates to the panel's and is then compared with the edit's frame.
          for (const UView* v = focus->parent_; v && v != sub; v = v->parent_) chain.push_back(v);
          for (size_t k = chain.size(); k-- > 0;) chain[k]->parentToLocal(q);
          keep = focus->frame_.containsPoint(q);
        }
        if (!keep) controller->setFocusView(sub);
      }
    }
    bool taken;
    // A point in the frame but outside the local area hit the border. With the frame at 10 and
    // bounds_ at 2, x 11 gives local -1, so onFrameClick() gets 1, counted from the frame corner.
    if (sub->hitTest(p)) {
      taken = sub->onMouseDown(p);
    } else {
      UPoint f(point);
      sub->parentToFrame(f);
      taken = sub->onFrameClick(f);
    }
    if (taken) return true;
  }
  return false;
}

// Borders get no mouse up: only points within a sub-view's local area are passed on, and the focus
// is left alone.
bool UView::onMouseUp(const UPoint& point) {
  if (!subViews_ || !isEnabled()) return false;
  for (size_t i = subViews_->size(); i-- > 0;) {
    UView* sub = (*subViews_)[i];
    UPoint p(point);
    sub->parentToLocal(p);
    if ((sub->flags_ & kVisible) && sub->isEnabled() && sub->hitTest(p) && sub->onMouseUp(p))
      return true;
  }
  return false;
}

void UView::setEnabled(bool enabled) {
  const bool was = isEnabled();
  setFlag(kDisabled, !enabled);
  if (was != enabled) invalidateFrame();
}

// Keys 15 and 16 without modifiers page the nearest scroll target above, with -2 and 2 as the
// vertical directions. The search ends at that target, even if it answers that it did not scroll.
bool UView::onKeyDown(const UKeyCode& key) {
  if ((key.keyCode != 15 && key.keyCode != 16) || key.modifiers != 0) return false;
  for (UView* v = parent_; v; v = v->parent_) {
    if (UScrollTarget* scroll = v->asScrollTarget()) return scroll->scrollPage(key.keyCode == 15 ? -2 : 2);
  }
  return false;
}

namespace {

// One axis of scrollRectVisible: low/high are the rectangle's edges, visibleLow/visibleHigh
// the visible range's. False when the scroll view refuses.
bool scrollAxis(UScrollTarget& scroll, bool vertical, int32_t low, int32_t high,
                int32_t visibleLow, int32_t visibleHigh, bool& scrolled) {
  // Scrolls only when both edges lie off to the same side. A rectangle that covers the visible
  // range at both ends stays put, since no position could show more of it.
  const bool outside = (low < visibleLow && high < visibleHigh) || (low > visibleLow && high > visibleHigh);
  UValue* value = outside ? scroll.getScrollValue(vertical) : nullptr;
  if (!value) return true;
  const int32_t before = value->getValue();
  // With a positive unit the value counts steps, so it is multiplied into pixels here and divided
  // back below. Otherwise the value is taken as pixels already.
  const int32_t step = scroll.getScrollUnit(vertical);
  int32_t position = step > 0 ? before * step : before;
  int32_t d, target;
  // A rectangle before the range, or one longer than the range, is aligned by its low edge; any
  // other by its high edge. With 120..140 against 0..100, value 3 and unit 10, the position is 30,
  // d is 40 and the target 70, thus value 7.
  if (low < visibleLow || high - low > visibleHigh - visibleLow) {
    d = visibleLow - low;
    target = position - d;
  } else {
    d = high - visibleHigh;
    target = position + d;
  }
  if (step > 0) target /= step;
  // The scroll target may change the target value through the reference, or refuse the scroll
  // altogether.
  if (!scroll.filterScroll(vertical, float(d) / 50.0f, target, target > before ? 2 : 1)) return false;
  value->setValue(target);
  // Read back rather than compared with target, because the value may not have accepted it in
  // full.
  if (value->getValue() != before) scrolled = true;
  return true;
}

}  // namespace

// Makes rect, in local coordinates, visible in the nearest scroll target above. True only if a
// position really changed; false also when there is no scroll target or it refuses an axis.
bool UView::scrollRectVisible(const URect& rect) {
  int levels = 0;
  UView* scrollView = parent_;
  // levels counts the views between this one and the scroll target: 0 for its direct child, 1 for
  // a view inside a clipping client.
  for (; scrollView && !scrollView->asScrollTarget(); scrollView = scrollView->parent_) ++levels;
  if (!scrollView) return false;
  // A deeper view moves the rectangle to its parent's coordinates and lets the parent go on, until
  // at most one view lies between.
  if (levels >= 2) {
    // Computed from a child or grandchild of the scroll view.
    UPoint topLeft(rect.left, rect.top);
    localToParent(topLeft);
    return parent_->scrollRectVisible(URect(topLeft.x, topLeft.y, topLeft.x + rect.getWidth(),
                                            topLeft.y + rect.getHeight()));
  }
  UScrollTarget& scroll = *scrollView->asScrollTarget();
  URect visible;
  getVisibleRect(visible);
  bool scrolled = false;
  if (!scrollAxis(scroll, true, rect.top, rect.bottom, visible.top, visible.bottom, scrolled) ||
      !scrollAxis(scroll, false, rect.left, rect.right, visible.left, visible.right, scrolled))
    return false;
  if (scrolled && !isPaintSuspended()) {
    if (UController* controller = UController::get()) controller->trackMouseStep();
  }
  return scrolled;
}

// A rectangle without extent: it scrolls just far enough to bring the point to the edge of the
// visible range.
bool UView::scrollPointVisible(const UPoint& point) {
  return scrollRectVisible(URect(point.x, point.y, point.x, point.y));
}

void UView::showFocus(bool hasFocus) {
  if (UView* scroll = findScrollView()) {
    if (scroll != this) scroll->showFocus(hasFocus);
  }
}

// On failure view still holds its reference and drops it on return, so the caller need not clean
// up. The overload with a raw pointer takes the reference only on success and otherwise leaves it
// with the caller.
bool UView::addSubView(CmRef<UView> view) {
  if (!addSubView(view.get())) return false;
  view.detach();  // the tree's reference now
  return true;
}

bool UView::insertSubView(int index, CmRef<UView> view) {
  if (!insertSubView(index, view.get())) return false;
  view.detach();
  return true;
}

bool UView::addSubView(UView* view) { return insertSubView(getSubViewCount(), view); }

// index runs from 0, the back, to the current count, the front; anything else is refused. A view
// must not already be in another tree, as its old parent is not told.
bool UView::insertSubView(int index, UView* view) {
  if (!view) return false;
  if (!subViews_) subViews_ = new std::vector<UView*>;
  if (index < 0 || index > int(subViews_->size())) return false;
  subViews_->insert(subViews_->begin() + index, view);
  // The parent is set before resetBounds() and attachedToWindow(), so both can already reach the
  // window and scheme through it.
  view->parent_ = this;
  view->resetBounds();
  if (isVisible()) {
    view->attachedToWindow(this);
    invalidateRect(view->frame_);
  }
  return true;
}

// Hands the tree's own reference to the caller without adding one. Null if view is not a direct
// sub-view.
CmRef<UView> UView::takeSubView(UView* view) {
  if (!subViews_) return nullptr;
  auto it = std::find(subViews_->begin(), subViews_->end(), view);
  if (it == subViews_->end()) return nullptr;
  // While the view is still linked, so that detachedFromWindow() can reach the window and the old
  // area can be repainted.
  if (isVisible()) {
    view->detachedFromWindow(this);
    invalidateRect(view->frame_);
  }
  // Searched again, because detachedFromWindow() may have run code that changed the list and made
  // the first iterator invalid.
  subViews_->erase(std::find(subViews_->begin(), subViews_->end(), view));
  // The window forgets a focus view that leaves its tree (it may go with the removal).
  if (UWindow* window = getWindow()) {
    UView* focus = window->getFocusView();
    if (focus && (focus == view || view->containsView(focus))) window->setFocusView(nullptr);
  }
  view->parent_ = nullptr;
  return CmRef<UView>::adopt(view);
}

// The reference taken out is dropped at once, so the view is destroyed here unless someone else
// holds it.
bool UView::removeSubView(UView* view) { return bool(takeSubView(view)); }

void UView::removeAllSubViews() {
  while (subViews_ && !subViews_->empty()) removeSubView(subViews_->back());
}

bool UView::containsView(const UView* view) const {
  if (!subViews_) return false;
  for (UView* sub : *subViews_) {
    if (sub == view || sub->containsView(view)) return true;
  }
  return false;
}

// The end of the list is drawn last and clicked first. The others keep their order: A B C with A
// brought forward becomes B C A. Nothing is repainted, and the answer is true even for an unknown
// view.
bool UView::bringToFront(UView* view) {
  if (!subViews_) return false;
  auto it = std::find(subViews_->begin(), subViews_->end(), view);
  if (it != subViews_->end()) std::rotate(it, it + 1, subViews_->end());
  return true;
}

bool UView::sendToBack(UView* view) {
  if (!subViews_) return false;
  auto it = std::find(subViews_->begin(), subViews_->end(), view);
  if (it != subViews_->end()) std::rotate(subViews_->begin(), it, it + 1);
  return true;
}

// Moves or resizes the view within its parent, relays the sub-views and repaints as little as it
// can. An equal rectangle does nothing, so neither resizeSubViews() nor moved() runs.
bool UView::setFrameRect(const URect& rect, bool redraw) {
  if (rect.equals(frame_)) return true;
  const URect oldBounds(bounds_);
  const UPoint oldTopLeft = topLeftOf(frame_);
  const UPoint newTopLeft = topLeftOf(rect);
  if (parent_ && redraw) {
    // With the corner fixed, only two strips change: a at the right and b at the bottom. Going
    // from 100x100 to 80x120 gives a as 80..100 by 0..100 and b as 0..80 by 100..120. If one edge
    // is unchanged, two cases match and give the same non-empty strip.
    if (oldTopLeft.x == newTopLeft.x && oldTopLeft.y == newTopLeft.y) {
      const URect& o = frame_;
      const URect& n = rect;
      URect a, b;
      if (o.right >= n.right && o.bottom >= n.bottom) {
        a.set(n.right, o.top, o.right, o.bottom);
        b.set(o.left, n.bottom, n.right, o.bottom);
      }
      if (o.right <= n.right && o.bottom <= n.bottom) {
        a.set(o.right, o.top, n.right, n.bottom);
        b.set(o.left, o.bottom, o.right, n.bottom);
      }
      if (o.right >= n.right && o.bottom <= n.bottom) {
        a.set(n.right, o.top, o.right, o.bottom);
        b.set(o.left, o.bottom, n.right, n.bottom);
      }
      if (o.right <= n.right && o.bottom >= n.bottom) {
        a.set(o.right, o.top, n.right, n.bottom);
        b.set(o.left, n.bottom, o.right, o.bottom);
      }
      // Widened by the right or bottom border and one pixel.
      if (!a.isEmpty()) {
        // The border lies just inside the strip, so it must be included: when growing, the old
        // border has to vanish, and when shrinking, the new one has to appear. With frame width
        // 100 and bounds_.right 98, a strip from 80 starts at 77.
        a.left -= (o.getWidth() - bounds_.right) + 1;
        parent_->invalidateRect(a);
      }
      if (!b.isEmpty()) {
        b.top -= (o.getHeight() - bounds_.bottom) + 1;
        parent_->invalidateRect(b);
      }
    } else {
      parent_->invalidateRect(frame_);
      parent_->invalidateRect(rect);
    }
  }
  // The order matters: resetBounds() derives the new bounds_ from frame_, and resizeSubViews()
  // compares them with the old ones saved above. moved() comes last, when the layout is settled,
  // and only if the corner changed.
  frame_ = rect;
  resetBounds();
  resizeSubViews(oldBounds);
  if (oldTopLeft.x != newTopLeft.x || oldTopLeft.y != newTopLeft.y) moved();
  return true;
}

// Reaches every view below, since their place in the window changes although their own frames do
// not.
bool UView::moved() {
  if (subViews_) {
    for (UView* sub : *subViews_) sub->moved();
  }
  return true;
}

// Moves or stretches sub-views by the change in this view's size. When the width grows by 30, a
// view at 60..90 becomes 90..120 if attached right only, 60..120 if attached left and right, and
// stays put if attached left only.
void UView::resizeSubViews(const URect& oldBounds) {
  if (subViews_ && !(flags_ & kNoSubViewResize)) {
    const int32_t dx = bounds_.getWidth() - oldBounds.getWidth();
    const int32_t dy = bounds_.getHeight() - oldBounds.getHeight();
    for (size_t i = 0; i < subViews_->size(); ++i) {
      UView* sub = (*subViews_)[i];
      const uint32_t f = sub->flags_;
      if (!(f & 0xF40)) continue;
      URect r(sub->frame_);
      if (f & kAttachRight) {
        r.right += dx;
        if (!(f & kAttachLeft)) r.left += dx;
      }
      if (f & kAttachBottom) {
        r.bottom += dy;
        if (!(f & kAttachTop)) r.top += dy;
      }
      if (r.differs(sub->frame_)) {
        setSubViewFrame(sub, r, (f & kVisible) != 0);
      } else if (f & kAlwaysResizeSubViews) {
        // The frame stays, but views further down want their resize call anyway. Passing the
        // current bounds as the old ones makes the size change zero.
        sub->resizeSubViews(URect(sub->bounds_));
      }
    }
  }
  // Sent even when kNoSubViewResize kept the sub-views as they were.
  changed(kHintSubViewsResized);
}

bool UView::setSubViewFrame(UView* subView, const URect& rect, bool redraw) {
  subView->setFrameRect(rect, redraw);
  return true;
}

// Sizes the view to its outermost sub-views, hidden ones included, plus a margin and its own
// border. With the lowest edge at 50, margin 5, frame height 104 and bounds height 100, the new
// height is 59. A negative margin leaves that direction alone.
void UView::fitToSubViews(int32_t rightMargin, int32_t bottomMargin) {
  if (!subViews_ || subViews_->empty()) return;
  URect all(30000, 30000, -30000, -30000);
  for (UView* sub : *subViews_) {
    all.left = std::min(all.left, sub->frame_.left);
    all.top = std::min(all.top, sub->frame_.top);
    all.right = std::max(all.right, sub->frame_.right);
    all.bottom = std::max(all.bottom, sub->frame_.bottom);
  }
  URect r(frame_);
  if (bottomMargin >= 0)
    r.bottom = r.top + all.bottom + bottomMargin + (frame_.getHeight() - bounds_.getHeight());
  if (rightMargin >= 0)
    r.right = r.left + all.right + rightMargin + (frame_.getWidth() - bounds_.getWidth());
  if (r.differs(frame_)) {
    // Through the parent, so that a parent which overrides setSubViewFrame() can react to the new
    // size.
    if (parent_)
      parent_->setSubViewFrame(this, r, isVisible());
    else
      setFrameRect(r, false);
  }
}

void UView::resetBounds() { bounds_.set(0, 0, frame_.getWidth(), frame_.getHeight()); }

// The frontmost visible sub-view at a local point, or this view if there is none. The deep search
// goes into that one view and does not try siblings behind it. Disabled views are found too.
UView* UView::findView(const UPoint& point, bool deep) {
  if (subViews_) {
    for (size_t i = subViews_->size(); i-- > 0;) {
      UView* sub = (*subViews_)[i];
      if (!(sub->flags_ & kVisible) || !sub->frame_.containsPoint(point)) continue;
      if (!deep) return sub;
      UPoint p(point);
      return sub->findView(sub->parentToLocal(p), true);
    }
  }
  return this;
}

void UView::collectViewsOfClass(const char* className, Collector& collector, bool deep) {
  if (!subViews_) return;
  for (UView* sub : *subViews_) {
    if (sub->isKindOf(className)) collector.push_back(sub);
    if (deep) sub->collectViewsOfClass(className, collector, true);
  }
}

// The right and bottom edges are outside: a view 10 wide is hit from 0 to 9.
bool UView::hitTest(const UPoint& p) const {
  return p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight();
}

UWindow* UView::getWindow() const { return parent_ ? parent_->getWindow() : nullptr; }

bool UView::isInShownWindow() const { return parent_ ? parent_->isInShownWindow() : false; }

// Stops at each UControl, which is left to deal with its own sub-views; other views are searched
// but not switched themselves.
void UView::enableControls(bool enabled) {
  if (!subViews_) return;
  for (UView* sub : *subViews_) {
    if (sub->isKindOf("UControl"))
      sub->setEnabled(enabled);
    else
      sub->enableControls(enabled);
  }
}

// Adds to point rather than setting it, so a caller that wants the plain offset has to start from
// zero.
bool UView::getWindowOffset(UPoint& point) const {
  if (parent_) parent_->getWindowOffset(point);
  point.x += frame_.left + bounds_.left;
  point.y += frame_.top + bounds_.top;
  return true;
}

// Hidden branches are skipped here and in attachedToWindow(); show() and hide() call the hooks for
// them when their own flag changes.
bool UView::detachedFromWindow(UView* /*parent*/) {
  tipViewGone(this);
  if (!subViews_) return false;
  for (UView* sub : *subViews_) {
    if (sub->flags_ & kVisible) sub->detachedFromWindow(this);
  }
  return true;
}

bool UView::attachedToWindow(UView* /*parent*/) {
  if (!subViews_) return false;
  for (UView* sub : *subViews_) {
    if (sub->flags_ & kVisible) sub->attachedToWindow(this);
  }
  return true;
}

// Climbs to the nearest view with a device and adds up the way there in offset; the corner of the
// view that has the device is not added. serving_ takes precedence over own_. The caller gets a
// reference to release.
UPhysicalDrawDevice* UView::getDrawDevice(UPoint& offset) {
  if (UPhysicalDrawDevice* device = serving_ ? serving_ : own_) {
    device->addRef();
    return device;
  }
  if (!parent_) return nullptr;
  offset.x += frame_.left + bounds_.left;
  offset.y += frame_.top + bounds_.top;
  return parent_->getDrawDevice(offset);
}

void UView::setDrawDevice(UPhysicalDrawDevice* device) {
  // The new device is referenced before the old one is released; otherwise setting the same device
  // again could destroy it.
  if (device) device->addRef();
  if (own_) own_->release();
  own_ = device;
}

const UBrush& UView::getBackgroundBrush() const {
  static const UBrush white;
  return parent_ ? parent_->getBackgroundBrush() : white;
}

int UView::invalidate() { return invalidateRect(URect(0, 0, getWidth(), getHeight())); }

bool UView::invalidateFrame() { return parent_ ? parent_->invalidateRect(frame_) != 0 : false; }

bool UView::hasFocus() const {
  UController* controller = UController::get();
  return controller && controller->getFocusView() == this;
}

// A view scrolled or clipped entirely out of sight does not qualify, even if its flags allow
// focus.
bool UView::canTakeFocusNow() const {
  URect visible;
  return wantsFocus() && isVisible() && isEnabled() && getVisibleRect(visible);
}

int UView::indexOfSubView(const UView* view) const {
  if (!view || !subViews_) return -1;
  auto it = std::find(subViews_->begin(), subViews_->end(), view);
  return it == subViews_->end() ? -1 : int(it - subViews_->begin());
}

UView* UView::getSubView(int index) const {
  return subViews_ && index >= 0 && index < int(subViews_->size()) ? (*subViews_)[index] : nullptr;
}

namespace {

// Walks a view's sub-view list, which must outlive it.
class SubViewIterator : public CmIterator {
 public:
  explicit SubViewIterator(const std::vector<UView*>& views) : views_(views) {}
  bool isDone() const override { return index_ < 0 || index_ >= int(views_.size()); }
  CmObject* next() override { return step(1); }
  CmObject* previous() override { return step(-1); }
  CmObject* current() const override { return isDone() ? nullptr : views_[size_t(index_)]; }
  void first() override { index_ = 0; }
  void last() override { index_ = int(views_.size()) - 1; }

 private:
  // Answers the element at the current place and then moves, so next() on A B gives A, B and then
  // null. Once past either end it stays there until first() or last() is called.
  CmObject* step(int by) {
    CmObject* at = current();
    if (at) index_ += by;
    return at;
  }
  const std::vector<UView*>& views_;
  int index_ = 0;
};

}  // namespace

// The caller owns the iterator. It refers to the live list, so views added or removed meanwhile
// shift what it answers. Null if the view never had a sub-view.
CmIterator* UView::getSubViewIterator() const {
  return subViews_ ? new SubViewIterator(*subViews_) : nullptr;
}

UView* UView::getFirstSubView() const { return getSubView(0); }
UView* UView::getLastSubView() const { return getSubView(getSubViewCount() - 1); }

UView* UView::getNextSubView(const UView* view) const {
  const int i = indexOfSubView(view);
  return i < 0 ? nullptr : getSubView(i + 1);
}

UView* UView::getPreviousSubView(const UView* view) const {
  const int i = indexOfSubView(view);
  return i <= 0 ? nullptr : getSubView(i - 1);
}

bool UView::isSubViewOf(const UView* view) const {
  for (const UView* v = parent_; v; v = v->parent_) {
    if (v == view) return true;
  }
  return false;
}

// 0 for the root. storeViewState() writes this number and restoreViewState() compares it, so it
// ties stored state to the shape of the tree.
int UView::getDepth() const {
  int depth = 0;
  for (const UView* v = parent_; v; v = v->parent_) ++depth;
  return depth;
}

UView* UView::findAncestorOfClass(const char* className) const {
  for (UView* v = parent_; v; v = v->parent_) {
    if (v->isEqualClass(className)) return v;
  }
  return nullptr;
}

// Looks no further than three levels up, so a scroll view beyond the great-grandparent is not
// found.
UView* UView::findScrollView() const {
  int level = 0;
  for (UView* v = parent_; v && level < 3; v = v->parent_, ++level) {
    if (v->isKindOf("UScrollView")) return v;
  }
  return nullptr;
}

URect UView::clipByAncestors(URect r) const {
  // r is in the parent's local coordinates and comes back in them.
  int32_t mx = 0, my = 0;
  // Each round moves r into the ancestor's frame coordinates, clips it there and goes on to the
  // next parent. With bounds 2..52 and frame left 10, a range 40..70 becomes 42..72, is cut to
  // 42..52 and ends at 52..62; taking off the summed 12 gives 40..50.
  for (const UView* a = parent_; a; a = a->parent_) {
    r.offset(a->bounds_.left, a->bounds_.top);
    r.intersect(a->bounds_);
    r.offset(a->frame_.left, a->frame_.top);
    mx += a->bounds_.left + a->frame_.left;
    my += a->bounds_.top + a->frame_.top;
  }
  return r.offset(-mx, -my);
}

// The part of the inner area that no ancestor cuts off, in local coordinates; false if nothing is
// left. The kVisible flags are not consulted, and siblings lying on top are not subtracted.
bool UView::getVisibleRect(URect& out) const {
  URect r(bounds_);
  r.offset(frame_.left, frame_.top);
  out.assign(clipByAncestors(r).offset(-(frame_.left + bounds_.left), -(frame_.top + bounds_.top)));
  return !out.isEmpty();
}

// The same for the whole frame with its border, counted from the frame corner.
bool UView::getVisibleFrameRect(URect& out) const {
  out.assign(clipByAncestors(frame_).offset(-frame_.left, -frame_.top));
  return !out.isEmpty();
}

// A view that is clipped away entirely counts as updated.
bool UView::updateVisible() {
  URect visible;
  return getVisibleRect(visible) ? update(visible) : true;
}

bool UView::setCursorShape(UCursor* cursor) {
  UController* controller = UController::get();
  return controller && controller->setCursor(cursor, this);
}

bool UView::setIdleEnabled(bool on) {
  UController* controller = UController::get();
  if (!controller) return false;
  controller->setIdleView(this, on);
  return true;
}

int UView::isMouseButtonDown() const {
  UController* controller = UController::get();
  return controller ? controller->getMouseButtons() : 0;
}

void UView::getMousePosition(UPoint& point) const {
  if (UController* controller = UController::get()) controller->getCursorPos(point);
  screenToLocal(point);
}

// Unlike findView(), this gathers all overlapping sub-views at the point, back ones first, and
// starts with this view itself.
bool UView::collectViewsAt(const UPoint& point, Collector& collector, bool deep) {
  collector.push_back(this);
  if (!subViews_) return true;
  for (UView* sub : *subViews_) {
    if (!(sub->flags_ & kVisible) || !sub->frame_.containsPoint(point)) continue;
    if (deep) {
      UPoint p(point);
      // The call adds sub as its first entry, so it must not be added here as well.
      sub->collectViewsAt(sub->parentToLocal(p), collector, true);
    } else {
      collector.push_back(sub);
    }
  }
  return true;
}

// Local coordinates count from the inner corner, frame coordinates from the outer one. With the
// frame at 10 and bounds_ at 2, a parent x of 15 is 3 in local and 5 in frame coordinates.
UPoint& UView::parentToLocal(UPoint& p) const {
  p.x -= frame_.left + bounds_.left;
  p.y -= frame_.top + bounds_.top;
  return p;
}

UPoint& UView::localToParent(UPoint& p) const {
  p.x += frame_.left + bounds_.left;
  p.y += frame_.top + bounds_.top;
  return p;
}

UPoint& UView::parentToFrame(UPoint& p) const {
  p.x -= frame_.left;
  p.y -= frame_.top;
  return p;
}

UPoint& UView::frameToParent(UPoint& p) const {
  p.x += frame_.left;
  p.y += frame_.top;
  return p;
}

UPoint& UView::localToWindow(UPoint& p) const {
  UPoint offset;
  getWindowOffset(offset);
  return movePoint(p, offset, 1);
}

UPoint& UView::windowToLocal(UPoint& p) const {
  UPoint offset;
  getWindowOffset(offset);
  return movePoint(p, offset, -1);
}

// Counts from the frame corner: the view's local origin comes out as the top left of bounds_.
UPoint& UView::windowToContent(UPoint& p) const {
  return movePoint(windowToLocal(p), topLeftOf(bounds_), 1);
}

UPoint& UView::frameToWindow(UPoint& p) const {
  return movePoint(localToWindow(p), topLeftOf(bounds_), -1);
}

// Every conversion is a plain shift, so the way back is found by sending the origin forward and
// subtracting where it lands. screenToLocal() and screenToFrame() do the same.
UPoint& UView::windowToFrame(UPoint& p) const {
  UPoint origin;
  return movePoint(p, frameToWindow(origin), -1);
}

// Goes through window coordinates and then adds the window's place on the screen. Without a
// window, p stays relative to the root of the tree.
UPoint& UView::localToScreen(UPoint& p) const {
  localToWindow(p);
  UWindow* window = getWindow();
  if (!window) return p;
  UController* controller = UController::get();
  POINT origin{0, 0};
  HWND native = reinterpret_cast<HWND>(window->getNativeWindow());
  // In this mode document windows and dialogs are placed within the MDI client window, so their
  // offset there is taken first and that window does the conversion.
  if (controller && controller->getMode() == UController::kMdiFrame &&
      (window->isKindOf("UDocWindow") || window->isKindOf("UDialog"))) {
    UPoint q(0, 0);
    window->localToParent(q);
    origin.x = q.x;
    origin.y = q.y;
    native = reinterpret_cast<HWND>(controller->getMDIClientWindow());
  }
  if (native) {
    ClientToScreen(native, &origin);
  } else {
    // A window without a native window: its frame is in screen coordinates.
    origin.x += window->getFrameRect().left;
    origin.y += window->getFrameRect().top;
  }
  p.x += origin.x;
  p.y += origin.y;
  return p;
}

UPoint& UView::screenToLocal(UPoint& p) const {
  UPoint origin;
  return movePoint(p, localToScreen(origin), -1);
}

UPoint& UView::frameToScreen(UPoint& p) const {
  return movePoint(localToScreen(p), topLeftOf(bounds_), -1);
}

UPoint& UView::screenToFrame(UPoint& p) const {
  UPoint origin;
  return movePoint(p, frameToScreen(origin), -1);
}

// Tests view before its descendants. Without a collector it stops at the first match; with one it
// gathers all matches and answers null.
UView* UView::findViewWhere(UView* view, Predicate predicate, void* user, Collector* collector,
                            bool deep) {
  if (predicate(view, user)) {
    if (!collector) return view;
    collector->push_back(view);
  }
  if (deep && view->subViews_) {
    for (UView* sub : *view->subViews_) {
      if (UView* found = findViewWhere(sub, predicate, user, collector, true)) return found;
    }
  }
  return nullptr;
}

// This view itself is not tested, only what lies below it.
UView* UView::findSubView(Predicate predicate, void* user, bool deep) {
  if (!subViews_) return nullptr;
  for (UView* sub : *subViews_) {
    if (UView* found = findViewWhere(sub, predicate, user, nullptr, deep)) return found;
  }
  return nullptr;
}

UView* UView::findSubViewIf(Predicate predicate, void* user) const {
  if (!subViews_) return nullptr;
  for (UView* sub : *subViews_) {
    if (predicate(sub, user)) return sub;
  }
  return nullptr;
}

UView* UView::findLastSubViewIf(Predicate predicate, void* user) const {
  if (!subViews_) return nullptr;
  for (size_t i = subViews_->size(); i-- > 0;) {
    if (predicate((*subViews_)[i], user)) return (*subViews_)[i];
  }
  return nullptr;
}

// Null if after is null or not a direct sub-view; after itself is not tested.
UView* UView::findNextSubViewIf(Predicate predicate, void* user, const UView* after) const {
  const int start = indexOfSubView(after);
  if (start < 0) return nullptr;
  for (int i = start + 1; i < getSubViewCount(); ++i) {
    if (predicate((*subViews_)[i], user)) return (*subViews_)[i];
  }
  return nullptr;
}

UView* UView::findPreviousSubViewIf(Predicate predicate, void* user, const UView* before) const {
  for (int i = indexOfSubView(before) - 1; i >= 0; --i) {
    if (predicate((*subViews_)[i], user)) return (*subViews_)[i];
  }
  return nullptr;
}

// Visits descendants before their parent and stops as soon as visit answers true. For A with a1
// and a2, followed by B, the order is a1, a2, A, B; in reverse it is B, a2, a1, A. The count is
// taken once, so visit must not remove views.
template <typename Visit>
bool UView::walkDeep(bool reverse, Visit& visit) {
  if (!subViews_) return false;
  const int n = int(subViews_->size());
  for (int k = 0; k < n; ++k) {
    UView* sub = (*subViews_)[reverse ? n - 1 - k : k];
    if (sub->walkDeep(reverse, visit) || visit(sub)) return true;
  }
  return false;
}

// Skips everything up to and including from, then answers the first match. A null from tests all
// views; a from that is not below this view gives null.
UView* UView::findDeepFrom(Predicate predicate, void* user, const UView* from, bool reverse) {
  UView* found = nullptr;
  bool passed = from == nullptr;
  auto visit = [&](UView* v) {
    if (!passed) {
      passed = v == from;
      return false;
    }
    return predicate(v, user) ? (found = v, true) : false;
  };
  walkDeep(reverse, visit);
  return found;
}

UView* UView::findDeepFirst(Predicate predicate, void* user) {
  return findDeepFrom(predicate, user, nullptr, false);
}

UView* UView::findDeepLast(Predicate predicate, void* user) {
  return findDeepFrom(predicate, user, nullptr, true);
}

UView* UView::findDeepAfter(Predicate predicate, void* user, const UView* after) {
  return findDeepFrom(predicate, user, after, false);
}

UView* UView::findDeepBefore(Predicate predicate, void* user, const UView* before) {
  return findDeepFrom(predicate, user, before, true);
}

bool UView::canTakeFocusNowPredicate(UView* view, void*) { return view->canTakeFocusNow(); }

// Since descendants come first in the walk, a focusable view inside a focusable container wins
// over the container.
UView* UView::findFirstFocusable() { return findDeepFirst(&canTakeFocusNowPredicate, nullptr); }
UView* UView::findLastFocusable() { return findDeepLast(&canTakeFocusNowPredicate, nullptr); }

// Lists the siblings in line with view on one side of it, nearest first. Bit 1 of flags picks the
// vertical axis, bit 2 the side below or to the right. The caller must make sure that subViews_
// exists; view itself need not be in it.
void UView::collectStacked(UView* view, int flags, std::vector<UView*>& out, bool& touching) const {
  const bool vertical = (flags & 1) != 0;
  const bool after = (flags & 2) != 0;
  const URect& f = view->frame_;
  touching = false;
  for (UView* sub : *subViews_) {
    if (sub == view) continue;
    const URect& s = sub->frame_;
    // Set for a neighbour on any side, whatever flags says; frames that merely share an edge count
    // as touching.
    if (s.left <= f.right && s.right >= f.left && s.top <= f.bottom && s.bottom >= f.top)
      touching = true;
    const bool across = vertical ? (s.left <= f.right && s.right >= f.left)
                                 : (s.top <= f.bottom && s.bottom >= f.top);
    if (!across) continue;
    const int32_t nearSide = vertical ? (after ? s.top : s.bottom) : (after ? s.left : s.right);
    const int32_t edge = vertical ? (after ? f.top : f.bottom) : (after ? f.left : f.right);
    // Measured from view's own near edge, not its far one, so siblings that overlap it are listed
    // too.
    if (after ? nearSide >= edge : nearSide <= edge) out.push_back(sub);
  }
  std::stable_sort(out.begin(), out.end(), [&](UView* a, UView* b) {
    if (vertical)
      return after ? a->frame_.top < b->frame_.top : a->frame_.bottom > b->frame_.bottom;
    return after ? a->frame_.left < b->frame_.left : a->frame_.right > b->frame_.right;
  });
}

namespace {

// Moves or stretches the stacked views by delta along the axis; a view attached to both edges
// of the axis stretches and shields the views wholly on its far side.
void shiftStacked(UView* parent, std::vector<UView*>& stacked, int flags, int32_t delta) {
  const bool vertical = (flags & 1) != 0;
  const bool after = (flags & 2) != 0;
  const uint32_t both = vertical ? (UView::kAttachTop | UView::kAttachBottom)
                                 : (UView::kAttachLeft | UView::kAttachRight);
  for (size_t i = 0; i < stacked.size(); ++i) {
    UView* sub = stacked[i];
    URect r(sub->getFrameRect());
    if ((sub->getFlags() & both) == both) {
      int32_t& nearEdge = vertical ? (after ? r.top : r.bottom) : (after ? r.left : r.right);
      // Only the edge facing the gap moves, so this view takes up the whole change and the views
      // behind it can stay where they are. They are dropped from the list; this relies on it being
      // sorted nearest first.
      nearEdge += delta;
      const URect& s = sub->getFrameRect();
      for (size_t j = i + 1; j < stacked.size();) {
        const URect& o = stacked[j]->getFrameRect();
        const bool beyond = vertical ? (after ? o.top >= s.bottom : o.bottom <= s.top)
                                     : (after ? o.left >= s.right : o.right <= s.left);
        if (beyond)
          stacked.erase(stacked.begin() + long(j));
        else
          ++j;
      }
    } else if (vertical) {
      r.offset(0, delta);
    } else {
      r.offset(delta, 0);
    }
    parent->setSubViewFrame(sub, r, true);
  }
}

}  // namespace

bool UView::removeSubViewClosingGap(UView* view, int reserved, int flags) {
  return bool(takeSubViewClosingGap(view, reserved, flags));
}

// Removes view and pulls the views behind it into its place, then hands its reference to the
// caller.
CmRef<UView> UView::takeSubViewClosingGap(UView* view, int /*reserved*/, int flags) {
  if (!subViews_) return nullptr;
  std::vector<UView*> stacked;
  bool touching = false;
  collectStacked(view, flags, stacked, touching);
  if (!stacked.empty()) {
    const bool vertical = (flags & 1) != 0;
    const bool after = (flags & 2) != 0;
    const URect& f = view->frame_;
    const URect& first = stacked.front()->frame_;
    // Taken from near edge to near edge, so the spacing closes up as well. If view starts at 20
    // and the next one at 45, the gap is 25 and the next one lands on 20.
    const int32_t gap = vertical ? (after ? first.top - f.top : f.bottom - first.bottom)
                                 : (after ? first.left - f.left : f.right - first.right);
    shiftStacked(this, stacked, flags, after ? -gap : gap);
  }
  return takeSubView(view);
}

// Pushes siblings aside only if the new view would touch or overlap one. size is extra spacing: a
// height of 20 and a size of 5 move them by 25, or by -25 towards the top. view's frame must
// already be at its final place.
bool UView::insertSubViewMakingRoom(CmRef<UView> view, int32_t size, int flags) {
  if (!view) return false;
  if (!subViews_) return addSubView(std::move(view));
  std::vector<UView*> stacked;
  bool touching = false;
  collectStacked(view.get(), flags, stacked, touching);
  if (touching) {
    const bool vertical = (flags & 1) != 0;
    const bool after = (flags & 2) != 0;
    const int32_t extent = (vertical ? view->frame_.getHeight() : view->frame_.getWidth()) + size;
    shiftStacked(this, stacked, flags, after ? extent : -extent);
  }
  return addSubView(std::move(view));
}

// Breadth first, so views of one level come before deeper ones. Storing and restoring depend on
// this same order. It needs an existing sub-view list and does not include this view.
void UView::collectFlaggedViews(std::vector<UView*>& out) const {
  std::deque<const std::vector<UView*>*> queue;
  queue.push_back(subViews_);
  while (!queue.empty()) {
    const std::vector<UView*>* list = queue.front();
    queue.pop_front();
    for (UView* v : *list) {
      if (v->flags_ & kSaveState) out.push_back(v);
      if (v->subViews_) queue.push_back(v->subViews_);
    }
  }
}

// Writes the frame and one attribute set for each flagged view below. Sets carry no name; order
// and depth alone tie them to their views.
bool UView::storeViewState(FAttributes& attributes) {
  if (!subViews_) return true;
  attributes.storeObject("FrameRect", &frame_);
  std::vector<UView*> flagged;
  collectFlaggedViews(flagged);
  for (UView* v : flagged) {
    FAttributes* set = new FAttributes;
    v->storeState(*set);
    set->setInt("View Depth", v->getDepth());
    attributes.appendAttributes("SubViews", set);
  }
  return true;
}

bool UView::restoreViewState(FAttributes& attributes) {
  if (!subViews_) return true;
  URect stored;
  if (!attributes.contains("FrameRect") || !attributes.restoreObject("FrameRect", &stored))
    return false;
  URect kept;
  bool keptFrame = false;
  // The views are restored in the frame they were stored with, and the present frame is put back
  // at the end. If the state was stored at width 300 and the view is now 400 wide, right-attached
  // sub-views then move by 100.
  if (stored.differs(frame_)) {
    kept = frame_;
    keptFrame = true;
    setFrameRect(stored, false);
  }
  std::vector<UView*> flagged;
  collectFlaggedViews(flagged);
  // With a different number of flagged views the sets cannot be matched, so none is applied, yet
  // the answer is still true.
  if (int(flagged.size()) == attributes.getListCount("SubViews")) {
    for (UView* v : flagged) {
      FAttributes* set = attributes.nextAttributes("SubViews");
      if (!set) continue;
      int64_t depth = 0;
      // A different depth means that the tree has changed shape, so the rest is given up; views
      // restored before that keep their state. A set without a depth is accepted.
      const bool stop = set->getInt64("View Depth", depth) && depth != v->getDepth();
      if (!stop) v->restoreState(*set);
      set->release();
      if (stop) break;
    }
  }
  if (keptFrame) setFrameRect(kept, false);
  return true;
}
