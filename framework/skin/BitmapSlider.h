// UBitmapSlider: the skinned slider. USlider's geometry, mouse and keys, drawn from a background
// bitmap (plain, stretched, tiled, split at the handle or in value segments), a handle bitmap, an
// optional light strip that follows the handle and the value's text on the handle.
#pragma once

#include <cstdint>

#include "framework/controls/Slider.h"
#include "framework/views/Colors.h"

class UBitmap;

class UBitmapSlider : public USlider {
  CM_CLASS(UBitmapSlider, USlider)
 public:
  enum BitmapStyle : uint32_t {
    kNoBackground = 0x4000,
    kLightStripLinear = 0x8000,
    kLightStripLinearMax = 0x10000,
    kLightStripBilinear = 0x20000,
    kScale = 0x40000,
    kTiled = 0x80000,
    kSegments = 0x100000,
    kShowValue = 0x200000,
    kSplit = 0x400000,
    kSplitCentered = 0x800000,
    kSplitReversed = 0x1000000,
  };
  static constexpr uint32_t kLightStripMask = 0x38000;

  UBitmapSlider() = default;
  // Each takes its own reference to the bitmaps given (either may be null).
  UBitmapSlider(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum,
                UBitmap* handle, UBitmap* background, const UPoint& offset);
  UBitmapSlider(const URect& frame, uint32_t style, UValue* value, UBitmap* handle, UBitmap* background,
                const UPoint& offset);
  UBitmapSlider(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum,
                int32_t defaultValue, UBitmap* handle, UBitmap* background, const UPoint& offset);
  // Shares the bitmaps, with references of its own.
  UBitmapSlider(const UBitmapSlider& other);
  ~UBitmapSlider() override;
  CmObject* clone() const override { return new UBitmapSlider(*this); }

  using USlider::update;
  bool update(const URect& rect) override;
  void resizeSubViews(const URect& oldBounds) override;
  void drawTrack(UDrawPort& port, const URect& rect, bool force) override;
  void drawHandle(UDrawPort& port, const URect& handle, bool force) override;

  void setLightStripColor(const UColor& colour) { lightStrip_ = colour; }
  const UColor& getLightStripColor() const { return lightStrip_; }
  void fillLightStrip(UDrawPort& port, const URect& rect);
  void lightStripRect(const URect& handle, URect& out) const;
  UBitmap* getHandleBitmap() const { return handle_; }        // lent
  UBitmap* getBackgroundBitmap() const { return background_; }  // lent

  // The handle length of a "horizontal" "showvalue" slider whose widest range text measures
  // `textWidth` pixels: w = 12 + textWidth, plus w mod 8.
  static int32_t valueHandleLength(int32_t textWidth);

 private:
  void initBitmaps();
  // The part [from, to) along the track of the image `image` of the background (local
  // coordinates; the image's rectangle in the bitmap).
  void drawPart(UDrawPort& port, const URect& image, int32_t from, int32_t to);
  void drawSplit(UDrawPort& port);
  void drawTiled(UDrawPort& port);

  UBitmap* background_ = nullptr;
  UPoint offset_;
  UBitmap* handle_ = nullptr;
  UColor lightStrip_;
};
