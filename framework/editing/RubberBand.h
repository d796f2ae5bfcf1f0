// URubberBand: the inverting rectangle or line a drag draws over a view (or the desktop): it
// follows the mouse to span a region, to move a rectangle within limits, or to move chosen
// edges of a rectangle. Drawing it twice restores the screen.
#pragma once

#include <cstdint>

#include "framework/views/Geometry.h"

class UDrawPort;
class UView;

class URubberBand : public CmObject {
  CM_CLASS_NAME(URubberBand, CmObject)
 public:
  enum Options : uint16_t {
    kLine = 0x1,         // a line from the start point (left, top) to the mouse (right, bottom)
    kMove = 0x2,         // the rectangle moves with the mouse inside the limits
    kLeftEdge = 0x4,     // resize: these edges follow the mouse
    kRightEdge = 0x8,
    kTopEdge = 0x10,
    kBottomEdge = 0x20,
    kFlip = 0x8000,      // resize: an edge may pass the opposite one (the edges swap)
  };

  // view null: the desktop. The grab offset is point minus the rectangle's top-left.
  URubberBand(UView* view, const URect& rect, const UPoint& point, uint16_t options);
  // No view; the grab offset is set only in move mode.
  URubberBand(const URect& rect, const UPoint& point, uint16_t options);
  // The same view (not referenced), rectangles, points, options and shown state.
  URubberBand(const URubberBand& other);
  URubberBand& operator=(const URubberBand&) = delete;
  // Caller releases.
  CmObject* clone() const override { return new URubberBand(*this); }

  void update(CmObject* /*changed*/, int32_t /*hint*/) override {}
  virtual void setLimits(const URect& rect);
  // redraw: hidden first and shown again after.
  virtual void setRect(const URect& rect, const UPoint& point, bool redraw);
  // One mouse step: hide, follow the point as the options say, show.
  virtual void track(const UPoint& point);
  virtual void show();
  // Draws once more (erasing) when shown.
  virtual void hide();
  virtual void getRect(URect& out) const;

  UView* getView() const { return view_; }
  const URect& getLimits() const { return limitRect_; }
  const UPoint& getGrabOffset() const { return grabOffset_; }
  uint16_t getOptions() const { return options_; }
  bool isShown() const { return shown_; }

 private:
  void draw();
  void drawOn(UDrawPort& port) const;

  UView* view_ = nullptr;  // not referenced
  URect rect_;
  URect limitRect_;
  UPoint grabOffset_;
  UPoint lastPoint_;
  uint16_t options_ = 0;
  bool shown_ = false;
};
