/*
 * Runs plug views in both directions: a component's view inside a native child window, and a
 * framework view inside a child window under a parent the component supplies. UPlugView makes its
 * window on attach, hands over its frame and starts idle calls; closeNativeChild undoes this on
 * detach or destruction. Sizes travel both ways: layout moves the native child and calls onSize,
 * while resizeView changes the view and its ancestors. UHostPlugView turns the component's calls
 * into work on a UChildWindow that exists from attached to removed. registerPlugViewClasses
 * connects both classes to the registry, the skin service and the window-class hooks.
 */
#include "framework/shell/PlugView.h"

#include <windows.h>

#include <cstring>

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/skin/WizardService.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/WindowKinds.h"

CM_REGISTER_CLASS(UPlugView, UView, 0);
CM_REGISTER_CLASS(UHostPlugView, CmObject, 0);

namespace plug_view_impl {

constexpr FResult kFail = int32_t(0x80004005u);
constexpr FResult kInvalidArg = int32_t(0x80070057u);

bool sameId(const FUID& a, const FUID& b) { return std::memcmp(a.bytes(), b.bytes(), 16) == 0; }

// The window class is registered, used and unregistered under this instance. Without a controller,
// or without an instance in it, the handle is that of the executable that started the process.
HINSTANCE plugInstance() {
  UController* controller = UController::get();
  return controller && controller->getInstance() ? controller->getInstance()
                                                 : GetModuleHandleA(nullptr);
}

// Set by registerWindowClass and cleared by unregisterWindowClass, which makes repeated calls of
// either one harmless no-ops.
bool gClassRegistered = false;

bool isMouseDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// The view of the plug window (through its user data and the framework's mark), or null.
UPlugView* plugViewOf(HWND native) {
  UView* view = UWindow::viewOfNativeControl(native);
  return view && view->isEqualClass("UPlugView") ? static_cast<UPlugView*>(view) : nullptr;
}

// A click inside the component's window: in-place editing ends and the view takes the focus.
void focusFromClick(UPlugView* view) {
  UController* controller = UController::get();
  if (!view || !controller) return;
  controller->endEditView(view->getWindow());
  controller->setFocusView(view);
}

// Serves the native child windows made in attachedToWindow. A message that arrives before the view
// is bound to the window, or after closeNativeChild has unbound it, finds no view and changes
// nothing in the view tree.
LRESULT CALLBACK plugWindowProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  // The controller sees key messages before the component's window does; one it consumes stops
  // here and never reaches DefWindowProcA.
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) {
    UController* controller = UController::get();
    if (controller && controller->preDispatchKeyMessage(native, message, wParam, lParam)) return 0;
  }
  switch (message) {
    case WM_MOVE:
      return 0;
    case WM_SIZE: {
      // The low word is the width and the high word the height, so lParam 0x00C80190 gives a
      // rectangle of 400 by 200. When the message comes from placeNativeChild's own SetWindowPos,
      // the size already equals the frame's and resizeView returns at its equality check, which
      // ends the round trip.
      if (UPlugView* view = plugViewOf(native)) {
        FPlugRect rect{0, 0, int32_t(LOWORD(lParam)), int32_t(HIWORD(lParam))};
        view->resizeView(view->getPlugView(), &rect);
      }
      return 0;
    }
    case WM_PARENTNOTIFY:
      // Windows sends this to a parent when a button goes down in one of its child windows, with
      // the mouse message in the low word of wParam. It covers components that draw in a child
      // window of their own.
      if (isMouseDown(LOWORD(wParam))) focusFromClick(plugViewOf(native));
      return 0;
    default:
      // A component drawing straight into this window gets the clicks itself: they focus too.
      if (isMouseDown(message)) focusFromClick(plugViewOf(native));
      return DefWindowProcA(native, message, wParam, lParam);
  }
}

