// Drawing routines of the image views: a bitmap tiled along a row, a column or over an area
// (only the tiles that meet the update rectangle), scaled to fit, and cut by margins into
// corners, edges and a centre that are tiled between the corners. A bitmap of no area draws
// nothing.
#pragma once

#include <cstdint>

#include "framework/views/Geometry.h"

class UBitmap;
class UDrawDevice;

// Copies side by side from the area's left, at its top (mode 4); the last copy is cut at the
// area's right, and no copy reaches below the area.
void tileRow(UDrawDevice& device, UBitmap* bitmap, const URect& area, const URect& update);
// The same downwards from the area's top.
void tileColumn(UDrawDevice& device, UBitmap* bitmap, const URect& area, const URect& update);
// Rows of the bitmap's height from the area's top, each tiled with tileRow.
void tileArea(UDrawDevice& device, UBitmap* bitmap, const URect& area, const URect& update);
// Scaled with its proportions kept and centred (mode 4) when always is true or the bitmap does
// not fit; else unscaled and centred (mode 3).
void drawScaledToFit(UDrawDevice& device, UBitmap* bitmap, const URect& dest, bool always);
// margins: the left, top, right and bottom margin widths. Corners unscaled at the corners,
// edges tiled along them, the centre tiled both ways; mode 3.
void drawTiledMargins(UDrawDevice& device, const URect& dest, UBitmap* bitmap,
                      const URect& margins);
// As drawTiledMargins without the centre.
void drawTiledBorder(UDrawDevice& device, const URect& dest, UBitmap* bitmap,
                     const URect& margins);
// Only the left and right margins: the left end, the middle tiled, the right end; the
// bitmap's full height; mode 3.
void drawTiledHorizontal(UDrawDevice& device, const URect& dest, UBitmap* bitmap,
                         const URect& margins);

// How a piece of a bitmap fills its destination along one axis.
enum class UPieceFill {
  kNatural,  // one copy of the piece's own length at the destination's start
  kStretch,  // one copy over the destination's length
  kTile,     // copies from the destination's start, the first entering at the phase, the last
             // cut at the destination's end
};

struct UPieceLayout {
  UPieceFill x = UPieceFill::kNatural;
  UPieceFill y = UPieceFill::kNatural;
  int32_t phaseX = 0;
  int32_t phaseY = 0;
};

// Fills dst with the piece (a rectangle of the bitmap) as the layout says, calling
// draw(context, source, destination) for every copy that meets visible. A piece or destination
// of no area draws nothing.
using UPieceDrawer = void (*)(void* context, const URect& source, const URect& destination);
void layPiece(const URect& piece, const URect& dst, const UPieceLayout& layout,
              const URect& visible, UPieceDrawer draw, void* context);
