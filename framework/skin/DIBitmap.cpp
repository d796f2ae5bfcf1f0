/*
 * Keeps a bitmap's pixels in a DIB section, so GDI and the code here work on the same memory.
 * create builds the header with its colour table, then takes pixel memory from a one-slot cache or
 * makes a new section; the destructor offers that memory back to the cache. Drawing, copying,
 * keying and rotating go through bits_ and rowAt, which hides the bottom-up row order. Code that
 * touches pixels directly calls GdiFlush first, because GDI may still hold batched drawing, and
 * reports its writes as a change afterwards.
 */
#include "framework/skin/DIBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/base/MetaClass.h"
#include "framework/views/Palette.h"

CM_REGISTER_ABSTRACT(UDIBitmap, UBitmap, 0);

namespace {

// The pixels of the last large true-colour bitmap freed, kept for the next one of the same
// size and depth: the first touch of fresh pixel memory costs a page fault per page, which is
// most of the time a picture takes to load (the reloads of one skin repeat the sizes).
struct RecycledPixels {
  // A null handle means the slot is empty; the other fields are then left over from the last
  // section and must not be read.
  HBITMAP handle = nullptr;
  void* bits = nullptr;
  int32_t width = 0, height = 0;
  int depth = 0;
  ~RecycledPixels() {
    if (handle) DeleteObject(handle);
  }
};
// Both limits are inclusive: a 32-bit picture of 256 by 256 takes 262144 bytes and is just large
// enough to keep.
constexpr int64_t kMinRecycledBytes = 256 * 1024;
constexpr int64_t kMaxRecycledBytes = 64 * 1024 * 1024;
std::mutex gRecycleLock;
RecycledPixels gRecycled;

// Depths below 16 are left out because their sections are made with a colour table, which the
// match on depth and size does not compare.
bool recyclable(int depth, int32_t width, int32_t height) {
  const int64_t bytes = UDIBitmap::rowBytesFor(depth, width) * height;
  return depth >= 16 && bytes >= kMinRecycledBytes && bytes <= kMaxRecycledBytes;
}

// On a match the section leaves the slot and belongs to the caller, so two bitmaps cannot get the
// same pixels. On null, bits is untouched and the caller makes its own section.
HBITMAP takeRecycled(int depth, int32_t width, int32_t height, void*& bits) {
  if (!recyclable(depth, width, height)) return nullptr;
  std::lock_guard<std::mutex> hold(gRecycleLock);
  if (!gRecycled.handle || gRecycled.depth != depth || gRecycled.width != width ||
      gRecycled.height != height)
    return nullptr;
  HBITMAP handle = gRecycled.handle;
  bits = gRecycled.bits;
  gRecycled.handle = nullptr;
  // The memory still shows the previous picture; clearing it gives the same all-zero start as a
  // new section.
  std::memset(bits, 0, size_t(UDIBitmap::rowBytesFor(depth, width) * height));
  return handle;
}

// Keeps the handle when it is worth keeping; otherwise (or for the one it replaces) deletes.
void recycle(HBITMAP handle, void* bits, int depth, int32_t width, int32_t height) {
  if (!recyclable(depth, width, height)) {
    DeleteObject(handle);
    return;
  }
  // The replaced section is only noted under the lock and deleted after it, so other threads do
  // not wait for the GDI call.
  HBITMAP previous;
  {
    std::lock_guard<std::mutex> hold(gRecycleLock);
    previous = gRecycled.handle;
    gRecycled.handle = handle;
    gRecycled.bits = bits;
    gRecycled.width = width;
    gRecycled.height = height;
    gRecycled.depth = depth;
  }
  if (previous) DeleteObject(previous);
}

}  // namespace

void UDIBitmap::releaseRecycledPixels() {
  HBITMAP handle;
  {
    std::lock_guard<std::mutex> hold(gRecycleLock);
    handle = gRecycled.handle;
    gRecycled.handle = nullptr;
  }
  if (handle) DeleteObject(handle);
}

UDIBitmap::UDIBitmap(const UPoint& size, int depth, UAbstractPalette* palette) : UBitmap(size) {
  create(depth, palette);
}

UDIBitmap::~UDIBitmap() {
  // The flush ends pending drawing before another bitmap can receive these pixels. The handle is
  // detached because the cache or DeleteObject now disposes of it. info_ is freed last, since
  // depth() reads it for the recycle call.
  if (bits_ && currentHandle() && info_) {
    GdiFlush();
    recycle(detachHandle(), bits_, depth(), sizeX(), sizeY());
  }
  std::free(info_);
}

