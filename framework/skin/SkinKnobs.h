// The skin's knobs: UBitmapKnob (a background bitmap and a handle bitmap, the handle turned to
// the value's angle with "rotate-handle") and UAnimatedKnob (a film strip's frame per value).
#pragma once

#include "framework/base/Ref.h"
#include "framework/controls/Knob.h"

class UBitmap;
class UDIBitmap;
class UFilmStrip;

class UBitmapKnob : public UKnob {
  CM_CLASS(UBitmapKnob, UKnob)
 public:
  UBitmapKnob();
  // Its own reference to the handle.
  UBitmapKnob(const URect& frame, uint16_t style, int32_t value, int32_t minimum, int32_t maximum,
              UBitmap* handle, CmRef<UBitmap> background, const UPoint& offset);
  // Its own references to the value, the handle and the background.
  UBitmapKnob(const URect& frame, uint16_t style, UValue* value, UBitmap* handle, UBitmap* background,
              const UPoint& offset);
  // Shares the bitmaps with a reference of its own to each.
  UBitmapKnob(const UBitmapKnob& other);
  ~UBitmapKnob() override;
  UBitmapKnob& operator=(const UBitmapKnob&) = delete;
  CmObject* clone() const override { return new UBitmapKnob(*this); }

  using UKnob::update;
  bool update(const URect& rect) override { return repaintViewNow(*this, rect); }
  void erasePointer(UDrawPort& port, bool force) override;
  void drawBackground(UDrawPort& port, bool force) override;
  void drawPointer(UDrawPort& port, const UPoint& point, bool force) override;

  UBitmap* getHandle() const { return handle_; }
  UBitmap* getBackground() const { return background_; }
  const UPoint& getOffset() const { return offset_; }
  // The angle the handle is turned to with "rotate-handle" (radians clockwise from up).
  float handleAngle() const;

 private:
  void init();
  // With "rotate-handle": the work bitmap and the handle's pixels to turn; false without.
  bool prepareWork();
  // Whether the background is skipped: attached to the bottom edge and not forced.
  bool skipsBackground(bool force) const;

  UDIBitmap* work_ = nullptr;        // owned
  UDIBitmap* handlePixels_ = nullptr;  // owned: the handle at the work bitmap's depth
  UBitmap* handle_ = nullptr;        // one reference
  UBitmap* background_ = nullptr;    // one reference
  UPoint offset_;
};

class UAnimatedKnob : public UKnob {
  CM_CLASS(UAnimatedKnob, UKnob)
 public:
  UAnimatedKnob() = default;
  // Its own references to the value and the film strip.
  UAnimatedKnob(const URect& frame, uint16_t style, UValue* value, UFilmStrip* strip);
  UAnimatedKnob(const UAnimatedKnob& other);
  ~UAnimatedKnob() override;
  UAnimatedKnob& operator=(const UAnimatedKnob&) = delete;
  CmObject* clone() const override { return new UAnimatedKnob(*this); }

  using UKnob::update;
  bool update(const URect& rect) override { return repaintViewNow(*this, rect); }
  void erasePointer(UDrawPort&, bool) override {}
  void drawBackground(UDrawPort&, bool) override {}
  void drawPointer(UDrawPort& port, const UPoint& point, bool force) override;

  UFilmStrip* getFilmStrip() const { return strip_; }

 private:
  UFilmStrip* strip_ = nullptr;  // one reference
};
