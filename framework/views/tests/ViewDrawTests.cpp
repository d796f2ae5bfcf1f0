/*
 * Draws a window with three coloured sub-views into an in-memory canvas and reads pixels back to
 * check order, clipping and background. DrawRig builds the scene, and a draw or update on the
 * window reaches the Filler views, which paint the area they are handed and count their calls. The
 * counts show which views were asked, the pixels where they painted.
 */
#include <gtest/gtest.h>

#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace view_draw_tests {

// Fills what it is asked to draw with its colour (16-bit channels).
class Filler : public UView {
 public:
  Filler(const URect& frame, int red16, int green16, int blue16)
      : UView(frame, "filler"), colour_(red16, green16, blue16) {}
  bool draw(const URect& updateRect) override {
    UDrawPort port(this);
    port.setBrush(UBrush(colour_));
    port.fillRect(updateRect);
    ++draws;
    return true;
  }
  int draws = 0;

 private:
  UColor colour_;
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// The canvas comes first because the device is built on its dc; as the first member it also
// outlives the destructor body, which lets go of device and window.
struct DrawRig {
  DibCanvas canvas;
  UWindow* window = new UWindow(URect(0, 0, 64, 64), "window");
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  Filler* below = new Filler(URect(0, 0, 30, 30), 0xFFFF, 0, 0);
  Filler* above = new Filler(URect(20, 20, 40, 40), 0, 0, 0xFFFF);
  Filler* hidden = new Filler(URect(0, 0, 64, 64), 0, 0xFFFF, 0);
  DrawRig() {
    window->setDrawDevice(device);
    window->addSubView(below);
    window->addSubView(above);
    window->addSubView(hidden);
    hidden->hide();
    window->open();
  }
  ~DrawRig() {
    window->close();
    device->release();
    window->release();
  }
};

TEST(ViewDrawing, SubViewsDrawInListOrderClippedToThemselvesAndHiddenOnesNot) {
  DrawRig rig;
  rig.window->draw(URect(0, 0, 64, 64));
  EXPECT_EQ(rig.canvas.at(5, 5), kRed);
  EXPECT_EQ(rig.canvas.at(25, 25), kBlue);  // drawn later, on top
  EXPECT_EQ(rig.canvas.at(35, 35), kBlue);
  // The hidden view covers the whole window and was added last, so drawing it would turn this
  // pixel green.
  EXPECT_EQ(rig.canvas.at(50, 50), 0xFFFFFFu);
  EXPECT_EQ(rig.hidden->draws, 0);
}

TEST(ViewDrawing, OnlySubViewsMeetingTheUpdateAreDrawnAndOnlyThere) {
  DrawRig rig;
  rig.window->draw(URect(0, 0, 10, 10));
  EXPECT_EQ(rig.below->draws, 1);
  EXPECT_EQ(rig.above->draws, 0);
  // The lower view spans 30 by 30, yet no more than the 10 by 10 update may be touched.
  EXPECT_EQ(rig.canvas.marked(), rectPixels(0, 0, 10, 10));
}

TEST(ViewDrawing, UpdateFillsWithTheWindowBackgroundThenDraws) {
  DrawRig rig;
  // Green beforehand proves that white at (50, 50) comes from the background brush.
  rig.canvas.clear(0x00FF00);
  rig.window->setBackgroundBrush(UBrush(UColor(0xFFFF, 0xFFFF, 0xFFFF)));
  rig.window->update(URect(40, 40, 64, 64));
  EXPECT_EQ(rig.canvas.at(50, 50), 0xFFFFFFu);  // background
  EXPECT_EQ(rig.canvas.at(5, 5), 0x00FF00u);    // outside the update: untouched
  // A sub-view's update draws through its own port.
  rig.above->update(URect(0, 0, 5, 5));
  // The upper view starts at (20, 20), so its local update 0 to 5 covers 20 to 25 in the window.
  EXPECT_EQ(rig.canvas.at(22, 22), kBlue);
}

}  // namespace view_draw_tests
