/*
 * Turns presses, wheel messages and keys into a normalized value from 0 to 1, and turns that value
 * back into a handle rectangle for painting. onMouseDown picks a mode, brackets the edit and hands
 * control to a blocking loop: drag, which runs until tracking ends, or ramp, which also stops once
 * the handle reaches the pointer. computeHandleRect and valueFromPoint are the two directions of
 * one mapping, so a change to one needs its match in the other. drawn_ remembers where the handle
 * was last painted, and update compares against it to repaint just what moved.
 */
#include "framework/controls/Slider.h"

#include <cmath>

#include "framework/base/MetaClass.h"
#include "framework/controls/PopupSlider.h"
#include "framework/controls/UpDownBox.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(USlider, UControl, 0);
CM_REGISTER_CLASS(UVolumeSlider, USlider, 0);

namespace slider {

// Without a controller the result is 0, which callers read as no key held. Bit 1 slows a drag or
// ramp; bit 2 turns a touch or ramp press off the handle into a jump.
int modifiers() {
  UController* controller = UController::get();
  return controller ? controller->getModifiers() : 0;
}

// A popup handle is a square on the frame's shorter side: a 100 x 20 frame gives 20.
int32_t initialHandleSize(const URect& frame, uint32_t style) {
  if (style & USlider::kPopup) return std::min(frame.getWidth(), frame.getHeight());
  return (style & USlider::kSmallMask) ? 10 : 16;
}

// The start of a rectangle and a point's coordinate along the slider's axis.
int32_t along(const URect& r, bool vertical) { return vertical ? r.top : r.left; }
int32_t along(const UPoint& p, bool vertical) { return vertical ? p.y : p.x; }

void triangle(UDrawPort& port, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  UPolygon polygon;
  polygon.addPoint(x0, y0);
  polygon.addPoint(x1, y1);
  polygon.addPoint(x2, y2);
  port.fillPolygon(polygon);
  port.framePolygon(polygon);
}

// An object that is not a UValue is treated like null, so the constructor falls back to a value of
// its own instead of a bad cast.
UView* createSlider(int, const URect& rect, int style, CmObject* value, const char*) {
  UValue* bound = value && value->isKindOf("UValue") ? static_cast<UValue*>(value) : nullptr;
  return new USlider(rect, uint32_t(style), bound);
}

}  // namespace slider

void registerSliderControl() { UScheme::setStandardControlCreator(kSliderControl, &slider::createSlider); }

USlider::USlider() = default;

USlider::USlider(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum)
    : UControl(frame, "", value, minimum, maximum), style_(style) {
  init();
}

USlider::USlider(const URect& frame, uint32_t style, UValue* value)
    : UControl(frame, "", value), style_(style) {
  init();
}

USlider::USlider(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum,
                 int32_t defaultValue)
    : UControl(frame, "", value, minimum, maximum, defaultValue), style_(style) {
  init();
}

// init is not run here: it would replace a size given through setHandleSize with the style's
// default.
USlider::USlider(const USlider& other)
    : UControl(other), style_(other.style_), handleSize_(other.handleSize_), drawn_(other.drawn_) {}

UVolumeSlider::UVolumeSlider() : USlider(URect(), kStyle, nullptr) {}

UVolumeSlider::UVolumeSlider(const URect& frame, UValue* value) : USlider(frame, kStyle, value) {}

// Needs style_ and the frame to be set already, so each constructor calls it from its body. During
// construction the resetBounds call reaches USlider's version, not an override in a derived class.
void USlider::init() {
  handleSize_ = slider::initialHandleSize(getFrameRect(), style_);
  resetBounds();
}

// The small reversed styles win outright. kNoReverse blocks just the reversal asked for by the
// value, so kVerticalSmallReversed with kNoReverse is still reversed.
bool USlider::isReversed() const {
  if (isVertical() ? (style_ & kVerticalSmallReversed) : (style_ & kHorizontalSmallReversed)) return true;
  return !(style_ & kNoReverse) && getValue()->getStyle() == UValue::kReversed;
}

