/*
 * Gives controls a value that is edited, reported and painted, and builds a rotary knob, a
 * film-strip knob and a text display on it. Knob input from mouse, wheel or keys changes value_
 * and tells the listener between beginEdit and endEdit. A control counts as dirty while value_
 * differs from oldValue_, and the draw methods end that state through setDirty(false). Knob drags
 * work on a position scale, entered through toCurve and left through fromCurve, so a subclass can
 * bend the response without touching the drag code.
 */
#include "editor/toolkit/KgControl.h"

#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "plugin/KzoContract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr float kTwoPi = 6.2831855f;

// Shifts by one turn at most, so the input must lie within one turn of the range 0 to kTwoPi; -1
// becomes about 5.28.
float wrapOnce(float a) {
  if (a < 0) return a + kTwoPi;
  if (a > kTwoPi) return a - kTwoPi;
  return a;
}
}  // namespace

KgControl::KgControl(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* background)
    : KgView(size), listener_(listener), tag_(tag) {
  doubleClickInterval_ = std::max<int32_t>(250, static_cast<int32_t>(GetDoubleClickTime()));
  if (background) setBackground(background);
}

// A plain setValue is noticed without the flag, because the two values then differ.
bool KgControl::isDirty() const { return value_ != oldValue_ || dirty_; }

void KgControl::setDirty(bool dirty) {
  dirty_ = dirty;
  // To force a redraw, oldValue_ takes a number that cannot equal value_: -1, or 0 when value_ is
  // itself -1. The last drawn value is lost by this.
  if (!dirty)
    oldValue_ = value_;
  else
    oldValue_ = value_ == -1.0f ? 0.0f : -1.0f;
}

bool KgControl::isTypeOf(const char* name) const {
  return std::strcmp(name, "KgControl") == 0 || KgView::isTypeOf(name);
}

void KgControl::doIdle() {
  if (attached_ && frame_) frame_->doIdleHook();
}

// The listener hears of the edit before the frame does; endEdit runs in the reverse order, so the
// two calls nest.
void KgControl::beginEdit() {
  if (listener_) listener_->controlBeginEdit(this);
  if (frame_) {
    frame_->setFocusView(this);
    frame_->beginEdit(tag_);
  }
}

void KgControl::endEdit() {
  if (frame_) frame_->endEdit(tag_);
  if (listener_) listener_->controlEndEdit(this);
}

// The minimum is tested last, so it wins if the limits are reversed. NaN fails both tests and
// stays.
void KgControl::bounceValue() {
  if (value_ > max_) value_ = max_;
  if (value_ < min_) value_ = min_;
}

// Leaves the control dirty: only a draw or setDirty(false) brings oldValue_ level, so a second
// call before that reports again.
void KgControl::reportChange() {
  if (listener_ && isDirty()) listener_->valueChanged(this);
}

// The match is exact, so left and control with shift added does not reset. True means the click
// was used up, even if the value already was the default.
bool KgControl::checkDefaultValue(MouseButtons buttons) {
  if (buttons != (kgmouse::left | kgmouse::control)) return false;
  beginEdit();
  value_ = defaultValue_;
  reportChange();
  endEdit();
  return true;
}

// ---------------------------------------------------------------------------

KgKnob::KgKnob(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* background,
               KgBitmap* handle, ViewPoint knobOffset)
    : KgControl(size, listener, tag, background), knobOffset_(knobOffset) {
  // Half the width serves both axes, so the angle arithmetic expects a square view.
  radius_ = size.width() * 0.5f;
  if (handle) setHandleBitmap(handle);
  wantsFocus_ = true;
  recompute();
}

KgKnob::~KgKnob() {
  if (handleBitmap_) handleBitmap_->release();
}

// Caches the line value = valueAtZero_ + valuePerRadian_ * angle, so rangeAngle_ must not be zero.
// With the default angles and limits 0 to 1, valuePerRadian_ is about -0.212, valueAtZero_ about
// 0.833 and halfDeadAngle_ about 0.785.
void KgKnob::recompute() {
  valuePerRadian_ = (max_ - min_) / rangeAngle_;
  valueAtZero_ = min_ - valuePerRadian_ * startAngle_;
  halfDeadAngle_ = (kTwoPi - std::fabs(rangeAngle_)) * 0.5f;
  setDirty(true);
}

