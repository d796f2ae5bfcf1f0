/*
 * Arranges child views in two ways: a control whose value picks the one child to show, and a view
 * that aligns its first child or gives the remaining room to its second. In the control, value
 * changes, added children and attachment lead to showSelected, which hides the others and, if the
 * options ask for it, resizes the control and then its ancestors. In the aligning view, added
 * children, resizing and changes to a child's frame end in align().
 */
#include "framework/controls/LayoutViews.h"

#include <cstring>

#include "framework/io/Message.h"
#include "framework/controls/RowColumn.h"
#include "framework/views/Controller.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UAlternateView, UControl, 0);
CM_REGISTER_CLASS(UAlignView, UView, 0);

// UAlternateView ----------------------------------------------------------------------------

UAlternateView::UAlternateView() = default;

UAlternateView::UAlternateView(const URect& frame, UValue* value, uint32_t options)
    : UControl(frame, nullptr, value), options_(options) {
  if (options_ & kAlwaysActive) setEnabled(true);
}

UAlternateView::UAlternateView(const UAlternateView& other) : UControl(other), options_(other.options_) {}

uint32_t UAlternateView::optionsFromStyleText(const char* style) {
  uint32_t options = 0;
  if (!style) return options;
  if (std::strstr(style, "resizeToChild")) options |= kResizeToChild;
  // Has an effect only together with kResizeToChild, as showSelected tests it inside that branch.
  if (std::strstr(style, "resizeToParents")) options |= kResizeParents;
  return options;
}

UView* UAlternateView::getShownView() const {
  UValue* value = getValue();
  if (!value) return nullptr;
  // The index counts from the value's minimum: minimum 1 and value 3 give sub-view 2. Outside the
  // range nothing is shown, unless kLimitLast picks the last sub-view, which it does for a
  // negative index too.
  const int32_t index = value->getValue() - value->getMin();
  if (index >= 0 && index < getSubViewCount()) return getSubView(index);
  if ((options_ & kLimitLast) && getSubViewCount() > 0) return getLastSubView();
  return nullptr;
}

namespace {

// Takes the keyboard focus away when it lies inside view.
void dropFocusInside(UView& view) {
  UController* controller = UController::get();
  UWindow* window = view.getWindow();
  UView* focus = controller ? controller->getFocusView() : nullptr;
  if (!focus && window) focus = window->getFocusView();
  // Focus elsewhere is left alone. Otherwise the records of both controller and window are cleared
  // before the view itself is told.
  if (!focus || (focus != &view && !focus->isSubViewOf(&view))) return;
  if (controller) controller->setFocusView(UController::kClearFocus);
  if (window) window->setFocusView(nullptr);
  focus->showFocus(false);
  focus->focusLost();
}

}  // namespace

void UAlternateView::showSelected() {
  UValue* value = getValue();
  if (!value) return;
  if (!(options_ & kAlwaysActive)) setEnabled(value->isEnabled());
  UView* shown = getShownView();
  for (int i = 0; i < getSubViewCount(); ++i) {
    UView* sub = getSubView(i);
    if (sub == shown) continue;
    // Comes before hide() so that no hidden view keeps the keyboard focus.
    dropFocusInside(*sub);
    sub->hide();
    sub->setEnabled(false);
  }
  if (shown) {
    shown->show();
    shown->setEnabled(true);
  }
  if (options_ & kResizeToChild) {
    // Measured before the frame changes, because resizeEnclosing has to restore the margins the
    // ancestors had around the old size.
    const auto enclosing = enclosingMargins();
    const URect& frame = getFrameRect();
    const int32_t width = shown ? shown->getFrameRect().getWidth() : 0;
    const int32_t height = shown ? shown->getFrameRect().getHeight() : 0;
    if (width != frame.getWidth() || height != frame.getHeight()) {
      // The sub-views must not be stretched along with this frame, as the size was just taken from
      // one of them. The flag then goes back to what it was.
      const bool frozen = (getFlags() & kNoSubViewResize) != 0;
      setNoSubViewResize(true);
      setFrameRect(URect(frame.left, frame.top, frame.left + width, frame.top + height), true);
      setNoSubViewResize(frozen);
    }
    if (options_ & kResizeParents) resizeEnclosing(enclosing);
  }
  invalidate();
}

