/*
 * Splits a control's rectangle into filled and empty parts according to a normalized value and
 * hands each part to the supplied drawing function. A change of the second value arrives in the
 * two-argument update, which passes the whole area to the rectangle update; that draws at once or,
 * while painting is suspended, only invalidates. Both values are read afresh on each draw, so no
 * position is stored.
 */
#include "framework/controls/BarScale.h"

#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/views/DrawPort.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UBarScale, UControl, 0);

UBarScale::UBarScale(const URect& rect, uint32_t style, DrawPart drawPart, UValue* value,
                     UValue* secondValue)
    : UControl(rect, "", value), style_(style), drawPart_(drawPart) {
  setSecondValue(secondValue);
}

UBarScale::UBarScale(const UBarScale& other)
    : UControl(other), style_(other.style_), drawPart_(other.drawPart_) {
  setSecondValue(other.second_);
}

UBarScale::~UBarScale() { setSecondValue(nullptr); }

// Leaves the old value's dependants before joining the new one's. The pointer is not counted, so
// constructors, destructor and the destroyed hint go through here to keep registration and pointer
// in step.
void UBarScale::setSecondValue(UValue* value) {
  if (second_) second_->removeDependent(this);
  second_ = value;
  if (second_) second_->addDependent(this);
}

float UBarScale::getNormalizedValue() const { return getValue() ? getValue()->getNormalized() : 0.0f; }

float UBarScale::getSecondNormalizedValue() const { return second_ ? second_->getNormalized() : 0.0f; }

void UBarScale::update(CmObject* sender, int32_t hint) {
  UControl::update(sender, hint);
  if (!second_ || sender != second_) return;
  if (hint == UValue::kHintChanged) {
    URect all;
    getSizeRect(all);
    update(all);
  } else if (hint == UValue::kHintDestroyed) {
    setSecondValue(nullptr);
  }
}

int UBarScale::notify(FMessage& message) {
  // Answers the wheel message as handled, so the base class does not see it.
  if (message.isName("Wheel")) return 1;
  return UControl::notify(message);
}

void UBarScale::part(int kind, UDrawPort& port, const URect& rect) {
  if (drawPart_) drawPart_(kind, this, port, rect);
}

bool UBarScale::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  const int32_t w = getWidth(), h = getHeight();
  float p = getNormalizedValue();
  const bool vertical = (style_ & kVertical) != 0;
  if (style_ & kBipolar) {
    // Mirrors a reversed value about the centre: 0.75 becomes 0.25.
    if (getValue() && getValue()->getStyle() == UValue::kReversed) p = 1.0f - p;
    const float e = p - 0.5f;
    URect bar, before, after;
    if (vertical) {
      // Height 100 and p 0.75 give m 50, e 0.25 and y 25, so the bar covers 25 to 50; p 0.25 gives
      // 50 to 75.
      const int32_t m = int32_t(float(h) * 0.5f);
      const int32_t y = int32_t(float(m) - e * float(h));
      bar = e >= 0 ? URect(0, y, w, m) : URect(0, m, w, y);
      before = URect(0, 0, w, bar.top);
      after = URect(0, bar.bottom, w, h);
    } else {
      const int32_t m = int32_t(float(w) * 0.5f);
      const int32_t x = int32_t(e * float(w) + float(m));
      bar = e >= 0 ? URect(m, 0, x, h) : URect(x, 0, m, h);
      before = URect(0, 0, bar.left, h);
      after = URect(bar.right, 0, w, h);
    }
    if (!bar.isEmpty()) part(kFilled, port, bar);
    if (!before.isEmpty()) part(kEmpty, port, before);
    if (!after.isEmpty()) part(kEmpty, port, after);
    return true;
  }
  // Vertical, height 100 and p 0.25: the bar covers 75 to 100 and the rest 0 to 75.
  const URect bar = vertical ? URect(0, int32_t(float(h) - float(h) * p), w, h)
                             : URect(0, 0, int32_t(float(w) * p), h);
  const URect rest = vertical ? URect(0, 0, w, bar.top) : URect(bar.right, 0, w, h);
  if (!bar.isEmpty()) part(kFilled, port, bar);
  if (!rest.isEmpty()) part(kEmpty, port, rest);
  const float q = getSecondNormalizedValue();
  // The indicator is drawn last, over the bar, and only in this mode, since the bipolar branch has
  // returned. Width 200 and q 0.5 give a line from 98 to 100.
  if (second_ && q > 0.0f) {
    if (vertical) {
      const int32_t t = int32_t(float(h) - float(h) * q);
      part(kFilled, port, URect(0, t, w, t + 2));
    } else {
      const int32_t r = int32_t(float(w) * q);
      part(kFilled, port, URect(r - 2, 0, r, h));
    }
  }
  return true;
}

bool UBarScale::drawFrame(const URect& /*rect*/) {
  UDrawPort port(this);
  port.prepare();
  part(kBackground, port, URect(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight()));
  return true;
}

bool UBarScale::update(const URect& rect) {
  if (!isVisible()) return false;
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  return draw(rect);
}
