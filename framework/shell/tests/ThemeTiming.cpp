// Timing figure of colour themes: 20 theme bitmaps of 256 x 256 over grey ramps, re-tinted by
// applying the whole theme (every bitmap told). Not a test; run it by hand under Wine (target:
// under 30 ms). Fails (exit 1) when it did not measure what it says.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/tests/BestOfRuns.h"
#include "framework/shell/ColorTheme.h"
#include "framework/shell/Registration.h"
#include "framework/skin/DIBitmap.h"

namespace theme_timing {

constexpr int kBitmaps = 20;
constexpr int kSize = 256;

int fail(const char* what) {
  std::fprintf(stderr, "theme timing: %s\n", what);
  return 1;
}

}  // namespace theme_timing

int main() {
  using namespace theme_timing;
  registerFrameworkShell();
  UColorThemeManager* manager = UColorThemeManager::get();
  if (!manager) return fail("no manager");
  UColorTheme* theme = manager->getCurrentTheme();

  auto* source = new UDIBitmap(UPoint(kSize, kSize), 32, nullptr);
  if (!source->getBits()) return fail("no source pixels");
  for (int y = 0; y < kSize; ++y) {
    uint8_t* row = source->rowAt(y);
    for (int x = 0; x < kSize; ++x) {
      const uint8_t level = uint8_t((x + y) / 2);
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = level;
      row[4 * x + 3] = 255;
    }
  }
  std::vector<UBitmap*> bitmaps;
  for (int i = 0; i < kBitmaps; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "item%d", i % 5);
    UBitmap* made = makeColorThemeBitmap(source, name);
    if (!made) return fail("no theme bitmap");
    bitmaps.push_back(made);
  }
  source->release();
  if (manager->getListenerCount() != kBitmaps) return fail("bitmaps not listening");

  float step = 0.0f;
  const double ms = timing_support::best([&] {
    step += 0.1f;
    for (int i = 0; i < 5; ++i) {
      UColorThemeItem* item = theme->findItem(("item" + std::to_string(i)).c_str(), true);
      item->red = step;
      item->green = 1.0f - step;
      item->blue = 0.5f;
    }
    manager->applyTheme(theme, nullptr);
  });

  // The last tint must show: the ramp's brightest pixel carries the last blue.
  auto* shown = dynamic_cast<UDIBitmap*>(static_cast<UColorThemeBitmap*>(bitmaps.back())->getDelegate());
  if (!shown || !shown->getBits()) return fail("no picture");
  const uint8_t blue = shown->rowAt(kSize - 1)[4 * (kSize - 1)];
  if (blue != uint8_t(UColorThemeItem::componentByte(0.5f * (255.0f * 3 / 765.0f))))
    return fail("the bitmaps were not re-tinted");

  std::printf("re-tint %d theme bitmaps of %dx%d: %.2f ms (target < 30 ms)\n", kBitmaps, kSize,
              kSize, ms);
  for (UBitmap* bitmap : bitmaps) bitmap->release();
  return 0;
}