// Without a controller the registration is put off: attachedToWindow calls registerWindowClass
// again before it makes a window. The hook reports success in either case.
bool registerPlugWindowClass() {
  if (UController::get()) UPlugView::registerWindowClass();
  return true;
}

bool unregisterPlugWindowClass() {
  UPlugView::unregisterWindowClass();
  return true;
}

// The skin service's wrapper: a new host plug view around a framework view.
FUnknown* wrapFrameworkView(UView* view) { return static_cast<FPlugView2*>(new UHostPlugView(view)); }

}  // namespace plug_view_impl

using namespace plug_view_impl;

// UPlugView -------------------------------------------------------------------------------------

UPlugView::UPlugView() { setFocusable(true); }

UPlugView::UPlugView(const URect& frame, FPlugView* plugView)
    : UView(frame, nullptr), plugView_(plugView) {
  setFocusable(true);
}

// Only the plug view is shared; child_ and the error fields start at their defaults, and frame_
// points to the copy, not to other.
UPlugView::UPlugView(const UPlugView& other) : UView(other), plugView_(other.plugView_) {
  if (plugView_) plugView_->addRefThunk();
}

UPlugView::~UPlugView() {
  // A frame the component still held would have kept this view alive: none to take back.
  closeNativeChild(false);
  if (plugView_) plugView_->releaseThunk();
}

// The order matters. Idle calls stop first, so none reaches a removed component; removed() runs
// while the window still exists, so the component can take down what it put there; the window goes
// last. Clearing child_ makes a second call, such as the destructor's after a detach, do nothing.
void UPlugView::closeNativeChild(bool takeFrame) {
  if (!child_) return;
  if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
  if (plugView_) plugView_->removed();
  if (FPlugView2* extended = takeFrame ? queryExtended() : nullptr) {
    extended->setFrame(nullptr);
    extended->releaseThunk();
  }
  // Unbound before it is destroyed, so messages sent during DestroyWindow no longer lead to this
  // view.
  UWindow::bindNativeControl(child_, nullptr);
  DestroyWindow(child_);
  child_ = nullptr;
}

FResult FW_COMCALL UPlugView::queryInterface(const FUID& id, void** object) {
  if (object && sameId(id, FPlugFrame::kInterfaceId)) {
    // The frame has no count of its own: its reference is one to the whole view, and Frame's
    // thunks pass later counting to the same place. A component that keeps the frame therefore
    // keeps the view alive.
    addRef();
    *object = static_cast<FPlugFrame*>(&frame_);
    return kResultOk;
  }
  return UView::queryInterface(id, object);
}

// Asked anew at each use rather than stored, so each caller must release what it gets. A component
// that knows only FPlugView yields null, and focus, key-up and frame calls are then left out.
FPlugView2* UPlugView::queryExtended() const {
  if (!plugView_) return nullptr;
  void* extended = nullptr;
  if (plugView_->queryInterface(FPlugView2::kInterfaceId, &extended) != kResultOk) return nullptr;
  return static_cast<FPlugView2*>(extended);
}

// Idle counts as handled even without a plug view; Wheel counts as handled only when the component
// answers kResultOk.
int UPlugView::notify(FMessage& message) {
  if (message.isName("Idle")) {
    if (plugView_) plugView_->idle();
    return 1;
  }
  if (message.isName("Wheel")) {
    // Sent as a whole number of notches; a fractional one is taken as it is.
    double distance = message.getDouble("Distance");
    if (distance == 0) distance = double(message.getInt64("Distance"));
    return plugView_ && plugView_->onWheel(float(distance)) == kResultOk ? 1 : 0;
  }
  return 0;
}

bool UPlugView::onKeyDown(const UKeyCode& key) {
  return plugView_ && plugView_->onKeyDown(key.character, key.keyCode, key.modifiers) == kResultOk;
}

bool UPlugView::onKeyUp(const UKeyCode& key) {
  FPlugView2* extended = queryExtended();
  if (!extended) return false;
  const bool handled = extended->onKeyUp(key.character, key.keyCode, key.modifiers) == kResultOk;
  extended->releaseThunk();
  return handled;
}

