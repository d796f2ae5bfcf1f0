// Timing figures: the idle tick with 1,000 "Idle" receivers, and hit testing and invalidation in
// a tree of 10,000 views. Not a test; run it by hand (targets: a tick under 1 ms, a hit test
// under 50 us).
#include <windows.h>

#include <cstdio>
#include <random>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"

namespace {

double seconds() { return timingSeconds(); }

struct SteadyClock : UControllerSystem {
  uint32_t ticks = 0;
  // The count moves by 10 on every call, so time passes only when the code asks for it.
  uint32_t getTickCount() override { return ticks += 10; }  // never early: no pacing sleep
  void getCursorPos(UPoint& p) override { p = UPoint(-1, -1); }
};

class Counter : public CmObject {
 public:
  int notify(FMessage& message) override {
    if (message.isName("Idle")) ++count;
    // Each message is answered with 1, but only "Idle" is counted.
    return 1;
  }
  long count = 0;
};

class CountingWindow : public UWindow {
 public:
  explicit CountingWindow(const URect& frame) : UWindow(frame, "timing") {}
  // Counts the rectangle and drops it, so the invalidation figure covers the way up through the
  // tree and no native call from here.
  int invalidateRect(const URect&) override { return ++count, 1; }
  long count = 0;
};

}  // namespace

int main() {
  UController::setApplicationName("RxViewTiming");
  UController controller(UController::kHosted);
  SteadyClock clock;
  controller.setSystem(&clock);

  // The vector gets its full size at once and must not grow while registered, because the
  // controller is given the addresses of its elements.
  std::vector<Counter> receivers(1000);
  for (Counter& r : receivers) controller.addIdleReceiver(&r);
  const int ticks = 2000;
  double start = seconds();
  for (int i = 0; i < ticks; ++i) controller.idleTick();
  double elapsed = seconds() - start;
  std::printf("idle tick, 1000 receivers: %.1f us per tick (target < 1000 us)\n",
              elapsed / ticks * 1e6);
  // The receivers are destroyed before the controller, so they have to be signed off first.
  for (Counter& r : receivers) controller.removeIdleReceiver(&r);

  // 100 groups of 10 x 10 views, each 10 x 10 pixels: 10,000 leaves under 100 groups.
  CountingWindow* window = new CountingWindow(URect(0, 0, 1000, 1000));
  window->open();
  for (int g = 0; g < 100; ++g) {
    // Groups fill the window row by row: group 23 is in column 3, row 2, and covers 300..400 by
    // 200..300. The leaves fill each group in the same way.
    UView* group = new UView(URect((g % 10) * 100, (g / 10) * 100, (g % 10) * 100 + 100,
                                   (g / 10) * 100 + 100), "group");
    for (int v = 0; v < 100; ++v)
      group->addSubView(new UView(URect((v % 10) * 10, (v / 10) * 10, (v % 10) * 10 + 10,
                                        (v / 10) * 10 + 10), "leaf"));
    window->addSubView(group);
  }
  // A fixed seed gives the same points in each run, so figures from two runs can be compared.
  std::mt19937 random(7);
  const int hits = 100000;
  long found = 0;
  start = seconds();
  for (int i = 0; i < hits; ++i) {
    UPoint p(int32_t(random() % 1000), int32_t(random() % 1000));
    // The leaves cover the window without gaps and the points stay within 0..999, so each test
    // should find something other than the window and the printed count should equal the number of
    // tests.
    found += window->findView(p, true) != window ? 1 : 0;
  }
  elapsed = seconds() - start;
  std::printf("hit test, 10,000 views: %.2f us per test (target < 50 us), %ld found\n",
              elapsed / hits * 1e6, found);

  start = seconds();
  const int invalidations = 100000;
  for (int i = 0; i < invalidations; ++i) {
    // Picks a random leaf two levels below the window: first one of the 100 groups, then one of
    // its 100 leaves.
    UView* group = window->getSubView(int(random() % 100));
    group->getSubView(int(random() % 100))->invalidate();
  }
  elapsed = seconds() - start;
  std::printf("invalidation, 10,000 views: %.2f us per view (%ld reached the window)\n",
              elapsed / invalidations * 1e6, window->count);
  window->close();
  window->release();
  return 0;
}