// Does not go through the cache. With info_ null, depth() answers 0, so the pixel methods do
// nothing or fall back to the base until create runs again.
void UDIBitmap::dropPixels() {
  unload();
  std::free(info_);
  info_ = nullptr;
  bits_ = nullptr;
}

// The copy has 32 bits per pixel whatever the depth of the source. When its pixels cannot be
// allocated, the caller still gets an object of the same size, but without bits.
CmObject* UDIBitmap::clone() const {
  auto* self = const_cast<UDIBitmap*>(this);
  auto* copy = new UDIBitmap(UPoint(sizeX(), sizeY()), 32, nullptr);
  if (copy->bits_) {
    URect whole(0, 0, sizeX(), sizeY());
    copy->copyFromBitmap(self, whole, whole);
  }
  copy->alpha_ = alpha_;
  return copy;
}

// Rows are padded to a multiple of 4 bytes, as DIBs require. A 24-bit row of 5 pixels needs 15
// bytes, and (15 + 3) & ~3 gives 16; a 1-bit row of 33 pixels needs 5 bytes and takes 8.
int64_t UDIBitmap::rowBytesFor(int depth, int64_t width) {
  int64_t bytes;
  if (depth == 1) bytes = (width + 7) / 8;
  else if (depth == 4) bytes = (width + 1) / 2;
  else bytes = int64_t(depth / 8) * width;
  return (bytes + 3) & ~int64_t(3);
}

int32_t UDIBitmap::getRowBytes() const { return int32_t(rowBytesFor(depth(), sizeX())); }

int UDIBitmap::depth() const { return info_ ? info_->bmiHeader.biBitCount : 0; }

// With 10 rows, y = 0 gives the tenth row in memory and y = 9 the first. Neither y nor bits_ is
// checked, so callers must have pixels and stay within the height.
uint8_t* UDIBitmap::rowAt(int32_t y) const {
  return bits_ + int64_t(getRowBytes()) * (sizeY() - 1 - y);
}

// The old header and pixels are replaced only after the new section exists; a refused depth,
// palette or size, or a failed allocation, returns false and leaves the bitmap as it was.
bool UDIBitmap::create(int depth, UAbstractPalette* palette) {
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    return false;
  if (depth <= 15 && !palette) return false;
  const int32_t w = sizeX(), h = sizeY();
  if (w <= 0 || h <= 0) return false;
  const int32_t colours = depth < 16 ? palette->getUsedCount() : 0;
  if (colours < 0 || colours > (1 << depth)) return false;
  const size_t bytes = sizeof(BITMAPINFOHEADER) + size_t(colours > 0 ? colours : 1) * 4;
  auto* info = static_cast<BITMAPINFO*>(std::calloc(1, bytes));
  if (!info) return false;
  BITMAPINFOHEADER& header = info->bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = WORD(depth);
  header.biCompression = BI_RGB;
  header.biClrUsed = DWORD(colours);
  for (int32_t i = 0; i < colours; ++i) {
    // The palette value has red in its high byte while RGBQUAD starts with blue: 0x00FF8000
    // becomes blue 0, green 128, red 255.
    const uint32_t value = palette->getColorValue(i);
    info->bmiColors[i] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), 0};
  }
  void* bits = nullptr;
  // A new section's pixels are all 0; a recycled one is cleared.
  HBITMAP handle = takeRecycled(depth, w, h, bits);
  if (!handle) handle = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!handle) {
    std::free(info);
    return false;
  }
  adoptHandle(handle);
  std::free(info_);
  info_ = info;
  bits_ = static_cast<uint8_t*>(bits);
  return true;
}