bool USlider::isSmallRamp() const {
  return (style_ & kRamp) && (style_ & (kVerticalSmall | kVerticalSmallReversed | kHorizontalSmall));
}

// A border takes 2 pixels on each side: a 100 x 20 frame leaves bounds of (2, 2, 98, 18), and
// handle travel is then measured in that smaller area.
void USlider::resetBounds() {
  const int32_t b = (style_ & kBorder) ? 2 : 0;
  const URect& f = getFrameRect();
  setBounds(URect(b, b, f.getWidth() - b, f.getHeight() - b));
}

// Seeds drawn_ so that the first draw and update have a position to work from; -1 marks that no
// handle is on screen.
bool USlider::attachedToWindow(UView* parent) {
  drawn_ = getValue()->isEnabled() ? getValue()->getNormalized() : -1.0f;
  return UControl::attachedToWindow(parent);
}

// A horizontal slider turns wheel axis 2 into axis 1 before onWheel sees it. The replacement
// message carries just Distance and Axis, so other fields of the original are dropped.
int USlider::notify(FMessage& message) {
  if (!isVertical() && message.isName("Wheel") && message.getInt64("Axis") == 2) {
    FMessage wheel("Wheel");
    wheel.setInt64("Distance", message.getInt64("Distance"));
    wheel.setInt64("Axis", 1);
    return onWheel(wheel);
  }
  return onWheel(message);
}

// Geometry ------------------------------------------------------------------------------------

void USlider::computeHandleRect(URect& out, float position, int32_t* travel) const {
  // The travel is the length left after the handle and, on a small ramp, 12 pixels at each end.
  // Width 200 with handle 16 gives 184, so position 0.25 puts left at 46. Vertical tracks count
  // from the bottom, so position 1 is at the top unless reversed. The travel can reach 0 or less
  // on a short track, which callers must check before dividing by it.
  const int32_t ramp = isSmallRamp() ? kRampEnd : 0;
  const bool reversed = isReversed();
  int32_t t;
  if (isVertical()) {
    t = getHeight() - handleSize_ - 2 * ramp;
    const float c = float(t) * position;
    const int32_t top = int32_t(std::floor(reversed ? c : float(t) - c)) + ramp;
    out.set(0, top, getWidth(), top + handleSize_);
  } else {
    t = getWidth() - handleSize_ - 2 * ramp;
    const float c = float(t) * position;
    const int32_t left = int32_t(std::floor(reversed ? float(t) - c : c)) + ramp;
    out.set(left, 0, left + handleSize_, getHeight());
  }
  if (travel) *travel = t;
}

float USlider::valueFromPoint(const UPoint& point, int32_t travel, bool fine, float reference,
                              int32_t grab) const {
  // Undoes computeHandleRect: with travel 184 and grab 8, x = 54 gives 46 / 184 = 0.25. The grab
  // must already include any ramp end.
  float e = isVertical() ? 1.0f - float(point.y - grab) / float(travel) : float(point.x - grab) / float(travel);
  if (isReversed()) e = 1.0f - e;
  // Applied after the reversal, so reference is a value and not a screen position. From reference
  // 0.25, a pointer at 0.35 yields 0.26.
  if (fine) e = reference + (e - reference) / 10.0f;
  if (!(e >= 0.0f)) e = 0.0f;  // NaN too
  if (e > 1.0f) e = 1.0f;
  return e;
}

// Mouse ---------------------------------------------------------------------------------------

int USlider::clickMode(const UPoint& point) const {
  // The order sets the precedence: jump beats touch, touch beats ramp, and getSliderMode is asked
  // when none of the three bits is set.
  if (style_ & kJump) return kSliderJump;
  if (style_ & kTouch) return kSliderTouch;
  if (style_ & kRamp) {
    if (!isSmallRamp()) return kSliderRamp;
    // On a small ramp, presses between the arrow areas jump, while those on the 12 pixels at
    // either end ramp.
    URect inner(0, 0, getWidth(), getHeight());
    if (isVertical())
      inner.insetEdges(0, kRampEnd, 0, kRampEnd);
    else
      inner.insetEdges(kRampEnd, 0, kRampEnd, 0);
    return inner.containsPoint(point) ? kSliderJump : kSliderRamp;
  }
  return getSliderMode();
}