void KgKnob::setStartAngle(float radians) {
  startAngle_ = radians;
  recompute();
}

void KgKnob::setRangeAngle(float radians) {
  rangeAngle_ = radians;
  recompute();
}

void KgKnob::setHandleShadowColor(const ViewColor& colour) {
  shadowColor_ = colour;
  setDirty(true);
}

void KgKnob::setHandleColor(const ViewColor& colour) {
  handleColor_ = colour;
  setDirty(true);
}

void KgKnob::setHandleBitmap(KgBitmap* bitmap) {
  if (handleBitmap_) handleBitmap_->release();
  handleBitmap_ = bitmap;
  if (!bitmap) return;
  bitmap->retain();
  // Keeps the handle's outer edge about two pixels inside the circle: a width of 10 gives 7, of
  // which 5 is half the bitmap. Passing null leaves the earlier inset in place.
  inset_ = static_cast<int32_t>(bitmap->width() * 0.5 + 2.5);
}

void KgKnob::draw(KgDrawContext* context) {
  if (background_) background_->draw(context, size_, knobOffset_, transparent_);
  drawHandle(context);
  setDirty(false);
}

void KgKnob::valueToPoint(ViewPoint& out) const {
  // Inverts the line cached by recompute; the default knob at 0.5 gives a quarter turn, which
  // points straight up.
  const float angle = (value_ - valueAtZero_) / valuePerRadian_;
  out.x = static_cast<int32_t>(radius_ + std::cos(angle) * (radius_ - inset_) + 0.5f);
  // The sine is subtracted because view y grows downwards. Adding 0.5 makes the cast round instead
  // of truncate.
  out.y = static_cast<int32_t>(radius_ - std::sin(angle) * (radius_ - inset_) + 0.5f);
}

// Takes a point relative to the view's corner. The gap between the arc's two ends is split in the
// middle, and each half yields the limit of the end it touches.
float KgKnob::pointToValue(ViewPoint point) const {
  float a = std::atan2(radius_ - point.y, point.x - radius_);
  if (a < 0) a += kTwoPi;
  float e = a - startAngle_;
  if (rangeAngle_ < 0) {
    // For a clockwise range, f is the angle counterclockwise from the arc's end, where the value
    // is max_. On the default knob a point due right gives f of about 0.785 and the result 0.833.
    const float f = wrapOnce(e - rangeAngle_);
    if (f > halfDeadAngle_ - rangeAngle_) return max_;
    if (f > -rangeAngle_) return min_;
    // The unwrapped angle is brought back by a full turn when it falls outside the arc, since the
    // line below is measured from the max_ end.
    float g = e - rangeAngle_;
    if (g > halfDeadAngle_ - rangeAngle_)
      g -= kTwoPi;
    else if (g < -halfDeadAngle_)
      g += kTwoPi;
    return max_ + valuePerRadian_ * g;
  }
  // Same split for a counterclockwise range, but measured from the start angle, so the first half
  // of the gap belongs to max_.
  const float d = wrapOnce(e);
  if (d > rangeAngle_ + halfDeadAngle_) return min_;
  if (d > rangeAngle_) return max_;
  if (e > rangeAngle_ + halfDeadAngle_)
    e -= kTwoPi;
  else if (e < -halfDeadAngle_)
    e += kTwoPi;
  return min_ + valuePerRadian_ * e;
}

void KgKnob::drawHandle(KgDrawContext* context) {
  ViewPoint p;
  valueToPoint(p);
  if (handleBitmap_) {
    const int32_t w = handleBitmap_->width(), h = handleBitmap_->height();
    // valueToPoint works from the view's corner, so size_ is added here, and half the bitmap is
    // taken off to centre it on the point.
    const int32_t l = size_.left + p.x - w / 2, t = size_.top + p.y - h / 2;
    handleBitmap_->drawTransparent(context, ViewRect(l, t, l + w, t + h), ViewPoint());
    return;
  }
  ViewPoint from(size_.left + p.x - 1, size_.top + p.y);
  ViewPoint centre(size_.left + size_.width() / 2 - 1, size_.top + size_.height() / 2);
  // The shadow goes first; the handle line, one pixel right and up, is then painted over it.
  context->setFrameColor(shadowColor_);
  context->moveTo(from);
  context->lineTo(centre);
  context->setFrameColor(handleColor_);
  context->moveTo(ViewPoint(from.x + 1, from.y - 1));
  context->lineTo(ViewPoint(centre.x + 1, centre.y - 1));
}

