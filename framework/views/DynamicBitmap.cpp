#include "framework/views/DynamicBitmap.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/ImageDrawing.h"

CM_REGISTER_CLASS(UDynamicBitmap, UDelegatedBitmap, 0);

namespace dynamic_bitmap {

constexpr int64_t kFar = int64_t(1) << 29;

int32_t clamped(int64_t v) { return int32_t(std::max(-kFar, std::min(kFar, v))); }

struct PieceTarget {
  UBitmap* picture;
  UPhysicalDrawDevice* device;
  int mode;
};

void drawPiece(void* context, const URect& source, const URect& destination) {
  auto* target = static_cast<PieceTarget*>(context);
  target->picture->draw(*target->device, source, destination, target->mode);
}

// What of the device can show anything: its context's clip box (copies outside it are skipped).
URect visibleArea(UPhysicalDrawDevice& device) {
  URect anywhere(-int32_t(kFar), -int32_t(kFar), int32_t(kFar), int32_t(kFar));
  HDC dc = device.getDC();
  if (!dc) return anywhere;
  RECT box;
  const int kind = GetClipBox(dc, &box);
  if (kind == NULLREGION) return URect();
  if (kind == ERROR) return anywhere;
  URect visible;
  rectFromWin32(box, visible);
  return visible;
}

URect partInside(const URect& piece, const URect& source) {
  URect part(piece);
  part.intersect(source);
  return part;
}

}  // namespace dynamic_bitmap

using namespace dynamic_bitmap;

UDynamicBitmap::UDynamicBitmap(UBitmap* delegate, int32_t flags, const URect& centre)
    : UDelegatedBitmap(delegate), centre_(centre), flags_(flags) {}

UDynamicBitmap::UDynamicBitmap(const UDynamicBitmap& other)
    : UDelegatedBitmap(other), centre_(other.centre_), flags_(other.flags_) {}

bool UDynamicBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                          int mode) {
  UBitmap* picture = getDelegate();
  if (!picture) return false;
  const int32_t w = picture->getWidth(), h = picture->getHeight();
  if (w <= 0 || h <= 0) return true;
  const int32_t cl = centre_.left, ct = centre_.top, cr = centre_.right, cb = centre_.bottom;
  const int32_t a = std::max(src.left, cl), c = std::min(cr, src.right);
  const int32_t d = std::max(src.top, ct), f = std::min(cb, src.bottom);
  const int32_t xL = clamped(int64_t(dst.left) + a);
  const int32_t xR = clamped(int64_t(dst.right) + c - w);
  const int32_t yT = clamped(int64_t(dst.top) + d);
  const int32_t yB = clamped(int64_t(dst.bottom) + f - h);
  const int64_t m = int64_t(dst.bottom) - dst.top - (int64_t(h) - f) - ct;
  const bool acrossTiles = tilesHorizontally(), downTiles = tilesVertically();

  PieceTarget target{picture, &device, mode};
  const URect visible = visibleArea(device);
  auto lay = [&](const URect& piece, const URect& into, UPieceFill x, UPieceFill y, int32_t phaseX,
                 int32_t phaseY) {
    UPieceLayout layout;
    layout.x = x;
    layout.y = y;
    layout.phaseX = phaseX;
    layout.phaseY = phaseY;
    layPiece(piece, into, layout, visible, &drawPiece, &target);
  };
  // A piece's part inside the source, unscaled with its top-left at a point.
  auto at = [&](const URect& piece, int32_t x, int32_t y) {
    const URect part = partInside(piece, src);
    lay(part, URect(x, y, x, y), UPieceFill::kNatural, UPieceFill::kNatural, 0, 0);
  };
  using F = UPieceFill;

  if (ct >= src.top) {
    const int32_t rowBottom = clamped(ct + std::min<int64_t>(m, 0));
    at(URect(0, 0, cl, rowBottom), dst.left, dst.top);
    const URect part = partInside(URect(cl, 0, cr, rowBottom), src);
    if (!part.isEmpty()) {
      const URect into(xL, dst.top, xR, dst.top + part.getHeight());
      if (acrossTiles)
        lay(URect(cl, part.top, cr, part.bottom), into, F::kTile, F::kNatural, part.left - cl, 0);
      else
        lay(part, into, F::kStretch, F::kNatural, 0, 0);
    }
    at(URect(cr, 0, w, rowBottom), xR, dst.top);
  }

  if (cb >= src.top && src.bottom >= ct && m > 0) {
    // The left and right pieces: tiled or stretched downwards, unscaled across.
    auto side = [&](const URect& piece, int32_t x) {
      const URect part = partInside(piece, src);
      if (part.isEmpty()) return;
      const URect into(x, yT, x + part.getWidth(), yB);
      if (downTiles)
        lay(URect(part.left, ct, part.right, cb), into, F::kNatural, F::kTile, 0, part.top - ct);
      else
        lay(part, into, F::kNatural, F::kStretch, 0, 0);
    };
    side(URect(0, ct, cl, cb), dst.left);
    const URect part = partInside(URect(cl, ct, cr, cb), src);
    if (!part.isEmpty()) {
      const URect into(xL, yT, xR, yB);
      if (acrossTiles && downTiles)
        lay(URect(cl, ct, cr, cb), into, F::kTile, F::kTile, part.left - cl, part.top - ct);
      else if (downTiles)
        lay(URect(part.left, ct, part.right, cb), into, F::kStretch, F::kTile, 0, part.top - ct);
      else if (acrossTiles)
        lay(URect(cl, part.top, cr, part.bottom), into, F::kTile, F::kStretch, part.left - cl, 0);
      else
        lay(part, into, F::kStretch, F::kStretch, 0, 0);
    }
    side(URect(cr, ct, w, cb), xR);
  }

  if (src.bottom >= cb) {
    at(URect(0, cb, cl, h), dst.left, yB);
    const URect part = partInside(URect(cl, cb, cr, h), src);
    if (!part.isEmpty()) {
      const URect into(xL, yB, xR, yB + part.getHeight());
      if (acrossTiles)
        lay(URect(cl, part.top, cr, part.bottom), into, F::kTile, F::kNatural, part.left - cl, 0);
      else
        lay(part, into, F::kStretch, F::kNatural, 0, 0);
    }
    at(URect(cr, cb, w, h), xR, yB);
  }
  return true;
}
