#include "framework/base/MetaClass.h"
#include "framework/views/Window.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/views/Controller.h"
#include "framework/base/ModalSeam.h"
#include "framework/views/Colors.h"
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

namespace {

const char kWindowMark[] = "RxFrameworkWindow";

using SetLayeredFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

struct LayeredFunctions {
  SetLayeredFn setAttributes = nullptr;
  bool available = false;
  LayeredFunctions() {
    HMODULE user = GetModuleHandleA("USER32");
    if (!user) return;
    setAttributes = reinterpret_cast<SetLayeredFn>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetLayeredWindowAttributes")));
    available = setAttributes && GetProcAddress(user, "UpdateLayeredWindow");
  }
};

const LayeredFunctions& layered() {
  static const LayeredFunctions functions;
  return functions;
}

// Looked up when the program loads.
const bool gLayeredLookedUp = layered().available;

void setLayeredStyle(HWND native, bool on) {
  const LONG_PTR style = GetWindowLongPtrA(native, GWL_EXSTYLE);
  const LONG_PTR wanted = on ? (style | WS_EX_LAYERED) : (style & ~LONG_PTR(WS_EX_LAYERED));
  if (wanted != style) SetWindowLongPtrA(native, GWL_EXSTYLE, wanted);
}

}  // namespace

bool UWindow::layeredWindowsAvailable() { return gLayeredLookedUp && layered().available; }

void UWindow::bindNativeWindow(UNativeWindow native) {
  if (native_ && native_ != native) RemovePropA(native_, kWindowMark);
  native_ = native;
  if (!native) return;
  SetWindowLongPtrA(native, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetPropA(native, kWindowMark, reinterpret_cast<HANDLE>(this));
}

UWindow* UWindow::fromNative(UNativeWindow native) {
  if (!native) return nullptr;
  void* mark = GetPropA(native, kWindowMark);
  if (!mark || reinterpret_cast<LONG_PTR>(mark) != GetWindowLongPtrA(native, GWLP_USERDATA)) {
    return nullptr;
  }
  return static_cast<UWindow*>(mark);
}

void UWindow::setOpacity(float opacity) {
  if (std::isnan(opacity)) opacity = 1.0f;
  opacity_ = std::min(1.0f, std::max(0.0f, opacity));
  if (!native_ || !layeredWindowsAvailable()) return;
  if (opacity_ >= 1.0f) {
    setLayeredStyle(native_, false);
    return;
  }
  setLayeredStyle(native_, true);
  const BYTE alpha = BYTE(unsigned(opacity_ * 255.0f) & 0xFF);
  layered().setAttributes(native_, 0, alpha, LWA_ALPHA);
}

void UWindow::setTransparentColor(const UColor& color) {
  if (!native_ || !layeredWindowsAvailable()) return;
  const COLORREF key = color.toColorRef();
  const bool isLayered = (GetWindowLongPtrA(native_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  if (key == RGB(255, 255, 255)) {
    if (!isLayered) return;
    setLayeredStyle(native_, false);
    layered().setAttributes(native_, key, 0, 0);
  } else if (!isLayered) {
    setLayeredStyle(native_, true);
    layered().setAttributes(native_, key, 0, LWA_COLORKEY);
  }
}

void UWindow::addOpacityMenu() {
  if (!native_) return;
  HMENU system = GetSystemMenu(native_, FALSE);
  if (!system) return;
  HMENU popup = CreatePopupMenu();
  for (int id = kOpacityCommandFirst; id <= kOpacityCommandLast; ++id) {
    char text[16];
    std::snprintf(text, sizeof text, "%d %%", 100 - (id - kOpacityCommandFirst) * 10);
    AppendMenuA(popup, MF_STRING, UINT_PTR(id), text);
  }
  AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(system, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
              translateText("Opacity"));
}

bool UWindow::doOpacityCommand(int id) {
  if (id < kOpacityCommandFirst || id > kOpacityCommandLast) return false;
  setOpacity(float(10 - (id - kOpacityCommandFirst)) / 10.0f);
  return true;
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

namespace {

// The order every walk over all windows takes.
constexpr int kWalkOrder[] = {UWindow::kPopupPlane, UWindow::kModalPlane, UWindow::kPanelPlane,
                              UWindow::kFullScreenPlane, UWindow::kDocumentPlane};

}  // namespace

bool UDesktop::sendToBack(UWindow* window, int plane) {
  auto& list = planes_[plane];
  auto it = std::find(list.begin(), list.end(), window);
  if (it == list.end()) return false;
  std::rotate(it, it + 1, list.end());
  return true;
}

UWindow* UDesktop::getLast(int plane) const {
  return planes_[plane].empty() ? nullptr : planes_[plane].back();
}

int UDesktop::countWindows() const {
  size_t count = 0;
  for (const auto& list : planes_) count += list.size();
  return int(count);
}

UWindow* UDesktop::findWindowIf(bool (*match)(UWindow*, const void*),
                                const void* argument) const {
  for (int plane : kWalkOrder) {
    for (UWindow* w : planes_[plane]) {
      if (match(w, argument)) return w;
    }
  }
  return nullptr;
}

UWindow* UDesktop::findWindowByName(const char* name) const {
  return findWindowIf(
      [](UWindow* w, const void* text) {
        return std::strcmp(w->getName().text(), static_cast<const char*>(text)) == 0;
      },
      name ? name : "");
}

UWindow* UDesktop::findWindowForNative(UNativeWindow native) const {
  for (HWND w = native; w; w = GetParent(w)) {
    if (UWindow* window = findByNative(w)) return window;
    if (!(GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}

UWindow* UDesktop::findWindowAtScreenPoint(const UPoint& screen) const {
  POINT p{screen.x, screen.y};
  return findWindowForNative(WindowFromPoint(p));
}

int UDesktop::notify(FMessage& message) {
  for (int plane : kWalkOrder) {
    const std::vector<UWindow*> copy = planes_[plane];
    for (UWindow* w : copy) {
      const auto& list = planes_[plane];
      if (std::find(list.begin(), list.end(), w) != list.end()) w->notify(message);
    }
  }
  return 1;
}
