// Timing figures of the toolkit: decoding a film strip and a background, a full
// repaint of a large frame with 100 film-strip knobs, and one idle with one dirty knob.
// Run from the test build folder (it reads fixtures/bitmaps.bin), under Wine.
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgControl.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "editor/toolkit/KgToolkit.h"
#include "engine/content/DiskImage.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Times the whole loop once and divides, so the result is a mean that includes the std::function
// call. runs must not be zero.
double microsecondsPer(int runs, const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) work();
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / runs;
}

void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

}  // namespace

int main() {
  kgLibraryLoaded();
  DiskImageStore store("fixtures");
  KgBitmap::setContentStore(&store);

  KgBitmap strip, background;
  const double stripUs = microsecondsPer(20, [&] { strip.loadPngByName("strip3000.png"); });
  const double backgroundUs = microsecondsPer(20, [&] { background.loadPngByName("background900.png"); });
  // The lambdas drop the loader's result, so the widths tell whether the images arrived; without
  // them the two figures mean nothing.
  if (strip.width() != 3000 || background.width() != 900) {
    std::fprintf(stderr, "toolkit_timing: fixtures/bitmaps.bin is missing or damaged\n");
    return 1;
  }
  std::printf("decode 3000 x 40 strip:        %10.1f us\n", stripUs);
  std::printf("decode 900 x 560 background:   %10.1f us\n", backgroundUs);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "RxToolkitTimingHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "Host", WS_POPUP | WS_VISIBLE, 0, 0, 900, 560, nullptr, nullptr,
                              wc.hInstance, nullptr);
  auto* frame = new KgFrame(ViewRect(0, 0, 900, 560), host, nullptr);
  frame->setBackground(&background);
  KgAnimKnobH* knobs[100];
  for (int i = 0; i < 100; ++i) {
    // Ten columns and ten rows: knob 42 gets column 2, row 4, so x = 10 + 176 = 186 and y = 10 +
    // 216 = 226. Knob 99 ends at 842, 536, still inside the 900 x 560 frame.
    const int x = 10 + (i % 10) * 88, y = 10 + (i / 10) * 54;
    knobs[i] = new KgAnimKnobH(ViewRect(x, y, x + 40, y + 40), nullptr, i, 75, 40, &strip);
    knobs[i]->setValue(i / 100.0f);
    frame->addView(knobs[i]);
  }
  KgOffscreenContext* buffer = frame->backBuffer();
  const ViewRect whole(0, 0, 900, 560);
  const double repaintUs = microsecondsPer(50, [&] { frame->drawRect(buffer, whole); });
  std::printf("full repaint, 100 knobs:       %10.1f us\n", repaintUs);

  // Works off the paint and messages left from the setup, so they do not count towards the first
  // timed idle.
  UpdateWindow(frame->window());
  pump();
  int turn = 0;
  const double idleUs = microsecondsPer(200, [&] {
    // Alternates 0.9 and 0.1, so the value differs on each run and the knob has something to
    // redraw.
    knobs[42]->setValue((++turn % 2) ? 0.9f : 0.1f);
    frame->idle();
    // Sends the pending WM_PAINT at once, which keeps the repaint inside the measured run.
    UpdateWindow(frame->window());
    pump();
  });
  std::printf("idle with one dirty knob:      %10.1f us\n", idleUs);

  delete frame;
  DestroyWindow(host);
  // The store is a local of main, so the toolkit's pointer to it is cleared before it goes.
  KgBitmap::setContentStore(nullptr);
  kgLibraryUnloaded();
  return 0;
}
