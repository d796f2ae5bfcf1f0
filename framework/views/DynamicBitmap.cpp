/*
 * Divides the picture at its centre rectangle into three bands of three pieces and works out where
 * each goes in the destination, so that the centre takes up whatever size is left. A draw clamps
 * the edges, reads the device's clip box and then lays the top, middle and bottom bands in turn.
 * Each piece goes to layPiece, which calls back with the source and destination of a copy. Tiled
 * pieces needing more than a few copies are first rendered to a sheet, and the sheet is laid in
 * their place. The object owns its sheets, and those held at one time come from one state of the
 * picture.
 */
#include "framework/views/DynamicBitmap.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/ImageDrawing.h"

CM_REGISTER_CLASS(UDynamicBitmap, UDelegatedBitmap, 0);

namespace dynamic_bitmap {

// Coordinates are held to plus or minus 2^29, so the difference of two clamped values is at most
// 2^30 and still fits in int32_t.
constexpr int64_t kFar = int64_t(1) << 29;

// Sums are formed in 64 bits by the caller and cut down here, so a huge destination cannot wrap
// round to the other side.
int32_t clamped(int64_t v) { return int32_t(std::max(-kFar, std::min(kFar, v))); }

// Carried through layPiece as its untyped context. The pointers are borrowed and need to last only
// for that call.
struct PieceTarget {
  UBitmap* picture;
  UPhysicalDrawDevice* device;
  int mode;
};

// Callback for layPiece when the piece is copied straight from the picture, with the caller's
// drawing mode.
void drawPiece(void* context, const URect& source, const URect& destination) {
  auto* target = static_cast<PieceTarget*>(context);
  target->picture->draw(*target->device, source, destination, target->mode);
}

// What of the device can show anything: its context's clip box (copies outside it are skipped).
URect visibleArea(UPhysicalDrawDevice& device) {
  // Without a context or a readable clip box nothing may be skipped, so the widest area is
  // returned. An empty clip region is different: it gives an empty rectangle.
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

// When the two don't meet, intersect leaves a rectangle of no width or height, which callers
// detect with isEmpty.
URect partInside(const URect& piece, const URect& source) {
  URect part(piece);
  part.intersect(source);
  return part;
}

// Sheets: a tiled piece repeated up to about this many pixels along each tiled axis.
constexpr int32_t kSheetSpan = 256;
// When the list is full, the sheet made first is deleted to make room.
constexpr size_t kMaxSheets = 8;

// The length along one axis a sheet gives a piece: whole copies up to the span (or the
// destination, when that is shorter) along a tiled axis, the piece's own along another.
int32_t sheetLength(UPieceFill fill, int32_t piece, int32_t destination) {
  // Piece must be above zero on a tiled axis; sheetFor turns empty pieces away first. A 10 pixel
  // piece for a destination of 100 gives 100. For a destination of 300 the wish is 256, rounded up
  // to 26 copies, so 260. Whole copies let the sheet itself repeat without a seam.
  if (fill != UPieceFill::kTile) return piece;
  const int32_t want = std::max(1, std::min(destination, kSheetSpan));
  return piece * std::max(1, (want + piece - 1) / piece);
}

// An estimate on the high side: the two extra copies allow for cut ones at both ends when a phase
// shifts the pattern. A 10 pixel piece over 100 pixels counts as 12.
int64_t copiesAlong(UPieceFill fill, int32_t piece, int32_t destination) {
  return fill == UPieceFill::kTile ? int64_t(std::max(destination, 0)) / piece + 2 : 1;
}

// Keeps the high byte of each 16-bit channel: red 0xFFFF, green 0x8000 and blue 0 give 0xFF8000.
uint32_t rgbOf(const UColor& colour) {
  return uint32_t(colour.getRed() >> 8) << 16 | uint32_t(colour.getGreen() >> 8) << 8 |
         uint32_t(colour.getBlue() >> 8);
}

// What a sheet was made from: when any of it differs, the sheet is out of date.
struct SheetSource {
  // Used only for comparison; no reference is held on the picture or its handle.
  const UBitmap* picture = nullptr;
  HBITMAP handle = nullptr;
  // Catches pixels altered in place, where the picture and its handle stay the same.
  uint32_t changes = 0;
  bool keyed = false;
  uint32_t key = 0;
  uint32_t schemeKey = 0;
  bool operator==(const SheetSource& o) const {
    return picture == o.picture && handle == o.handle && changes == o.changes &&
           keyed == o.keyed && key == o.key && schemeKey == o.schemeKey;
  }
};

// The scheme's key colour is recorded only for mode 3. In other modes it stays 0, so a change of
// that colour does not make their sheets stale.
SheetSource sourceOf(UBitmap* picture, int mode) {
  SheetSource source;
  source.picture = picture;
  source.handle = picture->getHandle();
  source.changes = picture->getChangeCount();
  const UColor* key = picture->getKeyColor();
  source.keyed = key != nullptr;
  source.key = key ? rgbOf(*key) : 0;
  source.schemeKey = mode == 3 ? rgbOf(UBitmap::schemeKeyColor()) : 0;
  return source;
}

// The piece laid over a new DIB section of that size on a flat background (0x00RRGGBB).
UBitmap* renderOver(UBitmap* picture, const URect& piece, const UPieceLayout& layout, int32_t w,
                    int32_t h, int mode, uint32_t background) {
  // The caller receives the reference and must release it. Null means that the bitmap or the
  // context could not be made.
  UBitmap* canvas = UBitmap::createDibSection(w, h);
  if (!canvas) return nullptr;
  std::fill(canvas->bits(), canvas->bits() + size_t(w) * size_t(h), background);
  const UOwnedDC dc(CreateCompatibleDC(nullptr));
  if (!dc.get()) {
    canvas->release();
    return nullptr;
  }
  // Declared after the context, so the canvas is deselected before the context is deleted.
  const USelection selected(dc.get(), canvas->getHandle());
  {
    UPhysicalDrawDevice device(dc.get());
    PieceTarget target{picture, &device, mode};
    const URect everywhere(-int32_t(kFar), -int32_t(kFar), int32_t(kFar), int32_t(kFar));
    layPiece(piece, URect(0, 0, w, h), layout, everywhere, &drawPiece, &target);
  }
  // GDI may still hold batched drawing calls; they must be finished before the caller reads the
  // pixels directly through bits().
  GdiFlush();
  return canvas;
}

// The same role as PieceTarget, for laying a sheet. The opaque flag chooses between a plain copy
// and a blend.
struct SheetTarget {
  UBitmap* sheet;
  UPhysicalDrawDevice* device;
  bool opaque;
};

// The piece's own mode and key colour were already applied when the sheet was rendered, so the
// caller's mode is not passed on here.
void drawSheetPart(void* context, const URect& source, const URect& destination) {
  auto* target = static_cast<SheetTarget*>(context);
  if (target->opaque) target->sheet->draw(*target->device, source, destination, 0);
  else target->sheet->drawAlpha(*target->device, source, destination, 255);
}

}  // namespace dynamic_bitmap

// A tiled piece drawn once over black and once over white: the two give the premultiplied
// pixels and their coverage, so a sheet draws as the piece's copies would, in one copy or blend.
struct UDynamicBitmap::Sheet {
  // Source, piece, fills, mode and size together are the key by which sheetFor finds a sheet
  // again; make needs the piece, mode and size set beforehand.
  dynamic_bitmap::SheetSource source;
  URect piece;
  UPieceFill x = UPieceFill::kNatural, y = UPieceFill::kNatural;
  int mode = 0;
  int32_t width = 0, height = 0;
  // An owned reference. It can be set even when make fails, and the destructor then releases it.
  UBitmap* pixels = nullptr;
  bool opaque = true;

