// The component-view repaint: a hosted view drawing 1,000 rectangles (a brush, a pen and a
// filled-and-framed rectangle each) through the drawing interface, repainted into a
// 640 x 480 DIB.
#include "framework/skin/tests/HostViewTiming.h"

#include <windows.h>

#include <chrono>
#include <cstdio>

#include "framework/base/HostClassRegistry.h"
#include "framework/skin/HostViews.h"
#include "framework/skin/Registration.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace host_view_timing {

constexpr int kRectangles = 1000;

// A hosted view that draws a grid of rectangles; counted by the caller's stack.
class GridView final : public FHostedView {
 public:
  // Every interface is refused, so the host gets no size, idle or key calls through this view, and
  // just the drawing is measured.
  FResult FW_COMCALL queryInterface(const FUID& /*id*/, void** object) override {
    if (object) *object = nullptr;
    return kNoInterface;
  }
  // The fixed answers keep no count and nothing is ever deleted, so the host must drop the view
  // before the object leaves its scope.
  uint32_t FW_COMCALL addRefThunk() override { return 2; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  FResult FW_COMCALL draw(FHostDrawing* drawing, const FPlugRect* /*update*/) override {
    for (int i = 0; i < kRectangles; ++i) {
      // 40 columns of 16 units give 25 rows. Rectangle 41 starts at (16, 16), and the last one
      // ends at (638, 398), inside the canvas.
      const int32_t x = (i % 40) * 16, y = (i / 40) * 16;
      const FPlugRect rect{x, y, x + 14, y + 14};
      // The factor stays below 80 so the channels don't run into each other: 79 gives 0x4F9EED.
      drawing->setBrush(uint32_t(0x010203 * (i % 80)), 1.0f);
      drawing->setPen(0x0000FF, 1, 1.0f);
      // Only successful calls count, so a refused rectangle makes the check after the first draw
      // fail.
      if (drawing->drawRect(&rect, 2) == kResultOk) ++drawn;
    }
    return kResultOk;
  }
  FResult FW_COMCALL mouseDown(int32_t, int32_t, int32_t) override { return kResultFalse; }

  long drawn = 0;
};

}  // namespace host_view_timing

int printHostViewRepaintTiming() {
  using namespace host_view_timing;
  registerFrameworkSkin();
  runDeferredRegistrations();
  FUnknown* made = createHostObject(FHostFrame::kIid);
  if (!made) {
    std::fputs("the host view class is not registered\n", stderr);
    return 1;
  }
  void* object = nullptr;
  made->queryInterface(FUID(), &object);
  auto* host = static_cast<UHostView*>(static_cast<CmObject*>(object));
  DibCanvas canvas(640, 480);
  UWindow* window = new UWindow(URect(0, 0, 640, 480), nullptr);
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  window->setDrawDevice(device);
  host->setFrameRect(URect(0, 0, 640, 480), false);
  window->addSubView(CmRef<UView>::retain(host));
  GridView grid;
  static_cast<FHostFrame*>(made)->setPlugView(&grid);

  const URect all(0, 0, 640, 480);
  host->draw(all);  // warm-up: fonts, brushes, pens
  // Checked right after the first draw, while the count can still equal 1,000; the timed runs
  // raise it further. Pixel (5, 5) lies inside the first rectangle, whose fill is black.
  const bool painted = grid.drawn == kRectangles && canvas.at(5, 5) != 0xFFFFFF;
  const int runs = 200;
  const auto start = std::chrono::steady_clock::now();
  // The printed figure is the mean of these 200 repaints. It is only reported: a slow run still
  // returns 0.
  for (int i = 0; i < runs; ++i) host->draw(all);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  std::printf("component view repaint, 1,000 rectangles through the drawing interface: %8.3f ms "
              "(target under 5 ms)\n",
              spent.count() / runs);

  // The host lets go of the view while grid still exists, then leaves the window before its own
  // last reference is released.
  static_cast<FHostFrame*>(made)->setPlugView(nullptr);
  window->removeSubView(host);
  made->releaseThunk();
  device->release();
  window->release();
  if (!painted) {
    std::fputs("the component view drew nothing\n", stderr);
    return 1;
  }
  return 0;
}
