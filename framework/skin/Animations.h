// The skin's animations: a film strip played frame by frame, a picture fading out and in, and a
// picture spinning once; and the factories that make them by name or from an animation element.
#pragma once

#include <cstdint>

#include "framework/views/Animation.h"

class UBitmap;
class UDIBitmap;
class UFilmStrip;

class UFilmStripAnimation : public UAnimation {
  CM_CLASS(UFilmStripAnimation, UAnimation)
 public:
  static constexpr uint8_t kForward = 16;
  static constexpr uint8_t kBackward = 32;

  // Interval and first frame from the strip, forward; one reference to the strip.
  UFilmStripAnimation(CmObject* target, UFilmStrip* strip);
  UFilmStripAnimation(const UFilmStripAnimation& other);
  ~UFilmStripAnimation() override;
  CmObject* clone() const override { return new UFilmStripAnimation(*this); }

  // The current frame, unscaled, centred in the destination; nothing while stopping.
  bool draw(CmObject* device, const URect& source, const URect& destination) override;
  bool prepare() override;
  bool step() override;

  UFilmStrip* getStrip() const { return strip_; }
  int32_t getFrame() const { return frame_; }
  uint8_t getDirection() const { return direction_; }

 private:
  UFilmStrip* strip_ = nullptr;
  int32_t frame_ = 0;
  uint8_t direction_ = kForward;
};

class UBlendAnimation : public UAnimation {
  CM_CLASS(UBlendAnimation, UAnimation)
 public:
  enum Phase : uint8_t { kFadingOut = 0, kFadingIn = 1 };

  // The bitmap is the animated bitmap (not referenced); its picture is drawn.
  UBlendAnimation(CmObject* target, UBitmap* bitmap);
  UBlendAnimation(const UBlendAnimation& other) = default;
  CmObject* clone() const override { return new UBlendAnimation(*this); }

  bool draw(CmObject* device, const URect& source, const URect& destination) override;
  // Starts at the picture's own alpha (255 unless a DIB with one below): fading in below 255.
  bool prepare() override;
  // Steps of 8; with a stop request it ends fading in, within 8 of the starting alpha.
  bool step() override;

  int32_t getAlpha() const { return alpha_; }
  int32_t getTargetAlpha() const { return targetAlpha_; }
  Phase getPhase() const { return phase_; }

 private:
  UBitmap* bitmap_;
  int32_t alpha_ = 255;
  int32_t targetAlpha_ = 255;
  Phase phase_ = kFadingOut;
};

class URotateAnimation : public UAnimation {
  CM_CLASS(URotateAnimation, UAnimation)
 public:
  URotateAnimation(CmObject* target, UBitmap* bitmap);
  // The copy makes its own work bitmaps on its first draw.
  URotateAnimation(const URotateAnimation& other);
  ~URotateAnimation() override;
  CmObject* clone() const override { return new URotateAnimation(*this); }

  // The picture's source area turned by the angle about its centre, into the destination.
  bool draw(CmObject* device, const URect& source, const URect& destination) override;
  bool prepare() override;
  // 0.1 radian a step; ends at the step after the angle passes a whole turn.
  bool step() override;

  float getAngle() const { return angle_; }

 private:
  UBitmap* bitmap_;
  UDIBitmap* copy_ = nullptr;
  UDIBitmap* rotated_ = nullptr;
  float angle_ = 0.0f;
  bool copied_ = false;
};

// "blend" (a ping-pong UBlendAnimation) or "rotate" on an animated bitmap; null for any other
// name or when the bitmap is not a "UAnimatedBitmap". One reference for the caller.
UAnimation* createAnimation(const char* name, CmObject* target, UBitmap* bitmap);

// The animation an animation element describes: on the film strip its "bitmap" names (made by
// the description) a UFilmStripAnimation whose low flag byte is the element's mode; otherwise
// createAnimation (name, target, bitmap).
UAnimation* createElementAnimation(UBitmap* elementBitmap, int32_t mode, const char* name, CmObject* target,
                                   UBitmap* bitmap);