UDibPalette* UDIBitmap::getPalette() const {
  if (!info_ || depth() > 8) return nullptr;
  const int32_t count = info_->bmiHeader.biClrUsed ? int32_t(info_->bmiHeader.biClrUsed) : 1 << depth();
  auto* palette = new UDibPalette(count);
  for (int32_t i = 0; i < count; ++i) {
    const RGBQUAD& q = info_->bmiColors[i];
    palette->setColorValue(i, (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
  }
  return palette;
}

// Pixels are made on demand: a bitmap without a handle gets a zeroed 32-bit section here, so
// asking for the handle can change what depth() answers.
HBITMAP UDIBitmap::getHandle() {
  if (!currentHandle()) createHandle();
  return currentHandle();
}

int32_t UDIBitmap::getBitsPerPixel() { return depth(); }

// Lends the pixel memory without a copy; the pointer holds only until the pixels are dropped or
// created anew.
bool UDIBitmap::getPixels(UPixelAccess& out) {
  if (!bits_) return false;
  out.bits = bits_;
  out.rowBytes = getRowBytes();
  out.depth = depth();
  out.bottomUp = true;
  return true;
}

// Only 32-bit rows are sure to have no padding, which lets one running index cover the whole
// picture. Other depths are left alone.
template <typename Op>
void UDIBitmap::forEachPixel32(Op op) {
  if (!bits_ || depth() != 32) return;
  GdiFlush();
  const int64_t count = int64_t(sizeX()) * sizeY();
  for (int64_t i = 0; i < count; ++i) op(bits_ + i * 4);
}

// Scales each colour by its alpha: 200 at alpha 128 becomes (200 * 128) >> 8 = 100. Alpha 255 is
// skipped because the shift would turn 255 into 254. A second call would scale the colours again,
// so it must run once per set of plain pixels.
void UDIBitmap::premultiplyAlpha() {
  forEachPixel32([](uint8_t* p) {
    const uint32_t a = p[3];
    if (a == 0) std::memset(p, 0, 4);
    else if (a != 255)
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * a) >> 8);
  });
  recordChange();
}

void UDIBitmap::setAllAlpha(uint8_t alpha) {
  forEachPixel32([alpha](uint8_t* p) { p[3] = alpha; });
  recordChange();
}

// For 32-bit pixels the key becomes alpha: matching pixels get 0, others 255, replacing the alpha
// they had. premultiplyAlpha then clears the matching pixels entirely. The colour's 16-bit
// channels are cut to their high bytes to compare with stored bytes. Other depths, or an alpha_
// outside 0..255, leave the key to the base class.
void UDIBitmap::setKeyColor(const UColor& colour) {
  UBitmap::setKeyColor(colour);
  if (depth() != 32 || alpha_ < 0 || alpha_ > 255) return;
  const uint32_t key = (uint32_t(colour.getRed() >> 8) << 16) |
                       (uint32_t(colour.getGreen() >> 8) << 8) | (colour.getBlue() >> 8);
  forEachPixel32([key](uint8_t* p) {
    const uint32_t rgb = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    p[3] = rgb == key ? 0 : 255;
  });
  premultiplyAlpha();
}

void UDIBitmap::clearKeyColor() {
  UBitmap::clearKeyColor();
  if (depth() == 32) setAllAlpha(255);
}

// A 32-bit bitmap answers true even with no key set, since each pixel may carry its own
// transparency.
bool UDIBitmap::hasKeyColor() { return UBitmap::hasKeyColor() || depth() == 32; }

void UDIBitmap::fill(const UColor& colour) {
  const int d = depth();
  if (bits_ && (d == 32 || d == 24)) {
    GdiFlush();
    const uint8_t b = uint8_t(colour.getBlue() >> 8), g = uint8_t(colour.getGreen() >> 8),
                  r = uint8_t(colour.getRed() >> 8);
    for (int32_t y = 0; y < sizeY(); ++y) {
      // The row start is taken afresh for each row because 24-bit rows may end in padding that p
      // must not run through.
      uint8_t* p = rowAt(y);
      for (int32_t x = 0; x < sizeX(); ++x, p += d / 8) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
        if (d == 32) p[3] = 255;
      }
    }
    recordChange();
    return;
  }
  UBitmap::fill(colour);
}

UBitmap* UDIBitmap::copyPart(const URect& rect) {
  const int d = depth();
  // Below 8 bits a pixel is smaller than a byte, so the byte copy below cannot address it. A
  // bitmap without pixels has depth 0 and also goes to the base.
  if (d < 8) return UBitmap::copyPart(rect);
  const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int32_t right = std::min(rect.right, sizeX()), bottom = std::min(rect.bottom, sizeY());
  if (!bits_ || right <= left || bottom <= top) return nullptr;
  UDibPalette* palette = getPalette();
  auto* part = new UDIBitmap(UPoint(right - left, bottom - top), d, palette);
  // The constructor has copied the colours into the part's own header, so the reference from
  // getPalette can go at once.
  if (palette) palette->release();
  if (!part->bits_) {
    part->release();
    return nullptr;
  }
  part->alpha_ = alpha_;
  GdiFlush();
  const int step = d / 8;
  for (int32_t y = top; y < bottom; ++y)
    std::memcpy(part->rowAt(y - top), rowAt(y) + left * step, size_t(right - left) * step);
  if (const UColor* key = getKeyColor()) part->setKeyColor(*key);
  return part;
}