void UPlugView::focusGained() {
  if (FPlugView2* extended = queryExtended()) {
    extended->onFocus(1);
    extended->releaseThunk();
  }
}

void UPlugView::focusLost() {
  if (FPlugView2* extended = queryExtended()) {
    extended->onFocus(0);
    extended->releaseThunk();
  }
}

// The child is a child of the framework window, not of the parent view, so the view's origin (0,
// 0) is converted to window coordinates first.
void UPlugView::placeNativeChild() {
  if (!child_) return;
  UPoint at(0, 0);
  localToWindow(at);
  const URect& frame = getFrameRect();
  SetWindowPos(child_, nullptr, at.x, at.y, frame.getWidth(), frame.getHeight(), 0);
}

// The native window takes its new size before onSize, so a component that measures its parent
// window during the call finds the size it is being told.
void UPlugView::resizeSubViews(const URect& oldBounds) {
  UView::resizeSubViews(oldBounds);
  placeNativeChild();
  if (plugView_) {
    const URect& bounds = getBounds();
    FPlugRect rect{bounds.left, bounds.top, bounds.right, bounds.bottom};
    plugView_->onSize(&rect);
  }
}

bool UPlugView::moved() {
  // The native window follows the view when it or an ancestor moves.
  placeNativeChild();
  return UView::moved();
}

bool UPlugView::registerWindowClass() {
  if (gClassRegistered) return true;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &plugWindowProc;
  windowClass.hInstance = plugInstance();
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClassName;
  // A class that already exists under this name and instance counts as registered, since windows
  // can be made from it.
  gClassRegistered = RegisterClassA(&windowClass) != 0 ||
                     GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return gClassRegistered;
}

void UPlugView::unregisterWindowClass() {
  if (!gClassRegistered) return;
  UnregisterClassA(kWindowClassName, plugInstance());
  gClassRegistered = false;
}

// Makes the native child once per attachment, and only when the framework window has a native
// window. The component's calls come in a fixed order: setFrame, then attached, then idle. The
// frame is thus there when attached() wants to ask for a size, and no idle call comes before the
// component has its window.
bool UPlugView::attachedToWindow(UView* parent) {
  UWindow* window = getWindow();
  if (!child_ && window && window->getNativeWindow()) {
    // The view claims the focus only when no other view in the window has it.
    if (!window->getFocusView()) window->setFocusView(this);
    UPoint at(0, 0);
    localToWindow(at);
    const URect& frame = getFrameRect();
    registerWindowClass();
    // Cleared after registerWindowClass, which can leave an already-exists error behind. Otherwise
    // a creation that fails without setting an error would report that old code in childError_.
    SetLastError(0);
    child_ = CreateWindowExA(0, kWindowClassName, "Plugin View",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, at.x, at.y, frame.getWidth(),
                             frame.getHeight(), window->getNativeWindow(), nullptr, plugInstance(),
                             nullptr);
    childFailed_ = !child_;
    childError_ = child_ ? 0 : GetLastError();
    if (child_) {
      // The component holds the frame (a reference to this view) only while attached.
      if (FPlugView2* extended = queryExtended()) {
        extended->setFrame(&frame_);
        extended->releaseThunk();
      }
      // Bound before attached(), so that a size change or click during that call already finds
      // this view.
      UWindow::bindNativeControl(child_, this);
      if (plugView_) plugView_->attached(child_);
      if (UController* controller = UController::get()) controller->addIdleReceiver(this);
    }
  }
  return UView::attachedToWindow(parent);
}

bool UPlugView::detachedFromWindow(UView* parent) {
  closeNativeChild(true);
  return UView::detachedFromWindow(parent);
}

