/*
 * Converts between a normalized value and a point on the dial, and turns mouse drags into value
 * changes. A press first tries the reset click, then the pop-up slider, and otherwise runs
 * trackDrag between beginEdit and endEdit. That loop reads the mouse until tracking ends and
 * notifies the target after each change. Drawing takes the pointer's end from pointFromValue,
 * while dragging uses valueFromPoint, so the two must stay inverse to each other.
 */
#include "framework/controls/Knob.h"

#include <cmath>

#include "framework/base/MetaClass.h"
#include "framework/controls/UpDownBox.h"
#include "framework/controls/ValueBox.h"
#include "framework/io/Message.h"
#include "framework/views/Brushes.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace knob_control {
constexpr double kPi = 3.14159265358979323846;
constexpr float kStartAngle = 3.9269907f;  // 5π/4: the lower left
// Angles run clockwise from the top. Three quarters of a turn from the lower left ends at the
// lower right, leaving a quarter turn at the bottom as the dead zone.
constexpr float kSweep = float(3.0 * kPi / 2.0);

}  // namespace knob_control


CM_REGISTER_CLASS(UKnob, UControl, 0);

// A hidden view counts as done. With painting suspended, the rectangle is only invalidated.
bool repaintViewNow(UView& view, const URect& rect) {
  if (!view.isVisible()) return true;
  view.invalidateRect(rect);
  if (!view.isPaintSuspended())
    if (UWindow* window = view.getWindow()) window->paint(true);
  return true;
}

UKnob::UKnob() = default;

UKnob::UKnob(const URect& frame, uint16_t style, int32_t value, int32_t minimum, int32_t maximum)
    : UControl(frame, "", value, minimum, maximum), radius_(frame.getWidth() / 2), style_(style) {}

UKnob::UKnob(const URect& frame, uint16_t style, UValue* value)
    : UControl(frame, "", value), radius_(frame.getWidth() / 2), style_(style) {}

int UKnob::notify(FMessage& message) {
  if (message.isName("Wheel") && message.getInt64("Axis") == 2) {
    FMessage vertical;
    vertical.setName("Wheel");
    vertical.setInt64("Distance", message.getInt64("Distance"));
    vertical.setInt64("Axis", 1);
    return onWheel(vertical);
  }
  return onWheel(message);
}

bool UKnob::hitTest(const UPoint& point) const {
  const double dx = point.x - getWidth() / 2.0, dy = point.y - getHeight() / 2.0;
  // The corners of the view lie outside the circle and do not hit.
  return std::sqrt(dx * dx + dy * dy) <= double(getWidth() / 2);
}

// With radius 20, value 0 gives (6, 34) at the lower left and value 0.5 gives (20, 0) at the top.
void UKnob::pointFromValue(UPoint& out) const {
  const float n = getValue()->getNormalized();
  float a;
  if (hasStyle(kAlphaDial)) {
    const float turned = n * float(2.0 * knob_control::kPi);
    a = turned + 3.1415927f;
  } else {
    const float turned = n * knob_control::kSweep;
    a = turned + knob_control::kStartAngle;
  }
  const double r = radius_;
  out.x = int32_t(r + r * std::sin(double(a)) + 0.5);
  out.y = int32_t(r - r * std::cos(double(a)) + 0.5);
}

float UKnob::valueFromPoint(const UPoint& point) const {
  const int32_t dx = point.x - radius_, dy = radius_ - point.y;
  double c;
  if (dy != 0)
    c = -std::atan(double(dx) / double(dy));
  else
    c = dx > 0 ? -knob_control::kPi / 2 : knob_control::kPi / 2;
  // d is the angle in turns, counter-clockwise from the right: right 0, top 0.25, left 0.5, bottom
  // 0.75. The atan covers half a turn, so points below the centre get another half added.
  const double d = (c + knob_control::kPi / 2 + (dy < 0 ? knob_control::kPi : 0.0)) / (2 * knob_control::kPi);
  if (hasStyle(kAlphaDial)) return float(d >= 0.75 ? 1.75 - d : 0.75 - d);
  if (d > 0.625 && d < 0.875) return d < 0.75 ? 0.0f : 1.0f;  // the dead zone at the bottom
  // Shifts d so that the lower right counts as 0, then stretches the usable three quarters to the
  // full range. The top gives 1 - (0.25 + 0.125) * 4 / 3 = 0.5, the left about 0.167.
  return float(1.0 - (d >= 0.875 ? d - 0.875 : d + 0.125) * 4.0 / 3.0);
}

