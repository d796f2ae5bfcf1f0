/*
 * Checks that a draw port translates a view's coordinates into those of the window's device, and
 * that it leaves the device as it found it. Each drawing test builds a window with one sub-view
 * and a device on a memory canvas, draws through a port on the view, then reads the pen position,
 * clip, font or pixels from the device side. The port acts for as long as it exists: its
 * constructor takes a device reference, and its end puts the clip back and drops that reference.
 * Inner blocks end the port before those effects are checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace draw_port_test {

// A window whose device draws into the canvas, with one sub-view at (10, 20), 30 x 20.
struct ViewRig {
  // Declared first, the canvas exists before the device takes its context, and it is destroyed
  // only after the destructor body has released device and window.
  DibCanvas canvas;
  UWindow* window = new UWindow(URect(0, 0, 64, 64), nullptr);
  UView* view = new UView(URect(10, 20, 40, 40), "view");
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  ViewRig() {
    window->setDrawDevice(device);
    window->addSubView(view);
  }
  ~ViewRig() {
    device->release();
    window->release();
  }
  URect deviceClip() {
    URect r;
    device->getClipRect(r);
    return r;
  }
};

TEST(UDrawPort, MapsThroughTheViewOffset) {
  ViewRig rig;
  {
    UDrawPort port(rig.view);
    EXPECT_EQ(port.getTransform().xOffset, 10);
    EXPECT_EQ(port.getTransform().yOffset, 20);
    port.moveTo(UPoint(0, 0));
    port.lineTo(UPoint(5, 5));
    EXPECT_EQ(rig.device->getPenPosition().x, 15);
    EXPECT_EQ(rig.device->getPenPosition().y, 25);
    port.moveBy(UPoint(3, 4));
    // A relative move adds to the current position without adding the view offset again: 15 + 3 =
    // 18 and 25 + 4 = 29.
    EXPECT_EQ(rig.device->getPenPosition().x, 18);
    EXPECT_EQ(rig.device->getPenPosition().y, 29);

    std::vector<int32_t> segment = {0, 0, 4, 0};
    port.drawLineSegments(segment.data(), 4);
    // The caller's own array now holds device coordinates; passing it a second time would add the
    // offset twice.
    EXPECT_EQ(segment, (std::vector<int32_t>{10, 20, 14, 20})) << "mapped in place";

    port.setBrushColor(0);
    port.fillRect(URect(1, 1, 3, 2));
    EXPECT_EQ(rig.canvas.at(11, 21), 0u);
    // The fill (1, 1, 3, 2) becomes (11, 21, 13, 22) on the device, so column 13 is the first one
    // outside.
    EXPECT_EQ(rig.canvas.at(13, 21), 0xFFFFFFu);

    // Clipped to the view: a fill over everything covers only the view's 30 x 20.
    rig.canvas.clear();
    port.fillRect(URect(-100, -100, 100, 100));
    EXPECT_EQ(rig.canvas.marked(), rectPixels(10, 20, 40, 40));

    // A clip larger than the port clip sets only their intersection.
    port.setClipRect(URect(-50, 5, 500, 500));
    // In view coordinates the intersection is (0, 5, 30, 20); adding the offset (10, 20) gives
    // (10, 25, 40, 40). getClipRect answers in view coordinates again.
    EXPECT_TRUE(rig.deviceClip().equals(URect(10, 25, 40, 40)));
    URect back;
    port.getClipRect(back);
    EXPECT_TRUE(back.equals(URect(0, 5, 30, 20)));
  }
  EXPECT_TRUE(rig.deviceClip().equals(URect(-30000, -30000, 30000, 30000)))
      << "the device clip is put back";
}

TEST(UDrawPort, ScaleAndFont) {
  ViewRig rig;
  UDrawPort port(rig.view);
  port.scale(UPoint(2, 3));
  UPoint s;
  port.getScale(s);
  EXPECT_EQ(s.x, 2);
  EXPECT_EQ(s.y, 3);
  port.moveTo(UPoint(2, 2));
  // Coordinates are scaled first and then shifted: 2 x 2 + 10 = 14 and 2 x 3 + 20 = 26. The
  // relative move below is scaled but not shifted, so (1,1) adds 2 and 3.
  EXPECT_EQ(rig.device->getPenPosition().x, 14);
  EXPECT_EQ(rig.device->getPenPosition().y, 26);
  port.moveBy(UPoint(1, 1));
  EXPECT_EQ(rig.device->getPenPosition().x, 16);
  EXPECT_EQ(rig.device->getPenPosition().y, 29);
  port.setFont(UFont(1, 10, 0, 0, 1.0f));
  // The font follows the vertical scale, 10 x 3 = 30, not the horizontal one.
  EXPECT_EQ(rig.device->getFont()->getSize(), 30);
  UPolygon triangle;
  triangle.addPoint(0, 0);
  triangle.addPoint(5, 0);
  triangle.addPoint(0, 5);
  port.setBrushColor(0);
  port.fillPolygon(triangle);
  // Index 2 is the x of the second point. Unlike drawLineSegments, fillPolygon leaves the caller's
  // coordinates unmapped.
  EXPECT_EQ(triangle.getCoords()[2], 5) << "the caller's polygon is not changed";
  EXPECT_EQ(rig.canvas.at(11, 21), 0u);
}

TEST(UDrawPort, PrepareMovesTheOriginOnce) {
  ViewRig rig;
  rig.view->setBounds(URect(4, 6, 34, 26));
  UDrawPort port(rig.view);
  const int32_t x = port.getTransform().xOffset, y = port.getTransform().yOffset;
  port.unprepare();
  EXPECT_EQ(port.getTransform().xOffset, x) << "unprepare without prepare changes nothing";
  port.prepare();
  port.prepare();
  // The second prepare must not subtract the bounds' corner (4, 6) again, and one unprepare undoes
  // both calls: it is a flag, not a counter.
  EXPECT_EQ(port.getTransform().xOffset, x - 4);
  EXPECT_EQ(port.getTransform().yOffset, y - 6);
  EXPECT_TRUE(port.isPrepared());
  port.unprepare();
  EXPECT_EQ(port.getTransform().xOffset, x);
  EXPECT_EQ(port.getTransform().yOffset, y);
}

TEST(UDrawPort, WithoutADeviceDoesNothing) {
  // The view belongs to no window, so the port finds no device. Drawing calls then do nothing, and
  // queries answer null or 0.
  UView lonely(URect(0, 0, 10, 10), "lonely");
  UDrawPort port(&lonely);
  EXPECT_EQ(port.getDevice(), nullptr);
  port.lineTo(UPoint(1, 1));
  port.fillRect(URect(0, 0, 5, 5));
  EXPECT_EQ(port.getPen(), nullptr);
  EXPECT_EQ(port.getStringWidth("x"), 0);
}

TEST(UDrawPort, ReleasesItsDeviceReference) {
  ViewRig rig;
  const int32_t before = rig.device->getRefCount();
  {
    UDrawPort port(rig.view);
    EXPECT_EQ(rig.device->getRefCount(), before + 1);
    port.reattach();
    EXPECT_EQ(rig.device->getRefCount(), before + 1);
    // Attaching again computes the offset afresh; added to the old one it would be 20.
    EXPECT_EQ(port.getTransform().xOffset, 10);
  }
  EXPECT_EQ(rig.device->getRefCount(), before);
}

}  // namespace draw_port_test
