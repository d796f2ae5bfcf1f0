// UKnob: a rotary value control turned with the mouse in the application's knob mode (absolute
// circular, relative circular, linear), finer with Shift, with either wheel axis or through the
// pop-up slider. It draws a circle and a pointer line; the skin's knobs draw bitmaps instead.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UDrawPort;

class UKnob : public UControl {
  CM_CLASS(UKnob, UControl)
 public:
  enum Style : uint16_t {
    kPopupSlider = 0x200,
    kAlphaDial = 0x400,  // full circle from the bottom, no end stops, never linear
    kRotateHandle = 0x1000,
    kShowValue = 0x2000,
  };

  UKnob();
  UKnob(const URect& frame, uint16_t style, int32_t value, int32_t minimum, int32_t maximum);
  // Takes its own reference to the value (null: a new integer value 0..100).
  UKnob(const URect& frame, uint16_t style, UValue* value);
  UKnob(const UKnob& other) = default;
  CmObject* clone() const override { return new UKnob(*this); }

  using UControl::update;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  // Invalidates and makes the window paint at once.
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool hitTest(const UPoint& point) const override;

  virtual void erasePointer(UDrawPort& port, bool force);
  virtual void drawBackground(UDrawPort& port, bool force);
  virtual void drawPointer(UDrawPort& port, const UPoint& point, bool force);

  // The pointer point of the current value, in the knob's coordinates.
  void pointFromValue(UPoint& out) const;
  // The normalized value a point on (or off) the circle stands for.
  float valueFromPoint(const UPoint& point) const;
  // Normalized change per pixel of a linear drag.
  static float linearSensitivity(bool fine) { return fine ? 1.0f / 350.0f : 0.005f; }

  int32_t getRadius() const { return radius_; }
  uint16_t getKnobStyle() const { return style_; }
  const UPoint& getLastPointer() const { return last_; }

 protected:
  void setRadius(int32_t radius) { radius_ = radius; }
  void setLastPointer(const UPoint& point) { last_ = point; }
  bool hasStyle(uint16_t bit) const { return (style_ & bit) != 0; }

 private:
  void trackDrag(const UPoint& press, int modifiers);

  int32_t radius_ = 0;
  UPoint last_{-1, -1};
  uint16_t style_ = 0;
};

// Invalidates the rectangle of a shown view and, unless its painting is suspended, makes its
// window paint at once, so that the parent's background is drawn under it.
bool repaintViewNow(UView& view, const URect& rect);
