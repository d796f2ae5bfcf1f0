// UPoint: an integer point. URectCoords: left, top, right, bottom with the rectangle
// arithmetic. URect: the rectangle value object (binary and attribute forms).
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

struct tagRECT;
class FBinaryIO;

class UPoint : public CmObject {
  CM_CLASS(UPoint, CmObject)
 public:
  UPoint() = default;
  UPoint(int32_t px, int32_t py) : x(px), y(py) {}
  UPoint(const UPoint& other) : CmObject(), x(other.x), y(other.y) {}
  UPoint& operator=(const UPoint& other) {
    x = other.x;
    y = other.y;
    return *this;
  }
  CmObject* clone() const override { return new UPoint(*this); }

  // A plain pair is two consecutive int32 {x, y} (a Win32 POINT).
  static UPoint UPointFromPair(const int32_t* pair) { return UPoint(pair[0], pair[1]); }
  void toPair(int32_t* pair) const {
    pair[0] = x;
    pair[1] = y;
  }
  void fromPair(const int32_t* pair) {
    x = pair[0];
    y = pair[1];
  }

  // int32 x, then y.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  // False (the point unchanged) when the stream ends early.
  bool readFromStream(FBinaryIO& stream);
  bool writeToStream(FBinaryIO& stream) const;
  // "H" = x, "V" = y; a missing name leaves its coordinate.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  int32_t x = 0;
  int32_t y = 0;
};

// result = a − b, coordinate by coordinate, on plain pairs.
inline void differenceOfPairs(const int32_t* a, const int32_t* b, int32_t* result) {
  result[0] = a[0] - b[0];
  result[1] = a[1] - b[1];
}

// Hit tests treat the rectangle as half-open; clampPoint and clipLine as closed.
struct URectCoords {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t getWidth() const { return right - left; }
  int32_t getHeight() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool containsPoint(const UPoint& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  bool containsPoints(const UPoint& p1, const UPoint& p2) const {
    return containsPoint(p1) && containsPoint(p2);
  }
  bool containsRect(const URectCoords& r) const {
    return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
  }
  bool overlapsHorizontally(const URectCoords& r) const;
  bool overlapsVertically(const URectCoords& r) const;
  bool overlaps(const URectCoords& r) const {
    return overlapsHorizontally(r) && overlapsVertically(r);
  }
  bool equals(const URectCoords& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool differs(const URectCoords& r) const { return !equals(r); }

  // An empty result collapses per axis; true when it has an area.
  bool intersect(const URectCoords& r);
  // (0,0,0,0) and false unless the overlap is at least a touching edge.
  bool getIntersection(const URectCoords& r, URectCoords& out) const;
  bool unite(const URectCoords& r);
  // Removes r's part as far as the rest stays one rectangle.
  void subtract(const URectCoords& r);
  void clampPoint(UPoint& p) const;
  // Cohen-Sutherland against the closed rectangle; true when something is left.
  bool clipLine(UPoint& p1, UPoint& p2) const;
  bool intersectsLine(const UPoint& p1, const UPoint& p2) const;
  // False (unchanged) when it does not fit; else moved flush with the crossed edge.
  bool moveInside(const URectCoords& bounds);
};

class URect : public CmObject, public URectCoords {
  CM_CLASS(URect, CmObject)
 public:
  URect() = default;
  URect(int32_t l, int32_t t, int32_t r, int32_t b) { set(l, t, r, b); }
  URect(int32_t width, int32_t height) { setSize(width, height); }
  URect(const UPoint& topLeft, const UPoint& bottomRight) { setCorners(topLeft, bottomRight); }
  URect(const UPoint& origin, int32_t width, int32_t height) {
    setOriginSize(origin, width, height);
  }
  explicit URect(const URectCoords& c) : URectCoords(c) {}
  URect(const URect& other) : CmObject(), URectCoords(other) {}
  URect& operator=(const URect& other) {
    assign(other);
    return *this;
  }
  CmObject* clone() const override { return new URect(*this); }

  URect& setEmpty() { return set(0, 0, 0, 0); }
  URect& set(int32_t l, int32_t t, int32_t r, int32_t b);
  URect& setSize(int32_t width, int32_t height) { return set(0, 0, width, height); }
  URect& setCorners(const UPoint& p1, const UPoint& p2) { return set(p1.x, p1.y, p2.x, p2.y); }
  URect& setOriginSize(const UPoint& p, int32_t width, int32_t height) {
    return set(p.x, p.y, p.x + width, p.y + height);
  }
  URect& assign(const URectCoords& r) { return set(r.left, r.top, r.right, r.bottom); }
  URectCoords& copyTo(URectCoords& out) const {
    out = static_cast<const URectCoords&>(*this);
    return out;
  }

  URect& offset(int32_t dx, int32_t dy);
  URect& offsetBy(const UPoint& p) { return offset(p.x, p.y); }
  URect& moveTopLeftTo(const UPoint& p) { return offset(p.x - left, p.y - top); }
  URect& inset(int32_t n) { return insetEdges(n, n, n, n); }
  URect& insetXY(int32_t dx, int32_t dy) { return insetEdges(dx, dy, dx, dy); }
  URect& insetEdges(int32_t dl, int32_t dt, int32_t dr, int32_t db);
  URect& centerHorizontallyIn(const URectCoords& r);
  URect& centerVerticallyIn(const URectCoords& r);
  URect& centerIn(const URectCoords& r) {
    centerHorizontallyIn(r);
    return centerVerticallyIn(r);
  }

  // int32 top, left, bottom, right.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  // "L", "T", "R", "B"; a missing name leaves its coordinate.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
};

void rectToWin32(const URectCoords& rect, tagRECT& out);
void rectFromWin32(const tagRECT& in, URectCoords& rect);
