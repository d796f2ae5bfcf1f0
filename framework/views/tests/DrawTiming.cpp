// Timing figures (not a test): 10,000 lines and 10,000 rectangles drawn through a draw port on a
// memory context over a DIB section, with the selection cache and without it, with what each
// pass asked of GDI. Goal: no GDI selection for unchanged settings.
#include <chrono>
#include <cstdio>

#include "framework/views/DrawPort.h"
#include "framework/views/Registration.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace {

constexpr int kShapes = 10000;

void pass(bool cached) {
  DibCanvas canvas(640, 480);
  auto* window = new UWindow(URect(0, 0, 640, 480), nullptr);
  auto* view = new UView(URect(20, 20, 620, 460), "view");
  window->addSubView(view);
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  device->setSelectionCacheEnabled(cached);
  window->setDrawDevice(device);
  const UPen pen(UColor::UColorFromRGB(0x204080));
  const UBrush brush(UColor::UColorFromRGB(0x80C040));
  {
    UDrawPort port(view);
    port.setPen(pen);
    port.setBrush(brush);
    GdiDelta gdi;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kShapes; ++i) {
      port.moveTo(UPoint(i % 600, 0));
      port.lineTo(UPoint((i * 7) % 600, 439));
    }
    const auto lines = std::chrono::steady_clock::now();
    for (int i = 0; i < kShapes; ++i) {
      const int x = (i * 13) % 580, y = (i * 29) % 420;
      port.fillRect(URect(x, y, x + 20, y + 20));
    }
    GdiFlush();
    const auto rects = std::chrono::steady_clock::now();
    using ms = std::chrono::duration<double, std::milli>;
    printf("%-18s lines %8.2f ms  rects %8.2f ms  created %6lld  selected %6lld  state calls %6lld"
           "  draw calls %6lld\n",
           cached ? "selection cache:" : "no cache:", ms(lines - start).count(),
           ms(rects - lines).count(), (long long)gdi.created(), (long long)gdi.selected(),
           (long long)gdi.stateCalls(), (long long)gdi.drawCalls());
  }
  device->release();
  window->release();
}

}  // namespace

int main() {
  registerFrameworkViews();
  printf("%d lines and %d rectangles through a draw port (640 x 480 DIB section)\n", kShapes,
         kShapes);
  pass(true);
  pass(false);
  return 0;
}
