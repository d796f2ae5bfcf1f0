// UDIBitmap: a bitmap whose pixels live in a DIB section, readable and writable in place:
// rows bottom-up, 32-bit pixels blue, green, red, premultiplied alpha; a constant alpha for the
// whole bitmap, key colours turned into per-pixel transparency, copies of parts and rotations.
#pragma once

#include "framework/views/Bitmap.h"

class UAbstractPalette;
class UDibPalette;
class FPath;
class FStream;

class UDIBitmap : public UBitmap {
  CM_CLASS(UDIBitmap, UBitmap)
 public:
  UDIBitmap(const UPoint& size, int depth, UAbstractPalette* palette);
  // Loaded through the graphic file handler for the file's type; empty when nothing reads it.
  UDIBitmap(const FPath& path, int requestedDepth);
  UDIBitmap(FStream& stream, int requestedDepth);
  ~UDIBitmap() override;
  UDIBitmap(const UDIBitmap&) = delete;
  UDIBitmap& operator=(const UDIBitmap&) = delete;
  CmObject* clone() const override;

  // Allocates the pixels (all 0); depths other than 1, 4, 8, 16, 24 and 32 are refused, and
  // depths up to 15 need a palette.
  bool create(int depth, UAbstractPalette* palette);
  uint8_t* getBits() const { return bits_; }
  const BITMAPINFO* getInfo() const { return info_; }
  int32_t getRowBytes() const;
  static int64_t rowBytesFor(int depth, int64_t width);
  // A new palette of the colour table (one reference for the caller); null above depth 8.
  UDibPalette* getPalette() const;
  int16_t getAlpha() const { return alpha_; }
  void setAlpha(int16_t alpha) { alpha_ = alpha; }
  // Start of row y counted from the top.
  uint8_t* rowAt(int32_t y) const;

  HBITMAP getHandle() override;
  void getRect(URect& out) override { out.set(0, 0, sizeX(), sizeY()); }
  int32_t getWidth() override { return sizeX(); }
  int32_t getHeight() override { return sizeY(); }
  int32_t getBitsPerPixel() override;
  void setKeyColor(const UColor& colour) override;
  void clearKeyColor() override;
  bool hasKeyColor() override;
  bool createHandle() override { return create(32, nullptr); }
  void fill(const UColor& colour) override;
  UBitmap* copyPart(const URect& rect) override;
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override;
  bool getPixels(UPixelAccess& out) override;

  void premultiplyAlpha();
  void setAllAlpha(uint8_t alpha);
  // Frees the pixels and the header; the size stays.
  void dropPixels();
  // Called after the pixels were written from outside (readers).
  void pixelsChanged() { recordChange(); }

  static void copyRotated(UDIBitmap& destination, UDIBitmap& source, double angle);
  static void copyRotated90Ccw(UDIBitmap& destination, UDIBitmap& source);
  static void copyRotated180(UDIBitmap& destination, UDIBitmap& source);
  static void copyRotated90Cw(UDIBitmap& destination, UDIBitmap& source);

  // Frees the kept pixels of the last large true-colour bitmap (see create).
  static void releaseRecycledPixels();

  // The size a reader gives before create.
  void setPictureSize(int32_t width, int32_t height) { setSize(width, height); }

 private:
  int depth() const;
  template <typename Op>
  void forEachPixel32(Op op);

  int16_t alpha_ = 255;
  uint8_t* bits_ = nullptr;
  BITMAPINFO* info_ = nullptr;
};
