// UBarScale: shows a value's normalized position as a bar (from the bottom or the left, or from
// the centre line when bipolar) with an optional second value as an indicator line. The parts
// are drawn by a function its creator supplies.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UDrawPort;

class UBarScale : public UControl {
  CM_CLASS(UBarScale, UControl)
 public:
  enum Style : uint32_t { kVertical = 0x2, kBipolar = 0x4 };
  enum Part { kEmpty = 0, kFilled = 1, kBackground = 2 };
  // rect: in the port's coordinates, the control's local origin.
  using DrawPart = void (*)(int part, UBarScale* scale, UDrawPort& port, const URect& rect);

  UBarScale() = default;
  UBarScale(const URect& rect, uint32_t style, DrawPart drawPart, UValue* value, UValue* secondValue);
  UBarScale(const UBarScale& other);
  ~UBarScale() override;
  CmObject* clone() const override { return new UBarScale(*this); }

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool drawFrame(const URect& rect) override;
  bool update(const URect& rect) override;
  bool isEditableControl() const override { return false; }

  virtual float getNormalizedValue() const;
  virtual float getSecondNormalizedValue() const;

  void setSecondValue(UValue* value);
  UValue* getSecondValue() const { return second_; }

 private:
  void part(int kind, UDrawPort& port, const URect& rect);

  UValue* second_ = nullptr;  // not counted; this scale is its dependant
  uint32_t style_ = 0;
  DrawPart drawPart_ = nullptr;
};
