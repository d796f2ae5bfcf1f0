// UBitmap: a GDI bitmap of a known size with an optional key colour, drawn opaque, keyed, with
// a constant alpha or greyed out. UBitmapResource, UBitmapFile and UIconBitmap take their
// pixels from the program's resources, a BMP file or an icon. The image library (AlphaBlend,
// TransparentBlt) is linked at run time; without it a software blend and a mask copy take over.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"

class UPhysicalDrawDevice;
class FPath;

// Pixels a bitmap lets the drawing code read in place.
struct UPixelAccess {
  uint8_t* bits = nullptr;
  int32_t rowBytes = 0;
  int32_t depth = 0;
  bool bottomUp = false;
  uint8_t* row(int32_t y, int32_t height) const {
    return bits + int64_t(rowBytes) * (bottomUp ? height - 1 - y : y);
  }
};

class UBitmap : public CmObject {
  CM_CLASS(UBitmap, CmObject)
 public:
  UBitmap() = default;
  explicit UBitmap(const UPoint& size) : width_(size.x), height_(size.y) {}
  // Takes over the handle (deleted with the bitmap) and reads its size from it.
  explicit UBitmap(HBITMAP handle);
  ~UBitmap() override;
  UBitmap(const UBitmap&) = delete;
  UBitmap& operator=(const UBitmap&) = delete;
  CmObject* clone() const override;

  // A 32-bit top-down DIB section of that size; bits() addresses its pixels (0x00RRGGBB).
  static UBitmap* createDibSection(int32_t width, int32_t height);
  uint32_t* bits() const { return bits_; }

  virtual bool isAvailable() { return true; }
  virtual HBITMAP getHandle();
  virtual void getRect(URect& out);
  virtual int32_t getWidth();
  virtual int32_t getHeight();
  virtual int32_t getBitsPerPixel();
  virtual void makeMask(UBitmap* bitmap, const UColor& colour);
  virtual void setKeyColor(const UColor& colour);
  virtual void clearKeyColor();
  virtual bool hasKeyColor() { return keyColor_ != nullptr; }
  virtual const UColor* getKeyColor() { return keyColor_; }
  virtual bool createHandle();
  // While a window paints on the device's context, only the pixels inside its update region.
  virtual bool copyFromDevice(UPhysicalDrawDevice& device, const URect& src, const URect& dst);
  // The update region of the window painting on a context, kept from before BeginPaint until
  // EndPaint (null: none); answers the one it replaces. The region stays the caller's.
  struct PaintRegion {
    HDC dc = nullptr;
    HRGN region = nullptr;
  };
  static PaintRegion setPaintRegion(const PaintRegion& painting);
  virtual bool copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst);
  virtual void fill(const UColor& colour);
  virtual UBitmap* copyPart(const URect& rect);
  // Modes: 3 keyed (the scheme's key colour when none is set), 5 disabled, 8 disabled keeping
  // the key colour, anything else opaque unless a key colour or mask is set.
  virtual bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode);
  virtual bool resize(const UPoint& size);
  // Pixels readable in place (DIB sections); false for device-dependent bitmaps.
  virtual bool getPixels(UPixelAccess& out);

  bool drawPlain(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode);
  bool drawAlpha(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int alpha,
                 int mode = 6);
  bool drawDisabled(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                    bool keepKey);
  void unload();

  // Set when something altered the pixels, the key colour or the mask.
  bool isChanged() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }
  // Counts the changes recorded (pixels, key colour, mask), so that copies kept of the picture
  // can tell whether they are out of date.
  uint32_t getChangeCount() const { return changeCount_; }
  HBITMAP getMask() const { return mask_; }

  // The application scheme's key colour (its transparent colour); white without a scheme, as a
  // new scheme has.
  static UColor schemeKeyColor();

  // The run-time link to the image library. forceMissing makes both addresses read null, so
  // that the program's own fallbacks draw.
  static void loadImageLibrary();
  static void unloadImageLibrary();
  static void forceImageLibraryMissing(bool missing);
  static bool hasTransparentBlt();
  // The software blend's work bitmaps.
  static void releaseBlendBuffers();

 protected:
  void recordChange();
  void setSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  int32_t sizeX() const { return width_; }
  int32_t sizeY() const { return height_; }
  // Replaces the handle (the old one is deleted) without touching the size.
  void adoptHandle(HBITMAP handle);
  HBITMAP currentHandle() const { return handle_; }
  // Gives the handle up to the caller; the bitmap is left without one.
  HBITMAP detachHandle();
  void copyKeyColorTo(UBitmap& other) const;

 private:
  void drop();

  HBITMAP handle_ = nullptr;
  HBITMAP mask_ = nullptr;
  UColor* keyColor_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t changeCount_ = 0;
  uint32_t* bits_ = nullptr;
  bool changed_ = true;
};

// While one is open, the bitmap's transfers share one source context instead of making one each
// (many small draws from one picture, such as glyphs). Only one bitmap at a time: a batch for
// another bitmap while one is open does nothing. The bitmap must outlive the batch.
class UBitmapDrawBatch {
 public:
  explicit UBitmapDrawBatch(UBitmap* bitmap);
  ~UBitmapDrawBatch();
  UBitmapDrawBatch(const UBitmapDrawBatch&) = delete;
  UBitmapDrawBatch& operator=(const UBitmapDrawBatch&) = delete;

 private:
  bool open_ = false;
};

// Software alpha blend of a bitmap's src part into dst of the device; false for an empty area.
bool blendIntoDevice(UPhysicalDrawDevice& device, const URect& dst, UBitmap& bitmap,
                     const URect& src, int alpha);
// A monochrome bitmap of the bitmap's size, 1 where the pixel has the colour.
HBITMAP createMonoMask(HDC dc, HBITMAP bitmap, const UColor& colour);
// Copies the src part of the source context to dst through the mask: key pixels stay.
void maskedCopy(HDC target, const URect& dst, HDC source, HBITMAP mask, const UPoint& srcAt);

class UBitmapResource : public UBitmap {
  CM_CLASS(UBitmapResource, UBitmap)
 public:
  UBitmapResource(int id, HMODULE module);
  // On a palette display the colour space is told that the pixels go.
  ~UBitmapResource() override;
  CmObject* clone() const override;
  // Loaded once: on a display of 256 colours or fewer an 8-bit picture is mapped to the screen
  // palette (an 8-bit DIB_PAL_COLORS section); else LoadBitmap.
  HBITMAP getHandle() override;
  int getResourceId() const { return id_; }

 private:
  int id_;
  HMODULE module_;
  bool tried_ = false;
};

class UBitmapFile : public UBitmap {
  CM_CLASS(UBitmapFile, UBitmap)
 public:
  explicit UBitmapFile(const FPath& path);
  UBitmapFile() = default;
  CmObject* clone() const override;
  HBITMAP getHandle() override { return currentHandle(); }
  bool load(const FPath& path);
};

class UIconBitmap : public UBitmap {
  CM_CLASS(UIconBitmap, UBitmap)
 public:
  UIconBitmap(const UPoint& size, int standardIcon);
  explicit UIconBitmap(int standardIcon);
  UIconBitmap(const UPoint& size, const FPath* path, int index);
  UIconBitmap(const FPath* path, int index);
  explicit UIconBitmap(HICON icon);
  ~UIconBitmap() override;
  CmObject* clone() const override;
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override;
  HICON getIcon() const { return icon_; }

 private:
  void paintIcon(const UPoint* size);
  HICON icon_ = nullptr;
};
