/*
 * Keeps a native Win32 child window in step with a view and builds the push button on top of it.
 * The native window exists only between attachedToWindow and detachedFromWindow; at other times
 * native_ is null, so the methods test it and otherwise just update the view's own state. Moves
 * and resizes pass through placeNative, and key messages reach the controller before the native
 * button. A click or key press ends in press, which writes the value. registerTextButton installs
 * the creator and the owner-drawn look, so it has to run before either is needed.
 */
#include "framework/controls/DialogControl.h"

#include <windows.h>

#include "framework/base/MetaClass.h"
#include "framework/controls/TextMeasure.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace {

// The procedure the native buttons had before buttonProc replaced it. It is taken from the first
// button created and shared by all later ones, which are of the same "BUTTON" class.
WNDPROC gButtonProc = nullptr;

const UScheme& schemeOf(const UView& view) { return schemeOrPlain(&view); }

LRESULT CALLBACK buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
    UController* controller = UController::get();
    // A key the controller handles stops here, so the native button does not react to it as well.
    if (controller && controller->preDispatchKeyMessage(window, message, wParam, lParam)) return 0;
  }
  // gButtonProc is still null until the first button has stored it; messages that come before then
  // go to the default procedure.
  return gButtonProc ? CallWindowProcA(gButtonProc, window, message, wParam, lParam)
                     : DefWindowProcA(window, message, wParam, lParam);
}

// An owner-drawn push button: the scheme's button over the bounds with the title.
bool drawOwnerButton(UView* view, const void* data) {
  // Checked before the static cast below; other views are declined with false.
  if (!view->isKindOf("UTextButton")) return false;
  const auto& item = *static_cast<const DRAWITEMSTRUCT*>(data);
  auto* button = static_cast<UTextButton*>(view);
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  UScheme& scheme = const_cast<UScheme&>(schemeOf(*view));
  auto* device = new UPhysicalDrawDevice(item.hDC);
  // Only the size of the item is used, with the origin at 0,0: an item from 10,10 to 90,34 gives
  // bounds of 80 by 24.
  URect bounds(0, 0, item.rcItem.right - item.rcItem.left, item.rcItem.bottom - item.rcItem.top);
  // Drawn with the scheme's brushes, pens and font on the item's context.
  UFont font(scheme.getFont(0));
  if (disabled) font.setColor(scheme.getBrushColor(21));
  device->setBrush(scheme.getBrush(selected ? 15 : 17));
  device->fillRect(bounds);
  device->setPen(scheme.getPen(selected ? 7 : 8));
  device->frameRect(bounds);
  device->setFont(font);
  URect text(bounds);
  // The pressed look moves the title one pixel right and down; the focus rectangle below moves
  // with it.
  if (selected) text.offset(1, 1);
  device->drawStringInRect(view->getName().text(), text, 0, 0);
  // Drawn after the normal frame so that it covers it. A disabled button does not show that it is
  // the default.
  if (!disabled && button->isDefaultButton()) {
    device->setPen(scheme.getPen(6));
    device->frameRect(bounds);
  }
  if (item.itemState & ODS_FOCUS) {
    // Inset by 4 on each side: bounds of 80 by 24 give 4,4,76,20, and 5,5,77,21 while pressed, the
    // same size shifted by one.
    RECT focus{bounds.left + 4, bounds.top + 4, bounds.right - 4, bounds.bottom - 4};
    if (selected) focus = RECT{bounds.left + 5, bounds.top + 5, bounds.right - 3, bounds.bottom - 3};
    DrawFocusRect(item.hDC, &focus);
  }
  device->release();
  return true;
}

UView* createTextButton(int, const URect& rect, int style, CmObject* value, const char* title) {
  // An object of another class counts as no value, and the control's constructor then makes a
  // default 0..100 one.
  UValue* bound = value && value->isKindOf("UValue") ? static_cast<UValue*>(value) : nullptr;
  return new UTextButton(rect, uint32_t(style), bound, title);
}
}  // namespace

void registerTextButton() {
  UScheme::setStandardControlCreator(kTextButtonControl, &createTextButton);
  // Read, changed in one entry and written back, so the other window services stay as they were.
  UWindowServices services = UWindow::getServices();
  services.drawOwnerButton = &drawOwnerButton;
  UWindow::setServices(services);
}

// ---- UDialogControl ----

CM_REGISTER_CLASS(UDialogControl, UControl, 0);

int UDialogControl::invalidateRect(const URect& /*rect*/) {
  // The whole native window is invalidated, whatever part was asked for.
  if (native_) InvalidateRect(native_, nullptr, TRUE);
  return 1;
}

void UDialogControl::focusGained() {
  // A control with a disabled value does not pull the system focus to its native window.
  if (native_ && (!getValue() || getValue()->isEnabled())) SetFocus(native_);
}

