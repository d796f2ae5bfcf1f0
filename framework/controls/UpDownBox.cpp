/*
 * Draws an arrow control and runs its mouse loop inside onMouseDown, which returns only when
 * keepMouseTracking ends the loop. The style selects the path: two halves step the value through
 * increment and decrement, while a single button switches it between its maximum and minimum. Both
 * paths take their timing from controlClock, and halfAt and halfRect share one split, so the half
 * drawn is the half that steps. A transparent control still handles the mouse but draws nothing.
 */
#include "framework/controls/UpDownBox.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UUpDownBox, UControl, 0);

namespace up_down_box {

// A filled triangle of size g centred on c, pointing by (dx, dy).
void fillArrow(UDrawPort& port, const UPoint& c, int32_t g, int dx, int dy) {
  // The triangle is g deep and 2 * g wide at its base. For g = 5 pointing up, the base lies at c.y
  // + 2 and the tip at c.y - 3; taking g - g / 2 for the tip keeps the full depth when g is odd.
  UPolygon triangle;
  if (dy != 0) {
    triangle.addPoint(c.x - g, c.y - dy * g / 2);
    triangle.addPoint(c.x + g, c.y - dy * g / 2);
    triangle.addPoint(c.x, c.y + dy * (g - g / 2));
  } else {
    triangle.addPoint(c.x - dx * g / 2, c.y - g);
    triangle.addPoint(c.x - dx * g / 2, c.y + g);
    triangle.addPoint(c.x + dx * (g - g / 2), c.y);
  }
  port.fillPolygon(triangle);
}

}  // namespace up_down_box

using namespace up_down_box;

uint32_t controlClock() {
  UController* controller = UController::get();
  return controller ? controller->getTickCount() : 0;
}

bool keepMouseTracking(const UView& view) {
  UController* controller = UController::get();
  // The order matters: the tracking step runs only while a button is down, and without a
  // controller the loop ends.
  return controller && view.isMouseButtonDown() != 0 && controller->trackMouseStep();
}

UColor ledGadgetColor(const UView* view) {
  UColor colour;
  colour.setPredefined(1);
  UColor named;
  if (schemeOrPlain(view).getColorByName("datafieldledgadget", named)) colour = named;
  return colour;
}

UUpDownBox::UUpDownBox() : backBrush_(1) {}

UUpDownBox::UUpDownBox(const URect& frame, uint32_t style, UValue* value, const char* name)
    : UControl(frame, name, value), backBrush_(1), style_(style) {
  arrowColor_.setPredefined(0);
  resetBounds();
  // Replaces the predefined colour set above, so a flat control takes its arrow colour from the
  // scheme.
  if (style_ & kFlat) arrowColor_ = ledGadgetColor(this);
}

UUpDownBox::UUpDownBox(const UUpDownBox& other)
    : UControl(other), arrowColor_(other.arrowColor_), backBrush_(other.backBrush_),
      style_(other.style_) {}

void UUpDownBox::decrement() {
  if (UValue* value = getValue()) value->decrement();
}

void UUpDownBox::increment() {
  if (UValue* value = getValue()) value->increment();
}

int UUpDownBox::halfAt(const UPoint& p) const {
  const int32_t w = getWidth(), h = getHeight();
  if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return 0;
  // With an odd size the second half gets the extra pixel: for a height of 15, rows 0 to 6 step up
  // and rows 7 to 14 step down. kUpDown is tested first and wins if both styles are set.
  if (style_ & kUpDown) return p.y < h / 2 ? 1 : -1;
  if (style_ & kLeftRight) return p.x < w / 2 ? -1 : 1;
  return 0;
}

URect UUpDownBox::halfRect(int direction) const {
  const int32_t w = getWidth(), h = getHeight();
  if (style_ & kUpDown) return direction > 0 ? URect(0, 0, w, h / 2) : URect(0, h / 2, w, h);
  return direction > 0 ? URect(w / 2, 0, w, h) : URect(0, 0, w / 2, h);
}

bool UUpDownBox::update(const URect& rect) {
  if (style_ & kTransparent) return true;
  return UView::update(rect);
}

bool UUpDownBox::onMouseDown(const UPoint&) {
  if (isTwoButton())
    trackTwoButtons();
  else
    trackOneButton();
  return true;
}

