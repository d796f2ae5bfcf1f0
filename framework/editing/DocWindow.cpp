/*
 * Makes, activates and destroys the native windows behind document windows, as MDI children or
 * top-level windows depending on the controller's mode. Construction goes from style translation
 * through native creation to binding, then files the window in the desktop's document plane.
 * Activation comes by a direct call or through WM_MDIACTIVATE, and both move the window to the
 * front of that plane. The static helpers take a plain UWindow or a native handle, so other window
 * kinds can share them. Teardown takes the menu bar first, then the desktop entry, then the native
 * window.
 */
#include "framework/editing/DocWindow.h"

#include <windows.h>
#include <commctrl.h>

#include "framework/io/Messenger.h"
#include "framework/base/MetaClass.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"

CM_REGISTER_CLASS(UDocWindow, UWindow, 0);

namespace {

UDocWindow::NativeCreator gCreator = nullptr;

HINSTANCE programInstance() {
  UController* controller = UController::get();
  return controller && controller->getInstance() ? controller->getInstance()
                                                 : GetModuleHandleA(nullptr);
}

UNativeWindow createNative(uint32_t exStyle, const char* className, const char* title,
                           uint32_t style, int x, int y, int width, int height,
                           UNativeWindow parent) {
  if (gCreator) return gCreator(exStyle, className, title, style, x, y, width, height, parent);
  return CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, nullptr,
                         programInstance(), nullptr);
}

bool isMdiChild(UNativeWindow native) {
  return native && (GetWindowLongPtrA(native, GWL_EXSTYLE) & WS_EX_MDICHILD) != 0;
}

// An MDI child must end in DefMDIChildProcA, which does the child's part of sizing, focus and menu
// handling; DefWindowProcA would leave that undone.
LRESULT defaultProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  return isMdiChild(native) ? DefMDIChildProcA(native, message, wParam, lParam)
                            : DefWindowProcA(native, message, wParam, lParam);
}

// Installed with the class so that the document class answers WM_MDIACTIVATE.
const bool gProcInstalled = (setDocumentWindowProc(&UDocWindow::windowProc), true);

}  // namespace

void UDocWindow::setNativeCreator(NativeCreator creator) { gCreator = creator; }

int UDocWindow::windowMode() {
  UController* controller = UController::get();
  return controller ? controller->getMode() : UController::kSingleFrame;
}

UNativeWindow UDocWindow::createClassWindow(uint32_t exStyle, uint32_t style, const URect& frame,
                                            const char* title, UNativeWindow parent) {
  RECT outer{frame.left, frame.top, frame.right, frame.bottom};
  // The frame describes the client area, so it is grown by borders and caption first. With borders
  // of 4 and a caption of 19, a client top of 50 becomes an outer top of 27.
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  ensureFrameworkWindowClass(kClassName);
  if (!parent) exStyle &= ~DWORD(WS_EX_MDICHILD);  // no MDI client to be a child of
  return createNative(exStyle, kClassName, title ? title : "", style, outer.left, outer.top,
                      outer.right - outer.left, outer.bottom - outer.top, parent);
}

UNativeWindow UDocWindow::createToolTipControl(UNativeWindow owner) {
  // The tooltip class has to be registered by the common controls library before a window of it
  // can be made. TTS_ALWAYSTIP shows tips even while the owner is inactive, and TTS_NOPREFIX keeps
  // ampersands in the text.
  INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
  return CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                         programInstance(), nullptr);
}

void UDocWindow::bringToDocumentFront(UWindow* window) {
  UDesktop& desktop = UDesktop::get();
  // Already being in front ends the call here, so a repeated activation neither reorders the plane
  // nor moves the focus again.
  if (desktop.getFront(kDocumentPlane) == window) return;
  desktop.bringToFront(window);
  if (UController* controller = UController::get()) controller->focusWindow(window);
}

