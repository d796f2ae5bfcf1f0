// UView and UWindow as drawing sees them: a tree of views with frames, bounds and draw devices,
// and the window at its root that owns a native window and its screen device. The view tree's
// events, focus, layout and the native window life build on this.
#pragma once

#include <windows.h>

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
  explicit UView(const URect& frame, const char* name = nullptr);
  ~UView() override;  // releases the sub-views and its own device
  UView(const UView&) = delete;
  UView& operator=(const UView&) = delete;

  UView* getParent() const { return parent_; }
  // The window at the root of the tree, or null.
  virtual UWindow* getWindow();
  const char* getName() const { return name_; }
  // Takes over the caller's reference; false for null.
  bool addSubView(UView* view);
  // Takes it out without releasing it.
  void removeSubView(UView* view);

  const URect& getBounds() const { return bounds_; }
  const URect& getFrameRect() const { return frame_; }
  void setFrameRect(const URect& frame);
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

  // Adds the view's offset in its window.
  void getWindowOffset(UPoint& point) const;
  void localToWindow(UPoint& point) const { getWindowOffset(point); }
  void windowToLocal(UPoint& point) const;
  // Subtracts the window offset of the content origin.
  void windowToContent(UPoint& point) const;
  // The bounds clipped by every ancestor, in own coordinates; false when nothing shows.
  bool getVisibleRect(URect& out) const;
  // The frame clipped by every ancestor, relative to the frame's origin.
  bool getVisibleFrameRect(URect& out) const;

  // The parent's, at the root white.
  virtual const UBrush& getBackgroundBrush();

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

class UWindow : public UView {
  CM_CLASS(UWindow, UView)
 public:
  UWindow() = default;
  // Draws into the native window (not owned).
  UWindow(const URect& frame, HWND native);
  ~UWindow() override;

  UWindow* getWindow() override { return this; }
  HWND getNativeWindow() const { return native_; }
  void setNativeWindow(HWND native) { native_ = native; }
  // Its own device, else a screen device on the native window, made on first use and kept.
  UPhysicalDrawDevice* getDrawDevice(UPoint& offset) override;
  const UBrush& getBackgroundBrush() override { return background_; }
  void setBackgroundBrush(const UBrush& brush) { background_ = brush; }
  // Paints the invalid area now (true) or leaves it to the next paint message.
  virtual void paint(bool now);

 private:
  HWND native_ = nullptr;
  UPhysicalDrawDevice* screen_ = nullptr;
  UBrush background_;
};
