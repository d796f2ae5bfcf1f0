/*
 * Draws knobs from bitmaps: UBitmapKnob moves or turns a handle over a background, and
 * UAnimatedKnob shows the film strip frame for its value. Both record where the pointer was drawn,
 * and UBitmapKnob's erasePointer uses that place to restore just the background under the handle.
 * For a turning handle, prepareWork sets up two bitmaps once, and each drawing turns the handle
 * afresh from the first into the second.
 */
#include "framework/skin/SkinKnobs.h"

#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/views/Colors.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UBitmapKnob, UKnob, 0);
CM_REGISTER_CLASS(UAnimatedKnob, UKnob, 0);

namespace skin_knobs {
constexpr double kPi = 3.14159265358979323846;

void retain(CmObject* object) {
  if (object) object->addRef();
}
void dropRef(CmObject* object) {
  if (object) object->release();
}
}  // namespace skin_knobs

UBitmapKnob::UBitmapKnob() = default;

// Only the handle needs a new reference; detach already passes the background's reference to this
// object.
UBitmapKnob::UBitmapKnob(const URect& frame, uint16_t style, int32_t value, int32_t minimum, int32_t maximum,
                         UBitmap* handle, CmRef<UBitmap> background, const UPoint& offset)
    : UKnob(frame, style, value, minimum, maximum),
      handle_(handle),
      background_(background.detach()),
      offset_(offset) {
  skin_knobs::retain(handle_);
  init();
}

// Both bitmaps come as plain pointers here, so a reference is taken to each to match the releases
// in the destructor.
UBitmapKnob::UBitmapKnob(const URect& frame, uint16_t style, UValue* value, UBitmap* handle,
                         UBitmap* background, const UPoint& offset)
    : UKnob(frame, style, value), handle_(handle), background_(background), offset_(offset) {
  skin_knobs::retain(handle_);
  skin_knobs::retain(background_);
  init();
}

UBitmapKnob::UBitmapKnob(const UBitmapKnob& other)
    : UKnob(other), handle_(other.handle_), background_(other.background_), offset_(other.offset_) {
  skin_knobs::retain(handle_);
  skin_knobs::retain(background_);
  // The copy turns the handle in a work bitmap of its own.
  if (hasStyle(kRotateHandle)) prepareWork();
}

UBitmapKnob::~UBitmapKnob() {
  skin_knobs::dropRef(work_);
  skin_knobs::dropRef(handlePixels_);
  skin_knobs::dropRef(handle_);
  skin_knobs::dropRef(background_);
}

void UBitmapKnob::init() {
  // The radius is half the width left beside the handle: a frame 60 wide with a handle 10 wide
  // gives 25.
  if (handle_) setRadius((getFrameRect().getWidth() - handle_->getWidth()) / 2);
  if (hasStyle(kRotateHandle)) prepareWork();
}

// Keeps an untouched copy of the handle next to the bitmap that is drawn, so repeated turns do not
// add up their losses. The copy is made once; later changes to the handle's pixels do not reach
// it.
bool UBitmapKnob::prepareWork() {
  if (work_) return work_->getBits() != nullptr;
  if (!handle_) return false;
  const int32_t w = handle_->getWidth(), h = handle_->getHeight();
  if (w <= 0 || h <= 0) return false;
  work_ = new UDIBitmap(UPoint(w, h), 24, nullptr);
  handlePixels_ = new UDIBitmap(UPoint(w, h), 24, nullptr);
  const URect whole(0, 0, w, h);
  if (!work_->getBits() || !handlePixels_->getBits() || !handlePixels_->copyFromBitmap(handle_, whole, whole)) {
    skin_knobs::dropRef(work_);
    skin_knobs::dropRef(handlePixels_);
    // dropRef leaves the pointers as they are. Clearing them keeps the destructor from releasing
    // twice and lets the next drawing try again.
    work_ = handlePixels_ = nullptr;
    return false;
  }
  return true;
}

