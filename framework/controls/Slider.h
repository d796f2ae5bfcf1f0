// USlider, UVolumeSlider.
// USlider: a handle moved along a vertical or horizontal track sets the bound value. A press
// picks a click mode (jump, touch, ramp, relative) from the style, else from "Slider Mode";
// "popup" sliders open the pop-up slider instead. Drawing classes override the track and
// handle painters; the mouse, keys and geometry stay here.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UDrawPort;
struct UKeyCode;

class USlider : public UControl {
  CM_CLASS(USlider, UControl)
 public:
  enum SliderStyle : uint32_t {
    kVertical = 0x1,
    kVerticalSmall = 0x2,
    kVerticalSmallReversed = 0x4,
    kHorizontal = 0x8,
    kHorizontalSmall = 0x10,
    kHorizontalSmallReversed = 0x20,
    kNoReverse = 0x40,
    kJump = 0x80,
    kTouch = 0x100,
    kRamp = 0x200,
    kBorder = 0x400,
    kPopup = 0x800,
    kVolume = 0x1000,
    kMouseTransparent = 0x2000,
  };
  static constexpr uint32_t kVerticalMask = 0x7, kSmallMask = 0x36;
  // Pixels kept free at each end of a small-ramp track for its arrows.
  static constexpr int32_t kRampEnd = 12;
  // Ramp steps (normalized) and their timing in ms.
  static constexpr float kRampStep = 1.0f / 300.0f;
  static constexpr uint32_t kRampFirstDelay = 500, kRampRepeat = 50;

  USlider();
  USlider(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum);
  // value null: an integer value 0..100 of its own; else the slider takes its own reference.
  USlider(const URect& frame, uint32_t style, UValue* value);
  USlider(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum,
          int32_t defaultValue);
  USlider(const USlider& other);
  CmObject* clone() const override { return new USlider(*this); }

  using UControl::update;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool drawFrame(const URect& rect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  void resetBounds() override;
  bool attachedToWindow(UView* parent) override;

  virtual int32_t getHandleSize() const { return handleSize_; }
  virtual void setHandleSize(int32_t size) { handleSize_ = size; }
  virtual void drawTrack(UDrawPort& port, const URect& rect, bool force);
  virtual void drawHandle(UDrawPort& port, const URect& handle, bool force);
  // The handle's rectangle (local coordinates) at a normalized position; the travel in pixels
  // when asked for.
  virtual void computeHandleRect(URect& out, float position, int32_t* travel) const;

  // The normalized value (0..1) a local point stands for; travel must be above 0.
  float valueFromPoint(const UPoint& point, int32_t travel, bool fine, float reference,
                       int32_t grab) const;

  uint32_t getStyle() const { return style_; }
  bool isVertical() const { return (style_ & kVerticalMask) != 0; }
  bool isReversed() const;
  // "ramp" with a small style other than "horizontal-small-reversed".
  bool isSmallRamp() const;
  // The normalized value the handle was last drawn at; -1 while the value is disabled.
  float getDrawnPosition() const { return drawn_; }

 private:
  void init();
  int clickMode(const UPoint& point) const;
  void ramp(const URect& handle, int32_t grab);
  void drag(bool onHandle, int32_t grab, int32_t shift);
  void drawSmallRampArrows(UDrawPort& port);

  uint32_t style_ = 0;
  int32_t handleSize_ = 16;
  float drawn_ = 0.0f;
};

// UVolumeSlider: a small horizontal jump slider drawn as a wedge; its style is always kStyle.
class UVolumeSlider : public USlider {
  CM_CLASS(UVolumeSlider, USlider)
 public:
  // "horizontal", "horizontal-small", "jump", "volume".
  static constexpr uint32_t kStyle = kHorizontal | kHorizontalSmall | kJump | kVolume;

  UVolumeSlider();
  // value null: an integer value 0..100 of its own; else the slider takes its own reference.
  UVolumeSlider(const URect& frame, UValue* value);
  UVolumeSlider(const UVolumeSlider& other) = default;
  CmObject* clone() const override { return new UVolumeSlider(*this); }
};

// The standard control of kind 5 (a slider); registered by registerFrameworkControls.
void registerSliderControl();
