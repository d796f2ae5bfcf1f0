/*
 * Checks URect's integer arithmetic on small literal cases: intersection, containment, centring,
 * moving, subtraction, line clipping and the stored forms. Most tests build a fresh rectangle,
 * apply an operation that changes it in place or fills an output, and compare the four edges
 * through expectRect. The table tests run one operation over rows of input and expected result,
 * starting from the 10 by 10 rectangle at the origin. The stream test has to write, rewind and
 * read in that order, because one memory stream serves both directions.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/views/Geometry.h"
#include "framework/views/tests/StreamArchive.h"

namespace geometry_test {

URectCoords coords(int l, int t, int r, int b) {
  URectCoords c;
  c.left = l;
  c.top = t;
  c.right = r;
  c.bottom = b;
  return c;
}

// EXPECT rather than ASSERT, so one wrong rectangle reports every edge that differs.
void expectRect(const URectCoords& r, int l, int t, int rr, int b, const char* what) {
  EXPECT_EQ(r.left, l) << what;
  EXPECT_EQ(r.top, t) << what;
  EXPECT_EQ(r.right, rr) << what;
  EXPECT_EQ(r.bottom, b) << what;
}

TEST(URect, IntersectionsCollapseOrClear) {
  URect a(0, 0, 10, 10);
  EXPECT_FALSE(a.intersect(coords(20, 5, 30, 30)));
  // Left becomes max(0, 20) = 20 and right min(10, 30) = 10; the two would cross, so right ends on
  // left at 20 with zero width.
  expectRect(a, 20, 5, 20, 10, "disjoint intersect keeps the clipped place");
  URectCoords out = coords(1, 1, 1, 1);
  EXPECT_FALSE(URect(0, 0, 10, 10).getIntersection(coords(20, 5, 30, 30), out));
  // Unlike the in-place form, a miss here clears the output, overwriting the ones it started with.
  expectRect(out, 0, 0, 0, 0, "disjoint getIntersection");
  EXPECT_TRUE(URect(0, 0, 10, 10).getIntersection(coords(10, 0, 20, 10), out));
  expectRect(out, 10, 0, 10, 10, "touching getIntersection");
  URect b(0, 0, 10, 10);
  // The same touching input that getIntersection accepted: the in-place form answers false for a
  // result of zero width.
  EXPECT_FALSE(b.intersect(coords(10, 0, 20, 10)));
  URect c(0, 0, 10, 10);
  EXPECT_TRUE(c.intersect(coords(5, -5, 20, 5)));
  expectRect(c, 5, 0, 10, 5, "overlap");
}

TEST(URect, TestsUseHalfOpenAndTouchingRules) {
  URect r(0, 0, 10, 10);
  EXPECT_TRUE(r.overlaps(coords(10, 10, 20, 20)));
  EXPECT_FALSE(r.overlaps(coords(11, 0, 20, 20)));
  // The right edge is outside for points: x = 10 fails while 0 and 9 pass, although overlaps
  // counts a shared corner as a hit.
  EXPECT_FALSE(r.containsPoint(UPoint(10, 5)));
  EXPECT_TRUE(r.containsPoint(UPoint(0, 9)));
  EXPECT_TRUE(r.containsRect(coords(0, 0, 10, 10)));
  EXPECT_FALSE(r.containsRect(coords(0, 0, 11, 10)));
  UPoint p(15, 5);
  r.clampPoint(p);
  // Clamping uses the closed rectangle, so 15 becomes 10 and not 9; containsPoint would reject the
  // clamped point.
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 5);
  EXPECT_TRUE(URect(5, 5, 5, 9).isEmpty());
  EXPECT_TRUE(URect(5, 5, 4, 9).isEmpty());
  URect u(5, 5, 10, 10);
  // An empty rectangle is not skipped: its corner at the origin pulls left and top from 5 down to
  // 0.
  EXPECT_TRUE(u.unite(coords(0, 0, 0, 0)));
  expectRect(u, 0, 0, 10, 10, "unite with the empty origin rectangle");
}

TEST(URect, CentringTruncatesTowardZero) {
  URect a(0, 0, 5, 5);
  a.centerIn(coords(0, 0, 10, 10));
  // The margin is (10 - 5) / 2 = 2, with the half dropped.
  expectRect(a, 2, 2, 7, 7, "5 in 10");
  URect b(0, 0, 11, 3);
  b.centerHorizontallyIn(coords(0, 0, 10, 10));
  // The margin (10 - 11) / 2 truncates to 0; rounding down would give -1. Top and bottom are left
  // alone.
  expectRect(b, 0, 0, 11, 3, "11 in 10");
  URect c(0, 0, 4, 4);
  c.offset(3, -2).inset(1);
  // The offset gives (3, -2, 7, 2), then the inset takes 1 from each side. The chained call works
  // on c itself.
  expectRect(c, 4, -1, 6, 1, "offset and inset");
  c.insetEdges(-1, -2, -3, -4);
  // Arguments go left, top, right, bottom: 4 - 1 = 3, -1 - 2 = -3, 6 + 3 = 9, 1 + 4 = 5.
  expectRect(c, 3, -3, 9, 5, "negative insets grow");
  c.moveTopLeftTo(UPoint(100, 200));
  expectRect(c, 100, 200, 106, 208, "move");
}

TEST(URect, MoveInsideFitsOrRefuses) {
  URect big(0, 0, 30, 5);
  EXPECT_FALSE(big.moveInside(coords(0, 0, 20, 20)));
  expectRect(big, 0, 0, 30, 5, "unchanged");
  URect r(15, -3, 25, 2);
  EXPECT_TRUE(r.moveInside(coords(0, 0, 20, 20)));
  // Right overshoots by 25 - 20 = 5 and top by 3, so the rectangle shifts by (-5, 3) and keeps its
  // 10 by 5 size.
  expectRect(r, 10, 0, 20, 5, "flush right and top");
}

// The result has to be one rectangle, so a cut takes effect only if it spans the full width or
// height and reaches an edge. The cut (-5, 5, 15, 20) covers the full width from y = 5 down and
// leaves (0, 0, 10, 5); a hole or a corner changes nothing.
TEST(URect, SubtractKeepsOneRectangle) {
  struct Case {
    URectCoords cut;
    URectCoords result;
  };
  const Case cases[] = {
      {coords(-5, -5, 20, 20), coords(0, 0, 0, 0)},
      {coords(-5, 5, 15, 20), coords(0, 0, 10, 5)},
      {coords(-5, -5, 15, 4), coords(0, 4, 10, 10)},
      {coords(6, -5, 15, 20), coords(0, 0, 6, 10)},
      {coords(-5, -5, 3, 20), coords(3, 0, 10, 10)},
      {coords(3, 3, 6, 6), coords(0, 0, 10, 10)},      // a hole
      {coords(5, 5, 20, 20), coords(0, 0, 10, 10)},    // a corner
      {coords(20, 20, 30, 30), coords(0, 0, 10, 10)},  // nothing
  };
  for (const Case& c : cases) {
    URect r(0, 0, 10, 10);
    r.subtract(c.cut);
    EXPECT_TRUE(r.equals(c.result)) << c.cut.left << "," << c.cut.top << "," << c.cut.right
                                    << "," << c.cut.bottom;
  }
}

TEST(URect, ClipLineTable) {
  struct Case {
    UPoint a, b;
    bool visible;
    UPoint ca, cb;
  };
  // Cut points are truncated: from (-10, 0) to (20, 10) the line has y = 3.33 at x = 0 and 6.67 at
  // x = 10, which gives 3 and 6.
  const Case cases[] = {
      {{5, -10}, {5, 20}, true, {5, 0}, {5, 10}},
      {{-5, 0}, {-1, 10}, false, {}, {}},
      {{2, 3}, {7, 8}, true, {2, 3}, {7, 8}},
      {{-10, 0}, {20, 10}, true, {0, 3}, {10, 6}},
      {{10, 10}, {20, 20}, true, {10, 10}, {10, 10}},  // a corner of the closed rectangle
      {{-5, 12}, {12, -5}, true, {0, 7}, {7, 0}},
      {{-5, 4}, {4, -5}, false, {}, {}},
  };
  URect r(0, 0, 10, 10);
  for (const Case& c : cases) {
    // clipLine moves its arguments to the cut points, so it works on copies; the originals are
    // still needed below.
    UPoint a = c.a, b = c.b;
    EXPECT_EQ(r.clipLine(a, b), c.visible) << c.a.x << "," << c.a.y;
    EXPECT_EQ(r.intersectsLine(c.a, c.b), c.visible);
    if (!c.visible) continue;
    EXPECT_EQ(a.x, c.ca.x);
    EXPECT_EQ(a.y, c.ca.y);
    EXPECT_EQ(b.x, c.cb.x);
    EXPECT_EQ(b.y, c.cb.y);
  }
}

TEST(URect, StoredFormsInBothByteOrders) {
  for (uint16_t swap : {0, 1}) {
    FMemoryStream stream;
    stream.setByteSwap(swap);
    StreamArchive out(stream, true);
    URect(1, 2, 3, 4).writeBinary(out);
    ASSERT_EQ(stream.getSize(), 16);
    const uint8_t* b = stream.getBuffer();
    // The stored order is top, left, bottom, right. Each value takes four bytes, whose lowest byte
    // comes first without swapping and last with it.
    const int expected[] = {2, 1, 4, 3};
    for (int i = 0; i < 4; ++i) {
      int lsb = swap ? 3 : 0;
      EXPECT_EQ(b[i * 4 + lsb], expected[i]) << "swap " << swap;
    }
    stream.rewind();
    StreamArchive in(stream, false);
    URect back;
    EXPECT_TRUE(back.readBinary(in));
    expectRect(back, 1, 2, 3, 4, "read back");
    EXPECT_FALSE(back.readBinary(in));  // nothing left
  }
  FAttributes set;
  URect(-1, 2, 3, 4).storeState(set);
  EXPECT_EQ(set.getInt64("L"), -1);
  EXPECT_EQ(set.getInt64("B"), 4);
  set.remove("T");
  URect back(9, 9, 9, 9);
  back.restoreState(set);
  // A missing attribute leaves its edge as it was, so top keeps the 9 while the other three are
  // replaced.
  expectRect(back, -1, 9, 3, 4, "missing T stays");
  RECT win;
  rectToWin32(URect(1, 2, 3, 4), win);
  EXPECT_EQ(win.top, 2);
  EXPECT_EQ(win.right, 3);
}

}  // namespace geometry_test
