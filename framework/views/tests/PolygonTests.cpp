// UPolygon: bounds of the points added, growth by 512 coordinates, the closed rectangle, and
// the binary form with its refused counts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/tests/StreamArchive.h"

namespace polygon_tests {

// The count is a number of coordinates, so the result is the flat x, y, x, y list and holds twice
// as many entries as there are points. It is a copy, so it can be compared after the polygon
// changes.
std::vector<int32_t> coordsOf(const UPolygon& polygon) {
  return std::vector<int32_t>(polygon.getCoords(), polygon.getCoords() + polygon.getCount());
}

// Four separate non-fatal checks, so a failure names the edge that differs. It is reported at a
// line in here, not at the caller's.
void expectRect(const URect& r, int32_t l, int32_t t, int32_t rt, int32_t b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}

// The edges start crossed over, left and top high, right and bottom low, so that widening by a
// first point between -32000 and 32000 moves all four of them.
TEST(UPolygon, ANewPolygonHas48CoordinatesAndInvertedBounds) {
  UPolygon polygon;
  EXPECT_EQ(polygon.getCapacity(), 48);
  EXPECT_EQ(polygon.getCount(), 0);
  expectRect(polygon.getBounds(), 32000, 32000, -32000, -32000);
  EXPECT_TRUE(polygon.isKindOf("UPolygon"));
}

TEST(UPolygon, TheFirstPointCollapsesTheBoundsOntoItself) {
  UPolygon polygon;
  polygon.addPoint(UPoint(5, -7));
  expectRect(polygon.getBounds(), 5, -7, 5, -7);
  // -3 lowers the left edge and 20 raises the bottom, while 5 and -7 from the first point stay as
  // right and top.
  polygon.addPoint(UPoint(-3, 20));
  expectRect(polygon.getBounds(), -3, -7, 5, 20);
  EXPECT_EQ(coordsOf(polygon), (std::vector<int32_t>{5, -7, -3, 20}));
}

// The outline replaces the stored point (0, 0) and repeats its first corner at the end: four
// corners and the repeat make ten coordinates. The bounds still reach back to (0, 0), although
// that point is gone.
TEST(UPolygon, SetRectMakesAClosedOutlineOfFivePoints) {
  UPolygon polygon;
  polygon.addPoint(UPoint(0, 0));
  ASSERT_TRUE(polygon.setRect(URect(10, 20, 30, 40)));
  EXPECT_EQ(polygon.getPointCount(), 5);
  EXPECT_EQ(coordsOf(polygon), (std::vector<int32_t>{10, 20, 30, 20, 30, 40, 10, 40, 10, 20}));
  SCOPED_TRACE("the bounds widen, they are not reset");
  expectRect(polygon.getBounds(), 0, 0, 30, 40);
}

// 48 coordinates hold 24 points. The next point needs 50, so the capacity goes up by one block, 48
// + 512 = 560, and the loop at the end checks that the points added earlier survived the move.
TEST(UPolygon, The25thPointOf48GrowsTheArrayTo560) {
  UPolygon polygon(48);
  for (int i = 0; i < 24; ++i) polygon.addPoint(i, -i);
  EXPECT_EQ(polygon.getCapacity(), 48);
  polygon.addPoint(24, -24);
  EXPECT_EQ(polygon.getCapacity(), 560);
  ASSERT_EQ(polygon.getPointCount(), 25);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(polygon.getCoords()[2 * i], i);
    EXPECT_EQ(polygon.getCoords()[2 * i + 1], -i);
  }
}

// Every stored point has room: capacities the points do not fill evenly, and none at all.
TEST(UPolygon, MakesRoomForEveryPointItStores) {
  // The capacities count coordinates, and two points need four of them. Each row therefore tells
  // whether, and from which size, the array has to grow.
  struct Case {
    int32_t capacity;
    int32_t expectedCapacity;  // after the array was made
    int32_t grownTo;           // after two points
  };
  const Case cases[] = {
      {0x8000, 0, 512},     // bit 15: the allocation fails, adds still grow
      {40000, 0, 512},      // 40000 as 16 bits has bit 15 set
      {0x18000, 0, 512},    // taken as 16 bits: 0x8000
      {1, 1, 513},          // the first point does not fit
      {3, 3, 515},          // the second point does not fit
      {4, 4, 4},
      {0x10004, 4, 4},      // taken as 16 bits: 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    UPolygon polygon(c.capacity);
    EXPECT_EQ(polygon.getCapacity(), c.expectedCapacity);
    // With a capacity of 0 there is no array yet, so this call has to make one before it stores
    // anything; with 1 it goes to 1 + 512 = 513.
    EXPECT_TRUE(polygon.setFirstPoint(UPoint(1, 2)));
    EXPECT_TRUE(polygon.addPoint(3, 4));
    EXPECT_EQ(polygon.getCapacity(), c.grownTo);
    EXPECT_EQ(coordsOf(polygon), (std::vector<int32_t>{1, 2, 3, 4}));
  }
}

