/*
 * Plays three effects on a target: frames of a film strip, a picture whose alpha falls and rises,
 * and a picture turned once around. In each class prepare resets the state for a new run, step
 * advances it, asks for a repaint and returns false to end the run, and draw paints whatever state
 * step left. The film strip and the blend read direction, repeat and stop from the flags kept in
 * the base class, so the factories at the end set those flags before handing the animation out.
 */
#include "framework/skin/Animations.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/views/DelegatedBitmap.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Geometry.h"

CM_REGISTER_ABSTRACT(UFilmStripAnimation, UAnimation, 0);
CM_REGISTER_ABSTRACT(UBlendAnimation, UAnimation, 0);
CM_REGISTER_ABSTRACT(URotateAnimation, UAnimation, 0);

namespace skin_animations {

constexpr uint16_t kBackwardWord = 0x20;
// Holds the backward bit as well as the forward one, so the helpers compare the whole direction
// field; testing bit 0x20 alone would take ping-pong for backward.
constexpr uint16_t kPingPongWord = 0x30;

bool isPingPong(uint16_t flags) { return (flags & UAnimation::kDirectionMask) == kPingPongWord; }
bool isBackward(uint16_t flags) { return (flags & UAnimation::kDirectionMask) == kBackwardWord; }
// A stop request ends the run at once when kInterrupt is set too; with kStopped alone the run goes
// on to its next end point.
bool interrupted(uint16_t flags) {
  return (flags & UAnimation::kInterrupt) && (flags & UAnimation::kStopped);
}
// A pass has ended: the run ends unless it repeats and no stop was asked for.
bool endsAtPass(uint16_t flags) {
  return (flags & UAnimation::kRepeatMask) == 0 || (flags & UAnimation::kStopped);
}

UDrawDevice* drawDeviceOf(CmObject* device) {
  return device && device->isKindOf("UDrawDevice") ? static_cast<UDrawDevice*>(device) : nullptr;
}

// The picture an animated bitmap stands in front of.
UBitmap* pictureOf(UBitmap* bitmap) {
  // The delegate can be null, so callers test the result before drawing.
  if (bitmap && bitmap->isKindOf("UDelegatedBitmap"))
    return static_cast<UDelegatedBitmap*>(bitmap)->getDelegate();
  return bitmap;
}

}  // namespace skin_animations

// --- film strip ---

UFilmStripAnimation::UFilmStripAnimation(CmObject* target, UFilmStrip* strip)
    : UAnimation(target, strip ? strip->getInterval() : 0),
      strip_(strip),
      frame_(strip ? strip->getFrame() : 0) {
  if (strip_) strip_->addRef();
}

// The copy takes its own reference, so the original and the clone can be destroyed in either
// order.
UFilmStripAnimation::UFilmStripAnimation(const UFilmStripAnimation& other)
    : UAnimation(other), strip_(other.strip_), frame_(other.frame_), direction_(other.direction_) {
  if (strip_) strip_->addRef();
}

UFilmStripAnimation::~UFilmStripAnimation() {
  if (strip_) strip_->release();
}

bool UFilmStripAnimation::prepare() {
  // Ping-pong is not backward here, so it starts at frame 0. A backward run over 4 frames starts
  // at frame 3.
  if (skin_animations::isBackward(getFlags())) {
    direction_ = kBackward;
    frame_ = strip_ ? strip_->getFrameCount() - 1 : 0;
  } else {
    direction_ = kForward;
    frame_ = 0;
  }
  return true;
}