void UDialogControl::focusLost() {
  if (native_) SetFocus(GetForegroundWindow());
}

void UDialogControl::setName(const char* text) {
  UControl::setName(text);
  if (native_) SetWindowTextA(native_, text ? text : "");
}

bool UDialogControl::moved() {
  // The flag is true although only the position changed: placeNative calls MoveWindow only when it
  // is set, and would otherwise leave the native window at its old place.
  placeNative(true);
  return UControl::moved();
}

void UDialogControl::resizeSubViews(const URect& oldBounds) {
  UControl::resizeSubViews(oldBounds);
  placeNative(oldBounds.getWidth() != getWidth() || oldBounds.getHeight() != getHeight());
}

void UDialogControl::placeNative(bool sizeChanged) {
  if (!native_) return;
  if (sizeChanged) {
    UPoint offset;
    // A child window is placed relative to its parent's client area, so the view's offset within
    // the window is needed, not its frame in the parent view.
    getWindowOffset(offset);
    const bool visible = IsWindowVisible(native_) != 0;
    MoveWindow(native_, offset.x, offset.y, getWidth(), getHeight(), visible);
    UWindow* window = getWindow();
    if (visible && window && (window->getStateFlags() & 0x2)) {
      UController* controller = UController::get();
      if (controller && controller->getOSVersionCode() >= 6) {
        InvalidateRect(native_, nullptr, TRUE);
        // Paints the moved child at once instead of waiting for the next WM_PAINT, unless the
        // window has its painting suspended.
        if (!window->isPaintSuspended()) UpdateWindow(native_);
      }
    }
  }
  URect visibleRect;
  const bool empty = !getVisibleRect(visibleRect) || visibleRect.isEmpty();
  // The two sides are equal exactly when the state is wrong: nothing to see but shown, or
  // something to see but hidden. In the other cases no call is made. SW_SHOWNA shows the window
  // without activating it.
  if (empty == (IsWindowVisible(native_) != 0)) ShowWindow(native_, empty ? SW_HIDE : SW_SHOWNA);
}

void UDialogControl::setControlEnabled(bool enabled) {
  UControl::setControlEnabled(enabled);
  if (native_) EnableWindow(native_, enabled);
}

void UDialogControl::activateBaseView() {
  for (UView* up = getParent(); up; up = up->getParent()) {
    // The walk goes on past a base view whose window has no native handle yet, and does nothing if
    // no ancestor qualifies.
    if (!up->isKindOf("UBaseView")) continue;
    UWindow* window = up->getWindow();
    if (window && window->getNativeWindow()) {
      up->setActive(true);
      return;
    }
  }
}

// ---- UTextButton ----

CM_REGISTER_CLASS(UTextButton, UDialogControl, 0);

UTextButton::UTextButton() { setFocusable(true); }

UTextButton::UTextButton(const URect& frame, uint32_t buttonFlags, UValue* value, const char* title)
    : UDialogControl(frame, title, value), buttonFlags_(buttonFlags) {
  setAlwaysResizeSubViews(true);
  setFocusable(true);
  // An empty frame takes the scheme's standard button size, metric 2 wide and metric 1 high.
  if (frame.isEmpty()) {
    const UScheme& scheme = schemeOf(*this);
    setFrameRect(URect(0, 0, scheme.getMetric(2), scheme.getMetric(1)), false);
  }
}

// The native window and font are not copied: they stay null in the copy, which creates its own
// when attached. Shared handles would be destroyed twice.
UTextButton::UTextButton(const UTextButton& other)
    : UDialogControl(other), default_(other.default_), buttonFlags_(other.buttonFlags_),
      active_(other.active_) {}

UTextButton::~UTextButton() {
  if (native_) DestroyWindow(native_);
  if (font_) DeleteObject(static_cast<HGDIOBJ>(font_));
}

void UTextButton::update(CmObject* sender, int32_t hint) {
  if (sender != getValue()) return;
  // Handled by the base class, which puts a default value in place. For a change only the enabled
  // state matters, as the number itself has no look on a button.
  if (hint == UValue::kHintDestroyed) {
    UControl::update(sender, hint);
    return;
  }
  if (hint == UValue::kHintChanged && native_) setControlEnabled(getValue()->isEnabled());
}

bool UTextButton::setActive(bool state) {
  active_ = state;
  return UDialogControl::setActive(state);
}

bool UTextButton::press() {
  UValue* value = getValue();
  if (!value) return false;
  // A press on a disabled button counts as handled, but leaves the value alone.
  if (!value->isEnabled()) return true;
  value->setValueUpdating(value->getMax(), true);
  return true;
}

bool UTextButton::onMouseDown(const UPoint& /*point*/) { return press(); }

