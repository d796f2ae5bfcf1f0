#include "framework/views/Window.h"

#include <windows.h>

#include "framework/base/MetaClass.h"
#include "framework/views/Offscreen.h"

CM_REGISTER_CLASS(UWindow, UView, 0);

UWindow::UWindow(const URect& frame, const char* name) : UView(frame, name) {}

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