TEST(UPolygon, ACopyHasTheBoundsCapacityAndPoints) {
  UPolygon polygon(10);
  polygon.addPoint(1, 2);
  polygon.addPoint(7, -1);
  // Clearing drops the points but keeps the bounds. The old points left 1, -1, 7, 2, and (4, 4)
  // then moves only the bottom edge, which is why the copy is expected to have 1, -1, 7, 4 with a
  // single point.
  polygon.clear();
  polygon.addPoint(4, 4);
  UPolygon copy(polygon);
  EXPECT_EQ(copy.getCapacity(), 10);
  EXPECT_EQ(coordsOf(copy), (std::vector<int32_t>{4, 4}));
  expectRect(copy.getBounds(), 1, -1, 7, 4);
  // A polygon without an array must be copyable too, and its copy must still be able to grow from
  // nothing.
  UPolygon empty(0x8000);
  UPolygon emptyCopy(empty);
  EXPECT_EQ(emptyCopy.getCapacity(), 0);
  EXPECT_TRUE(emptyCopy.addPoint(1, 1));
  CmObject* clone = polygon.clone();
  EXPECT_EQ(coordsOf(*static_cast<UPolygon*>(clone)), coordsOf(polygon));
  // The clone is an object of its own that the caller has to release.
  clone->release();
}

// The two offsets add up to (11, -9), so (1, 2) becomes (12, -7) and (3, 4) becomes (14, -5). The
// bounds go on describing the old place until the caller sets them.
TEST(UPolygon, OffsetMovesThePointsButNotTheBounds) {
  UPolygon polygon;
  polygon.addPoint(1, 2);
  polygon.addPoint(3, 4);
  polygon.offset(UPoint(10, -10));
  polygon.offset(1, 1);
  EXPECT_EQ(coordsOf(polygon), (std::vector<int32_t>{12, -7, 14, -5}));
  expectRect(polygon.getBounds(), 1, 2, 3, 4);
  polygon.setBounds(URect(0, 0, 9, 9));
  expectRect(polygon.getBounds(), 0, 0, 9, 9);
}

TEST(UPolygon, TheBinaryFormIsTheCountThenTheCoordinatesLittleEndian) {
  UPolygon polygon;
  polygon.addPoint(1, -2);
  polygon.addPoint(0x01020304, 5);
  FMemoryStream stream;
  StreamArchive out(stream, true);
  ASSERT_TRUE(polygon.writeBinary(out));
  // Five 32-bit values, 20 bytes. The leading 4 counts coordinates, not points; -2 is stored as FE
  // FF FF FF, and 0x01020304 shows the byte order as 4, 3, 2, 1.
  const uint8_t expected[] = {4, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,
                              4, 3, 2, 1, 5, 0, 0, 0};
  ASSERT_EQ(stream.getSize(), int64_t(sizeof expected));
  EXPECT_EQ(std::memcmp(stream.getBuffer(), expected, sizeof expected), 0);

  // Room for one point, and that one taken: reading two points has to replace the old one and
  // enlarge the array. The old point also leaves bounds behind that show whether reading touches
  // them.
  UPolygon read(2);
  read.addPoint(100, 100);
  FMemoryStream in(stream.getBuffer(), int32_t(stream.getSize()));
  StreamArchive archive(in, false);
  ASSERT_TRUE(read.readBinary(archive));
  EXPECT_EQ(coordsOf(read), coordsOf(polygon));
  EXPECT_GE(read.getCapacity(), read.getCount()) << "the array was made large enough";
  SCOPED_TRACE("the bounds are not stored");
  expectRect(read.getBounds(), 100, 100, 100, 100);
}

// Counts that lie are refused before anything is allocated, and the polygon stays as it was.
TEST(UPolygon, LyingCountsAreRefusedAndLeaveThePolygonUnchanged) {
  struct Case {
    const char* what;
    int32_t count;
    int32_t coordinatesWritten;
  };
  // Each row isolates one reason to refuse. The odd count has all its 3 coordinates in the stream,
  // so only its oddness counts against it. 0x7FFFFFFE is even and positive, and four times that no
  // longer fits in 32 bits, so a byte count computed in that width would wrap.
  const Case cases[] = {
      {"negative", -2, 0},
      {"odd", 3, 3},
      {"more than the stream holds", 6, 4},
      {"far more than the stream holds", 0x7FFFFFFE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FMemoryStream stream;
    stream.writeInt32(c.count);
    for (int32_t i = 0; i < c.coordinatesWritten; ++i) stream.writeInt32(i);
    UPolygon polygon(4);
    polygon.addPoint(7, 8);
    FMemoryStream in(stream.getBuffer(), int32_t(stream.getSize()));
    StreamArchive archive(in, false);
    EXPECT_FALSE(polygon.readBinary(archive));
    EXPECT_EQ(coordsOf(polygon), (std::vector<int32_t>{7, 8}));
    // An unchanged capacity shows that no larger array was made on the way to the refusal.
    EXPECT_EQ(polygon.getCapacity(), 4);
  }
}

TEST(UPolygon, ReadingMorePointsThanTheCapacityGrowsTheArray) {
  FMemoryStream stream;
  stream.writeInt32(100);
  for (int32_t i = 0; i < 100; ++i) stream.writeInt32(i);
  UPolygon polygon(4);
  FMemoryStream in(stream.getBuffer(), int32_t(stream.getSize()));
  StreamArchive archive(in, false);
  ASSERT_TRUE(polygon.readBinary(archive));
  EXPECT_EQ(polygon.getCount(), 100);
  EXPECT_GE(polygon.getCapacity(), 100);
  EXPECT_EQ(polygon.getCoords()[99], 99);
  // The array must also be in a state from which it can take or make room for further points after
  // a read.
  EXPECT_TRUE(polygon.addPoint(1, 1));
}

}  // namespace polygon_tests
