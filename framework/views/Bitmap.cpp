/*
 * Draws, copies, scales and blends GDI bitmaps that come from memory, resources, files or icons.
 * Handles are mostly made on demand: getHandle() creates or loads the picture, and the transfer
 * methods select it into a SourceContext for one GDI call. Drawing goes from draw() to a plain,
 * keyed or disabled path; blending uses the image library's functions when present and pixel loops
 * otherwise. The open batch, the two blend buffers, the paint region and the library link are
 * process-wide and unlocked, so the code relies on drawing from one thread. Methods that alter
 * pixels finish with recordChange().
 */
#include "framework/views/Bitmap.h"

#include <shellapi.h>

#include <algorithm>

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/io/Path.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Scheme.h"
#include "framework/views/Offscreen.h"

CM_REGISTER_CLASS(UBitmap, CmObject, 0);
CM_REGISTER_ABSTRACT(UBitmapResource, UBitmap, 0);
CM_REGISTER_CLASS(UBitmapFile, UBitmap, 0);
CM_REGISTER_ABSTRACT(UIconBitmap, UBitmap, 0);

namespace {

using AlphaBlendFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
using TransparentBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);

// The image library's entry points, looked up at run time so that drawing still works without
// them: a null alphaBlend leads to blendIntoDevice(), a null transparentBlt to a mask copy.
struct ImageLibrary {
  HMODULE module = nullptr;
  AlphaBlendFn alphaBlend = nullptr;
  TransparentBltFn transparentBlt = nullptr;
  // Set once a load was tried, even if it failed, so a missing library is not searched for at each
  // draw.
  bool loaded = false;
  // Makes both lookups answer null whatever was loaded, which forces the fallback paths.
  bool forcedMissing = false;
};

ImageLibrary& rawLibrary() {
  // Created on first use and not destroyed, so start-up hooks, shutdown hooks and static objects
  // can reach it in any order.
  static ImageLibrary& link = *new ImageLibrary;
  return link;
}

AlphaBlendFn alphaBlendFn() {
  ImageLibrary& link = rawLibrary();
  // Loads on demand, so a draw works before the start-up hook has run and also after an unload.
  if (!link.loaded) UBitmap::loadImageLibrary();
  return link.forcedMissing ? nullptr : link.alphaBlend;
}

TransparentBltFn transparentBltFn() {
  ImageLibrary& link = rawLibrary();
  if (!link.loaded) UBitmap::loadImageLibrary();
  return link.forcedMissing ? nullptr : link.transparentBlt;
}


// Buffers of blendIntoDevice(), kept between calls and grown by workBitmap(): a copy of the
// destination and a 32-bit copy of the source. releaseBlendBuffers() frees them.
UBitmap* gBlendDest = nullptr;
UBitmap* gBlendSource = nullptr;

// The context a draw batch keeps its bitmap selected into (made at the batch's first transfer).
struct BatchContext {
  HBITMAP handle = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  // Number of open batches on the same handle; the context is freed when it returns to 0.
  int depth = 0;
};
BatchContext gBatch;

