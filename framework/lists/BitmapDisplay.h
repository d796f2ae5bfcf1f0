// UBitmapDisplay: one frame of a bitmap of vertically stacked frames, chosen by the bound value.
// UBitmapScale: a bar meter that reveals a lit bitmap in proportion to the value over an unlit
// one, with an optional peak segment from a second value, and optional dragging.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class FMessage;
class UBitmap;

class UBitmapDisplay : public UControl {
  CM_CLASS(UBitmapDisplay, UControl)
 public:
  enum Style : uint32_t { kDisabledLook = 0x1, kHideDisabled = 0x2 };
  static constexpr int kDrawMode = 4;
  static constexpr int kDisabledDrawMode = 5;

  UBitmapDisplay() : UBitmapDisplay(URect(), nullptr, nullptr, 0) {}
  // The bitmap (may be null) gets a reference of its own.
  UBitmapDisplay(const URect& frame, UValue* value, UBitmap* bitmap, uint32_t style);
  UBitmapDisplay(const UBitmapDisplay& other);
  UBitmapDisplay& operator=(const UBitmapDisplay&) = delete;
  ~UBitmapDisplay() override;
  CmObject* clone() const override { return new UBitmapDisplay(*this); }

  using UControl::update;
  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  bool isEditableControl() const override { return false; }

  UBitmap* getBitmap() const { return bitmap_; }  // lent
  uint32_t getStyle() const { return style_; }
  // The part of the bitmap shown for the current value (empty without a bitmap).
  URect getSourceRect() const;

 private:
  UBitmap* bitmap_ = nullptr;
  uint32_t style_ = 0;
};

class UBitmapScale : public UControl {
  CM_CLASS(UBitmapScale, UControl)
 public:
  enum Style : uint32_t { kVertical = 0x1, kDraggable = 0x2 };
  static constexpr int kDrawMode = 4;

  UBitmapScale() : UBitmapScale(URect(), nullptr, nullptr, 0, nullptr, nullptr, UPoint()) {}
  // Both bitmaps get a reference of their own; the unlit one may be null. The scale becomes the
  // peak value's dependant (the peak value is not counted).
  UBitmapScale(const URect& frame, UValue* value, uint32_t style, UBitmap* lit, UBitmap* unlit,
               const UPoint& unlitOffset);
  UBitmapScale(const URect& frame, UValue* value, UValue* peak, uint32_t style, UBitmap* lit,
               UBitmap* unlit, const UPoint& unlitOffset);
  UBitmapScale(const UBitmapScale& other);
  UBitmapScale& operator=(const UBitmapScale&) = delete;
  ~UBitmapScale() override;
  CmObject* clone() const override { return new UBitmapScale(*this); }

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool isEditableControl() const override { return (style_ & kDraggable) != 0; }

  virtual float getNormalizedValue() const;
  virtual float getNormalizedPeak() const;

  bool isVertical() const { return (style_ & kVertical) != 0; }
  // Lengths are rounded down to a multiple of the step (at least 1).
  void setStep(int32_t step) { step_ = step > 0 ? step : 1; }
  int32_t getStep() const { return step_; }
  void setPeakValue(UValue* value);
  UValue* getPeakValue() const { return peak_; }
  uint32_t getStyle() const { return style_; }

  // The lit part, the unlit part (before the offset) and the peak segment for the current
  // values, in view coordinates; empty when there is none.
  URect getLitRect() const;
  URect getUnlitRect(const URect& lit) const;
  URect getPeakRect() const;
  // The position (0 .. range) a drag turn aims at for a pointer point, before clamping.
  int32_t dragTarget(const UPoint& point) const;

 private:
  int32_t roundedDown(int32_t n) const { return n - n % step_; }

  int32_t step_ = 1;
  UValue* peak_ = nullptr;  // not counted; the scale is its dependant
  UBitmap* lit_ = nullptr;
  UBitmap* unlit_ = nullptr;
  UPoint unlitOffset_;
  uint32_t style_ = 0;
};