// Returns true even when a disabled value ignores the press. False comes back in one case: a
// mouse-transparent slider pressed off its handle.
bool USlider::onMouseDown(const UPoint& point) {
  UValue* value = getValue();
  if (!value->isEnabled()) return true;
  if (resetOnModifierClick()) return true;
  const bool vertical = isVertical();
  if (style_ & kPopup) {
    const UPoint anchor = popupSliderAnchor(*this, !vertical);
    openPopupSlider(this, anchor, value, vertical ? 1 : 8);
    return true;
  }
  URect handle;
  int32_t travel = 0;
  computeHandleRect(handle, value->getNormalized(), &travel);
  bool onHandle = handle.containsPoint(point);
  if ((style_ & kMouseTransparent) && !onHandle) return false;
  int mode = clickMode(point);
  const bool alt = (slider::modifiers() & 2) != 0;
  // A touch slider swallows a press beside the handle. With the alt bit held it goes on to drag
  // with onHandle false, which jumps to the pointer.
  if (mode == kSliderTouch && !alt && !onHandle) return true;
  // grab is the distance from the handle's leading edge to the pointer. A handle at 46 pressed at
  // 50 gives 4, so the handle does not leap under the pointer; a press elsewhere centres the
  // handle instead.
  int32_t grab = handleSize_ / 2;
  if (onHandle)
    grab = slider::along(point, vertical) - slider::along(handle, vertical);
  else if (!vertical)
    grab = handleSize_ / 2 - 1;
  int32_t shift = 0;  // the press's distance from the handle centre in relative mode
  // Relative mode leaves the handle where it is and follows the pointer's movement. With a 16
  // pixel handle at 46, a press at 150 gives a shift of 96, so drag sees the pointer at 54, the
  // handle's centre. Setting onHandle keeps the value unchanged until the pointer moves.
  if (mode == kSliderRelative) {
    if (onHandle) {
      mode = kSliderTouch;
    } else {
      shift = slider::along(point, vertical) - slider::along(handle, vertical) - handleSize_ / 2;
      onHandle = true;
    }
  }
  // Handle positions start 12 pixels into a small ramp track while valueFromPoint counts from 0,
  // so the offset is folded into grab.
  if (isSmallRamp()) grab += kRampEnd;
  // Both loops below return normally on every path, so each beginEdit gets its endEdit.
  value->beginEdit();
  if (mode == kSliderRamp && !alt && !onHandle)
    ramp(handle, grab);
  else
    drag(onHandle, grab, shift);
  value->endEdit();
  return true;
}

// Steps the value towards the pointer while the button is held. The direction is fixed at the
// start, so a pointer that later crosses the handle ends the ramp rather than turning it round.
void USlider::ramp(const URect& pressedHandle, int32_t grab) {
  UValue* value = getValue();
  const bool vertical = isVertical();
  const bool reversed = isReversed();
  UPoint mouse;
  getMousePosition(mouse);
  // A growing position moves the handle up or right, towards a press there.
  const bool increasing = vertical ? mouse.y < pressedHandle.bottom : mouse.x >= pressedHandle.left;
  const float step = increasing ? kRampStep : -kRampStep;
  float position = value->getNormalized();
  // position follows the screen direction, growing up or right, and is flipped back when stored.
  // It is accumulated here instead of re-read, so steps finer than the value's own resolution
  // still add up.
  if (reversed) position = 1.0f - position;
  URect handle(pressedHandle);
  uint32_t next = controlClock();
  uint32_t interval = kRampFirstDelay;
  for (;;) {
    const uint32_t t = controlClock();
    // The signed difference survives clock wraparound: next = 0xFFFFFFF0 and t = 0x10 give 32,
    // which is due. The first step is due at once, the second after 500 ms and later ones every 50
    // ms.
    if (int32_t(t - next) >= 0) {
      const bool reached = vertical ? (increasing ? mouse.y > handle.bottom - grab : mouse.y <= handle.bottom - grab)
                                    : (increasing ? mouse.x < handle.left + grab : mouse.x >= handle.left + grab);
      if (reached) return;
      // A normal step is 3 / 300 = 0.01; with modifier bit 1 it is a third of that.
      position += (slider::modifiers() & 1) ? step : 3.0f * step;
      value->setNormalized(reversed ? 1.0f - position : position);
      value->notifyTarget();
      getMousePosition(mouse);
      computeHandleRect(handle, value->getNormalized(), nullptr);
      next = t + interval;
      interval = kRampRepeat;
    }
    if (!keepMouseTracking(*this)) return;
  }
}