// A memory context holding a bitmap for one transfer; the batch's own while one is open for it.
class SourceContext {
 public:
  SourceContext(HDC target, HBITMAP bitmap) {
    // GDI lets a bitmap be selected into one memory context at a time. While a batch holds this
    // bitmap, a second context could not select it, so the batch's context is lent out instead.
    if (bitmap && gBatch.depth > 0 && bitmap == gBatch.handle) {
      // The first transfer creates the batch context. If that fails dc_ stays null, which callers
      // detect through get(), and the next transfer tries again.
      if (!gBatch.dc && (gBatch.dc = CreateCompatibleDC(target)) != nullptr)
        gBatch.old = SelectObject(gBatch.dc, bitmap);
      dc_ = gBatch.dc;
      borrowed_ = true;
      return;
    }
    dc_ = CreateCompatibleDC(target);
    if (dc_) old_ = SelectObject(dc_, bitmap);
  }
  ~SourceContext() {
    // A borrowed context belongs to the batch and must keep its bitmap selected for the next
    // transfer.
    if (!dc_ || borrowed_) return;
    // The bitmap has to be deselected before the context goes, or a later DeleteObject on it could
    // fail.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  // A copy would delete the same context twice.
  SourceContext(const SourceContext&) = delete;
  SourceContext& operator=(const SourceContext&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  bool borrowed_ = false;
};

// A plain copy when the sizes match, a HALFTONE stretch otherwise.
void copyPixels(HDC target, const URect& dst, HDC source, const URect& src) {
  if (src.getWidth() == dst.getWidth() && src.getHeight() == dst.getHeight()) {
    BitBlt(target, dst.left, dst.top, dst.getWidth(), dst.getHeight(), source, src.left, src.top,
           SRCCOPY);
    return;
  }
  // HALFTONE averages source pixels when shrinking. GDI requires the brush origin to be set again
  // after choosing this mode, otherwise the halftone brush can be misaligned.
  SetStretchBltMode(target, HALFTONE);
  SetBrushOrgEx(target, 0, 0, nullptr);
  StretchBlt(target, dst.left, dst.top, dst.getWidth(), dst.getHeight(), source, src.left,
             src.top, src.getWidth(), src.getHeight(), SRCCOPY);
}

// Reduces 16-bit channels to the 8 bits of a COLORREF by keeping the high byte: 0xFFFF becomes 255
// and 0x8000 becomes 128.
uint32_t colorRef(const UColor& colour) {
  return RGB(colour.getRed() >> 8, colour.getGreen() >> 8, colour.getBlue() >> 8);
}

// A work bitmap at least width x height, replaced when too small.
UBitmap* workBitmap(UBitmap*& slot, int32_t width, int32_t height) {
  if (slot && slot->getWidth() >= width && slot->getHeight() >= height) return slot;
  // Each side keeps the larger of old and new, so alternating shapes settle on one buffer: a
  // 100x20 slot asked for 50x40 becomes 100x40 and then serves both.
  const int32_t w = std::max(width, slot ? slot->getWidth() : 0);
  const int32_t h = std::max(height, slot ? slot->getHeight() : 0);
  if (slot) slot->release();
  // The old buffer is already gone here; if creation fails the slot holds null and the next call
  // starts afresh.
  slot = UBitmap::createDibSection(w, h);
  return slot;
}

// The window whose context new bitmaps are made like (null: the screen).
HWND screenLikeWindow() {
  UController* controller = UController::get();
  return controller ? controller->getMDIClientWindow() : nullptr;
}

}  // namespace

// Opens a batch, or joins one already open for the same handle. While a batch for another bitmap
// is open this one stays closed, and transfers use contexts of their own. The bitmap must keep its
// handle until the last batch on it ends, since the match is made by handle value.
UBitmapDrawBatch::UBitmapDrawBatch(UBitmap* bitmap) {
  HBITMAP handle = bitmap ? bitmap->getHandle() : nullptr;
  if (!handle || (gBatch.depth > 0 && gBatch.handle != handle)) return;
  gBatch.handle = handle;
  ++gBatch.depth;
  open_ = true;
}

UBitmapDrawBatch::~UBitmapDrawBatch() {
  // Nested batches count down: with two open, the inner destructor takes depth from 2 to 1 and
  // returns, the outer one reaches 0 and frees the context.
  if (!open_ || --gBatch.depth > 0) return;
  if (gBatch.dc) {
    SelectObject(gBatch.dc, gBatch.old);
    DeleteDC(gBatch.dc);
  }
  gBatch = BatchContext();
}

// --- library link and seams ---

namespace {

bool linkImageLibraryHook() {
  UBitmap::loadImageLibrary();
  return true;
}

bool releaseImageLibraryHook() {
  UBitmap::releaseBlendBuffers();
  UBitmap::unloadImageLibrary();
  return true;
}

FInitializer imageLibraryStart(&linkImageLibraryHook, "MSIMG32");
FTerminator imageLibraryEnd(&releaseImageLibraryHook, "MSIMG32");

}  // namespace

void UBitmap::loadImageLibrary() {
  ImageLibrary& link = rawLibrary();
  if (link.loaded) return;
  // Set before the load so that a failure counts as an answer too; unloadImageLibrary() clears it
  // and allows another try.
  link.loaded = true;
  link.module = LoadLibraryA("MSIMG32");
  if (!link.module) return;
  link.alphaBlend = reinterpret_cast<AlphaBlendFn>(
      reinterpret_cast<void*>(GetProcAddress(link.module, "AlphaBlend")));
  link.transparentBlt = reinterpret_cast<TransparentBltFn>(
      reinterpret_cast<void*>(GetProcAddress(link.module, "TransparentBlt")));
}

void UBitmap::unloadImageLibrary() {
  ImageLibrary& link = rawLibrary();
  if (link.module) FreeLibrary(link.module);
  // The forced state outlives the reset, so unloading and reloading the library does not undo
  // forceImageLibraryMissing().
  const bool forced = link.forcedMissing;
  link = ImageLibrary();
  link.forcedMissing = forced;
}

void UBitmap::forceImageLibraryMissing(bool missing) { rawLibrary().forcedMissing = missing; }
bool UBitmap::hasTransparentBlt() { return transparentBltFn() != nullptr; }

void UBitmap::releaseBlendBuffers() {
  if (gBlendDest) gBlendDest->release();
  if (gBlendSource) gBlendSource->release();
  gBlendDest = gBlendSource = nullptr;
}

// The key for bitmaps without one of their own: the application scheme's transparent colour, or
// white when there is no scheme.
UColor UBitmap::schemeKeyColor() {
  const UScheme* scheme = UScheme::getApplicationScheme();
  return scheme ? scheme->getTransparentColor() : UColor(0xFFFF, 0xFFFF, 0xFFFF);
}

// --- construction ---

UBitmap::UBitmap(HBITMAP handle) : handle_(handle) {
  BITMAP info;
  if (handle && GetObjectA(handle, sizeof info, &info) == sizeof info) {
    width_ = info.bmWidth;
    height_ = info.bmHeight;
  }
}

UBitmap::~UBitmap() { drop(); }

// Copies the pixels into a new screen-compatible bitmap, so the clone shares no GDI object with
// this one. The cast is needed because reading the source may create its handle.
CmObject* UBitmap::clone() const {
  auto* copy = new UBitmap(UPoint(width_, height_));
  auto* self = const_cast<UBitmap*>(this);
  if (copy->createHandle()) {
    URect whole(0, 0, width_, height_);
    copy->copyFromBitmap(self, whole, whole);
  }
  copyKeyColorTo(*copy);
  return copy;
}

// Copies the key colour but not the mask; drawPlain() builds a mask from the key when it needs
// one.
void UBitmap::copyKeyColorTo(UBitmap& other) const {
  if (keyColor_) other.setKeyColor(*keyColor_);
}

// Makes a 32-bit bitmap whose pixels can be reached directly through bits_. The caller owns the
// result; null means an empty size or a failed creation.
UBitmap* UBitmap::createDibSection(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height stores the top row first. With 4 bytes per pixel rows need no padding, so
  // pixel (x, y) is bits[y * width + x].
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!handle) return nullptr;
  auto* bitmap = new UBitmap(handle);
  // The memory belongs to the section and vanishes with the handle, which is why each place that
  // gives up handle_ also clears bits_.
  bitmap->bits_ = static_cast<uint32_t*>(bits);
  bitmap->changed_ = false;
  return bitmap;
}