void UDocWindow::destroyNative(UWindow* window) {
  HWND native = window->getNativeWindow();
  if (!native) return;
  UController* controller = UController::get();
  HWND mdiClient = controller ? controller->getMDIClientWindow() : nullptr;
  // Unbound first, because destruction sends messages synchronously and the object may already be
  // inside its destructor.
  window->unbindNativeWindow();
  if (isMdiChild(native) && mdiClient) SendMessageA(mdiClient, WM_MDIDESTROY, WPARAM(native), 0);
  else DestroyWindow(native);
  if (!GetFocus() && controller && controller->getFrameWindow())
    SetFocus(controller->getFrameWindow());
}

UDocWindow::UDocWindow() : UWindow(URect(), nullptr, kDocumentPlane) {}

// The menu bar and its holder keep their null defaults in the copy, so the holder's single
// reference stays with the original window.
UDocWindow::UDocWindow(const UDocWindow& other) : UWindow(other) { forgetNativeWindows(); }

UDocWindow::UDocWindow(const URect& frame, uint32_t style, const char* title)
    : UWindow(frame.getWidth() <= 0 || frame.getHeight() <= 0 ? URect(50, 50, 500, 400) : frame,
              style, title, kDocumentPlane) {
  (void)gProcInstalled;
  // A virtual call made here reaches this class's version even when a subclass is being built;
  // subclasses that create their own window start from the default constructor instead.
  if (!createNativeWindow()) return;  // no native window: nothing to file or show
  updateFrameFromWindow();
  resetBounds();
  UScheme::setCurrent(UScheme::getApplicationScheme());
  UDesktop& desktop = UDesktop::get();
  // The old front window is looked up before add, since this window takes the front with that
  // call.
  if (UWindow* front = desktop.getFront(kDocumentPlane)) front->deactivate();
  desktop.add(this, kDocumentPlane);
}

UDocWindow::~UDocWindow() {
  detachedFromWindow(nullptr);
  // The bar gives up its native menu while its holder still keeps it alive; the holder is released
  // after the controller and the window part have dropped their pointers.
  if (menuBar_) {
    menuBar_->releaseNativeMenu();
    if (UController* controller = UController::get()) controller->menuBarDestroyed(menuBar_);
    menuBar_ = nullptr;
    UWindow::setMenuBar(nullptr);
  }
  if (menuBarHolder_) {
    menuBarHolder_->release();
    menuBarHolder_ = nullptr;
  }
  UDesktop::get().remove(this, kDocumentPlane);
  destroyNative(this);
  setToolTipWindow(nullptr);  // went with its owner
}

void UDocWindow::setMenuBar(UMenuBarLink* bar, CmObject* holder) {
  if (menuBar_ && menuBar_ != bar) menuBar_->releaseNativeMenu();
  if (menuBarHolder_ && menuBarHolder_ != holder) menuBarHolder_->release();
  menuBar_ = bar;
  menuBarHolder_ = holder;
  // The window procedure reaches the bar through the window part.
  UWindow::setMenuBar(bar);
  // A top-level window shows its bar; an MDI child's bar is the frame's to show.
  HWND native = getNativeWindow();
  if (bar && native && !isMdiChild(native)) bar->installIn(this);
  // The active MDI child's bar is the one the frame shows.
  UController* controller = UController::get();
  // Compared with the client's active child, so that giving an inactive child a bar leaves the one
  // in the frame alone.
  HWND mdiClient = controller ? controller->getMDIClientWindow() : nullptr;
  if (native && mdiClient && isMdiChild(native) &&
      HWND(SendMessageA(mdiClient, WM_MDIGETACTIVE, 0, 0)) == native)
    controller->activateMenuBarFor(this);
}

bool UDocWindow::open() {
  if (!getNativeWindow()) return false;
  return UWindow::open();
}

void UDocWindow::activate() {
  bringToDocumentFront(this);
  UWindow::activate();
}

