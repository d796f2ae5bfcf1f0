// UOffsetView shifts its content inside its bounds by one or two values' positions (a scroll
// driven by values); UStretchView stretches its first sub-view between a minimum and the full
// size by them. Skin control classes "uoffsetview" and "ustretchview".
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UHandlerBase;
class UIDescriptionElement;

// The views' shared part: the two driving values (one reference each, the view their dependant).
class UValueLayoutView : public UControl {
  CM_CLASS_NAME(UValueLayoutView, UControl)
 public:
  enum Style : int32_t { kInvertX = 0x1, kInvertY = 0x2 };

  UValueLayoutView(const UValueLayoutView& other);
  UValueLayoutView& operator=(const UValueLayoutView&) = delete;
  ~UValueLayoutView() override;

  void update(CmObject* sender, int32_t hint) override;
  bool attachedToWindow(UView* parent) override;
  bool detachedFromWindow(UView* parent) override;
  virtual void layOut() = 0;

  UValue* getXValue() const { return xValue_; }
  UValue* getYValue() const { return yValue_; }
  int32_t getStyle() const { return style_; }
  // The value's normalized position (0 for an empty range), inverted by the axis's bit.
  float position(UValue* value, bool invert) const;

 protected:
  UValueLayoutView(const URect& frame, UValue* xValue, UValue* yValue, int32_t style);

  UValue* xValue_ = nullptr;
  UValue* yValue_ = nullptr;
  int32_t style_ = 0;
};

class UOffsetView : public UValueLayoutView {
  CM_CLASS(UOffsetView, UValueLayoutView)
 public:
  UOffsetView() : UOffsetView(URect(), nullptr, nullptr, 0) {}
  // Each value gets one reference and the view as dependant; the layout runs once.
  UOffsetView(const URect& frame, UValue* xValue, UValue* yValue, int32_t style);
  UOffsetView(const UOffsetView& other) = default;
  CmObject* clone() const override { return new UOffsetView(*this); }
  void layOut() override;
};

class UStretchView : public UValueLayoutView {
  CM_CLASS(UStretchView, UValueLayoutView)
 public:
  enum StretchStyle : int32_t {
    kStretchLeft = 0x10, kStretchTop = 0x20, kStretchRight = 0x40, kStretchBottom = 0x80,
    kStretchAll = 0xF0,
  };
  UStretchView() : UStretchView(URect(), nullptr, nullptr, 0, 0.0f, 0.0f) {}
  // Minimum fractions of 0 take the value's minimum / maximum.
  UStretchView(const URect& frame, UValue* xValue, UValue* yValue, int32_t style,
               float xMinFraction, float yMinFraction);
  UStretchView(const UStretchView& other) = default;
  CmObject* clone() const override { return new UStretchView(*this); }
  void layOut() override;
  // The axis's minimum fraction: the given one, else minimum / maximum (0 for a maximum of 0).
  float minFraction(UValue* value, float given) const;

 private:
  float xMinFraction_ = 0.0f;
  float yMinFraction_ = 0.0f;
};

// The skin's control makers: "xvalue", "yvalue", "style" and (stretch) "xminpercent",
// "yminpercent"; the element's rectangle as frame. One reference for the caller.
UView* makeOffsetViewFromSkin(UIDescriptionElement* element, UHandlerBase* controller);
UView* makeStretchViewFromSkin(UIDescriptionElement* element, UHandlerBase* controller);