void UBitmap::unload() {
  drop();
  recordChange();
}

// Frees what the bitmap owns without reporting a change, so the destructor can use it. The size
// stays, and a later getHandle() of a plain bitmap makes a new picture of that size.
void UBitmap::drop() {
  if (mask_) DeleteObject(mask_);
  if (handle_) DeleteObject(handle_);
  mask_ = nullptr;
  handle_ = nullptr;
  bits_ = nullptr;
  delete keyColor_;
  keyColor_ = nullptr;
}

void UBitmap::recordChange() {
  changed_ = true;
  ++changeCount_;
  changed(1);
}

// Hands the bitmap to the caller, who must delete it. The size is kept, so the next getHandle() on
// a plain bitmap creates a fresh one.
HBITMAP UBitmap::detachHandle() {
  HBITMAP handle = handle_;
  handle_ = nullptr;
  bits_ = nullptr;
  return handle;
}

// Takes ownership and deletes the previous handle, which must not be selected into any context at
// that moment. Setting the size and recording the change are left to the caller.
void UBitmap::adoptHandle(HBITMAP handle) {
  if (handle_ && handle_ != handle) DeleteObject(handle_);
  handle_ = handle;
  bits_ = nullptr;
}

// --- queries ---

HBITMAP UBitmap::getHandle() {
  if (!handle_) createHandle();
  return handle_;
}

void UBitmap::getRect(URect& out) {
  if (getHandle()) out.set(0, 0, width_, height_);
  else out.set(0, 0, 0, 0);
}

// Asking for the size may create or load the picture; without a handle the answer is 0, whatever
// width_ holds.
int32_t UBitmap::getWidth() { return getHandle() ? width_ : 0; }
int32_t UBitmap::getHeight() { return getHandle() ? height_ : 0; }

int32_t UBitmap::getBitsPerPixel() {
  HBITMAP handle = getHandle();
  BITMAP info;
  if (!handle || GetObjectA(handle, sizeof info, &info) != sizeof info) return 0;
  return info.bmBitsPixel;
}

// Succeeds for bitmaps whose section memory is known, as after createDibSection(). GDI may still
// have drawing queued, so call GdiFlush() before touching the pixels.
bool UBitmap::getPixels(UPixelAccess& out) {
  if (!bits_) return false;
  out.bits = reinterpret_cast<uint8_t*>(bits_);
  out.rowBytes = width_ * 4;
  out.depth = 32;
  out.bottomUp = false;
  return true;
}

// --- key colour and mask ---

HBITMAP createMonoMask(HDC dc, HBITMAP bitmap, const UColor& colour) {
  BITMAP info;
  if (!bitmap || GetObjectA(bitmap, sizeof info, &info) != sizeof info) return nullptr;
  HBITMAP mask = CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr);
  if (!mask) return nullptr;
  SourceContext source(dc, bitmap);
  SourceContext target(dc, mask);
  if (source.get() && target.get()) {
    if (HPALETTE palette = UColorSpace::instance() ? UColorSpace::instance()->getPaletteHandle()
                                                    : nullptr)
      SelectPalette(source.get(), palette, FALSE);
    // When GDI copies colour to monochrome, pixels equal to the source's background colour become
    // 1 and the others 0; this call is what picks out the key.
    SetBkColor(source.get(), colorRef(colour));
    BitBlt(target.get(), 0, 0, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCCOPY);
  }
  return mask;
}

// Copies without scaling: the size comes from dst and only the origin from the source. Mask and
// picture are read at the same offset, so the mask must cover the same area as the picture.
void maskedCopy(HDC target, const URect& dst, HDC source, HBITMAP mask, const UPoint& srcAt) {
  SourceContext maskContext(target, mask);
  if (!maskContext.get()) return;
  const int w = dst.getWidth(), h = dst.getHeight();
  // Key pixels (mask 1) keep the target; others take the source.
  const COLORREF oldText = SetTextColor(target, RGB(0, 0, 0));
  // With these colours mask bits of 1 expand to white and 0 to black for the AND step. The
  // target's own colours are put back at the end.
  const COLORREF oldBack = SetBkColor(target, RGB(255, 255, 255));
  // XOR, AND, XOR. With target 0x12 and source 0x34 the first step gives 0x26. Where the mask is
  // white it stays, and the last XOR returns 0x12; where it is black it becomes 0, and the last
  // XOR gives 0x34.
  BitBlt(target, dst.left, dst.top, w, h, source, srcAt.x, srcAt.y, SRCINVERT);
  BitBlt(target, dst.left, dst.top, w, h, maskContext.get(), srcAt.x, srcAt.y, SRCAND);
  BitBlt(target, dst.left, dst.top, w, h, source, srcAt.x, srcAt.y, SRCINVERT);
  SetTextColor(target, oldText);
  SetBkColor(target, oldBack);
}