bool UTextButton::onKeyDown(const UKeyCode& key) { return key.keyCode == 4 && press(); }

void UTextButton::focusGained() {
  UWindow* window = getWindow();
  if ((buttonFlags_ & kDefaultOnFocus) && window && window->isKindOf("UModalDialog")) {
    // The cast goes sideways from the window to an interface that UWindow itself does not show, so
    // it has to be dynamic; it gives null if the window lacks it.
    if (auto* host = dynamic_cast<UDefaultButtonHost*>(window)) host->setDefaultButton(this);
  }
  UDialogControl::focusGained();
}

bool UTextButton::setFrameRect(const URect& rect, bool redraw) {
  return UDialogControl::setFrameRect(rect, redraw);
}

void UTextButton::fitToSubViews(int32_t, int32_t) {
  if (getName().isEmpty()) return;
  // Measured with font 1, the one the native button gets in attachedToWindow. The result only ever
  // widens the button.
  const int32_t needed = measureTextWidth(schemeOf(*this).getFont(1), getName().text()) + 25;
  URect r(getFrameRect());
  if (r.getWidth() >= needed) return;
  const uint32_t attach = getAttachment() & (kAttachLeft | kAttachRight);
  if (attach == kAttachLeft) {
    r.right = r.left + needed;
  } else if (attach == kAttachRight) {
    r.left = r.right - needed;
  } else {
    // Attached to both sides or to neither, the button grows around its centre. With 80 wide and
    // 120 needed, the left edge moves out by 20 and the right edge by 20; an odd pixel goes to the
    // right.
    const int32_t grow = needed - r.getWidth();
    r.left -= grow / 2;
    r.right = r.left + needed;
  }
  if (UView* parent = getParent())
    parent->setSubViewFrame(this, r, true);
  else
    setFrameRect(r, false);
}

bool UTextButton::attachedToWindow(UView* parent) {
  UWindow* window = getWindow();
  if (!native_ && window && window->getNativeWindow()) {
    UPoint offset;
    getWindowOffset(offset);
    DWORD style = WS_CHILD | WS_VISIBLE | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    // Replaces the style instead of adding to it, because BS_OWNERDRAW is a button type of its own
    // and cannot be combined with the push button types.
    if (buttonFlags_ & kOwnerDrawn) style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
    UController* controller = UController::get();
    native_ = CreateWindowExA(0, "BUTTON", getName().text(), style, offset.x, offset.y, getWidth(),
                              getHeight(), window->getNativeWindow(), nullptr,
                              controller ? controller->getInstance() : GetModuleHandleA(nullptr), nullptr);
    if (native_) {
      // Marked as the framework's, so that the window procedure finds this control.
      UWindow::bindNativeControl(native_, this);
      WNDPROC previous = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(native_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buttonProc)));
      if (!gButtonProc) gButtonProc = previous;
      // WM_SETFONT does not pass ownership, so the button keeps the font in font_ and deletes it
      // after the native window is gone.
      font_ = schemeOf(*this).getFont(1).createNativeFont();
      SendMessageA(native_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
      if (getValue() && !getValue()->isEnabled()) {
        EnableWindow(native_, FALSE);
        setFocusable(false);
      }
    }
  }
  return UDialogControl::attachedToWindow(parent);
}

bool UTextButton::detachedFromWindow(UView* parent) {
  if (native_) {
    // The binding goes first, so that messages sent during destruction no longer find this
    // control. Clearing native_ lets a later attach create a new window.
    UWindow::bindNativeControl(native_, nullptr);
    DestroyWindow(native_);
    native_ = nullptr;
  }
  if (font_) DeleteObject(static_cast<HGDIOBJ>(font_));
  font_ = nullptr;
  return UDialogControl::detachedFromWindow(parent);
}

void UTextButton::setDefaultButton(bool on) {
  default_ = on;
  // Without a native window, default_ is enough: attachedToWindow picks the style from it. An
  // owner-drawn button needs only a repaint, since its drawing asks isDefaultButton.
  if (!native_ || (buttonFlags_ & kOwnerDrawn)) {
    if (native_) InvalidateRect(native_, nullptr, TRUE);
    return;
  }
  if (on) {
    SendMessageA(native_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  } else {
    LONG_PTR style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
    // The whole style word is overwritten below, so the disabled bit must be carried over or the
    // button would take input again.
    if (!IsWindowEnabled(native_)) style |= WS_DISABLED;
    SetWindowLongPtrA(native_, GWL_STYLE, style);
  }
  InvalidateRect(native_, nullptr, TRUE);
  UpdateWindow(native_);
}

void UTextButton::setControlEnabled(bool enabled) {
  UDialogControl::setControlEnabled(enabled);
  // Keeps a disabled button from taking the focus. A change of the value comes here too, through
  // update.
  setFocusable(enabled);
}
