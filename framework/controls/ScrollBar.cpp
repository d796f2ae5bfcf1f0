/*
 * Shows a value as a native Windows scroll bar and turns scrolling back into changes of that
 * value. synchronize carries the value's range, page and position to the native control, and
 * update calls it when the value changes. In the other direction, onScroll handles the native
 * scroll codes and notify handles the wheel; both set the value and leave the native control to
 * follow. The native window exists only while the view is attached to a window that has one
 * itself, so synchronize does nothing without it.
 */
#include "framework/controls/ScrollBar.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/ScrollValue.h"

CM_REGISTER_CLASS(UScrollBar, UDialogControl, 0);

namespace {

UScrollValue* scrollValueOf(UValue* value) {
  return value && value->isKindOf("UScrollValue") ? static_cast<UScrollValue*>(value) : nullptr;
}

// A new scroll value for a bar given none; the bar's reference is the only one.
UValue* ownValueOr(UValue* value) { return value ? value : new UScrollValue(); }

// The scheme decides the thickness, so the caller's width for a vertical bar, or height for a
// horizontal one, is replaced; the length is kept.
URect barFrame(URect frame, bool vertical) {
  const int32_t thickness = schemeOrPlain(nullptr).getMetric(6);
  if (vertical)
    frame.right = frame.left + thickness;
  else
    frame.bottom = frame.top + thickness;
  return frame;
}

// The lowest style bit selects a vertical bar. An object that is not a UValue counts as none, and
// the constructor then makes a scroll value.
UView* createScrollBar(int, const URect& rect, int style, CmObject* value, const char*) {
  UValue* bound = value && value->isKindOf("UValue") ? static_cast<UValue*>(value) : nullptr;
  return new UScrollBar(rect, int16_t(style & 1), bound);
}

}  // namespace

void registerScrollBar() { UScheme::setStandardControlCreator(kScrollBarControl, &createScrollBar); }

UScrollBar::UScrollBar(const URect& frame, int16_t vertical, UValue* value)
    : UDialogControl(barFrame(frame, vertical != 0), nullptr, ownValueOr(value)),
      vertical_(vertical) {
  if (!value) getValue()->release();  // the control took its own
}

UScrollBar::UScrollBar(const UScrollBar& other) : UDialogControl(other), vertical_(other.vertical_) {}

UScrollBar::~UScrollBar() { destroyNative(); }

// Plain values carry no steps or page size, so this and the next two getters fall back to fixed
// numbers for them.
int32_t UScrollBar::getPageStep() const {
  UScrollValue* scroll = scrollValueOf(getValue());
  return scroll ? scroll->getPageStep() : 5;
}

int32_t UScrollBar::getLineStep() const {
  UScrollValue* scroll = scrollValueOf(getValue());
  return scroll ? scroll->getLineStep() : 1;
}

int32_t UScrollBar::getPageSize() const {
  UScrollValue* scroll = scrollValueOf(getValue());
  return scroll ? scroll->getPageSize() : 1;
}

void UScrollBar::synchronize() {
  if (!native_) return;
  UValue* value = getValue();
  // The bar cannot show a page below 1 (a page size never set is -1), nor one that takes its
  // end past the integer limit.
  const int64_t page =
      std::min<int64_t>(std::max(getPageSize(), 1), int64_t(INT32_MAX) - value->getMax() + 1);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = value->getMin();
  // Windows stops the thumb at nMax - nPage + 1, so the end is extended by page - 1. For values 0
  // to 100 and a page of 10, nMax is 109 and the thumb still reaches 100.
  info.nMax = int(value->getMax() + page - 1);
  info.nPage = UINT(page);
  info.nPos = value->getValue();
  SetScrollInfo(native_, SB_CTL, &info, FALSE);
  // Subtracted in 64 bits, since a range across most of the integers would overflow 32.
  const bool enabled = int64_t(value->getMax()) - value->getMin() > 0;
  EnableScrollBar(native_, SB_CTL, enabled ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
  if (enabled) EnableWindow(native_, TRUE);
  InvalidateRect(native_, nullptr, FALSE);
  UpdateWindow(native_);
}

void UScrollBar::update(CmObject* sender, int32_t hint) {
  // The value is going away, so synchronize must not read from it here.
  if (hint == UValue::kHintDestroyed) {
    onValueChanged(sender, hint);
    return;
  }
  synchronize();
}

bool UScrollBar::attachedToWindow(UView* parent) {
  UWindow* window = getWindow();
  if (!window || !window->getNativeWindow()) return UDialogControl::attachedToWindow(parent);
  // A bar that already has its native control keeps it, so attaching again does not create a
  // second one.
  if (!native_) {
    UPoint offset;
    getWindowOffset(offset);
    UController* controller = UController::get();
    native_ = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | (vertical_ ? SBS_VERT : 0),
                              offset.x, offset.y, getWidth(), getHeight(), window->getNativeWindow(),
                              nullptr,
                              controller && controller->getInstance() ? controller->getInstance()
                                                                      : GetModuleHandleA(nullptr),
                              nullptr);
    if (native_) {
      UWindow::bindNativeControl(native_, this);
      synchronize();
    }
  }
  UDialogControl::attachedToWindow(parent);
  return true;
}

