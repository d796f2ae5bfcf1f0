// UUpDownBox: a small arrow-button control. Two buttons ("updown", "leftright") step the value
// with auto-repeat while held; one button ("up", "down", "left", "right") holds the value at its
// maximum while pressed and returns it to the minimum on release.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"
#include "framework/views/Brushes.h"
#include "framework/views/Colors.h"

class UDrawPort;

class UUpDownBox : public UControl {
  CM_CLASS(UUpDownBox, UControl)
 public:
  enum Style : uint32_t {
    kUpDown = 0x1,
    kLeftRight = 0x2,
    kUp = 0x4,
    kDown = 0x8,
    kLeft = 0x10,
    kRight = 0x20,
    kTransparent = 0x40,
    kRepeat = 0x80,
    kFlat = 0x100,
  };
  // Times of the repeats, in ms.
  static constexpr uint32_t kFirstInterval = 200;
  static constexpr uint32_t kRepeatInterval = 50;
  static constexpr uint32_t kPulseDelay = 300;

  UUpDownBox();
  // value null: an integer value 0..100 of its own.
  UUpDownBox(const URect& frame, uint32_t style, UValue* value, const char* name);
  UUpDownBox(const UUpDownBox& other);
  CmObject* clone() const override { return new UUpDownBox(*this); }

  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;

  virtual void decrement();
  virtual void increment();

  uint32_t getStyle() const { return style_; }
  void setBackBrush(const UBrush& brush) { backBrush_ = brush; }
  const UBrush& getBackBrush() const { return backBrush_; }
  const UColor& getArrowColor() const { return arrowColor_; }
  bool isTwoButton() const { return (style_ & (kUpDown | kLeftRight)) != 0; }
  // The step of the half at a point in the control: +1, -1, or 0 outside it.
  int halfAt(const UPoint& point) const;
  // The rectangle of the half that steps by direction (+1 or -1).
  URect halfRect(int direction) const;

 private:
  void trackTwoButtons();
  void trackOneButton();
  void drawHalf(UDrawPort& port, int direction, bool pressed);
  void drawOneButton(UDrawPort& port, bool pressed);
  void setAndNotify(int32_t value);

  UColor arrowColor_;
  UBrush backBrush_;
  uint32_t style_ = kUpDown;
};

// The controller's clock in ms (0 without a controller).
uint32_t controlClock();
// One more turn of a control's mouse loop: a button still down and the controller's tracking step.
bool keepMouseTracking(const UView& view);
// The "datafieldledgadget" colour of the view's scheme, else predefined colour 1.
UColor ledGadgetColor(const UView* view);
