// Timing figures of the bitmap code: the software blend and the disabled look from 32 x 32 to
// 512 x 512, decoding a 1024 x 768 32-bit BMP, and copyRotated per frame. Not a test: it prints
// figures (run it from the folder holding bmps/). Then nine-slice drawing of the nine-piece
// fixture stretched and tiled to 512 x 512, and tileArea over 1024 x 768, whole and with a small
// update rectangle. Targets under Wine: a 512 x 512 blend under 5 ms, the BMP under 10 ms, the
// tiled 512 x 512 nine-slice under 2 ms.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/DynamicBitmap.h"
#include "framework/views/ImageDrawing.h"

namespace bitmap_timing {

template <typename Body>
double millisecondsPerRun(int runs, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) body();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / runs;
}

// A device on a DIB section of that size for the length of a body.
template <typename Body>
void onCanvas(int32_t width, int32_t height, Body body) {
  UBitmap* canvas = UBitmap::createDibSection(width, height);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, canvas->getHandle());
  {
    UPhysicalDrawDevice device(dc);
    body(device);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  canvas->release();
}

void nineSliceFigures() {
  std::vector<uint8_t> bytes = readFixture("nine30.bmp");
  if (bytes.empty()) {
    std::fputs("bmps/nine30.bmp is missing\n", stderr);
    return;
  }
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  auto* picture = new UDIBitmap(stream, 0);
  const URect whole(0, 0, 30, 30), area(0, 0, 512, 512);
  for (bool fallbacks : {false, true}) {
    UBitmap::forceImageLibraryMissing(fallbacks);
    const char* link = fallbacks ? "fallbacks" : "image library";
    onCanvas(512, 512, [&](UPhysicalDrawDevice& device) {
      const struct {
        const char* name;
        int32_t flags;
      } kinds[] = {{"stretched", 0},
                   {"tiled", UDynamicBitmap::kTileHorizontally | UDynamicBitmap::kTileVertically}};
      for (const auto& kind : kinds)
        for (int mode : {0, 3}) {
          UDynamicBitmap nine(picture, kind.flags, URect(10, 10, 20, 20));
          // The first draw makes the sheets of the tiled pieces; later ones reuse them.
          const double first = millisecondsPerRun(1, [&] { nine.draw(device, whole, area, mode); });
          const double ms = millisecondsPerRun(50, [&] { nine.draw(device, whole, area, mode); });
          std::printf("nine-slice 30 x 30 (10-pixel pieces) %-9s to 512 x 512, mode %d, %s: "
                      "first %8.3f ms, then %8.3f ms\n",
                      kind.name, mode, link, first, ms);
        }
    });
    onCanvas(1024, 768, [&](UPhysicalDrawDevice& device) {
      const URect screen(0, 0, 1024, 768);
      const double all = millisecondsPerRun(5, [&] { tileArea(device, picture, screen, screen); });
      const URect small(500, 380, 540, 400);
      const double part = millisecondsPerRun(200, [&] { tileArea(device, picture, screen, small); });
      std::printf("tileArea 30 x 30 over 1024 x 768, %s: whole %8.3f ms, update 40 x 20 %8.3f ms\n",
                  link, all, part);
    });
  }
  UBitmap::forceImageLibraryMissing(true);
  picture->release();
}

}  // namespace bitmap_timing

int main() {
  using namespace bitmap_timing;
  UBitmap::forceImageLibraryMissing(true);
  for (int size : {32, 64, 128, 256, 512}) {
    UBitmap* canvas = UBitmap::createDibSection(size, size);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, canvas->getHandle());
    UPhysicalDrawDevice device(dc);
    UDIBitmap picture(UPoint(size, size), 32, nullptr);
    picture.fill(UColor(0x4000, 0x8000, 0xC000));
    picture.setAllAlpha(128);
    picture.premultiplyAlpha();
    const URect area(0, 0, size, size);
    const double blend = millisecondsPerRun(20, [&] { picture.drawAlpha(device, area, area, 200); });
    const double disabled = millisecondsPerRun(20, [&] { picture.draw(device, area, area, 5); });
    std::printf("%4d x %-4d software blend %8.3f ms   disabled look %8.3f ms\n", size, size, blend,
                disabled);
    SelectObject(dc, old);
    DeleteDC(dc);
    canvas->release();
  }
  std::vector<uint8_t> bytes = readFixture("large32.bmp");
  if (bytes.empty()) {
    std::fputs("bmps/large32.bmp is missing\n", stderr);
    return 1;
  }
  auto decodeOnce = [&] {
    FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
    UDIBitmap loaded(stream, 0);
  };
  // Fresh pixel memory each time: the first touch of its pages, then the decoder's own work.
  double fresh = 0, section = 0;
  for (int i = 0; i < 10; ++i) {
    UDIBitmap::releaseRecycledPixels();
    fresh += millisecondsPerRun(1, decodeOnce);
    UDIBitmap::releaseRecycledPixels();
    section += millisecondsPerRun(1, [] {
      UDIBitmap empty(UPoint(1024, 768), 32, nullptr);
      std::memset(empty.getBits(), 1, size_t(empty.getRowBytes()) * 768);
    });
  }
  const double decode = millisecondsPerRun(10, decodeOnce);
  UDIBitmap large(UPoint(1024, 768), 32, nullptr);
  const double premultiply = millisecondsPerRun(10, [&] { large.premultiplyAlpha(); });
  std::printf("1024 x 768 32-bit BMP decoded in %.3f ms (pixels of the last one kept)\n", decode);
  std::printf("  into fresh pixel memory %.3f ms, of which a fresh section written once %.3f ms; "
              "premultiply %.3f ms\n",
              fresh / 10, section / 10, premultiply);
  UDIBitmap source(UPoint(128, 128), 32, nullptr);
  UDIBitmap frame(UPoint(128, 128), 32, nullptr);
  double angle = 0;
  const double rotate = millisecondsPerRun(50, [&] {
    UDIBitmap::copyRotated(frame, source, angle);
    angle += 0.05;
  });
  std::printf("copyRotated 128 x 128: %.3f ms a frame\n", rotate);
  nineSliceFigures();
  UBitmap::releaseBlendBuffers();
  UDIBitmap::releaseRecycledPixels();
  return 0;
}