// Only the width and height of newSize count; the view keeps its left and top. Going from 100 by
// 50 to 120 by 80 gives dx 20 and dy 30, and each ancestor grows by the same amounts. A null
// argument or a plug view other than this one's is refused with kResultFalse.
FResult UPlugView::resizeView(FPlugView* view, FPlugRect* newSize) {
  if (!view || view != plugView_ || !newSize) return kResultFalse;
  const URect& old = getFrameRect();
  const int32_t width = newSize->right - newSize->left;
  const int32_t height = newSize->bottom - newSize->top;
  const URect frame(old.left, old.top, old.left + width, old.top + height);
  if (frame.equals(old)) return kResultOk;
  // Both differences are taken before setFrameRect, because old can refer to the very frame that
  // call changes.
  const int32_t dx = width - old.getWidth();
  const int32_t dy = height - old.getHeight();
  setFrameRect(frame, true);
  for (UView* ancestor = getParent(); ancestor; ancestor = ancestor->getParent()) {
    // While an ancestor takes its new size it must not lay out its subviews, or the view that has
    // just been sized could be stretched a second time.
    ancestor->setNoSubViewResize(true);
    UWindow* window = ancestor->getWindow();
    if (window == ancestor && window->getNativeWindow()) {
      // A window's frame follows its native window: that one grows.
      const UPoint size = window->getSize();
      window->setSize(UPoint(size.x + dx, size.y + dy));
    } else {
      URect grown(ancestor->getFrameRect());
      grown.right += dx;
      grown.bottom += dy;
      ancestor->setFrameRect(grown, true);
    }
    ancestor->setNoSubViewResize(false);
  }
  return kResultOk;
}

FResult FW_COMCALL UPlugView::Frame::queryInterface(const FUID& id, void** object) {
  return owner_->queryInterface(id, object);
}
uint32_t FW_COMCALL UPlugView::Frame::addRefThunk() { return owner_->addRefThunk(); }
uint32_t FW_COMCALL UPlugView::Frame::releaseThunk() { return owner_->releaseThunk(); }
FResult FW_COMCALL UPlugView::Frame::resizeView(FPlugView* view, FPlugRect* newSize) {
  return owner_->resizeView(view, newSize);
}

// UHostPlugView ---------------------------------------------------------------------------------

UHostPlugView::UHostPlugView() = default;

UHostPlugView::UHostPlugView(UView* view) : view_(view) {
  if (view_) view_->addRef();
}

// window_ is not copied, so the copy starts unattached even when other is showing its view.
UHostPlugView::UHostPlugView(const UHostPlugView& other)
    : FPlugView2(), CmObject(other), view_(other.view_), frame_(other.frame_) {
  if (view_) view_->addRef();
  if (frame_) frame_->addRefThunk();
}

UHostPlugView::~UHostPlugView() {
  // Closed first, because removed() still needs view_ to take it out of the window.
  if (window_) removed();
  if (frame_) frame_->releaseThunk();
  if (view_) view_->release();
}

