// KgBitmap (a GDI bitmap that draws itself plainly, with a transparent colour or
// alpha-blended) and KgBitmapEx (bitmaps of the content archives).
#pragma once

#include "editor/toolkit/KgBase.h"

#include <windows.h>

#include <cstddef>
#include <string>

class DiskImageStore;
class KgDrawContext;

// Where a resource bitmap comes from: kind 0 a numeric id, otherwise a name.
struct KgResourceDesc {
  int32_t kind = 0;
  intptr_t idOrName = 0;
};

class KgBitmap : public KgBaseObject {
 public:
  static constexpr int32_t kMaxSide = 16384;

  explicit KgBitmap(const KgResourceDesc& description = KgResourceDesc());
  ~KgBitmap() override;

  virtual void drawBitmap(KgDrawContext* context, const ViewRect& rect, ViewPoint offset = ViewPoint());
  virtual void drawTransparent(KgDrawContext* context, const ViewRect& rect, ViewPoint offset = ViewPoint());
  virtual void drawAlphaBlend(KgDrawContext* context, const ViewRect& rect, ViewPoint offset,
                              uint8_t alpha = 255);
  virtual void dispose();
  virtual bool loadFromResource(const KgResourceDesc& description);
  virtual bool loadReserved();
  virtual bool loadByName(const char* name);
  virtual bool loadPngByName(const char* name);

  // drawTransparent when transparent, else drawBitmap.
  void draw(KgDrawContext* context, const ViewRect& rect, ViewPoint offset, bool transparent) {
    if (transparent)
      drawTransparent(context, rect, offset);
    else
      drawBitmap(context, rect, offset);
  }

  // The entry point of the cache and the controls: PNG when ".png" occurs in the
  // name, else a BMP file on disk (fromFile) or loadByName.
  bool loadNamed(const char* name, bool fromFile);
  // Decodes a PNG held in memory; false when it cannot be decoded (the bitmap is then empty).
  bool loadPngFromMemory(const void* data, size_t length);
  // Reads a BMP file image held in memory (bottom-up or top-down).
  bool loadBmpFromMemory(const void* data, size_t length);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  HBITMAP image() const { return image_; }
  bool isPlain() const { return plain_; }
  void setPlain(bool plain) { plain_ = plain; }
  ViewColor transparentColor() const { return transparentColor_; }
  void setTransparentColor(const ViewColor& colour) { transparentColor_ = colour; }
  int32_t frameCount() const { return frameCount_; }
  void setFrameCount(int32_t count) { frameCount_ = count; }
  bool isLoadedFromFile() const { return loadedFromFile_; }

  // The archives bitmaps are read from; null: the process-wide content store.
  static void setContentStore(const DiskImageStore* store);
  static const DiskImageStore* currentContentStore();
  // Tests: hide the system's TransparentBlt so the mask path runs.
  static void setTransparentBltHidden(bool hidden);

 protected:
  // The whole entry of the content store, or false.
  static bool readEntry(const char* name, std::string& bytes);

  KgResourceDesc description_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  ViewColor transparentColor_ = kgcolor::transparent;
  bool plain_ = true;
  HBITMAP image_ = nullptr;
  HBITMAP second_ = nullptr;
  int32_t frameCount_ = 1;
  bool loadedFromFile_ = false;
};

class KgBitmapEx : public KgBitmap {
 public:
  KgBitmapEx() = default;
  bool loadByName(const char* name) override;
};

// The blending functions of "msimg32.dll", loaded by the first frame (null when missing).
struct KgBlendFunctions {
  using AlphaBlendFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
  using TransparentBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
  AlphaBlendFn alphaBlend = nullptr;
  TransparentBltFn transparentBlt = nullptr;
};
KgBlendFunctions& kgBlendFunctions();
