/*
 * Lets part of a bitmap be used as a bitmap, by translating rectangles and passing the work on to
 * the underlying bitmap. A section adds its fixed corner; a strip adds an offset that setFrame
 * works out from the frame index and the source size. When drawing, the source rectangle is
 * shifted; when copying pixels in, the destination is. drawFrame and drawFrameForValue take
 * another route: they hand the source itself to the device with a frame rectangle in source
 * coordinates, so the current frame plays no part and stays as it was.
 */
#include "framework/skin/FilmStrip.h"

#include "framework/base/MetaClass.h"
#include "framework/views/DrawDevice.h"

CM_REGISTER_ABSTRACT(UBitmapSection, UDelegatedBitmap, 0);
CM_REGISTER_ABSTRACT(UFilmStrip, UBitmap, 0);

namespace {

URect shifted(const URect& rect, int32_t dx, int32_t dy) {
  URect out(rect);
  out.offset(dx, dy);
  return out;
}

}  // namespace

// --- sections ---

UBitmapSection::UBitmapSection(UBitmap* bitmap, const URect& rect)
    : UDelegatedBitmap(bitmap), section_(rect) {}

UBitmapSection::UBitmapSection(const UBitmapSection& other)
    : UDelegatedBitmap(other), section_(other.section_) {}

void UBitmapSection::getRect(URect& out) {
  out.set(0, 0, section_.getWidth(), section_.getHeight());
}

bool UBitmapSection::copyFromDevice(UPhysicalDrawDevice& device, const URect& src,
                                    const URect& dst) {
  // The underlying bitmap is written to, so the target moves: with the section's corner at (10,
  // 20), dst (0, 0, 5, 5) becomes (10, 20, 15, 25).
  return UDelegatedBitmap::copyFromDevice(device, src,
                                          shifted(dst, section_.left, section_.top));
}

bool UBitmapSection::copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) {
  return UDelegatedBitmap::copyFromBitmap(bitmap, src, shifted(dst, section_.left, section_.top));
}

bool UBitmapSection::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                          int mode) {
  // Here the underlying bitmap is read, so src moves and dst is passed on unchanged.
  return UDelegatedBitmap::draw(device, shifted(src, section_.left, section_.top), dst, mode);
}

// --- film strips ---

UFilmStrip::UFilmStrip(UBitmap* source, int32_t frames, int32_t horizontal, int32_t interval,
                       int32_t firstFrame)
    : source_(source), frames_(frames > 0 ? frames : 1), horizontal_(horizontal),
      interval_(interval) {
  if (source_) source_->addRef();
  // Needs source_, frames_ and horizontal_ to be set already, because the offset is computed from
  // them.
  setFrame(firstFrame);
}

UFilmStrip::UFilmStrip(const UFilmStrip& other)
    : UBitmap(), source_(other.source_), frames_(other.frames_), horizontal_(other.horizontal_),
      frame_(other.frame_), interval_(other.interval_), offset_(other.offset_) {
  // The copy shares the source and needs its own reference, since each strip's destructor releases
  // one.
  if (source_) source_->addRef();
}

UFilmStrip::~UFilmStrip() {
  if (source_) source_->release();
}

int32_t UFilmStrip::sourceWidth() const { return source_ ? source_->getWidth() : 0; }
int32_t UFilmStrip::sourceHeight() const { return source_ ? source_->getHeight() : 0; }

void UFilmStrip::setFrame(int32_t index) {
  frame_ = index;
  if (horizontal_) offset_ = UPoint(index * (sourceWidth() / frames_), 0);
  else offset_ = UPoint(0, index * (sourceHeight() / frames_));
}

// Integer division makes the frames equal and leaves any remainder out: a source 100 wide with 3
// horizontal frames has a step of 33, so frame 2 spans 66 to 99 and the last column is in none of
// them.
void UFilmStrip::getFrameRect(int32_t index, URect& out) const {
  const int32_t w = sourceWidth(), h = sourceHeight();
  if (horizontal_) {
    const int32_t step = w / frames_;
    out.set(index * step, 0, (index + 1) * step, h);
  } else {
    const int32_t step = h / frames_;
    out.set(0, index * step, w, (index + 1) * step);
  }
}

void UFilmStrip::getFrameRectForValue(double value, URect& out) const {
  // The negated test also catches NaN, which fails the >= comparison and so becomes 0.
  if (!(value >= 0.0)) value = 0.0;
  if (value > 1.0) value = 1.0;
  // Adding 0.5 before the cast rounds to the nearest frame: with 64 frames, 0.5 gives 63 * 0.5 +
  // 0.5 = 32, and 1.0 gives 63.5, cut to 63, the last frame.
  getFrameRect(int32_t((frames_ - 1) * value + 0.5), out);
}

bool UFilmStrip::drawFrame(UDrawDevice& device, const UPoint& at, int32_t index, int mode) {
  if (!source_) return false;
  URect frame;
  getFrameRect(index, frame);
  URect dst(at.x, at.y, at.x + frame.getWidth(), at.y + frame.getHeight());
  device.drawBitmap(source_, frame, dst, mode);
  return true;
}

bool UFilmStrip::drawFrameForValue(UDrawDevice& device, const UPoint& at, double value, int mode) {
  URect frame;
  getFrameRectForValue(value, frame);
  if (!source_) return false;
  URect dst(at.x, at.y, at.x + frame.getWidth(), at.y + frame.getHeight());
  device.drawBitmap(source_, frame, dst, mode);
  return true;
}

void UFilmStrip::getRect(URect& out) { out.set(0, 0, getWidth(), getHeight()); }

int32_t UFilmStrip::getWidth() { return horizontal_ ? sourceWidth() / frames_ : sourceWidth(); }
int32_t UFilmStrip::getHeight() { return horizontal_ ? sourceHeight() : sourceHeight() / frames_; }

void UFilmStrip::setKeyColor(const UColor& colour) {
  if (source_) source_->setKeyColor(colour);
}

void UFilmStrip::clearKeyColor() {
  if (source_) source_->clearKeyColor();
}

URect UFilmStrip::moved(const URect& rect) const { return shifted(rect, offset_.x, offset_.y); }

bool UFilmStrip::copyFromDevice(UPhysicalDrawDevice& device, const URect& src, const URect& dst) {
  return source_ && source_->copyFromDevice(device, src, moved(dst));
}

bool UFilmStrip::copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) {
  return source_ && source_->copyFromBitmap(bitmap, src, moved(dst));
}

UBitmap* UFilmStrip::copyPart(const URect& rect) {
  return source_ ? source_->copyPart(moved(rect)) : nullptr;
}

bool UFilmStrip::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) {
  return source_ && source_->draw(device, moved(src), dst, mode);
}
