// Timing figures (not a test): offsets and indices over 10,000 items with sizes of their own, one
// incremental step of a 300 x 20 sprite over a window's DIB, a slider's redraw after a value
// change. Prints microseconds per run against the goal.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "framework/base/Dependencies.h"
#include "framework/controls/Scale.h"
#include "framework/controls/Slider.h"
#include "framework/controls/Sprite.h"
#include "framework/views/Bitmap.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"
#include "framework/base/tests/TimingClock.h"

namespace {

double nowMicroseconds() { return timingSeconds() * 1e6; }

template <typename Run>
void time(const char* what, int rounds, double goal, Run run) {
  run();  // warm-up
  const double start = nowMicroseconds();
  for (int i = 0; i < rounds; ++i) run();
  const double each = (nowMicroseconds() - start) / rounds;
  std::printf("%-56s %10.2f us (goal < %.0f us)\n", what, each, goal);
}

void face(UDrawPort* port, USprite* sprite) {
  port->setBrushColor(0);
  port->fillRect(*sprite->getRect());
}

}  // namespace

int main() {
  FDependencies::instance();
  UScale scale;
  for (int32_t key = 1; key <= 10000; ++key) scale.setItemSize(key, 10 + key % 17);
  int32_t last = 0;
  scale.getOffset(10000, &last);
  if (scale.getSizeCount() != 10000 || last <= 0) {
    std::fprintf(stderr, "the size table did not fill\n");
    return 1;
  }
  volatile int32_t sink = 0;
  int32_t probe = 0;
  time("getIndexAt + getOffset over 10,000 sized items", 200, 100, [&] {
    probe = (probe + 7919 * 13) % last;
    int32_t index = 0, offset = 0;
    scale.getIndexAt(probe, &index);
    scale.getOffset(index, &offset);
    sink = sink + offset;
  });

  // The window's device draws into a DIB of 800 x 600.
  HDC dc = CreateCompatibleDC(nullptr);
  UBitmap* canvas = UBitmap::createDibSection(800, 600);
  if (!dc || !canvas) {
    std::fprintf(stderr, "no DIB for the sprite\n");
    return 1;
  }
  HGDIOBJ old = SelectObject(dc, canvas->getHandle());
  auto* window = new UWindow(URect(0, 0, 800, 600), nullptr);
  auto* device = new UPhysicalDrawDevice(dc);
  window->setDrawDevice(device);
  USprite sprite(window, URect(100, 100, 400, 120), USprite::kIncremental, &face, UPoint(100, 100),
                 0);
  {
    UDrawPort port(window);
    sprite.moveTo(&port, UPoint(100, 100));
    sprite.show(&port, *sprite.getRect());
  }
  int step = 0;
  time("incremental step of a 300 x 20 sprite (port included)", 500, 2000, [&] {
    ++step;
    UDrawPort port(window);
    const int dx = (step % 40) < 20 ? 3 : -3;
    const int dy = (step % 20) < 10 ? 1 : -1;
    URect* r = sprite.getRect();
    sprite.moveTo(&port, UPoint(r->left + dx, r->top + dy));
  });
  {
    UDrawPort port(window);
    sprite.hide(&port);
  }

  // A shown window on the same DIB holds a 200 x 20 slider; each run changes the value and lets
  // the slider hear of it as its value's dependant does.
  auto* shown = new UWindow(URect(0, 0, 800, 600), nullptr);
  shown->setDrawDevice(device);
  shown->open();
  auto* slider = new USlider(URect(100, 300, 300, 320), USlider::kHorizontal, 0, 0, 1000);
  shown->addSubView(slider);
  shown->draw(URect(0, 0, 800, 600));
  int32_t next = 0;
  time("slider value change and redraw (200 x 20)", 2000, 1000, [&] {
    next = (next + 37) % 1001;
    slider->setIntValue(next);
    slider->update(slider->getValue(), UValue::kHintChanged);
  });
  if (slider->getDrawnPosition() != slider->getValue()->getNormalized()) {
    std::fprintf(stderr, "the slider did not redraw at its value\n");
    return 1;
  }
  shown->close();
  shown->release();
  device->release();
  window->release();
  SelectObject(dc, old);
  DeleteDC(dc);
  canvas->release();
  return 0;
}
