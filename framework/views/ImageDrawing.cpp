/*
 * Breaks tiling, margin cutting and fitting into single bitmap copies on a UDrawDevice. tileRow,
 * tileColumn and tileArea go through tileAlong and forEachUpdateTile, which skip copies away from
 * the update rectangle. The margin routines cut the bitmap into pieces and give them to layPiece,
 * which runs forEachSpan down and then across and passes each copy to a callback. No state is kept
 * between calls except one constant rectangle.
 */
#include "framework/views/ImageDrawing.h"

#include <algorithm>

#include "framework/views/Bitmap.h"
#include "framework/views/DrawDevice.h"

namespace image_drawing {

// With both ends within ±2^29 a width is at most 2^30, which still fits int32.
constexpr int32_t kFar = 1 << 29;

int32_t clampCoordinate(int64_t v) { return int32_t(std::max<int64_t>(-kFar, std::min<int64_t>(kFar, v))); }

// The copies of a run `step` long laid from start to end (the last one cut at end) that meet
// [lo, hi], the edges included: fn(at, length) for each.
template <class Fn>
void forEachUpdateTile(int32_t start, int32_t end, int32_t step, int32_t lo, int32_t hi, Fn fn) {
  if (step <= 0) return;
  int64_t at = start;
  // Jumps over the copies that end before lo, rounding up to whole steps: start 0, step 10 and lo
  // 35 give (25 + 9) / 10 = 3, so the first copy is at 30. For lo 30 it is at 20, because that
  // copy touches the edge.
  if (int64_t(lo) - step > at) at += (int64_t(lo) - step - at + step - 1) / step * step;
  for (; at + step <= end; at += step) {
    if (hi < at) return;
    fn(at, step);
  }
  if (at < end && hi >= at) fn(at, int32_t(end - at));
}

// The spans of one axis of a laid piece: fn(source offset, source length, at, length).
template <class Fn>
void forEachSpan(UPieceFill fill, int32_t pieceLength, int32_t start, int32_t end, int32_t phase,
                 int32_t lo, int32_t hi, Fn fn) {
  if (pieceLength <= 0) return;
  if (fill == UPieceFill::kNatural) {
    // Strict comparisons: a copy that merely touches lo or hi is dropped, unlike in
    // forEachUpdateTile. end is not read, so a natural copy keeps its full length.
    if (start < hi && int64_t(start) + pieceLength > lo) fn(0, pieceLength, start, pieceLength);
    return;
  }
  if (end <= start) return;
  if (fill == UPieceFill::kStretch) {
    if (start < hi && end > lo) fn(0, pieceLength, start, end - start);
    return;
  }
  // The remainder keeps the sign of the phase: with length 10, -3 stays -3 and the next line makes
  // it 7.
  phase %= pieceLength;
  if (phase < 0) phase += pieceLength;
  int64_t at = start;
  // Length 10 and phase 7 give a first copy of source 7 to 10, and whole copies follow from start
  // + 3. at advances by the uncut length, so if the destination ends within this copy the loop
  // below has nothing left.
  if (phase) {
    const int32_t length = int32_t(std::min<int64_t>(pieceLength - phase, end - at));
    if (at < hi && at + length > lo) fn(phase, length, int32_t(at), length);
    at += pieceLength - phase;
  }
  // Skips whole copies before lo: at 3, length 10 and lo 25 give (25 - 3) / 10 = 2, so the loop
  // starts at 23.
  if (at + pieceLength <= lo) at += (lo - at) / pieceLength * pieceLength;
  for (; at < end && at < hi; at += pieceLength) {
    const int32_t length = int32_t(std::min<int64_t>(pieceLength, end - at));
    if (at + length > lo) fn(0, length, int32_t(at), length);
  }
}

// Owns nothing; a local one is enough because layPiece makes its calls before it returns.
struct DeviceTarget {
  UDrawDevice* device;
  UBitmap* bitmap;
  int mode;
};

void drawThroughDevice(void* context, const URect& source, const URect& destination) {
  auto* target = static_cast<DeviceTarget*>(context);
  target->device->drawBitmap(target->bitmap, source, destination, target->mode);
}

const URect& everywhere() {
  static const URect kEverywhere(-kFar, -kFar, kFar, kFar);
  return kEverywhere;
}

// Corners, edges and (with centre) the centre of a bitmap cut by margins, in mode 3.
void drawMarginPieces(UDrawDevice& device, const URect& d, UBitmap* bitmap, const URect& m,
                      bool centre) {
  if (!bitmap) return;
  const int32_t w = bitmap->getWidth(), h = bitmap->getHeight();
  if (w <= 0 || h <= 0) return;
  DeviceTarget target{&device, bitmap, 3};
  const int32_t innerLeft = clampCoordinate(int64_t(d.left) + m.left);
  const int32_t innerTop = clampCoordinate(int64_t(d.top) + m.top);
  const int32_t innerRight = clampCoordinate(int64_t(d.right) - m.right);
  const int32_t innerBottom = clampCoordinate(int64_t(d.bottom) - m.bottom);
  // A bitmap 30 wide with margins 10 and 8 has cutRight 22, so its middle piece is 10 to 22. In a
  // destination from 0 to 100 that piece fills 10 to 92: six full copies and one cut to 10.
  const int32_t cutRight = w - m.right, cutBottom = h - m.bottom;
  const UPieceLayout natural;
  UPieceLayout across;
  across.x = UPieceFill::kTile;
  UPieceLayout down;
  down.y = UPieceFill::kTile;
  UPieceLayout both = across;
  both.y = UPieceFill::kTile;
  struct Piece {
    URect source, destination;
    // The loop below recognises the centre by the address of its layout, so this must stay a
    // reference and both must serve the centre alone.
    const UPieceLayout& layout;
  };
  // Margins that meet or cross in the bitmap give an empty source, which layPiece drops. A
  // destination too small for its margins has its inner end at or before its inner start, and a
  // tiled axis then yields no copy.
  const Piece pieces[] = {
      {URect(0, 0, m.left, m.top), URect(d.left, d.top, innerLeft, innerTop), natural},
      {URect(cutRight, 0, w, m.top), URect(innerRight, d.top, d.right, innerTop), natural},
      {URect(0, cutBottom, m.left, h), URect(d.left, innerBottom, innerLeft, d.bottom), natural},
      {URect(cutRight, cutBottom, w, h), URect(innerRight, innerBottom, d.right, d.bottom),
       natural},
      {URect(m.left, 0, cutRight, m.top), URect(innerLeft, d.top, innerRight, innerTop), across},
      {URect(m.left, cutBottom, cutRight, h), URect(innerLeft, innerBottom, innerRight, d.bottom),
       across},
      {URect(0, m.top, m.left, cutBottom), URect(d.left, innerTop, innerLeft, innerBottom), down},
      {URect(cutRight, m.top, w, cutBottom), URect(innerRight, innerTop, d.right, innerBottom),
       down},
      {URect(m.left, m.top, cutRight, cutBottom),
       URect(innerLeft, innerTop, innerRight, innerBottom), both},
  };
  for (const Piece& piece : pieces) {
    if (!centre && &piece.layout == &both) continue;
    layPiece(piece.source, piece.destination, piece.layout, everywhere(), &drawThroughDevice,
             &target);
  }
}

// Cuts the copies to the area in both directions but compares the update rectangle only along the
// run; tileArea handles the other axis by its choice of rows.
void tileAlong(UDrawDevice& device, UBitmap* bitmap, const URect& area, const URect& update,
               bool horizontal) {
  if (!bitmap) return;
  const int32_t w = bitmap->getWidth(), h = bitmap->getHeight();
  if (w <= 0 || h <= 0) return;
  const int32_t across = horizontal ? std::min(h, area.getHeight()) : std::min(w, area.getWidth());
  if (across <= 0) return;
  auto put = [&](int64_t at, int32_t length) {
    const int32_t a = int32_t(at);
    const URect source = horizontal ? URect(0, 0, length, across) : URect(0, 0, across, length);
    const URect destination =
        horizontal ? URect(a, area.top, a + length, area.top + across)
                   : URect(area.left, a, area.left + across, a + length);
    device.drawBitmap(bitmap, source, destination, 4);
  };
  if (horizontal) forEachUpdateTile(area.left, area.right, w, update.left, update.right, put);
  else forEachUpdateTile(area.top, area.bottom, h, update.top, update.bottom, put);
}

}  // namespace image_drawing

