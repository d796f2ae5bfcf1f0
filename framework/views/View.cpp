#include "framework/views/View.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/views/Offscreen.h"

CM_REGISTER_CLASS(UView, CmObject, 0);
CM_REGISTER_CLASS(UWindow, UView, 0);

UView::UView(const URect& frame, const char* name) : name_(name) { setFrameRect(frame); }

UView::~UView() {
  for (UView* view : subViews_) {
    view->parent_ = nullptr;
    view->release();
  }
  if (own_) own_->release();
}

UWindow* UView::getWindow() { return parent_ ? parent_->getWindow() : nullptr; }

bool UView::addSubView(UView* view) {
  if (!view) return false;
  subViews_.push_back(view);
  view->parent_ = this;
  return true;
}

void UView::removeSubView(UView* view) {
  auto found = std::find(subViews_.begin(), subViews_.end(), view);
  if (found == subViews_.end()) return;
  subViews_.erase(found);
  view->parent_ = nullptr;
}

void UView::setFrameRect(const URect& frame) {
  frame_ = frame;
  bounds_.set(0, 0, frame.getWidth(), frame.getHeight());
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

void UView::getWindowOffset(UPoint& point) const {
  if (!parent_) return;  // the window's own coordinates
  parent_->getWindowOffset(point);
  point.x += frame_.left + bounds_.left;
  point.y += frame_.top + bounds_.top;
}

void UView::windowToLocal(UPoint& point) const {
  UPoint offset;
  getWindowOffset(offset);
  point.x -= offset.x;
  point.y -= offset.y;
}

void UView::windowToContent(UPoint& point) const {
  UPoint offset;
  getWindowOffset(offset);
  point.x -= offset.x - bounds_.left;
  point.y -= offset.y - bounds_.top;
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

const UBrush& UView::getBackgroundBrush() {
  static const UBrush white;
  return parent_ ? parent_->getBackgroundBrush() : white;
}

UWindow::UWindow(const URect& frame, HWND native) : UView(frame), native_(native) {}

UWindow::~UWindow() {
  if (screen_) screen_->release();
}

UPhysicalDrawDevice* UWindow::getDrawDevice(UPoint& offset) {
  if (getServingDevice()) return UView::getDrawDevice(offset);
  UPoint unused;
  if (UPhysicalDrawDevice* own = UView::getDrawDevice(unused)) return own;
  if (!screen_ && native_) screen_ = new UScreen(this, nullptr);
  if (!screen_) return nullptr;
  screen_->addRef();
  return screen_;
}

void UWindow::paint(bool now) {
  if (now && native_) UpdateWindow(native_);
}