void UUpDownBox::trackTwoButtons() {
  uint32_t interval = kFirstInterval;
  // Starting at the current time makes the first step due at once. A press at 1000 ms steps at
  // about 1000, then 1200, then every 50 ms.
  uint32_t next = controlClock();
  const bool drawsPressed = !(style_ & kTransparent) && !((style_ & kUpDown) && (style_ & kFlat));
  UPoint mouse;
  getMousePosition(mouse);
  int shown = 0;
  do {
    const int half = halfAt(mouse);
    // Redraws only when the mouse changes halves: the old half is released first, and outside the
    // control both appear released.
    if (drawsPressed && half != shown) {
      UDrawPort port(this);
      if (shown) drawHalf(port, shown, false);
      if (half) drawHalf(port, half, true);
      shown = half;
    }
    const uint32_t t = controlClock();
    // The signed difference stays correct when the 32-bit clock wraps: next = 0xFFFFFFF0 and t =
    // 0x10 give 32, so the step is due. Outside the control half is 0 and nothing steps, though
    // tracking goes on.
    if (half && int32_t(t - next) >= 0) {
      if (half > 0)
        increment();
      else
        decrement();
      next = t + interval;
      interval = kRepeatInterval;
    }
    getMousePosition(mouse);
  } while (keepMouseTracking(*this));
  if (!(style_ & kTransparent)) invalidate();
}

void UUpDownBox::setAndNotify(int32_t value) {
  if (UValue* v = getValue()) v->setValueUpdating(value, true);
}

void UUpDownBox::trackOneButton() {
  UValue* value = getValue();
  // The value supplies both the pressed and released states, so without one there is nothing to
  // track.
  if (!value) return;
  if (!(style_ & kTransparent)) {
    UDrawPort port(this);
    drawOneButton(port, true);
  }
  setAndNotify(value->getMax());
  const uint32_t pressed = controlClock();
  // With kRepeat, a press at 1000 ms pulses first at about 1300 and then every 50 ms.
  uint32_t next = pressed + kPulseDelay;
  while (keepMouseTracking(*this)) {
    if (!(style_ & kRepeat)) continue;
    const uint32_t t = controlClock();
    if (int32_t(t - next) < 0) continue;
    // Dropping to the minimum and going back gives one more pulse and leaves the value at its
    // maximum, as the held button requires.
    setAndNotify(value->getMin());
    setAndNotify(value->getMax());
    next = t + kRepeatInterval;
  }
  // Runs however the loop ended, so the value does not stay at its maximum.
  setAndNotify(value->getMin());
}

void UUpDownBox::drawHalf(UDrawPort& port, int direction, bool pressed) {
  const URect r = halfRect(direction);
  UScheme& scheme = const_cast<UScheme&>(schemeOrPlain(this));
  port.setBrush((style_ & kFlat) ? backBrush_ : scheme.getBrush(0));
  port.fillRect(r);
  if (!(style_ & kFlat)) scheme.drawStandardElement(port, r, pressed ? 10 : 9, nullptr);
  // A third of the smaller side: a half of 30 by 24 gives g = 8, an arrow 16 wide and 8 deep.
  const int32_t g = std::min(r.getWidth() / 3, r.getHeight() / 3);
  const UPoint c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  port.setPen(UPen(arrowColor_));
  port.setBrush(UBrush(arrowColor_));
  if (style_ & kUpDown)
    fillArrow(port, c, g, 0, direction > 0 ? -1 : 1);
  else
    fillArrow(port, c, g, direction > 0 ? 1 : -1, 0);
}

void UUpDownBox::drawOneButton(UDrawPort& port, bool pressed) {
  URect r;
  getSizeRect(r);
  UScheme& scheme = const_cast<UScheme&>(schemeOrPlain(this));
  port.setBrush(scheme.getBrush((style_ & kFlat) ? 38 : 0));
  port.fillRect(r);
  if (!(style_ & kFlat)) scheme.drawStandardElement(port, r, pressed ? 10 : 9, nullptr);
  const int32_t e = std::min(r.getWidth() / 5, r.getHeight() / 5);
  // A pressed button moves its arrow one pixel right and down.
  const int32_t shift = pressed ? 1 : 0;
  const UPoint c(r.getWidth() / 2 + shift, r.getHeight() / 2 + shift);
  port.setPen(UPen(arrowColor_));
  port.setBrush(UBrush(arrowColor_));
  // The first matching style wins in the order up, down, left, right; with none of them no arrow
  // is drawn.
  if (style_ & kUp) fillArrow(port, c, e, 0, -1);
  else if (style_ & kDown) fillArrow(port, c, e, 0, 1);
  else if (style_ & kLeft) fillArrow(port, c, e, -1, 0);
  else if (style_ & kRight) fillArrow(port, c, e, 1, 0);
}

bool UUpDownBox::draw(const URect&) {
  if (style_ & kTransparent) return true;
  UDrawPort port(this);
  if (isTwoButton()) {
    drawHalf(port, 1, false);
    drawHalf(port, -1, false);
  } else {
    UValue* value = getValue();
    // The look follows the value, not the mouse: a non-zero value set elsewhere also draws the
    // button pressed, and no value draws it released.
    drawOneButton(port, value && value->getValue() != 0);
  }
  return true;
}