// Unbinds first, because DestroyWindow sends messages before it returns and they must not reach
// this view. Clearing native_ lets the destructor call this again after a detach.
void UScrollBar::destroyNative() {
  if (!native_) return;
  UWindow::bindNativeControl(native_, nullptr);
  DestroyWindow(native_);
  native_ = nullptr;
}

bool UScrollBar::detachedFromWindow(UView* parent) {
  destroyNative();
  return UDialogControl::detachedFromWindow(parent);
}

// The first code of a gesture activates the view and tells the window that scrolling begins;
// kScrolling holds that back for later codes until SB_ENDSCROLL clears it and sends ScrollDone.
void UScrollBar::onScroll(int code, int /*position*/) {
  UWindow* window = getWindow();
  if (!window) return;
  if (!(getFlags() & kScrolling)) {
    activateBaseView();
    FMessage begin(vertical_ ? "VerticalScroll" : "HorizontalScroll");
    static_cast<CmObject*>(window)->notify(begin);
    setFlag(kScrolling, true);
  }
  UValue* value = getValue();
  const int32_t v = value->getValue();
  // Steps are added in 64 bits, so a value near the integer limits is clamped below instead of
  // wrapping round.
  int64_t n = v;
  switch (code) {
    case SB_LINEUP: n = int64_t(v) - getLineStep(); break;
    case SB_LINEDOWN: n = int64_t(v) + getLineStep(); break;
    case SB_PAGEUP: n = int64_t(v) - getPageStep(); break;
    case SB_PAGEDOWN: n = int64_t(v) + getPageStep(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // The position that comes with a scroll message has only 16 bits, so the full one is asked
      // of the control. If that fails, n keeps the current value and nothing changes.
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_TRACKPOS;
      if (native_ && GetScrollInfo(native_, SB_CTL, &info)) n = info.nTrackPos;
      break;
    }
    case SB_TOP: n = getMinimum(); break;
    case SB_BOTTOM: n = getMaximum(); break;
    case SB_ENDSCROLL: {
      setFlag(kScrolling, false);
      FMessage done("ScrollDone");
      static_cast<CmObject*>(window)->notify(done);
      return;
    }
    default: break;
  }
  n = std::min<int64_t>(std::max<int64_t>(n, getMinimum()), getMaximum());
  if (n != v) value->setValueUpdating(int32_t(n), true);
}

int UScrollBar::notify(FMessage& message) {
  if (!message.isName("Wheel")) return UControl::notify(message);
  const int64_t axis = message.getInt64("Axis");
  if ((vertical_ && axis == 2) || (!vertical_ && axis == 1)) return 1;
  UValue* value = getValue();
  if (!value->isEnabled() || value->getStyle() == UValue::kSwitch) return 1;
  int64_t d = message.getInt64("Distance");
  // The two sign changes cancel out for a vertical bar on a reversed value.
  if (value->getStyle() == UValue::kReversed) d = -d;
  // A turn towards the user scrolls down.
  if (vertical_) d = -d;
  // Short ranges move one step per message, whatever the distance, as one percent of them could be
  // less than a whole step.
  if (int64_t(value->getMax()) - value->getMin() <= 149) {
    if (d < 0)
      value->decrement();
    else
      value->increment();
    return 1;
  }
  // Each unit of distance moves one percent of the range: on a vertical bar from 0 to 1000
  // standing at 500, a distance of 3 leads to about 470.
  float n = value->getNormalized() + float(d) * 0.01f;
  n = std::min(std::max(n, 0.0f), 1.0f);
  value->setNormalized(n);
  value->setValueUpdating(value->getValue(), true);
  return 1;
}