// Follows the pointer until tracking ends. The body runs before the first tracking test, so a
// short click off the handle still jumps.
void USlider::drag(bool onHandle, int32_t grab, int32_t shift) {
  UValue* value = getValue();
  const bool vertical = isVertical();
  int32_t travel = 0;
  URect handle;
  computeHandleRect(handle, value->getNormalized(), &travel);
  // -1 means there is no default to snap to. The range is taken in 64 bits because the difference
  // of two int32 limits can overflow; a default of 0 in -100..100 gives 0.5.
  float snap = -1.0f;
  int32_t defaultValue = 0;
  const int64_t range = int64_t(getMaximum()) - getMinimum();
  if (value->getDefault(defaultValue) && range > 0)
    snap = float(int64_t(defaultValue) - getMinimum()) / float(range);
  // Holds the last value set without the fine modifier. Pressing it mid-drag scales movement from
  // there, with no leap.
  float reference = value->getNormalized();
  UPoint last;
  getMousePosition(last);
  // The shift is taken off both coordinates for simplicity; just the one along the track is read.
  last.x -= shift;
  last.y -= shift;
  do {
    UPoint m;
    getMousePosition(m);
    m.x -= shift;
    m.y -= shift;
    // A handle held still must not change the value, because pixels are coarser than values: 0.253
    // over 184 pixels is drawn at 46, which would read back as 0.25.
    const bool still = slider::along(m, vertical) == slider::along(last, vertical);
    last = m;
    // A track without room for the handle has no positions to drag through.
    if ((onHandle && still) || travel <= 0) continue;
    const bool fine = (slider::modifiers() & 1) != 0;
    float v = valueFromPoint(m, travel, fine, reference, grab);
    if (!fine) reference = v;
    // A default between two pixels could not be hit otherwise. Over 100 pixels, a default of
    // 0.3333 lies between 0.33 and 0.34, so that pixel yields the default exactly. Both orders are
    // tested because values fall with growing coordinates on some tracks.
    if (snap >= 0.0f) {
      const float u = valueFromPoint(UPoint(m.x + 1, m.y + 1), travel, fine, reference, grab);
      if ((v < snap && snap < u) || (u < snap && snap < v)) v = snap;
    }
    // Targets hear about a change, not about every pass of the loop.
    if (v != value->getNormalized()) {
      value->setNormalized(v);
      value->notifyTarget();
    }
  } while (keepMouseTracking(*this));
}

// Keys ----------------------------------------------------------------------------------------

bool USlider::onKeyDown(const UKeyCode& key) {
  // Keys act on the value and ignore isReversed, so on a reversed slider an increment moves the
  // handle the other way.
  UValue* value = getValue();
  if (!value->isEnabled()) return true;
  // Keys combined with a modifier are reported as unhandled.
  if (!(getFlags() & kFocusable) || key.modifiers != 0) return false;
  switch (key.keyCode) {
    case 7: value->resetToDefault(); return true;
    case 9: value->setValueUpdating(value->getMin(), true); return true;
    case 10: value->setValueUpdating(value->getMax(), true); return true;
    case 11: case 14: value->decrement(); return true;
    case 12: case 13: value->increment(); return true;
    // The large step is ten single ones, so its size follows the value's own increment.
    case 15: case 16:
      for (int i = 0; i < 10; ++i) {
        if (key.keyCode == 15)
          value->increment();
        else
          value->decrement();
      }
      return true;
    default:
      return false;
  }
}

// Drawing -------------------------------------------------------------------------------------