FResult FW_COMCALL UHostPlugView::queryInterface(const FUID& id, void** object) {
  if (object && (sameId(id, FPlugView::kInterfaceId) || sameId(id, FPlugView2::kInterfaceId))) {
    addRef();
    *object = static_cast<FPlugView2*>(this);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

// One attachment at a time: a second call without removed() between, or a call without a view,
// fails. The creator's reference to the window stays in window_ until removed() releases it.
FResult FW_COMCALL UHostPlugView::attached(void* parent) {
  if (window_ || !view_) return kFail;
  view_->setAttachment(UView::kAttachMask);
  auto* window = new UChildWindow(static_cast<HWND>(parent), view_->getFrameRect(), 0, nullptr);
  if (!window->getNativeWindow()) {
    // No such parent: no window, and the component hears it failed.
    window->release();
    return kFail;
  }
  window_ = window;
  // The window gets a reference of its own; view_ keeps another, so the view outlives the window
  // and can be attached again.
  window_->addSubView(CmRef<UView>::retain(view_));
  window_->open();
  return kResultOk;
}

FResult FW_COMCALL UHostPlugView::removed() {
  if (!window_) return kFail;
  UChildWindow* window = window_;
  // Cleared before the teardown, so a call that comes back in while the window closes finds the
  // plug view detached and cannot close it twice.
  window_ = nullptr;
  // Taken out before close(), so the view does not go through the closing as part of the window.
  window->removeSubView(view_);
  window->close();
  window->release();
  return kResultOk;
}

namespace plug_view_impl {

// The window's key handling: its focus view first, then the window itself.
FResult windowKey(UWindow* window, const UKeyCode& key, bool down) {
  if (!window) return kResultFalse;
  UView* focus = window->getFocusView();
  // The window can be its own focus view; the comparison keeps it from being offered the same
  // unhandled key twice.
  if (focus && focus != window && (down ? focus->onKeyDown(key) : focus->onKeyUp(key))) return kResultOk;
  return (down ? window->onKeyDown(key) : window->onKeyUp(key)) ? kResultOk : kResultFalse;
}

}  // namespace plug_view_impl

FResult FW_COMCALL UHostPlugView::onKeyDown(char character, uint8_t keyCode, uint8_t modifiers) {
  return windowKey(window_, UKeyCode(character, keyCode, modifiers), true);
}

FResult FW_COMCALL UHostPlugView::onKeyUp(char character, uint8_t keyCode, uint8_t modifiers) {
  return windowKey(window_, UKeyCode(character, keyCode, modifiers), false);
}

FResult FW_COMCALL UHostPlugView::onSize(FPlugRect* newSize) {
  if (!window_) return kFail;
  if (!newSize) return kInvalidArg;
  const URect frame(newSize->left, newSize->top, newSize->right, newSize->bottom);
  if (HWND native = window_->getNativeWindow()) {
    // The window's frame follows its native window; its size message lays the view out.
    SetWindowPos(native, nullptr, frame.left, frame.top, frame.getWidth(), frame.getHeight(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    window_->updateFrameFromWindow();
    window_->invalidate();
  } else {
    window_->setFrameRect(frame, true);
  }
  return kResultOk;
}

// Gaining goes through the controller when there is one, so that it knows which window has the
// focus; losing is told to the window directly.
FResult FW_COMCALL UHostPlugView::onFocus(int32_t gained) {
  if (!window_) return kFail;
  if (gained) {
    if (UController* controller = UController::get()) controller->focusWindow(window_);
    else window_->focusGained();
  } else {
    window_->focusLost();
  }
  return kResultOk;
}

// Works before attachment too, with the view's own frame. The answer always starts at the origin:
// a frame of 10, 20, 210, 120 is reported as 0, 0, 200, 100.
FResult FW_COMCALL UHostPlugView::getSize(FPlugRect* size) {
  const UView* from = window_ ? static_cast<const UView*>(window_) : view_;
  if (!from || !size) return kFail;
  const URect& frame = from->getFrameRect();
  *size = FPlugRect{0, 0, frame.getWidth(), frame.getHeight()};
  return kResultOk;
}

FResult FW_COMCALL UHostPlugView::setFrame(FPlugFrame* frame) {
  // The new frame is counted before the old one is released, so setting the same frame again
  // cannot drop its last reference in between. Null just gives the old frame back.
  if (frame) frame->addRefThunk();
  if (frame_) frame_->releaseThunk();
  frame_ = frame;
  return kResultOk;
}

// May be called again: classes and wrapper are set each time, but the static flag lets the two
// hooks be added only once.
void registerPlugViewClasses() {
  CmClassRegistry::registerClasses({&UPlugView::kMetaClass, &UHostPlugView::kMetaClass});
  UIWizardService::setPlugViewWrapper(&wrapFrameworkView);
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    // The hook lists own them.
    new FInitializer(&registerPlugWindowClass, "UPlugView");
    new FTerminator(&unregisterPlugWindowClass, "UPlugView");
  }
}
