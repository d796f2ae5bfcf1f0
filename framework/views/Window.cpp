/*
 * Puts a view tree into a native Win32 window and keeps the two in step. bindNativeWindow ties the
 * object to its handle; from then on size and position are read back from the handle into the
 * frame and bounds by which the views are laid out. open() applies saved state, files the window
 * with the desktop and shows it; close() tells listeners and controller, stores the state, closes
 * the child windows and unfiles it. The controller and a few process-wide switches decide what
 * activation, modal loops and layout restoring permit. A small interface object offers the same
 * operations to other components.
 */
#include "framework/base/MetaClass.h"
#include "framework/views/Window.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/base/Dependencies.h"
#include "framework/base/Hold.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/values/Value.h"
#include "framework/views/Bitmap.h"
#include "framework/views/BaseView.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/GdiHandles.h"
#include "framework/base/ModalSeam.h"
#include "framework/views/Colors.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Handler.h"
#include "framework/views/WindowRegion.h"
#include "framework/views/WindowSnapper.h"

CM_REGISTER_CLASS(UWindow, UView, 0);

namespace {

bool gCloseDuringModal = false;
bool gCascade = false;
// While set, open() shows windows without activating them and drawActive() posts nothing, so a
// whole layout can come up without activation jumping from window to window.
bool gLayoutRestoring = false;
bool gModalException = false;
bool gShiftWhileSizing = false;
// While set, moveTo() takes a position as given instead of pulling the window back onto the
// screen.
bool gNoClamp = false;
UWindowSnapper* gSnapper = nullptr;

// The least shift along one axis that makes [low, high] meet [from, to] (touching counts).
int32_t shiftToMeet(int32_t low, int32_t high, int32_t from, int32_t to) {
  // With from 50 and to 1870, a window spanning -300 to -100 gets 50 - (-100) = 150 and then ends
  // exactly at 50. One spanning 1900 to 2300 gets 1870 - 1900 = -30. If the ranges already meet,
  // the shift is 0.
  if (high < from) return from - high;
  if (low > to) return to - low;
  return 0;
}

// Window size minus client size.
UPoint nonClientSize(HWND native) {
  // A window of 816 by 639 with a client area of 800 by 600 gives (16, 39). A failed query gives a
  // default point instead of a size computed from unset rectangles.
  RECT w, c;
  if (!GetWindowRect(native, &w) || !GetClientRect(native, &c)) return UPoint();
  return UPoint((w.right - w.left) - (c.right - c.left), (w.bottom - w.top) - (c.bottom - c.top));
}

// Saved state is filed under the state key plus the instance, so windows that answer the same key
// and instance share one group and overwrite each other's entries. applySavedState() and
// storeState() both come here and must keep agreeing on the group.
FDefaults* stateGroup(const UWindow& window) {
  CmText key;
  window.getStateKey(key);
  return FDefaultPool::global().getGroup(key.text(), window.getStateInstance(), true);
}

// Hidden without activating another window in its place.
void hideNative(HWND native) {
  SetWindowPos(native, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

int sendNamed(CmObject* target, FMessage& message) { return target ? target->notify(message) : 0; }

}  // namespace

// No native window is made here. Until bindNativeWindow() supplies one, size and position come
// from the frame rectangle, moveTo() changes only that rectangle and setSize() does nothing.
UWindow::UWindow(const URect& frame, const char* name, int plane)
    : UView(frame, name), plane_(plane) {}

UWindow::UWindow(const URect& frame, uint32_t style, const char* name, int plane)
    : UView(frame, name), plane_(plane), style_(style) {}

UWindow::~UWindow() {
  // shown_ is set by open() and filed_ by the interface's addToDesktop(). Either one means the
  // desktop still lists this window and must let go of it before the memory goes.
  if (shown_ || filed_) UDesktop::get().removeAnywhere(this);
  if (parentWindow_) parentWindow_->removeChildWindow(this);
  // Children are only detached here, not closed; closing them is the work of close(). Without the
  // null, a child that outlives this window would call removeChildWindow() on a destroyed parent
  // from its own destructor.
  for (UWindow* child : children_) child->parentWindow_ = nullptr;
  if (UController* controller = UController::get()) {
    if (controller->getFloatingWindow() == this) controller->setFloatingWindow(this, false);
  }
  if (screen_) screen_->release();
  if (region_) region_->release();
  // Posted messages hold no reference to their target ("closeWindow" among them).
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(static_cast<CmObject*>(this));
}

void UWindow::setWindowRegion(UWindowRegion* region) {
  // The new region is counted before the old one is released further down, so setting the same
  // region again cannot drop its last reference in between.
  if (region) region->addRef();
  UWindowRegion* old = region_;
  region_ = region;
  // Without a new region, SetWindowRgn with null gives the native window back its full rectangle.
  // That is needed only when a region was set before.
  if (region_)
    region_->applyToWindow(this);
  else if (old && native_)
    SetWindowRgn(native_, nullptr, TRUE);
  if (old) old->release();
}

// This setter and the ones like it below return the previous value, so a caller can switch the
// flag on for one operation and put back what it found. That keeps nested uses from clearing the
// flag under an outer one.
bool UWindow::setCloseDuringModal(bool on) {
  const bool was = gCloseDuringModal;
  gCloseDuringModal = on;
  return was;
}

bool UWindow::isCloseDuringModal() { return gCloseDuringModal; }

bool UWindow::setCascade(bool on) {
  const bool was = gCascade;
  gCascade = on;
  return was;
}

bool UWindow::isCascade() { return gCascade; }

bool UWindow::setModalExceptionFlag(bool on) {
  const bool was = gModalException;
  gModalException = on;
  return was;
}

bool UWindow::isModalExceptionFlag() { return gModalException; }

bool UWindow::setShiftWhileSizing(bool on) {
  const bool was = gShiftWhileSizing;
  gShiftWhileSizing = on;
  return was;
}

bool UWindow::isShiftWhileSizing() { return gShiftWhileSizing; }

bool UWindow::setLayoutRestoring(bool on) {
  const bool was = gLayoutRestoring;
  gLayoutRestoring = on;
  return was;
}

bool UWindow::isLayoutRestoring() { return gLayoutRestoring; }

void UWindow::setNoClamp(bool on) { gNoClamp = on; }

void UWindowSnapper::install(UWindowSnapper* snapper) { gSnapper = snapper; }
UWindowSnapper* UWindowSnapper::get() { return gSnapper; }

// Looks for a device in a fixed order: one that is serving the view at the moment, then the view's
// own, then a screen device made on first use and kept in screen_. The kept device gets an extra
// reference for the caller, who must release what is returned. The result is null when there is
// neither a device nor a native window to make one for.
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

void UWindow::paintUpdate() {
  if (!native_) return;
  // The update region is kept while painting: bitmaps copy only its pixels from the device.
  UPaintScope paint(native_);
  if (!isVisible() || isPaintSuspended()) return;
  HDC dc = paint.dc();
  // The region in force before is put back at the end, so a paint running inside another leaves
  // the outer one with its own region.
  const UBitmap::PaintRegion outer = UBitmap::setPaintRegion({dc, paint.region()});
  URect update;
  rectFromWin32(paint.updateRect(), update);
  if (dc && !update.isEmpty()) {
    // The kept screen device is set aside while a device on the paint DC does the drawing, and
    // comes back afterwards. The paint device is clipped to the update rectangle, so views drawing
    // beyond it do not touch pixels that were not asked for.
    UPhysicalDrawDevice* aside = screen_;
    screen_ = nullptr;
    auto* device = new UScreen(this, dc);
    device->setClipRect(update);
    if (!(style_ & kNoBackground)) {
      UDrawPort port(this);
      port.setBrush(getBackgroundBrush());
      port.fillRect(update);
    }
    setState(kDrawn, true);
    URect corner;
    // The corner is filled after the background and before draw(), so a view lying over it still
    // shows on top.
    if (getSizeGripCorner(corner) && corner.overlaps(update)) {
      RECT r;
      rectToWin32(corner, r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
    draw(update);
    device->release();
    screen_ = aside;
  }
  setState(kDrawn, true);
  UBitmap::setPaintRegion(outer);
}

int UWindow::invalidateRect(const URect& rect) {
  UController* controller = UController::get();
  // While another window is modal, the request is dropped and 0 returned. Without a native window
  // there is nothing to mark and the answer is 1, the same as for success.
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
  UController* controller = UController::get();
  if (controller && controller->getBlockingPopup()) return;
  if (gLayoutRestoring) return;
  // WM_NCACTIVATE makes the title bar look active or inactive without changing the real
  // activation. It is posted, so the caption changes only when the message loop gets to it.
  if (native_) PostMessageA(native_, WM_NCACTIVATE, state ? TRUE : FALSE, 0);
}

void UWindow::setActiveWindow(bool state) {
  if (UController* controller = UController::get()) controller->setFloatingWindow(this, state);
}

// The message lives on the stack and is delivered before this returns. Callers read meaning into
// the number: -1 from "MsgCloseRequest" vetoes a close, and 0 from "Before Close" makes close()
// offer the message to the hosted base view. A window without a controller gets 0, so it is not
// vetoed.
int UWindow::sendToController(const char* name) {
  if (!controller_) return 0;
  FMessage message(name);
  message.setObject("Window", this, false);
  return controller_->notify(message);
}

UBaseView* UWindow::hostedBaseView() const {
  // A base view counts as hosted only when it is the sole sub-view. With a second view beside it
  // the window is treated as an ordinary one and closes itself.
  if (getSubViewCount() != 1) return nullptr;
  UView* only = getSubView(0);
  return only->isKindOf("UBaseView") ? static_cast<UBaseView*>(only) : nullptr;
}

void UWindow::getStateKey(CmTextBase& out) const {
  // An explicitly set key wins over the derived ones below. The derived keys are class names, so
  // renaming such a class makes its windows look for their saved state under a new group.
  if (stateKey_.length() > 0) {
    out.assign(stateKey_.text());
    return;
  }
  // A window holding a base view is named after it; a plain base view after its controller's
  // object.
  if (auto* base = dynamic_cast<UBaseView*>(getFirstSubView())) {
    if (std::strcmp(base->getClassName(), "UBaseView") != 0) {
      out.assign(base->getClassName());
      return;
    }
    auto* handler = dynamic_cast<UHandlerBase*>(controller_);
    CmObject* object = handler ? handler->getObject() : nullptr;
    out.assign(object ? object->getClassName() : base->getClassName());
    return;
  }
  out.assign(getClassName());
}

void UWindow::applySavedState() {
  FDefaults* group = stateGroup(*this);
  if (!group) return;
  // Size comes before location because moveTo() clamps by the window's right and bottom edges and
  // so needs the final size. Each entry is optional, and one that is missing leaves the present
  // value as it is.
  if (style_ & kSaveSize) {
    if (auto* size = static_cast<UPoint*>(group->getObject("Size", "UPoint"))) setSize(*size);
  }
  if (style_ & kSaveLocation) {
    if (auto* at = static_cast<UPoint*>(group->getObject("Location", "UPoint"))) {
      UPoint position(*at);
      mdiPanelPoint(position, true);
      moveTo(position);
    }
  }
  double opacity;
  if (savesOpacity() && group->getFloat("Opacity", opacity)) setOpacity(float(opacity));
  if ((style_ & kSaveSubViews) && getSubViewCount() > 0) {
    if (auto* views = static_cast<FAttributes*>(group->getObject("Subviews", "FAttributes")))
      restoreViewState(*views);
  }
}

// Converts between screen and MDI client coordinates, but only for a UPanel while the controller
// runs in MDI frame mode. In the other cases it returns false and leaves the point untouched, so
// callers can ignore the result and go on with plain window coordinates.
bool UWindow::mdiPanelPoint(UPoint& point, bool toScreen) const {
  UController* controller = UController::get();
  if (!isKindOf("UPanel") || !controller || controller->getMode() != UController::kMdiFrame)
    return false;
  HWND client = controller->getMDIClientWindow();
  if (!client) return false;
  POINT p{point.x, point.y};
  if (toScreen ? !ClientToScreen(client, &p) : !ScreenToClient(client, &p)) return false;
  point = UPoint(p.x, p.y);
  return true;
}

void UWindow::storeState() {
  FDefaults* group = stateGroup(*this);
  if (!group) return;
  if (style_ & kSaveSize) group->setObject("Size", new UPoint(getSize()));
  if (style_ & kSaveLocation) {
    UPoint position = getPosition();
    // Stored relative to the MDI client where that applies, the reverse of the conversion in
    // applySavedState(). A panel therefore returns to the same place inside the frame even if the
    // frame has moved since.
    mdiPanelPoint(position, false);
    group->setObject("Location", new UPoint(position));
  }
  if ((style_ & kSaveSubViews) && getSubViewCount() > 0) {
    auto* views = new FAttributes;
    storeViewState(*views);
    group->setObject("Subviews", views);
  }
  if (savesOpacity()) group->setFloat("Opacity", double(opacity_));
}

void UWindow::saveAttributes(FAttributes& attributes) {
  attributes.setObject("Position", new UPoint(getPosition()), true);
  if (style_ & kSizable) attributes.setObject("Size", new UPoint(getSize()), true);
  if (isMinimized()) attributes.setInt("Minimized", 1);
  if (isMaximized()) attributes.setInt("Maximized", 1);
  if (savesOpacity()) attributes.setFloat("Opacity", double(opacity_));
  if (style_ & kSaveSubViews) storeViewState(attributes);
  if (UStateKeeper* keeper = getStateKeeper()) keeper->saveWindowState(attributes);
}

UStateKeeper* UWindow::getStateKeeper() const {
  auto* handler = dynamic_cast<UHandlerBase*>(controller_);
  return handler ? handler->getStateKeeper() : nullptr;
}

bool readPointAttribute(FAttributes& attributes, const char* name, UPoint& out) {
  CmObject* object = attributes.getObject(name, "UPoint");
  if (!object) return false;
  out = *static_cast<UPoint*>(object);
  object->release();  // the reference the lookup added
  return true;
}

void UWindow::loadAttributes(FAttributes& attributes) {
  if (style_ & kMaximizable) maximize(attributes.getInt64("Maximized") != 0);
  if (style_ & kMinimizable) minimize(attributes.getInt64("Minimized") != 0);
  // A hidden window that is marked minimized or maximized keeps its geometry: position and size
  // are applied only when it is visible or in its normal state.
  if (isVisible() || (!isMinimized() && !isMaximized())) {
    UPoint point;
    if (readPointAttribute(attributes, "Position", point)) moveTo(point);
    if ((style_ & kSizable) && readPointAttribute(attributes, "Size", point)) setSize(point);
  }
  if (savesOpacity()) {
    double opacity = 1.0;
    // Without a stored opacity the window becomes fully opaque here, whereas applySavedState()
    // leaves the current opacity alone in that case.
    if (!attributes.getDouble("Opacity", opacity)) opacity = 1.0;
    setOpacity(float(opacity));
  }
  if (style_ & kSaveSubViews) restoreViewState(attributes);
  if (UStateKeeper* keeper = getStateKeeper()) keeper->loadWindowState(attributes);
}

bool UWindow::open() {
  if (!native_ && needsNativeWindow()) return false;
  // The state from before this call is kept, since it decides below whether the window comes up
  // minimized or maximized, even after those bits have been cleared for a window that cannot be
  // minimized.
  const uint32_t old = windowState_;
  setState(kOpened, true);
  if (isVisible()) return true;
  // Saved state is applied on the first opening only. A later open() after hide() keeps the size
  // and place the window has by then.
  if (!(old & kStateApplied)) applySavedState();
  setState(kStateApplied, true);
  if (native_) setState(kPaintSuspended, true);  // the first WM_PAINT lifts it
  sendToController("Before Open");
  setFlag(kVisible, true);
  // shown_ stays true across hide(), so a window opened again is not filed with the desktop or
  // attached a second time. Only close() resets it.
  if (!shown_) {
    shown_ = true;
    UDesktop::get().add(this, plane_);
    attachedToWindow(nullptr);
  }
  if (!(style_ & kMinimizable)) setState(kMinimizedState | kMaximizedState, false);
  if (!native_) return true;
  const bool restoring = gLayoutRestoring;
  int how = restoring ? SW_SHOWNOACTIVATE : SW_SHOW;
  if (old & kMinimizedState) {
    how = restoring ? SW_SHOWMINNOACTIVE : SW_SHOWMINIMIZED;
  } else if (old & kMaximizedState) {
    how = SW_SHOWMAXIMIZED;
  } else if (!restoring) {
    BringWindowToTop(native_);
    SendMessageA(native_, WM_NCACTIVATE, TRUE, 0);
  }
  ShowWindow(native_, how);
  resetBounds();
  updateFrameFromWindow();
  if (restoring) return true;
  UController* controller = UController::get();
  // A window that is already the controller's floating window is not activated again, which spares
  // the controller a second round of "MsgWindowOnActivate" and focus handling.
  if (!controller || controller->getFloatingWindow() != this) activate();
  return true;
}

// Hides without closing: the window stays filed with the desktop, keeps its children and
// controller, and sends no close messages. Hiding a hidden window succeeds; without a native
// window the answer is false.
bool UWindow::hide() {
  if (!native_) return false;
  if (!isVisible()) return true;
  setState(kDrawn, false);
  setState(kPaintSuspended, true);
  hideNative(native_);
  resetBounds();
  updateFrameFromWindow();
  setFlag(kVisible, false);
  return true;
}

bool UWindow::canClose() {
  UController* controller = UController::get();
  if (!controller) return true;
  // A modal window blocks closing outright. The setCloseDuringModal() switch lifts only the second
  // check, the controller's general modal state.
  if (controller->getModalWindow()) return false;
  return !controller->isModal() || gCloseDuringModal;
}

bool UWindow::requestClose() {
  if (!canClose()) return false;
  if (sendToController("MsgCloseRequest") == -1) return false;
  // Works on a copy because a child that closes removes itself from children_. The first child to
  // refuse stops the whole request, yet children asked before it are closed by then; mayClose()
  // asks the same question without closing anything.
  const std::vector<UWindow*> children = children_;
  for (UWindow* child : children) {
    if (!child->requestClose()) return false;
  }
  // A hosted base view closes the window it lives in.
  if (UBaseView* hosted = hostedBaseView()) {
    hosted->closeWindow();
    return true;
  }
  close();
  return true;
}

bool UWindow::mayClose() {
  if (!canClose() || sendToController("MsgCloseRequest") == -1) return false;
  for (UWindow* child : std::vector<UWindow*>(children_)) {
    if (!child->mayClose()) return false;
  }
  return true;
}

void UWindow::close() {
  if (!shown_) return;
  setState(kPaintSuspended, true);
  // The list is moved out before the calls, so a listener may remove itself or add another without
  // disturbing the loop. The member is empty from here on and listeners have to register again for
  // a later close.
  const std::vector<UWindowCloseListener*> listeners = std::move(closeListeners_);
  closeListeners_.clear();
  for (UWindowCloseListener* listener : listeners) listener->windowClosed(&interface_);
  const bool opened = (windowState_ & kOpened) != 0;
  if (opened) {
    // The hosted base view hears of the closing only when the controller returned 0, meaning that
    // nobody took the message.
    if (sendToController("Before Close") == 0) {
      if (UBaseView* hosted = hostedBaseView()) {
        FMessage message("Before Close");
        message.setObject("Window", this, false);
        hosted->notify(message);
      }
    }
    // Stored while the sub-views are still attached and the native window still has its size and
    // place; after the steps below that information may no longer be right.
    storeState();
  }
  if (parentWindow_) parentWindow_->removeChildWindow(this);
  while (!children_.empty()) {
    UWindow* child = children_.front();
    // Unlinked before it is closed, because close() returns at once for a child that is not shown.
    // If the unlinking were left to it, such a child would stay at the front and this loop would
    // never end.
    removeChildWindow(child);
    child->close();
  }
  detachedFromWindow(nullptr);
  if (UController* controller = UController::get()) {
    controller->windowRemoved(this);
    if (opened) {
      if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
      UView* edit = controller->getEditView();
      if (edit && (edit == this || edit->isSubViewOf(this))) controller->suspendFocus();
    }
  }
  UDesktop::get().removeAnywhere(this);
  shown_ = false;
  filed_ = false;
  setState(kOpened | kDrawn, false);
  if (native_) hideNative(native_);
}

// Handles three messages itself and answers 1 for them, whether or not the window really closed;
// the rest go to the controller, whose answer is returned. "closeWindow" takes the full
// requestClose() path, so the controller and the child windows can still refuse.
int UWindow::notify(FMessage& message) {
  if (message.isName("closeWindow")) {
    requestClose();
    return 1;
  }
  if (message.isName("Activate")) {
    toFront();
    return 1;
  }
  if (message.isName("redrawWindow")) {
    if (native_) InvalidateRect(native_, nullptr, TRUE);
    paint(true);
    return 1;
  }
  return sendNamed(controller_, message);
}

void UWindow::setName(const char* text) {
  UView::setName(text);
  if (native_) SetWindowTextA(native_, text ? text : "");
  if (UMenuBarLink* bar = windowListBar(parentWindow_)) bar->windowTitleChanged(this);
  sendToController("MsgWindowTitle");
}

bool UWindow::setActive(bool state) {
  if (UController* controller = UController::get()) controller->setFloatingWindow(this, state);
  if (controller_) {
    FMessage message("MsgWindowOnActivate");
    message.setInt64("State", state ? 1 : 0);
    controller_->notify(message);
  }
  // Children with kFollowsParent appear and vanish with the activation of their parent. The loop
  // runs over a copy because opening or hiding a child can reach code that changes children_.
  for (UWindow* child : std::vector<UWindow*>(children_)) {
    if (!(child->style_ & kFollowsParent)) continue;
    if (state) child->open();
    else child->hide();
  }
  return UView::setActive(state);
}

// setActive() updates the state and tells the controller object; activate() also moves the
// keyboard focus into the window.
void UWindow::activate() {
  setActive(true);
  if (UController* controller = UController::get()) controller->focusWindow(this);
}

void UWindow::deactivate() { setActive(false); }

void UWindow::toFront() {
  // A window without kMinimizable is merely hidden when minimized, so it has to be opened again
  // before it can be brought forward.
  if (!(style_ & kMinimizable) && isMinimized()) minimize(false);
  if (UController* controller = UController::get()) controller->activateWindow(this);
}

void UWindow::minimize(bool state) {
  if (!native_ || state == isMinimized()) return;
  if (!(style_ & kMinimizable)) {
    if (state) {
      hide();
    } else {
      // Cleared before open(), which would otherwise find the bit in the old state and show the
      // window minimized again.
      setState(kMinimizedState, false);
      open();
    }
    setMinimized(state);
    return;
  }
  if (isVisible()) ShowWindow(native_, state ? SW_SHOWMINIMIZED : SW_RESTORE);
  else setMinimized(state);
}

void UWindow::maximize(bool state) {
  if (state == isMaximized()) return;
  // Without a visible native window only the bit is recorded; open() reads it and shows the window
  // maximized.
  if (!isVisible() || !native_) {
    setState(kMaximizedState, state);
    return;
  }
  if (state) ShowWindow(native_, SW_SHOWMAXIMIZED);
  else if (!isMinimized()) ShowWindow(native_, SW_RESTORE);
}

void UWindow::setMinimized(bool state) {
  if (state) {
    setState(kMinimizedState, true);
    setState(kMaximizedState, false);
  } else {
    setState(kMinimizedState, false);
    updateFrameFromWindow();
    resetBounds();
  }
  if (!isVisible()) return;
  for (UWindow* child : std::vector<UWindow*>(children_)) {
    // Children follow while cascading or the shift-while-sizing switch is on. On restoring,
    // children that cannot be minimized follow in any case, since for them being minimized means
    // being hidden and the user has no icon from which to bring them back.
    if (gCascade || gShiftWhileSizing || (!state && !(child->style_ & kMinimizable)))
      child->minimize(state);
  }
}

void UWindow::setMaximizedState(bool state) {
  setState(kMaximizedState, state);
  if (state) setState(kMinimizedState, false);
  if (!controller_) return;
  FMessage message("MsgWindowMaximized");
  message.setObject("Window", this, false);
  message.setInt64("state", state ? 1 : 0);
  controller_->notify(message);
}

// Geometry -----------------------------------------------------------------------------------

void UWindow::updateFrameFromWindow() {
  if (!native_) return;
  RECT r;
  // A minimized or maximized window reports its restored rectangle here, so the frame keeps the
  // size and place the window will return to rather than those of the icon or the full screen.
  if (IsIconic(native_) || IsZoomed(native_)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(native_, &wp);
    r = wp.rcNormalPosition;
  } else if (!GetWindowRect(native_, &r)) {
    return;
  } else if (HWND parent = GetParent(native_)) {
    // GetParent also returns the owner of a popup, so the style is checked. Only a true child has
    // its two corner points converted from screen to parent coordinates.
    if (GetWindowLongPtrA(native_, GWL_STYLE) & WS_CHILD)
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  URect frame;
  rectFromWin32(r, frame);
  setFrameOnly(frame);
}

void UWindow::resetBounds() {
  if (!native_) {
    UView::resetBounds();
    return;
  }
  const UPoint size = getSize();
  setBounds(URect(0, 0, size.x, size.y));
}

UPoint UWindow::getSize() const {
  if (!native_) return UPoint(getFrameRect().getWidth(), getFrameRect().getHeight());
  if (IsIconic(native_) || IsZoomed(native_)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(native_, &wp);
    // The client size of the restored window cannot be measured in this state, so a 100 by 100
    // probe finds the thickness of the borders. If the probe grows to 116 by 139, a normal
    // rectangle of 816 by 639 gives 816 - 16 = 800 by 639 - 39 = 600.
    RECT probe{100, 100, 200, 200};
    AdjustWindowRectEx(&probe, DWORD(GetWindowLongPtrA(native_, GWL_STYLE)),
                       GetMenu(native_) != nullptr, DWORD(GetWindowLongPtrA(native_, GWL_EXSTYLE)));
    const RECT& n = wp.rcNormalPosition;
    return UPoint((n.right - n.left) - ((probe.right - probe.left) - 100),
                  (n.bottom - n.top) - ((probe.bottom - probe.top) - 100));
  }
  RECT c;
  GetClientRect(native_, &c);
  return UPoint(c.right - c.left, c.bottom - c.top);
}

UPoint UWindow::getPosition() const {
  if (native_ && (IsIconic(native_) || IsZoomed(native_))) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(native_, &wp);
    return UPoint(wp.rcNormalPosition.left, wp.rcNormalPosition.top);
  }
  return UPoint(getFrameRect().left, getFrameRect().top);
}

void UWindow::setSizeLimits(const URect& limits) {
  // The rectangle holds limits, not a place: left and right are the least and greatest width, top
  // and bottom the least and greatest height. Entries of zero or below keep the old limit, so one
  // limit can be changed alone.
  if (limits.left > 0) sizeLimits_.left = limits.left;
  if (limits.right > 0) sizeLimits_.right = limits.right;
  if (limits.top > 0) sizeLimits_.top = limits.top;
  if (limits.bottom > 0) sizeLimits_.bottom = limits.bottom;
  const UPoint size = getSize();
  UPoint clamped(std::max(std::min(size.x, sizeLimits_.right), sizeLimits_.left),
                 std::max(std::min(size.y, sizeLimits_.bottom), sizeLimits_.top));
  if (clamped.x != size.x || clamped.y != size.y) setSize(clamped);
}

void UWindow::setSize(const UPoint& wanted) {
  if (!native_) return;
  // The minimum is applied last and wins over a smaller maximum: with a least width of 200 and a
  // greatest of 150, the result is 200.
  const UPoint size(std::max(std::min(wanted.x, sizeLimits_.right), sizeLimits_.left),
                    std::max(std::min(wanted.y, sizeLimits_.bottom), sizeLimits_.top));
  const UPoint now = getSize();
  if (size.x == now.x && size.y == now.y) return;
  const URect oldBounds(getBounds());
  if (IsIconic(native_) || IsZoomed(native_)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(native_, &wp);
    wp.rcNormalPosition.right += size.x - now.x;
    wp.rcNormalPosition.bottom += size.y - now.y;
    wp.showCmd = SW_SHOWNA;
    SetWindowPlacement(native_, &wp);
    updateFrameFromWindow();
    resetBounds();
    resizeSubViews(oldBounds);
    return;
  }
  // Limits and sizes here are client sizes, while SetWindowPos wants the outer size, so the
  // borders are added.
  const UPoint extra = nonClientSize(native_);
  SetWindowPos(native_, nullptr, 0, 0, size.x + extra.x, size.y + extra.y,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_DEFERERASE);
  followNativeSize();
}

void UWindow::followNativeSize() {
  // The bounds are read after the native resize. If a size message has already brought them up to
  // date during that call, old and new agree and the sub-views are not laid out a second time.
  const URect seen(getBounds());
  updateFrameFromWindow();
  resetBounds();
  if (seen.getWidth() != getBounds().getWidth() || seen.getHeight() != getBounds().getHeight())
    resizeSubViews(seen);
}

void UWindow::moveTo(const UPoint& position) {
  URect frame(getFrameRect());
  frame.moveTopLeftTo(position);
  if (!native_) {
    setFrameOnly(frame);
    return;
  }
  if (!gNoClamp && !(GetWindowLongPtrA(native_, GWL_STYLE) & WS_CHILD)) {
    const URect screen = UDesktop::getScreenRect();
    if (!isMinimized()) {
      // The window must meet the screen shrunk by 50 pixels per side, so a strip of it stays
      // within reach at the right and bottom. The offset after this block is stricter at the left
      // and top: a window at -30 on a screen starting at 0 is moved to 0.
      URect inner(screen);
      inner.inset(50);
      frame.offset(shiftToMeet(frame.left, frame.right, inner.left, inner.right),
                   shiftToMeet(frame.top, frame.bottom, inner.top, inner.bottom));
    } else {
      frame.offset(shiftToMeet(frame.left, frame.left, screen.left, screen.right - 1),
                   shiftToMeet(frame.top, frame.top, screen.top, screen.bottom - 1));
    }
    frame.offset(std::max(0, screen.left - frame.left), std::max(0, screen.top - frame.top));
  }
  if (IsIconic(native_) || IsZoomed(native_)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(native_, &wp);
    OffsetRect(&wp.rcNormalPosition, frame.left - wp.rcNormalPosition.left,
               frame.top - wp.rcNormalPosition.top);
    wp.showCmd = IsWindowVisible(native_) ? SW_SHOWNA : SW_SHOWMINNOACTIVE;
    SetWindowPlacement(native_, &wp);
  } else {
    SetWindowPos(native_, nullptr, frame.left, frame.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  updateFrameFromWindow();
  moved();
}

void UWindow::centerOnDesktop() {
  URect area;
  UController* controller = UController::get();
  HWND frameWindow = controller ? controller->getFrameWindow() : nullptr;
  // With one monitor the area is the client area of the frame window if there is one, else the
  // screen, counted from 0,0. With several it is the primary monitor, which contains the point
  // 0,0.
  if (GetSystemMetrics(SM_CMONITORS) <= 1) {
    RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (frameWindow) GetClientRect(frameWindow, &r);
    area.set(0, 0, r.right - r.left, r.bottom - r.top);
  } else {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    rectFromWin32(mi.rcMonitor, area);
  }
  URect frame(getFrameRect());
  frame.centerIn(area);
  moveTo(UPoint(frame.left, frame.top));
}

void UWindow::resizeSubViews(const URect& oldBounds) {
  if (UController* controller = UController::get()) controller->endEditView(this);
  updateFrameFromWindow();
  resetBounds();
  // Painting is suspended during the layout so that the sub-views do not draw at half-finished
  // positions. The previous setting is restored, not simply switched off, as the caller may have
  // suspended painting itself; in that case the full repaint at the end is skipped too.
  const bool suspended = isPaintSuspended();
  setPaintSuspended(true);
  UView::resizeSubViews(oldBounds);
  setPaintSuspended(suspended);
  // A region has a fixed shape, so it has to be fitted again to the new size.
  if (region_) region_->applyToWindow(this);
  if (controller_) {
    FMessage message("MsgWindowSized");
    message.setObject("Window", this, false);
    // Points at the caller's rectangle, so a receiver that needs the old bounds later must copy
    // them.
    message.setObject("OldSize", const_cast<URect*>(&oldBounds), false);
    controller_->notify(message);
  }
  URect corner;
  const int widened = getBounds().getWidth() - oldBounds.getWidth();
  if (widened != 0 && native_ && getSizeGripCorner(corner)) {
    // The corner is stretched left by the change in width to include the place where the grip was.
    // After widening by 40, the old grip lies 40 pixels left of the new one and would otherwise
    // stay on screen.
    corner.left -= widened > 0 ? widened : -widened;
    RECT r;
    rectToWin32(corner, r);
    InvalidateRect(native_, &r, TRUE);
  }
  if (!suspended && native_) InvalidateRect(native_, nullptr, TRUE);
}

UNativeWindow UWindow::createSizeGrip() {
  if (sizeGrip_ || !native_ || !hasSizeGripStyle()) return sizeGrip_;
  RECT client;
  GetClientRect(native_, &client);
  const int side = GetSystemMetrics(SM_CXHSCROLL);
  UController* controller = UController::get();
  HINSTANCE instance = controller && controller->getInstance() ? controller->getInstance()
                                                               : GetModuleHandleA(nullptr);
  sizeGrip_ = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_SIZEBOX | SBS_SIZEGRIP,
                              client.right - side, client.bottom - side, side, side, native_,
                              nullptr, instance, nullptr);
  return sizeGrip_;
}

void UWindow::placeSizeGrip(int width, int height, bool maximized) {
  if (!sizeGrip_) return;
  if (maximized) {
    ShowWindow(sizeGrip_, SW_HIDE);
    return;
  }
  if (!IsWindowVisible(sizeGrip_)) ShowWindow(sizeGrip_, SW_SHOWNA);
  const int side = GetSystemMetrics(SM_CXHSCROLL);
  SetWindowPos(sizeGrip_, nullptr, width - side, height - side, side, side,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(sizeGrip_, nullptr, TRUE);
}

bool UWindow::getSizeGripCorner(URect& out) const {
  if (!hasSizeGripStyle()) return false;
  UScheme* scheme = getScheme();
  const int side = scheme ? scheme->getMetric(6) : 0;
  // The corner is reserved only when the scheme's metric exceeds the system's scroll bar width.
  // With a metric of 20, a scroll bar width of 17 and bounds of 800 by 600, the corner runs from
  // 779,579 to 800,600.
  if (side <= GetSystemMetrics(SM_CXVSCROLL)) return false;
  const URect& bounds = getBounds();
  out.set(bounds.right - side - 1, bounds.bottom - side - 1, bounds.right, bounds.bottom);
  return true;
}

bool UWindow::registerDropTarget() {
  // The drop target comes from a service installed through setServices(), so without that service
  // a window registers nothing. RegisterDragDrop also requires OLE to be initialized on the
  // calling thread.
  const UWindowServices& services = getServices();
  if (!native_ || !services.createDropTarget) return false;
  FUnknown* target = services.createDropTarget(this);
  if (!target) return false;
  // A framework interface starts with the same three operations as the system's.
  const bool registered = RegisterDragDrop(native_, reinterpret_cast<IDropTarget*>(target)) == S_OK;
  target->releaseThunk();  // the registration holds its own reference
  return registered;
}

void UWindow::sizeStart() { sendToController("MsgWindowSizeStart"); }
void UWindow::sizeEnd() { sendToController("MsgWindowSizeEnd"); }

void UWindow::setTopmost(bool on) {
  setState(kTopmost, on);
  if (native_)
    SetWindowPos(native_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void UWindow::setMaximizable(bool on) {
  if (((style_ & kMaximizable) != 0) == on) return;
  style_ = on ? (style_ | kMaximizable) : (style_ & ~uint32_t(kMaximizable));
  if (!native_) return;
  const LONG_PTR style = GetWindowLongPtrA(native_, GWL_STYLE);
  SetWindowLongPtrA(native_, GWL_STYLE, on ? (style | WS_MAXIMIZEBOX) : (style & ~LONG_PTR(WS_MAXIMIZEBOX)));
}

namespace {

constexpr size_t kMostArranged = 128;

// The native windows of the list, at most 128 (0 when more), excluding one.
size_t collectNative(const std::vector<UWindow*>& list, const UWindow* exclude, HWND* out) {
  // The whole list is measured, including windows that will be skipped, so the callers' fixed
  // arrays cannot overflow. With 129 entries the result is 0 and nothing is arranged.
  if (list.empty() || list.size() > kMostArranged) return 0;
  size_t n = 0;
  for (UWindow* w : list) {
    if (w != exclude && w->getNativeWindow()) out[n++] = w->getNativeWindow();
  }
  return n;
}

HWND arrangeParent(RECT& area, HWND own) {
  UController* controller = UController::get();
  HWND mdi = controller && controller->getMode() == UController::kMdiFrame
                 ? controller->getMDIClientWindow() : nullptr;
  // The window's own client area comes first, then the MDI client's. If neither exists the
  // rectangle is left empty, and the callers turn that into a null pointer, for which Windows uses
  // the client area of the parent, or of the desktop when the parent is null as well.
  if (own) GetClientRect(own, &area);
  else if (mdi) GetClientRect(mdi, &area);
  else SetRectEmpty(&area);
  return mdi;
}

}  // namespace

int UWindow::tileChildren(bool horizontal, const std::vector<UWindow*>* list,
                          const UWindow* exclude) {
  HWND handles[kMostArranged];
  const size_t n = collectNative(list ? *list : children_, exclude, handles);
  if (!n) return 0;
  RECT area;
  HWND parent = arrangeParent(area, native_);
  return TileWindows(parent, horizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL,
                     IsRectEmpty(&area) ? nullptr : &area, UINT(n), handles);
}

int UWindow::cascadeChildren(const std::vector<UWindow*>* list, const UWindow* exclude) {
  HWND handles[kMostArranged];
  const size_t n = collectNative(list ? *list : children_, exclude, handles);
  if (!n) return 0;
  RECT area;
  HWND parent = arrangeParent(area, native_);
  return CascadeWindows(parent, MDITILE_SKIPDISABLED, IsRectEmpty(&area) ? nullptr : &area,
                        UINT(n), handles);
}

void UWindow::addChildWindow(UWindow* child) {
  if (!child || child == this) return;
  // The former parent lets go first because its removeChildWindow() clears the child's parent
  // pointer; done after the assignment below, it would wipe out the new link. No reference is
  // taken on the child: the destructors on both sides undo the link.
  if (child->parentWindow_ && child->parentWindow_ != this)
    child->parentWindow_->removeChildWindow(child);
  child->parentWindow_ = this;
  if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
  children_.push_back(child);
  if (UMenuBarLink* bar = windowListBar(this)) bar->windowOpened(child);
}

void UWindow::removeChildWindow(UWindow* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  child->parentWindow_ = nullptr;
  if (UMenuBarLink* bar = windowListBar(this)) bar->windowClosed(child);
}

// In single-frame mode each parent window lists its children in its own menu bar, so without a
// parent there is no bar. In the other modes the controller's one bar lists them all.
UMenuBarLink* UWindow::windowListBar(const UWindow* parent) {
  UController* controller = UController::get();
  if (!controller) return nullptr;
  if (controller->getMode() == UController::kSingleFrame)
    return parent ? parent->getMenuBar() : nullptr;
  return controller->getMenuBar();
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
    // Both entry points must exist. Code that calls setAttributes first asks
    // layeredWindowsAvailable(), which keeps a null pointer from being called.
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
  // When moving to another handle, the mark is taken off the old one, so fromNative() no longer
  // finds this object through it.
  if (native_ && native_ != native) RemovePropA(native_, kWindowMark);
  native_ = native;
  if (!native) return;
  // The pointer is stored twice, as user data and as a property. fromNative() accepts a handle
  // only when the two agree, because user data alone may hold anything in a window made by other
  // code.
  SetWindowLongPtrA(native, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetPropA(native, kWindowMark, reinterpret_cast<HANDLE>(this));
}

void UWindow::unbindNativeWindow() {
  sizeGrip_ = nullptr;  // a child of the native window, gone with it
  if (!native_) return;
  // The marks are cleared only if they still name this object, so a handle that has since been
  // bound to another window keeps its own.
  if (fromNative(native_) == this) {
    SetWindowLongPtrA(native_, GWLP_USERDATA, 0);
    RemovePropA(native_, kWindowMark);
  }
  native_ = nullptr;
}

namespace {

const char kViewMark[] = "RxFrameworkView";
UWindowServices gServices;

}  // namespace

// Marks a native control with its view in the same double way as windows are marked, under a
// property name of its own. The pointer is stored as a UView and must be read back as one. A null
// view removes the mark, which has to happen before the view is destroyed if the control lives on.
void UWindow::bindNativeControl(UNativeWindow control, UView* view) {
  if (!control) return;
  SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  if (view) SetPropA(control, kViewMark, reinterpret_cast<HANDLE>(view));
  else RemovePropA(control, kViewMark);
}

UView* UWindow::viewOfNativeControl(UNativeWindow control) {
  if (!control) return nullptr;
  void* mark = GetPropA(control, kViewMark);
  if (!mark || reinterpret_cast<LONG_PTR>(mark) != GetWindowLongPtrA(control, GWLP_USERDATA))
    return nullptr;
  return static_cast<UView*>(mark);
}

void UWindow::setServices(const UWindowServices& services) { gServices = services; }

const UWindowServices& UWindow::getServices() { return gServices; }

void UWindow::addCloseListener(UWindowCloseListener* listener) {
  if (listener && std::find(closeListeners_.begin(), closeListeners_.end(), listener) ==
                      closeListeners_.end())
    closeListeners_.push_back(listener);
}

void UWindow::removeCloseListener(UWindowCloseListener* listener) {
  closeListeners_.erase(std::remove(closeListeners_.begin(), closeListeners_.end(), listener),
                        closeListeners_.end());
}

bool UWindow::onKeyDown(const UKeyCode& key) {
  constexpr uint8_t kHelpKey = 40, kContextMenuKey = 58;
  constexpr uint8_t kAllThree = UKeyCode::kShift | UKeyCode::kAlt | UKeyCode::kCtrl;
  const uint8_t modifiers = key.modifiers & kAllThree;
  // Help answers to the key alone or with Shift, Alt and Ctrl all held; with just one or two of
  // them the key goes on to the view handling. The same happens when there is no help topic or no
  // help service.
  if (key.keyCode == kHelpKey && (modifiers == 0 || modifiers == kAllThree)) {
    if (helpTopic_.length() > 0 && gServices.showHelp) {
      gServices.showHelp(helpTopic_.text());
      return true;
    }
  } else if (key.keyCode == kContextMenuKey && gServices.runContextMenu) {
    UView* view = focusView_ ? focusView_ : this;
    // The menu's loop may close and release this window: it and the view stay for the menu.
    CmHold holdSelf(this);
    CmHold holdView(view);
    if (gServices.runContextMenu(view, "Popup Menu")) return true;
  }
  return UView::onKeyDown(key);
}

bool UWindow::onMouseEnter(const UPoint& point) {
  UWindowSnapper* snapper = UWindowSnapper::get();
  if (!snapper || !native_) return UView::onMouseEnter(point);
  UPoint at(point);
  localToScreen(at);
  RECT outer{};
  GetWindowRect(HWND(native_), &outer);
  // The snapper gets the point relative to the outer window corner, borders included. If the
  // client point lies at screen position 118,141 and the window starts at 100,100, it receives
  // 18,41.
  return snapper->setCursorFor(this, UPoint(at.x - outer.left, at.y - outer.top));
}

bool UWindow::onMouseDown(const UPoint& point) {
  UController* controller = UController::get();
  if (!controller || controller->getEventMouseButtons() != 4) return UView::onMouseDown(point);
  // The handlers called below may close the window and give up its last outside reference, so it
  // holds itself until the result is known.
  addRef();
  // Down to the deepest visible, enabled view under the point.
  UView* deepest = this;
  bool takesRight = (getFlags() & kRightClicks) != 0;
  UPoint local(point);
  for (bool descended = true; descended;) {
    descended = false;
    // Runs backwards because sub-views are kept in drawing order, so the last one lies on top.
    // After each match the point is converted to that view's coordinates and the search goes on
    // inside it, until no sub-view contains the point.
    for (int i = deepest->getSubViewCount(); i-- > 0;) {
      UView* sub = deepest->getSubView(i);
      if (!(sub->getFlags() & kVisible) || !sub->isEnabled() ||
          !sub->getFrameRect().containsPoint(local))
        continue;
      sub->parentToLocal(local);
      deepest = sub;
      takesRight = takesRight || (sub->getFlags() & kRightClicks) != 0;
      descended = true;
      break;
    }
  }
  CmHold holdDeepest(deepest);  // through the controller's answer and the menu
  // Three takers are tried in turn: the view tree, if the window or a view on the path wants right
  // clicks; then the controller, which must answer exactly 1; and last the context menu service.
  // The first to accept ends the search.
  bool taken = takesRight && UView::onMouseDown(point);
  if (!taken && controller_) {
    FMessage message("RightMouseClick");
    message.setObject("Window", this, false);
    message.setObject("MouseView", deepest, false);
    UPoint origin(0, 0);
    if (native_) {
      POINT client{0, 0};
      ClientToScreen(native_, &client);
      origin = UPoint(client.x, client.y);
    }
    message.setObject("Position", new UPoint(origin), true);
    taken = controller_->notify(message) == 1;
  }
  if (!taken && gServices.runContextMenu) taken = gServices.runContextMenu(deepest, "Popup Menu");
  release();
  return taken;
}

bool postCloseWindow(CmObject* target) {
  FMessenger* messenger = FMessenger::instance();
  if (!target || !messenger) return false;
  // Posted rather than sent, so the target does not close while its own code is still on the call
  // stack. The true returned means only that the message was queued; the target may still refuse
  // to close.
  messenger->postMessage(target, new FMessage("closeWindow"));
  return true;
}

bool closeDialogOrPopup(UWindow* window) {
  if (!window) return false;
  if (window->isKindOf("UModalDialog")) {
    UValue choice;
    choice.setTag(1);
    choice.setValue(1);
    // UView declares an update() with a rectangle, which hides the one inherited from CmObject.
    // The cast makes the base class's version reachable.
    static_cast<CmObject*>(window)->update(&choice, 1);
    return true;
  }
  if (window->isKindOf("UPopupWindow")) return postCloseWindow(window);
  return false;
}

UWindow* UWindow::fromNative(UNativeWindow native) {
  if (!native) return nullptr;
  // Another program's framework window carries the same mark, over its own address space.
  DWORD process = 0;
  GetWindowThreadProcessId(native, &process);
  if (process != GetCurrentProcessId()) return nullptr;
  void* mark = GetPropA(native, kWindowMark);
  if (!mark || reinterpret_cast<LONG_PTR>(mark) != GetWindowLongPtrA(native, GWLP_USERDATA)) {
    return nullptr;
  }
  return static_cast<UWindow*>(mark);
}

void UWindow::setOpacity(float opacity) {
  if (std::isnan(opacity)) opacity = 1.0f;
  // The value is remembered even where nothing can be shown, without a native window or layered
  // support, so that it can still be saved with the window's state.
  opacity_ = std::min(1.0f, std::max(0.0f, opacity));
  if (!native_ || !layeredWindowsAvailable()) return;
  // Full opacity takes the layered style off instead of setting an alpha of 255, so an opaque
  // window is drawn the ordinary way. Below that the fraction is cut off: 0.5 gives 127.5 and so
  // an alpha of 127.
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
    // The first command reads 100 % and each following one 10 less, so the third gives 100 - 2 *
    // 10 = 80 %. doOpacityCommand() does the same sum in tenths, (10 - 2) / 10 = 0.8, and the two
    // must change together.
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

// The window interface ----------------------------------------------------------------------

// {3E11547F-8AA4-404F-BBCA-F854D6E2D081}
const FUID IWindow::kInterfaceId(0x3E11547F, 0x8AA4404F, 0xBBCAF854, 0xD6E2D081);

FResult UWindow::queryInterface(const FUID& id, void** object) {
  if (id == IWindow::kInterfaceId) {
    // The interface object is a member of the window and has no life of its own, so the reference
    // is counted on the window itself.
    addRef();
    *object = static_cast<IWindow*>(&interface_);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

UWindow* UWindow::fromInterface(FUnknown* unknown) {
  void* object = nullptr;
  if (!unknown || unknown->queryInterface(FUID(), &object) != kResultOk || !object) return nullptr;
  auto* cm = static_cast<CmObject*>(object);
  return cm->isKindOf("UWindow") ? static_cast<UWindow*>(cm) : nullptr;
}

FResult UWindow::Interface::queryInterface(const FUID& id, void** object) {
  return owner().queryInterface(id, object);
}

FResult UWindow::Interface::addToDesktop() {
  UWindow& window = owner();
  UDesktop& desktop = UDesktop::get();
  if (&window == &desktop) return kResultFalse;
  if (!desktop.getPlaneView(window.plane_)->containsView(&window)) {
    desktop.add(&window, window.plane_);
    // Notes that the desktop lists the window although it was never opened; the destructor relies
    // on this to take it out again.
    window.filed_ = true;
  }
  return kResultOk;
}

FResult UWindow::Interface::setParentWindow(FUnknown* parent) {
  UWindow* window = fromInterface(parent);
  if (!window || window == &owner()) return kResultFalse;
  window->addChildWindow(&owner());
  return kResultOk;
}

FResult UWindow::Interface::show(bool on) {
  return (on ? owner().open() : owner().hide()) ? kResultOk : kResultFalse;
}

// Kind 0 goes back to normal, 1 minimizes and 2 maximizes; other numbers are refused. Kind 0
// undoes one state per call and looks at maximized first.
FResult UWindow::Interface::windowState(int32_t kind) {
  UWindow& window = owner();
  switch (kind) {
    case 0:
      if (window.isMaximized()) window.maximize(false);
      else if (window.isMinimized()) window.minimize(false);
      return kResultOk;
    case 1:
      window.minimize(true);
      return kResultOk;
    case 2:
      window.maximize(true);
      return kResultOk;
    default:
      return kResultFalse;
  }
}

FResult UWindow::Interface::toFront() {
  owner().toFront();
  return kResultOk;
}

const char* UWindow::Interface::getTitle() { return owner().getName().text(); }

FResult UWindow::Interface::setTitle(const char* title) {
  owner().setName(title);
  return kResultOk;
}

FResult UWindow::Interface::requestClose() {
  return owner().requestClose() ? kResultOk : kResultFalse;
}

FResult UWindow::Interface::redraw(bool now) {
  UWindow& window = owner();
  if (window.native_) InvalidateRect(window.native_, nullptr, TRUE);
  // With now false the window is only marked, and it is repainted when its next WM_PAINT arrives.
  window.paint(now);
  return kResultOk;
}

FResult UWindow::Interface::addCloseListener(UWindowCloseListener* listener) {
  owner().addCloseListener(listener);
  return kResultOk;
}

FResult UWindow::Interface::removeCloseListener(UWindowCloseListener* listener) {
  owner().removeCloseListener(listener);
  return kResultOk;
}

IValue* UWindow::Interface::getControllerValue(const char* name) {
  auto* handler = dynamic_cast<UHandlerBase*>(owner().controller_);
  // Null comes back in three cases: the controller is not a UHandlerBase, the name is null, or the
  // handler knows no value by that name.
  UValue* value = handler && name ? handler->findValue(name) : nullptr;
  return value ? getValueInterface(value) : nullptr;
}
