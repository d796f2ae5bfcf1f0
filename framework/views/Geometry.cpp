/*
 * Does the arithmetic on points and rectangles and moves them to and from streams, attribute
 * stores and Win32 RECTs. Most operations change the object in place, and several of the setters
 * return it so that calls can be chained. Whether touching edges count differs between methods:
 * the overlap tests, getIntersection and line clipping include them, while the results of
 * intersect and unite ask for a real area. Line clipping works from region codes, and moving a
 * rectangle inside another fits each axis separately.
 */
#include "framework/views/Geometry.h"

#include <windows.h>

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(UPoint, CmObject, 0);
CM_REGISTER_CLASS(URect, CmObject, 0);

// Touching counts as overlap: 0..10 and 10..20 give true.
bool URectCoords::overlapsHorizontally(const URectCoords& r) const {
  return std::min(right, r.right) >= std::max(left, r.left);
}

bool URectCoords::overlapsVertically(const URectCoords& r) const {
  return std::min(bottom, r.bottom) >= std::max(top, r.top);
}

// Rectangles that don't meet leave an empty one, not an inverted one: 0..10 with 20..30 becomes
// 20..20. The result is true only when some area remains, so merely touching gives false.
bool URectCoords::intersect(const URectCoords& r) {
  left = std::max(left, r.left);
  top = std::max(top, r.top);
  right = std::min(right, r.right);
  bottom = std::min(bottom, r.bottom);
  if (bottom < top) bottom = top;
  if (right < left) right = left;
  return right > left && bottom > top;
}

// Unlike intersect, this accepts touching edges, so true can come with a result of no width or
// height. On a miss the output is reset to the default rectangle.
bool URectCoords::getIntersection(const URectCoords& r, URectCoords& out) const {
  out.left = std::max(left, r.left);
  out.top = std::max(top, r.top);
  out.right = std::min(right, r.right);
  out.bottom = std::min(bottom, r.bottom);
  if (out.right >= out.left && out.bottom >= out.top) return true;
  out = URectCoords();
  return false;
}

// Empty rectangles get no special treatment: uniting 0,0,0,0 with 50,50,60,60 gives 0,0,60,60,
// with the origin included.
bool URectCoords::unite(const URectCoords& r) {
  left = std::min(left, r.left);
  top = std::min(top, r.top);
  right = std::max(right, r.right);
  bottom = std::max(bottom, r.bottom);
  return right > left && bottom > top;
}

// The result must stay one rectangle, so something is removed only when the cut spans the full
// width or height. A hole in the middle or a bitten corner leaves the rectangle unchanged.
void URectCoords::subtract(const URectCoords& r) {
  if (left >= r.left && top >= r.top && right <= r.right && bottom <= r.bottom) {
    *this = URectCoords();
    return;
  }
  URectCoords cut = *this;
  cut.intersect(r);
  if (cut.right <= cut.left || cut.bottom <= cut.top) return;
  // If parts remain on both sides, the upper one is kept: 0..100 cut by 40..60 becomes 0..40.
  if (cut.getWidth() >= getWidth()) {
    if (cut.top > top) bottom = cut.top;
    else if (cut.bottom < bottom) top = cut.bottom;
  }
  // The height may have just shrunk, but then the cut had the full width, so neither side test
  // below can succeed.
  if (cut.getHeight() >= getHeight()) {
    if (cut.left > left) right = cut.left;
    else if (cut.right < right) left = cut.right;
  }
}

// Right and bottom are inclusive here, so a point may end exactly on them.
void URectCoords::clampPoint(UPoint& p) const {
  p.x = std::min(std::max(p.x, left), right);
  p.y = std::min(std::max(p.y, top), bottom);
}

namespace {

// Moves the span low..high inside boundLow..boundHigh, flush with the edge it crossed.
void fitAxis(int32_t& low, int32_t& high, int32_t boundLow, int32_t boundHigh) {
  // The caller must make sure that the span fits, since one shift cannot satisfy both ends
  // otherwise. Within 10..40, 5..15 becomes 10..20 and 35..45 becomes 30..40.
  const int32_t size = high - low;
  if (low < boundLow) {
    low = boundLow;
    high = low + size;
  } else if (high > boundHigh) {
    high = boundHigh;
    low = high - size;
  }
}

// One bit for each side the point lies beyond: 1 below, 2 above, 4 right, 8 left. Zero means
// inside or on an edge.
int regionCode(const URectCoords& r, const UPoint& p) {
  return (p.y > r.bottom ? 1 : 0) | (p.y < r.top ? 2 : 0) | (p.x > r.right ? 4 : 0) |
         (p.x < r.left ? 8 : 0);
}

}  // namespace

