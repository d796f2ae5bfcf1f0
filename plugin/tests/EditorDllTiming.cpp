// Timing figures of the real library's editor in the project's Kzo host: opening the
// editor (pages, bitmaps), an idle with nothing changed (and whether it painted), and the
// worst block time of an audio thread processing while the GUI thread opens, idles and
// closes the editor in a loop under a parameter storm, next to the same run without the
// editor. Under Wine: editor_dll_timing CONTENT-FOLDER [PLUGIN.dll]
#include "tools/kzohost/KzoHost.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Blocks of 512 frames for about seconds, each after a storm of parameter changes; the
// GUI thread meanwhile opens, idles and closes the editor when withEditor. Answers the
// worst block time in microseconds.
double worstBlock(KzoHost& host, double seconds, bool withEditor, int& cycles) {
  KzoEffectRecord* r = host.record();
  std::atomic<bool> done{false};
  double worst = 0.0;
  std::thread audio([&] {
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};
    const int32_t params = std::max(1, r->parameterCount);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (int block = 0; Clock::now() < end; ++block) {
      for (int i = 0; i < 64; ++i) r->setParameterEntry(r, (block + i) % params, float((block * 7 + i) % 100) / 100.0f);
      const auto start = Clock::now();
      r->processEntry(r, nullptr, outputs, 512);
      worst = std::max(worst, microseconds(start));
    }
    done = true;
  });
  cycles = 0;
  while (!done) {
    if (!withEditor) {
      Sleep(5);
      continue;
    }
    int32_t width = 0, height = 0;
    if (!host.openEditor(width, height)) break;
    host.idleEditor(40);
    host.closeEditor();
    ++cycles;
  }
  audio.join();
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: editor_dll_timing CONTENT-FOLDER [PLUGIN.dll]\n", stderr);
    return 2;
  }
  if (!storeInstallDir(argv[1])) return 1;
  std::ostringstream log;
  KzoHost host(log);
  std::string error;
  if (host.load(argc > 2 ? argv[2] : "Rhyvex3.dll", error) != KzoHost::LoadResult::Loaded) {
    std::fprintf(stderr, "editor_dll_timing: %s\n", error.c_str());
    return 1;
  }
  host.dispatch(kzo::op::Open);
  host.setSampleRate(44100.0f);
  host.setBlockSize(512);
  host.dispatch(kzo::op::Switch, 0, 1);

  int32_t width = 0, height = 0;
  const auto first = Clock::now();
  if (!host.openEditor(width, height)) return 1;
  std::printf("first open (pages, bitmaps, settings): %.0f us (%dx%d)\n", microseconds(first), width, height);
  host.closeEditor();
  double total = 0.0;
  const int opens = 20;
  for (int i = 0; i < opens; ++i) {
    const auto start = Clock::now();
    host.openEditor(width, height);
    total += microseconds(start);
    host.closeEditor();
  }
  std::printf("reopen: %.0f us on average over %d\n", total / opens, opens);

  host.openEditor(width, height);
  host.idleEditor(200);
  HWND child = static_cast<HWND>(host.editorChild());
  const auto idle = Clock::now();
  host.dispatch(kzo::op::EditorIdle);
  const double idleTime = microseconds(idle);
  RECT dirty{};
  const bool painted = child && GetUpdateRect(child, &dirty, FALSE);
  std::printf("idle with nothing changed: %.1f us, area to paint: %s\n", idleTime, painted ? "some" : "none");
  host.closeEditor();

  int cycles = 0;
  const double without = worstBlock(host, 3.0, false, cycles);
  std::printf("worst block of 512 frames, parameter storm, no editor: %.0f us\n", without);
  const double with = worstBlock(host, 3.0, true, cycles);
  std::printf("worst block of 512 frames, parameter storm, editor open/idle/close x%d: %.0f us\n", cycles, with);
  return 0;
}
