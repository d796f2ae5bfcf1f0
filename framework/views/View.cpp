#include "framework/views/View.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/views/DrawDevice.h"

CM_REGISTER_CLASS(UView, CmObject, 0);

UView::UView(const URect& frame, const char* name) : name_(name) { setFrameRect(frame, false); }

UView::~UView() {
  for (UView* view : subViews_) {
    view->parent_ = nullptr;
    view->release();
  }
  if (own_) own_->release();
}

UWindow* UView::getWindow() const { return parent_ ? parent_->getWindow() : nullptr; }

bool UView::addSubView(UView* view) {
  if (!view) return false;
  subViews_.push_back(view);
  view->parent_ = this;
  return true;
}

bool UView::removeSubView(UView* view) {
  auto found = std::find(subViews_.begin(), subViews_.end(), view);
  if (found == subViews_.end()) return false;
  subViews_.erase(found);
  view->parent_ = nullptr;
  return true;
}

bool UView::setFrameRect(const URect& rect, bool /*redraw*/) {
  frame_ = rect;
  bounds_.set(0, 0, rect.getWidth(), rect.getHeight());
  return true;
}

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
  if (device) device->addRef();
  if (own_) own_->release();
  own_ = device;
}

bool UView::getWindowOffset(UPoint& point) const {
  if (!parent_) return false;
  if (!parent_->getWindowOffset(point)) return false;
  point.x += frame_.left + bounds_.left;
  point.y += frame_.top + bounds_.top;
  return true;
}

UPoint& UView::localToWindow(UPoint& p) const {
  getWindowOffset(p);
  return p;
}

UPoint& UView::windowToLocal(UPoint& p) const {
  UPoint offset;
  getWindowOffset(offset);
  p.x -= offset.x;
  p.y -= offset.y;
  return p;
}

UPoint& UView::windowToContent(UPoint& p) const {
  UPoint offset;
  getWindowOffset(offset);
  p.x -= offset.x - bounds_.left;
  p.y -= offset.y - bounds_.top;
  return p;
}

bool UView::visibleInWindow(URect& out) const {
  UPoint offset;
  getWindowOffset(offset);
  out = bounds_;
  out.offset(offset.x - bounds_.left, offset.y - bounds_.top);
  if (!parent_) return !out.isEmpty();
  URect outer;
  if (!parent_->visibleInWindow(outer)) {
    out.set(out.left, out.top, out.left, out.top);
    return false;
  }
  return out.intersect(outer);
}

bool UView::getVisibleRect(URect& out) const {
  URect inWindow;
  const bool any = visibleInWindow(inWindow);
  UPoint offset;
  getWindowOffset(offset);
  out = inWindow;
  out.offset(-(offset.x - bounds_.left), -(offset.y - bounds_.top));
  return any;
}

bool UView::getVisibleFrameRect(URect& out) const {
  URect visible;
  const bool any = getVisibleRect(visible);
  out = visible;
  out.offset(-bounds_.left, -bounds_.top);
  return any;
}

const UBrush& UView::getBackgroundBrush() const {
  static const UBrush white;
  return parent_ ? parent_->getBackgroundBrush() : white;
}