using namespace image_drawing;

// The outer pass finds the vertical spans and the inner one repeats the horizontal spans for each,
// so copies come row by row from the top. On a stretched axis source and destination lengths
// differ, and the scaling is left to draw.
void layPiece(const URect& piece, const URect& dst, const UPieceLayout& layout,
              const URect& visible, UPieceDrawer draw, void* context) {
  if (piece.isEmpty() || !draw) return;
  forEachSpan(layout.y, piece.getHeight(), dst.top, dst.bottom, layout.phaseY, visible.top,
              visible.bottom, [&](int32_t sy, int32_t sh, int32_t dy, int32_t dh) {
    forEachSpan(layout.x, piece.getWidth(), dst.left, dst.right, layout.phaseX, visible.left,
                visible.right, [&](int32_t sx, int32_t sw, int32_t dx, int32_t dw) {
      const URect source(piece.left + sx, piece.top + sy, piece.left + sx + sw,
                         piece.top + sy + sh);
      const URect destination(dx, dy, clampCoordinate(int64_t(dx) + dw),
                              clampCoordinate(int64_t(dy) + dh));
      draw(context, source, destination);
    });
  });
}

void tileRow(UDrawDevice& device, UBitmap* bitmap, const URect& area, const URect& update) {
  tileAlong(device, bitmap, area, update, true);
}