int32_t KgKnob::mouseDown(ViewPoint where, MouseButtons buttons) {
  // The reset is a whole edit of its own: no second begin/end around it.
  if (checkDefaultValue(buttons)) return kMouseHandled;
  beginEdit();
  pressPoint_ = where;
  // No real position is expected to equal this, so the mouseMoved call below acts on the press
  // itself in a circular drag.
  lastPoint_ = ViewPoint(-1, -1);
  startValue_ = oldValue_;
  // The drag adds pixels to a position, not to the value, so the start is converted once here.
  dragStartValue_ = toCurve(value_);
  linearDrag_ = false;
  dragRange_ = 200;
  valuePerPixel_ = (max_ - min_) / dragRange_;
  buttonsAtPress_ = buttons;
  const int32_t mode = frame_ ? frame_->getKnobMode() : 0;
  const bool alt = (buttons & kgmouse::alt) != 0;
  // Alt swaps the drag style: mode 2 is linear without it, and other modes are linear only with
  // it.
  if ((buttons & kgmouse::left) && ((alt && mode != 2) || (!alt && mode == 2))) {
    if (buttons & kgmouse::shift) dragRange_ = zoomFactor_ * 200;
    // Recording the press as already seen makes the final mouseMoved return at once, so a linear
    // press alone does not move the value.
    lastPoint_ = where;
    linearDrag_ = true;
    valuePerPixel_ = (max_ - min_) / dragRange_;
  } else {
    startValue_ = pointToValue(ViewPoint(where.x - size_.left, where.y - size_.top));
  }
  return mouseMoved(where, buttons);
}

int32_t KgKnob::mouseMoved(ViewPoint where, MouseButtons buttons) {
  if (!(buttons & kgmouse::left) || where == lastPoint_) return kMouseTracking;
  lastPoint_ = where;
  if (linearDrag_) {
    // Right and up both count as increase; 10 pixels right and 5 down give 5.
    const float delta = static_cast<float>((where.x - pressPoint_.x) + (pressPoint_.y - where.y));
    if (buttons != buttonsAtPress_) {
      dragRange_ = 200;
      if (buttons & kgmouse::shift) dragRange_ *= zoomFactor_;
      const float perPixel = (max_ - min_) / dragRange_;
      // Moves the start so the position does not jump when the scale changes mid-drag. With delta
      // 60 and shift newly held, the step falls from 1/200 to 1/300, so the start rises by 0.1
      // while delta's share drops from 0.3 to 0.2.
      dragStartValue_ = (valuePerPixel_ - perPixel) * delta + dragStartValue_;
      valuePerPixel_ = perPixel;
      buttonsAtPress_ = buttons;
    }
    value_ = delta * valuePerPixel_ + dragStartValue_;
    // Clamping happens on the position scale, before fromCurve turns it into a value.
    bounceValue();
    value_ = fromCurve(value_);
  } else {
    const float v = pointToValue(ViewPoint(where.x - size_.left, where.y - size_.top));
    const float half = (max_ - min_) * 0.5f;
    // A leap of over half the range means the pointer crossed the gap, so the value is pinned at
    // the end it left. startValue_ stays put: from 0.9 a move to 0.1 holds max_ until the pointer
    // is back at about 0.4.
    if (startValue_ - v > half)
      value_ = max_;
    else if (v - startValue_ > half)
      value_ = min_;
    else {
      value_ = v;
      startValue_ = v;
    }
    value_ = fromCurve(value_);
  }
  if (isDirty()) {
    reportChange();
    invalidate();
  }
  return kMouseTracking;
}

// Closes the edit opened by mouseDown; the reset click opens and closes its own.
int32_t KgKnob::mouseUp(ViewPoint, MouseButtons) {
  endEdit();
  return kMouseTracking;
}

void KgKnob::changeBy(float step, bool fine) {
  value_ += step * (fine ? 0.1f : 1.0f);
  bounceValue();
  // A step against a limit on a control that is not dirty opens no empty edit.
  if (isDirty() && listener_) {
    beginEdit();
    listener_->valueChanged(this);
    endEdit();
  }
}