// Replaces the mask with one made from another bitmap, or just removes it when bitmap is null.
// drawPlain() prefers an existing mask to TransparentBlt.
void UBitmap::makeMask(UBitmap* bitmap, const UColor& colour) {
  if (mask_) DeleteObject(mask_);
  mask_ = nullptr;
  if (bitmap) mask_ = createMonoMask(UWindowDC(nullptr).get(), bitmap->getHandle(), colour);
  recordChange();
}

void UBitmap::setKeyColor(const UColor& colour) {
  if (keyColor_) *keyColor_ = colour;
  else keyColor_ = new UColor(colour);
  recordChange();
}

void UBitmap::clearKeyColor() {
  delete keyColor_;
  keyColor_ = nullptr;
  if (mask_) DeleteObject(mask_);
  mask_ = nullptr;
  recordChange();
}

// --- pixels ---

bool UBitmap::createHandle() {
  UController* controller = UController::get();
  if (!controller || width_ <= 0 || height_ <= 0) return true;
  const UWindowDC dc(controller->getMDIClientWindow());
  if (!dc.get()) return true;
  if (HBITMAP handle = CreateCompatibleBitmap(dc.get(), width_, height_)) adoptHandle(handle);
  return true;
}

namespace {
UBitmap::PaintRegion gPainting;
}  // namespace

// Names the region being painted and its context, for copyFromDevice() to consult. The previous
// value is returned so that nested painting can restore it.
UBitmap::PaintRegion UBitmap::setPaintRegion(const PaintRegion& painting) {
  PaintRegion previous = gPainting;
  gPainting = painting;
  return previous;
}

bool UBitmap::copyFromDevice(UPhysicalDrawDevice& device, const URect& src, const URect& dst) {
  HDC from = device.getDC();
  HBITMAP handle = getHandle();
  if (!from || !handle) return false;
  SourceContext target(from, handle);
  if (!target.get()) return false;
  URegionHandle clip;
  // The region applies just to the context it was set for; copies from other devices are not
  // clipped.
  if (gPainting.region && gPainting.dc == from) {
    // CombineRgn needs an existing region to write into; the 1x1 rectangle is a placeholder that
    // RGN_COPY overwrites.
    clip.reset(CreateRectRgn(0, 0, 1, 1));
    if (clip.get() && CombineRgn(clip.get(), gPainting.region, nullptr, RGN_COPY) != ERROR) {
      // Moves the region from device to bitmap coordinates. Copying from (100, 50) to (0, 0)
      // shifts it by (-100, -50), so device point (110, 60) is tested at (10, 10).
      OffsetRgn(clip.get(), dst.left - src.left, dst.top - src.top);
      SelectClipRgn(target.get(), clip.get());
    }
  }
  copyPixels(target.get(), dst, from, src);
  // The context may be the batch's shared one, where a leftover clip would cut later transfers.
  if (clip.get()) SelectClipRgn(target.get(), nullptr);
  recordChange();
  return true;
}

bool UBitmap::copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) {
  HBITMAP handle = getHandle();
  HBITMAP other = bitmap ? bitmap->getHandle() : nullptr;
  if (!handle || !other) return false;
  // Completes queued GDI drawing before the copy; the second flush makes the result visible to
  // code that reads section memory directly, such as drawDisabled().
  GdiFlush();
  SourceContext target(nullptr, handle);
  SourceContext source(nullptr, other);
  if (!target.get() || !source.get()) return false;
  copyPixels(target.get(), dst, source.get(), src);
  GdiFlush();
  recordChange();
  return true;
}

void UBitmap::fill(const UColor& colour) {
  if (!getHandle()) return;
  {
    UOffscreen offscreen(this);
    offscreen.setBrush(UBrush(colour));
    URect whole;
    getRect(whole);
    offscreen.fillRect(whole);
  }
  // Comes after the block so that the offscreen has ended and its drawing is in the bitmap before
  // the change is reported.
  GdiFlush();
  recordChange();
}

UBitmap* UBitmap::copyPart(const URect& rect) {
  // A section is clipped to the picture: a rectangle from outside data may name any size.
  const URect clipped(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                      std::min(rect.bottom, height_));
  // A rectangle wholly outside the picture gives null. One partly outside gives a smaller part:
  // (-5, -5, 20, 20) on a 16x16 picture yields the full 16x16. The caller owns the result.
  if (clipped.getWidth() <= 0 || clipped.getHeight() <= 0 || !getHandle()) return nullptr;
  auto* part = new UBitmap(UPoint(clipped.getWidth(), clipped.getHeight()));
  part->createHandle();
  if (!part->currentHandle()) {
    part->release();
    return nullptr;
  }
  part->copyFromBitmap(this, clipped, URect(0, 0, clipped.getWidth(), clipped.getHeight()));
  copyKeyColorTo(*part);
  return part;
}

