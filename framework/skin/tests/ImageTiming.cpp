// Timing figures (not a test): 1,000 x 1,000 image views drawn into a window's DIB: a 10 x 10
// bitmap repeated both ways (whole, and through a 50 x 50 update), a tiled-margin image and a
// keep-aspect image. Prints milliseconds per draw against the goal; fails when a picture did not
// reach the canvas.
#include <windows.h>

#include <cstdio>

#include "framework/base/Dependencies.h"
#include "framework/base/tests/TimingClock.h"
#include "framework/controls/Image.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/Registration.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Window.h"

namespace {

constexpr int kSize = 1000;

double nowMilliseconds() { return timingSeconds() * 1e3; }

// A picture with a red top-left pixel on blue.
UDIBitmap* picture(int32_t width, int32_t height) {
  auto* bitmap = new UDIBitmap(UPoint(width, height), 32, nullptr);
  bitmap->fill(UColor::UColorFromRGB(0x2040C0));
  return bitmap;
}

class Canvas {
 public:
  Canvas() : bitmap_(UBitmap::createDibSection(kSize, kSize)), dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, bitmap_->getHandle());
    device_ = new UPhysicalDrawDevice(dc_);
    window_ = new UWindow(URect(0, 0, kSize, kSize), nullptr);
    window_->setDrawDevice(device_);
  }
  ~Canvas() {
    window_->release();
    device_->release();
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    bitmap_->release();
  }
  void clear() {
    GdiFlush();
    for (int i = 0; i < kSize * kSize; ++i) bitmap_->bits()[i] = 0xFFFFFF;
  }
  bool painted(int x, int y) const {
    GdiFlush();
    return (bitmap_->bits()[y * kSize + x] & 0xFFFFFF) != 0xFFFFFF;
  }
  UWindow* window() const { return window_; }

 private:
  UBitmap* bitmap_;
  HDC dc_;
  HGDIOBJ old_;
  UPhysicalDrawDevice* device_;
  UWindow* window_;
};

// Draws the view rounds times within update; false when the probe pixel stayed blank.
bool time(const char* what, Canvas& canvas, UImage* view, const URect& update, int rounds,
          double goal, int probeX, int probeY) {
  canvas.window()->addSubView(view);
  canvas.clear();
  view->draw(update);  // warm-up
  GdiFlush();
  const bool drawn = canvas.painted(probeX, probeY);
  const double start = nowMilliseconds();
  for (int i = 0; i < rounds; ++i) view->draw(update);
  GdiFlush();
  const double each = (nowMilliseconds() - start) / rounds;
  std::printf("%-60s %9.3f ms (goal < %.0f ms)\n", what, each, goal);
  canvas.window()->removeSubView(view);
  if (!drawn) std::fprintf(stderr, "%s: nothing reached the canvas\n", what);
  return drawn;
}

}  // namespace

int main() {
  FDependencies::instance();
  registerFrameworkSkin();
  Canvas canvas;
  UDIBitmap* tile = picture(10, 10);
  UDIBitmap* nine = picture(60, 60);
  UDIBitmap* large = picture(1600, 1200);
  if (!tile->getBits() || !nine->getBits() || !large->getBits()) {
    std::fprintf(stderr, "the pictures could not be made\n");
    return 1;
  }
  const URect all(0, 0, kSize, kSize);
  bool ok = true;
  auto* repeated = new URepeatedImage(all, tile, URepeatedImage::kHorizontal | URepeatedImage::kVertical);
  ok &= time("repeated 10 x 10 over 1,000 x 1,000, whole", canvas, repeated, all, 20, 100, 995, 995);
  ok &= time("repeated 10 x 10 over 1,000 x 1,000, 50 x 50 update", canvas, repeated,
             URect(475, 475, 525, 525), 500, 1, 500, 500);
  auto* margins = new UTiledMarginImage(all, nine, 0x20, 18);
  ok &= time("tiled margins 60 x 60 (18) over 1,000 x 1,000, whole", canvas, margins, all, 20, 100,
             500, 500);
  auto* fitted = new UScaledImage(all, large, UScaledImage::kKeepAspect);
  ok &= time("keep-aspect 1,600 x 1,200 into 1,000 x 1,000, whole", canvas, fitted, all, 10, 100,
             500, 500);
  repeated->release();
  margins->release();
  fitted->release();
  tile->release();
  nine->release();
  large->release();
  return ok ? 0 : 1;
}
