// The rig of the band and cross-hair tests: a shown panel of the control rig with a canvas view
// that paints one colour, records what is invalidated over it and draws a cross-hair when given
// one; screen pixels are read back from the window.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "framework/controls/tests/ControlRig.h"
#include "framework/editing/CrossHair.h"
#include "framework/views/DrawPort.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace pixel_rig {

// The view's top-left width x height pixels in the window as 0x00RRGGBB words, row by row.
inline std::vector<uint32_t> captureView(HWND native, UView* view, int32_t width, int32_t height) {
  UPoint origin(0, 0);
  view->localToWindow(origin);
  return window_test_support::captureWindow(native, origin.x, origin.y, width, height);
}

class CanvasView : public UView {
 public:
  CanvasView(const URect& frame, uint32_t rgb) : UView(frame, "canvas"), rgb_(rgb) {}
  bool draw(const URect& updateRect) override {
    {
      UDrawPort port(this);
      port.setBrush(UBrush(UColor::UColorFromRGB(rgb_)));
      port.fillRect(updateRect);
    }
    UView::draw(updateRect);
    if (cursor) cursor->draw(updateRect);
    return true;
  }
  int invalidateRect(const URect& rect) override {
    invalidated.push_back(rect);
    return UView::invalidateRect(rect);
  }

  UCrossHairCursor* cursor = nullptr;  // not owned
  std::vector<URect> invalidated;

 private:
  uint32_t rgb_;
};

class PixelRig : public ::testing::Test, protected controls_test_support::ControlRig<UPanel> {
 protected:
  static constexpr int32_t kWidth = 300;
  static constexpr int32_t kHeight = 200;

  explicit PixelRig(uint32_t background)
      : ControlRig(URect(200, 200, 540, 460), UWindow::kCaption, "pixels"), background_(background) {}

  void SetUp() override {
    canvas_ = new CanvasView(URect(10, 10, 10 + kWidth, 10 + kHeight), background_);
    panel_->addSubView(canvas_);
    ASSERT_TRUE(panel_->open());
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
    paintNow();
  }
  void TearDown() override { canvas_->cursor = nullptr; }

  void paintNow() {
    canvas_->invalidate();
    panel_->paint(true);
  }
  HWND native() const { return HWND(panel_->getNativeWindow()); }

  // The canvas as 0x00RRGGBB words, row by row.
  std::vector<uint32_t> capture() { return captureView(native(), canvas_, kWidth, kHeight); }
  static uint32_t at(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
    return pixels[size_t(y * kWidth + x)];
  }
  uint32_t pixel(int32_t x, int32_t y) { return at(capture(), x, y); }

  uint32_t background_;
  CanvasView* canvas_ = nullptr;
};

}  // namespace pixel_rig
