// UTransform2D: an integer offset and scale from view to device coordinates. UDrawPort: a
// view's short-lived window onto a drawing device, mapping every coordinate, keeping a clip in
// view coordinates and restoring the device's clip when it ends; it can draw into the shared
// offscreen and copy the picture to the window when it ends.
#pragma once

#include "framework/base/Ref.h"
#include "framework/views/DrawDevice.h"

class UDesktop;
class UOffscreen;
class UView;

class UTransform2D : public CmObject {
  CM_CLASS(UTransform2D, CmObject)
 public:
  UTransform2D() = default;
  explicit UTransform2D(const UPoint& offset) : xOffset(offset.x), yOffset(offset.y) {}
  UTransform2D(const UTransform2D& other)
      : CmObject(), xOffset(other.xOffset), yOffset(other.yOffset), xScale(other.xScale),
        yScale(other.yScale) {}
  UTransform2D& operator=(const UTransform2D& other);
  CmObject* clone() const override { return new UTransform2D(*this); }

  void translate(const UPoint& by) {
    xOffset += by.x;
    yOffset += by.y;
  }
  void reset() {
    xOffset = yOffset = 0;
    xScale = yScale = 1;
  }
  int32_t mapX(int32_t x) const { return (xScale == 1 ? x : x * xScale) + xOffset; }
  int32_t mapY(int32_t y) const { return (yScale == 1 ? y : y * yScale) + yOffset; }
  void transformPoint(UPoint& p) const {
    p.x = mapX(p.x);
    p.y = mapY(p.y);
  }
  void transformRect(URectCoords& r) const;
  // The exact inverse of transformRect: offset taken off, then divided by the scale.
  void inverseTransformRect(URectCoords& r) const;
  void scaleBy(const UPoint& by) {
    xScale *= by.x;
    yScale *= by.y;
  }
  // Each coordinate divided by its scale (not when it is 1 or 0), then the offset taken off.
  void untransformPoint(UPoint& p) const;
  void untransformRect(URectCoords& r) const;

  int32_t xOffset = 0;
  int32_t yOffset = 0;
  int32_t xScale = 1;
  int32_t yScale = 1;
};

class UDrawPort : public UDrawDevice {
  CM_CLASS_NAME(UDrawPort, UDrawDevice)
 public:
  // The port of a view on the view's device; without one every operation does nothing.
  explicit UDrawPort(UView* view);
  // Draws the view into the offscreen when it can hold the shared bitmap, else straight to the
  // view's device clipped to the offscreen's area. The picture is copied to the window when the
  // port ends, within update when given; copyMode 2 combines by not-xor.
  UDrawPort(UView* view, CmRef<UOffscreen> offscreen, const URect* update, int copyMode);
  // The desktop (null: the program's): its display device, clipped to its screen rectangle.
  explicit UDrawPort(UDesktop* desktop);
  ~UDrawPort() override;
  UDrawPort& operator=(const UDrawPort&) = delete;
  CmObject* clone() const override { return new UDrawPort(*this); }

  void lineTo(const UPoint& point) override;
  void moveTo(const UPoint& point) override;
  void moveBy(const UPoint& delta) override;
  // Maps the caller's array in place.
  void drawLineSegments(int32_t* coords, int32_t count) override;
  void eraseRect(const URect& rect) override;
  void frameRect(const URect& rect) override;
  void fillRect(const URect& rect) override;
  void fillRoundRect(const URect& rect, int32_t corner) override;
  void invertRect(const URect& rect) override;
  void frameEllipse(const URect& rect) override;
  void fillEllipse(const URect& rect) override;
  void framePolygon(const UPolygon& polygon) override;
  void fillPolygon(const UPolygon& polygon) override;
  void drawPolyline(const UPolygon& polygon) override;
  void setPenColor(int predefinedColor) override;
  UPen* setPen(const UPen& pen) override;
  UPen* getPen() override { return device_ ? device_->getPen() : nullptr; }
  void setBrushColor(int predefinedColor) override;
  UBrush* setBrush(const UBrush& brush) override;
  UBrush* getBrush() override { return device_ ? device_->getBrush() : nullptr; }
  void setFont(const UFont& font) override;
  UFont* getFont() override { return device_ ? device_->getFont() : nullptr; }
  void drawString(const char* text, const UPoint& point) override;
  void drawStringInRect(const char* text, const URect& rect, int align, int margin) override;
  void drawChar(char ch, const UPoint& point) override;
  int32_t getStringWidth(const char* text) override;
  void getStringBox(const char* text, URect& out) override;
  void getFontMetrics(UFontMetrics& out) override;
  void drawBitmap(UBitmap* bitmap, const URect& src, const URect& dst, int mode) override;
  void drawBitmapAt(UBitmap* bitmap, const UPoint& point, int mode) override;
  void scrollRect(const URect& rect, const UPoint& delta) override;
  void drawBitmapAlpha(UBitmap* bitmap, const URect& src, const URect& dst, int alpha,
                       int16_t mode) override;
  void strokePath(UDrawPath* path, bool build) override;
  void fillPath(UDrawPath* path, bool build) override;
  void reservedPathOp(UDrawPath* path) override;
  void clipToPath(UDrawPath* path) override;
  // Intersected with the port clip, then mapped.
  void setClipRect(const URect& rect) override;
  void getClipRect(URect& out) override;

  // Moves the origin back by the view's bounds origin (once, after prepare).
  void unprepare();
  // Moves the origin by minus the view's bounds origin and clips to the visible frame (once).
  void prepare();
  UTransform2D& getTransform() { return transform_; }
  void scale(const UPoint& factors);
  void getScale(UPoint& out) const;
  bool selectFont() { return device_ && device_->selectFont(); }
  bool selectBrush() { return device_ && device_->selectBrush(); }

  UView* getView() const { return view_; }
  UPhysicalDrawDevice* getDevice() const { return device_; }
  bool isOffscreenAttached() const { return offscreenAttached_; }
  bool isPrepared() const { return prepared_; }
  // Takes the view's current device again with a fresh transform (the saved clip stays).
  void reattach();

 private:
  UDrawPort(const UDrawPort& other);
  // The view's device and origin as the first constructor chooses them.
  void takeViewDevice();
  // Saves the device clip and clips to the view's visible part, within limit (device coords).
  void begin(const URect* limit);
  URect mapped(const URect& rect) const;
  UPoint mapped(const UPoint& point) const;
  void copyOffscreenToWindow();
  // The port clip := visible within the saved device clip moved to savedCorner.
  void clipToSavedWithin(const URect& visible, const UPoint& savedCorner);

  UView* view_ = nullptr;
  bool prepared_ = false;
  bool offscreenAttached_ = false;
  URect savedClip_;
  URect portClip_;
  UTransform2D transform_;
  UPhysicalDrawDevice* device_ = nullptr;
  const URect* update_ = nullptr;
  int32_t copyMode_ = 0;
};