namespace {

// The margins right of and below the sub-views, never below 0.
UPoint marginsOf(const UView& view) {
  URect all(30000, 30000, -30000, -30000);
  for (int i = 0; i < view.getSubViewCount(); ++i) {
    const URect& r = view.getSubView(i)->getFrameRect();
    if (r.right > all.right) all.right = r.right;
    if (r.bottom > all.bottom) all.bottom = r.bottom;
  }
  // A view 200 wide whose rightmost sub-view ends at 180 has a margin of 20; one ending at 210
  // gives 0. Hidden sub-views count too.
  const int32_t right = view.getWidth() - all.right, bottom = view.getHeight() - all.bottom;
  return UPoint(right > 0 ? right : 0, bottom > 0 ? bottom : 0);
}

}  // namespace

std::vector<std::pair<UView*, UPoint>> UAlternateView::enclosingMargins() const {
  std::vector<std::pair<UView*, UPoint>> enclosing;
  for (UView* view = getParent(); view && !view->isKindOf("UWindow"); view = view->getParent())
    enclosing.push_back({view, marginsOf(*view)});
  return enclosing;
}

void UAlternateView::resizeEnclosing(const std::vector<std::pair<UView*, UPoint>>& enclosing) {
  // Runs from the innermost view outwards, so each one fits around sub-views that already have
  // their new size. A URowColumn lays itself out and ignores the stored margins.
  for (const auto& entry : enclosing) {
    UView* view = entry.first;
    if (view->isKindOf("URowColumn")) {
      static_cast<URowColumn*>(view)->relayout();
    } else {
      view->fitToSubViews(entry.second.x, entry.second.y);
      view->invalidate();
    }
  }
  // Native child controls follow their views' new frames.
  UView* top = this;
  while (top->getParent()) top = top->getParent();
  UView::Collector natives;
  top->collectViewsOfClass("UDialogControl", natives, true);
  for (UView* native : natives) native->moved();
}

void UAlternateView::update(CmObject* sender, int32_t hint) {
  if (sender == getValue() && hint == UValue::kHintChanged) showSelected();
  onValueChanged(sender, hint);
  // Repeated after onValueChanged, so that a kAlwaysActive view ends up enabled whatever that call
  // did.
  if (sender == getValue() && hint == UValue::kHintChanged && (options_ & kAlwaysActive)) setEnabled(true);
}

int UAlternateView::notify(FMessage& message) {
  if (message.isName("Wheel")) return 0;
  if (UView* shown = getShownView()) return shown->notify(message);
  return UControl::notify(message);
}

bool UAlternateView::addSubView(UView* view) {
  if (!UControl::addSubView(view)) return false;
  showSelected();
  return true;
}

bool UAlternateView::attachedToWindow(UView* parent) {
  showSelected();
  return UControl::attachedToWindow(parent);
}

// UAlignView --------------------------------------------------------------------------------

bool UAlignView::addSubView(UView* view) {
  if (!UView::addSubView(view)) return false;
  align();
  return true;
}

void UAlignView::resizeSubViews(const URect& oldBounds) {
  // Only the adjust modes let the base class resize the sub-views; otherwise the first one keeps
  // its size and is just placed again.
  if (options_ & (kHAdjust | kVAdjust)) UView::resizeSubViews(oldBounds);
  align();
}

bool UAlignView::setSubViewFrame(UView* subView, const URect& rect, bool redraw) {
  const bool done = UView::setSubViewFrame(subView, rect, redraw);
  align();
  return done;
}

void UAlignView::align() {
  UView* first = getFirstSubView();
  if (!first) return;
  const URect f = first->getFrameRect();
  const int32_t w = f.getWidth(), h = f.getHeight();
  const int32_t W = getWidth(), H = getHeight();
  if (options_ & (kHAdjust | kVAdjust)) {
    // Needs exactly two sub-views. With W = 300, H = 100 and a first view 80 wide, kHAdjust gives
    // the second (80, 0, 300, 100).
    if (getSubViewCount() != 2) return;
    URect rest(0, 0, W, H);
    if (options_ & kHAdjust) rest.left = w;
    if (options_ & kVAdjust) rest.top = h;
    UView* second = getSubView(1);
    if (!second->getFrameRect().equals(rest)) second->setFrameRect(rest, true);
    return;
  }
  // With neither flag of an axis set, the view keeps its own position there; centring wins over
  // right or bottom. For W = 200 and w = 60, left is 70 centred and 140 at the right.
  int32_t left = f.left, top = f.top;
  if (options_ & kHCenter)
    left = (W - w) / 2;
  else if (options_ & kRight)
    left = W - w;
  if (options_ & kVCenter)
    top = (H - h) / 2;
  else if (options_ & kBottom)
    top = H - h;
  first->setFrameRect(URect(left, top, left + w, top + h), true);
  first->invalidate();
}

