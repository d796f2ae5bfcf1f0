/*
 * Creates a top-most native tool window and governs how long it lives. The object starts with one
 * reference of its own, and the first close gives it up. Closing also clears gCurrentPopup, which
 * is the condition runPopupLoop waits on, so close, deactivation and the idle timer all end a
 * running loop the same way.
 */
#include "framework/controls/PopupWindow.h"

#include <windows.h>

#include "framework/controls/Label.h"
#include "framework/views/BaseView.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"

namespace {

UPopupWindow* gCurrentPopup = nullptr;

URect popupFrame(const URect& frame) {
  // The four numbers are edges, so the substitute window is 50 by 50 pixels. One zero dimension is
  // enough to get it.
  if (frame.getWidth() == 0 || frame.getHeight() == 0) return URect(50, 50, 100, 100);
  return frame;
}

uint32_t now() {
  UController* controller = UController::get();
  return controller ? controller->system().getTickCount() : GetTickCount();
}

// The creator's reference is the caller's; the window's own one goes when it closes.
UWindow* makePopupWindow(const URect& frame, uint32_t style, const char* title) {
  auto* popup = new UPopupWindow(frame, style, title);
  popup->addRef();
  return popup;
}

}  // namespace

UPopupWindow::UPopupWindow(const URect& frame, uint32_t style, const char* title)
    : UWindow(popupFrame(frame), style, title, kPopupPlane) {
  // Inside a constructor this call reaches UPopupWindow's version, even when a subclass overrides
  // it. The frame is then read back from the native window before the bounds are derived from it.
  createNativeWindow();
  updateFrameFromWindow();
  resetBounds();
  if (UScheme* scheme = UScheme::getApplicationScheme()) setBackgroundBrush(scheme->getBrush(19));
}

UPopupWindow::~UPopupWindow() {
  if (gCurrentPopup == this) gCurrentPopup = nullptr;
  setAutoCloseDelay(0);
  // Views that outlive the pop-up give up what they made in it (native controls) first.
  if (isInShownWindow()) detachedFromWindow(nullptr);
  // The handle is fetched before unbinding, and the binding is cut before DestroyWindow, which
  // sends messages while it runs.
  HWND native = getNativeWindow();
  unbindNativeWindow();
  if (native) DestroyWindow(native);
}

bool UPopupWindow::createNativeWindow() {
  const uint32_t style = getStyleFlags();
  DWORD ws = WS_POPUP;
  if (style & kDialogFrame) ws |= WS_DLGFRAME;
  if (style & 0x30) ws |= WS_CAPTION | WS_SYSMENU;
  if (style & 0x40) ws |= WS_CAPTION;
  if (style & 0x1) ws |= WS_THICKFRAME;
  if (style & 0x4) ws |= WS_MAXIMIZEBOX;
  if (style & 0x8) ws |= WS_MINIMIZEBOX;
  const DWORD ex = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  const URect& frame = getFrameRect();
  RECT r{frame.left, frame.top, frame.right, frame.bottom};
  // Grows the rectangle by the borders and caption of the chosen styles, so the client area, not
  // the outer window, matches the frame.
  AdjustWindowRectEx(&r, ws, FALSE, ex);
  ensureFrameworkWindowClass(kClassName);
  HWND native = CreateWindowExA(ex, kClassName, getName().text(), ws, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!native) return false;
  bindNativeWindow(native);
  return true;
}

void UPopupWindow::setAutoCloseDelay(int32_t milliseconds) {
  if (milliseconds <= 0) {
    setState(kAutoCloseArmed, false);
    setIdleEnabled(false);
    return;
  }
  setIdleEnabled(true);
  setState(kAutoCloseArmed, true);
  // Arming again restarts the countdown from now.
  autoCloseDelay_ = milliseconds;
  autoCloseStart_ = now();
}

void UPopupWindow::onIdle(uint32_t) {
  // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  if ((getStateFlags() & kAutoCloseArmed) && now() - autoCloseStart_ >= uint32_t(autoCloseDelay_))
    close();
}

void UPopupWindow::close() {
  if (gCurrentPopup == this) gCurrentPopup = nullptr;
  setAutoCloseDelay(0);
  UWindow::close();
  // close may be called again while others hold references; the flag lets the window's own
  // reference go just once. The release comes last because it may delete this object.
  if (released_) return;
  released_ = true;
  release();
}

void UPopupWindow::deactivate() {
  if (getStateFlags() & kCloseOnDeactivate) {
    // Cleared first, so a deactivation caused by closing takes the ordinary path below instead of
    // closing again.
    setState(kCloseOnDeactivate, false);
    close();
    return;
  }
  UWindow::deactivate();
}

UPopupWindow* getCurrentPopup() { return gCurrentPopup; }

void runPopupLoop(UPopupWindow* popup) {
  UController* controller = UController::get();
  if (!popup || !controller) return;
  popup->setCloseOnDeactivate(true);
  // close gives up the window's own reference, so the loop holds another to keep the pointer valid
  // until it returns.
  popup->addRef();
  gCurrentPopup = popup;
  const bool wasInMouseHandler = controller->setInMouseHandler(false);
  // The previous blocking pop-up and mouse-handler state are put back afterwards, so a loop can
  // run inside another pop-up's loop.
  UWindow* outer = controller->getBlockingPopup();
  controller->setBlockingPopup(popup);
  while (gCurrentPopup == popup)
    if (!controller->processNextMessage()) break;  // the program quits
  if (gCurrentPopup == popup) gCurrentPopup = nullptr;
  controller->setBlockingPopup(outer);
  if (wasInMouseHandler) controller->setInMouseHandler(true);
  popup->release();
}

UPopupWindow* showTextPopup(const char* text, int32_t milliseconds) {
  UDesktop::get().closeWindowsOfKind("UPopupWindow");
  auto* label = new ULabel(URect(0, 0, 10, 10), text ? text : "", 0, ULabel::kAutoSize);
  UScheme* scheme = UScheme::getApplicationScheme();
  if (scheme) {
    UFont font(scheme->getFont(6));
    font.setColor(scheme->getBrushColor(13));
    label->setFont(font);
  }
  label->fitToSubViews(0, 0);
  URect frame(label->getFrameRect());
  // Negative insets enlarge the frame to leave a margin around the text. It then moves to the
  // origin, because the same rectangle serves as the label's place inside the pop-up and as the
  // pop-up's size.
  frame.insetEdges(-5, 0, -5, 0);
  frame.moveTopLeftTo(UPoint(0, 0));
  label->setFrameRect(frame, false);
  auto* popup = new UPopupWindow(frame, UPopupWindow::kDialogFrame, nullptr);
  popup->centerOnDesktop();
  if (scheme) popup->setBackgroundBrush(scheme->getBrush(12));
  popup->addSubView(label);
  popup->open();
  // Set after opening, so losing the activation counts only from here on; the delay likewise
  // starts once the window is open.
  popup->setCloseOnDeactivate(true);
  if (milliseconds > 0) popup->setAutoCloseDelay(milliseconds);
  return popup;
}

void registerPopupWindowKind() {
  UBaseView::registerWindowCreator(UBaseView::kPopup, "UPopupWindow", &makePopupWindow);
}