bool USlider::draw(const URect& updateRect) {
  // The handle is painted at drawn_, not at the current value, so drawn_ must be brought up to
  // date first. A disabled slider shows its track alone.
  UDrawPort port(this);
  drawTrack(port, updateRect, false);
  if (getValue()->isEnabled()) {
    URect handle;
    computeHandleRect(handle, drawn_, nullptr);
    drawHandle(port, handle, false);
  }
  return true;
}

// Covers the whole frame, including the 2 pixel edge that resetBounds keeps out of the drawing
// area.
bool USlider::drawFrame(const URect&) {
  if (!(style_ & kBorder)) return true;
  UDrawPort port(this);
  port.prepare();
  const URect all(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight());
  port.setBrush(getBackgroundBrush());
  port.fillRect(all);
  const_cast<UScheme&>(schemeOrPlain(this)).drawFrame(port, all, false);
  return true;
}

void USlider::drawTrack(UDrawPort& port, const URect&, bool) {
  const UScheme& s = schemeOrPlain(this);
  const int32_t w = getWidth(), h = getHeight();
  if (style_ & kPopup) {
    UColor back;
    s.getColorOrPredefined("valuebarback", 15, back);
    port.setPen(s.getPen(12));
    port.setBrush(UBrush(back));
    port.fillRect(URect(0, 0, w, h));
    port.frameRect(URect(0, 0, w, h));
    return;
  }
  // update erases the old handle by calling this method, so the background fill must cover the
  // full area before any track is painted.
  port.setBrush(getBackgroundBrush());
  port.fillRect(URect(0, 0, w, h));
  if (style_ & kVolume) {
    URect r(0, 0, w, h);
    r.insetXY(3, 2);
    r.offset(0, -1);
    // The wedge is one path: along the bottom, up the right side, then back down the slope in a
    // second colour.
    port.setPenColor(1);
    port.moveTo(UPoint(r.left, r.bottom));
    port.lineTo(UPoint(r.right, r.bottom));
    port.lineTo(UPoint(r.right, r.top));
    port.setPenColor(10);
    port.lineTo(UPoint(r.left, r.bottom));
    return;
  }
  URect channel(0, 0, w, h);
  if (isVertical())
    channel.insetXY(w / 2 - 1, handleSize_ / 2);
  else
    channel.insetXY(handleSize_ / 2, h / 2 - 1);
  if (isSmallRamp()) {
    if (isVertical())
      channel.insetEdges(0, 6, 0, 7);
    else
      channel.insetEdges(6, 0, 7, 0);
  }
  const_cast<UScheme&>(s).drawBevel(port, channel, true);
  if (isSmallRamp()) drawSmallRampArrows(port);
}

void USlider::drawSmallRampArrows(UDrawPort& port) {
  int hue = 0, lightness = 0, saturation = 0;
  getBackgroundBrush().getColor().getHLS(hue, lightness, saturation);
  // Picks the arrow colour by the background's lightness so that the two contrast.
  const int colour = lightness <= 127 ? 1 : 0;
  port.setPenColor(colour);
  port.setBrushColor(colour);
  const int32_t w = getWidth(), h = getHeight();
  // Arrows scale with the track's thickness. A horizontal track 20 high gives l = 4 and y0 = 5:
  // the left arrow has its tip at (3, 9) and its base at x = 7 from y = 5 to 13.
  if (isVertical()) {
    const int32_t l = w / 5, x0 = (w - 2 * l) / 2 - 1;
    slider::triangle(port, x0 + l, 2, x0, l + 2, x0 + 2 * l, l + 2);
    slider::triangle(port, x0, h - l - 4, x0 + 2 * l, h - l - 4, x0 + l, h - 4);
  } else {
    const int32_t l = h / 5, y0 = (h - 2 * l) / 2 - 1;
    slider::triangle(port, 3, y0 + l, l + 3, y0, l + 3, y0 + 2 * l);
    slider::triangle(port, w - l - 4, y0, w - l - 4, y0 + 2 * l, w - 4, y0 + l);
  }
}

