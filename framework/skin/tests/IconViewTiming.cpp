// Timing figures (not a test): 10,000 file icons over 20 types through the shell icon cache on the
// system's shell, after each type's first; and, when linked in, a component view's repaint of
// 1,000 rectangles. Prints milliseconds against the goals; fails when an icon is missing.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "framework/io/Path.h"
#include "framework/skin/Registration.h"
#include "framework/skin/ShellIcons.h"
#include "framework/views/Bitmap.h"
#ifdef RX_HAVE_HOST_VIEW_TIMING
#include "framework/skin/tests/HostViewTiming.h"
#endif

namespace icon_view_timing {

constexpr int kTypes = 20;
constexpr int kIcons = 10000;
constexpr int kRounds = 20;

double nowMilliseconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

int run() {
  registerFrameworkSkin();
  UIconCache cache;
  // The list's paths with their types read, as a file list holds them.
  std::vector<FNPath> paths;
  paths.reserve(kIcons);
  char name[64];
  for (int i = 0; i < kIcons; ++i) {
    std::snprintf(name, sizeof name, "C:\\timing\\file%05d.qx%02d", i, i % kTypes);
    paths.emplace_back(name, FPath::kFile);
    paths.back().getFileType();
  }
  double first = nowMilliseconds();
  for (int i = 0; i < kTypes; ++i)
    if (!cache.getIcon(&paths[size_t(i)], false, kSmallIconIndex)) {
      std::fprintf(stderr, "no shell icon for %s\n", paths[size_t(i)].getName());
      return 1;
    }
  double firsts = nowMilliseconds() - first;

  double best = 1e30, total = 0;
  for (int round = 0; round < kRounds; ++round) {
    double start = nowMilliseconds();
    for (FNPath& path : paths)
      if (!cache.getIcon(&path, false, kSmallIconIndex)) {
        std::fprintf(stderr, "icon lost for %s\n", path.getName());
        return 1;
      }
    double spent = nowMilliseconds() - start;
    total += spent;
    if (spent < best) best = spent;
  }
  std::printf("shell icons: first of %d types %.2f ms (shell queries)\n", kTypes, firsts);
  std::printf("shell icons: %d icons over %d types, mean %.3f ms, best %.3f ms (goal < 10 ms)\n",
              kIcons, kTypes, total / kRounds, best);
  return 0;
}

}  // namespace icon_view_timing

int main() {
  int result = icon_view_timing::run();
#ifdef RX_HAVE_HOST_VIEW_TIMING
  result |= printHostViewRepaintTiming();
#else
  std::printf("host view repaint: not linked into this build\n");
#endif
  return result;
}