  ~Sheet() {
    if (pixels) pixels->release();
  }
  // The piece drawn once over each background, its pixels repeated over the sheet.
  bool make(UBitmap* picture) {
    const int32_t pw = piece.getWidth(), ph = piece.getHeight();
    const UPieceLayout once;
    UBitmap* black = dynamic_bitmap::renderOver(picture, piece, once, pw, ph, mode, 0);
    UBitmap* white = dynamic_bitmap::renderOver(picture, piece, once, pw, ph, mode, 0xFFFFFF);
    pixels = UBitmap::createDibSection(width, height);
    const bool made = black && white && pixels;
    if (made) {
      std::vector<uint32_t> tile(size_t(pw) * size_t(ph));
      const uint32_t* b = black->bits();
      const uint32_t* w = white->bits();
      for (size_t i = 0; i < tile.size(); ++i) {
        // Coverage is found from how much the background shows through, taking the channel with
        // the largest difference. A pixel equal on both backgrounds gives 255, and one that is 0
        // on black and 255 on white gives 0. With 100 on black and 227 on white the spread is 127,
        // so the alpha is 128.
        int spread = 0;
        for (int shift = 0; shift < 24; shift += 8)
          spread = std::max(spread, int((w[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
        const uint32_t alpha = uint32_t(255 - std::max(spread, 0));
        uint32_t pixel = alpha << 24;
        // The rendering over black already holds colour times coverage. Each channel is capped at
        // alpha because premultiplied pixels may not exceed it.
        for (int shift = 0; shift < 24; shift += 8)
          pixel |= std::min((b[i] >> shift) & 0xFF, alpha) << shift;
        tile[i] = pixel;
        // One pixel with less than full coverage makes the whole sheet blend.
        opaque = opaque && alpha == 255;
      }
      uint32_t* out = pixels->bits();
      for (int32_t y = 0; y < height; ++y) {
        // Rows wrap by the piece's height, and each is filled with copies side by side, the last
        // one cut at the sheet's edge.
        const uint32_t* from = tile.data() + size_t(y % ph) * size_t(pw);
        uint32_t* row = out + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; x += pw)
          std::copy(from, from + std::min(pw, width - x), row + x);
      }
    }
    if (black) black->release();
    if (white) white->release();
    return made;
  }
};

using namespace dynamic_bitmap;

UDynamicBitmap::UDynamicBitmap(UBitmap* delegate, int32_t flags, const URect& centre)
    : UDelegatedBitmap(delegate), centre_(centre), flags_(flags) {}

// The sheets are owned through raw pointers, so sharing them would delete them twice. The copy
// builds its own when it draws.
UDynamicBitmap::UDynamicBitmap(const UDynamicBitmap& other)
    : UDelegatedBitmap(other), centre_(other.centre_), flags_(other.flags_) {}

UDynamicBitmap::~UDynamicBitmap() { dropSheets(); }

// Deleting a sheet also releases its pixels. Pointers obtained from sheetFor are dead after this.
void UDynamicBitmap::dropSheets() {
  for (Sheet* sheet : sheets_) delete sheet;
  sheets_.clear();
}

bool UDynamicBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst,
                          int mode) {
  UBitmap* picture = getDelegate();
  if (!picture) return false;
  const int32_t w = picture->getWidth(), h = picture->getHeight();
  if (w <= 0 || h <= 0) return true;
  const int32_t cl = centre_.left, ct = centre_.top, cr = centre_.right, cb = centre_.bottom;
  // The centre is narrowed to the requested source. For a full source 30 wide with a centre from
  // 10 to 20 and a destination from 0 to 100, xL is 10 and xR is 100 + 20 - 30 = 90, leaving 80
  // pixels for the centre.
  const int32_t a = std::max(src.left, cl), c = std::min(cr, src.right);
  const int32_t d = std::max(src.top, ct), f = std::min(cb, src.bottom);
  const int32_t xL = clamped(int64_t(dst.left) + a);
  const int32_t xR = clamped(int64_t(dst.right) + c - w);
  const int32_t yT = clamped(int64_t(dst.top) + d);
  const int32_t yB = clamped(int64_t(dst.bottom) + f - h);
  // The height left for the middle band; zero or less means the top and bottom bands use up the
  // destination.
  const int64_t m = int64_t(dst.bottom) - dst.top - (int64_t(h) - f) - ct;
  const bool acrossTiles = tilesHorizontally(), downTiles = tilesVertically();

  PieceTarget target{picture, &device, mode};
  const URect visible = visibleArea(device);
  // Sheets only of pictures whose pixels are their own (no stand-ins that change by frame).
  UPixelAccess access;
  const bool sheets = !picture->isKindOf("UDelegatedBitmap") && picture->getPixels(access);
  if (!sheets) dropSheets();
  const SheetSource source = sheets ? sourceOf(picture, mode) : SheetSource();
  auto sheetFor = [&](const URect& piece, const URect& into, UPieceFill x,
                      UPieceFill y) -> Sheet* {
    // A stretched axis depends on the exact destination size, so such pieces are drawn directly.
    if (!sheets || piece.isEmpty() || x == UPieceFill::kStretch || y == UPieceFill::kStretch)
      return nullptr;
    // Up to four estimated copies are not worth a sheet. With one tiled axis and a 10 pixel piece,
    // 20 pixels count as 4 and are drawn directly, while 30 count as 5 and use a sheet.
    if (copiesAlong(x, piece.getWidth(), into.getWidth()) *
            copiesAlong(y, piece.getHeight(), into.getHeight()) <= 4)
      return nullptr;
    const int32_t width = sheetLength(x, piece.getWidth(), into.getWidth());
    const int32_t height = sheetLength(y, piece.getHeight(), into.getHeight());
    for (Sheet* sheet : sheets_)
      if (sheet->source == source && sheet->piece.equals(piece) && sheet->x == x &&
          sheet->y == y && sheet->mode == mode && sheet->width == width &&
          sheet->height == height)
        return sheet;
    // Looking at the first sheet is enough: none is added while the list holds sheets of another
    // source, so they all share one.
    if (!sheets_.empty() && !(sheets_.front()->source == source)) dropSheets();
    if (sheets_.size() >= kMaxSheets) {
      delete sheets_.front();
      sheets_.erase(sheets_.begin());
    }
    auto* sheet = new Sheet;
    sheet->source = source;
    sheet->piece = piece;
    sheet->x = x;
    sheet->y = y;
    sheet->mode = mode;
    sheet->width = width;
    sheet->height = height;
    // On failure the caller falls back to copying the piece itself, and a later draw tries again.
    if (!sheet->make(picture)) {
      delete sheet;
      return nullptr;
    }
    sheets_.push_back(sheet);
    return sheet;
  };
  auto lay = [&](const URect& piece, const URect& into, UPieceFill x, UPieceFill y, int32_t phaseX,
                 int32_t phaseY) {
    UPieceLayout layout;
    layout.x = x;
    layout.y = y;
    layout.phaseX = phaseX;
    layout.phaseY = phaseY;
    // The sheet starts with a whole piece, so the phase worked out for the piece holds for the
    // sheet too. The pointer is used at once, before another call can evict it.
    if (Sheet* sheet = sheetFor(piece, into, x, y)) {
      SheetTarget sheetTarget{sheet->pixels, &device, sheet->opaque};
      layPiece(URect(0, 0, sheet->width, sheet->height), into, layout, visible, &drawSheetPart,
               &sheetTarget);
      return;
    }
    layPiece(piece, into, layout, visible, &drawPiece, &target);
  };
  // A piece's part inside the source, unscaled with its top-left at a point.
  auto at = [&](const URect& piece, int32_t x, int32_t y) {
    // Only the corner of the destination matters here, so it is passed with no extent.
    const URect part = partInside(piece, src);
    lay(part, URect(x, y, x, y), UPieceFill::kNatural, UPieceFill::kNatural, 0, 0);
  };
  using F = UPieceFill;

  if (ct >= src.top) {
    // In a destination too low for both bands the top one gives way. With a picture 30 high, a
    // centre from 10 to 20 and a destination 15 high, m is -5, so the top band keeps rows 0 to 5
    // and the bottom band starts at 5.
    const int32_t rowBottom = clamped(ct + std::min<int64_t>(m, 0));
    at(URect(0, 0, cl, rowBottom), dst.left, dst.top);
    const URect part = partInside(URect(cl, 0, cr, rowBottom), src);
    if (!part.isEmpty()) {
      const URect into(xL, dst.top, xR, dst.top + part.getHeight());
      // Tiling passes the centre's full width, with the phase saying how far into it the source
      // begins: a centre from 10 and a source from 14 give 4. Stretching passes just the requested
      // part.
      if (acrossTiles)
        lay(URect(cl, part.top, cr, part.bottom), into, F::kTile, F::kNatural, part.left - cl, 0);
      else
        lay(part, into, F::kStretch, F::kNatural, 0, 0);
    }
    at(URect(cr, 0, w, rowBottom), xR, dst.top);
  }

  // Skipped when no height is left, since yT would then lie at or below yB.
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
      // Each axis is tiled or stretched on its own. A tiled axis needs the whole centre span and a
      // phase, a stretched one the part inside the source.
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

  // The bottom band keeps its full height and hangs from yB, which is measured up from the
  // destination's bottom edge.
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