void USlider::drawHandle(UDrawPort& port, const URect& handle, bool) {
  UScheme& s = const_cast<UScheme&>(schemeOrPlain(this));
  if (style_ & kPopup) {
    UColor bar, face;
    s.getColorOrPredefined("valuebar", 15, bar);
    s.getColorOrPredefined("valuebarhandle", 15, face);
    // The bar fills from the low end up to the handle; at the minimum it is empty and skipped.
    const URect filled = isVertical() ? URect(0, handle.bottom, getWidth(), getHeight())
                                      : URect(0, 0, handle.left, getHeight());
    if (!filled.isEmpty()) {
      port.setBrush(UBrush(bar));
      port.fillRect(filled);
    }
    port.setBrush(UBrush(face));
    port.fillRect(handle);
    return;
  }
  port.setBrush(s.getBrush(0));
  port.fillRect(handle);
  s.drawStandardElement(port, handle, 4, nullptr);
  if (style_ & kVolume) return;
  URect grip(handle);
  grip.insetEdges(2, 2, 3, 3);
  const bool vertical = isVertical();
  // A handle of 16 gets 4 line pairs, one of 10 gets 2, and below 5 there are none.
  const int32_t pairs = (handleSize_ - 2) / 3;
  // Pairs centred along the handle, 3 pixels apart.
  int32_t at = (vertical ? (grip.top + grip.bottom) : (grip.left + grip.right)) / 2 - (pairs * 3) / 2;
  for (int32_t i = 0; i < pairs; ++i, at += 3) {
    for (int k = 0; k < 2; ++k) {
      port.setPen(s.getPen(k == 0 ? 3 : 4));
      if (vertical) {
        port.moveTo(UPoint(grip.left, at + k));
        port.lineTo(UPoint(grip.right, at + k));
      } else {
        port.moveTo(UPoint(at + k, grip.top));
        port.lineTo(UPoint(at + k, grip.bottom));
      }
    }
  }
}

bool USlider::update(const URect& rect) {
  if (!isInShownWindow() || !isVisible()) return true;
  UValue* value = getValue();
  const bool enabled = value->isEnabled();
  // Nothing can be painted now, so the new position is recorded for the draw that the invalidation
  // leads to.
  if (isPaintSuspended()) {
    if (enabled) drawn_ = value->getNormalized();
    invalidateRect(rect);
    return true;
  }
  // The filled bar changes length with the value, so moving the handle alone would not do; the
  // whole slider is drawn again.
  if (style_ & kPopup) {
    drawn_ = value->getNormalized();
    draw(rect);
    return true;
  }
  UDrawPort port(this);
  URect clip;
  port.getClipRect(clip);
  // The track painted over the rectangle only.
  auto redrawTrack = [&](const URect& area) {
    // The clip is put back at once because the handle, drawn next through the same port, may lie
    // outside this area.
    port.setClipRect(area);
    drawTrack(port, area, true);
    port.setClipRect(clip);
  };
  // Erases the handle and sets the marker that makes the next enabled update paint it without
  // erasing an old one.
  if (!enabled) {
    drawn_ = -1.0f;
    redrawTrack(rect);
    return true;
  }
  const float now = value->getNormalized();
  URect next;
  computeHandleRect(next, now, nullptr);
  if (drawn_ < 0.0f) {
    drawHandle(port, next, true);
    drawn_ = now;
    return true;
  }
  URect old;
  computeHandleRect(old, drawn_, nullptr);
  // Value changes smaller than a pixel end here. drawn_ can stay as it is, since it gives the same
  // rectangle.
  if (old.equals(next)) return true;
  URect erase(old);
  // Moving down or right over an overlap: only the part of the old handle before the new one.
  if (old.overlaps(next)) {
    // A 16 pixel handle going from 46 to 50 erases just 46..50, which avoids flicker. Moving up or
    // left erases the whole old rectangle, and the new handle is then painted over it.
    if (isVertical() && next.top > old.top) erase.bottom = next.top;
    if (!isVertical() && next.left > old.left) erase.right = next.left;
  }
  redrawTrack(erase);
  drawHandle(port, next, true);
  drawn_ = now;
  return true;
}