bool UFilmStripAnimation::step() {
  const uint16_t flags = getFlags();
  if (!strip_ || skin_animations::interrupted(flags)) return false;
  const int32_t count = strip_->getFrameCount();
  bool passEnded = false;
  // The frame has already moved past the end when this step runs. With 4 frames, ping-pong paints
  // 0, 1, 2, 3, then finds 4 and turns to 2, so the last frame is not shown twice. The turn at the
  // far end is not a pass end; coming back below 0 is.
  if (direction_ == kForward && frame_ >= count) {
    if (skin_animations::isPingPong(flags)) {
      direction_ = kBackward;
      frame_ = count - 2;
    } else {
      frame_ = 0;
      passEnded = true;
    }
  } else if (direction_ == kBackward && frame_ < 0) {
    if (skin_animations::isPingPong(flags)) {
      direction_ = kForward;
      frame_ = 0;
    } else {
      frame_ = count - 1;
    }
    passEnded = true;
  }
  // Ending here skips the repaint, so the wrapped frame number set above is not shown by this
  // step.
  if (passEnded && skin_animations::endsAtPass(flags)) return false;
  invalidateTarget(true);  // the current frame is painted before it changes
  frame_ += direction_ == kForward ? 1 : -1;
  return true;
}

bool UFilmStripAnimation::draw(CmObject* device, const URect&, const URect& destination) {
  UDrawDevice* port = skin_animations::drawDeviceOf(device);
  if (!port || !strip_ || frame_ < 0 || frame_ >= strip_->getFrameCount()) return false;
  if (getFlags() & kStopped) return true;
  // Half of the spare room goes on each side: a strip 40 wide in a destination 100 wide starts 30
  // in. A strip larger than the destination gets a negative offset and sticks out on both sides.
  const UPoint at(destination.left + (destination.getWidth() - strip_->getWidth()) / 2,
                  destination.top + (destination.getHeight() - strip_->getHeight()) / 2);
  strip_->drawFrame(*port, at, frame_, 4);
  return true;
}

// --- blend ---

UBlendAnimation::UBlendAnimation(CmObject* target, UBitmap* bitmap)
    : UAnimation(target, 20), bitmap_(bitmap) {}

bool UBlendAnimation::prepare() {
  UBitmap* picture = skin_animations::pictureOf(bitmap_);
  int32_t alpha = 255;
  if (picture && picture->isKindOf("UDIBitmap")) alpha = static_cast<UDIBitmap*>(picture)->getAlpha();
  // An alpha of -1 counts as opaque.
  if (alpha == -1) alpha = 255;
  targetAlpha_ = alpha_ = alpha;
  phase_ = targetAlpha_ < 255 ? kFadingIn : kFadingOut;
  return true;
}

// Moves alpha between 0 and 255 and turns at both ends. From 255, 31 steps reach 7 and the next is
// clamped to 0. Without ping-pong, a run that does not repeat or has been stopped ends there.
bool UBlendAnimation::step() {
  const uint16_t flags = getFlags();
  if (skin_animations::interrupted(flags)) return false;
  bool finished = false;
  if (phase_ == kFadingOut) {
    alpha_ -= 8;
    if (alpha_ <= 0) {
      alpha_ = 0;
      phase_ = kFadingIn;
      if (!skin_animations::isPingPong(flags) && skin_animations::endsAtPass(flags)) return false;
    }
  } else {
    alpha_ += 8;
    if (alpha_ > 254) {
      alpha_ = 255;
      phase_ = kFadingOut;
    }
    // Tested while rising, so a stopped fade ends at the starting alpha without a visible jump.
    // With a target of 128 and a rise from 0, alpha 120 is the first within 8; it is set to 128
    // and painted a last time.
    if ((flags & kStopped) && targetAlpha_ >= alpha_ - 8 && alpha_ + 8 >= targetAlpha_) {
      alpha_ = targetAlpha_;
      finished = true;
    }
  }
  invalidateTarget(false);
  return !finished;
}

bool UBlendAnimation::draw(CmObject* device, const URect& source, const URect& destination) {
  UDrawDevice* port = skin_animations::drawDeviceOf(device);
  UBitmap* picture = skin_animations::pictureOf(bitmap_);
  if (port && picture) port->drawBitmapAlpha(picture, source, destination, alpha_, 6);
  return true;
}

// --- rotation ---

URotateAnimation::URotateAnimation(CmObject* target, UBitmap* bitmap)
    : UAnimation(target, 10), bitmap_(bitmap) {}

