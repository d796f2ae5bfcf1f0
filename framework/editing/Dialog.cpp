/*
 * Runs a dialog as a framework window in the desktop's document plane with a native window of its
 * own. The framed constructor creates the native window first and only then takes the front place
 * from the previous window. The destructor leaves the desktop before it destroys the native
 * window. Messages the dialog does not handle pass to its parent window.
 */
#include "framework/editing/Dialog.h"

#include <windows.h>

#include "framework/base/MetaClass.h"
#include "framework/editing/DocWindow.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UDialog, UWindow, 0);

// Makes no native window and does not enter the desktop.
UDialog::UDialog() : UWindow(URect(), kDialogMark, nullptr, kDocumentPlane) {}

// The copy lets go of the native windows, which remain those of the source. Otherwise both
// destructors would act on the same ones.
UDialog::UDialog(const UDialog& other) : UWindow(other) { forgetNativeWindows(); }

UDialog::UDialog(const URect& frame, uint32_t style, const char* name)
    : UWindow(frame, style | kDialogMark, name, kDocumentPlane) {
  if (!createNativeWindow()) return;  // no native window: nothing to file or show
  takeFront();
  updateFrameFromWindow();
  resetBounds();
  UScheme::setCurrent(UScheme::getApplicationScheme());
}

UDialog::~UDialog() {
  detachedFromWindow(nullptr);
  // Taken out of the desktop first, so it can no longer be found as the front window while its
  // native window goes away.
  UDesktop::get().remove(this, kDocumentPlane);
  UDocWindow::destroyNative(this);
  setToolTipWindow(nullptr);  // went with its owner
}

void UDialog::takeFront() {
  UDesktop& desktop = UDesktop::get();
  // The old front window is fetched before this dialog is added, and any visible tip is hidden
  // before that window turns inactive.
  if (UWindow* front = desktop.getFront(kDocumentPlane)) {
    if (UToolTipTracker* tips = UToolTipTracker::get()) tips->hideCurrentTip();
    front->drawActive(false);
    front->deactivate();
  }
  desktop.add(this, kDocumentPlane);
  drawActive(true);
}

void UDialog::getNativeStyles(uint32_t style, int mode, uint32_t& windowStyle,
                              uint32_t& extendedStyle) {
  DWORD ws, ex;
  // Pop-up dialogs ignore the sizing and caption-only flags. For example, kPopupDialog with
  // kCaption gives WS_POPUP | WS_SYSMENU and WS_EX_APPWINDOW, while the maximize and minimize
  // boxes below apply to both kinds.
  if (style & kPopupDialog) {
    const bool withMenu = (style & kCaption) != 0;
    ws = withMenu ? WS_POPUP | WS_SYSMENU : WS_POPUP;
    ex = withMenu ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
  } else {
    ws = WS_CLIPCHILDREN;
    if (style & (kCaption | kCaptionSystemMenu)) ws |= WS_CAPTION | WS_SYSMENU;
    if (style & kCaptionOnly) ws |= WS_CAPTION;
    if (style & kSizable) ws |= WS_THICKFRAME;
    ex = mode == UController::kMdiFrame ? WS_EX_MDICHILD : WS_EX_APPWINDOW | WS_EX_OVERLAPPEDWINDOW;
  }
  if (style & kMaximizable) ws |= WS_MAXIMIZEBOX;
  if (style & kMinimizable) ws |= WS_MINIMIZEBOX;
  windowStyle = ws;
  extendedStyle = ex;
}

bool UDialog::createNativeWindow() {
  uint32_t ws = 0, ex = 0;
  getNativeStyles(getStyleFlags(), UDocWindow::windowMode(), ws, ex);
  UController* controller = UController::get();
  HWND parent = controller ? controller->getMDIClientWindow() : nullptr;
  HWND native = UDocWindow::createClassWindow(ex, ws, getFrameRect(), getName().text(), parent);
  if (!native) return false;
  // Bound before the steps that follow, which work on the dialog's native window.
  bindNativeWindow(native);
  registerDropTarget();
  setToolTipWindow(UDocWindow::createToolTipControl(native));
  BringWindowToTop(native);
  // Makes the title bar draw as active.
  SendMessageA(native, WM_NCACTIVATE, TRUE, 0);
  updateFrameFromWindow();
  return true;
}

int UDialog::notify(FMessage& message) {
  // A nonzero result counts as handled and ends the chain. A zero result goes on to the parent,
  // except at the desktop or for "ContextMenu", which stays with the dialog.
  if (const int result = UWindow::notify(message)) return result;
  UWindow* owner = getParentWindow();
  if (!owner || owner == &UDesktop::get() || message.isName("ContextMenu")) return 0;
  return owner->notify(message);
}

UScheme* UDialog::getScheme() const { return UScheme::getApplicationScheme(); }

void UDialog::activate() {
  UDocWindow::bringToDocumentFront(this);
  setActive(true);
}
