// Timing figures of window shapes: the mask of an 800 x 600 keyed BMP (target: under 500 ms),
// and the outline of a shape with that area on a window of that size. Not a test; run it by
// hand under Wine:
//   fw_lists_shape_timing [repeats]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/lists/Registration.h"
#include "framework/lists/WindowShape.h"
#include "framework/lists/tests/KeyedBitmap.h"
#include "framework/skin/Registration.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Rounded corners, a hole in the middle and a sprinkle of single key pixels: many runs a row.
bool keyed(int32_t x, int32_t y) {
  const int32_t cx = x < 60 ? 60 - x : x > 739 ? x - 739 : 0;
  const int32_t cy = y < 60 ? 60 - y : y > 539 ? y - 539 : 0;
  if (cx * cx + cy * cy > 3600) return true;
  const int32_t hx = x - 400, hy = y - 300;
  if (hx * hx + hy * hy < 80 * 80) return true;
  return (x * 31 + y * 17) % 97 == 0;
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkSkin();
  registerFrameworkLists();
  const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  UBitmap* bitmap = keyed_bitmap::loadBmp(keyed_bitmap::writeBmp(800, 600, &keyed));
  if (!bitmap || bitmap->getWidth() != 800 || bitmap->getHeight() != 600 || !bitmap->getHandle()) {
    fprintf(stderr, "the 800 x 600 keyed BMP could not be read\n");
    return 1;
  }
  std::vector<double> mask, outline;
  for (int i = 0; i < repeats; ++i) {
    Clock::time_point start = Clock::now();
    HRGN region = makeOpaqueRegion(bitmap, keyed_bitmap::keyColor());
    mask.push_back(msSince(start));
    if (!region) {
      fprintf(stderr, "no mask region was made\n");
      return 1;
    }
    DeleteObject(region);
    UWindowShape shape;
    auto* area = new URegion(bitmap, keyed_bitmap::keyColor());
    const URect box(0, 0, 800, 600);
    shape.addArea(area, 0, UPoint(), &box);
    area->release();
    start = Clock::now();
    HRGN made = shape.makeOutline(800, 600);
    outline.push_back(msSince(start));
    if (made) DeleteObject(made);
  }
  std::sort(mask.begin(), mask.end());
  std::sort(outline.begin(), outline.end());
  printf("800 x 600 keyed BMP mask: median %.1f ms, best %.1f ms over %d runs (target < 500 ms)\n",
         mask[mask.size() / 2], mask.front(), repeats);
  printf("outline of a shape with that area on 800 x 600: median %.1f ms\n", outline[outline.size() / 2]);
  bitmap->release();
  return mask[mask.size() / 2] < 500.0 ? 0 : 2;
}
