/*
 * Paints a value as a picture, either as one frame of a vertical strip or as a scale with a lit
 * part, an unlit rest and a peak mark. Value changes reach update(rect), which draws at once, or
 * leaves the work to a repaint when the view is suspended or the pictures do not cover what lies
 * beneath. Drawing takes its rectangles from small geometry methods that work from the current
 * value, so no position is stored. Bitmaps are held by reference count, while the peak value is
 * watched through its dependents list. Dragging runs the other way, from mouse position to value.
 */
#include "framework/lists/BitmapDisplay.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/controls/Knob.h"
#include "framework/controls/UpDownBox.h"
#include "framework/io/Message.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UBitmapDisplay, UControl, 0);
CM_REGISTER_CLASS(UBitmapScale, UControl, 0);

namespace bitmap_display {

void hold(UBitmap* bitmap) {
  if (bitmap) bitmap->addRef();
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void dropBitmap(UBitmap*& bitmap) {
  if (bitmap) bitmap->release();
  bitmap = nullptr;
}

// Nothing when hidden; only invalidation while painting is suspended.
template <typename Redraw>
bool redrawRect(UView& view, const URect& rect, Redraw redraw) {
  // The result tells whether anything was drawn or scheduled; a hidden view reports false.
  if (!view.isVisible()) return false;
  if (view.isPaintSuspended()) {
    view.invalidateRect(rect);
    return true;
  }
  return redraw();
}

}  // namespace bitmap_display


// ---- UBitmapDisplay ----

UBitmapDisplay::UBitmapDisplay(const URect& frame, UValue* value, UBitmap* bitmap, uint32_t style)
    : UControl(frame, "", value), bitmap_(bitmap), style_(style) {
  bitmap_display::hold(bitmap_);
}

UBitmapDisplay::UBitmapDisplay(const UBitmapDisplay& other)
    : UControl(other), bitmap_(other.bitmap_), style_(other.style_) {
  // The copy shares the bitmap and needs a reference of its own, since both destructors release
  // it.
  bitmap_display::hold(bitmap_);
}

UBitmapDisplay::~UBitmapDisplay() { bitmap_display::dropBitmap(bitmap_); }

URect UBitmapDisplay::getSourceRect() const {
  UValue* value = getValue();
  if (!bitmap_ || !value) return URect();
  // A range of a single step (or a broken one) gives one frame.
  const int64_t frames = std::max<int64_t>(1, int64_t(value->getMax()) - value->getMin() + 1);
  const int64_t frameHeight = bitmap_->getHeight() / frames;
  const int64_t top = frameHeight * (int64_t(value->getValue()) - value->getMin());
  // The rectangle has the size of the control, not of the frame, so the two heights should match
  // to show exactly one frame.
  return URect(0, int32_t(top), getWidth(), int32_t(top + getHeight()));
}

bool UBitmapDisplay::draw(const URect& /*updateRect*/) {
  UValue* value = getValue();
  if (!bitmap_ || !value) return true;
  const bool disabled = !value->isEnabled();
  // Hiding wins over the disabled look when both style bits are set.
  if (disabled && (style_ & kHideDisabled)) return true;
  UDrawPort port(this);
  port.drawBitmap(bitmap_, getSourceRect(), URect(0, 0, getWidth(), getHeight()),
                  disabled && (style_ & kDisabledLook) ? kDisabledDrawMode : kDrawMode);
  return true;
}

bool UBitmapDisplay::update(const URect& rect) {
  return bitmap_display::redrawRect(*this, rect, [&] {
    // A keyed picture lets the parent show through: the parent repaints beneath it.
    if (bitmap_ && !bitmap_->hasKeyColor()) return draw(rect);
    invalidateRect(rect);
    return true;
  });
}

// ---- UBitmapScale ----

UBitmapScale::UBitmapScale(const URect& frame, UValue* value, uint32_t style, UBitmap* lit,
                           UBitmap* unlit, const UPoint& unlitOffset)
    : UBitmapScale(frame, value, nullptr, style, lit, unlit, unlitOffset) {}

UBitmapScale::UBitmapScale(const URect& frame, UValue* value, UValue* peak, uint32_t style,
                           UBitmap* lit, UBitmap* unlit, const UPoint& unlitOffset)
    : UControl(frame, "", value), lit_(lit), unlit_(unlit), unlitOffset_(unlitOffset), style_(style) {
  bitmap_display::hold(lit_);
  bitmap_display::hold(unlit_);
  // Goes through the setter so that the scale is also registered with the peak value and hears of
  // its changes.
  setPeakValue(peak);
}

UBitmapScale::UBitmapScale(const UBitmapScale& other)
    : UControl(other),
      step_(other.step_),
      lit_(other.lit_),
      unlit_(other.unlit_),
      unlitOffset_(other.unlitOffset_),
      style_(other.style_) {
  bitmap_display::hold(lit_);
  bitmap_display::hold(unlit_);
  // peak_ is left out of the initializer list on purpose: the setter would take a copied pointer
  // for an old value and remove a registration this object never made.
  setPeakValue(other.peak_);
}

UBitmapScale::~UBitmapScale() {
  // Unregisters first, so the peak value cannot notify a scale that is already gone.
  setPeakValue(nullptr);
  bitmap_display::dropBitmap(lit_);
  bitmap_display::dropBitmap(unlit_);
}

void UBitmapScale::setPeakValue(UValue* value) {
  if (peak_) peak_->removeDependent(this);
  peak_ = value;
  if (peak_) peak_->addDependent(this);
}

float UBitmapScale::getNormalizedValue() const {
  return getValue() ? getValue()->getNormalized() : 0.0f;
}

float UBitmapScale::getNormalizedPeak() const { return peak_ ? peak_->getNormalized() : 0.0f; }

// The base class sees every notification first; what follows reacts to the peak value alone. A
// change repaints the whole control, since the old mark must disappear as well as the new one
// appear.
void UBitmapScale::update(CmObject* sender, int32_t hint) {
  UControl::update(sender, hint);
  if (!peak_ || sender != peak_) return;
  if (hint == UValue::kHintChanged) {
    URect all;
    getSizeRect(all);
    update(all);
  } else if (hint == UValue::kHintDestroyed) {
    // Forgets the dying value, so later drawing no longer reads it and the peak counts as 0.
    setPeakValue(nullptr);
  }
}

int UBitmapScale::notify(FMessage& message) {
  // Wheel messages are answered here and never reach the base class.
  if (message.isName("Wheel")) return 1;
  return UControl::notify(message);
}

// A vertical scale fills from the bottom, so its top edge moves up as the value grows; a
// horizontal one fills from the left. Lengths are measured on the lit bitmap, not on the control.
URect UBitmapScale::getLitRect() const {
  if (!lit_) return URect();
  const int32_t w = lit_->getWidth(), h = lit_->getHeight();
  URect lit(0, 0, w, h);
  if (isVertical())
    lit.top = h - roundedDown(int32_t(getNormalizedValue() * float(h)));
  else
    lit.right = roundedDown(int32_t(getNormalizedValue() * float(w)));
  return lit;
}

// Covers what the lit part leaves free, starting exactly at its edge so that the two do not
// overlap. The horizontal case runs to the width of the control, which may exceed the bitmap;
// draw() cuts it back.
URect UBitmapScale::getUnlitRect(const URect& lit) const {
  if (!lit_) return URect();
  if (isVertical()) return URect(0, 0, lit_->getWidth(), lit.top);
  return URect(lit.right, 0, getWidth(), lit_->getHeight());
}

URect UBitmapScale::getPeakRect() const {
  const float p = getNormalizedPeak();
  // Written as a negated comparison so that a NaN is rejected along with zero.
  if (!lit_ || !peak_ || !(p > 0.0f)) return URect();
  const int32_t w = lit_->getWidth(), h = lit_->getHeight();
  if (isVertical()) {
    const int32_t top = h - roundedDown(int32_t(p * float(h)));
    // The mark is one step long, and the minimum keeps it from reading past the end of the lit
    // bitmap.
    return URect(0, top, w, std::min(top + step_, h));
  }
  const int32_t left = roundedDown(int32_t(p * float(w)));
  return URect(left, 0, std::min(left + step_, w), h);
}

bool UBitmapScale::draw(const URect& /*updateRect*/) {
  if (!lit_) return true;
  UDrawPort port(this);
  const URect lit = getLitRect();
  if (!lit.isEmpty()) port.drawBitmap(lit_, lit, lit, kDrawMode);
  URect unlit = getUnlitRect(lit);
  if (unlit_) {
    // The unlit part never reads beyond the unlit bitmap.
    unlit.right = std::min(unlit.right, unlit_->getWidth());
    unlit.bottom = std::min(unlit.bottom, unlit_->getHeight());
    URect at(unlit);
    // The offset moves only the destination; the source stays where it was in the unlit bitmap.
    at.offset(unlitOffset_.x, unlitOffset_.y);
    if (!at.isEmpty()) port.drawBitmap(unlit_, unlit, at, kDrawMode);
  }
  // Drawn last, because the peak usually lies in the unlit part, which would otherwise cover it.
  const URect peak = getPeakRect();
  if (!peak.isEmpty()) port.drawBitmap(lit_, peak, peak, kDrawMode);
  return true;
}

bool UBitmapScale::update(const URect& rect) {
  return bitmap_display::redrawRect(*this, rect, [&] {
    // Without an unlit bitmap, drawing would not touch the area beyond the lit part, and a falling
    // value would leave old lit pixels there. A key color has a similar effect, so both cases
    // repaint the view instead.
    if ((!lit_ || !lit_->hasKeyColor()) && unlit_) return draw(rect);
    return repaintViewNow(*this, rect);
  });
}

// Gives the position as an offset from the minimum. With a range of 100 and an extent of 50, y =
// 10 gives 100 * 40 / 50 = 80, or 100 * 11 / 50 = 22 when reversed. A mouse outside the control
// gives offsets outside the range, so the caller must clamp.
int32_t UBitmapScale::dragTarget(const UPoint& point) const {
  const int64_t range = int64_t(getMaximum()) - getMinimum();
  const int64_t extent = isVertical() ? getHeight() : getWidth();
  if (extent <= 0) return 0;
  const bool reversed = getValue() && (getValue()->getStyle() & UValue::kReversed) != 0;
  if (isVertical())
    return int32_t(reversed ? range * (point.y + 1) / extent : range * (extent - point.y) / extent);
  // Adding one half before truncation rounds to the nearest step: with a range of 10 and an extent
  // of 50, x = 12 gives 2.9 and so 2, x = 13 gives 3.1 and so 3.
  const int64_t nearest = int64_t((double(point.x) / double(extent) * 2.0 * double(range) + 1.0) / 2.0);
  return int32_t(reversed ? range - nearest : nearest);
}

bool UBitmapScale::onMouseDown(const UPoint& /*point*/) {
  UValue* value = getValue();
  if (!value || !value->isEnabled() || !(style_ & kDraggable)) return false;
  // A scale without extent has no positions to drag through.
  if ((isVertical() ? getHeight() : getWidth()) <= 0) return true;
  const int32_t minimum = getMinimum();
  // The early returns all come before this call, so each beginEdit is matched by the endEdit after
  // the loop.
  value->beginEdit();
  int32_t last = value->getValue() - minimum;  // the last position reached without Shift
  int32_t previous = value->getValue();
  for (;;) {
    UPoint mouse;
    getMousePosition(mouse);
    const int32_t target = dragTarget(mouse);
    UController* controller = UController::get();
    const bool fine = controller && (controller->getModifiers() & 1) != 0;
    int32_t position = target;
    if (fine)
      position = last + (target - last) / 10;
    else
      last = target;
    const int32_t clamped = value->clamp(position + minimum);
    // Setting the value only on a real change spares its dependents an update for each pass in
    // which the mouse rests.
    if (clamped != previous) {
      value->setValueUpdating(clamped, true);
      previous = clamped;
    }
    // Checked at the end, so even a plain click without movement sets the value once.
    if (!keepMouseTracking(*this)) break;
  }
  value->endEdit();
  return true;
}