bool UBitmap::resize(const UPoint& size) {
  HBITMAP old = getHandle();
  if (!old || size.x <= 0 || size.y <= 0) return false;
  HBITMAP fresh = nullptr;
  {
    const UWindowDC screen(screenLikeWindow());
    fresh = CreateCompatibleBitmap(screen.get(), size.x, size.y);
    if (!fresh) return false;
    SourceContext target(screen.get(), fresh);
    SourceContext source(screen.get(), old);
    if (target.get() && source.get())
      copyPixels(target.get(), URect(0, 0, size.x, size.y), source.get(),
                 URect(0, 0, width_, height_));
  }
  adoptHandle(fresh);
  // Set after the copy, which still needs the old width_ and height_ as its source rectangle.
  setSize(size.x, size.y);
  recordChange();
  return true;
}

// --- drawing ---

bool UBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) {
  // Modes 5 and 8 draw the disabled look; 8 also applies the scheme's key colour when the bitmap
  // has none.
  if (mode == 5 || mode == 8) return drawDisabled(device, src, dst, mode == 8);
  return drawPlain(device, src, dst, mode);
}

bool UBitmap::drawPlain(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                        int mode) {
  HDC target = device.getDC();
  HBITMAP handle = getHandle();
  // A bitmap without a picture is shown as an outline of dst and counts as drawn.
  if (!handle) {
    device.setPenColor(0);
    device.frameRect(dst);
    return true;
  }
  if (!target) return false;
  // A mask, an own key colour or mode 3 makes drawing transparent; mode 3 without an own key falls
  // back to the scheme's colour.
  const bool keyed = mask_ || keyColor_ || mode == 3;
  const UColor key = keyColor_ ? *keyColor_ : schemeKeyColor();
  TransparentBltFn transparent = transparentBltFn();
  // The mask is made before the bitmap is selected for the copy: a bitmap sits in one context
  // at a time.
  if (keyed && !mask_ && !transparent) mask_ = createMonoMask(target, handle, key);
  SourceContext source(target, handle);
  if (!source.get()) return false;
  if (!keyed) {
    copyPixels(target, dst, source.get(), src);
  } else if (mask_) {
    maskedCopy(target, dst, source.get(), mask_, UPoint(src.left, src.top));
  } else if (transparent) {
    transparent(target, dst.left, dst.top, dst.getWidth(), dst.getHeight(), source.get(),
                src.left, src.top, src.getWidth(), src.getHeight(), colorRef(key));
  }
  return true;
}

// Blends at a constant alpha, clamped to 0..255, where 0 draws nothing and counts as success. A
// 32-bit source adds its own alpha channel, and AlphaBlend expects its colours premultiplied.
bool UBitmap::drawAlpha(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                        int alpha, int /*mode*/) {
  if (alpha <= 0) return true;
  if (alpha > 255) alpha = 255;
  AlphaBlendFn blend = alphaBlendFn();
  if (!blend) return blendIntoDevice(device, dst, *this, src, alpha);
  HDC target = device.getDC();
  HBITMAP handle = getHandle();
  if (!target || !handle) return false;
  SourceContext source(target, handle);
  if (!source.get()) return false;
  BLENDFUNCTION function = {AC_SRC_OVER, 0, BYTE(alpha),
                            BYTE(getBitsPerPixel() == 32 ? AC_SRC_ALPHA : 0)};
  return blend(target, dst.left, dst.top, dst.getWidth(), dst.getHeight(), source.get(), src.left,
               src.top, src.getWidth(), src.getHeight(), function) != 0;
}

