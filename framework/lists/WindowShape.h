// Window outlines: URegion holds a native region (rectangles, bitmap masks, combinations);
// UWindowShape composes bitmap areas placed on a window, attached to its edges, and gives the
// window its rectangle minus their transparent pixels.
#pragma once

#include <cstdint>

#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"
#include "framework/views/WindowRegion.h"

struct HRGN__;
using UNativeRegion = HRGN__*;
class UBitmap;
class UView;

class URegion : public UWindowRegion {
  CM_CLASS_NAME(URegion, UWindowRegion)
 public:
  enum Combine { kOr = 0, kAnd = 1, kXor = 2, kDiff = 3 };

  URegion() = default;
  explicit URegion(const URect& rect);
  // The bitmap's pixels that differ from the colour (its opaque part).
  URegion(UBitmap* bitmap, const UColor& transparent);
  // Takes over the handle (null allowed).
  explicit URegion(UNativeRegion handle) : handle_(handle) {}
  URegion(const URegion&) = delete;
  URegion& operator=(const URegion&) = delete;
  ~URegion() override;

  // The handle itself (the region keeps it), or a new equal region the caller owns.
  UNativeRegion getHandle(bool copy) const;
  // This region combined with the other by mode 0 OR, 1 AND, 2 XOR, 3 DIFF; other modes and
  // empty operands change nothing.
  void combine(const URegion& other, int mode);
  void offset(int32_t dx, int32_t dy);
  bool contains(const UPoint& point) const;
  URect getBounds() const;
  // The window gets a copy; the region keeps its own handle. A null handle clears the outline.
  void applyToWindow(UWindow* window) override;

 private:
  UNativeRegion handle_ = nullptr;
};

class UWindowShape : public UWindowRegion {
  CM_CLASS_NAME(UWindowShape, UWindowRegion)
 public:
  UWindowShape();
  UWindowShape(const UWindowShape&) = delete;
  UWindowShape& operator=(const UWindowShape&) = delete;
  ~UWindowShape() override;

  // Adds an area for the region (one reference taken) inside its box (null: the region's
  // bounding box): the box is moved to the right or bottom edge by the attachment bits
  // (UView::kAttachRight, kAttachBottom), then by the position; it follows those edges.
  void addArea(URegion* region, uint32_t attachment, const UPoint& position,
               const URect* box = nullptr);
  // The area's box in the container (the window's size after the last apply).
  URect getAreaFrame(int index) const;
  // The window's rectangle minus the transparent part of every area; the window owns it.
  void applyToWindow(UWindow* window) override;
  // The outline for a size, as a new region the caller owns.
  UNativeRegion makeOutline(int32_t width, int32_t height);

 private:
  UView* container_;
};

// Bitmap masks (new regions the caller owns, null when the pixels cannot be read): the pixels
// differing from the colour, or those equal to it.
UNativeRegion makeOpaqueRegion(UBitmap* bitmap, const UColor& colour);
UNativeRegion makeColorRegion(UBitmap* bitmap, const UColor& colour);

// Installs the skin's region maker and the template shape maker (once per program).
void installWindowShapeMakers();
