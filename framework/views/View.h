// UView as drawing sees it: a tree of views with frames, bounds and draw devices. The view tree's
// events, focus, layout and state build on this.
#pragma once

#include <vector>

#include "framework/views/Brushes.h"
#include "framework/views/Geometry.h"

class UPhysicalDrawDevice;
class UWindow;

class UView : public CmObject {
  CM_CLASS(UView, CmObject)
 public:
  UView() = default;
  // Bounds (0, 0, frame width, frame height).
  UView(const URect& frame, const char* name);
  ~UView() override;  // releases the sub-views and its own device
  UView(const UView&) = delete;
  UView& operator=(const UView&) = delete;

  // The window at the root of the tree, or null.
  virtual UWindow* getWindow() const;
  // Takes over the caller's reference; false for null.
  virtual bool addSubView(UView* view);
  // Takes it out without releasing it.
  virtual bool removeSubView(UView* view);
  virtual bool setFrameRect(const URect& rect, bool redraw);
  // Adds the view's offset in its window.
  virtual bool getWindowOffset(UPoint& point) const;

  UView* getParent() const { return parent_; }
  const char* getName() const { return name_; }
  const URect& getBounds() const { return bounds_; }
  const URect& getFrameRect() const { return frame_; }
  void setBounds(const URect& bounds) { bounds_ = bounds; }

  // The device to draw with, one reference for the caller: the view's own, else its parent's
  // with the view's frame and bounds origins added to offset. A window makes a screen device
  // on first use.
  virtual UPhysicalDrawDevice* getDrawDevice(UPoint& offset);
  // The view's own device, counted.
  void setDrawDevice(UPhysicalDrawDevice* device);
  // Screens and offscreens name themselves here while they serve the view (not counted).
  UPhysicalDrawDevice* getServingDevice() const { return serving_; }
  void setServingDevice(UPhysicalDrawDevice* device) { serving_ = device; }

  UPoint& localToWindow(UPoint& p) const;
  UPoint& windowToLocal(UPoint& p) const;
  // Subtracts the window offset of the content origin.
  UPoint& windowToContent(UPoint& p) const;
  // The bounds clipped by every ancestor, in own coordinates; false when nothing shows.
  bool getVisibleRect(URect& out) const;
  // The frame clipped by every ancestor, relative to the frame's origin.
  bool getVisibleFrameRect(URect& out) const;

  // The parent's, at the root white.
  virtual const UBrush& getBackgroundBrush() const;

 private:
  // The visible part of the view's bounds in window coordinates.
  bool visibleInWindow(URect& out) const;

  UView* parent_ = nullptr;
  std::vector<UView*> subViews_;
  URect frame_;
  URect bounds_;
  const char* name_ = nullptr;
  UPhysicalDrawDevice* own_ = nullptr;
  UPhysicalDrawDevice* serving_ = nullptr;
};
