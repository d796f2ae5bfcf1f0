// A memory context over a white 32-bit DIB section, a device drawing into it, and pixel helpers.
#pragma once

#include <windows.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "framework/views/Bitmap.h"
#include "framework/views/DrawDevice.h"

using PixelSet = std::set<std::pair<int, int>>;

// Owns the bitmap and the context together; copying is disabled because two copies would release
// both twice. A device drawing into dc() must not be used after the canvas is gone.
class DibCanvas {
 public:
  explicit DibCanvas(int width = 64, int height = 64)
      : bitmap_(UBitmap::createDibSection(width, height)), dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, bitmap_->getHandle());
    clear();
  }
  ~DibCanvas() {
    // The bitmap has to leave the context before it is released, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    bitmap_->release();
  }
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;

  HDC dc() const { return dc_; }
  UBitmap* bitmap() const { return bitmap_; }
  int width() const { return bitmap_->getWidth(); }
  int height() const { return bitmap_->getHeight(); }
  void clear(uint32_t rgb = 0xFFFFFF) {
    // GDI may hold drawing calls back in a batch. Without the flush, an earlier call could land on
    // top of the fresh background.
    GdiFlush();
    std::fill(bitmap_->bits(), bitmap_->bits() + width() * height(), rgb);
  }
  uint32_t at(int x, int y) const {
    GdiFlush();
    // The mask drops the unused high byte of the 32-bit pixel, so that comparisons see only the
    // colour.
    return bitmap_->bits()[y * width() + x] & 0xFFFFFF;
  }
  // Every pixel that is not the background.
  PixelSet marked(uint32_t background = 0xFFFFFF) const {
    GdiFlush();
    PixelSet out;
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (at(x, y) != background) out.insert({x, y});
    return out;
  }

 private:
  UBitmap* bitmap_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// Right and bottom are excluded: rectPixels(4, 5, 9, 7) is 5 x 2 = 10 pixels.
inline PixelSet rectPixels(int left, int top, int right, int bottom) {
  PixelSet out;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) out.insert({x, y});
  return out;
}

// What a block of drawing did to GDI.
struct GdiDelta {
  // The counters are copied when the object is made, and each accessor subtracts that copy from
  // the current value. A delta can therefore be read repeatedly, and deltas can overlap.
  UGdiCounts start = gdiCounts();
  int64_t created() const { return gdiCounts().created - start.created; }
  int64_t deleted() const { return gdiCounts().deleted - start.deleted; }
  int64_t selected() const { return gdiCounts().selected - start.selected; }
  int64_t stateCalls() const { return gdiCounts().stateCalls - start.stateCalls; }
  int64_t drawCalls() const { return gdiCounts().drawCalls - start.drawCalls; }
};