bool KgKnob::wheel(ViewPoint, float distance, MouseButtons buttons) {
  if (!mouseEnabled_) return false;
  changeBy(wheelIncrement_ * distance, (buttons & kgmouse::shift) != 0);
  return true;
}

int32_t KgKnob::keyDown(const KzoKeyPress& key) {
  float step;
  switch (key.virtualKey) {
    case 11:
    case 14:
      step = -1;
      break;
    case 12:
    case 13:
      step = 1;
      break;
    default:
      // An unused key gives -1, a used one 1.
      return -1;
  }
  changeBy(step * wheelIncrement_, (key.modifiers & 1) != 0);
  return 1;
}

bool KgKnob::isTypeOf(const char* name) const {
  return std::strcmp(name, "KgKnob") == 0 || KgControl::isTypeOf(name);
}

// ---------------------------------------------------------------------------

KgAnimKnobH::KgAnimKnobH(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t frameCount,
                         int32_t frameWidth, KgBitmap* background, ViewPoint knobOffset)
    : KgKnob(size, listener, tag, background, nullptr, knobOffset), frameCount_(frameCount), frameWidth_(frameWidth) {
  inset_ = 0;
  wheelIncrement_ = 0.05f;
}

// Must stay the exact inverse of fromCurve and match the bend in frameOffsetX; with curve 1 the
// value 0.125 sits at position 0.5.
float KgAnimKnobH::toCurve(float v) const {
  if (curve_ == 1) return std::cbrt(v);
  if (curve_ == 2) return v * v * v;
  return v;
}

float KgAnimKnobH::fromCurve(float v) const {
  if (curve_ == 1) return v * v * v;
  if (curve_ == 2) return std::cbrt(v);
  return v;
}

int32_t KgAnimKnobH::frameOffsetX() const {
  // -1 tells drawFilmStrip that there is no frame to show.
  if (frameCount_ <= 0 || frameWidth_ <= 0) return -1;
  // Out-of-range and NaN values clamp, so no frame past the last is ever read.
  float v = std::isnan(value_) ? 0.0f : std::min(1.0f, std::max(0.0f, value_));
  if (steps_ > 0) {
    const float s = 1.0f / steps_;
    // Snaps to the middle of a step, away from frame borders: with 4 steps 0.3 becomes 0.375. A
    // value of 1 would give 1.125, so it drops back one step to 0.875.
    v = v - std::fmod(v, s) + s * 0.5f;
    if (v > 1) v -= s;
  }
  // The logarithm form is a cube root; for 0 it passes through minus infinity and ends at 0.
  if (curve_ == 1)
    v = std::pow(10.0f, std::log10(v) / 3.0f);
  else if (curve_ == 2)
    v = v * v * v;
  if (std::isnan(v) || v < 0) v = 0;
  const float wide = static_cast<float>(frameWidth_) * v * static_cast<float>(frameCount_);
  const float limit = static_cast<float>(frameWidth_) * static_cast<float>(frameCount_ - 1);
  // Cut to a multiple of the width: 10 frames of 32 pixels at 0.37 give 118, then 96. At 1 the
  // result is 320, which the last line lowers to 288.
  int32_t x = static_cast<int32_t>(std::min(wide, limit + frameWidth_));
  x -= x % frameWidth_;
  return std::min(x, frameWidth_ * (frameCount_ - 1));
}

void KgAnimKnobH::drawFilmStrip(KgDrawContext* context, const ViewRect& rect) {
  const int32_t x = frameOffsetX();
  if (x >= 0 && background_) background_->draw(context, rect, ViewPoint(x, 0), transparent_);
  setDirty(false);
}

// ---------------------------------------------------------------------------

KgParamDisplay::KgParamDisplay(const ViewRect& size, KgBitmap* background, int32_t style)
    : KgControl(size, nullptr, 0, background), style_(style) {
  font_ = fontNormal;
  if (font_) font_->retain();
  // A display that never paints should not start out asking for a redraw.
  if (style & kNoDrawing) setDirty(false);
}

KgParamDisplay::~KgParamDisplay() {
  if (font_) font_->release();
}

bool KgParamDisplay::isTypeOf(const char* name) const {
  return std::strcmp(name, "KgParamDisplay") == 0 || KgControl::isTypeOf(name);
}

void KgParamDisplay::setFont(KgFontDesc* font) {
  setDirty(true);
  if (font_) font_->release();
  font_ = font;
  if (font_) font_->retain();
}

