#include "framework/base/MetaClass.h"
#include "framework/views/Window.h"

#include <windows.h>

#include <algorithm>

#include "framework/views/Controller.h"
#include "framework/views/Offscreen.h"

CM_REGISTER_CLASS(UWindow, UView, 0);

UWindow::UWindow(const URect& frame, const char* name, int plane)
    : UView(frame, name), plane_(plane) {}

UWindow::~UWindow() {
  if (shown_) UDesktop::get().removeAnywhere(this);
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

int UWindow::invalidateRect(const URect& rect) {
  UController* controller = UController::get();
  if (controller && controller->getModalWindow() && controller->getModalWindow() != this) return 0;
  if (!native_) return 1;
  RECT r;
  rectToWin32(rect, r);
  return InvalidateRect(native_, &r, TRUE) ? 1 : 0;
}

int UWindow::validateRect(const URect& rect) {
  if (!native_) return 1;
  RECT r;
  rectToWin32(rect, r);
  return ValidateRect(native_, &r) ? 1 : 0;
}

void UWindow::drawActive(bool state) {
  if (native_) PostMessageA(native_, WM_NCACTIVATE, state ? TRUE : FALSE, 0);
}

void UWindow::setActiveWindow(bool state) {
  if (UController* controller = UController::get()) controller->setFloatingWindow(this, state);
}

void UWindow::open() {
  if (shown_) return;
  shown_ = true;
  UDesktop::get().add(this, plane_);
  attachedToWindow(nullptr);
  if (native_) ShowWindow(native_, SW_SHOW);
}

void UWindow::close() {
  if (!shown_) return;
  detachedFromWindow(nullptr);
  if (UController* controller = UController::get()) controller->windowRemoved(this);
  UDesktop::get().removeAnywhere(this);
  shown_ = false;
  if (native_) ShowWindow(native_, SW_HIDE);
}

UDesktop& UDesktop::get() {
  static UDesktop desktop;
  return desktop;
}

void UDesktop::add(UWindow* window, int plane) {
  auto& list = planes_[plane];
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
  list.insert(list.begin(), window);
}

bool UDesktop::remove(UWindow* window, int plane) {
  auto& list = planes_[plane];
  auto it = std::find(list.begin(), list.end(), window);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

int UDesktop::removeAnywhere(UWindow* window) {
  for (int plane : {UWindow::kPanelPlane, UWindow::kDocumentPlane, UWindow::kModalPlane,
                    UWindow::kPopupPlane, UWindow::kFullScreenPlane}) {
    if (remove(window, plane)) return plane;
  }
  return -1;
}

UWindow* UDesktop::getFront(int plane) const {
  return planes_[plane].empty() ? nullptr : planes_[plane].front();
}

void UDesktop::bringToFront(UWindow* window) {
  for (auto& list : planes_) {
    auto it = std::find(list.begin(), list.end(), window);
    if (it != list.end()) std::rotate(list.begin(), it, it + 1);
  }
}

bool UDesktop::isFront(const UWindow* window) const {
  for (const auto& list : planes_) {
    if (!list.empty() && list.front() == window) return true;
  }
  return false;
}

UWindow* UDesktop::findByNative(UNativeWindow native) const {
  if (!native) return nullptr;
  for (const auto& list : planes_) {
    for (UWindow* w : list) {
      if (w->getNativeWindow() == native) return w;
    }
  }
  return nullptr;
}

bool UDesktop::knows(UNativeWindow native) const { return findByNative(native) != nullptr; }

UWindow* UDesktop::windowAt(const UPoint& screen) const {
  for (int plane : {UWindow::kPopupPlane, UWindow::kModalPlane, UWindow::kPanelPlane,
                    UWindow::kFullScreenPlane, UWindow::kDocumentPlane}) {
    for (UWindow* w : planes_[plane]) {
      UPoint local(screen);
      w->screenToLocal(local);
      if (w->isVisible() && w->hitTest(local)) return w;
    }
  }
  return nullptr;
}
