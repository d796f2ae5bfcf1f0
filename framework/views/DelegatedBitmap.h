// UDelegatedBitmap: a bitmap standing in front of another one, to which it forwards the
// picture's operations; its kinds add behaviour to the picture. UAnimatedBitmap: the picture
// an animation runs on; the animation paints it while it answers that it drew.
#pragma once

#include "framework/views/Bitmap.h"

class UAnimation;

class UDelegatedBitmap : public UBitmap {
  CM_CLASS(UDelegatedBitmap, UBitmap)
 public:
  UDelegatedBitmap() = default;
  explicit UDelegatedBitmap(UBitmap* delegate);  // takes one reference (null allowed)
  UDelegatedBitmap(const UDelegatedBitmap& other);
  ~UDelegatedBitmap() override;
  CmObject* clone() const override { return new UDelegatedBitmap(*this); }

  UBitmap* getDelegate() const { return delegate_; }
  void setDelegate(UBitmap* delegate);

  HBITMAP getHandle() override;
  void getRect(URect& out) override;
  int32_t getWidth() override;
  int32_t getHeight() override;
  int32_t getBitsPerPixel() override;
  void setKeyColor(const UColor& colour) override;
  void clearKeyColor() override;
  bool hasKeyColor() override;
  const UColor* getKeyColor() override;
  bool createHandle() override { return true; }
  bool copyFromDevice(UPhysicalDrawDevice& device, const URect& src, const URect& dst) override;
  bool copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) override;
  UBitmap* copyPart(const URect& rect) override;
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override;
  bool resize(const UPoint&) override { return false; }
  bool getPixels(UPixelAccess& out) override;

 private:
  UBitmap* delegate_ = nullptr;
};

class UAnimatedBitmap : public UDelegatedBitmap {
  CM_CLASS(UAnimatedBitmap, UDelegatedBitmap)
 public:
  UAnimatedBitmap() = default;
  explicit UAnimatedBitmap(UBitmap* delegate) : UDelegatedBitmap(delegate) {}
  UAnimatedBitmap(const UAnimatedBitmap& other)
      : UDelegatedBitmap(other), animation_(other.animation_) {}
  CmObject* clone() const override { return new UAnimatedBitmap(*this); }

  // Not counted: the animations running on the picture attach and detach themselves.
  UAnimation* getAnimation() const { return animation_; }
  void setAnimation(UAnimation* animation) { animation_ = animation; }

  // The animation's drawing; the delegate's when there is none or it answers false.
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override;

 private:
  UAnimation* animation_ = nullptr;
};