// Blends by hand when AlphaBlend is missing: copies the target area into a work bitmap, mixes the
// source into it, and draws the result back.
bool blendIntoDevice(UPhysicalDrawDevice& device, const URect& dst, UBitmap& bitmap,
                     const URect& src, int alpha) {
  const int32_t w = dst.getWidth(), h = dst.getHeight();
  if (w <= 0 || h <= 0) return false;
  UBitmap* dest = workBitmap(gBlendDest, w, h);
  if (!dest) return false;
  const URect area(0, 0, w, h);
  if (!dest->copyFromDevice(device, dst, area)) return false;
  // copyFromDevice() leaves its transfer possibly queued, and the loops below read that memory
  // directly.
  GdiFlush();
  UPixelAccess in;
  // The source's own pixels serve directly if it is a 24- or 32-bit UDIBitmap, needs no scaling
  // and src lies inside it. getPixels() comes last, so it fills in once the other conditions hold.
  const bool inside = src.left >= 0 && src.top >= 0 && src.right <= bitmap.getWidth() &&
                      src.bottom <= bitmap.getHeight();
  const bool inPlace = bitmap.isKindOf("UDIBitmap") && bitmap.getBitsPerPixel() > 23 && inside &&
                       src.getWidth() == w && src.getHeight() == h && bitmap.getPixels(in);
  int32_t sourceHeight = bitmap.getHeight();
  int32_t sx = src.left, sy = src.top;
  if (!inPlace) {
    UBitmap* buffer = workBitmap(gBlendSource, w, h);
    // This copy also scales, so from here on the source is w x h with its origin at (0, 0).
    if (!buffer || !buffer->copyFromBitmap(&bitmap, src, area)) return false;
    buffer->getPixels(in);
    // The buffer may be taller than h, and row() needs the height of the bitmap it addresses.
    sourceHeight = buffer->getHeight();
    sx = sy = 0;
    // A source without alpha is opaque.
    if (bitmap.getBitsPerPixel() < 32)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) in.row(y, sourceHeight)[x * 4 + 3] = 255;
  }
  UPixelAccess out;
  dest->getPixels(out);
  const int32_t destHeight = dest->getHeight();
  const int step = in.depth / 8;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = in.row(sy + y, sourceHeight) + sx * step;
    uint8_t* d = out.row(y, destHeight);
    for (int32_t x = 0; x < w; ++x, s += step, d += 4) {
      if (step == 3) {
        // 24-bit pixels have no alpha, so the constant alone decides: alpha 128, source 200 and
        // target 100 give (25600 + 12700) >> 8 = 149.
        for (int c = 0; c < 3; ++c)
          d[c] = alpha < 255 ? uint8_t((alpha * s[c] + (255 - alpha) * d[c]) >> 8) : s[c];
        continue;
      }
      const int a = s[3];
      if (alpha < 255) {
        // 65025 is 255 * 255. The source is premultiplied, so only the target is weighted by the
        // remaining share: a 255 and alpha 128 give (65025 - 32640) >> 8 = 126.
        const int weight = (65025 - a * alpha) >> 8;
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * alpha + d[c] * weight) >> 8);
      } else {
        // Divided by 255 so that alpha 0 leaves the destination as it was.
        for (int c = 0; c < 3; ++c)
          d[c] = uint8_t(std::min(255, (d[c] * (255 - a) + 127) / 255 + s[c]));
      }
    }
  }
  // The buffer has no key or mask, and a mode other than 3 keeps it that way, so the mixed area is
  // copied back opaquely.
  return dest->drawPlain(device, area, dst, 4);
}

// Draws a dark, translucent version of the picture: works on a 32-bit copy, replaces each colour
// with a grey and a reduced alpha, and blends the copy over the target.
bool UBitmap::drawDisabled(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                           bool keepKey) {
  const int32_t w = src.getWidth(), h = src.getHeight();
  UBitmap* work = createDibSection(w, h);
  if (!work) return false;
  const URect area(0, 0, w, h);
  if (!work->copyFromBitmap(this, src, area)) {
    work->release();
    return false;
  }
  const UColor* own = getKeyColor();
  UColor scheme;
  const UColor* key = own;
  if (!key && keepKey) {
    scheme = schemeKeyColor();
    key = &scheme;
  }
  // Packed as 0xRRGGBB to match the DIB's pixels. colorRef() has red in the low byte: pure red is
  // 0xFF0000 here but 0x0000FF there.
  const uint32_t k = key ? (uint32_t(key->getRed() >> 8) << 16) | (uint32_t(key->getGreen() >> 8) << 8) |
                               uint32_t(key->getBlue() >> 8)
                         : 0;
  const bool full = getBitsPerPixel() >= 32;
  uint32_t* p = work->bits();
  // One index covers the whole picture because the copy was made exactly w x h with unpadded rows.
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t v = p[i];
    const uint32_t sum = ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF);
    if (key && (v & 0xFFFFFF) == k) {
      // Clearing the alpha marks the pixel as transparent; the second pass then sets it to 0, so
      // blending leaves the target unchanged.
      p[i] = v & 0xFFFFFF;
      continue;
    }
    uint32_t grey, a;
    if (!full) {
      // Without source alpha, white (sum 765) becomes grey 23 at alpha 80, which the second pass
      // premultiplies to (23 * 80) >> 8 = 7.
      grey = sum / 33;
      a = 80;
    } else {
      grey = key ? sum / 33 : sum / 11;
      // A quarter of the source alpha: 255 becomes 63, and transparent pixels stay at 0.
      a = (v >> 24) >> 2;
    }
    p[i] = (a << 24) | (grey << 16) | (grey << 8) | grey;
  }
  // Premultiplies the greys as blending expects. 32-bit pictures without a key skip this pass.
  if (!full || key) {
    for (int32_t i = 0; i < w * h; ++i) {
      uint8_t* b = reinterpret_cast<uint8_t*>(p + i);
      if (b[3] == 0) p[i] = 0;
      else if (b[3] != 255)
        for (int c = 0; c < 3; ++c) b[c] = uint8_t((b[c] * b[3]) >> 8);
    }
  }
  // The work bitmap carries premultiplied alpha: it blends per pixel as a 32-bit DIB.
  const bool drawn = work->drawAlpha(device, area, dst, 255, 6);
  work->release();
  return drawn;
}

// --- resource bitmaps ---

UBitmapResource::UBitmapResource(int id, HMODULE module) : id_(id), module_(module) {}

