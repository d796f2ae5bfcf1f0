// UOptionToggle: a text display that a click steps to its value's next state (back to the
// minimum after the maximum).
#pragma once

#include "framework/controls/TextDisplay.h"

class UOptionToggle : public UTextDisplay {
  CM_CLASS(UOptionToggle, UTextDisplay)
 public:
  UOptionToggle() = default;
  // value null: a Boolean value of its own; otherwise its own reference to the value.
  UOptionToggle(const URect& frame, uint32_t style, UValue* value, const char* name, int32_t valueWidth);
  UOptionToggle(const UOptionToggle& other) = default;
  CmObject* clone() const override { return new UOptionToggle(*this); }

  bool drawFrame(const URect& rect) override { return UTextDisplay::drawFrame(rect); }
  bool onMouseDown(const UPoint& point) override;
};
