// Timing figures of window layouts: capturing 100 open document windows and panels, and
// restoring that layout onto an empty desktop (100 windows made, placed, stacked, shown) and
// onto the open windows. Not a test; run it by hand under Wine (target: a restore under 1 s).
// Fails (exit 1) when it did not measure what it says.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "framework/base/tests/BestOfRuns.h"
#include "framework/shell/Registration.h"
#include "framework/shell/WindowLayout.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/tests/LayoutTestSupport.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace layout_timing {

using layout_test_support::FakeFactory;
using timing_support::best;
using timing_support::milliseconds;

constexpr int kWindows = 100;

int fail(const char* what) {
  std::fprintf(stderr, "layout timing: %s\n", what);
  return 1;
}

// Answers its open windows in turn instead of making new ones (a factory that finds the open
// window of its kind).
class ReusingFactory : public FakeFactory {
 public:
  using FakeFactory::FakeFactory;
  UWindow* createWindow(int32_t context) override {
    if (reuse && !made.empty()) return made[size_t(cursor++) % made.size()];
    return FakeFactory::createWindow(context);
  }
  bool reuse = false;
  int cursor = 0;
};

int countShown(FakeFactory& a, FakeFactory& b) { return int(a.shown().size() + b.shown().size()); }

}  // namespace layout_timing

int main() {
  using namespace layout_timing;
  auto controller = window_test_support::makeController();
  window_test_support::FakeSystem system;
  controller->setSystem(&system);
  registerFrameworkShell();
  UWindow::setNoClamp(true);
  // Static for the program's life: the manager's list points at them.
  static ReusingFactory* docs = new ReusingFactory("RxDoc", false);
  static ReusingFactory* panels = new ReusingFactory("RxTool", true);

  for (int i = 0; i < kWindows; ++i) {
    FakeFactory& factory = i % 5 == 4 ? *panels : *docs;
    factory.open(UPoint(20 + (i % 20) * 30, 20 + (i / 20) * 40));
  }
  if (countShown(*docs, *panels) != kWindows) return fail("the windows did not open");

  UWindowLayout layout;
  const double capture = best([&] { layout.capture(0); }, 5);
  if (layout.getStateCount() != kWindows) return fail("the capture missed windows");

  // The open windows rearranged: the factories answer them again.
  docs->reuse = panels->reuse = true;
  const double rearrange = best([&] { layout.restore(0); }, 5);
  docs->reuse = panels->reuse = false;
  if (countShown(*docs, *panels) != kWindows) return fail("the rearranging restore lost windows");

  // Onto the open windows: each is closed and made again by its factory.
  const double over = best([&] { layout.restore(0); }, 3);
  if (countShown(*docs, *panels) != kWindows) return fail("the restore over open windows lost windows");

  // Onto an empty desktop.
  double empty = 1e30, worst = 0;
  for (int run = 0; run < 3; ++run) {
    docs->releaseWindows();
    panels->releaseWindows();
    const auto start = std::chrono::steady_clock::now();
    layout.restore(0);
    const double ms = milliseconds(start);
    if (ms < empty) empty = ms;
    if (ms > worst) worst = ms;
    if (countShown(*docs, *panels) != kWindows) return fail("the restore onto an empty desktop lost windows");
  }
  // The same windows made and shown straight by their factories, without a layout.
  docs->releaseWindows();
  panels->releaseWindows();
  const auto plainStart = std::chrono::steady_clock::now();
  for (int i = 0; i < kWindows; ++i) (i % 5 == 4 ? *panels : *docs).open(UPoint(20 + i, 20 + i));
  const double plain = milliseconds(plainStart);

  std::printf("capture of %d windows: %.2f ms (best of 5)\n", kWindows, capture);
  std::printf("restore rearranging %d open windows: %.1f ms (best of 5; target < 1000 ms)\n", kWindows,
              rearrange);
  std::printf("restore over %d open windows: %.1f ms (best of 3)\n", kWindows, over);
  std::printf("restore of %d windows onto an empty desktop: best %.1f ms, worst %.1f ms (target < 1000 ms)\n",
              kWindows, empty, worst);
  std::printf("making and showing %d windows without a layout: %.1f ms\n", kWindows, plain);
  docs->releaseWindows();
  panels->releaseWindows();
  return 0;
}