// Copies the pixels if the resource is loaded; otherwise the clone loads them itself later from
// the same id and module. Copying tried_ keeps a failed search from being repeated.
CmObject* UBitmapResource::clone() const {
  auto* copy = new UBitmapResource(id_, module_);
  auto* self = const_cast<UBitmapResource*>(this);
  if (self->currentHandle()) {
    copy->setSize(self->sizeX(), self->sizeY());
    // Calls the base version by name to get an empty bitmap for the copy rather than loading the
    // resource again.
    copy->UBitmap::createHandle();
    URect whole(0, 0, self->sizeX(), self->sizeY());
    if (copy->currentHandle()) copy->copyFromBitmap(self, whole, whole);
  }
  copy->tried_ = tried_;
  copyKeyColorTo(*copy);
  return copy;
}

namespace {

// The screen's colour space when the display has a palette of 256 colours or fewer.
UColorSpace* paletteDisplay() {
  UColorSpace* space = UColorSpace::instance();
  return space && space->getPalette() && space->getColorCount() > 0 &&
                 space->getColorCount() <= 256
             ? space
             : nullptr;
}

// An 8-bit resource bitmap mapped to the screen palette, as a DIB_PAL_COLORS section; null for
// other depths.
HBITMAP loadMappedToPalette(HMODULE module, int id, UColorSpace& space) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* dib = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!dib) return nullptr;
  size_t length = 0;
  uint8_t* mapped = space.mapDibToPalette(dib, SizeofResource(module, found), &length);
  if (!mapped) return nullptr;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(mapped);
  // The pixels follow the header and the colour table: with 256 entries they begin at byte 40 +
  // 1024 = 1064.
  const uint8_t* pixels = mapped + sizeof(BITMAPINFOHEADER) + size_t(info->bmiHeader.biClrUsed) * 4;
  HBITMAP handle = nullptr;
  {
    const UWindowDC screen(nullptr);
    // DIB_PAL_COLORS tables hold indexes into the palette selected in the context, so the palette
    // must be selected and realized before the section is created and filled.
    const UPaletteSelection selected(screen.get(), space.getPaletteHandle(), false);
    RealizePalette(screen.get());
    void* bits = nullptr;
    handle = CreateDIBSection(screen.get(), info, DIB_PAL_COLORS, &bits, nullptr, 0);
    if (handle) {
      // A negative height marks a top-down picture, while SetDIBits wants a positive count of
      // rows.
      const LONG height = info->bmiHeader.biHeight;
      SetDIBits(screen.get(), handle, 0, UINT(height < 0 ? -height : height), pixels, info,
                DIB_PAL_COLORS);
    }
  }
  delete[] mapped;
  return handle;
}

}  // namespace

UBitmapResource::~UBitmapResource() {
  // The palette entries are given back here, while the handle still exists; the base destructor
  // deletes it afterwards.
  if (HBITMAP handle = currentHandle())
    if (UColorSpace* space = paletteDisplay()) space->releaseBitmapColors(handle);
}

// Loads the resource on first use and tries once, so a missing id costs one search. On palette
// displays the mapped version comes first, with LoadBitmapA as the fallback. A null module means
// the running executable.
HBITMAP UBitmapResource::getHandle() {
  if (currentHandle() || tried_) return currentHandle();
  tried_ = true;
  HMODULE module = module_ ? module_ : GetModuleHandleA(nullptr);
  UColorSpace* space = paletteDisplay();
  HBITMAP handle = space ? loadMappedToPalette(module, id_, *space) : nullptr;
  if (!handle) handle = LoadBitmapA(module, MAKEINTRESOURCEA(id_));
  if (!handle) return nullptr;
  adoptHandle(handle);
  BITMAP info;
  if (GetObjectA(handle, sizeof info, &info) == sizeof info) setSize(info.bmWidth, info.bmHeight);
  return handle;
}

// --- bitmap files ---

UBitmapFile::UBitmapFile(const FPath& path) { load(path); }

CmObject* UBitmapFile::clone() const {
  auto* copy = new UBitmapFile;
  auto* self = const_cast<UBitmapFile*>(this);
  if (self->currentHandle()) {
    copy->setSize(self->sizeX(), self->sizeY());
    copy->UBitmap::createHandle();
    URect whole(0, 0, self->sizeX(), self->sizeY());
    if (copy->currentHandle()) copy->copyFromBitmap(self, whole, whole);
  }
  copyKeyColorTo(*copy);
  return copy;
}