bool UKnob::onMouseDown(const UPoint& point) {
  if (resetOnModifierClick()) return true;
  UController* c = UController::get();
  const int modifiers = c ? c->getModifiers() : 0;
  const int buttons = c ? c->getEventMouseButtons() : 1;
  // Modifier value 2 alone opens the slider, so trackDrag sees that bit only in combination with
  // another.
  if ((hasStyle(kPopupSlider) && buttons == 1) || modifiers == 2) {
    UPoint at(getWidth() + 1, getBounds().top + getHeight() / 2);
    localToScreen(at);
    openPopupSliderFor(this, at, getValue(), 1);
    return true;
  }
  getValue()->beginEdit();
  trackDrag(point, modifiers);
  getValue()->endEdit();
  return true;
}

void UKnob::trackDrag(const UPoint& press, int modifiers) {
  UValue* value = getValue();
  const int mode = getKnobMode();
  bool linear = mode == kKnobLinear;
  bool relative = mode == kKnobRelativeCircular;
  bool fine = (modifiers & 1) != 0;
  // Bit 2 swaps linear and circular dragging. Otherwise Shift swaps absolute and relative circular
  // dragging; in linear mode it only lowers the sensitivity.
  if (modifiers & 2)
    linear = !linear;
  else if (fine)
    relative = mode == kKnobCircular;
  if (hasStyle(kAlphaDial)) linear = false;

  float current = value->getNormalized();
  float base = current, scale = 1.0f;
  UPoint anchor = press, last(-1, -1);
  bool first = true;
  const float threshold = 0.5f;
  float reference = 0.0f;
  float cosDelta = 1.0f, sinDelta = 0.0f;
  if (linear)
    scale = linearSensitivity(fine);
  else
    reference = relative ? current : valueFromPoint(press);
  const int32_t r = radius_;

  while (keepMouseTracking(*this)) {
    UPoint m;
    getMousePosition(m);
    if (m.x == last.x && m.y == last.y) continue;
    last = m;
    float v;
    if (linear) {
      const bool shift = UController::get() && (UController::get()->getModifiers() & 1) != 0;
      // Pressing or releasing Shift during the drag restarts it from the current value and
      // position; applying the new scale to the whole distance would make the value jump.
      if (shift != fine) {
        fine = shift;
        scale = linearSensitivity(fine);
        base = current;
        anchor = m;
      }
      // Right and up both increase the value: 60 pixels right and 40 up add 100 * 0.005 = 0.5.
      v = float((m.x - anchor.x) + (anchor.y - m.y)) * scale + base;
    } else {
      // The first position only records the angle between mouse and pointer and keeps the value.
      // Later positions are rotated by that angle: grabbed at the right with the pointer at the
      // top, the mouse is turned a quarter and still reads 0.5.
      if (relative && first) {
        UPoint p;
        pointFromValue(p);
        const float a = float(std::atan2(double(r - m.y), double(m.x - r)));
        const float b = float(std::atan2(double(r - p.y), double(p.x - r)));
        const float delta = b - a;
        cosDelta = std::cos(delta);
        sinDelta = std::sin(delta);
        v = current;
      } else if (relative) {
        const float dx = float(m.x - r), dy = float(r - m.y);
        const float x = dx * cosDelta - dy * sinDelta, y = dx * sinDelta + dy * cosDelta;
        v = valueFromPoint(UPoint(int32_t(float(r) + x), int32_t(float(r) - y)));
      } else {
        v = valueFromPoint(m);
      }
      if (!hasStyle(kAlphaDial)) {
        // A jump of more than half the range means the mouse crossed the bottom. From reference
        // 0.9 to 0.1 the value is held at 1, and as reference stays at 0.9, it is released only
        // once the mouse reads 0.4 or more.
        if (reference - v > threshold)
          v = 1.0f;  // passed the upper end through the dead zone
        else if (v - reference > threshold)
          v = 0.0f;
        else
          reference = v;
      }
    }
    if (v != current) {
      value->setNormalized(v);
      value->notifyTarget();
      current = v;
    }
    first = false;
  }
}

bool UKnob::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  UPoint p;
  pointFromValue(p);
  drawBackground(port, false);
  drawPointer(port, p, false);
  return true;
}

bool UKnob::update(const URect& rect) { return repaintViewNow(*this, rect); }

namespace knob_control {
UPen knobPen() {
  UPen pen(9);
  pen.width = 3;
  pen.antialias = 1;
  return pen;
}
}  // namespace knob_control


// Goes through the virtual drawBackground, so overriding that also changes how the pointer is
// erased.
void UKnob::erasePointer(UDrawPort& port, bool /*force*/) { drawBackground(port, true); }

void UKnob::drawBackground(UDrawPort& port, bool /*force*/) {
  port.setPen(knob_control::knobPen());
  port.frameEllipse(URect(1, 1, getWidth() - 1, getHeight() - 1));
}

void UKnob::drawPointer(UDrawPort& port, const UPoint& point, bool /*force*/) {
  port.setPen(knob_control::knobPen());
  port.moveTo(UPoint(getWidth() / 2, getHeight() / 2));
  port.lineTo(point);
  // Stays at (-1, -1) until the first pointer is drawn, unless a subclass sets it.
  last_ = point;
}