// Only a real change marks the display dirty, so setting the same colour again costs no repaint.
void KgParamDisplay::setColour(ViewColor& field, const ViewColor& c) {
  if (field != c) setDirty(true);
  field = c;
}

void KgParamDisplay::setFontColor(const ViewColor& c) { setColour(fontColor_, c); }
void KgParamDisplay::setBackColor(const ViewColor& c) { setColour(backColor_, c); }
void KgParamDisplay::setFrameColor(const ViewColor& c) { setColour(frameColor_, c); }
void KgParamDisplay::setShadowColor(const ViewColor& c) { setColour(shadowColor_, c); }

void KgParamDisplay::setAlignment(int32_t alignment) {
  if (alignment != alignment_) setDirty(true);
  alignment_ = alignment;
}

void KgParamDisplay::setValueToTextWithData(ValueToTextWithData f, void* userData) {
  valueToTextWithData_ = f;
  userData_ = userData;
}

void KgParamDisplay::setStyle(int32_t style) {
  if (style == style_) return;
  style_ = style;
  setDirty(true);
}

void KgParamDisplay::setTextStyle(int32_t style) {
  if (style != textStyle_) setDirty(true);
  textStyle_ = style;
}

void KgParamDisplay::draw(KgDrawContext* context) {
  char text[256] = "";
  // The callback with user data wins over the plain one, and without either 0.5 prints as "0.50".
  // Callbacks receive no length, so they must keep to 256 bytes including the terminator.
  if (valueToTextWithData_)
    valueToTextWithData_(value_, text, userData_);
  else if (valueToText_)
    valueToText_(value_, text);
  else
    std::snprintf(text, sizeof text, "%2.2f", value_);
  text[sizeof text - 1] = 0;
  drawText(context, text, nullptr);
}

void KgParamDisplay::drawText(KgDrawContext* context, const char* text, KgBitmap* bitmap) {
  // Comes before the early return, so a display with kNoDrawing does not stay dirty.
  setDirty(false);
  if (style_ & kNoDrawing) return;
  KgBitmap* back = bitmap ? bitmap : background_;
  if (back) {
    back->draw(context, size_, backOffset_, transparent_);
  } else if (!transparent_) {
    context->setFillColor(backColor_);
    context->drawRect(size_, 1);
    // Raised and sunken styles draw their own edges below, so the plain frame is left out for
    // them.
    if (!(style_ & (kNoFrame | kRaised | kSunken))) {
      context->setLineWidth(1);
      context->setFrameColor(frameColor_);
      context->drawRect(size_, 0);
    }
  }
  if (style_ & (kSunken | kRaised)) {
    // Sunken wins if both flags are set; the two looks differ only in which colour takes the left
    // and top edges.
    const bool sunken = (style_ & kSunken) != 0;
    context->setLineWidth(1);
    context->setFrameColor(sunken ? backColor_ : frameColor_);
    context->moveTo(ViewPoint(size_.left, size_.bottom));
    context->lineTo(ViewPoint(size_.left, size_.top + 1));
    context->lineTo(ViewPoint(size_.right - 1, size_.top + 1));
    context->setFrameColor(sunken ? frameColor_ : backColor_);
    context->moveTo(ViewPoint(size_.right - 1, size_.top + 1));
    context->lineTo(ViewPoint(size_.right - 1, size_.bottom));
    context->lineTo(ViewPoint(size_.left, size_.bottom));
  }
  // Leaves before the clip is changed, so no restore is needed on this path.
  if ((style_ & kNoText) || !text || !*text) return;
  ViewRect oldClip;
  context->clipRect(oldClip);
  ViewRect clip = size_;
  // Keeps the text inside both the view and the clip already in force, which is put back at the
  // end.
  clip.bound(oldClip);
  context->setClipRect(clip);
  context->setFont(font_, 0, textStyle_);
  // The shadow is drawn first, one pixel right and down, so the real text lies on top.
  if (style_ & kShadowText) {
    ViewRect shadow = size_;
    shadow.offset(1, 1);
    context->setFontColor(shadowColor_);
    context->drawString(text, shadow, !textTransparent_, alignment_);
  }
  context->setFontColor(fontColor_);
  context->drawString(text, size_, !textTransparent_, alignment_);
  context->setClipRect(oldClip);
}