void UDocWindow::getNativeStyles(uint32_t style, int mode, uint32_t& windowStyle,
                                 uint32_t& extendedStyle) {
  // The mode decides the extended style, the flags the rest. A kCaption window in the MDI frame
  // gets WS_CAPTION, WS_SYSMENU and WS_EX_MDICHILD; with kPopupKind added it gets WS_POPUP and
  // WS_SYSMENU, without WS_CAPTION.
  DWORD ws, ex;
  if (style & kPopupKind) {
    ws = WS_POPUP | WS_CLIPCHILDREN;
    if (style & kCaption) ws |= WS_SYSMENU;
    ex = mode == UController::kSingleFrame ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
  } else {
    ws = WS_CLIPCHILDREN;
    if (style & kCaption) ws |= WS_CAPTION | WS_SYSMENU;
    if (style & kCaptionOnly) ws |= WS_CAPTION;
    if (style & kSizable) ws |= WS_THICKFRAME;
    if (style & kCaptionSystemMenu) ws |= WS_CAPTION | WS_SYSMENU;
    ex = mode == UController::kMdiFrame ? WS_EX_MDICHILD : WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
  }
  if (style & kMaximizable) ws |= WS_MAXIMIZEBOX;
  if (style & kMinimizable) ws |= WS_MINIMIZEBOX;
  windowStyle = ws;
  extendedStyle = ex;
}

bool UDocWindow::getDocFrameMetrics(URect& out) {
  out.set(GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION),
          GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME));
  return true;
}

bool UDocWindow::createNativeWindow() {
  const int mode = windowMode();
  uint32_t ws = 0, ex = 0;
  getNativeStyles(getStyleFlags(), mode, ws, ex);
  UController* controller = UController::get();
  HWND parent = controller && mode == UController::kMdiFrame ? controller->getMDIClientWindow()
                                                             : nullptr;
  HWND native = createClassWindow(ex, ws, getFrameRect(), getName().text(), parent);
  // Failing before the bind leaves the object without a native window, which open() and the
  // constructor test for.
  if (!native) return false;
  bindNativeWindow(native);
  setToolTipWindow(createToolTipControl(native));
  registerDropTarget();
  createSizeGrip();
  if (hasStyle(kOpacityChangeable | kCaption)) addOpacityMenu();
  return true;
}

intptr_t UDocWindow::windowProc(UNativeWindow native, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
  UWindow* window = UWindow::fromNative(native);
  // Dialogs share the class and take part in the plane's activation like documents.
  const bool isDocument = window && (window->isKindOf("UDocWindow") || window->isKindOf("UDialog"));
  // The system sends this message to the child losing activation and to the one gaining it: wParam
  // is the loser, lParam the winner. Comparing each with this native window tells which side is
  // being served.
  if (message == WM_MDIACTIVATE && (isDocument || isMdiChild(native))) {
    UController* controller = UController::get();
    const bool modal = controller && controller->getModalWindow() == window;
    if (isDocument && HWND(lParam) == native && !modal) {
      FMessenger* messenger = FMessenger::instance();
      // The earlier state is kept and put back afterwards, so a suspension already in force
      // outlasts this switch.
      const bool was = messenger ? messenger->setSuspended(true) : false;
      if (UWindow* previous = UDesktop::get().findByNative(reinterpret_cast<HWND>(wParam))) {
        if (previous != window) previous->deactivate();
      }
      window->activate();
      if (controller) controller->activateMenuBarFor(window);
      if (messenger) messenger->setSuspended(was);
    } else if (isDocument && !lParam && HWND(wParam) == native && controller) {
      controller->activateMenuBarFor(nullptr);  // no child is active any more
    }
    return 0;
  }
  // A result of -1 means the shared handling did not take the message, and the system's default
  // follows.
  const intptr_t result = commonWindowProc(native, message, wParam, lParam);
  if (result != -1) return result;
  return defaultProc(native, message, wParam, lParam);
}
