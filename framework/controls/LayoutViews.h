// UAlternateView: a control that shows one of its sub-views, the one its value selects.
// UAlignView: places its first sub-view inside itself, or lets the second fill the room beside
// or below the first.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/controls/Control.h"

class UAlternateView : public UControl {
  CM_CLASS(UAlternateView, UControl)
 public:
  enum Options : uint32_t {
    kResizeToChild = 0x1,
    kResizeParents = 0x2,
    kAlwaysActive = 0x4,
    kLimitLast = 0x8,
  };

  UAlternateView();
  // Takes its own reference to the value (null: a default value).
  UAlternateView(const URect& frame, UValue* value, uint32_t options);
  UAlternateView(const UAlternateView& other);
  CmObject* clone() const override { return new UAlternateView(*this); }

  void update(CmObject* sender, int32_t hint) override;
  // "Wheel" is never taken; the rest goes to the shown sub-view.
  int notify(FMessage& message) override;
  using UView::addSubView;
  bool addSubView(UView* view) override;
  bool attachedToWindow(UView* parent) override;

  uint32_t getOptions() const { return options_; }
  // The sub-view shown now (not counted), or null.
  UView* getShownView() const;

  // The options a control element's "style" text gives.
  static uint32_t optionsFromStyleText(const char* style);

 private:
  void showSelected();
  // The enclosing views up to the window with their margins around their sub-views.
  std::vector<std::pair<UView*, UPoint>> enclosingMargins() const;
  void resizeEnclosing(const std::vector<std::pair<UView*, UPoint>>& enclosing);

  uint32_t options_ = 0;
};

class UAlignView : public UView {
  CM_CLASS(UAlignView, UView)
 public:
  enum Options : uint32_t {
    kHCenter = 0x1,
    kVCenter = 0x2,
    kRight = 0x4,
    kBottom = 0x8,
    kHAdjust = 0x10,
    kVAdjust = 0x20,
  };

  UAlignView() = default;
  UAlignView(const URect& frame, uint32_t options) : UView(frame, nullptr), options_(options) {}
  UAlignView(const UAlignView& other) : UView(other), options_(other.options_) {}
  CmObject* clone() const override { return new UAlignView(*this); }

  using UView::addSubView;
  bool addSubView(UView* view) override;
  void resizeSubViews(const URect& oldBounds) override;
  bool setSubViewFrame(UView* subView, const URect& rect, bool redraw) override;

  void align();
  uint32_t getOptions() const { return options_; }

 private:
  uint32_t options_ = 0;
};