bool UBitmapFile::load(const FPath& path) {
  // Drops the old picture and key colour first, so a failed load does not leave the previous
  // picture in place.
  unload();
  CmText text;
  path.getFullPath(text);
  auto handle = static_cast<HBITMAP>(
      LoadImageA(nullptr, text.text(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (!handle) return false;
  adoptHandle(handle);
  BITMAP info;
  if (GetObjectA(handle, sizeof info, &info) == sizeof info) setSize(info.bmWidth, info.bmHeight);
  return true;
}

// --- icon bitmaps ---

namespace {

// Returns an icon the caller must destroy, or null for an index outside 0..2.
HICON standardIcon(int index, const UPoint* size) {
  static const int kIds[] = {32514, 32515, 32516};
  if (index < 0 || index > 2) return nullptr;
  auto shared = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCEA(kIds[index]), IMAGE_ICON,
                                              size ? size->x : 0, size ? size->y : 0,
                                              LR_SHARED | (size ? 0 : LR_DEFAULTSIZE)));
  // A shared icon belongs to the system and must not be destroyed, so UIconBitmap gets a copy for
  // its destructor to free.
  return shared ? CopyIcon(shared) : nullptr;
}

// Extracts a large icon from the given file, or from the running executable when path is null. The
// caller owns the icon; null means none was found.
HICON fileIcon(const FPath* path, int index) {
  char name[MAX_PATH] = {};
  if (path) {
    CmText text;
    path->getFullPath(text);
    lstrcpynA(name, text.text(), MAX_PATH);
  } else {
    GetModuleFileNameA(nullptr, name, MAX_PATH);
  }
  HICON large = nullptr;
  if (ExtractIconExA(name, index, &large, nullptr, 1) == 0) return nullptr;
  return large;
}

}  // namespace

UIconBitmap::UIconBitmap(const UPoint& size, int standard) : icon_(standardIcon(standard, &size)) {
  paintIcon(&size);
}
UIconBitmap::UIconBitmap(int standard) : icon_(standardIcon(standard, nullptr)) {
  paintIcon(nullptr);
}
UIconBitmap::UIconBitmap(const UPoint& size, const FPath* path, int index)
    : icon_(fileIcon(path, index)) {
  paintIcon(&size);
}
UIconBitmap::UIconBitmap(const FPath* path, int index) : icon_(fileIcon(path, index)) {
  paintIcon(nullptr);
}
UIconBitmap::UIconBitmap(HICON icon) : icon_(icon ? CopyIcon(icon) : nullptr) { paintIcon(nullptr); }

UIconBitmap::~UIconBitmap() {
  if (icon_) DestroyIcon(icon_);
}

CmObject* UIconBitmap::clone() const {
  auto* self = const_cast<UIconBitmap*>(this);
  UPoint size(self->sizeX(), self->sizeY());
  // Starts without an icon, then paints the copied one at this bitmap's size. A size of 0 makes
  // paintIcon() use the icon's own.
  auto* copy = new UIconBitmap(HICON(nullptr));
  if (icon_) copy->icon_ = CopyIcon(icon_);
  copy->paintIcon(&size);
  return copy;
}

// The icon over pure green, which becomes the key colour.
void UIconBitmap::paintIcon(const UPoint* size) {
  int32_t w = size ? size->x : 0, h = size ? size->y : 0;
  // Without a usable size the icon's own is taken from its bitmaps.
  if (icon_ && (!size || w <= 0 || h <= 0)) {
    ICONINFO info = {};
    if (GetIconInfo(icon_, &info)) {
      // The icon's two bitmaps are copies made for the caller.
      const UGdiHandle<HBITMAP> colour(info.hbmColor), mask(info.hbmMask);
      BITMAP bm;
      if (info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm) == sizeof bm) {
        w = bm.bmWidth;
        h = bm.bmHeight;
      } else if (info.hbmMask && GetObjectA(info.hbmMask, sizeof bm, &bm) == sizeof bm) {
        w = bm.bmWidth;
        // A monochrome icon has no colour bitmap; its mask stacks the AND and XOR halves, so a
        // 32x64 mask means a 32x32 icon.
        h = bm.bmHeight / 2;
      }
    }
  }
  const UColor green(0, 0xFFFF, 0);
  setKeyColor(green);
  // Without an icon the object keeps its key colour but gets no picture here.
  if (!icon_ || w <= 0 || h <= 0) return;
  setSize(w, h);
  const UWindowDC screen(nullptr);
  if (HBITMAP handle = CreateCompatibleBitmap(screen.get(), w, h)) {
    SourceContext target(screen.get(), handle);
    if (target.get()) {
      const UGdiHandle<HBRUSH> background(CreateSolidBrush(RGB(0, 255, 0)));
      RECT all = {0, 0, w, h};
      FillRect(target.get(), &all, background.get());
      DrawIconEx(target.get(), 0, 0, icon_, w, h, 0, nullptr, DI_NORMAL);
    }
    adoptHandle(handle);
  }
  recordChange();
}

// Draws the icon itself instead of the painted bitmap, so the green key is not involved. The
// disabled modes need pixels and use the bitmap, as does a bitmap without an icon.
bool UIconBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) {
  if (mode == 5 || mode == 8) return drawDisabled(device, src, dst, mode == 8);
  HDC target = device.getDC();
  if (!icon_ || !target) return drawPlain(device, src, dst, mode);
  URect clip;
  device.getClipRect(clip);
  URect area(std::max(dst.left, clip.left), std::max(dst.top, clip.top),
             std::min(dst.right, clip.right), std::min(dst.bottom, clip.bottom));
  if (area.getWidth() <= 0 || area.getHeight() <= 0) return true;
  // Saves the clip region that the next call narrows; RestoreDC brings it back.
  const int saved = SaveDC(target);
  IntersectClipRect(target, area.left, area.top, area.right, area.bottom);
  // The source offset works by moving the icon and clipping the rest: dst.left 100 with src.left 8
  // draws from 92, and the clip hides the first 8 columns. The icon keeps its own size and is not
  // stretched to dst.
  DrawIconEx(target, dst.left - src.left, dst.top - src.top, icon_, sizeX(), sizeY(), 0, nullptr,
             DI_NORMAL);
  RestoreDC(target, saved);
  return true;
}