bool URectCoords::clipLine(UPoint& p1, UPoint& p2) const {
  // The original ends are kept as doubles and used for each crossing, so rounding one cut does not
  // bend the next.
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
  int code1 = regionCode(*this, p1), code2 = regionCode(*this, p2);
  if (!code1 && !code2) return true;
  for (;;) {
    // A shared bit puts both ends beyond the same side, so the line misses. This also keeps the
    // divisions below from dividing by zero: a level line outside vertically, or an upright one
    // outside horizontally, is rejected here.
    if (code1 & code2) return false;
    UPoint& p = code1 ? p1 : p2;
    int code = code1 ? code1 : code2;
    if (code & 1 || code & 2) {
      double edge = (code & 1) ? bottom : top;
      p.y = int32_t(edge);
      p.x = int32_t(x1 + (x2 - x1) * (edge - y1) / (y2 - y1));
    } else {
      // For a rectangle 0..20 on both axes and a line from -10,0 to 10,20, the first end has code
      // 8 and moves to x 0, y 0 + 20 * 10 / 20 = 10.
      double edge = (code & 4) ? right : left;
      p.x = int32_t(edge);
      p.y = int32_t(y1 + (y2 - y1) * (edge - x1) / (x2 - x1));
    }
    (code1 ? code1 : code2) = regionCode(*this, p);
    if (!code1 && !code2) return true;
  }
}

// Works on copies, because clipLine moves the ends it is given, possibly even when it returns
// false.
bool URectCoords::intersectsLine(const UPoint& p1, const UPoint& p2) const {
  UPoint a(p1.x, p1.y), b(p2.x, p2.y);
  return clipLine(a, b);
}

bool URectCoords::moveInside(const URectCoords& bounds) {
  const int32_t width = getWidth(), height = getHeight();
  // A rectangle too large on either axis is left where it was; this check is also what fitAxis
  // relies on.
  if (width > bounds.getWidth() || height > bounds.getHeight()) return false;
  fitAxis(left, right, bounds.left, bounds.right);
  fitAxis(top, bottom, bounds.top, bounds.bottom);
  return true;
}

URect& URect::set(int32_t l, int32_t t, int32_t r, int32_t b) {
  left = l;
  top = t;
  right = r;
  bottom = b;
  return *this;
}

URect& URect::offset(int32_t dx, int32_t dy) {
  return set(left + dx, top + dy, right + dx, bottom + dy);
}

// Positive amounts move an edge inwards and negative ones outwards.
URect& URect::insetEdges(int32_t dl, int32_t dt, int32_t dr, int32_t db) {
  return set(left + dl, top + dt, right - dr, bottom - db);
}

// An odd remainder is rounded towards zero: a width of 10 in 25 starts 7 from the left.
URect& URect::centerHorizontallyIn(const URectCoords& r) {
  const int32_t width = getWidth();
  left = r.left + (r.getWidth() - width) / 2;
  right = left + width;
  return *this;
}

URect& URect::centerVerticallyIn(const URectCoords& r) {
  const int32_t height = getHeight();
  top = r.top + (r.getHeight() - height) / 2;
  bottom = top + height;
  return *this;
}

bool UPoint::writeBinary(FObjectArchive& archive) {
  return writeToStream(*archive.getStream()) && archive.getStatus() == 0;
}

bool UPoint::readBinary(FObjectArchive& archive) {
  return readFromStream(*archive.getStream()) && archive.getStatus() == 0;
}

// Both coordinates or neither: a short stream leaves the point as it was.
bool UPoint::readFromStream(FBinaryIO& stream) {
  int32_t px = 0, py = 0;
  if (!stream.readInt32(px) || !stream.readInt32(py)) return false;
  x = px;
  y = py;
  return true;
}

bool UPoint::writeToStream(FBinaryIO& stream) const {
  return stream.writeInt32(x) && stream.writeInt32(y);
}

bool UPoint::storeState(FAttributeStore& attributes) {
  attributes.setInt("H", x);
  attributes.setInt("V", y);
  return true;
}

bool UPoint::restoreState(FAttributeStore& attributes) {
  attributes.getInt32("H", x);
  attributes.getInt32("V", y);
  return true;
}

// The stream order is top, left, bottom, right, unlike the order of set; readBinary must keep to
// the same one.
bool URect::writeBinary(FObjectArchive& archive) {
  FBinaryIO* s = archive.getStream();
  s->writeInt32(top);
  s->writeInt32(left);
  s->writeInt32(bottom);
  s->writeInt32(right);
  return archive.getStatus() == 0;
}

// Reads straight into the members and stops at the first failure, so edges read before it keep
// their new values.
bool URect::readBinary(FObjectArchive& archive) {
  FBinaryIO* s = archive.getStream();
  bool read = s->readInt32(top) && s->readInt32(left) && s->readInt32(bottom) &&
              s->readInt32(right);
  return read && archive.getStatus() == 0;
}

bool URect::storeState(FAttributeStore& attributes) {
  attributes.setInt("L", left);
  attributes.setInt("T", top);
  attributes.setInt("R", right);
  attributes.setInt("B", bottom);
  return true;
}

bool URect::restoreState(FAttributeStore& attributes) {
  attributes.getInt32("L", left);
  attributes.getInt32("T", top);
  attributes.getInt32("R", right);
  attributes.getInt32("B", bottom);
  return true;
}

void rectToWin32(const URectCoords& rect, RECT& out) {
  out.left = rect.left;
  out.top = rect.top;
  out.right = rect.right;
  out.bottom = rect.bottom;
}

void rectFromWin32(const RECT& in, URectCoords& rect) {
  rect.left = in.left;
  rect.top = in.top;
  rect.right = in.right;
  rect.bottom = in.bottom;
}
