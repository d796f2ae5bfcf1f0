/*
 * Exercises USprite against real pixels: a sprite saves what lies under it, draws its face through
 * a callback, and has to put back the same pixels when hidden. SpriteRig supplies a patterned
 * canvas with one offset view, blackFace is the callback and counts its calls in gFaces, and
 * pixels() takes snapshots to compare before and after. The rectangle split behind incremental
 * moves is checked on its own, with plain numbers and no canvas.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/controls/Sprite.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace sprite_tests {

// A window drawing into a DIB with a pixel pattern, and one view at (8, 4) across most of it.
struct SpriteRig {
  DibCanvas canvas{96, 96};
  UWindow* window = new UWindow(URect(0, 0, 96, 96), nullptr);
  UView* view = new UView(URect(8, 4, 96, 96), "view");
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  SpriteRig() {
    window->setDrawDevice(device);
    window->addSubView(view);
    // GDI may still hold batched drawing, so it is flushed before the bitmap memory is touched
    // directly; otherwise a late call could land on top of the pattern.
    GdiFlush();
    uint32_t* bits = canvas.bitmap()->bits();
    // The multiplier is odd, so the low 24 bits differ for each of the 9216 pixels. A background
    // restored even one pixel off therefore shows up as a mismatch.
    for (int i = 0; i < canvas.width() * canvas.height(); ++i)
      bits[i] = (uint32_t(i) * 2654435761u) & 0xFFFFFF;
  }
  ~SpriteRig() {
    // Gives up the reference from creating the device; the window goes after it. The view is not
    // released here, since it was handed to the window by addSubView.
    device->release();
    window->release();
  }
  std::vector<uint32_t> pixels() const {
    GdiFlush();
    const uint32_t* bits = canvas.bitmap()->bits();
    std::vector<uint32_t> out;
    // The top byte of a 32-bit DIB pixel carries no colour and GDI may change it, so only the 24
    // colour bits are kept for comparison.
    for (int i = 0; i < canvas.width() * canvas.height(); ++i) out.push_back(bits[i] & 0xFFFFFF);
    return out;
  }
};

// Shared by all tests here and never reset by the rig, so each test sets it to 0 just before the
// calls it wants to count.
int gFaces = 0;

void blackFace(UDrawPort* port, USprite* sprite) {
  ++gFaces;
  port->setBrushColor(0);
  // The rectangle is in view coordinates; the port adds the view's offset, so (10, 10) lands on
  // canvas pixel (18, 14).
  port->fillRect(*sprite->getRect());
}

std::vector<int32_t> coords(const URect& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(USprite, SplitRectCoversWhatTheOtherLeaves) {
  struct Case {
    const char* what;
    URect b;
    std::vector<int32_t> row, column, overlap;
  };
  const URect a(10, 10, 30, 30);
  // The row strip spans the full width of a, and the column strip only the height left beside the
  // overlap. For "down right" that is 20 x 3 = 60 for the row, 5 x 17 = 85 for the column and 15 x
  // 17 = 255 for the overlap, together 400. With an identical or a disjoint b both strips are
  // empty and the overlap is the whole of a.
  const Case cases[] = {
      {"down right", URect(15, 13, 35, 33), {10, 10, 30, 13}, {10, 13, 15, 30}, {15, 13, 30, 30}},
      {"down left", URect(5, 13, 25, 33), {10, 10, 30, 13}, {25, 13, 30, 30}, {10, 13, 25, 30}},
      {"up right", URect(15, 6, 35, 26), {10, 26, 30, 30}, {10, 10, 15, 26}, {15, 10, 30, 26}},
      {"up left", URect(5, 6, 25, 26), {10, 26, 30, 30}, {25, 10, 30, 26}, {10, 10, 25, 26}},
      {"itself", URect(10, 10, 30, 30), {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 10, 30, 30}},
      {"disjoint", URect(50, 50, 70, 70), {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 10, 30, 30}},
  };
  for (const Case& c : cases) {
    URect row, column, overlap;
    USprite::splitRect(a, c.b, row, column, overlap);
    EXPECT_EQ(coords(row), c.row) << c.what;
    EXPECT_EQ(coords(column), c.column) << c.what;
    EXPECT_EQ(coords(overlap), c.overlap) << c.what;
    if (!row.isEmpty() || !column.isEmpty()) {
      // The strips and the overlap together are a, without double counting.
      const int64_t area = int64_t(row.getWidth()) * row.getHeight() +
                           int64_t(column.getWidth()) * column.getHeight() +
                           int64_t(overlap.getWidth()) * overlap.getHeight();
      EXPECT_EQ(area, 400) << c.what;
    }
  }
}

TEST(USprite, ShowAndHidePutBackTheExactPixels) {
  SpriteRig rig;
  const std::vector<uint32_t> before = rig.pixels();
  USprite sprite(rig.view, URect(10, 10, 40, 30), 0, &blackFace, UPoint(15, 12), 0);
  UDrawPort port(rig.view);
  gFaces = 0;
  sprite.show(&port, URect(-1000, -1000, 1000, 1000));
  EXPECT_TRUE(sprite.isShown());
  EXPECT_EQ(gFaces, 1);
  EXPECT_EQ(rig.canvas.at(18, 14), 0u) << "the face at the view's offset";
  // The last pixel inside: the right and bottom edges are exclusive, so 40 + 8 - 1 = 47 and 30 + 4
  // - 1 = 33.
  EXPECT_EQ(rig.canvas.at(47, 33), 0u);
  // Makes sure that showing changed something; without it the equality after hide could pass on a
  // sprite that never drew.
  EXPECT_NE(rig.pixels(), before);
  sprite.hide(&port);
  EXPECT_FALSE(sprite.isShown());
  EXPECT_EQ(rig.pixels(), before);
}

TEST(USprite, ADiagonalIncrementalMoveEqualsHideAndShow) {
  // Seen from (15, 12) the targets go down right, up left, up right and down left, so each
  // diagonal leaves its strips on different sides. Every move is shorter than the 30 x 20 sprite,
  // which keeps old and new rectangles overlapping.
  for (const UPoint& to : {UPoint(21, 19), UPoint(9, 5), UPoint(22, 3), UPoint(8, 21)}) {
    SpriteRig incremental, plain;
    const std::vector<uint32_t> before = plain.pixels();
    USprite a(incremental.view, URect(10, 10, 40, 30), USprite::kIncremental, &blackFace,
              UPoint(15, 12), 0);
    USprite b(plain.view, URect(10, 10, 40, 30), 0, &blackFace, UPoint(15, 12), 0);
    {
      UDrawPort pa(incremental.view), pb(plain.view);
      a.show(&pa, *a.getRect());
      b.show(&pb, *b.getRect());
      a.moveTo(&pa, UPoint(15, 12));  // the grab point: a position, the rectangle stays
    }
    UDrawPort pa(incremental.view), pb(plain.view);
    // Counting starts after the shows, so the 2 expected below is one face call per sprite for the
    // move, with or without kIncremental.
    gFaces = 0;
    a.moveTo(&pa, to);
    b.moveTo(&pb, to);
    EXPECT_EQ(gFaces, 2);
    EXPECT_EQ(incremental.pixels(), plain.pixels()) << to.x << "," << to.y;
    EXPECT_TRUE(a.getRect()->equals(*b.getRect()));
    a.hide(&pa);
    b.hide(&pb);
    EXPECT_EQ(incremental.pixels(), before) << to.x << "," << to.y;
    EXPECT_EQ(plain.pixels(), before);
  }
}

TEST(USprite, MovingToWhereItIsDoesNothingEvenHidden) {
  SpriteRig rig;
  USprite sprite(rig.view, URect(10, 10, 40, 30), USprite::kIncremental, &blackFace,
                 UPoint(15, 12), 0);
  UDrawPort port(rig.view);
  sprite.moveTo(&port, UPoint(20, 20));
  // The grab point (15, 12) lies 5 right of and 2 below the corner (10, 10), and a move keeps that
  // distance: 20 - 5 = 15 and 20 - 2 = 18.
  EXPECT_TRUE(sprite.getRect()->equals(URect(15, 18, 45, 38)));
  const std::vector<uint32_t> before = rig.pixels();
  gFaces = 0;
  sprite.moveTo(&port, UPoint(20, 20));
  sprite.moveTo(&port, UPoint(22, 21));
  EXPECT_EQ(gFaces, 0) << "hidden, nothing is drawn";
  EXPECT_EQ(rig.pixels(), before);
  EXPECT_TRUE(sprite.getRect()->equals(URect(17, 19, 47, 39)));
}

TEST(USprite, WithoutABufferShowAndHideOnlyTurnTheState) {
  SpriteRig rig;
  const std::vector<uint32_t> before = rig.pixels();
  // The rectangle has zero width, so there is no background buffer. Show and hide still switch the
  // state, but the face is not called. The buffer appears once setSize gives the sprite an area.
  USprite sprite(rig.view, URect(10, 10, 10, 30), 0, &blackFace, UPoint(10, 10), 0);
  EXPECT_EQ(sprite.getBackground(), nullptr);
  UDrawPort port(rig.view);
  gFaces = 0;
  sprite.show(&port, URect(0, 0, 90, 90));
  EXPECT_TRUE(sprite.isShown());
  sprite.hide(&port);
  EXPECT_FALSE(sprite.isShown());
  EXPECT_EQ(gFaces, 0);
  EXPECT_EQ(rig.pixels(), before);
  sprite.setSize(UPoint(12, 6));
  EXPECT_NE(sprite.getBackground(), nullptr);
  EXPECT_EQ(sprite.getRect()->getWidth(), 12);
}

}  // namespace sprite_tests