// The disabled modes come before alpha_, so a disabled picture ignores it. alpha_ starts at 255,
// which makes drawAlpha the usual way; only a value outside 0..255 lets the caller's mode reach
// drawPlain.
bool UDIBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) {
  if (mode == 5 || mode == 8) return drawDisabled(device, src, dst, mode == 8);
  if (alpha_ >= 0 && alpha_ <= 255) return drawAlpha(device, src, dst, alpha_, 6);
  return drawPlain(device, src, dst, mode);
}

// --- rotations ---

namespace {

bool bothFull(UDIBitmap& a, UDIBitmap& b) {
  return a.getBits() && b.getBits() && a.getBitsPerPixel() == 32 && b.getBitsPerPixel() == 32;
}

uint32_t& word(UDIBitmap& bitmap, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(bitmap.rowAt(y))[x];
}

// Moves every source pixel to where place() says, when that lies inside the destination.
template <typename Place>
void turn(UDIBitmap& destination, UDIBitmap& source, Place place) {
  // Both bitmaps must be 32-bit, and they must be different ones: turning in place would overwrite
  // pixels not yet read. Destination pixels that no source pixel lands on keep their value.
  if (!bothFull(destination, source)) return;
  GdiFlush();
  const int32_t w = source.getWidth(), h = source.getHeight();
  const int32_t dw = destination.getWidth(), dh = destination.getHeight();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t tx, ty;
      place(x, y, w, h, tx, ty);
      if (tx >= 0 && ty >= 0 && tx < dw && ty < dh) word(destination, tx, ty) = word(source, x, y);
    }
  destination.pixelsChanged();
}

}  // namespace

// With a source 4 wide, its top right pixel (3, 0) moves to (0, 0) and its top left to (0, 3). The
// destination needs width and height swapped to hold everything.
void UDIBitmap::copyRotated90Ccw(UDIBitmap& destination, UDIBitmap& source) {
  turn(destination, source, [](int32_t x, int32_t y, int32_t w, int32_t, int32_t& tx, int32_t& ty) {
    tx = y;
    ty = w - 1 - x;
  });
}

void UDIBitmap::copyRotated180(UDIBitmap& destination, UDIBitmap& source) {
  turn(destination, source, [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t& tx, int32_t& ty) {
    tx = w - 1 - x;
    ty = h - 1 - y;
  });
}

// With a source 3 high, the top left pixel (0, 0) moves to (2, 0), the top right corner.
void UDIBitmap::copyRotated90Cw(UDIBitmap& destination, UDIBitmap& source) {
  turn(destination, source, [](int32_t x, int32_t y, int32_t, int32_t h, int32_t& tx, int32_t& ty) {
    tx = h - 1 - y;
    ty = x;
  });
}

// Walks the destination and looks up the source pixel for each place, so the turned picture has no
// holes. Places that fall outside the source keep their pixels. The angle is in radians around
// both centres and turns clockwise on screen: at a quarter turn, the pixel right of the
// destination's centre reads the one above the source's centre. At depth 8 the palette indexes are
// copied, so both bitmaps need the same palette.
void UDIBitmap::copyRotated(UDIBitmap& destination, UDIBitmap& source, double angle) {
  const int d = destination.getBitsPerPixel();
  if (!destination.getBits() || !source.getBits() || (d != 8 && d != 24 && d != 32) ||
      source.getBitsPerPixel() != d)
    return;
  GdiFlush();
  const int step = d / 8;
  const int32_t cx = destination.getWidth() / 2, cy = destination.getHeight() / 2;
  const int32_t sx = source.getWidth() / 2, sy = source.getHeight() / 2;
  const double c = std::cos(angle), s = std::sin(angle);
  for (int32_t y = 0; y < destination.getHeight(); ++y) {
    uint8_t* out = destination.rowAt(y);
    for (int32_t x = 0; x < destination.getWidth(); ++x) {
      const double dx = x - cx, dy = y - cy;
      const int32_t u = int32_t(sx + dx * c + dy * s + 0.5);
      const int32_t v = int32_t(sy - dx * s + dy * c + 0.5);
      if (u < 0 || v < 0 || u >= source.getWidth() || v >= source.getHeight()) continue;
      std::memcpy(out + x * step, source.rowAt(v) + u * step, size_t(step));
    }
  }
  destination.pixelsChanged();
}
