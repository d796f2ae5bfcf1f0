// Timing figures of the parameter views: one idle and its paint after 1, 100 and 10,000
// parameter changes from another thread on a page of 100 knobs, next to a full repaint
// of the page. Run from the test build folder (it reads fixtures/bitmaps.bin), under Wine.
#include "editor/BitmapCache.h"
#include "editor/KgAnimKnobHParam.h"
#include "editor/KgMyViewContainer.h"
#include "editor/PluginObjView.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgFrame.h"
#include "editor/toolkit/KgToolkit.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times how long the editor needs to show parameter changes made by another thread. The program
// puts 100 knobs on one page in a real window and paints them once. For each change count a thread
// then writes the first knob's parameter and ends, and only the update, idle and paint that follow
// are on the clock. A full repaint of the same page is timed last, as the figure to compare with.
class Panel100 : public ADspModule {
 public:
  explicit Panel100(CompoundModule* owner) : ADspModule(5, "panel", 44100, owner, false) {
    for (int i = 0; i < 100; ++i) addParam(new ADspParam(this, "Knob " + std::to_string(i), 0, 1, 0, true, false));
  }
};

// Takes messages for every window of this thread and returns as soon as the queue is empty, so it
// never waits for input.
void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

double microseconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  kgLibraryLoaded();
  DiskImageStore store("fixtures");
  KgBitmap::setContentStore(&store);

  CompoundModule root(CompoundModule::kTypeId, "Drums", 44100, nullptr);
  auto* module = new Panel100(&root);
  root.addModule(module);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "RxEditorTimingHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "Host", WS_POPUP | WS_VISIBLE, 0, 0, 900, 560, nullptr, nullptr,
                              wc.hInstance, nullptr);
  auto* frame = new KgFrame(ViewRect(0, 0, 900, 560), host, nullptr);
  auto* page = new KgMyViewContainer(ViewRect(0, 0, 900, 560), frame, nullptr, 0);
  frame->addView(page);
  std::vector<std::unique_ptr<PluginParamView>> views;
  // Raw pointers to views owned by the vector above; they dangle once that is cleared.
  std::vector<PluginObjView*> handover;
  for (int i = 0; i < 100; ++i) {
    ADspParam* param = module->getParamList()[size_t(i)];
    root.setParamViews(param, true, {0});
    root.setParamViewBitmap(param, 0, "knob-060.bmp");
    // Ten knobs to a row: i = 37 lands in column 7, row 3, at x = 626, y = 172. The last one, at
    // 802, 496, still starts inside the 900 by 560 page.
    views.push_back(std::make_unique<PluginParamView>(nullptr, &root, param, 10 + (i % 10) * 88, 10 + (i / 10) * 54,
                                                      page));
    handover.push_back(views.back().get());
  }
  if (views.front()->frameCount() != 60) {
    std::fprintf(stderr, "editor_timing: fixtures/bitmaps.bin is missing or damaged\n");
    return 1;
  }
  // The first paint is done here so that its cost does not fall into the first timed round.
  UpdateWindow(frame->window());
  pump();

  ADspParam* first = module->getParamList()[0];
  for (int changes : {1, 100, 10000}) {
    std::thread audio([first, changes] {
      // The values stay below 1, and neighbours differ: change 997 writes 0 and change 10000
      // writes 30/997.
      for (int i = 1; i <= changes; ++i) first->setValue(float(i % 997) / 997.0f, NotifyCode::ValueChanged);
    });
    // Joining before the clock starts keeps the thread's own work out of the figure.
    audio.join();
    const auto start = std::chrono::steady_clock::now();
    PluginObjView::runPendingUpdates(handover);
    frame->idle();
    UpdateWindow(frame->window());
    pump();
    std::printf("idle and paint after %5d changes: %10.1f us\n", changes, microseconds(start));
  }
  const auto start = std::chrono::steady_clock::now();
  frame->invalidate();
  UpdateWindow(frame->window());
  pump();
  std::printf("full repaint of the page:          %10.1f us\n", microseconds(start));

  // The views were built on the page, so they go while the frame that holds it still exists.
  views.clear();
  delete frame;
  destroyBitmapCache(false);
  DestroyWindow(host);
  KgBitmap::setContentStore(nullptr);
  return 0;
}
