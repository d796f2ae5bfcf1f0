/*
 * Draws a slider from pictures: the normalized value picks a position in the film strip for the
 * track, and the handle bitmap is placed at the corner of the rectangle passed in.
 */
#include "framework/skin/RibbonSlider.h"

#include <cmath>

#include "framework/base/MetaClass.h"
#include "framework/skin/FilmStrip.h"
#include "framework/views/DrawPort.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(URibbonSlider, USlider, 0);

URibbonSlider::URibbonSlider(const URect& frame, uint32_t style, UValue* value, UFilmStrip* film,
                             int32_t repeats, UBitmap* handle)
    : USlider(frame, style & 0xFFFF, value), film_(film), handle_(handle), repeats_(repeats) {
  // These references are paired with the releases in the destructor.
  if (film_) film_->addRef();
  if (handle_) handle_->addRef();
}

URibbonSlider::URibbonSlider(const URibbonSlider& other)
    : USlider(other), film_(other.film_), handle_(other.handle_), repeats_(other.repeats_) {
  if (film_) film_->addRef();
  if (handle_) handle_->addRef();
}

URibbonSlider::~URibbonSlider() {
  if (film_) film_->release();
  if (handle_) handle_->release();
}

float URibbonSlider::framePosition(float position) const {
  // Zero or fewer repeats use the value directly. With 4 repeats, 0.625 gives 2.5 and so position
  // 0.5; a whole product wraps to the start, as 0.5 gives 2.0 and so 0.
  if (repeats_ <= 0) return position;
  return std::fmod(position * float(repeats_), 1.0f);
}

void URibbonSlider::drawTrack(UDrawPort& port, const URect&, bool) {
  if (!film_) return;
  film_->drawFrameForValue(port, UPoint(0, 0), framePosition(getValue()->getNormalized()), 4);
}

void URibbonSlider::drawHandle(UDrawPort& port, const URect& handle, bool) {
  if (handle_) port.drawBitmapAt(handle_, UPoint(handle.left, handle.top), 4);
}