// The work bitmaps are left null in the copy; sharing the pointers would make both destructors
// release the same reference.
URotateAnimation::URotateAnimation(const URotateAnimation& other)
    : UAnimation(other), bitmap_(other.bitmap_), angle_(other.angle_) {}

URotateAnimation::~URotateAnimation() {
  if (copy_) copy_->release();
  if (rotated_) rotated_->release();
}

bool URotateAnimation::prepare() {
  angle_ = 0.0f;
  // Makes the next draw copy the picture afresh, so a new run picks up changes to it.
  copied_ = false;
  return true;
}

bool URotateAnimation::step() {
  const float previous = angle_;
  angle_ = angle_ + 0.1f;
  // Tests the angle before the increment, so the first angle past a whole turn is still painted:
  // 6.2 goes to 6.3 and repaints, and the following step finds 6.3 above 6.283 and ends.
  if (double(previous) >= 2.0 * 3.14159265358979323846) return false;
  invalidateTarget(true);
  return true;
}

bool URotateAnimation::draw(CmObject* device, const URect& source, const URect& destination) {
  UDrawDevice* port = skin_animations::drawDeviceOf(device);
  UBitmap* picture = skin_animations::pictureOf(bitmap_);
  if (!port || !picture) return false;
  if (!copy_) {
    if (source.getWidth() <= 0 || source.getHeight() <= 0) return false;
    const UPoint size(source.getWidth(), source.getHeight());
    // Both work bitmaps take the size of the first non-empty source and are kept until the
    // destructor.
    copy_ = new UDIBitmap(size, 32, nullptr);
    rotated_ = new UDIBitmap(size, 32, nullptr);
  }
  if (!copy_->getBits() || !rotated_->getBits()) return false;
  URect whole;
  copy_->getRect(whole);
  if (!copied_) {
    copy_->copyFromBitmap(picture, source, whole);
    // A picture without alpha of its own is opaque.
    if (picture->getBitsPerPixel() < 32) copy_->setAllAlpha(255);
    copied_ = true;
  }
  // Fully transparent (colour too) where the turned picture does not reach.
  GdiFlush();
  std::memset(rotated_->getBits(), 0, size_t(rotated_->getRowBytes()) * size_t(rotated_->getHeight()));
  rotated_->pixelsChanged();
  // Each draw turns the untouched copy by the full angle; turning the previous result again would
  // add up resampling losses.
  UDIBitmap::copyRotated(*rotated_, *copy_, double(angle_));
  port->drawBitmap(rotated_, whole, destination, 4);
  return true;
}

// --- factories ---

UAnimation* createAnimation(const char* name, CmObject* target, UBitmap* bitmap) {
  if (!name || !bitmap || !bitmap->isKindOf("UAnimatedBitmap")) return nullptr;
  if (std::strcmp(name, "blend") == 0) {
    auto* blend = new UBlendAnimation(target, bitmap);
    // Clears bits 0xC0 and sets both direction bits: a low byte of 0xD0 becomes 0x30.
    blend->setFlags(uint16_t((blend->getFlags() & ~0xC0) | skin_animations::kPingPongWord));
    return blend;
  }
  if (std::strcmp(name, "rotate") == 0) return new URotateAnimation(target, bitmap);
  return nullptr;
}

UAnimation* createElementAnimation(UBitmap* elementBitmap, int32_t mode, const char* name, CmObject* target,
                                   UBitmap* bitmap) {
  if (elementBitmap && elementBitmap->isKindOf("UFilmStrip")) {
    auto* animation = new UFilmStripAnimation(target, static_cast<UFilmStrip*>(elementBitmap));
    // Keeps the high flag byte and replaces the low one: flags 0x0100 with mode 0x20 give 0x0120,
    // a backward run. It must happen before prepare, which picks the first frame from the
    // direction.
    animation->setFlags(uint16_t((animation->getFlags() & 0xFF00) | (mode & 0xFF)));
    return animation;
  }
  return createAnimation(name, target, bitmap);
}