void tileColumn(UDrawDevice& device, UBitmap* bitmap, const URect& area, const URect& update) {
  tileAlong(device, bitmap, area, update, false);
}

void tileArea(UDrawDevice& device, UBitmap* bitmap, const URect& area, const URect& update) {
  if (!bitmap) return;
  const int32_t h = bitmap->getHeight();
  if (h <= 0 || bitmap->getWidth() <= 0) return;
  forEachUpdateTile(area.top, area.bottom, h, update.top, update.bottom,
                    [&](int64_t at, int32_t length) {
                      // The last row can be lower than the bitmap; tileAlong takes the height from
                      // this rectangle and cuts the source to match.
                      const URect row(area.left, int32_t(at), area.right, int32_t(at) + length);
                      tileAlong(device, bitmap, row, update, true);
                    });
}

void drawScaledToFit(UDrawDevice& device, UBitmap* bitmap, const URect& dest, bool always) {
  if (!bitmap) return;
  const int64_t bw = bitmap->getWidth(), bh = bitmap->getHeight();
  if (bw <= 0 || bh <= 0) return;
  const int64_t dw = dest.getWidth(), dh = dest.getHeight();
  const URect whole(0, 0, int32_t(bw), int32_t(bh));
  // A destination of no area also comes here, since the bitmap is at least 1 by 1, and then
  // nothing is drawn.
  if (always || bw > dw || bh > dh) {
    if (dw <= 0 || dh <= 0) return;
    // Tries the full width first. A 200x100 bitmap in 50x50 becomes 50x25; a 100x200 one would be
    // 100 high, so its width becomes 100 * 50 / 200 = 25 instead. Division rounds down, which
    // keeps the result inside dest.
    int64_t fw = dw, fh = dw * bh / bw;
    if (fh > dh) {
      fw = bw * dh / bh;
      fh = dh;
    }
    const int32_t x = clampCoordinate(dest.left + (dw - fw) / 2);
    const int32_t y = clampCoordinate(dest.top + (dh - fh) / 2);
    device.drawBitmap(bitmap, whole, URect(x, y, clampCoordinate(x + fw), clampCoordinate(y + fh)),
                      4);
    return;
  }
  URect placed(whole);
  placed.centerIn(dest);
  device.drawBitmapAt(bitmap, UPoint(placed.left, placed.top), 3);
}

void drawTiledMargins(UDrawDevice& device, const URect& dest, UBitmap* bitmap,
                      const URect& margins) {
  drawMarginPieces(device, dest, bitmap, margins, true);
}

void drawTiledBorder(UDrawDevice& device, const URect& dest, UBitmap* bitmap,
                     const URect& margins) {
  drawMarginPieces(device, dest, bitmap, margins, false);
}

// All three pieces are natural vertically, so dest.bottom has no effect. If dest is narrower than
// both margins, the middle yields no copy and the ends overlap, the right one drawn last: for 0 to
// 10 with margins 8 and 8, rightStart is 2 and middleStart 8.
void drawTiledHorizontal(UDrawDevice& device, const URect& dest, UBitmap* bitmap,
                         const URect& margins) {
  if (!bitmap) return;
  const int32_t w = bitmap->getWidth(), h = bitmap->getHeight();
  if (w <= 0 || h <= 0) return;
  DeviceTarget target{&device, bitmap, 3};
  const int32_t rightStart = clampCoordinate(int64_t(dest.right) - margins.right);
  const int32_t middleStart = clampCoordinate(int64_t(dest.left) + margins.left);
  const UPieceLayout natural;
  UPieceLayout across;
  across.x = UPieceFill::kTile;
  layPiece(URect(0, 0, margins.left, h), URect(dest.left, dest.top, middleStart, dest.bottom),
           natural, everywhere(), &drawThroughDevice, &target);
  layPiece(URect(margins.left, 0, w - margins.right, h),
           URect(middleStart, dest.top, rightStart, dest.bottom), across, everywhere(),
           &drawThroughDevice, &target);
  layPiece(URect(w - margins.right, 0, w, h), URect(rightStart, dest.top, dest.right, dest.bottom),
           natural, everywhere(), &drawThroughDevice, &target);
}
