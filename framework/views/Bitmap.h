// UBitmap: a GDI bitmap that devices draw, brushes tile and bitmap offscreens paint into. This
// is the plain form the drawing devices need; the skin, film-strip and resource kinds build on it.
#pragma once

#include <windows.h>

#include "framework/views/Geometry.h"

class UPhysicalDrawDevice;

class UBitmap : public CmObject {
  CM_CLASS(UBitmap, CmObject)
 public:
  UBitmap() = default;
  // Takes over the handle (deleted with the bitmap) and reads its size from it.
  explicit UBitmap(HBITMAP handle);
  ~UBitmap() override;
  UBitmap(const UBitmap&) = delete;
  UBitmap& operator=(const UBitmap&) = delete;

  // A 32-bit top-down DIB section of that size; bits() addresses its pixels (0x00RRGGBB).
  static UBitmap* createDibSection(int32_t width, int32_t height);

  HBITMAP getHandle() const { return handle_; }
  void getRect(URect& out) const { out.set(0, 0, width_, height_); }
  int32_t getWidth() const { return width_; }
  int32_t getHeight() const { return height_; }
  uint32_t* bits() const { return bits_; }

  // Set when something drew into the bitmap (a bitmap offscreen ended).
  bool isChanged() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }

  // Draws the src part (bitmap pixels) into dst of the device, stretched when the sizes differ.
  virtual bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode);
  // The same blended with a constant alpha 0..255.
  virtual bool drawAlpha(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                         int alpha);

 private:
  HBITMAP handle_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t* bits_ = nullptr;
  bool changed_ = false;
};