// Spreads the value range over three quarters of a turn. With a range of 0 to 100, 0 gives 5π/4,
// 50 gives 2π and 100 gives 11π/4. An empty range would divide by zero, so it answers the start
// angle.
float UBitmapKnob::handleAngle() const {
  UValue* value = getValue();
  const int32_t low = value->getMin(), high = value->getMax();
  const float start = 3.9269907f;  // the minimum's angle, 5π/4
  if (high == low) return start;
  const double perUnit = (3.0 * skin_knobs::kPi / 2.0) / (double(high) - double(low));
  return float((double(value->getValue()) - double(low)) * perUnit) + start;
}

// The kAttachBottom bit serves as a switch here: a knob that has it leaves its background alone
// unless forced.
bool UBitmapKnob::skipsBackground(bool force) const {
  return (getAttachment() & kAttachBottom) != 0 && !force;
}

void UBitmapKnob::drawBackground(UDrawPort& port, bool force) {
  if (skipsBackground(force) || !background_) return;
  const int32_t w = getWidth(), h = getHeight();
  // The offset picks this knob's part out of a background that may be larger than the knob.
  port.drawBitmap(background_, URect(offset_.x, offset_.y, offset_.x + w, offset_.y + h), URect(0, 0, w, h), 4);
}

void UBitmapKnob::erasePointer(UDrawPort& port, bool force) {
  if (skipsBackground(force)) return;
  const UPoint& last = getLastPointer();
  // An x of -1 means no pointer place to restore, and without a handle the size to restore is
  // unknown; both cases redraw the whole background.
  if (!handle_ || last.x == -1) {
    drawBackground(port, force);
    return;
  }
  if (!background_) return;
  // The area reaches one pixel past the handle at the right and bottom. A handle of 8 by 8 last
  // drawn at (10, 12) restores (10, 12, 19, 21), read from the background at the same place plus
  // the offset.
  const URect area(last.x, last.y, last.x + handle_->getWidth() + 1, last.y + handle_->getHeight() + 1);
  URect source(area);
  source.offset(offset_.x, offset_.y);
  port.drawBitmap(background_, source, area, 4);
}

void UBitmapKnob::drawPointer(UDrawPort& port, const UPoint& point, bool force) {
  if (!handle_) {
    UKnob::drawPointer(port, point, force);
    return;
  }
  if (hasStyle(kRotateHandle)) {
    if (prepareWork()) {
      UColor white;
      white.setPredefined(1);
      work_->clearKeyColor();
      work_->fill(white);
      UDIBitmap::copyRotated(*work_, *handlePixels_, double(handleAngle()));
      // The fill colour becomes the key colour, so what the turned handle leaves uncovered is not
      // painted. Handle pixels of exactly that colour drop out too.
      work_->setKeyColor(white);
      port.drawBitmapAt(work_, point, 3);
    }
  } else {
    port.drawBitmapAt(handle_, point, 3);
  }
  // Recorded even when the work bitmap could not be prepared, as the next erasePointer starts from
  // this place.
  setLastPointer(point);
  if (!hasStyle(kShowValue)) return;
  CmText text;
  getValue()->getText(text);
  // A local font, so the colour set below stays out of the scheme.
  UFont font(schemeOrPlain(this).getFont(5));
  UColor white;
  white.setPredefined(1);
  font.setColor(white);
  port.setFont(font);
  port.drawStringInRect(text.text(), URect(2, 1, getWidth(), getHeight()), 0, 0);
}

UAnimatedKnob::UAnimatedKnob(const URect& frame, uint16_t style, UValue* value, UFilmStrip* strip)
    : UKnob(frame, style, value), strip_(strip) {
  skin_knobs::retain(strip_);
}

UAnimatedKnob::UAnimatedKnob(const UAnimatedKnob& other) : UKnob(other), strip_(other.strip_) {
  skin_knobs::retain(strip_);
}

UAnimatedKnob::~UAnimatedKnob() { skin_knobs::dropRef(strip_); }

// The frame goes to the knob's corner whatever the point is; the value alone chooses it. The point
// is still recorded.
void UAnimatedKnob::drawPointer(UDrawPort& port, const UPoint& point, bool /*force*/) {
  if (strip_) strip_->drawFrameForValue(port, UPoint(0, 0), double(getValue()->getNormalized()), 4);
  setLastPointer(point);
}
