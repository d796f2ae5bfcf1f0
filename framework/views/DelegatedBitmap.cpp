/*
 * Forwards bitmap operations to a counted delegate and answers with zero, null, false or an empty
 * rectangle when there is none. The animated kind offers each drawing to its animation first and
 * falls back on the delegate, so the two share one path for the still picture.
 */
#include "framework/views/DelegatedBitmap.h"

#include "framework/base/MetaClass.h"
#include "framework/views/Animation.h"
#include "framework/views/DrawDevice.h"

CM_REGISTER_CLASS(UDelegatedBitmap, UBitmap, 0);
CM_REGISTER_CLASS(UAnimatedBitmap, UDelegatedBitmap, 0);

UDelegatedBitmap::UDelegatedBitmap(UBitmap* delegate) { setDelegate(delegate); }

// The copy shares the same delegate under a new reference; the picture itself is not duplicated,
// and the base starts out fresh.
UDelegatedBitmap::UDelegatedBitmap(const UDelegatedBitmap& other) : UBitmap() {
  setDelegate(other.delegate_);
}

// Setting null drops the reference held on the delegate.
UDelegatedBitmap::~UDelegatedBitmap() { setDelegate(nullptr); }

void UDelegatedBitmap::setDelegate(UBitmap* delegate) {
  // The new delegate gains its reference before the old one loses its own, so setting the same
  // delegate again cannot free it in between.
  if (delegate) delegate->addRef();
  if (delegate_) delegate_->release();
  delegate_ = delegate;
}

HBITMAP UDelegatedBitmap::getHandle() { return delegate_ ? delegate_->getHandle() : nullptr; }

void UDelegatedBitmap::getRect(URect& out) {
  if (delegate_) delegate_->getRect(out);
  else out.set(0, 0, 0, 0);
}

int32_t UDelegatedBitmap::getWidth() { return delegate_ ? delegate_->getWidth() : 0; }
int32_t UDelegatedBitmap::getHeight() { return delegate_ ? delegate_->getHeight() : 0; }
int32_t UDelegatedBitmap::getBitsPerPixel() {
  return delegate_ ? delegate_->getBitsPerPixel() : 0;
}

void UDelegatedBitmap::setKeyColor(const UColor& colour) {
  if (delegate_) delegate_->setKeyColor(colour);
}

void UDelegatedBitmap::clearKeyColor() {
  if (delegate_) delegate_->clearKeyColor();
}

bool UDelegatedBitmap::hasKeyColor() { return delegate_ && delegate_->hasKeyColor(); }
const UColor* UDelegatedBitmap::getKeyColor() {
  return delegate_ ? delegate_->getKeyColor() : nullptr;
}

bool UDelegatedBitmap::copyFromDevice(UPhysicalDrawDevice& device, const URect& src,
                                      const URect& dst) {
  return delegate_ && delegate_->copyFromDevice(device, src, dst);
}

bool UDelegatedBitmap::copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) {
  return delegate_ && delegate_->copyFromBitmap(bitmap, src, dst);
}

UBitmap* UDelegatedBitmap::copyPart(const URect& rect) {
  return delegate_ ? delegate_->copyPart(rect) : nullptr;
}

bool UDelegatedBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                            int mode) {
  return delegate_ && delegate_->draw(device, src, dst, mode);
}

bool UDelegatedBitmap::getPixels(UPixelAccess& out) {
  return delegate_ && delegate_->getPixels(out);
}

bool UAnimatedBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                           int mode) {
  // The animation receives the same source and target rectangles. A false answer means it has not
  // drawn, and the delegate then paints the picture with the given mode.
  if (animation_ && animation_->draw(&device, src, dst)) return true;
  return UDelegatedBitmap::draw(device, src, dst, mode);
}
